/*
 * Checks the Java bridge against SimulatedActivity, which stands in for the platform side. Calls
 * made through JavaClass or an activity object are recorded there and answered by a handler if one
 * is set. In the other direction, SendMessage queues a text for a named GameObject, and the next
 * frame or DeliverMessages hands it to a JavaMessageReceiver on that object. The last test covers
 * key events, which also wait for the next frame.
 */
#include "engine/device/java_bridge.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace engine {
namespace {

// Accepts only onResult. Returning false for another method is what leads to the "no receiver"
// warning checked below.
class Receiver : public Component, public JavaMessageReceiver {
  public:
    bool OnJavaMessage(std::string_view method, const std::string& text) override {
        if (method != "onResult") return false;
        got.push_back(text);
        return true;
    }
    std::vector<std::string> got;
};

class JavaBridgeTest : public qmtest::EngineTest {};

TEST_F(JavaBridgeTest, CallsAreRecordedWithTypedArguments) {
    auto activity = JavaClass(SimulatedActivity::kPlayerClass).GetStaticObject("currentActivity");
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->className(), SimulatedActivity::kActivityClass);
    activity->CallWith("roleLevel", std::string("p"), std::string("1"), std::string("s"), std::string("r"),
                       std::string("n"), std::int32_t{7});
    auto calls = SimulatedActivity::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "roleLevel");
    EXPECT_FALSE(calls[0].isStatic);
    ASSERT_EQ(calls[0].args.size(), 6u);
    // std::get throws if the argument was stored as another type, so this checks the type as well
    // as the value.
    EXPECT_EQ(std::get<std::int32_t>(calls[0].args[5]), 7);
}

TEST_F(JavaBridgeTest, WrongTypesOrNamesFailLikeThePlatform) {
    auto activity = SimulatedActivity::CurrentActivity();
    EXPECT_THROW(activity->CallWith("roleLevel", std::string("only one")), JavaException);
    EXPECT_THROW(activity->CallWith("noSuchMethod"), JavaException);
    EXPECT_THROW(JavaClass("no.such.Class").CallStatic("x"), JavaException);
    EXPECT_THROW(JavaClass(SimulatedActivity::kPlayerClass).GetStatic("nothing"), JavaException);
    try {
        // The float shows up in the error text, as the message lists the argument types that found
        // no match.
        activity->CallWith("sdkLogin", 3.5f);
        ADD_FAILURE() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_STREQ(e.what(),
                     "java.lang.NoSuchMethodError: no method sdkLogin(float) in class "
                     "com.quillmoor.mainactivity.MainActivity");
    }
    // Failed calls are recorded too: roleLevel, noSuchMethod, the static x and sdkLogin make 4,
    // although each of them threw.
    EXPECT_EQ(SimulatedActivity::Calls().size(), 5u - 1u);  // the field read is no call
}

TEST_F(JavaBridgeTest, HandlersAnswerStaticCalls) {
    JavaClass cls(SimulatedActivity::kActivityClass);
    // With no handler set, a known static method gives an empty value and does not throw.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(cls.CallStatic("GetAvailbleMemory")));
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "GetAvailbleMemory",
                                  [](const JavaCall&) { return JavaValue(std::int64_t{1} << 31); });
    EXPECT_EQ(std::get<std::int64_t>(cls.CallStatic("GetAvailbleMemory")), std::int64_t{1} << 31);
}

TEST_F(JavaBridgeTest, MessagesReachTheNamedObjectOnTheNextFrame) {
    auto* r = GameObject::Create("GameMain")->AddComponent<Receiver>();
    SimulatedActivity::SendMessage("GameMain", "onResult", "one");
    SimulatedActivity::SendMessage("GameMain", "onResult", "two");
    // SendMessage only queues; both texts arrive in sending order within the next frame.
    EXPECT_TRUE(r->got.empty());
    StepFrames(1);
    EXPECT_EQ(r->got, (std::vector<std::string>{"one", "two"}));
}

TEST_F(JavaBridgeTest, UndeliverableMessagesAreLogged) {
    qmtest::LogCapture log;
    GameObject::Create("GameMain")->AddComponent<Receiver>();
    SimulatedActivity::SendMessage("Nobody", "onResult", "x");
    SimulatedActivity::SendMessage("GameMain", "unknownMethod", "x");
    // Empties the queue directly, without running a frame.
    SimulatedActivity::DeliverMessages();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[Java] SendMessage: no object named \"Nobody\""));
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "[Java] SendMessage: GameMain has no receiver for unknownMethod"));
}

TEST_F(JavaBridgeTest, KeyUpHoldsForOneFrame) {
    Input::InjectKeyUp(KeyCode::Escape);
    // An injected key-up is not visible until a frame begins, and the frame after that clears it.
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
    StepFrames(1);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Return));
    StepFrames(1);
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

}  // namespace
}  // namespace engine
