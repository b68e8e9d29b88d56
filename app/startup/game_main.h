#pragma once
// GameMain: the component that starts the system, on the first scene object ("GameMain").
//
// It reads the project configuration, starts the SDK bridge when one sits on its object, puts up
// the update screen (UpdateUI) and, when the screen reports that the writable store is ready,
// creates the Lua host and runs the first script module "lua/boot" and its global "main". From
// then on it relays the application's pause, focus, quit and low-memory notices to the scripts.
//
// Contract (main thread only, driven by the engine's callbacks):
//  1. Awake reads the configuration; a configuration error stops Awake there (logged by the
//     read), and the later steps still run with the record the read left (the engine's affair).
//  2. Start adds the log file sink, attaches (or reuses) the UpdateUI of this object and hands it
//     the update-finished step, and subscribes to the low-memory notice.
//  3. The Lua host is created once per run, on the first update-finished call; "main" runs inside
//     that call, then the UpdateUI of this object is destroyed.
//  4. The four script events are raised only when set; nothing is logged for an unset one.
//  5. OnDestroy removes the log sink and the low-memory subscription (a destroyed component never
//     hears a notice).
//  6. Script modules come only from the built-in resources: the Lua host's state is confined
//     (engine/lua/script_env.h), so require has no file-system or C-module searchers and no
//     search paths (LUA_PATH and LUA_CPATH are not read), and dofile and loadfile are absent.
//     Script bundles reach the scripts through the script-source functions, never through the
//     file system.
//  7. A boot that fails (lua/boot does not load, has no main, or main raises) is recorded in
//     bootError(); the program decides what to do with it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "host/game_main_values.h"

namespace engine::lua {
class LuaState;
}

namespace QM {

class FileLogger;

class GameMain : public engine::Component, public GameMainValues {
  public:
    using Event_OnApplicationPause = std::function<void(bool isPause)>;
    using Event_OnApplicationFocus = std::function<void(bool hasFocus)>;
    using Event_OnApplicationQuit = std::function<void()>;
    using Event_OnLowMemory = std::function<void()>;

    static constexpr const char* kBootModule = "lua/boot";
    static constexpr const char* kBootFunction = "main";

    GameMain();
    ~GameMain() override;

    // Set only by the scripts.
    Event_OnApplicationPause onApplicationPause;
    Event_OnApplicationFocus onApplicationFocus;
    Event_OnApplicationQuit onApplicationQuit;
    Event_OnLowMemory onLowMemory;

    // Offered to the scripts; has no effect.
    static void SetTitle(const std::string& text);

    // The Lua host, null until the update has finished.
    engine::lua::LuaState* luaHost() const { return luaHost_.get(); }
    // The configuration read's error text of Awake, empty when it succeeded.
    const std::string& configError() const { return configError_; }
    // Why the first script failed, one line; empty until it failed.
    const std::string& bootError() const { return bootError_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;

    // The update screen's completion: starts the Lua host and removes the screen.
    void OnUpdateFinished();

  private:
    void StartUpdate();
    void StartLua();
    void RunBoot();
    void OnLowMemoryNotice();
    void Unsubscribe();

    std::unique_ptr<engine::lua::LuaState> luaHost_;
    std::shared_ptr<FileLogger> fileLogger_;
    std::optional<engine::Log::SinkId> sinkId_;
    std::optional<std::uint64_t> lowMemoryId_;
    std::string configError_;
    std::string bootError_;
};

}  // namespace QM
