// The adapter protocol at the C level: value kinds -> operation codes and callbacks.

#include <gtest/gtest.h>

#include "script/adapters/delegation.h"
#include "testing/lua_fixture.h"

namespace {

using Handler = engine::lua::Callback<struct HandlerTag, void()>;
using Other = engine::lua::Callback<struct OtherTag, void()>;

class Adapter : public qmtest::LuaFixture {
  protected:
    // Runs the adapter on the value the chunk returns; (op, callback) or the failure text.
    template <class CB>
    std::pair<int, std::shared_ptr<CB>> Check(const char* chunk, std::string* failure = nullptr) {
        // A Lua error in the adapter would not reach the catch below as a host exception, so
        // values that raise one are checked through a C function and Try instead of this helper.
        luaL_dostring(L(), chunk);
        // The chunk returns one value, so the top index is that value's slot and serves as the
        // adapter's p.
        int top = lua_gettop(L());
        std::shared_ptr<CB> cb;
        // No operation has the code -1, so it still stands in the result when the adapter threw
        // before returning.
        int op = -1;
        try {
            op = QM::Lua::LuaDelegation::checkDelegateCustom<CB>(L(), top, cb);
        } catch (const std::exception& e) {
            if (failure) *failure = engine::lua::FullText(e);
        }
        // Runs after a host failure as well as after success, so both ways out of the adapter are
        // held to the same stack height.
        EXPECT_EQ(lua_gettop(L()), top) << "the adapter left the stack unbalanced";
        lua_settop(L(), 0);
        return {op, cb};
    }
};

// Operation 0 covers nil as well as a plain function, so the presence of a callback is expected
// separately from the code.
struct OpCase {
    const char* value;
    int op;
    bool hasCallback;
};

class AdapterOps : public Adapter, public ::testing::WithParamInterface<OpCase> {};

TEST_P(AdapterOps, GivesTheOperationOfEachForm) {
    ASSERT_TRUE(Run("f = function() end"));
    auto [op, cb] = Check<Handler>(GetParam().value);
    EXPECT_EQ(op, GetParam().op);
    EXPECT_EQ(cb != nullptr, GetParam().hasCallback);
}

// Only the exact string "+=" adds: a number or nil at element 1 gives 2 just as '-=' does.
// io.stdout is a userdata the object cache does not know, hence 0 without a callback.
INSTANTIATE_TEST_SUITE_P(Forms, AdapterOps,
                         ::testing::Values(OpCase{"return nil", 0, false}, OpCase{"return f", 0, true},
                                           OpCase{"return {'+=', f}", 1, true},
                                           OpCase{"return {'-=', f}", 2, true},
                                           OpCase{"return {1, f}", 2, true},
                                           OpCase{"return {nil, f}", 2, true},
                                           OpCase{"return io.stdout", 0, false}));

TEST_F(Adapter, RefusesValuesThatAreNoDelegate) {
    for (const char* v : {"return 1", "return 'x'", "return true", "return coroutine.create(print)"}) {
        std::string failure;
        auto [op, cb] = Check<Handler>(v, &failure);
        EXPECT_EQ(failure, "LuaException: expect valid Delegate") << v;
        EXPECT_EQ(cb, nullptr);
    }
}

TEST_F(Adapter, TableWithoutFunctionRaisesTheLuaArgumentError) {
    // Inside a C function called from Lua the table is argument 1, and the error raised for its
    // nil element 2 ends up in Try as a message.
    lua_pushcfunction(L(), [](lua_State* l) {
        std::shared_ptr<Handler> cb;
        QM::Lua::CheckDelegate<Handler>(l, 1, cb);
        return 0;
    });
    lua_setglobal(L(), "check");
    auto [ok, msg] = Try("check({'+=', nil})");
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find("function expected"), std::string::npos) << msg;
}

TEST_F(Adapter, OneFunctionOneCallbackWhateverTheType) {
    ASSERT_TRUE(Run("f = function() end"));
    auto [op1, a] = Check<Handler>("return f");
    auto [op2, b] = Check<Handler>("return {'+=', f}");
    EXPECT_EQ(a.get(), b.get());
    std::string failure;
    auto [op3, c] = Check<Other>("return f", &failure);
    EXPECT_EQ(failure, "InvalidCastException: Specified cast is not valid.");
    EXPECT_EQ(c, nullptr);
    // Once the host lets go and the reference is collected, another type may have it.
    a.reset();
    // a and b share one object, so f's slot stays taken by Handler until both are reset.
    b.reset();
    auto [op4, d] = Check<Other>("return f");
    EXPECT_NE(d, nullptr);
}

// The adapter's pointer shares the box's ownership but points at the boxed object, so equal
// addresses prove that no new callback was wrapped around it.
TEST_F(Adapter, HostCallbackObjectsPassUnchanged) {
    auto native = std::make_shared<Handler>([] {});
    engine::lua::PushShared(L(), native);
    lua_setglobal(L(), "h");
    auto [op, cb] = Check<Handler>("return h");
    EXPECT_EQ(op, 0);
    EXPECT_EQ(cb.get(), native.get());
    std::string failure;
    Check<Other>("return h", &failure);
    EXPECT_EQ(failure, "InvalidCastException: Specified cast is not valid.");
}

// The adapter gets the coroutine's state as l, and that coroutine has run to its end before the
// callback is called. The closure must therefore hold the main state.
TEST_F(Adapter, CallbackMadeInsideACoroutineCallsBackOnTheMainState) {
    lua_pushcfunction(L(), [](lua_State* l) {
        std::shared_ptr<Handler> cb;
        QM::Lua::CheckDelegate<Handler>(l, 1, cb);
        engine::lua::PushShared(l, cb);
        return 1;
    });
    lua_setglobal(L(), "make");
    ASSERT_TRUE(Run(R"(
        calls = 0
        co = coroutine.create(function() h = make(function() calls = calls + 1 end) end)
        assert(coroutine.resume(co))
    )"));
    lua_getglobal(L(), "h");
    auto* box = engine::lua::ToBox(L(), -1);
    ASSERT_NE(box, nullptr);
    // The raw pointer stays valid after the pop because the global h still refers to the object.
    auto* h = static_cast<Handler*>(box->ptr);
    lua_pop(L(), 1);
    EXPECT_EQ(h->closure().l, L());
    (*h)();
    EXPECT_EQ(Integer("calls"), 1);
}

}  // namespace
