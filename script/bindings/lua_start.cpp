#include "script/bindings/lua_start.h"

#include "engine/assets/builtin_resources.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/lua/arrays.h"
#include "engine/lua/runtime_libs.h"
#include "engine/lua/script_env.h"
#include "host/lua_helper.h"
#include "script/bindings/bind_lists.h"

namespace QM::Lua {
namespace {

// Steps the state once a frame for as long as the state is open.
class LuaStepper : public engine::Component {
  public:
    explicit LuaStepper(std::shared_ptr<engine::lua::StateHandle> handle) : handle_(std::move(handle)) {}
    void Update() override {
        if (!handle_->closed.load() && handle_->owner != nullptr)
            handle_->owner->Step(engine::Time::deltaTime());
    }

  private:
    std::shared_ptr<engine::lua::StateHandle> handle_;
};

struct RunContext {
    const RegActionList* actions;
    std::size_t next = 0;
};

// Runs every action; what an action leaves on the stack is kept and handed back, so the one check
// at the end of the start sees it (a leftover value is logged, it stops nothing).
int RunActions(lua_State* L) {
    auto* ctx = static_cast<RunContext*>(lua_touserdata(L, lua_upvalueindex(1)));
    for (; ctx->next < ctx->actions->size(); ++ctx->next) (*(*ctx->actions)[ctx->next])(L);
    return lua_gettop(L);
}

// The runtime's own initialisation after the lists, in its fixed order.
int RunRuntimeInit(lua_State* L) {
    engine::lua::RegisterTimerFunctions(L);
    engine::lua::RegisterCoroutineHelpers(L);
    QM::Helper::RegisterClassHandle(L);
    engine::lua::RegisterArrayClasses(L);  // Tovel.ByteArray: the last class registration
    QM::Helper::Register(L);
    return 0;
}

}  // namespace

bool StartLuaRuntime(engine::lua::LuaState& state, const LuaStartOptions& options) {
    lua_State* L = state.L();
    if (options.moduleSource) {
        state.SetModuleSource(options.moduleSource);
    } else {
        state.SetModuleSource([](const std::string& path) -> std::optional<std::string> {
            if (auto text = engine::Resources::LoadText(path + ".lua")) return text;
            return engine::Resources::LoadText(path);
        });
    }
    RegActionList actions = CollectBindLists();
    RunContext ctx{&actions};
    int h = state.PushErrorHandler(L);
    lua_pushlightuserdata(L, &ctx);
    lua_pushcclosure(L, RunActions, 1);
    if (!engine::lua::LuaState::ProtectedCall(L, 0, h)) {
        const char* name = ctx.next < actions.size() ? actions[ctx.next]->name() : "?";
        engine::Log::Errorf("[Lua] registration failed at entry {} ({}); the start stops", ctx.next, name);
        lua_settop(L, h - 1);
        return false;
    }
    lua_remove(L, h);  // values the actions left stay for the check at the end

    h = state.PushErrorHandler(L);
    lua_pushcfunction(L, RunRuntimeInit);
    if (!engine::lua::LuaState::ProtectedCall(L, 0, h)) {
        engine::Log::Error("[Lua] the runtime's initialisation failed; the start stops");
        lua_settop(L, 0);
        return false;
    }
    lua_settop(L, h - 1);
    engine::Log::Info("[Lua] " + engine::lua::ScriptLibrariesSummary());
    if (options.attachToScene) {
        engine::GameObject* go = engine::GameObject::Create("LuaState");
        engine::Object::KeepAcrossSceneLoads(go);
        go->AddComponent<LuaStepper>(state.handle());
    }
    if (options.onComplete) options.onComplete();
    if (lua_gettop(L) != 0) {
        engine::Log::Errorf("[Lua] the stack holds {} values after the start", lua_gettop(L));
        lua_settop(L, 0);
    }
    return true;
}

bool RunMainModule(engine::lua::LuaState& state, const std::string& module, const char* function) {
    lua_State* L = state.L();
    int top = lua_gettop(L);
    int h = state.PushErrorHandler(L);
    lua_getglobal(L, "require");
    lua_pushstring(L, module.c_str());
    bool ok = engine::lua::LuaState::ProtectedCall(L, 1, h);
    lua_settop(L, h);
    if (ok) {
        if (lua_getglobal(L, function) == LUA_TFUNCTION) {
            ok = engine::lua::LuaState::ProtectedCall(L, 0, h);
        } else {
            engine::Log::Errorf("[Lua] {} has no global function {}", module, function);
            ok = false;
        }
    }
    lua_settop(L, top);
    return ok;
}

}  // namespace QM::Lua
