// Wrappers of the action runner, the story playback hooks, the story label and the tween
// parameter forwarder. The hooks are static callback properties the scripts set; the runner
// is a component found on scene objects.

#include "actions/actor.h"
#include "actions/story_timeline_util.h"
#include "actions/tween_params_forwarder.h"
#include "engine/anim/animator.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/image.h"
#include "engine/ui/text_kit.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using olvex::Actor;

using StoryScriptBegin = Custom::StoryTimelineUtil_OnStoryScriptBegin;
using StoryScriptEnd = Custom::StoryTimelineUtil_OnStoryScriptEnd;
using StoryText = Custom::StoryTimelineUtil_GetStoryText;

// A null script function becomes an empty std::function, which the receiver can test, instead of a
// lambda that would dereference null when called. Otherwise the lambda holds the shared pointer by
// value, so the script function stays alive as long as any copy of the returned function does.
std::function<void()> FunctionOf(const std::shared_ptr<engine::lua::Action>& action) {
    if (!action) return {};
    return [action] { (*action)(); };
}
// A script function has no name of its own: the script names it when it caches it.
void AddMethodToCache(Actor* a, std::string name, std::shared_ptr<engine::lua::Action> fn) {
    // Name and function travel together in one NamedCallback, so the name given here is the one
    // the callback carries into the cache.
    a->AddMethodToCache(olvex::NamedCallback<void()>{std::move(name), FunctionOf(fn)});
}
void AddMethodToCacheByName(Actor* a, std::string name, std::shared_ptr<engine::lua::Action> fn) {
    a->AddMethodToCacheByName(name, FunctionOf(fn));
}
void ReceiveMessage(Actor* a, std::string key) {
    a->ReceiveMessage(key);
}
void ReceiveTextMessage(Actor* a, std::string key, std::string param) {
    // The text is stored in the std::any as a std::string. A receiver has to cast it back to
    // exactly that type, since std::any_cast does not convert: asking for a const char* or a
    // string_view fails.
    a->ReceiveMessage(key, std::any(std::move(param)));
}
}  // namespace

// The two SetAs forms take the same parameters object and differ in the first argument, a sequence
// or a tween. OVL spells out the full signature because the bare name of an overloaded method is
// ambiguous as a template argument.
void Lua_TweenParamsForwarder::reg(lua_State* L) {
    using F = TweenParamsForwarder;
    using P = std::shared_ptr<engine::TweenParams>;
    Class<F>(L, "TweenParamsForwarder")
        .Overloads<Fn<OVL(void(const std::shared_ptr<engine::Sequence>&, const P&), F::SetAs)>,
                   Fn<OVL(void(const std::shared_ptr<engine::Tween>&, const P&), F::SetAs)>>("SetAs")
        .Finish();
}

void Lua_QM_StoryBillboard::reg(lua_State* L) {
    using B = StoryBillboard;
    Class<B>(L, "QM.StoryBillboard")
        .Base<engine::Component>()
        .Method<&B::SetCamera>("SetCamera")
        .Property<&B::farScale>("farScale")
        .Property<&B::nearScale>("nearScale")
        .Property<&B::farDist>("farDist")
        .Property<&B::maxFOV>("maxFOV")
        .Finish();
}

void Lua_QM_StoryTimelineUtil::reg(lua_State* L) {
    using U = StoryTimelineUtil;
    Class<U>(L, "QM.StoryTimelineUtil")
        .Ctor<>()
        .Method<&U::ConvertClip>("ConvertClip")
        .Method<&U::BindControlTrack>("BindControlTrack")
        .Callback<&U::onStoryScriptBegin, StoryScriptBegin>("onStoryScriptBegin")
        .Callback<&U::onStoryScriptEnd, StoryScriptEnd>("onStoryScriptEnd")
        .Callback<&U::onGetStoryText, StoryText>("onGetStoryText")
        .Finish();
}

// The strings are the names scripts look up, and they need not match the member: textLabelCached
// is reached as meshTextCached. Changing a string breaks the scripts that use it, while a member
// can be renamed freely as long as its string stays. The two caching calls and ReceiveMessage go
// through the free functions above, which turn script functions and texts into the types the actor
// takes; ReceiveMessage picks its form by whether a second argument is given. hasRunningActions
// can be read but not assigned.
void Lua_olvex_Actor::reg(lua_State* L) {
    Class<Actor>(L, "olvex.Actor")
        .Base<engine::Component>()
        .Method<&Actor::AttachAction>("AttachAction")
        .Method<&Actor::RemoveAction>("RemoveAction")
        .Method<&Actor::StopAllActions>("StopAllActions")
        .Method<&Actor::PauseActions>("PauseActions")
        .Method<&Actor::UnpauseActions>("UnpauseActions")
        .Method<&Actor::SetTimeScale>("SetTimeScale")
        .Extension<&AddMethodToCache>("AddMethodToCache")
        .Extension<&AddMethodToCacheByName>("AddMethodToCacheByName")
        .Method<&Actor::RemoveMethodFromCache>("RemoveMethodFromCache")
        .ExtensionOverloads<Fn<&ReceiveMessage>, Fn<&ReceiveTextMessage>>("ReceiveMessage")
        .Method<&Actor::RunActionTemplate>("RunActionTemplate")
        .Method<&Actor::GetAlpha>("GetAlpha")
        .Method<&Actor::SetAlpha>("SetAlpha")
        .Property<&Actor::transformCached>("transformCached")
        .Property<&Actor::rendererCached>("rendererCached")
        .Property<&Actor::imgCached>("imgCached")
        .Property<&Actor::textLabelCached>("meshTextCached")
        .Property<&Actor::animationName>("animationName")
        .Property<&Actor::cacheAction>("cacheAction")
        .Property<&Actor::aniamtionFile>("aniamtionFile")
        .Property<&Actor::playAnimationOnStart>("playAnimationOnStart")
        .ReadOnly<&Actor::hasRunningActions>("hasRunningActions")
        .Finish();
}

}  // namespace QM::Lua
