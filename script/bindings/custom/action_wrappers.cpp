// Wrappers of the easing table and the action library's timed transform and appearance actions.
// The constructors take the trailing parameters the host gives defaults to as optional, so a
// script passes the value and duration and may add the easing kind, delay and repeat count.

#include "actions/appearance_actions.h"
#include "actions/composite_actions.h"
#include "actions/easing.h"
#include "actions/message_actions.h"
#include "actions/transform_actions.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Vector3;
using engine::Vector4;
using olvex::MoveMethod;

// Takes the object as its first argument, the shape in which Extension receives it in
// ActionScaleBy's registration below.
void StopScaleBy(olvex::ActionScaleBy* a) {
    a->Stop();
}

// Looks the easing up by name and wraps it as a callback object of the exact type the
// Easing_EasingFunc adapter accepts. Each call makes a new object, so two calls with the same name
// give two distinct callbacks.
std::shared_ptr<Custom::Easing_EasingFunc> GetEasingFunc(std::string name) {
    return std::make_shared<Custom::Easing_EasingFunc>(Easing::GetEasingFunc(name));
}

// The constructors of one value kind V with 2 to 5 arguments.
template <class V>
using Timed2 = QM::Lua::Ctor<V, float>;
template <class V>
using Timed3 = QM::Lua::Ctor<V, float, MoveMethod>;
template <class V>
using Timed4 = QM::Lua::Ctor<V, float, MoveMethod, float>;
// The order is value, duration, easing kind, delay, repeat count; the last one is a float too.
template <class V>
using Timed5 = QM::Lua::Ctor<V, float, MoveMethod, float, float>;

// Adds the four constructor forms for one value type and returns the same builder, so the caller
// can go on chaining methods up to Finish.
template <class A, class V>
Class<A>& TimedCtors(Class<A>& c) {
    // The callers name ActionInterval as their base; this states the step above it. It is repeated
    // in each registration, so none depends on another having run first.
    engine::lua::DeclareBase<olvex::ActionInterval, olvex::ActionInstant>();
    // The word template is required because c's type depends on A.
    return c.template Ctors<Timed2<V>, Timed3<V>, Timed4<V>, Timed5<V>>();
}
// Two value kinds (a vector and a plain angle) told apart by the first argument's Lua type.
template <class A, class V, class W>
Class<A>& TimedCtors2(Class<A>& c) {
    engine::lua::DeclareBase<olvex::ActionInterval, olvex::ActionInstant>();
    // The argument count alone leaves two candidates, which differ only in the first type: (90,
    // 1.5) fits Timed2<W> when W is float, and (a Vector3, 1.5) fits Timed2<V>.
    return c.template Ctors<Timed2<V>, Timed2<W>, Timed3<V>, Timed3<W>, Timed4<V>, Timed4<W>, Timed5<V>,
                            Timed5<W>>();
}
}  // namespace

// The unqualified GetEasingFunc is the wrapper above, so scripts receive a callback object they
// can hand to a callback member. The curves themselves are bound directly and return their value
// at once.
void Lua_QM_Easing::reg(lua_State* L) {
    Class<Easing>(L, "QM.Easing")
        .Ctor<>()
        .Method<&GetEasingFunc>("GetEasingFunc")
        .Method<&Easing::Linear>("Linear")
        .Method<&Easing::BounceOut>("BounceOut")
        .Method<&Easing::EaseInQuad>("EaseInQuad")
        .Method<&Easing::EaseOutQuad>("EaseOutQuad")
        .Method<&Easing::EaseInOutQuad>("EaseInOutQuad")
        .Method<&Easing::EaseInCubic>("EaseInCubic")
        .Method<&Easing::EaseOutCubic>("EaseOutCubic")
        .Method<&Easing::EaseInOutCubic>("EaseInOutCubic")
        .Method<&Easing::EaseInQuart>("EaseInQuart")
        .Method<&Easing::EaseOutQuart>("EaseOutQuart")
        .Method<&Easing::EaseInOutQuart>("EaseInOutQuart")
        .Method<&Easing::EaseInQuint>("EaseInQuint")
        .Method<&Easing::EaseOutQuint>("EaseOutQuint")
        .Method<&Easing::EaseInOutQuint>("EaseInOutQuint")
        .Method<&Easing::EaseInSine>("EaseInSine")
        .Method<&Easing::EaseOutSine>("EaseOutSine")
        .Method<&Easing::EaseInOutSine>("EaseInOutSine")
        .Method<&Easing::EaseInExpo>("EaseInExpo")
        .Method<&Easing::EaseOutExpo>("EaseOutExpo")
        .Method<&Easing::EaseInOutExpo>("EaseInOutExpo")
        .Method<&Easing::EaseInCirc>("EaseInCirc")
        .Method<&Easing::EaseOutCirc>("EaseOutCirc")
        .Method<&Easing::EaseInOutCirc>("EaseInOutCirc")
        .Method<&Easing::EaseInElastic>("EaseInElastic")
        .Method<&Easing::EaseOutElastic>("EaseOutElastic")
        .Method<&Easing::EaseInOutElastic>("EaseInOutElastic")
        .Method<&Easing::EaseInBack>("EaseInBack")
        .Method<&Easing::EaseOutBack>("EaseOutBack")
        .Method<&Easing::EaseInOutBack>("EaseInOutBack")
        .Method<&Easing::EaseInBounce>("EaseInBounce")
        .Method<&Easing::EaseOutBounce>("EaseOutBounce")
        .Method<&Easing::EaseInOutBounce>("EaseInOutBounce")
        .Finish();
}

void Lua_olvex_ActionFadeBy::reg(lua_State* L) {
    using A = olvex::ActionFadeBy;
    // The builder needs a name here because TimedCtors takes it by non-const reference, which a
    // temporary cannot bind to.
    Class<A> c(L, "olvex.ActionFadeBy");
    c.Base<olvex::ActionInterval>();
    // The value is a plain float, so both leading arguments are numbers and only their order tells
    // value from duration.
    TimedCtors<A, float>(c)
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Method<&A::StepRatio>("StepRatio")
        .Finish();
}

void Lua_olvex_ActionFadeTo::reg(lua_State* L) {
    using A = olvex::ActionFadeTo;
    Class<A> c(L, "olvex.ActionFadeTo");
    c.Base<olvex::ActionInterval>();
    // Same constructor forms as ActionFadeBy, but no Reverse of its own is registered.
    TimedCtors<A, float>(c).Method<&A::Start>("Start").Method<&A::StepRatio>("StepRatio").Finish();
}

void Lua_olvex_ActionFadeIn::reg(lua_State* L) {
    using A = olvex::ActionFadeIn;
    // There is no value argument: the first float is the duration, so (2, kind, 0.5) is the third
    // form, with delay 0.5. StepRatio is not listed and comes through the base, so ActionFadeTo
    // has to be registered before this class.
    Class<A>(L, "olvex.ActionFadeIn")
        .Base<olvex::ActionFadeTo>()
        .Ctors<Ctor<float>, Ctor<float, MoveMethod>, Ctor<float, MoveMethod, float>,
               Ctor<float, MoveMethod, float, float>>()
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Finish();
}

void Lua_olvex_ActionFadeOut::reg(lua_State* L) {
    using A = olvex::ActionFadeOut;
    // Takes the same arguments as ActionFadeIn. Start is left to the ActionFadeTo base as well as
    // StepRatio, which keeps the order of registration just as binding here.
    Class<A>(L, "olvex.ActionFadeOut")
        .Base<olvex::ActionFadeTo>()
        .Ctors<Ctor<float>, Ctor<float, MoveMethod>, Ctor<float, MoveMethod, float>,
               Ctor<float, MoveMethod, float, float>>()
        .Method<&A::Reverse>("Reverse")
        .Finish();
}

void Lua_olvex_MoveMethod::reg(lua_State* L) {
    // The strings are the keys scripts use, including the EasyIn and EasyOut spellings, so
    // changing one breaks scripts even if the C++ name stays. The numbers follow the C++ enum.
    Enum<MoveMethod>(L, "olvex.MoveMethod")
        .Value(MoveMethod::Linear, "Linear")
        .Value(MoveMethod::EaseIn, "EaseIn")
        .Value(MoveMethod::EaseOut, "EaseOut")
        .Value(MoveMethod::EaseInOut, "EaseInOut")
        .Value(MoveMethod::BounceIn, "BounceIn")
        .Value(MoveMethod::BounceOut, "BounceOut")
        .Value(MoveMethod::BounceInOut, "BounceInOut")
        .Value(MoveMethod::EasyInElastic, "EasyInElastic")
        .Value(MoveMethod::EasyOutElastic, "EasyOutElastic")
        .Value(MoveMethod::EasyInOutElastic, "EasyInOutElastic");
}

// Expands to a complete reg function. Kinds is the name of one of the QM_VEC family of macros
// below; it is passed without parentheses and expands only once Kinds(c) is formed, inside the
// body where A and c exist.
#define QM_TIMED_BY(Name, Kinds)                \
    void Lua_olvex_##Name::reg(lua_State* L) {  \
        using A = olvex::Name;                  \
        Class<A> c(L, "olvex." #Name);          \
        c.Base<olvex::ActionInterval>();        \
        Kinds(c)                                \
            .Method<&A::Reverse>("Reverse")     \
            .Method<&A::Start>("Start")         \
            .Method<&A::StepRatio>("StepRatio") \
            .Finish();                          \
    }
// The same body without Reverse, for actions that register none of their own.
#define QM_TIMED_TO(Name, Kinds)                                                         \
    void Lua_olvex_##Name::reg(lua_State* L) {                                           \
        using A = olvex::Name;                                                           \
        Class<A> c(L, "olvex." #Name);                                                   \
        c.Base<olvex::ActionInterval>();                                                 \
        Kinds(c).Method<&A::Start>("Start").Method<&A::StepRatio>("StepRatio").Finish(); \
    }
// These three refer to the alias A of the surrounding reg function, so they work only where such
// an alias is in scope. Each one yields the builder, ready for further chaining.
#define QM_VEC(c) TimedCtors<A, Vector3>(c)
// For rotations: the first argument may be a Vector3 or a single angle.
#define QM_VEC_OR_ANGLE(c) TimedCtors2<A, Vector3, float>(c)
#define QM_COLOR(c) TimedCtors<A, Vector4>(c)

// This line defines Lua_olvex_ActionMoveBy::reg, registers "olvex.ActionMoveBy" and offers
// constructors from (Vector3, float) up to five arguments. The expansion is a function definition,
// so no semicolon follows.
QM_TIMED_BY(ActionMoveBy, QM_VEC)
QM_TIMED_TO(ActionMoveTo, QM_VEC)
QM_TIMED_BY(ActionRotateBy, QM_VEC_OR_ANGLE)
QM_TIMED_TO(ActionRotateTo, QM_VEC_OR_ANGLE)
QM_TIMED_TO(ActionScaleTo, QM_VEC)
QM_TIMED_BY(ActionTintBy, QM_COLOR)
QM_TIMED_TO(ActionTintTo, QM_COLOR)

void Lua_olvex_ActionScaleBy::reg(lua_State* L) {
    using A = olvex::ActionScaleBy;
    Class<A> c(L, "olvex.ActionScaleBy");
    c.Base<olvex::ActionInterval>();
    // Written out instead of using QM_TIMED_BY because Stop has to be added before Finish closes
    // the chain.
    QM_VEC(c)
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Method<&A::StepRatio>("StepRatio")
        .Extension<&StopScaleBy>("Stop")
        .Finish();
}

namespace {
// The same link TimedCtors declares, for the registrations below that do not go through it. They
// call it before creating their builder.
void DeclareBases() {
    engine::lua::DeclareBase<olvex::ActionInterval, olvex::ActionInstant>();
}
// The composites take two actions or any number of them.
template <class A>
std::shared_ptr<A> MakeComposite(std::vector<olvex::ActionPtr> actions) {
    // Copies the actions in argument order; the elements are passed on unchecked, and an empty
    // argument list gives a composite of no actions.
    return std::make_shared<A>(olvex::ActionList(actions.begin(), actions.end()));
}
std::shared_ptr<olvex::ActionSendMessage> MessageWithAction(std::shared_ptr<engine::lua::Action> action) {
    std::function<void()> fn;
    // The lambda shares ownership of the callback, so it lives as long as the message action keeps
    // the function. Without a callback fn stays empty instead of wrapping a null pointer.
    if (action) fn = [action] { (*action)(); };
    return std::make_shared<olvex::ActionSendMessage>(std::move(fn));
}
std::shared_ptr<olvex::ActionSendMessage> MessageWithText(std::string message, std::string param) {
    // The parameter is stored as a std::string inside std::any, so a receiver has to cast it to
    // exactly that type.
    return std::make_shared<olvex::ActionSendMessage>(std::move(message), std::any(std::move(param)));
}
// Extra holds the zero to three trailing arguments the script gave. They are forwarded as they
// are, so the host's own defaults fill in whatever was left out.
template <class... Extra>
std::shared_ptr<olvex::ActionUpdateBetween> UpdateBetween(float from, float to, float duration,
                                                          std::shared_ptr<Custom::Action_Float> cb,
                                                          Extra... extra) {
    std::function<void(float)> fn;
    // Adapts the script callback to the plain function the action takes and keeps it alive through
    // the captured pointer.
    if (cb) fn = [cb](float v) { (*cb)(v); };
    return std::make_shared<olvex::ActionUpdateBetween>(from, to, duration, std::move(fn), extra...);
}
}  // namespace

void Lua_olvex_ActionBezierAbs::reg(lua_State* L) {
    using A = olvex::ActionBezierAbs;
    DeclareBases();
    // Only one form exists: four points followed by the duration, with no easing, delay or repeat
    // arguments.
    Class<A>(L, "olvex.ActionBezierAbs")
        .Base<olvex::ActionInterval>()
        .Ctors<Ctor<Vector3, Vector3, Vector3, Vector3, float>>()
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Method<&A::Step>("Step")
        .Finish();
}

void Lua_olvex_ActionDelay::reg(lua_State* L) {
    using A = olvex::ActionDelay;
    DeclareBases();
    Class<A>(L, "olvex.ActionDelay")
        .Base<olvex::ActionInterval>()
        .Ctors<Ctor<float>, Ctor<float, float>>()
        .Method<&A::Start>("Start")
        .Finish();
}

void Lua_olvex_ActionParallel::reg(lua_State* L) {
    using A = olvex::ActionParallel;
    DeclareBases();
    // Two actions fit the first form; other counts need the second, so (a, b, c) reaches
    // MakeComposite as a vector of three.
    Class<A>(L, "olvex.ActionParallel")
        .Base<olvex::ActionInterval>()
        .Ctors<Ctor<olvex::ActionPtr, olvex::ActionPtr>, Fn<&MakeComposite<A>, ParamArray>>()
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Method<&A::StepTimer>("StepTimer")
        .Method<&A::Stop>("Stop")
        .Finish();
}

void Lua_olvex_ActionSendMessage::reg(lua_State* L) {
    using A = olvex::ActionSendMessage;
    DeclareBases();
    // The forms are told apart by count and type: one string, one function, or two strings. The
    // base is ActionInstant itself, not ActionInterval.
    Class<A>(L, "olvex.ActionSendMessage")
        .Base<olvex::ActionInstant>()
        .Ctors<Ctor<std::string>, Fn<&MessageWithAction>, Fn<&MessageWithText>>()
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Finish();
}

void Lua_olvex_ActionSequence::reg(lua_State* L) {
    using A = olvex::ActionSequence;
    DeclareBases();
    // Takes its actions in the same two forms as ActionParallel; MakeComposite is instantiated for
    // this class, so the result is a sequence.
    Class<A>(L, "olvex.ActionSequence")
        .Base<olvex::ActionInterval>()
        .Ctors<Ctor<olvex::ActionPtr, olvex::ActionPtr>, Fn<&MakeComposite<A>, ParamArray>>()
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Method<&A::StepTimer>("StepTimer")
        .Method<&A::Stop>("Stop")
        .Finish();
}

void Lua_olvex_ActionUpdateBetween::reg(lua_State* L) {
    using A = olvex::ActionUpdateBetween;
    DeclareBases();
    // The four instantiations accept four to seven arguments: (0, 1, 2, f) uses the first, and
    // adding a kind, a delay and a repeat count moves on to the next each time.
    Class<A>(L, "olvex.ActionUpdateBetween")
        .Base<olvex::ActionInterval>()
        .Ctors<Fn<&UpdateBetween<>>, Fn<&UpdateBetween<MoveMethod>>, Fn<&UpdateBetween<MoveMethod, float>>,
               Fn<&UpdateBetween<MoveMethod, float, float>>>()
        .Method<&A::StepRatio>("StepRatio")
        .Finish();
}

}  // namespace QM::Lua
