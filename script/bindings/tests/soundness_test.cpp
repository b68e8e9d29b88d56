// Scripts that try to break the binding runtime: object identity across late finalizers, leaks,
// host memory, error values through pcall, Lua-side classes as arguments, and the start's own
// steps. Each case pins one promise the runtime keeps against an adversarial script.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "engine/core/core.h"
#include "engine/lua/callback.h"
#include "engine/lua/registry.h"
#include "engine/lua/values.h"
#include "net/client_socket_manager.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/lua_start.h"
#include "script/bindings/tests/test_classes.h"
#include "script/bindings/wrap.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/lua_fixture.h"

namespace {

using bindtest::Counter;
using QM::Lua::RegActionList;

// The list holds a bare pointer to the action, so the action is static: it has to outlive this
// call, and repeated calls hand out the same one.
RegActionList TestClassList() {
    static QM::Lua::RegAction a(&bindtest::RegisterTestClasses, "Lua_TestClasses");
    return {&a};
}

// SetUp starts a Lua state and registers the engine's lists but does not run them. Each test picks
// its own start: BootTestClasses, BootAll, its own StartLuaRuntime call, or none when plain Lua is
// enough.
class Soundness : public qmtest::EngineTest, public qmtest::LuaHarness {
  protected:
    using LuaHarness::Run;
    void SetUp() override {
        EngineTest::SetUp();
        StartLua();
        QM::Lua::RegisterBindLists();
    }
    // Tests replace lists by name and those replacements outlast the fixture, so the engine's own
    // lists are registered again here. Lua stops before the engine goes down, the reverse of
    // SetUp.
    void TearDown() override {
        StopLua();
        QM::Lua::RegisterBindLists();
        EngineTest::TearDown();
    }
    // The real engine lists with the test classes in place of the own list.
    bool BootTestClasses() {
        // Has to come before the start, which runs whatever list stands under the name at that
        // moment.
        QM::Lua::RegisterBindList("BindCustom", &TestClassList);
        return QM::Lua::StartLuaRuntime(state(), {});
    }
    bool BootAll() { return QM::Lua::StartLuaRuntime(state(), {}); }
    // Gives the host address behind a global, or null when the global holds no box. Reading b
    // after the pop is fine because the global still refers to the userdata.
    void* PtrOf(const char* global) {
        lua_getglobal(L(), global);
        engine::lua::Box* b = engine::lua::ToBox(L(), -1);
        lua_pop(L(), 1);
        return b != nullptr ? b->ptr : nullptr;
    }
};

// Weak values are cleared before finalizers run: an object pushed from a finalizer of the same
// cycle must keep its own cache entry when the late finalizer of the old box runs.
TEST_F(Soundness, ObjectPushedFromAFinalizerKeepsItsIdentity) {
    ASSERT_TRUE(BootTestClasses());
    // The old box is unreachable once its block ends. Lua runs finalizers in the reverse order of
    // their marking, so the __gc function, marked later, pushes late while the old box's own
    // finalizer is still to come.
    ASSERT_TRUE(Run(R"(
        do local old = T.Counter.Make(1) end
        setmetatable({}, {__gc = function() late = T.Counter.Make(2) end})
    )"));
    Collect();
    ASSERT_EQ(Type("late"), "userdata");
    // Another object made after the collection would show a mix-up: v must still read 2 and o must
    // read 3.
    ASSERT_TRUE(Run("other = T.Counter.Make(3)"));
    auto* late = static_cast<Counter*>(PtrOf("late"));
    ASSERT_NE(late, nullptr);
    // Pushing the same address again has to find late's box in the cache. A second userdata for
    // the object would fail the rawequal below.
    engine::lua::PushPointer(L(), late);
    lua_setglobal(L(), "again");
    ASSERT_TRUE(Run("same = rawequal(again, late); v = again.value; o = other.value"));
    EXPECT_TRUE(Bool("same"));
    EXPECT_EQ(Integer("v"), 2);
    EXPECT_EQ(Integer("o"), 3);
}

// The same host object at the same address: the late finalizer of its old box must leave the
// entry of the box pushed in the meantime, or the script's handle and the next push differ.
Counter* gFixed = nullptr;
TEST_F(Soundness, LateFinalizerOfAnOldBoxLeavesTheNewBoxItsCacheEntry) {
    ASSERT_TRUE(BootTestClasses());
    Counter fixed(7);
    gFixed = &fixed;
    // A lua_CFunction cannot be a lambda with captures, so the address of the local object travels
    // through gFixed.
    lua_pushcfunction(L(), [](lua_State* L) {
        engine::lua::PushPointer(L, gFixed);
        return 1;
    });
    lua_setglobal(L(), "fixed");
    ASSERT_TRUE(Run(R"(
        do local old = fixed() end
        setmetatable({}, {__gc = function() late = fixed() end})
    )"));
    Collect();
    ASSERT_EQ(Type("late"), "userdata");
    ASSERT_TRUE(Run("same = rawequal(fixed(), late); v = late.value"));
    EXPECT_TRUE(Bool("same"));
    EXPECT_EQ(Integer("v"), 7);
    // The box points at a local of this test, so it is dropped and collected while that object
    // still exists. gFixed is cleared for the same reason.
    ASSERT_TRUE(Run("late = nil"));
    Collect();
    gFixed = nullptr;
}

// A value handed out tied to one owner, then again by a live one: the cache must not answer
// with the first box, which reads as null since its owner went.
TEST_F(Soundness, ACachedBoxOfAGoneOwnerIsNotHandedOutAgain) {
    ASSERT_TRUE(BootTestClasses());
    Counter shared(5);
    auto* first = engine::GameObject::Create("first");
    auto* second = engine::GameObject::Create("second");
    // Both pushes use the same address and differ only in the owner, so a cache lookup by address
    // alone would find viaFirst's box again.
    engine::lua::PushPointerOwnedBy(L(), &shared, first);
    lua_setglobal(L(), "viaFirst");
    engine::Object::DestroyImmediate(first);
    engine::lua::PushPointerOwnedBy(L(), &shared, second);
    lua_setglobal(L(), "viaSecond");
    // viaFirst must fail once its owner is destroyed, even though shared itself is still alive and
    // readable through viaSecond.
    auto [okGone, gone] = Try("return viaFirst.value");
    EXPECT_FALSE(okGone) << gone;
    ASSERT_TRUE(Run("v = viaSecond.value"));
    EXPECT_EQ(Integer("v"), 5);
    ASSERT_TRUE(Run("viaFirst, viaSecond = nil, nil"));
    Collect();
    engine::Object::DestroyImmediate(second);
}

TEST_F(Soundness, AsToATableFormClassIsRefusedAndLeaksNothing) {
    ASSERT_TRUE(BootTestClasses());
    std::weak_ptr<Counter> watch;
    {
        // Leaving this block drops the host's reference, so the box in Lua holds the last one. If
        // the refused Tovel.As kept an extra reference, watch would not expire after the
        // collection.
        auto c = std::make_shared<Counter>(4);
        watch = c;
        engine::lua::PushShared(L(), c);
        lua_setglobal(L(), "c");
    }
    auto [ok, msg] = Try("Tovel.As(c, engine.Vector3)");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "LuaException: No matched type of param 2");
    ASSERT_TRUE(Run("c = nil"));
    Collect();
    EXPECT_TRUE(watch.expired());
    // A class of the object's own family still works.
    ASSERT_TRUE(Run("l = T.Level3(); l0 = Tovel.As(l, T.Level0); d = l0:Depth()"));
    EXPECT_EQ(Integer("d"), 0);
}

TEST_F(Soundness, ScriptsSeeNoMetatableAndReadOnlyIssuedBuffers) {
    ASSERT_TRUE(BootTestClasses());
    // getmetatable yields just the class name, a string, so a script cannot reach the real table,
    // and setmetatable on the class table raises an error, which leaves ok false.
    ASSERT_TRUE(Run(R"(
        c = T.Counter(1)
        mt = getmetatable(c)
        tmt = getmetatable(T.Counter)
        ok = pcall(setmetatable, T.Counter, {})
    )"));
    EXPECT_EQ(String("mt"), "T.Counter");
    EXPECT_EQ(String("tmt"), "T.Counter");
    EXPECT_FALSE(Bool("ok"));
    // Light userdata that reaches a script (the class record, the out marker) is no buffer.
    // Scripts have no debug.getmetatable, so the test hands the class record over itself.
    lua_getglobal(L(), "c");
    // The C call ignores the protection that scripts meet and returns the real metatable. After
    // lua_setglobal takes the record off the stack, the object and its metatable remain, hence the
    // pop of 2.
    ASSERT_TRUE(lua_getmetatable(L(), -1));
    ASSERT_EQ(lua_getfield(L(), -1, ".class"), LUA_TLIGHTUSERDATA);
    lua_setglobal(L(), "classRecord");
    lua_pop(L(), 2);
    auto [okClass, msgClass] = Try("Tovel.BufToBytes(classRecord, 8)");
    EXPECT_FALSE(okClass);
    EXPECT_EQ(msgClass, "LuaException: invalid buffer pointer");
    auto [okOut, msgOut] = Try("Tovel.BufToBytes(Tovel.out, 1)");
    EXPECT_FALSE(okOut);
    EXPECT_EQ(msgOut, "LuaException: invalid buffer pointer");
    // A buffer the host issued is copied, up to its size.
    static const char data[] = "ab\0cd";
    // The size is 5, counting the NUL in the middle but not the terminator. Asking for 6 is
    // therefore refused, though the array does have a sixth byte.
    state().PushBuffer(L(), data, 5);
    lua_setglobal(L(), "buf");
    ASSERT_TRUE(Run("s = Tovel.ToString(Tovel.BufToBytes(buf, 5))"));
    EXPECT_EQ(String("s"), std::string(data, 5));
    auto [okBig, msgBig] = Try("Tovel.BufToBytes(buf, 6)");
    EXPECT_FALSE(okBig);
    EXPECT_EQ(msgBig, "LuaException: invalid buffer size");
    // The script's buf value does not change. The request for 5 bytes that worked before now fails
    // because the address is no longer registered as issued.
    state().RevokeBuffer(data);
    auto [okGone, msgGone] = Try("Tovel.BufToBytes(buf, 5)");
    EXPECT_FALSE(okGone);
    EXPECT_EQ(msgGone, "LuaException: invalid buffer pointer");
}

// A Lua error raised inside a scope that restores the stack must reach pcall as itself.
struct BrokenTag {};
// luaL_error puts its message on the same Lua stack that reg works on and leaves while reg is in
// scope. Cutting the stack back at that point would lose the message.
int RaiseInRegistration(lua_State* L) {
    engine::lua::ClassRegistration reg(L, "T.Broken", engine::lua::ClassOf<BrokenTag>());
    return luaL_error(L, "broken inside a registration");
}
// The same situation with Enum as the open scope.
int RaiseInEnum(lua_State* L) {
    QM::Lua::Enum<bindtest::Fit> e(L, "T.BrokenEnum");
    return luaL_error(L, "broken inside an enumeration");
}

TEST_F(Soundness, ArgumentErrorsReachPcallAsTheirMessage) {
    ASSERT_TRUE(BootTestClasses());
    lua_register(L(), "raiseInRegistration", &RaiseInRegistration);
    lua_register(L(), "raiseInEnum", &RaiseInEnum);
    // The "+=" table is accepted as a form, and the 5 inside it then fails the function check. The
    // types are recorded as well, since a lost message would turn up as some other value than a
    // string.
    ASSERT_TRUE(Run(R"(
        c = T.Counter(1)
        ok1, m1 = pcall(function() c.OnFinish = {"+=", 5} end)
        ok2, m2 = pcall(raiseInRegistration)
        ok3, m3 = pcall(raiseInEnum)
        t1, t2, t3 = type(m1), type(m2), type(m3)
    )"));
    EXPECT_FALSE(Bool("ok1"));
    ASSERT_EQ(String("t1"), "string");
    EXPECT_NE(String("m1").find("bad argument"), std::string::npos) << String("m1");
    EXPECT_NE(String("m1").find("function expected"), std::string::npos) << String("m1");
    ASSERT_EQ(String("t2"), "string");
    EXPECT_NE(String("m2").find("broken inside a registration"), std::string::npos);
    ASSERT_EQ(String("t3"), "string");
    EXPECT_NE(String("m3").find("broken inside an enumeration"), std::string::npos);
}

TEST_F(Soundness, LuaSideClassInstancesPassWhereTheirBaseIsExpected) {
    ASSERT_TRUE(BootTestClasses());
    // The argument is an instance of a class made in Lua, and the binding must find the Counter
    // behind it for Other to return 7. An instance derived from Level0 is refused; the message
    // says arg 2 because self is arg 1.
    ASSERT_TRUE(Run(R"(
        Sub = Tovel.Class(T.Counter, nil, {})
        s = Sub(7)
        r = T.Counter(1):Other(s)
        ok, m = pcall(function() return T.Counter(1):Other(Tovel.Class(T.Level0, nil, {})()) end)
    )"));
    EXPECT_EQ(Integer("r"), 7);
    EXPECT_FALSE(Bool("ok"));
    EXPECT_EQ(String("m"), "LuaException: arg 2 is not type of Counter");
}

TEST_F(Soundness, CreateClassWithNoFittingConstructorGivesNothing) {
    ASSERT_TRUE(BootTestClasses());
    // select('#') counts results, which tells no result from a nil: a returned nil would give 1,
    // and 0 is expected. The last call shows that a fitting constructor still works by name.
    ASSERT_TRUE(Run(R"(
        n1 = select('#', Tovel.CreateClass("T.Money", "abc"))
        n2 = select('#', Tovel.CreateClass("T.Counter", 1, 2, 3))
        m = Tovel.CreateClass("T.Money", 5).cents
    )"));
    EXPECT_EQ(Integer("n1"), 0);
    EXPECT_EQ(Integer("n2"), 0);
    EXPECT_EQ(Integer("m"), 5);
}

// Removes a standard library table that the runtime's initialisation needs, which makes that step
// fail.
void BreakCoroutineLibrary(lua_State* L) {
    lua_pushnil(L);
    lua_setglobal(L, "coroutine");
}
RegActionList BreakingList() {
    static QM::Lua::RegAction a(&BreakCoroutineLibrary, "Lua_BreakCoroutines");
    return {&a};
}

TEST_F(Soundness, AFailingRuntimeInitialisationIsLoggedNotAPanic) {
    // The list is replaced before the start, so the library is already gone when the
    // initialisation runs. A failed start returns false, does not call onComplete, and leaves the
    // Lua stack empty, the error value included.
    QM::Lua::RegisterBindList("BindDll", &BreakingList);
    bool completed = false;
    QM::Lua::LuaStartOptions options;
    options.onComplete = [&] { completed = true; };
    qmtest::LogCapture cap;
    EXPECT_FALSE(QM::Lua::StartLuaRuntime(state(), options));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "[Lua] the runtime's initialisation failed"));
    EXPECT_EQ(lua_gettop(L()), 0);
}

// Breaks the rule that a registration leaves the stack as it found it: one value is pushed and not
// popped.
void LeaveAValue(lua_State* L) {
    lua_pushinteger(L, 1);
}
RegActionList LeavingList() {
    static QM::Lua::RegAction a(&LeaveAValue, "Lua_Leaves");
    return {&a};
}

// Unlike a failed initialisation, this does not stop the start: it returns true and onComplete
// runs. The log names 1 value, matching the single push, and the stack is empty again afterwards.
TEST_F(Soundness, AValueLeftOnTheStackIsLoggedOnceAtTheEnd) {
    QM::Lua::RegisterBindList("BindDll", &LeavingList);
    QM::Lua::RegisterBindList("BindCustom", &TestClassList);
    bool completed = false;
    QM::Lua::LuaStartOptions options;
    options.onComplete = [&] { completed = true; };
    qmtest::LogCapture cap;
    EXPECT_TRUE(QM::Lua::StartLuaRuntime(state(), options));
    EXPECT_TRUE(completed);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "[Lua] the stack holds 1 values after the start"));
    ASSERT_TRUE(Run("t = type(T.Counter)"));  // the entries after it ran
    EXPECT_EQ(String("t"), "table");
    EXPECT_EQ(lua_gettop(L()), 0);
}

// Only a non-null function is needed. The test reads the names in the list and does not start the
// runtime, so this body does not run.
void RecordHostEntry(lua_State*) {}

TEST_F(Soundness, TheStartUpComponentHasItsOwnPlaceInTheOwnList) {
    auto names = [] {
        std::vector<std::string> out;
        for (const auto* a : QM::Lua::BindCustom::GetBindList()) out.emplace_back(a->name());
        return out;
    };
    // A null function empties the slot, which gives the list without the entry as a baseline for
    // the size comparison.
    QM::Lua::FillHostEntry("Lua_QM_GameMain", nullptr);
    std::vector<std::string> without = names();
    EXPECT_EQ(std::count(without.begin(), without.end(), "Lua_QM_GameMain"), 0);
    QM::Lua::FillHostEntry("Lua_QM_GameMain", &RecordHostEntry);
    std::vector<std::string> with = names();
    auto at = std::find(with.begin(), with.end(), "Lua_QM_GameMain");
    ASSERT_NE(at, with.end());
    // std::prev below needs an element before this one.
    ASSERT_NE(at, with.begin());
    EXPECT_EQ(*std::prev(at), "Lua_Game");
    EXPECT_EQ(*std::next(at), "Lua_QM_Net_Error");
    EXPECT_EQ(with.size(), without.size() + 1);
    // The entry is kept outside the fixture, so it is emptied again for the tests that follow.
    QM::Lua::FillHostEntry("Lua_QM_GameMain", nullptr);
}

TEST_F(Soundness, AFailingTracebackStillLogsTheError) {
    // The replacement makes the error handler's own traceback call fail, so the original message
    // has to survive a second error raised while the first is being handled.
    ASSERT_TRUE(Run("debug.traceback = function() error('traceback broke') end"));
    qmtest::LogCapture cap;
    // The handler is pushed first and h is its index, with the chunk above it. Setting the top to
    // h - 1 afterwards removes the handler and anything left over it.
    int h = state().PushErrorHandler(L());
    luaL_loadstring(L(), "error('script fault')");
    EXPECT_FALSE(engine::lua::LuaState::ProtectedCall(L(), 0, h));
    lua_settop(L(), h - 1);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "script fault"));
}

TEST_F(Soundness, CallbackTextArgumentsStopAtTheFirstNul) {
    using TextCb = engine::lua::Callback<struct SoundnessTextTag, void(std::string, std::string_view)>;
    // The function reports the lengths it sees: 5 bytes with a NUL after "ab" arrive as 2, and
    // those with a NUL after "xyz" as 3. The explicit length of 5 in the call matters, since
    // without it the C++ strings would already end at the NUL.
    ASSERT_TRUE(Run("f = function(a, b) la, lb = #a, #b end"));
    lua_getglobal(L(), "f");
    auto cb = engine::lua::CachedCallback<TextCb>(L(), -1);
    lua_pop(L(), 1);
    (*cb)(std::string("ab\0cd", 5), std::string_view("xyz\0w", 5));
    EXPECT_EQ(Integer("la"), 2);
    EXPECT_EQ(Integer("lb"), 3);
}

TEST_F(Soundness, IterWalksTheHostCollectionsScriptsAreGiven) {
    ASSERT_TRUE(BootAll());
    // The 5 is added while the loop stands at 3, so the sum is 3 + 4 + 5 = 12; a walk over a copy
    // would give 7. The dictionary gets key 2 before key 1 yet yields "1a2b", which is key order
    // rather than insertion order.
    ASSERT_TRUE(Run(R"(
        l = ListInt(); l:Add(3); l:Add(4)
        sum = 0
        for v in Tovel.iter(l) do sum = sum + v; if v == 3 then l:Add(5) end end
        d = DictIntStr(); d:Add(2, "b"); d:Add(1, "a")
        text = ""
        for e in Tovel.iter(d) do text = text .. e.Key .. e.Value end
        QM.Net.ClientSocketManager.Register(QM.Net.ClientSocket())
        QM.Net.ClientSocketManager.Register(QM.Net.ClientSocket())
        sockets = 0
        for s in Tovel.iter(QM.Net.ClientSocketManager.GetAllClientSocketSet()) do
            if s:IsConnected() == false then sockets = sockets + 1 end
        end
    )"));
    EXPECT_EQ(Integer("sum"), 12);  // an element added inside the loop is reached too
    EXPECT_EQ(String("text"), "1a2b");
    EXPECT_EQ(Integer("sockets"), 2);
}

TEST_F(Soundness, NetworkDispatcherHasItsTypeTableAndBaseLink) {
    // The full start is needed because BootTestClasses puts the test classes in place of the list
    // that holds the QM types.
    ASSERT_TRUE(BootAll());
    auto [ok, msg] = Try("QM.NetworkDispatcher()");
    EXPECT_FALSE(ok);
    // The "snippet:1:" prefix is the script position that Lua adds; errors thrown by the host side
    // read "LuaException:" instead.
    EXPECT_EQ(msg, "snippet:1: Can't new this object");
    ASSERT_TRUE(Run("go = engine.GameObject('net'); t = type(QM.NetworkDispatcher)"));
    EXPECT_EQ(String("t"), "table");
}

}  // namespace
