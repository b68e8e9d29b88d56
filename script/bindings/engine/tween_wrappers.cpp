// Wrappers of the tweening library's stand-in (the tweening list): tweens, sequences, path
// tweens, parameter sets, the animation component add-on and the library's enumerations.
// Callback-typed members take the library's callback types (the Dll family).

#include "engine/tween/tween.h"
#include "engine/tween/tween_animation.h"
#include "script/adapters/engine_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Tween;
using Callback = Dll::Callback;
using EaseFunction = Dll::EaseFunction;

// Adapts the shared callback object that scripts hand over to the plain std::function the tween
// library takes. A null pointer becomes an empty function, not a lambda that would dereference
// null when the tween fires. The lambda holds the shared_ptr by value, so the callback object
// lives for as long as the engine keeps a copy of the function.
std::function<void()> Plain(std::shared_ptr<Callback> cb) {
    if (!cb) return nullptr;
    return [cb] { (*cb)(); };
}
// The engine's setter returns a reference. Taking its address gives the binding a pointer to
// return, so a script can chain calls on the same tween.
Tween* SetEaseKind(Tween* t, engine::Ease e) {
    return &t->SetEase(e);
}
// The second form of SetEase, for a curve written in script. A null function is passed on as an
// empty engine::EaseFunction, since a lambda around it would fail at its first evaluation.
// Otherwise the lambda keeps the script's function alive and forwards the four floats in the order
// the engine gives them.
Tween* SetEaseFunction(Tween* t, std::shared_ptr<EaseFunction> f) {
    if (!f) return &t->SetEase(engine::EaseFunction());
    return &t->SetEase([f](float a, float b, float c, float d) { return (*f)(a, b, c, d); });
}
// Goes through Plain, so a null callback reaches the tween as an empty function.
Tween* OnComplete(Tween* t, std::shared_ptr<Callback> cb) {
    return &t->OnComplete(Plain(std::move(cb)));
}
engine::Sequence* Append(engine::Sequence* s, std::shared_ptr<Tween> t) {
    return &s->Append(t);
}
// A null callback does not skip the call: the sequence still gets AppendCallback, with the empty
// function from Plain.
engine::Sequence* AppendCallback(engine::Sequence* s, std::shared_ptr<Callback> cb) {
    return &s->AppendCallback(Plain(std::move(cb)));
}
engine::Sequence* AppendInterval(engine::Sequence* s, float seconds) {
    return &s->AppendInterval(seconds);
}
engine::TweenParams* ParamsEase(engine::TweenParams* p, engine::Ease e) {
    return &p->SetEase(e);
}
engine::TweenParams* ParamsOnComplete(engine::TweenParams* p, std::shared_ptr<Callback> cb) {
    return &p->OnComplete(Plain(std::move(cb)));
}
// Leaves the snap argument out, so the engine's own default decides. Default arguments are not
// part of a function pointer's type, which is why the short and the long call need a function
// each.
std::shared_ptr<engine::Tweener> LocalMove(engine::Transform* t, engine::Vector3 to, float duration) {
    return engine::DOLocalMove(t, to, duration);
}
std::shared_ptr<engine::Tweener> LocalMoveSnapping(engine::Transform* t, engine::Vector3 to, float duration, bool snap) {
    return engine::DOLocalMove(t, to, duration, snap);
}
// Returns nothing, so unlike the chaining helpers above a script cannot continue from this call.
void SetAsTween(std::shared_ptr<Tween> t, std::shared_ptr<engine::TweenParams> p) {
    engine::SetAs(t, p);
}
}  // namespace

// Each ease is paired by hand with the name scripts use, so a value added to the engine's enum
// stays unknown to them until it gets a line here. The Enum chain ends without the Finish call
// that closes the class chains.
void Lua_engine_Ease::reg(lua_State* L) {
    using E = engine::Ease;
    Enum<E>(L, "engine.Ease")
        .Value(E::Linear, "Linear")
        .Value(E::InSine, "InSine")
        .Value(E::OutSine, "OutSine")
        .Value(E::InOutSine, "InOutSine")
        .Value(E::InQuad, "InQuad")
        .Value(E::OutQuad, "OutQuad")
        .Value(E::InOutQuad, "InOutQuad")
        .Value(E::InCubic, "InCubic")
        .Value(E::OutCubic, "OutCubic")
        .Value(E::InOutCubic, "InOutCubic");
}

void Lua_engine_PathType::reg(lua_State* L) {
    using P = engine::PathType;
    Enum<P>(L, "engine.PathType").Value(P::Linear, "Linear").Value(P::CatmullRom, "CatmullRom");
}

void Lua_engine_PathMode::reg(lua_State* L) {
    using P = engine::PathMode;
    Enum<P>(L, "engine.PathMode")
        .Value(P::Ignore, "Ignore")
        .Value(P::Full3D, "Full3D")
        .Value(P::TopDown2D, "TopDown2D")
        .Value(P::Sidescroller2D, "Sidescroller2D");
}

void Lua_engine_Tween::reg(lua_State* L) {
    // SetEase is one name with two forms, told apart by the second argument: an engine::Ease value
    // goes to SetEaseKind, a function to SetEaseFunction. No constructor is bound: scripts get
    // tweens from DOLocalMove, DOScale or the sequence's factory.
    Class<Tween>(L, "engine.Tween")
        .ExtensionOverloads<Fn<&SetEaseKind>, Fn<&SetEaseFunction>>("SetEase")
        .Extension<&OnComplete>("OnComplete")
        .Method<&Tween::Kill>("Kill")
        .Method<&Tween::Complete>("Complete")
        .Method<&Tween::Pause>("Pause")
        .Method<&Tween::Play>("Play")
        .Method<&Tween::IsActive>("IsActive")
        .Method<&Tween::IsPlaying>("IsPlaying")
        .Method<&Tween::IsComplete>("IsComplete")
        .Method<&Tween::Duration>("Duration")
        .Method<&Tween::Elapsed>("Elapsed")
        .Finish();
}

void Lua_engine_Tweener::reg(lua_State* L) {
    // Names Tween as its base, so the playback methods and SetEase are bound once, there. The
    // nullptr in the setter's place makes target read-only.
    Class<engine::Tweener>(L, "engine.Tweener")
        .Base<Tween>()
        .Property<&engine::Tweener::target, nullptr>("target")
        .Finish();
}

void Lua_engine_Sequence::reg(lua_State* L) {
    using S = engine::Sequence;
    // The constructor slot holds the factory engine::Tweens::Sequence, so a sequence made by a
    // script comes from the library's own entry point and not from a bare C++ constructor.
    Class<S>(L, "engine.Sequence")
        .Base<Tween>()
        .Ctors<Fn<&engine::Tweens::Sequence>>()
        .Extension<&Append>("Append")
        .Extension<&AppendCallback>("AppendCallback")
        .Extension<&AppendInterval>("AppendInterval")
        .Property<&S::itemCount, nullptr>("itemCount")
        .Finish();
}

void Lua_engine_PathTweener::reg(lua_State* L) {
    using P = engine::PathTweener;
    Class<P>(L, "engine.PathTweener")
        .Base<engine::Tweener>()
        .Method<&P::PathPoint>("PathPoint")
        .Property<&P::pathLength, nullptr>("pathLength")
        .Finish();
}

void Lua_engine_TweenParams::reg(lua_State* L) {
    // Uses the same script names as a tween, but SetEase takes only an engine::Ease value here;
    // there is no form for a script function.
    Class<engine::TweenParams>(L, "engine.TweenParams")
        .Ctor<>()
        .Extension<&ParamsEase>("SetEase")
        .Extension<&ParamsOnComplete>("OnComplete")
        .Finish();
}

void Lua_engine_TweenShortcuts::reg(lua_State* L) {
    // A holder for free functions: DOLocalMove is chosen by argument count, three without snap and
    // four with it. KillAll and activeCount belong to engine::Tweens but are reached through this
    // name.
    Class<engine::TweenShortcuts>(L, "engine.TweenShortcuts")
        .Overloads<Fn<&LocalMove>, Fn<&LocalMoveSnapping>>("DOLocalMove")
        .Method<&engine::DOScale>("DOScale")
        .Method<&SetAsTween>("SetAs")
        .Method<&engine::Tweens::KillAll>("KillAll")
        .Property<&engine::Tweens::activeCount, nullptr>("activeCount")
        .Finish();
}

void Lua_engine_TweenAnimationComponentBase::reg(lua_State* L) {
    Class<engine::TweenAnimationComponentBase>(L, "engine.TweenAnimationComponentBase")
        .Base<engine::Component>()
        .NotCreatable("is an abstract base (add engine.TweenAnimation)")
        .Finish();
}

void Lua_engine_TweenAnimation::reg(lua_State* L) {
    using A = engine::TweenAnimation;
    // Runs before the class chain, so the component types are known to the engine by the time a
    // script can name the class.
    engine::RegisterTweenComponents();  // scripts add it by type
    // Settings such as duration and easeType can be written, while isPlaying and tween have a null
    // setter because they report the running state.
    Class<A>(L, "engine.TweenAnimation")
        .Base<engine::TweenAnimationComponentBase>()
        .Method<&A::DOPlay>("DOPlay")
        .Method<&A::DOKill>("DOKill")
        .Property<&A::duration>("duration")
        .Property<&A::endValue>("endValue")
        .Property<&A::easeType>("easeType")
        .Property<&A::autoPlay>("autoPlay")
        .Property<&A::isPlaying, nullptr>("isPlaying")
        .Property<&A::tween, nullptr>("tween")
        .Finish();
}

}  // namespace QM::Lua
