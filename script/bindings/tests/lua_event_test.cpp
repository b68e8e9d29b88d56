// Typed-event adapters: listeners from Lua functions on interface events with one argument.

#include <gtest/gtest.h>

#include "script/bindings/tests/test_classes.h"
#include "script/bindings/wrap.h"
#include "testing/log_capture.h"
#include "testing/lua_fixture.h"

namespace {

// Each test starts with three Lua globals: root, a new T.UIRoot; got, an empty table; and f, which
// appends its argument to got. So #got counts f's calls and got[i] is the value of the i-th one.
class TypedEvents : public qmtest::LuaFixture {
  protected:
    // The snippet goes last because it calls T.UIRoot, which exists only once the classes are
    // registered.
    void SetUp() override {
        LuaFixture::SetUp();
        bindtest::RegisterTestClasses(L());
        bindtest::RegisterEventClasses(L());
        ASSERT_TRUE(Run("root = T.UIRoot(); got = {}; f = function(v) got[#got + 1] = v end"));
    }
};

TEST_F(TypedEvents, ListenerReceivesTheVectorFromHostAndFromInvoke) {
    // The host's Touch and the script's Invoke reach the same listener, in this order: got[1] is
    // (1, 2, 3), so y1 is 2, and got[2] is (4, 5, 6), so z2 is 6.
    ASSERT_TRUE(Run(R"(
        root.onTouchedEvent:AddListener(f)
        root:Touch({x = 1, y = 2, z = 3})
        r = root.onTouchedEvent:Invoke({x = 4, y = 5, z = 6})
        n = #got; y1 = got[1].y; z2 = got[2].z
    )"));
    EXPECT_EQ(Integer("n"), 2);
    EXPECT_EQ(Number("y1"), 2);
    EXPECT_EQ(Number("z2"), 6);
    EXPECT_EQ(Type("r"), "nil");  // plain form: Invoke's true became no result
}

TEST_F(TypedEvents, RemoveTakesOutExactlyThatListener) {
    // Removal goes by the identity of the Lua function: f finds the listener it was added as,
    // while a fresh function matches none. Only g is left to run, so got holds the single entry
    // "g".
    ASSERT_TRUE(Run(R"(
        g = function() got[#got + 1] = "g" end
        ev = root.onTouchedEvent
        ev:AddListener(f); ev:AddListener(g)
        ev:RemoveListener(f)
        ev:RemoveListener(function() end)  -- never added: nothing changes
        ev:Invoke({x = 0, y = 0, z = 0})
        n = #got; first = got[1]
    )"));
    EXPECT_EQ(Integer("n"), 1);
    EXPECT_EQ(String("first"), "g");
    EXPECT_EQ(bindtest::Root().onTouchedEvent->GetListenerCount(), 0);
}

TEST_F(TypedEvents, OnlyFunctionsAreListeners) {
    for (const char* code :
         {"root.onTouchedEvent:AddListener(nil)", "root.onTouchedEvent:AddListener({'+=', f})"}) {
        auto [ok, msg] = Try(code);
        EXPECT_FALSE(ok) << code;
        EXPECT_NE(msg.find("function expected"), std::string::npos) << msg;
    }
}

TEST_F(TypedEvents, AFunctionCachedForAnotherTypeIsRefused) {
    // The first AddListener ties f to the vector event's callback type. Using the same function
    // for onValue or for the OnFinish field then meets the cached callback of another type and
    // fails, so a function can serve one callback type only.
    ASSERT_TRUE(Run("root.onTouchedEvent:AddListener(f)"));
    auto [ok, msg] = Try("root.onValue:AddListener(f)");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "InvalidCastException: Specified cast is not valid.");
    auto [ok2, msg2] = Try("T.Counter().OnFinish = f");
    EXPECT_FALSE(ok2);
    EXPECT_EQ(msg2, "InvalidCastException: Specified cast is not valid.");
}

TEST_F(TypedEvents, AFailingListenerIsLoggedAndTheNextOneRuns) {
    qmtest::LogCapture cap;
    // The failing listener is added first, so after == 0.5 shows that the invocation went on past
    // the error, and Run's success shows that the error did not reach the script that called
    // Invoke.
    ASSERT_TRUE(Run(R"(
        root.onValue:AddListener(function(v) error("listener broke") end)
        root.onValue:AddListener(function(v) after = v end)
        root.onValue:Invoke(0.5)
    )"));
    EXPECT_EQ(Number("after"), 0.5);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "listener broke"));
}

TEST_F(TypedEvents, AdapterTypeTableCannotConstruct) {
    auto [ok, msg] = Try("LuaEvent_Vector3()");
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find("Can't new this object"), std::string::npos) << msg;
    ASSERT_TRUE(Run("e = T.UIRoot.OnTouchEvent(); has = e.AddListener ~= nil"));
    EXPECT_TRUE(Bool("has"));
}

TEST_F(TypedEvents, WrongArgumentKindsToInvoke) {
    // Positions count self as 1, so the vector is argument 2.
    auto [ok, msg] = Try("root.onTouchedEvent:Invoke(5)");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "LuaException: Invalid vector3 argument at 2");
    auto [ok2, msg2] = Try("root.onValue:Invoke('x')");
    EXPECT_FALSE(ok2);
    EXPECT_NE(msg2.find("number expected"), std::string::npos) << msg2;
    // With a dot in place of the colon, nil arrives as self and is refused although the vector
    // after it is well formed.
    auto [ok3, msg3] = Try("local e = T.UIRoot.OnTouchEvent(); e.Invoke(nil, {x=1,y=1,z=1})");
    EXPECT_FALSE(ok3);
    EXPECT_EQ(msg3, "LuaException: expect self, but get null");
}

}  // namespace
