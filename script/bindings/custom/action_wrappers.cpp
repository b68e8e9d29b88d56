// Wrappers of the easing table and the action library's timed transform and appearance actions.
// The constructors take the trailing parameters the host gives defaults to as optional, so a
// script passes the value and duration and may add the easing kind, delay and repeat count.

#include "actions/appearance_actions.h"
#include "actions/easing.h"
#include "actions/transform_actions.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Vector3;
using engine::Vector4;
using olvex::MoveMethod;

void StopScaleBy(olvex::ActionScaleBy* a) {
    a->Stop();
}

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
template <class V>
using Timed5 = QM::Lua::Ctor<V, float, MoveMethod, float, float>;

template <class A, class V>
Class<A>& TimedCtors(Class<A>& c) {
    engine::lua::DeclareBase<olvex::ActionInterval, olvex::ActionInstant>();
    return c.template Ctors<Timed2<V>, Timed3<V>, Timed4<V>, Timed5<V>>();
}
// Two value kinds (a vector and a plain angle) told apart by the first argument's Lua type.
template <class A, class V, class W>
Class<A>& TimedCtors2(Class<A>& c) {
    engine::lua::DeclareBase<olvex::ActionInterval, olvex::ActionInstant>();
    return c.template Ctors<Timed2<V>, Timed2<W>, Timed3<V>, Timed3<W>, Timed4<V>, Timed4<W>, Timed5<V>,
                            Timed5<W>>();
}
}  // namespace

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
    Class<A> c(L, "olvex.ActionFadeBy");
    c.Base<olvex::ActionInterval>();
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
    TimedCtors<A, float>(c).Method<&A::Start>("Start").Method<&A::StepRatio>("StepRatio").Finish();
}

void Lua_olvex_ActionFadeIn::reg(lua_State* L) {
    using A = olvex::ActionFadeIn;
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
    Class<A>(L, "olvex.ActionFadeOut")
        .Base<olvex::ActionFadeTo>()
        .Ctors<Ctor<float>, Ctor<float, MoveMethod>, Ctor<float, MoveMethod, float>,
               Ctor<float, MoveMethod, float, float>>()
        .Method<&A::Reverse>("Reverse")
        .Finish();
}

void Lua_olvex_MoveMethod::reg(lua_State* L) {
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
#define QM_TIMED_TO(Name, Kinds)                                                         \
    void Lua_olvex_##Name::reg(lua_State* L) {                                           \
        using A = olvex::Name;                                                           \
        Class<A> c(L, "olvex." #Name);                                                   \
        c.Base<olvex::ActionInterval>();                                                 \
        Kinds(c).Method<&A::Start>("Start").Method<&A::StepRatio>("StepRatio").Finish(); \
    }
#define QM_VEC(c) TimedCtors<A, Vector3>(c)
#define QM_VEC_OR_ANGLE(c) TimedCtors2<A, Vector3, float>(c)
#define QM_COLOR(c) TimedCtors<A, Vector4>(c)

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
    QM_VEC(c)
        .Method<&A::Reverse>("Reverse")
        .Method<&A::Start>("Start")
        .Method<&A::StepRatio>("StepRatio")
        .Extension<&StopScaleBy>("Stop")
        .Finish();
}

}  // namespace QM::Lua
