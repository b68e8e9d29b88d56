/*
 * Drives SdkManager in both directions against a simulated Java activity. Outgoing operations are
 * compared with the recorded Java calls, which CallTexts and Show turn into text, and with the
 * captured log. Incoming results are sent as messages to the "GameMain" object, and a frame is
 * stepped before the callbacks are checked. The fixture supplies an enabled manager and an empty
 * call list; two parameter tables hold the ordinary cases, and the single tests cover
 * configuration, failures, login state and handlers that destroy or replace themselves.
 */
#include "platform/sdk_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "engine/input/input.h"
#include "host/game_main_values.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace QM {
namespace {

using engine::JavaValue;
using engine::SimulatedActivity;

// Numbers carry their Java type, so an argument passed with the wrong width fails the comparison:
// an int32 of 12 gives "int 12" and an int64 of 12 gives "long 12". Strings are quoted but not
// escaped, and an alternative not named here becomes "object".
std::string Show(const JavaValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<T, std::string>)
                return "\"" + x + "\"";
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return "int " + std::to_string(x);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return "long " + std::to_string(x);
            else if constexpr (std::is_same_v<T, float>)
                return "float " + fmt::format("{}", x);
            else if constexpr (std::is_same_v<T, double>)
                return "double " + fmt::format("{}", x);
            else
                return "object";
        },
        v);
}

// "method(arg, arg, ...)" of every recorded call.
std::vector<std::string> CallTexts() {
    std::vector<std::string> out;
    for (const auto& c : SimulatedActivity::Calls()) {
        std::string s = c.method + "(";
        for (std::size_t i = 0; i < c.args.size(); ++i) s += (i ? ", " : "") + Show(c.args[i]);
        out.push_back(s + ")");
    }
    return out;
}

class SdkManagerTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The name matters: Init hands "GameMain" to Java, and the tests address their messages to
        // the object of that name.
        sdk_ = engine::GameObject::Create("GameMain")->AddComponent<SdkManager>();
        sdk_->SetEnableSdkLogin(true);
        SimulatedActivity::ClearCalls();
    }
    void TearDown() override {
        // StaticReportsFollowTheConfiguration puts a configuration into these shared values;
        // without the reset it would still be there for the next test.
        GameMainValues::ResetValues();
        EngineTest::TearDown();
    }
    SdkManager* sdk_ = nullptr;
};

// One operation with at most one Java call and one log line. The name becomes part of the test
// name, so it must be unique and made of letters, digits or underscores.
struct OutgoingCase {
    std::string name;
    std::function<void(SdkManager&)> op;
    std::string call;  // empty: no Java call
    std::string log;   // empty: no log line
};

class SdkManagerOutgoing : public SdkManagerTest, public ::testing::WithParamInterface<OutgoingCase> {};

TEST_P(SdkManagerOutgoing, CallsTheActivityAndLogs) {
    const auto& c = GetParam();
    qmtest::LogCapture log;
    c.op(*sdk_);
    EXPECT_EQ(CallTexts(), c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    EXPECT_EQ(log.Messages(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
}

// Runs the same table with the SDK switched off. Exit is in it too, although it makes no Java
// call, so the flag has to be tested before the log line is written.
TEST_P(SdkManagerOutgoing, DisabledDoesNothing) {
    const auto& c = GetParam();
    qmtest::LogCapture log;
    sdk_->SetEnableSdkLogin(false);
    c.op(*sdk_);
    EXPECT_TRUE(SimulatedActivity::Calls().empty());
    EXPECT_TRUE(log.Messages().empty());
}

// Messages are compared whole, so the "SdkManger" prefix has to match letter for letter. Login and
// Logout are given "custom", yet their Java calls carry no arguments.
INSTANTIATE_TEST_SUITE_P(
    Calls, SdkManagerOutgoing,
    ::testing::Values(
        OutgoingCase{"Init", [](SdkManager& s) { s.Init(); },
                     R"(initSdk("GameMain", "loginCallback", "payCallback"))", "SdkManger Init"},
        OutgoingCase{"Login", [](SdkManager& s) { s.Login("custom"); }, "sdkLogin()", "SdkManger Login"},
        OutgoingCase{"Logout", [](SdkManager& s) { s.Logout("custom"); }, "sdkLogout()", "SdkManger Logout"},
        OutgoingCase{
            "Pay",
            [](SdkManager& s) {
                // The amount is the fifth argument here but the seventh in the Java call, and "cp"
                // is not passed on to Java. The log line shows callbackInfo and customParams as
                // [redacted], although Java receives "order-secret" in full.
                s.Pay("s1", "Server", "r9", "Hero", 6.48f, "item7", "Gems", "CNY", "order-secret", "cp");
            },
            R"(paymentDefault("s1", "Server", "r9", "Hero", "item7", "Gems", float 6.48, "CNY", "order-secret"))",
            "SdkManger Pay: serverId = s1, serverName = Server, roleId = r9, roleName = Hero, amount = 6.48, "
            "itemId = item7, itemDesc = Gems, currency = CNY, callbackInfo = [redacted], customParams = "
            "[redacted]"},
        OutgoingCase{"SelectGameServer", [](SdkManager& s) { s.SelectGameServer("3", "Three"); },
                     R"(selectGameServer("3", "Three"))",
                     "SdkManger SelectGameServer: serverId = 3, serverName = Three"},
        OutgoingCase{"CreateGameRole",
                     [](SdkManager& s) { s.CreateGameRole("3", "Three", "r1", "Ann", "mage"); },
                     R"(createGameRole("3", "Three", "r1", "Ann", "mage"))",
                     "SdkManger CreateGameRole: serverId = 3, roleId = r1"},
        OutgoingCase{"RoleLevelUpgrade",
                     [](SdkManager& s) { s.RoleLevelUpgrade("3", "Three", "r1", "Ann", "12"); },
                     R"(roleLevelUpgrade("3", "Three", "r1", "Ann", "12"))",
                     "SdkManger RoleLevelUpgrade: serverId = 3, roleId = r1, level = 12"},
        OutgoingCase{"RoleLevel", [](SdkManager& s) { s.RoleLevel("mage", "3", "Three", "r1", "Ann", 12); },
                     R"(roleLevel("mage", "3", "Three", "r1", "Ann", int 12))",
                     "SdkManger RoleLevel: serverId = 3, roleId = r1, level = 12, profession = mage"},
        OutgoingCase{"RequestPermission", [](SdkManager& s) { s.RequestPermission("camera", "to scan"); },
                     R"(requestPermission("camera", "to scan"))", ""},
        OutgoingCase{"Exit", [](SdkManager& s) { s.Exit(); }, "", "SdkManger Exit"},
        OutgoingCase{"EmptyHooks",
                     [](SdkManager& s) {
                         s.SetExtData("x");
                         s.SetData("splash", "4", "");
                         s.ReleaseResource();
                     },
                     "", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(SdkManagerTest, SdkNameIsFixed) {
    sdk_->SetEnableSdkLogin(false);
    EXPECT_EQ(SdkManager::GetSDKName(), "ORVA");
}

// The two static reports have no instance to ask, so SdkLogin in the shared configuration decides.
// Three states are tried: no configuration, SdkLogin false with the instance enabled, and SdkLogin
// true with the instance disabled. Only the last one reaches Java.
TEST_F(SdkManagerTest, StaticReportsFollowTheConfiguration) {
    SdkManager::OnGameResLoading("a.bundle", "0", 100, 40, 1.5f);
    EXPECT_TRUE(SimulatedActivity::Calls().empty());  // no configuration yet
    auto cfg = std::make_shared<ProjectConfigData>();
    cfg->SdkLogin = false;
    GameMainValues::projectConfigData = cfg;
    sdk_->SetEnableSdkLogin(true);
    SdkManager::OnGameResLoadError("Download error: file = a, message = b");
    EXPECT_TRUE(SimulatedActivity::Calls().empty());
    cfg->SdkLogin = true;
    sdk_->SetEnableSdkLogin(false);  // does not matter for these two
    // 5000000000 is above 2147483647, the largest int, so the size has to cross to Java as a long
    // to arrive whole.
    SdkManager::OnGameResLoading("a.bundle", "0", 5000000000, 40, 1.5f);
    SdkManager::OnGameResLoadError("Download error: file = a, message = b");
    EXPECT_EQ(CallTexts(), (std::vector<std::string>{
                               R"(onGameResLoading("a.bundle", "0", long 5000000000, long 40, float 1.5))",
                               R"(onGameResLoadError("Download error: file = a, message = b"))"}));
}

TEST_F(SdkManagerTest, FailingJavaCallIsCaughtAndLogged) {
    qmtest::LogCapture log;
    // The handler replaces the Java method and throws, as a failing call would; Login has to catch
    // the exception and log its text after the method name.
    SimulatedActivity::SetHandler(
        SimulatedActivity::kActivityClass, "sdkLogin", [](const engine::JavaCall&) -> JavaValue {
            throw engine::JavaException("java.lang.IllegalStateException: not ready");
        });
    EXPECT_NO_THROW(sdk_->Login(""));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error,
                     "SdkManager: java call sdkLogin failed: java.lang.IllegalStateException: not ready"));
    // A null current activity makes the call fail without reaching a Java method. This step comes
    // last because the field stays null for the calls after it.
    SimulatedActivity::SetStaticField(SimulatedActivity::kPlayerClass, "currentActivity", JavaValue());
    EXPECT_NO_THROW(sdk_->Logout(""));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "SdkManager: java call sdkLogout failed: no current activity"));
}

struct IncomingCase {
    std::string name;
    std::string method;
    std::string text;
    int code;  // -1: no callback
    std::vector<std::string> logs;
};

class SdkManagerIncoming : public SdkManagerTest, public ::testing::WithParamInterface<IncomingCase> {};

TEST_P(SdkManagerIncoming, LogsAndRaises) {
    const auto& c = GetParam();
    qmtest::LogCapture log;
    int got = -1;
    std::string gotText;
    // One handler serves the four callbacks that carry a code, and -1 left in `got` means that
    // none ran. The maintenance callback has no code, so its handler stores 0.
    auto cb = [&](int code, const std::string& text) {
        got = code;
        gotText = text;
    };
    sdk_->onInitCallback = cb;
    sdk_->onLoginCallback = cb;
    sdk_->onPayCallback = cb;
    sdk_->onExitCallback = cb;
    sdk_->onMaintenanceCallback = [&](const std::string& text) {
        got = 0;
        gotText = text;
    };
    SimulatedActivity::SendMessage("GameMain", c.method, c.text);
    StepFrames(1);
    EXPECT_EQ(got, c.code);
    if (c.code >= 0) {
        EXPECT_EQ(gotText, c.text);  // always the whole text
    }
    auto msgs = log.Messages();
    EXPECT_EQ(msgs, c.logs);
    // The table puts "secret" into tokens, orders and plain texts. Callbacks still receive such
    // text in full, but the log must leave it out.
    for (const auto& m : msgs) EXPECT_EQ(m.find("secret"), std::string::npos) << m;
}

// In InitSuccess, `data` is a string that itself holds JSON, so it is parsed a second time; its
// keys are logged in sorted order, biChannel before channel. If that inner parse fails, the result
// line is logged but the callback does not run. Input that is not JSON is logged by size alone:
// "secret garbage" gives 14 bytes. A resultCode of "7" in quotes is a string, not an integer, and
// is dropped as well.
INSTANTIATE_TEST_SUITE_P(
    Results, SdkManagerIncoming,
    ::testing::Values(
        IncomingCase{
            "InitSuccess",
            "initCallback",
            R"({"resultCode":2,"data":"{\"channel\":\"c7\",\"biChannel\":\"b3\"}","token":"secret"})",
            2,
            {R"(SdkManager: initCallback result:{"resultCode":2})",
             R"(SdkManager: init success:{"biChannel":"b3","channel":"c7"})",
             "SdkManager: channel=c7 biChannel=b3"}},
        IncomingCase{"InitFail",
                     "initCallback",
                     R"({"resultCode":1})",
                     1,
                     {R"(SdkManager: initCallback result:{"resultCode":1})", "SdkManager: init fail"}},
        IncomingCase{"InitSuccessBadData",
                     "initCallback",
                     R"({"resultCode":2,"data":"not json"})",
                     -1,
                     {R"(SdkManager: initCallback result:{"resultCode":2})",
                      "SdkManager: init data is not a JSON object"}},
        IncomingCase{"LoginSuccess",
                     "loginCallback",
                     R"({"resultCode":4,"token":"secret-token","uid":"u1"})",
                     4,
                     {R"(SdkManager: loginCallback result:{"resultCode":4})"}},
        IncomingCase{"PaySuccess",
                     "payCallback",
                     R"({"resultCode":7,"order":"secret-order"})",
                     7,
                     {R"(SdkManager: payCallback result:{"resultCode":7})", "SdkManager: pay success"}},
        IncomingCase{"PayFail",
                     "payCallback",
                     R"({"resultCode":6})",
                     6,
                     {R"(SdkManager: payCallback result:{"resultCode":6})", "SdkManager: pay fail"}},
        IncomingCase{"ExitChannel",
                     "exitCallback",
                     R"({"resultCode":8})",
                     8,
                     {R"(SdkManager: exitCallback result:{"resultCode":8})", "SdkManager: onChannelExit"}},
        IncomingCase{"ExitGame",
                     "exitCallback",
                     R"({"resultCode":9})",
                     9,
                     {R"(SdkManager: exitCallback result:{"resultCode":9})", "SdkManager: onGameExit"}},
        IncomingCase{"Maintenance",
                     "maintenanceCallback",
                     "down until 10:00 secret",
                     0,
                     {"SdkManager: maintenace callback"}},
        IncomingCase{"NotJson",
                     "loginCallback",
                     "secret garbage",
                     -1,
                     {"SdkManager: loginCallback result is not a JSON object (14 bytes)"}},
        IncomingCase{"CodeNotInteger",
                     "payCallback",
                     R"({"resultCode":"7"})",
                     -1,
                     {"SdkManager: payCallback result has no integer resultCode"}}),
    [](const auto& info) { return info.param.name; });

// The callback is called directly, so no frame has to be stepped. Code 4 sets the state and code 5
// clears it.
TEST_F(SdkManagerTest, LoginStateFollowsLoginResults) {
    sdk_->loginCallback(R"({"resultCode":4})");
    EXPECT_TRUE(sdk_->IsLogin());
    sdk_->Logout("");
    EXPECT_TRUE(sdk_->IsLogin());  // only a result changes it
    sdk_->loginCallback(R"({"resultCode":5})");
    EXPECT_FALSE(sdk_->IsLogin());
    // Logged in again first: a dropped text that reset the state would go unnoticed if the state
    // were already false.
    sdk_->loginCallback(R"({"resultCode":4})");
    sdk_->loginCallback("broken");
    EXPECT_TRUE(sdk_->IsLogin());  // a dropped text changes nothing
}

// A released Escape key leads to Exit, whose log line is the evidence. The second frame must add
// nothing, as one release counts for one frame.
TEST_F(SdkManagerTest, BackKeyExits) {
    qmtest::LogCapture log;
    engine::Input::InjectKeyUp(engine::KeyCode::Escape);
    StepFrames(1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"SdkManger Exit"});
    StepFrames(1);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(SdkManagerTest, RegisteredAsAComponentType) {
    // The type has to be registered before the text form can name it as "QM.SdkManager".
    RegisterPlatformComponents();
    auto* go = engine::InstantiateFromText(R"({"name":"m","components":[{"type":"QM.SdkManager"}]})");
    ASSERT_NE(go, nullptr);
    EXPECT_NE(go->GetComponent<SdkManager>(), nullptr);
}

}  // namespace
// Each result callback with a handler that destroys the manager at once, and with one that
// replaces itself as a script does: the manager reads nothing of itself after the call, and
// the replacement gets the next result.
TEST_F(SdkManagerTest, ResultHandlersThatDestroyOrReplaceThemselves) {
    using Field = std::function<void(int, const std::string&)> SdkManager::*;
    struct Row {
        const char* member;
        const char* method;
        Field field;  // null: the maintenance notice, which carries no code
    };
    const Row rows[] = {
        {"onInitCallback", "initCallback", &SdkManager::onInitCallback},
        {"onLoginCallback", "loginCallback", &SdkManager::onLoginCallback},
        {"onPayCallback", "payCallback", &SdkManager::onPayCallback},
        {"onExitCallback", "exitCallback", &SdkManager::onExitCallback},
        {"onMaintenanceCallback", "maintenanceCallback", nullptr},
    };
    for (const Row& r : rows) {
        for (const bool destroy : {true, false}) {
            SCOPED_TRACE(std::string(r.member) + (destroy ? " destroys" : " replaces itself"));
            // The destroying round leaves no GameMain behind, so the replacing round starts with a
            // new one.
            if (sdk_ == nullptr) sdk_ = engine::GameObject::Create("GameMain")->AddComponent<SdkManager>();
            std::vector<std::string> heard;
            SdkManager* m = sdk_;
            auto arm = [&r, m](std::function<void()> fn) {
                if (r.field != nullptr) {
                    m->*r.field = [fn](int, const std::string&) { fn(); };
                } else {
                    m->onMaintenanceCallback = [fn](const std::string&) { fn(); };
                }
            };
            // `tag` is a copy held inside the handler itself. Reading it after arm has overwritten
            // the member works only if the manager keeps the running handler alive, for instance
            // by calling a copy. `arm` and `heard` are captured by reference and outlive the frame
            // stepped below.
            arm([&, m, destroy, tag = std::string("first")] {
                if (destroy) {
                    heard.push_back(tag);
                    engine::Object::DestroyImmediate(m->gameObject());
                    sdk_ = nullptr;
                } else {
                    arm([&] { heard.push_back("second"); });
                    heard.push_back(tag);  // the handler goes on after replacing itself
                }
            });
            // Two results are sent before the frame. The second one finds either a destroyed
            // manager, so "first" stays alone, or the replacement, which adds "second". Code 1
            // raises each of the callbacks that carry a code, not just the init one.
            SimulatedActivity::SendMessage("GameMain", r.method, R"({"resultCode":1})");
            SimulatedActivity::SendMessage("GameMain", r.method, R"({"resultCode":1})");
            StepFrames(1);
            const std::vector<std::string> expected =
                destroy ? std::vector<std::string>{"first"} : std::vector<std::string>{"first", "second"};
            EXPECT_EQ(heard, expected);
        }
    }
}

}  // namespace QM
