// The start: registration lists in order, the runtime's own initialisation, the main module,
// and the helper table Tovel.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/core.h"
#include "engine/lua/registry.h"
#include "host/lua_helper.h"
#include "script/adapters/delegation.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/lua_start.h"
#include "script/bindings/tests/test_classes.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/lua_fixture.h"

namespace {

using QM::Lua::RegActionList;

// Log of what ran, in order. The recording functions get nothing but the lua_State, so they write
// to a variable outside the fixture; SetUp empties it between tests.
std::vector<std::string> gRan;

template <int N>
void Record(lua_State*) {
    gRan.push_back("list" + std::to_string(N));
}
// The action is static because the list holds its address, which must outlive the call. Each N has
// its own static, so FakeList<0> and FakeList<2> log "list0" and "list2" through separate actions.
template <int N>
RegActionList FakeList() {
    static QM::Lua::RegAction a(&Record<N>, "fake");
    return {&a};
}
void Raise(lua_State* L) {
    luaL_error(L, "broken entry");
}
RegActionList BrokenList() {
    static QM::Lua::RegAction a(&Raise, "Lua_Broken");
    return {&a};
}
RegActionList TestClassList() {
    static QM::Lua::RegAction a(&bindtest::RegisterTestClasses, "Lua_TestClasses");
    return {&a};
}

// googletest's Test has a Run of its own beside the harness's, so without the using declaration a
// plain Run(...) would be ambiguous between the two bases.
class Start : public qmtest::EngineTest, public qmtest::LuaHarness {
  protected:
    using LuaHarness::Run;
    void SetUp() override {
        EngineTest::SetUp();
        StartLua();
        gRan.clear();
        QM::Lua::RegisterBindLists();
    }
    // Lua stops while the engine still exists, the reverse of SetUp. The lists are registered
    // without a lua_State and outlive the fixture, so the standard ones are put back to keep a
    // fake or missing list from reaching later tests.
    void TearDown() override {
        StopLua();
        QM::Lua::RegisterBindLists();
        EngineTest::TearDown();
    }
    bool Boot(QM::Lua::LuaStartOptions options = {}) { return QM::Lua::StartLuaRuntime(state(), options); }
};

// The lists are registered as 3, 0, 2 and one name is removed, yet the log must read 0, 2, 3: the
// start sets the order, and a gap is no error.
TEST_F(Start, ListsRunInTheirFixedOrderAndMissingOnesAreEmpty) {
    QM::Lua::RegisterBindList("BindCustom", &FakeList<3>);
    QM::Lua::RegisterBindList("BindEngine", &FakeList<0>);
    QM::Lua::UnregisterBindList("BindEngineUI");
    QM::Lua::RegisterBindList("BindDll", &FakeList<2>);
    bool completed = false;
    QM::Lua::LuaStartOptions options;
    // Writes to the same log as the lists, so the comparison also proves that completion comes
    // last. Capturing locals by reference works because the callback runs before Boot returns.
    options.onComplete = [&] {
        completed = true;
        gRan.push_back("complete");
    };
    ASSERT_TRUE(Boot(options));
    EXPECT_TRUE(completed);
    EXPECT_EQ(gRan, (std::vector<std::string>{"list0", "list2", "list3", "complete"}));
}

TEST_F(Start, EveryListMissingStillRunsTheInitialisationAndTheCompletion) {
    for (const char* name : QM::Lua::kBindListNames) QM::Lua::UnregisterBindList(name);
    bool completed = false;
    QM::Lua::LuaStartOptions options;
    options.onComplete = [&] { completed = true; };
    ASSERT_TRUE(Boot(options));
    EXPECT_TRUE(completed);
    ASSERT_TRUE(Run("v = Tovel.version; b = type(Tovel.ByteArray); t = type(LuaTimer.Add)"));
    EXPECT_EQ(Integer("v"), 4609);
    EXPECT_EQ(String("b"), "table");
    EXPECT_EQ(String("t"), "function");
    // The byte array is the last class registration of the start: the helper table is filled
    // after it, and its class handle comes before it.
    auto& order = state().registrationOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back()->luaName, "Tovel.ByteArray");
    EXPECT_EQ(std::count_if(order.begin(), order.end(),
                            [](const auto* c) { return c->luaName == "Tovel.LuaClassObject"; }),
              1);
}

TEST_F(Start, GetBindListGivesNewArraysOfTheSameActions) {
    RegActionList a = QM::Lua::BindEngine::GetBindList();
    RegActionList b = QM::Lua::BindEngine::GetBindList();
    EXPECT_NE(&a, &b);
    // The lists hold pointers, so equality means that both calls gave the same action objects in
    // the same order, not just equal copies.
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.empty());
}

TEST_F(Start, AFailingEntryIsLoggedAndStopsTheStart) {
    QM::Lua::RegisterBindList("BindDll", &BrokenList);
    bool completed = false;
    QM::Lua::LuaStartOptions options;
    options.onComplete = [&] { completed = true; };
    qmtest::LogCapture cap;
    EXPECT_FALSE(Boot(options));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "broken entry"));
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "[Lua] registration failed at entry"));
    EXPECT_TRUE(cap.Contains("Lua_Broken"));
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(Start, BasesComeBeforeDerivedClassesAndNoNameTwice) {
    QM::Lua::RegisterBindList("BindCustom", &TestClassList);
    ASSERT_TRUE(Boot());
    const auto& order = state().registrationOrder();
    std::set<std::string> names;
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_TRUE(names.insert(order[i]->luaName).second) << "twice: " << order[i]->luaName;
        // Follows the whole base chain, not just the direct parent. T.Leaf has the unregistered
        // Unbound as its base; the continue passes over it, and the walk still reaches Level0,
        // which must stand before T.Leaf.
        for (auto* a = order[i]->base; a != nullptr; a = a->base) {
            auto pos = std::find(order.begin(), order.end(), a);
            if (pos == order.end()) continue;  // not registered: skipped by the parent link
            EXPECT_LT(pos - order.begin(), static_cast<std::ptrdiff_t>(i))
                << a->luaName << " after " << order[i]->luaName;
        }
    }
}

TEST_F(Start, MainModuleRunsInsideTheStartCall) {
    QM::Lua::LuaStartOptions options;
    options.moduleSource = [](const std::string& path) -> std::optional<std::string> {
        if (path == "lua/boot") return "function main() started = true; out1 = Tovel.out end";
        return std::nullopt;
    };
    options.onComplete = [&] { EXPECT_TRUE(QM::Lua::RunMainModule(state())); };
    int frames = engine::Time::frameCount();
    ASSERT_TRUE(Boot(options));
    EXPECT_EQ(engine::Time::frameCount(), frames);
    // The type test is needed as well: if Tovel.out were missing, both sides would be nil and
    // rawequal alone would still be true.
    ASSERT_TRUE(Run("same = rawequal(out1, Tovel.out) and type(out1) == 'userdata'"));
    EXPECT_TRUE(Bool("started"));
    EXPECT_TRUE(Bool("same"));
}

TEST_F(Start, EngineObjectsReadAsNilOnceDestroyed) {
    ASSERT_TRUE(Boot());
    ASSERT_TRUE(Run(R"(
        go = engine.GameObject("hero")
        name = go.name
        t = go.transform
        t.position = {x = 1, y = 2, z = 3}
        py = t.position.y
        same = rawequal(t, go.transform)
    )"));
    EXPECT_EQ(String("name"), "hero");
    EXPECT_EQ(Number("py"), 2);
    EXPECT_TRUE(Bool("same"));
    ASSERT_TRUE(Run("engine.Object.DestroyImmediate(go)"));
    // The variable go still holds its userdata after the destruction. IsNull sees through it and
    // answers true, a new Find gives nil, and reading a member raises an error.
    ASSERT_TRUE(Run("isNull = Tovel.IsNull(go); again = engine.GameObject.Find('hero')"));
    EXPECT_TRUE(Bool("isNull"));
    EXPECT_EQ(Type("again"), "nil");
    auto [ok, msg] = Try("local n = go.name");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "LuaException: expect self, but get null");
}

TEST_F(Start, VectorsAreTablesWithTheClassMetatable) {
    ASSERT_TRUE(Boot());
    // In 2 * a the left operand is a number, so Lua uses the metamethod of the right one, which
    // must accept that order. b and the new vector are two tables, so only __eq can make them
    // equal. The magnitude is sqrt(9 + 16) = 5, and Dot also takes tables without a metatable.
    ASSERT_TRUE(Run(R"(
        a = engine.Vector3(1, 2, 3)
        b = a + engine.Vector3(1, 1, 1)
        s = (a * 2).z
        s2 = (2 * a).x
        eq = b == engine.Vector3(2, 3, 4)
        m = engine.Vector3(3, 4, 0).magnitude
        up = engine.Vector3.up.y
        plain = engine.Vector3.Dot({x = 1, y = 0, z = 0}, {x = 5, y = 0, z = 0})
    )"));
    EXPECT_EQ(Number("s"), 6);
    EXPECT_EQ(Number("s2"), 2);
    EXPECT_TRUE(Bool("eq"));
    EXPECT_EQ(Number("m"), 5);
    EXPECT_EQ(Number("up"), 1);
    EXPECT_EQ(Number("plain"), 5);
    auto [ok, msg] = Try("engine.Vector3.Dot(1, 2)");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "LuaException: Invalid vector3 argument at 1");
}

TEST_F(Start, TimersAndCoroutinesRunFromTheFrameStep) {
    ASSERT_TRUE(Boot());
    // The repeating timer ends itself by returning false on its third call; otherwise it would go
    // on ticking through the ten steps. The coroutine goes on a frame after Yield() and about 0.2
    // s after Yield(0.2), so "c" comes well inside the 0.5 s.
    ASSERT_TRUE(Run(R"(
        fired, ticks, steps = 0, 0, {}
        LuaTimer.Add(0.1, function() fired = fired + 1 end)
        rep = LuaTimer.Add(0, 0.05, function() ticks = ticks + 1; if ticks == 3 then return false end end)
        LuaCoroutine.Start(function()
            steps[#steps + 1] = "a"; Yield()
            steps[#steps + 1] = "b"; Yield(0.2)
            steps[#steps + 1] = "c"
        end)
    )"));
    StepFrames(10, 0.05);  // 0.5 s
    ASSERT_TRUE(Run("s = table.concat(steps)"));
    EXPECT_EQ(Integer("fired"), 1);
    EXPECT_EQ(Integer("ticks"), 3);
    EXPECT_EQ(String("s"), "abc");
}

TEST_F(Start, HelperTable) {
    QM::Lua::RegisterBindList("BindCustom", &TestClassList);
    ASSERT_TRUE(Boot());
    // The C++ string is raw, so Lua itself reads \0 as an escape: three bytes, with 0 at
    // zero-based index 1. T.MovingData has only four-parameter constructors, so two strings fit
    // none, and select("#") tells no result at all from a single nil.
    ASSERT_TRUE(Run(R"(
        -- iter over an empty and a full array
        local n = 0
        for v in Tovel.iter(Tovel.MakeArray("int32", {})) do n = n + 1 end
        emptyCount = n
        local sum = 0
        for v in Tovel.iter(Tovel.MakeArray(Tovel.GetClass("int32"), {1, 2, 3})) do sum = sum + v end
        arraySum = sum
        arrayLen = Tovel.MakeArray("int32", {1, 2, 3}).Length
        -- bytes keep zero bytes
        local bytes = Tovel.ToBytes("a\0b")
        back = Tovel.ToString(bytes)
        second = bytes:getItem(1)
        -- null tests
        nullNil, nullZero = Tovel.IsNull(nil), Tovel.IsNull(0)
        live = Tovel.IsNull(engine.GameObject("x"))
        engObj = Tovel.IsEngineObject(engine.GameObject("y"))
        plainObj = Tovel.IsEngineObject(T.Counter())
        listObj = Tovel.IsEngineObject(Tovel.MakeArray("int32", {}))
        -- CreateClass
        made = Tovel.CreateClass("T.Counter", 5).value
        noFit = select("#", Tovel.CreateClass("T.MovingData", "a", "b"))
        outSame = rawequal(Tovel.out, Tovel.out)
    )"));
    EXPECT_EQ(Integer("emptyCount"), 0);
    EXPECT_EQ(Integer("arraySum"), 6);
    EXPECT_EQ(Integer("arrayLen"), 3);
    // The length is given because a std::string built from the literal alone would end at the zero
    // byte.
    EXPECT_EQ(String("back"), std::string("a\0b", 3));
    EXPECT_EQ(Integer("second"), 0);
    EXPECT_TRUE(Bool("nullNil"));
    EXPECT_FALSE(Bool("nullZero"));
    EXPECT_FALSE(Bool("live"));
    EXPECT_TRUE(Bool("engObj"));
    EXPECT_FALSE(Bool("plainObj"));
    EXPECT_FALSE(Bool("listObj"));
    EXPECT_EQ(Integer("made"), 5);
    EXPECT_EQ(Integer("noFit"), 0);
    EXPECT_TRUE(Bool("outSame"));
}

struct HelperError {
    const char* code;
    const char* message;
};
class StartHelperErrors : public Start, public ::testing::WithParamInterface<HelperError> {};

TEST_P(StartHelperErrors, GiveTheirMessages) {
    ASSERT_TRUE(Boot());
    auto [ok, msg] = Try(GetParam().code);
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, GetParam().message);
}

// Each code string runs on a fresh start and its whole message is compared. In the BufToBytes
// cases a number is no userdata at all, while Tovel.out is one but not a buffer; both must be
// refused alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartHelperErrors,
    ::testing::Values(
        HelperError{"Tovel.CreateClass('No.Such', 1)", "LuaException: Can't find No.Such to create"},
        HelperError{"Tovel.GetClass('No.Such')", "LuaException: Can't find No.Such to create"},
        HelperError{"Tovel.iter(5)", "LuaException: passed in object isn't enumerable"},
        HelperError{"Tovel.As(engine.GameObject(), 3)", "LuaException: No matched type of param 2"},
        HelperError{"Tovel.BufToBytes(1, 4)", "LuaException: invalid buffer pointer"},
        HelperError{"Tovel.BufToBytes(Tovel.out, 4)", "LuaException: invalid buffer pointer"}));

TEST_F(Start, ClassBuilderMakesLuaSideSubclasses) {
    QM::Lua::RegisterBindList("BindCustom", &TestClassList);
    ASSERT_TRUE(Boot());
    // Sub(4) gives 4 to both the host constructor and ctor, so value is 4 and extra is 40. The Lua
    // Add hides the host's method. Writing value goes through to the host object, as __base.value
    // shows, while custom, which the host class lacks, is kept for the Lua object.
    ASSERT_TRUE(Run(R"(
        ctorCalls = 0
        local Sub = Tovel.Class(T.Counter, nil, {
            ctor = function(self, cls, v) ctorCalls = ctorCalls + 1; self.extra = v * 10 end,
            Add = function(self, d) return "lua " .. d end,
        })
        local o = Sub(4)
        fromMember = o:Add(1)
        hostValue = o.value
        extra = o.extra
        o.value = 9
        hostAfter = o.__base.value
        o.custom = "kept"
        custom = o.custom
        stat = Sub.created ~= nil
        engineLike = Tovel.IsEngineObject(o)
    )"));
    EXPECT_EQ(Integer("ctorCalls"), 1);
    EXPECT_EQ(String("fromMember"), "lua 1");
    EXPECT_EQ(Integer("hostValue"), 4);
    EXPECT_EQ(Integer("extra"), 40);
    EXPECT_EQ(Integer("hostAfter"), 9);
    EXPECT_EQ(String("custom"), "kept");
    EXPECT_TRUE(Bool("stat"));
    EXPECT_FALSE(Bool("engineLike"));
}

TEST_F(Start, UnlinkObjectDropsTheCacheEntry) {
    QM::Lua::RegisterBindList("BindCustom", &TestClassList);
    ASSERT_TRUE(Boot());
    auto c = std::make_shared<bindtest::Counter>(3);
    engine::lua::PushShared(L(), c);
    lua_setglobal(L(), "c");
    // Counted after the push, so the entry for c is included. The global keeps the userdata from
    // being collected, which could change the count by itself.
    std::size_t before = state().CachedObjects();
    ASSERT_TRUE(Run("Tovel.UnlinkObject(c)"));
    EXPECT_EQ(state().CachedObjects(), before - 1);
    // With its entry gone, the same object gets a second userdata, while the first can still read
    // value.
    engine::lua::PushShared(L(), c);
    lua_setglobal(L(), "c2");
    ASSERT_TRUE(Run("fresh = not rawequal(c, c2); v = c.value"));  // a new userdata now
    EXPECT_TRUE(Bool("fresh"));
    EXPECT_EQ(Integer("v"), 3);
}

TEST_F(Start, CreateActionMakesAParameterlessAction) {
    ASSERT_TRUE(Boot());
    ASSERT_TRUE(Run("n = 0; act = Tovel.CreateAction(function() n = n + 1 end)"));
    lua_getglobal(L(), "act");
    auto action = engine::lua::LuaValue<std::shared_ptr<engine::lua::Action>>::Check(L(), -1);
    lua_pop(L(), 1);
    // An ASSERT, because the calls below dereference the pointer. Each call runs the Lua function
    // once, taking n from 0 to 2.
    ASSERT_NE(action, nullptr);
    (*action)();
    (*action)();
    EXPECT_EQ(Integer("n"), 2);
}

}  // namespace
