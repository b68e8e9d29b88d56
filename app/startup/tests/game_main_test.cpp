/*
 * Drives the start-up component through whole runs: a loopback server offers an update, frames are
 * stepped until GameMain creates its Lua host, and the results are read from Lua globals, captured
 * log messages and the SDK reports. Awake has already run when AddComponent returns, while Start
 * waits for the first stepped frame, so several tests check between the two. Tests that replace
 * the configuration or the boot module must do so before they create the component. Notices such
 * as pause or quit are sent through engine::World, the way the component receives them in a run.
 */
#include "app/startup/game_main.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "actions/action_factory.h"
#include "app/startup/tests/startup_fixture.h"
#include "app/startup/update_ui.h"
#include "engine/app/preferences.h"
#include "engine/device/java_bridge.h"
#include "engine/lua/state.h"
#include "engine/lua/values.h"
#include "platform/sdk_manager.h"
#include "resources/asset_bundle_manager.h"
#include "resources/common.h"
#include "testing/log_capture.h"

namespace {

using QM::GameMain;
using QM::UpdateUI;

// The SDK bridge, recording the start-up's progress reports (an empty hook in the bridge).
class RecordingSdk : public QM::SdkManager {
  public:
    // Joins the three arguments with slashes and does not call the base, so a report with an empty
    // last argument keeps its trailing slash: "splash", "4" and "" become "splash/4/".
    void SetData(const std::string& action, const std::string& phylum,
                 const std::string& classfiled) override {
        reports.push_back(action + "/" + phylum + "/" + classfiled);
    }
    std::vector<std::string> reports;
};

// Each test starts with the demo update on the server and a boot module that counts its runs; a
// test that needs other scripts writes over the same package path before the update finishes.
class GameMainTest : public qmtest::StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        ServeDemoUpdate();
        WritePackage("Resources/lua/boot.lua", qmtest::kCountingBoot);
    }
    // Steps frames until the scripts run (the update against the loopback server finished).
    void RunUntilScripts(GameMain* gm) {
        // The loopback server answers on its own threads: give it real time between frames.
        for (int i = 0; i < 20000 && gm->luaHost() == nullptr; ++i) {
            // The loop gives up after 20000 rounds, at least 20 seconds of sleeping, and reports
            // no failure itself. Callers therefore assert that luaHost() is set before they read
            // globals, because LuaInteger and LuaString dereference it unchecked.
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Awake's effects are visible as soon as this returns; the update screen is attached only by
    // the next StepFrames.
    GameMain* MakeGameMain() {
        engine::GameObject* go = engine::GameObject::Create("GameMain");
        return go->AddComponent<GameMain>();
    }
    // Gives -1 for a global that is missing or not an integer, so a counter that was never set
    // cannot pass for 0 or 1. A float such as 1.0 also gives -1.
    long long LuaInteger(GameMain* gm, const char* global) {
        lua_State* L = gm->luaHost()->L();
        lua_getglobal(L, global);
        long long v = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : -1;
        lua_pop(L, 1);
        return v;
    }
    // The text is copied into a std::string before the pop, since Lua may free it once it has left
    // the stack. A missing global or a table gives an empty string.
    std::string LuaString(GameMain* gm, const char* global) {
        lua_State* L = gm->luaHost()->L();
        lua_getglobal(L, global);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return v;
    }
    // Compares whole messages, so a line that merely contains the text is not counted.
    int Count(const qmtest::LogCapture& cap, const std::string& text) {
        int n = 0;
        for (const auto& m : cap.Messages()) n += m == text;
        return n;
    }
};

// Follows one run from Awake through Start to completion, then repeats the completion by hand to
// show that the host and the call of main happen once.
TEST_F(GameMainTest, UpdateCompletionRunsMainOnceThenRemovesTheScreen) {
    qmtest::LogCapture cap;
    GameMain* gm = MakeGameMain();
    EXPECT_EQ(gm->configError(), "");
    EXPECT_EQ(engine::Application::targetFrameRate(), 30);
    ASSERT_NE(GameMain::projectConfigData, nullptr);
    EXPECT_EQ(GameMain::projectConfigData->Tag, "demo");

    StepFrames(1);  // Start: the screen is attached and starts
    ASSERT_NE(gm->GetComponent<UpdateUI>(), nullptr);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::kNeverSleep);
    RunUntilScripts(gm);
    ASSERT_NE(gm->luaHost(), nullptr);
    StepFrames(1);  // the screen's destruction happens at the end of the frame it finished in

    EXPECT_EQ(gm->GetComponent<UpdateUI>(), nullptr);
    EXPECT_EQ(LuaInteger(gm, "boot_loaded"), 1);
    EXPECT_EQ(LuaInteger(gm, "main_calls"), 1);
    EXPECT_EQ(LuaString(gm, "tovel_at_main"), "table");  // main ran after the registrations
    EXPECT_EQ(LuaString(gm, "version_at_main"), GameMain::versionDataString);
    EXPECT_EQ(LuaString(gm, "tag_at_main"), "demo");
    EXPECT_NE(GameMain::versionDataString.find("\"MainCfgVersion\":2"), std::string::npos);
    EXPECT_EQ(Count(cap, "GameMain start lua/boot"), 1);

    // A second completion neither makes a second host nor runs main again.
    engine::lua::LuaState* host = gm->luaHost();
    // Called directly because the screen that would normally report completion is already gone.
    // The same host pointer and a main_calls still at 1 rule out a second boot.
    gm->OnUpdateFinished();
    EXPECT_EQ(gm->luaHost(), host);
    EXPECT_EQ(LuaInteger(gm, "main_calls"), 1);
}

TEST_F(GameMainTest, TheUpdateBringsVersionTwoAndASecondStartFindsNothingToDownload) {
    qmtest::LogCapture cap;
    GameMain* gm = MakeGameMain();
    RunUntilScripts(gm);
    ASSERT_NE(gm->luaHost(), nullptr);
    auto* manager = QM::ABTools::AssetBundleManager::Existing();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Version, 2u);
    EXPECT_EQ(manager->SubVersion, 2u);
    EXPECT_TRUE(std::filesystem::exists(QM::ABTools::Common::GetSaveFileFullName("extra.ab")));
    // The bundle may be fetched under its compressed or its plain name; adding both counts accepts
    // either, but fails when it is fetched twice.
    EXPECT_EQ(server->Requests("server/extra.ab.7z") + server->Requests("server/extra.ab"), 1);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Debug, "[UpdateUI] 更新完成"));
    // The server's count keeps growing across both starts, so the second start is measured as the
    // difference from this value.
    int bundleRequests = server->TotalRequests();

    // A restart on the same writable store: the version check runs, nothing is fetched.
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    // These values are static and outlive the component, so they are reset by hand to imitate a
    // new process. The writable store is left alone, which is what lets the second start find
    // version 2 already there.
    QM::GameMainValues::ResetValues();
    gm = MakeGameMain();
    RunUntilScripts(gm);
    ASSERT_NE(gm->luaHost(), nullptr);
    EXPECT_EQ(QM::ABTools::AssetBundleManager::Existing()->Version, 2u);
    EXPECT_EQ(server->TotalRequests() - bundleRequests, 1);  // the version answer alone
    // Reads the second component's own host, whose globals begin afresh, hence 1 and not 2.
    EXPECT_EQ(LuaInteger(gm, "main_calls"), 1);
}

TEST_F(GameMainTest, TheSdkStepsComeInOrder) {
    // Only the login switch matters here, but the whole record is rewritten, so the loopback
    // address has to be repeated or the update could not finish.
    dir.Write("data/config",
              R"({"VersionUrls":[")" + server->BaseUrl() + R"("],"Tag":"demo","SdkLogin":true})");
    // The simulated activity keeps its calls in static state; clearing them first ties the initSdk
    // found below to this start.
    engine::SimulatedActivity::ClearCalls();
    engine::GameObject* go = engine::GameObject::Create("GameMain");
    // The bridge must be on the object before GameMain is added, because Awake looks for it there
    // and runs inside that AddComponent.
    auto* sdk = go->AddComponent<RecordingSdk>();
    GameMain* gm = go->AddComponent<GameMain>();
    EXPECT_TRUE(sdk->EnableSdkLogin());
    EXPECT_EQ(sdk->reports, (std::vector<std::string>{"splash/4/"}));
    bool initCalled = false;
    for (const auto& c : engine::SimulatedActivity::Calls()) initCalled |= c.method == "initSdk";
    EXPECT_TRUE(initCalled);

    RunUntilScripts(gm);
    ASSERT_NE(gm->luaHost(), nullptr);
    // The screen's own "hotupdate_result" report comes from its updater run.
    std::vector<std::string> startup;
    // rfind with position 0 matches only at the start of the string, so this drops reports whose
    // first part begins with hotupdate_result and keeps "hotupdate/8/".
    for (const auto& r : sdk->reports)
        if (r.rfind("hotupdate_result", 0) != 0) startup.push_back(r);
    EXPECT_EQ(startup,
              (std::vector<std::string>{"splash/4/", "launch_game/5/", "hotupdate/8/", "game_init/10/"}));
}

// The splash report is still made with the login off; only enabling the bridge and the calls to
// the activity depend on the setting.
TEST_F(GameMainTest, WithoutSdkLoginTheBridgeStaysOff) {
    engine::SimulatedActivity::ClearCalls();
    engine::GameObject* go = engine::GameObject::Create("GameMain");
    auto* sdk = go->AddComponent<RecordingSdk>();
    go->AddComponent<GameMain>();
    EXPECT_FALSE(sdk->EnableSdkLogin());
    EXPECT_TRUE(engine::SimulatedActivity::Calls().empty());
    EXPECT_EQ(sdk->reports, (std::vector<std::string>{"splash/4/"}));
}

TEST_F(GameMainTest, AnExistingScreenIsReusedAndGetsTheCompletion) {
    engine::GameObject* go = engine::GameObject::Create("GameMain");
    go->AddComponent<UpdateUI>();
    GameMain* gm = go->AddComponent<GameMain>();
    StepFrames(1);
    EXPECT_EQ(go->GetComponents<UpdateUI>().size(), 1u);
    // The reused screen must have been given the completion step, otherwise the host would stay
    // null until the loop runs out.
    RunUntilScripts(gm);
    ASSERT_NE(gm->luaHost(), nullptr);
    EXPECT_EQ(LuaInteger(gm, "main_calls"), 1);
}

TEST_F(GameMainTest, PauseAndResumeSaveThePreferencesAndLogTwice) {
    GameMain* gm = MakeGameMain();
    StepFrames(1);
    std::vector<bool> seen;
    // The event is set from C++, so one frame is enough and no Lua host is needed.
    gm->onApplicationPause = [&](bool p) { seen.push_back(p); };
    qmtest::LogCapture cap;
    auto prefs = engine::Preferences::FilePath();

    engine::Preferences::SetInt("k", 1);
    engine::World::SendApplicationPause(true);
    EXPECT_TRUE(std::filesystem::exists(prefs));
    // Removing the file makes its return after the resume proof of a second save rather than a
    // leftover of the first.
    std::filesystem::remove(prefs);
    engine::World::SendApplicationPause(false);
    EXPECT_TRUE(std::filesystem::exists(prefs));

    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Pause and resume log the same text, so two matches are expected. The time carries a space
    // before its bracket, as in "[12:34:56 ]", and regex_match requires the whole message to fit.
    std::regex line(R"(\[GameMain\]\[\d\d:\d\d:\d\d \]On Application pause)");
    int lines = 0;
    for (const auto& m : cap.Messages()) lines += std::regex_match(m, line);
    EXPECT_EQ(lines, 2);
}

TEST_F(GameMainTest, TheScriptsSetTheEventsThroughTheirSurface) {
    GameMain* gm = MakeGameMain();
    RunUntilScripts(gm);
    ASSERT_NE(gm->luaHost(), nullptr);
    lua_State* L = gm->luaHost()->L();
    // Wraps the existing component for Lua, so the handlers assigned below land in the same
    // std::function members that the notices call.
    engine::lua::PushPointer(L, gm);
    lua_setglobal(L, "gm");
    ASSERT_EQ(luaL_dostring(L, R"(
        seen = ""
        gm.onApplicationPause = function(p) seen = seen .. (p and "P" or "R") end
        gm.onApplicationFocus = function(f) seen = seen .. (f and "F" or "f") end
        gm.onLowMemory = function() seen = seen .. "L" end
        gm.onApplicationQuit = function() seen = seen .. "Q" end
        QM.GameMain.SetTitle("ignored")
    )"),
              LUA_OK)
        << lua_tostring(L, -1);
    engine::World::SendApplicationPause(true);
    engine::World::SendApplicationPause(false);
    engine::World::SendApplicationFocus(true);
    engine::World::SendLowMemory();
    // Quit goes last because it drops the low-memory subscription; sent earlier, it would leave
    // the "L" out. The trace reads P for pause, R for resume, F for focus gained, L and Q.
    engine::World::SendApplicationQuit();
    EXPECT_EQ(LuaString(gm, "seen"), "PRFLQ");
    // Assigning nil from Lua must leave the std::function empty, since an event is raised only
    // when it is set.
    ASSERT_EQ(luaL_dostring(L, "gm.onLowMemory = nil"), LUA_OK);
    EXPECT_FALSE(static_cast<bool>(gm->onLowMemory));
}

TEST_F(GameMainTest, FocusAndLowMemoryReachTheScriptsOnlyWhenSet) {
    GameMain* gm = MakeGameMain();
    StepFrames(1);
    engine::World::SendApplicationFocus(false);  // unset: nothing happens
    engine::World::SendLowMemory();
    std::vector<bool> focus;
    int lowMemory = 0;
    gm->onApplicationFocus = [&](bool f) { focus.push_back(f); };
    gm->onLowMemory = [&] { ++lowMemory; };
    engine::World::SendApplicationFocus(true);
    engine::World::SendLowMemory();
    // A single true shows that the earlier focus loss, sent before a handler existed, was neither
    // kept nor delivered late.
    EXPECT_EQ(focus, (std::vector<bool>{true}));
    EXPECT_EQ(lowMemory, 1);
}

TEST_F(GameMainTest, QuitRaisesTheEventClearsTheActionTableAndDropsTheLowMemorySubscription) {
    GameMain* gm = MakeGameMain();
    StepFrames(1);
    EXPECT_TRUE(olvex::ActionFactory::IsRegistered("ActionMoveTo"));
    int quits = 0, lowMemory = 0;
    gm->onApplicationQuit = [&] { ++quits; };
    gm->onLowMemory = [&] { ++lowMemory; };
    engine::World::SendApplicationQuit();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(olvex::ActionFactory::IsRegistered("ActionMoveTo"));
    olvex::ActionFactory::Init(false);  // the table stays empty: it was filled once this run
    EXPECT_FALSE(olvex::ActionFactory::IsRegistered("ActionMoveTo"));
    olvex::ActionFactory::Init(true);
    // The onLowMemory handler is still set at this point, so a count of 0 can only come from the
    // lost subscription, not from an unset event.
    engine::World::SendLowMemory();
    EXPECT_EQ(lowMemory, 0);
}

TEST_F(GameMainTest, QuitWithNoEventsSetIsQuiet) {
    MakeGameMain();
    StepFrames(1);
    // Capturing starts after the first frame, so only messages from the quit itself are judged.
    qmtest::LogCapture cap;
    engine::World::SendApplicationQuit();
    EXPECT_FALSE(cap.Contains(engine::LogLevel::Error, ""));
}

TEST_F(GameMainTest, AnInvalidPackedConfigurationStopsCreation) {
    // With the loose file gone, the read takes the packed configuration written next, whose empty
    // Tag makes it invalid.
    std::filesystem::remove(dir.path() / "data/config");
    WritePackage("config", R"({"VersionUrls":["http://a/"],"Tag":"","SdkLogin":true})");
    qmtest::LogCapture cap;
    engine::GameObject* go = engine::GameObject::Create("GameMain");
    auto* sdk = go->AddComponent<RecordingSdk>();
    GameMain* gm = go->AddComponent<GameMain>();
    EXPECT_EQ(gm->configError(), "project cfg file not valid:config");
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "project cfg file not valid:config"));
    // A good configuration gives 30 here, as the first test checks; -1 shows that Awake stopped
    // before setting the frame rate. SdkLogin is true in the record, yet the bridge stays off for
    // the same reason.
    EXPECT_EQ(engine::Application::targetFrameRate(), -1);
    EXPECT_TRUE(sdk->reports.empty());
    EXPECT_FALSE(sdk->EnableSdkLogin());
    ASSERT_NE(GameMain::projectConfigData, nullptr);
    EXPECT_EQ(GameMain::projectConfigData->Tag, "");
    StepFrames(3);  // the engine still starts it; nothing crashes with the invalid record
}

TEST_F(GameMainTest, AScriptErrorInMainIsLoggedAndTheScreenStillGoes) {
    WritePackage("Resources/lua/boot.lua", "function main() error('boom') end");
    qmtest::LogCapture cap;
    GameMain* gm = MakeGameMain();
    RunUntilScripts(gm);
    StepFrames(1);
    // The host is kept although main raised an error; the failure ends the boot, not the
    // component.
    ASSERT_NE(gm->luaHost(), nullptr);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "boom"));
    EXPECT_EQ(gm->GetComponent<UpdateUI>(), nullptr);
}

TEST_F(GameMainTest, ABootModuleWithoutMainIsReported) {
    // This module loads without error but defines no main, so the failure comes from looking up
    // the function, not from running it.
    WritePackage("Resources/lua/boot.lua", "x = 1");
    qmtest::LogCapture cap;
    GameMain* gm = MakeGameMain();
    RunUntilScripts(gm);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "[Lua] lua/boot has no global function main"));
}

}  // namespace
