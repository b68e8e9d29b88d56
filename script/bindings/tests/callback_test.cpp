// Callback members end to end: operations on fields, invocation, errors, threads, releases.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "engine/math/vector3.h"
#include "script/bindings/tests/test_classes.h"
#include "script/bindings/wrap.h"
#include "testing/log_capture.h"
#include "testing/lua_fixture.h"

namespace {

using bindtest::Counter;
using engine::lua::Callback;

// The Counter is shared by both sides: scripts reach it as the global c, and the tests look at its
// callback members through counter_. A function stored by a script becomes a host callback that
// keeps a reference into the Lua state, and much of what is checked here is how that reference is
// shared, called and given back. Tests that need a callback type of their own build it with Make,
// without going through a member.
class Callbacks : public qmtest::LuaFixture {
  protected:
    void SetUp() override {
        LuaFixture::SetUp();
        // The classes are registered first so that the object pushed next already has its class in
        // this state.
        bindtest::RegisterTestClasses(L());
        counter_ = std::make_shared<Counter>();
        engine::lua::PushShared(L(), counter_);
        lua_setglobal(L(), "c");
    }
    void TearDown() override {
        // The host's share is dropped while the Lua state still stands, because the callbacks in
        // the Counter may hold functions of that state. The global c can keep the object alive
        // until the state closes.
        counter_.reset();
        LuaFixture::TearDown();
    }
    // A callback of type CB made from the Lua function the chunk returns.
    template <class CB>
    std::shared_ptr<CB> Make(const char* chunk) {
        // The chunk is run to get the function it returns, so after a good run that function is on
        // top of the stack. After a bad one the error text is there, and it is printed.
        EXPECT_EQ(luaL_dostring(L(), chunk), LUA_OK) << lua_tostring(L(), -1);
        auto cb = engine::lua::CachedCallback<CB>(L(), -1);
        // This empties the whole stack, not just what the chunk left, so anything a test wants
        // below the call must be pushed after Make. The function survives because the callback
        // holds its own reference.
        lua_settop(L(), 0);
        return cb;
    }
    std::shared_ptr<Counter> counter_;
};

TEST_F(Callbacks, FieldOperationsReplaceAddAndRemove) {
    // The log grows as follows: the first Finish runs f and then g, giving "fg"; with f removed
    // the second adds one g, giving "fgg"; after nil the third adds nothing. The operation "-"
    // works like "-=".
    ASSERT_TRUE(Run(R"(
        log = ""
        f = function() log = log .. "f" end
        g = function() log = log .. "g" end
        c.OnFinish = f
        c.OnFinish = {"+=", g}
        c:Finish()
        c.OnFinish = {"-", f}
        c:Finish()
        c.OnFinish = nil
        c:Finish()
    )"));
    EXPECT_EQ(String("log"), "fgg");
    EXPECT_TRUE(counter_->OnFinish.empty());
}

TEST_F(Callbacks, OneFunctionIsOneCallbackAcrossMembers) {
    ASSERT_TRUE(Run("f = function() end; c.OnFinish = f; c.OnFinishToo = {'+=', f}"));
    ASSERT_EQ(counter_->OnFinish.size(), 1u);
    ASSERT_EQ(counter_->OnFinishToo.size(), 1u);
    // The pointers are compared: one Lua function gives one callback object, even through two
    // members. Removal depends on this, since a later {'-=', f} has to find the entry that an
    // earlier assignment made.
    EXPECT_EQ(counter_->OnFinish.list()[0], counter_->OnFinishToo.list()[0]);
    ASSERT_TRUE(Run("c.OnFinishToo = {'-=', f}; never = function() end; c.OnFinish = {'-=', never}"));
    EXPECT_TRUE(counter_->OnFinishToo.empty());
    EXPECT_EQ(counter_->OnFinish.size(), 1u);  // removing what was never added changes nothing
    // Held as a FinishHandler, the same function is refused for another callback type.
    auto [ok, msg] = Try("c.OnOther = f");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "InvalidCastException: Specified cast is not valid.");
    EXPECT_TRUE(counter_->OnOther.empty());
}

TEST_F(Callbacks, RefusedValuesLeaveTheMemberAlone) {
    ASSERT_TRUE(Run("c.OnFinish = function() end"));
    for (const char* code : {"c.OnFinish = 5", "c.OnFinish = 'x'", "c.OnFinish = true"}) {
        auto [ok, msg] = Try(code);
        EXPECT_FALSE(ok);
        EXPECT_EQ(msg, "LuaException: expect valid Delegate") << code;
    }
    // A table is read as an operation with its function, so a wrong value inside it fails with a
    // different message from a wrong plain value. The member still keeps its one callback.
    auto [ok, msg] = Try("c.OnFinish = {'+=', 3}");
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find("function expected"), std::string::npos) << msg;
    EXPECT_EQ(counter_->OnFinish.size(), 1u);
}

TEST_F(Callbacks, ResultIsTheFirstValueAndTheStackStaysBalanced) {
    ASSERT_TRUE(Run("c.OnValue = function(x) return x * 2, 'ignored', 3 end"));
    // The height is compared before and after since the extra results, 'ignored' and 3, must not
    // stay on the stack.
    int top = lua_gettop(L());
    EXPECT_EQ(counter_->RaiseValue(21), 42);
    EXPECT_EQ(lua_gettop(L()), top);
    // This goes from Lua to the host and back into Lua, so the call also has to work while another
    // one is running.
    ASSERT_TRUE(Run("r = c:RaiseValue(5)"));
    EXPECT_EQ(Integer("r"), 10);
}

TEST_F(Callbacks, ScriptErrorIsOneLogLineWithTraceback) {
    // The function is a global so that the traceback can find a name for it. A nameless function
    // would be shown by its place in the source.
    ASSERT_TRUE(Run(R"(
        function failing(x) error("bad value " .. x) end
        c.OnValue = failing
    )"));
    qmtest::LogCapture cap;
    int top = lua_gettop(L());
    EXPECT_EQ(counter_->RaiseValue(7), 0);  // the default of an integer result
    EXPECT_EQ(lua_gettop(L()), top);
    auto records = cap.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, engine::LogLevel::Error);
    const std::string& m = records[0].message;
    EXPECT_NE(m.find("bad value 7"), std::string::npos) << m;
    EXPECT_NE(m.find("stack traceback:"), std::string::npos) << m;
    EXPECT_NE(m.find("in function 'failing'"), std::string::npos) << m;
    // The Lua traceback is part of the message itself, and the record's own trace field stays
    // empty.
    EXPECT_TRUE(records[0].stackTrace.empty());
}

TEST_F(Callbacks, NulInTheErrorLineBecomesAtSign) {
    // The C++ literal hands Lua the escape \0, so the error text is three bytes: a, NUL, b. Level
    // 0 keeps Lua from putting a source position in front, which is why the line starts with those
    // bytes.
    auto cb = Make<bindtest::FinishHandler>("return function() error('a\\0b', 0) end");
    qmtest::LogCapture cap;
    (*cb)();
    auto msgs = cap.Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].substr(0, 3), "a@b");
}

TEST_F(Callbacks, BackgroundThreadIsRefused) {
    ASSERT_TRUE(Run("calls = 0; c.OnValue = function(x) calls = calls + 1 return x end"));
    qmtest::LogCapture cap;
    int top = lua_gettop(L());
    // It starts at -1 so that the 0 checked below must have come from the refused call.
    int result = -1;
    std::thread worker([&] { result = counter_->RaiseValue(5); });
    // The join comes before anything else touches the state, so the two threads do not use it at
    // the same time.
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_EQ(Integer("calls"), 0);
    EXPECT_EQ(cap.Messages(), std::vector<std::string>{"Can't call lua function in bg thread"});
}

TEST_F(Callbacks, NestedInvocationsStayBalanced) {
    ASSERT_TRUE(Run(R"(
        log = ""
        c.OnFinish = function() log = log .. "inner" end
        c.OnValue = function(x) c:Finish(); log = log .. "outer"; return x end
    )"));
    int top = lua_gettop(L());
    EXPECT_EQ(counter_->RaiseValue(3), 3);
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_EQ(String("log"), "innerouter");
}

// Each tag makes its own callback type. 4000000000 is above the largest int, 2147483647, and
// arrives as a float, while the 64-bit value with every bit set arrives as the integer -1. A
// char16_t comes as its code, 65 for 'A', and a null text as nil.
TEST_F(Callbacks, ArgumentKindsArriveAsTheTableSays) {
    using U32 = Callback<struct U32Tag, void(std::uint32_t)>;
    using U64 = Callback<struct U64Tag, void(std::uint64_t)>;
    using Ch = Callback<struct ChTag, void(char16_t)>;
    using Text = Callback<struct TextTag, void(const char*)>;
    using Vec = Callback<struct VecTag, void(engine::Vector3)>;
    (*Make<U32>("return function(v) a, at = v, math.type(v) end"))(4000000000u);
    (*Make<U64>("return function(v) b = v end"))(~0ull);
    (*Make<Ch>("return function(v) ch = v end"))(u'A');
    (*Make<Text>("return function(v) t = v end"))(nullptr);
    (*Make<Vec>("return function(v) vx, vz = v.x, v.z end"))(engine::Vector3(1, 2, 3));
    EXPECT_EQ(Number("a"), 4000000000.0);
    EXPECT_EQ(String("at"), "float");
    EXPECT_EQ(Integer("b"), -1);
    EXPECT_EQ(Integer("ch"), 65);
    EXPECT_EQ(Type("t"), "nil");
    EXPECT_EQ(Number("vx"), 1);
    EXPECT_EQ(Number("vz"), 3);
}

TEST_F(Callbacks, ValueRecordsArriveAsFreshCopies) {
    using Rec = Callback<struct RecTag, void(bindtest::Jump)>;
    // The function changes its argument to show that the host's record is not reached. Both copies
    // then hold 99, so a comparison by value would call them equal; the test asks that they be two
    // separate objects.
    auto cb = Make<Rec>("seen = {}; return function(j) seen[#seen + 1] = j; j.upSpeed_1 = 99 end");
    bindtest::Jump j;
    j.upSpeed_1 = 1;
    (*cb)(j);
    (*cb)(j);
    EXPECT_EQ(j.upSpeed_1, 1);
    ASSERT_TRUE(Run("distinct = seen[1] ~= seen[2] and not rawequal(seen[1], seen[2])"));
    EXPECT_TRUE(Bool("distinct"));
}

TEST_F(Callbacks, ResultKindsReadWithoutRaising) {
    using Ch = Callback<struct ChRTag, char16_t()>;
    using U32 = Callback<struct U32RTag, std::uint32_t()>;
    using Text = Callback<struct TextRTag, std::optional<std::string>()>;
    using Int = Callback<struct IntRTag, int()>;
    using Bool = Callback<struct BoolRTag, bool()>;
    // Numbers are cut to the width of the result: 65601 is 65536 + 65, which leaves 65, 'A', and
    // -1 in 32 bits is 4294967295. A number is taken as text, but a table or no value gives an
    // empty optional.
    EXPECT_EQ((*Make<Ch>("return function() return 65601 end"))(), u'A');
    EXPECT_EQ((*Make<U32>("return function() return -1 end"))(), 4294967295u);
    EXPECT_EQ((*Make<Text>("return function() return 42 end"))(), std::optional<std::string>("42"));
    EXPECT_EQ((*Make<Text>("return function() return {} end"))(), std::nullopt);
    EXPECT_EQ((*Make<Text>("return function() end"))(), std::nullopt);
    // The capture starts here, so the earlier calls do not count toward the two messages expected.
    qmtest::LogCapture cap;
    EXPECT_EQ((*Make<Int>("return function() return 'many' end"))(), 0);
    EXPECT_FALSE((*Make<Bool>("return function() end"))());
    EXPECT_EQ(cap.Messages().size(), 2u);  // each wrong kind logged once
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(Callbacks, RefusedVectorResultIsAHostFailureWithTheSlot) {
    using Vec = Callback<struct VecRTag, engine::Vector3()>;
    // A vector result of the wrong kind throws to the host caller, where a wrong int or bool is
    // logged and replaced by a default.
    auto cb = Make<Vec>("return function() return 'no vector' end");
    lua_pushinteger(L(), 1);  // something below, so the slot is not 2
    try {
        (*cb)();
        ADD_FAILURE() << "no failure";
    } catch (const engine::lua::HostError& e) {
        EXPECT_STREQ(e.what(), "Invalid vector3 argument at 3");  // h = 2, result at h + 1
    }
    // The stack must be restored on the throwing path too, leaving just the integer pushed above.
    EXPECT_EQ(lua_gettop(L()), 1);
    lua_settop(L(), 0);
}

TEST_F(Callbacks, FunctionReferenceIsReleasedWhenTheCallbackGoes) {
    // After the chunk ends its local is gone and the weak table does not keep its values alive, so
    // the host's callback is the only thing that can hold the function through a collection.
    ASSERT_TRUE(Run(R"(
        weak = setmetatable({}, {__mode = "v"})
        local f = function() end
        weak[1] = f
        c.OnFinish = f
    )"));
    EXPECT_EQ(state().LiveFunctionRefs(), 1u);
    Collect();
    ASSERT_TRUE(Run("alive = weak[1] ~= nil"));
    EXPECT_TRUE(Bool("alive"));  // the host's callback keeps the function
    ASSERT_TRUE(Run("c.OnFinish = nil"));
    // The reference is given back as soon as the member is cleared on the main thread. The
    // function itself goes only at the next collection, which is why weak[1] is read after
    // Collect.
    EXPECT_EQ(state().LiveFunctionRefs(), 0u);
    Collect();
    ASSERT_TRUE(Run("alive = weak[1] ~= nil"));
    EXPECT_FALSE(Bool("alive"));
}

TEST_F(Callbacks, CallbackHeldByLuaIsReleasedAfterCollection) {
    // The callback is handed straight to Lua and no host variable keeps it, so its life ends with
    // the Lua handle. Clearing h is not enough; the reference is freed when the collector takes
    // the handle.
    lua_pushcfunction(L(), [](lua_State* l) {
        engine::lua::PushShared(l, engine::lua::CachedCallback<bindtest::FinishHandler>(l, 1));
        return 1;
    });
    lua_setglobal(L(), "make");
    ASSERT_TRUE(Run("h = make(function() end)"));
    EXPECT_EQ(state().LiveFunctionRefs(), 1u);
    ASSERT_TRUE(Run("h = nil"));
    Collect();
    EXPECT_EQ(state().LiveFunctionRefs(), 0u);
}

TEST_F(Callbacks, ReleaseOffTheMainThreadWaitsForTheStep) {
    ASSERT_TRUE(Run("c.OnFinish = function() end"));
    // This copy keeps the callback alive through Clear and is then moved into the worker, so the
    // last reference is dropped there and not on the main thread. The state may be touched only by
    // its own thread, so the release is queued and Step carries it out.
    auto cb = counter_->OnFinish.list()[0];
    counter_->OnFinish.Clear();
    std::thread worker([cb = std::move(cb)]() mutable { cb.reset(); });
    worker.join();
    EXPECT_EQ(state().PendingReleases(), 1u);
    state().Step(0);
    EXPECT_EQ(state().PendingReleases(), 0u);
    EXPECT_EQ(state().LiveFunctionRefs(), 0u);
}

TEST_F(Callbacks, MethodParameterTakesTheCallbackAndIgnoresTheOperation) {
    // A parameter has no earlier value to add to or remove from, so the operation is dropped and
    // the function is kept as if it were passed alone.
    ASSERT_TRUE(Run("n = 0; c:Keep({'-=', function() n = n + 1 end})"));
    ASSERT_NE(counter_->kept, nullptr);
    (*counter_->kept)();
    EXPECT_EQ(Integer("n"), 1);
}

}  // namespace
