/*
 * Drives the game from launch to running scripts. Awake reads the configuration and prepares the
 * SDK, Start sets up logging and attaches the update screen, and that screen's finish callback
 * creates the Lua host, whose completion callback runs the boot module. Failures of configuration
 * and boot are kept as text in configError_ and bootError_. Application events are passed on to
 * optional handlers, and the low-memory subscription and log sink are released on the way out.
 */
#include "app/startup/game_main.h"

#include <lua.hpp>

#include "actions/action_factory.h"
#include "app/startup/game_main_binding.h"
#include "app/startup/update_ui.h"
#include "engine/app/application.h"
#include "engine/app/preferences.h"
#include "engine/assets/builtin_resources.h"
#include "engine/assets/package_files.h"
#include "engine/lua/state.h"
#include "host/file_logger.h"
#include "platform/sdk_manager.h"
#include "resources/log_time.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/lua_start.h"

namespace QM {
namespace {

// The reason of a failed boot, from what the failed call left behind.
std::string BootFailure(lua_State* L, const char* module, const char* function) {
    // The chained lookups below push one, two or three values depending on where they stop, so the
    // stack is restored to this height instead of popping a fixed count.
    const int top = lua_gettop(L);
    bool loaded = false;
    if (lua_getglobal(L, "package") == LUA_TTABLE && lua_getfield(L, -1, "loaded") == LUA_TTABLE)
        loaded = lua_getfield(L, -1, module) != LUA_TNIL;
    lua_settop(L, top);
    if (!loaded) return std::string(module) + " did not load (see the log)";
    bool isFunction = lua_getglobal(L, function) == LUA_TFUNCTION;
    lua_pop(L, 1);
    if (!isFunction) return std::string(module) + " has no global function " + function;
    return std::string(module) + ": " + function + " raised an error (see the log)";
}

}  // namespace

GameMain::GameMain() = default;

GameMain::~GameMain() {
    Unsubscribe();
}

void GameMain::SetTitle(const std::string& /*text*/) {}

void GameMain::Awake() {
    // The package reader must be ready before the packed configuration can be read.
    engine::PackageFiles::Init();
    // An empty string means success. On an error Awake ends here, leaving the SDK uninitialised
    // and the frame rate unset.
    configError_ = ReadProjectConfig(projectConfigData);
    if (!configError_.empty()) return;
    if (SdkManager* sdk = GetComponent<SdkManager>()) {
        // The login switch is set before Init, so it is already in place when the SDK initialises.
        if (projectConfigData) sdk->SetEnableSdkLogin(projectConfigData->SdkLogin);
        sdk->Init();
        sdk->SetData("splash", "4", "");
    }
    engine::Application::SetTargetFrameRate(30);
}

void GameMain::Start() {
    if (SdkManager* sdk = GetComponent<SdkManager>()) sdk->SetData("launch_game", "5", "");
    engine::Log::SetStackTraceEnabled(engine::LogLevel::Info, false);
    engine::Log::SetStackTraceEnabled(engine::LogLevel::Warning, false);
    fileLogger_ = std::make_shared<FileLogger>(true);
    // The sink holds only a weak reference, so fileLogger_ stays the sole lasting owner; a record
    // arriving after its reset is dropped.
    std::weak_ptr<FileLogger> sink = fileLogger_;
    sinkId_ = engine::Log::AddSink(
        [sink](const engine::LogRecord& r) {
            if (auto logger = sink.lock()) logger->Log(r);
        },
        false);
    StartUpdate();
    olvex::ActionFactory::Init(false);
    // The stored id guards against subscribing twice and is what Unsubscribe needs to undo this.
    if (!lowMemoryId_) lowMemoryId_ = engine::World::SubscribeLowMemory([this] { OnLowMemoryNotice(); });
}

void GameMain::StartUpdate() {
    if (SdkManager* sdk = GetComponent<SdkManager>()) sdk->SetData("hotupdate", "8", "");
    engine::Screen::SetSleepTimeout(engine::Screen::kNeverSleep);
    UpdateUI* ui = GetComponent<UpdateUI>();
    // Reuses an update screen already on the object and adds one only when there is none. Without
    // a screen no finish callback is set, so Lua is not started from here.
    if (ui == nullptr) ui = gameObject()->AddComponent<UpdateUI>();
    if (ui == nullptr) {
        engine::Log::Error("[GameMain] the update screen could not be attached");
        return;
    }
    ui->SetFinishCallback([this] { OnUpdateFinished(); });
}

void GameMain::OnUpdateFinished() {
    StartLua();
    if (UpdateUI* ui = GetComponent<UpdateUI>())
        engine::Object::Destroy(ui);  // at frame end: the screen may be inside its own routine
}

void GameMain::StartLua() {
    if (luaHost_) return;  // one Lua host per run
    if (SdkManager* sdk = GetComponent<SdkManager>()) sdk->SetData("game_init", "10", "");
    engine::Log::Info("[GameMain] creating the Lua host");
    luaHost_ = std::make_unique<engine::lua::LuaState>();
    Lua::RegisterBindLists();
    Lua::AddGameMainToOwnList();
    Lua::LuaStartOptions options;
    // Boot waits for this callback, because the runtime must be set up on luaHost_ before the main
    // module can run.
    options.onComplete = [this] { RunBoot(); };
    Lua::StartLuaRuntime(*luaHost_, options);
}

void GameMain::RunBoot() {
    engine::Log::Info("GameMain start lua/boot");
    if (!Lua::RunMainModule(*luaHost_, kBootModule, kBootFunction)) {
        // Worked out right after the failed call, while the Lua state still shows whether the
        // module loaded and its function exists.
        bootError_ = BootFailure(luaHost_->L(), kBootModule, kBootFunction);
        engine::Log::Error("[GameMain] " + bootError_);
    }
}

void GameMain::OnApplicationPause(bool paused) {
    // Saved on both pausing and resuming, and before the handler runs, so changes the handler
    // makes are not part of this save.
    engine::Preferences::Save();
    if (onApplicationPause) onApplicationPause(paused);
    engine::Log::Info("[GameMain][" + ABTools::LocalLongTime() + " ]On Application pause");
}

void GameMain::OnApplicationFocus(bool focused) {
    if (onApplicationFocus) onApplicationFocus(focused);
}

void GameMain::OnLowMemoryNotice() {
    if (onLowMemory) onLowMemory();
}

void GameMain::OnApplicationQuit() {
    if (onApplicationQuit) onApplicationQuit();
    olvex::ActionFactory::Clear();
    Unsubscribe();
}

// Clearing the id makes repeated calls harmless: quitting, OnDestroy and the destructor all come
// through here.
void GameMain::Unsubscribe() {
    if (lowMemoryId_) engine::World::UnsubscribeLowMemory(*lowMemoryId_);
    lowMemoryId_.reset();
}

void GameMain::OnDestroy() {
    Unsubscribe();
    // The sink is removed before the logger is released, so logging stops being routed to it
    // first.
    if (sinkId_) engine::Log::RemoveSink(*sinkId_);
    sinkId_.reset();
    fileLogger_.reset();
}

}  // namespace QM
