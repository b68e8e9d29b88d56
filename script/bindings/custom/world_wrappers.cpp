// Wrappers of the world classes: sound objects, world streaming, scene loading, area triggers
// and the streaming level object. Components link to the engine's component class (the level
// object's own base is registered by no list) and have no constructor; the status numbers and
// the switch record are values scripts can make.

#include <map>
#include <optional>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/scenes/scene_manager.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/multicast_member.h"
#include "script/bindings/wrap.h"
#include "world/audio_object.h"
#include "world/big_world_manager.h"
#include "world/big_world_trigger.h"
#include "world/sandbox.h"
#include "world/scene_util.h"
#include "world/trigger.h"

namespace QM::Lua {
namespace {

// A script table handed to the level objects: numbers, texts, booleans, lists (keys 1..n) and
// keyed tables, nested; anything else (functions, host objects) is refused.
struct ScriptTableArg {
    // The conversion below is attached to this wrapper type and not to ScriptTable itself, so it
    // applies just where a bound function asks for a ScriptTableArg, as ImportData does.
    ScriptTable json;
};

}  // namespace
}  // namespace QM::Lua

namespace engine::lua {
// Both specializations must stand in engine::lua and be declared before the first use that
// instantiates them. That is why QM::Lua is closed above and reopened afterwards; moving them
// below the registrations would break the build.
template <>
struct HasOwnLuaForm<QM::Lua::ScriptTableArg> : std::true_type {};
template <>
struct LuaValue<QM::Lua::ScriptTableArg> {
    static QM::ScriptTable Convert(lua_State* L, int idx, int depth) {
        // The recursive calls pass -1, which would point at something else as soon as this call
        // pushes a key. An absolute index stays on the same table throughout.
        idx = lua_absindex(L, idx);
        switch (lua_type(L, idx)) {
            case LUA_TNIL:
                return nullptr;
            case LUA_TBOOLEAN:
                return lua_toboolean(L, idx) != 0;
            case LUA_TNUMBER:
                // Integers are tested first because lua_tonumber would turn them into
                // floating-point values; 5 stays the integer 5, while 5.5 falls through to the
                // next line.
                if (lua_isinteger(L, idx)) return lua_tointeger(L, idx);
                return lua_tonumber(L, idx);
            case LUA_TSTRING: {
                std::size_t n = 0;
                const char* s = lua_tolstring(L, idx, &n);
                // The length comes from Lua, so a text with a zero byte inside keeps its full
                // size.
                return std::string(s, n);
            }
            case LUA_TTABLE:
                break;
            default:
                throw HostError(fmt::format("a script table holds a {}", luaL_typename(L, idx)));
        }
        // The outer table has depth 0, so tables at depths 0 to 32 pass, 33 levels in all, and the
        // next one is refused. This also ends the recursion for a table that contains itself.
        // Plain values have returned before this test, so a number inside the deepest permitted
        // table is still accepted.
        if (depth > 32) throw HostError("a script table nests too deeply");
        lua_Integer len = static_cast<lua_Integer>(lua_rawlen(L, idx));
        // A first pass over the keys decides between list and keyed form. {"a", "b"} has length 2
        // and two integer keys, so it becomes an array. {10, 20, x = 5} has length 2 but three
        // keys, one of them a text, so it counts as keyed, and the second pass then refuses its
        // integer keys. An empty table has length 0 and becomes an empty object, not an empty
        // array.
        bool list = len > 0;
        std::size_t keys = 0;
        lua_pushnil(L);
        while (lua_next(L, idx) != 0) {
            ++keys;
            if (!lua_isinteger(L, -2)) list = false;
            // Just the value is popped; lua_next needs the key left on the stack to find the
            // following pair.
            lua_pop(L, 1);
        }
        if (list && keys != static_cast<std::size_t>(len)) list = false;
        QM::ScriptTable out = list ? QM::ScriptTable::array() : QM::ScriptTable::object();
        if (list) {
            for (lua_Integer i = 1; i <= len; ++i) {
                lua_rawgeti(L, idx, i);
                out.push_back(Convert(L, -1, depth + 1));
                lua_pop(L, 1);
            }
            return out;
        }
        lua_pushnil(L);
        while (lua_next(L, idx) != 0) {
            // The type is tested before lua_tostring is called, because that function changes a
            // number key in place and would confuse the next lua_next.
            if (lua_type(L, -2) != LUA_TSTRING) {
                lua_pop(L, 2);
                throw HostError("a script table's keys are texts or list positions");
            }
            std::string key = lua_tostring(L, -2);
            QM::ScriptTable value = Convert(L, -1, depth + 1);
            out[key] = std::move(value);
            lua_pop(L, 1);
        }
        return out;
    }
    static QM::Lua::ScriptTableArg Check(lua_State* L, int i) {
        // Convert also accepts plain values, so the rule that the argument itself must be a table
        // is kept here, and the error can name the argument's position.
        if (!lua_istable(L, i)) throw HostError(fmt::format("arg {} is not a table", i));
        return {Convert(L, i, 0)};
    }
    // Looks at the outer type alone: a table holding a function passes Test and is refused later,
    // when Check converts it.
    static bool Test(lua_State* L, int i) { return lua_istable(L, i); }
};
}  // namespace engine::lua

namespace QM::Lua {
namespace {
using engine::Component;
using engine::GameObject;
using engine::Scene;

using AudioFinish = Custom::AudioObject_FinishHandler;
using BWM = BigWorldManager;
using LoadStart = Custom::BigWorldManager_MiddleSceneLoadStart;
using LoadEnd = CallbackOf<struct BigWorldLoadEndTag, BWM::MiddleSceneLoadEnd>;
using UnloadStart = Custom::BigWorldManager_MiddleSceneUnloadStart;
using UnloadEnd = CallbackOf<struct BigWorldUnloadEndTag, BWM::MiddleSceneUnloadEnd>;
using SwitchStart = Custom::BigWorldManager_SwitchSceneStart;
using SwitchEnd = CallbackOf<struct BigWorldSwitchEndTag, BWM::SwitchSceneEnd>;
using TrySwitch = Custom::BigWorldManager_OnTryToSwitchScene;
using SceneLoaded = Custom::SceneUtil_SceneLoaded;
using SceneUnloaded = Custom::SceneUtil_SceneUnloaded;
using ActiveChanged = Custom::SceneUtil_ActiveSceneChanged;
using SceneTap = Custom::SceneUtil_OnSceneTap;
using LoadFinish = Custom::SceneUtil_OnFinish;
using LoadStep = Custom::SceneUtil_OnStep;
using TriggerHandle = engine::lua::Callback<struct TriggerReceiverHandleTag, void(engine::Vector3)>;

void StopNow(AudioObject* a) {
    a->Stop();
}
void StopFading(AudioObject* a, float fadeTime) {
    a->Stop(fadeTime);
}
// A pointer to the member carries no default arguments, so the call with just a clip needs this
// function of its own; the full form is bound from the member directly.
void PlayWithFade(AudioObject* a, std::shared_ptr<engine::AudioClip> clip) {
    a->PlayWithFade(std::move(clip));
}

SceneUtil::OnFinish FinishOf(const std::shared_ptr<LoadFinish>& cb) {
    // An omitted callback becomes an empty function, so the scene code can see that there is none
    // instead of receiving a lambda that would dereference null.
    if (!cb) return {};
    // The lambda holds its own shared reference, which keeps the script callback alive for as long
    // as the scene code keeps the function, long after the wrapper has returned.
    return [cb](bool ok) { (*cb)(ok); };
}
SceneUtil::OnStep StepOf(const std::shared_ptr<LoadStep>& cb) {
    if (!cb) return {};
    // Unlike the finish callback, the step callback has a result, which is handed back to the
    // loader.
    return [cb](float progress) { return (*cb)(progress); };
}
void LoadScene(SceneUtil* u, std::string name, engine::LoadSceneMode mode, std::shared_ptr<LoadFinish> done) {
    u->LoadScene(name, mode, FinishOf(done));
}
// The long form takes six arguments after the object where the short one takes three. Both
// callbacks go through FinishOf and StepOf, so a script may pass nil for either.
void LoadSceneStepped(SceneUtil* u, std::string name, engine::LoadSceneMode mode, std::shared_ptr<LoadFinish> done,
                      float stepInterval, std::shared_ptr<LoadStep> step, std::int32_t priority) {
    u->LoadScene(name, mode, FinishOf(done), stepInterval, StepOf(step), priority);
}
void UnloadScene(SceneUtil* u, Scene scene, std::shared_ptr<LoadFinish> done) {
    u->UnloadScene(scene, FinishOf(done));
}
void UnloadSceneStepped(SceneUtil* u, Scene scene, std::shared_ptr<LoadFinish> done, float stepInterval,
                        std::shared_ptr<LoadStep> step, std::int32_t priority) {
    u->UnloadScene(scene, FinishOf(done), stepInterval, StepOf(step), priority);
}

// The table has been converted to a ScriptTable before this runs, so OnImportData works on a copy
// of the script's data, and its bool goes back to the script.
bool ImportData(BigWorldTrigger* t, ScriptTableArg table) {
    return t->OnImportData(table.json);
}

}  // namespace

void Lua_QM_AudioObject::reg(lua_State* L) {
    using A = AudioObject;
    // Stop has two script forms: a:Stop() reaches StopNow and a:Stop(0.5) reaches StopFading with
    // 0.5 as the fade time. Assigning mute runs SetMute.
    Class<A>(L, "QM.AudioObject")
        .Base<Component>()
        .Method<&A::UnbindTransform>("UnbindTransform")
        .Method<&A::BindTransform>("BindTransform")
        .Method<&A::PlayWithDelay>("PlayWithDelay")
        .Method<&A::Play>("Play")
        .Overloads<Fn<&PlayWithFade>, Fn<&A::PlayWithFade>>("PlayWithFade")
        .ExtensionOverloads<Fn<&StopNow>, Fn<&StopFading>>("Stop")
        .Method<&A::Pause>("Pause")
        .Method<&A::Resume>("Resume")
        .Property<&A::audioSource>("audioSource")
        .Property<&A::fadeSpeed>("fadeSpeed")
        .Callback<&A::OnFinish, AudioFinish>("OnFinish")
        .Property<&A::mute, &A::SetMute>("mute")
        .Finish();
}

void Lua_QM_BigWorldTrigger::reg(lua_State* L) {
    using T = BigWorldTrigger;
    // SandboxBase has no registration that could state its own base, so the link to Component is
    // declared here. Without it the chain from BigWorldTrigger would end at SandboxBase.
    engine::lua::DeclareBase<SandboxBase, Component>();
    Class<T>(L, "QM.BigWorldTrigger")
        .Base<SandboxBase>()
        .Method<&T::IsInMiddleScene>("IsInMiddleScene")
        .Method<&T::GetSandboxType>("GetSandboxType")
        .Extension<&ImportData>("OnImportData")
        .ReadOnly<&T::SANDBOXTYPE>("SANDBOXTYPE")
        .Property<&T::OutsideSceneName>("OutsideSceneName")
        .Property<&T::MiddleSceneName>("MiddleSceneName")
        .Property<&T::InsideSceneName>("InsideSceneName")
        .Property<&T::OutsideDungeonXid>("OutsideDungeonXid")
        .Property<&T::InsideDungeonXid>("InsideDungeonXid")
        .Property<&T::SwitchTime>("SwitchTime")
        .Property<&T::SkyboxEndTransparent>("SkyboxEndTransparent")
        .Property<&T::SkyboxOffsetY>("SkyboxOffsetY")
        .Property<&T::SkyboxChangeType>("SkyboxChangeType")
        .WriteOnly<&T::SetBigWorldMgr>("BigWorldMgr")
        .WriteOnly<&T::SetTriggerManager>("TriggerManager")
        .Finish();
}

void Lua_QM_SceneStatus::reg(lua_State* L) {
    using S = SceneStatus;
    // The states are properties of a value class and not Enum values, so a new state needs a
    // Property line here.
    ValueClass<S>(L, "QM.SceneStatus")
        .Ctor<>()
        .Property<&S::SingleScene>("SingleScene")
        .Property<&S::LoadingMiddleScene>("LoadingMiddleScene")
        .Property<&S::UnloadingMiddleScene>("UnloadingMiddleScene")
        .Property<&S::TwoScenes>("TwoScenes")
        .Property<&S::SwitchingScene>("SwitchingScene")
        .Finish();
}

void Lua_QM_BigWorldTriggerData::reg(lua_State* L) {
    using D = BigWorldTriggerData;
    // Scripts pass no argument or eight, in the order of types listed. The fourth and fifth are
    // both texts, so swapping them raises no type error. Nine properties are registered, one more
    // than the long form has arguments.
    ValueClass<D>(L, "QM.BigWorldTriggerData")
        .Ctors<Ctor<>, Ctor<std::int32_t, std::string, std::int32_t, std::string, std::string, float, std::int32_t,
                            float>>()
        .Property<&D::FromDungeon>("FromDungeon")
        .Property<&D::FromScene>("FromScene")
        .Property<&D::ToDungeon>("ToDungeon")
        .Property<&D::ToScene>("ToScene")
        .Property<&D::MiddleScene>("MiddleScene")
        .Property<&D::SwitchTime>("SwitchTime")
        .Property<&D::SkyboxChangeType>("SkyboxChangeType")
        .Property<&D::Offset>("Offset")
        .Property<&D::ToDungeonId>("ToDungeonId")
        .Finish();
}

namespace {
// A lookup that needs no manager, called on one as the scripts do.
GameObject* FindInSceneRoot(BWM*, const engine::Scene& scene, const std::string& name) {
    // The unnamed first parameter takes the object from a call such as
    // mgr:FindGameObjectInSceneRoot(scene, name) and is not used. Without it the manager would
    // land in the place of the scene.
    return BWM::FindGameObjectInSceneRoot(scene, name);
}
}  // namespace

void Lua_QM_BigWorldManager::reg(lua_State* L) {
    // Each callback member is paired with its own callback type; the tag structs in the aliases
    // above keep the end callbacks distinct even where their signatures agree. EnableBigWorld and
    // Status are written through their setters, so an assignment from a script runs that code.
    Class<BWM>(L, "QM.BigWorldManager")
        .Base<Component>()
        .Method<&BWM::LoadMiddleScene>("LoadMiddleScene")
        .Method<&BWM::UnloadMiddleScene>("UnloadMiddleScene")
        .Method<&BWM::TrySwitchScene>("TrySwitchScene")
        .Method<&BWM::SwitchScene>("SwitchScene")
        .Method<&BWM::MoveTrigger>("MoveTrigger")
        .Method<&BWM::SetSceneActive>("SetSceneActive")
        .Extension<&FindInSceneRoot>("FindGameObjectInSceneRoot")
        .Property<&BWM::SceneSettingName>("SceneSettingName")
        .Property<&BWM::SceneMiddleGameObject>("SceneMiddleGameObject")
        .Callback<&BWM::middleSceneLoadStart, LoadStart>("middleSceneLoadStart")
        .Callback<&BWM::middleSceneLoadEnd, LoadEnd>("middleSceneLoadEnd")
        .Callback<&BWM::middleSceneUnloadStart, UnloadStart>("middleSceneUnloadStart")
        .Callback<&BWM::middleSceneUnloadEnd, UnloadEnd>("middleSceneUnloadEnd")
        .Callback<&BWM::switchSceneStart, SwitchStart>("switchSceneStart")
        .Callback<&BWM::switchSceneEnd, SwitchEnd>("switchSceneEnd")
        .Callback<&BWM::onTryToSwitchScene, TrySwitch>("onTryToSwitchScene")
        .Property<&BWM::EnableBigWorld, &BWM::SetEnableBigWorld>("EnableBigWorld")
        .Property<&BWM::Status, &BWM::SetStatus>("Status")
        .Finish();
}

void Lua_QM_SceneUtil::reg(lua_State* L) {
    using U = SceneUtil;
    // Lua names are case-sensitive: OnSceneLoaded is a method to call, sceneLoaded a callback to
    // assign. LoadScene and UnloadScene each choose between a short and a stepped form;
    // UnloadScene(scene, done) reaches the short one.
    Class<U>(L, "QM.SceneUtil")
        .Base<Component>()
        .Method<&U::OnSceneLoaded>("OnSceneLoaded")
        .Method<&U::OnSceneUnloaded>("OnSceneUnloaded")
        .Method<&U::OnActiveSceneChanged>("OnActiveSceneChanged")
        .ExtensionOverloads<Fn<&LoadScene>, Fn<&LoadSceneStepped>>("LoadScene")
        .ExtensionOverloads<Fn<&UnloadScene>, Fn<&UnloadSceneStepped>>("UnloadScene")
        .Method<&U::Start>("Start")
        .Callback<&U::sceneLoaded, SceneLoaded>("sceneLoaded")
        .Callback<&U::sceneUnloaded, SceneUnloaded>("sceneUnloaded")
        .Callback<&U::activeSceneChanged, ActiveChanged>("activeSceneChanged")
        .Callback<&U::onSceneTap, SceneTap>("onSceneTap")
        .Property<&U::UnloadWaitTime, &U::SetUnloadWaitTime>("UnloadWaitTime")
        .Finish();
}

void Lua_QM_TriggerManager::reg(lua_State* L) {
    using M = TriggerManager;
    // MainPlayer can be assigned but not read back through this class.
    Class<M>(L, "QM.TriggerManager")
        .Base<Component>()
        .Method<&M::AddTrigger>("AddTrigger")
        .Method<&M::RemoveTrigger>("RemoveTrigger")
        .WriteOnly<&M::SetMainPlayer>("MainPlayer")
        .Property<&M::CheckDistanceDuring, &M::SetCheckDistanceDuring>("CheckDistanceDuring")
        .Finish();
}

void Lua_QM_TriggerReceiver::reg(lua_State* L) {
    using R = TriggerReceiver;
    // Both events use the TriggerHandle type, so a script handler receives one Vector3 on entering
    // and on leaving alike.
    Class<R>(L, "QM.TriggerReceiver")
        .Base<Component>()
        .Method<&R::EnterTrigger>("EnterTrigger")
        .Method<&R::ExitTrigger>("ExitTrigger")
        .Method<&R::CreateCollider>("CreateCollider")
        .EventSetter("OnEnterTrigger", &SetMulticast<TriggerReceiver, &TriggerReceiver::OnEnterTrigger, TriggerHandle>)
        .EventSetter("OnExitTrigger", &SetMulticast<TriggerReceiver, &TriggerReceiver::OnExitTrigger, TriggerHandle>)
        .Property<&R::Type>("Type")
        .Property<&R::IsRotate>("IsRotate")
        .Property<&R::IsEnter, &R::SetIsEnter>("IsEnter")
        .Finish();
}

}  // namespace QM::Lua
