// Class wrappers seen from Lua: statics, instances, properties, constructors, overloads,
// out/ref values, operators, parent links, value records and the two result levels.

#include <gtest/gtest.h>

#include <tuple>

#include "engine/lua/registry.h"
#include "script/bindings/tests/test_classes.h"
#include "script/bindings/surface.h"
#include "script/bindings/wrap.h"
#include "testing/lua_fixture.h"

namespace {

using bindtest::Counter;

// Every test starts with the test classes registered in its own Lua state, under the table T. The
// C++ statics behind them are shared by the whole process, however.
class Wrapper : public qmtest::LuaFixture {
  protected:
    void SetUp() override {
        LuaFixture::SetUp();
        bindtest::RegisterTestClasses(L());
    }
};

TEST_F(Wrapper, StaticsAndStaticProperties) {
    // The counter is a C++ static that other tests also raise, so the test compares with its value
    // beforehand and not with a fixed number.
    int before = Counter::created;
    ASSERT_TRUE(Run("c = T.Counter.Make(3); v = c.value; n = T.Counter.created"));
    EXPECT_EQ(Integer("v"), 3);
    EXPECT_EQ(Integer("n"), before + 1);
    // A write through the class table must reach the C++ variable itself, which the last check
    // reads directly. The value stays at 100 for tests that run afterwards.
    ASSERT_TRUE(Run("T.Counter.created = 100; n = T.Counter.created"));
    EXPECT_EQ(Integer("n"), 100);
    EXPECT_EQ(Counter::created, 100);
}

TEST_F(Wrapper, InstancesPropertiesAndMethods) {
    // The value goes from 4 to 5 by the property and Add(2) returns 7. Reading an unknown member
    // quietly gives nil, whereas the writes further down raise an error.
    ASSERT_TRUE(Run(R"(
        c = T.Counter(4)
        c.value = c.value + 1
        r = c:Add(2)
        lim = c.limit
        c.double = 20
        d = c.double
        missing = c.nosuch
    )"));
    EXPECT_EQ(Integer("r"), 7);
    EXPECT_EQ(Integer("lim"), 10);
    EXPECT_EQ(Integer("d"), 20);
    EXPECT_EQ(Type("missing"), "nil");
    // A constant is read-only; an unknown member cannot be written.
    auto [ok, msg] = Try("T.Counter().limit = 3");
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find("property limit is read-only"), std::string::npos) << msg;
    std::tie(ok, msg) = Try("T.Counter().nosuch = 3");
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find("field or property nosuch does not exist"), std::string::npos) << msg;
}

TEST_F(Wrapper, SameObjectSameUserdata) {
    ASSERT_TRUE(Run("a = T.Counter.Make(1)"));
    // The raw pointer is pushed twice from C++, with no wrapper made in Lua beforehand, so both
    // pushes must end at one userdata.
    auto* raw = []() { return Counter::Make(9); }();
    engine::lua::PushPointer(L(), raw);
    lua_setglobal(L(), "b1");
    engine::lua::PushPointer(L(), raw);
    lua_setglobal(L(), "b2");
    // rawequal is used because it skips any equality metamethod, so it is true only for the very
    // same userdata.
    ASSERT_TRUE(Run("same = rawequal(b1, b2); v = b1.value"));
    EXPECT_TRUE(Bool("same"));
    EXPECT_EQ(Integer("v"), 9);
}

TEST_F(Wrapper, SharedObjectsStayAliveWhileLuaHoldsThem) {
    // The weak pointer observes the object without keeping it alive, which tells whether Lua still
    // owns a share.
    std::weak_ptr<bindtest::Shared> watch;
    {
        auto s = std::make_shared<bindtest::Shared>();
        s->id = 5;
        watch = s;
        engine::lua::PushPointer(L(), s.get());  // found through shared_from_this
        // Once the block ends the local shared pointer is gone, and the Lua global is what holds
        // the object.
        lua_setglobal(L(), "s");
    }
    ASSERT_FALSE(watch.expired());
    ASSERT_TRUE(Run("v = s.id; s = nil"));
    EXPECT_EQ(Integer("v"), 5);
    // Setting the global to nil only drops the reference. The share is released when the collector
    // runs, and the cache of known objects must lose its entry as well.
    Collect();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(state().CachedObjects(), 0u);
}

TEST_F(Wrapper, Constructors) {
    // The two calls differ only in the fourth argument, so the choice between the constructors
    // rests on its type, boolean or integer.
    ASSERT_TRUE(Run(R"(
        a = T.MovingData(1, true, "walk", false).kind
        b = T.MovingData(1, true, "walk", 2).kind
    )"));
    EXPECT_EQ(String("a"), "bool");
    EXPECT_EQ(String("b"), "int");
    // Two strings fit none of the constructors, which gives another message than a class that has
    // no constructor at all.
    auto [ok, msg] = Try("T.MovingData('a', 'b')");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "New object failed.");
    auto [ok2, msg2] = Try("T.NoNew()");
    EXPECT_FALSE(ok2);
    EXPECT_NE(msg2.find("Can't new this object"), std::string::npos) << msg2;
}

TEST_F(Wrapper, OverloadsByCountThenType) {
    // The number of arguments decides first: none picks the immediate stop, one picks the fade.
    // The call with two arguments below fits no overload and fails by name.
    ASSERT_TRUE(Run("c = T.Counter(); c:Stop(); a = c.lastStop; c:Stop(0.5); b = c.lastStop"));
    EXPECT_EQ(String("a"), "now");
    EXPECT_EQ(String("b"), "fade 0.5");
    auto [ok, msg] = Try("T.Counter():Stop(0.5, 1)");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "No matched override function to call");
}

TEST_F(Wrapper, OutRefAndParamArrays) {
    // The nil stands in the place of the out argument, and the out value comes back as an extra
    // result after the normal one. Sum takes any number of arguments, 1 + 2 + 3 + 4 = 10, and none
    // at all gives 0.
    ASSERT_TRUE(Run(R"(
        c = T.Counter()
        ok1, s1 = c:TryGet(1, nil)
        ok2, s2 = c:TryGet(2, nil)
        twice = c:Twice(21)
        sum = c:Sum(1, 2, 3, 4)
        none = c:Sum()
    )"));
    EXPECT_TRUE(Bool("ok1"));
    EXPECT_EQ(String("s1"), "one");
    EXPECT_FALSE(Bool("ok2"));
    EXPECT_EQ(String("s2"), "");
    EXPECT_EQ(Integer("twice"), 42);
    EXPECT_EQ(Integer("sum"), 10);
    EXPECT_EQ(Integer("none"), 0);
}

// One failing Lua snippet with a part of the error it must raise. A part is enough, since Lua may
// put the position in front of the text.
struct ErrorCase {
    const char* code;
    const char* message;  // expected to be contained in the error
};

class WrapperErrors : public Wrapper, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(WrapperErrors, ReportsTheFailure) {
    auto [ok, msg] = Try(GetParam().code);
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find(GetParam().message), std::string::npos) << msg;
}

// The argument numbers count self as the first, so the wrong object given to Other is arg 2. The
// two calls written with a dot pass their own self, nil or an object of another class, to reach
// the checks on self.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapperErrors,
    ::testing::Values(ErrorCase{"T.Counter():Fail()", "std::runtime_error: boom"},
                      ErrorCase{"T.Counter():Add('x')", "number expected, got string"},
                      ErrorCase{"T.Counter():Other(T.Level0())",
                                "LuaException: arg 2 is not type of Counter"},
                      ErrorCase{"T.Counter().Add(nil, 1)", "LuaException: expect self, but get null"},
                      ErrorCase{"T.Counter().Add(T.Level0(), 1)", "InvalidCastException"},
                      ErrorCase{"T.Counter().value = true", "bad argument #2"}));

TEST_F(Wrapper, ObjectArgumentsAcceptDerivedAndNil) {
    // nil is accepted where an object is expected, and Other answers it with -1 instead of an
    // argument error.
    ASSERT_TRUE(Run("c = T.Counter(3); a = c:Other(T.Counter(8)); b = c:Other(nil)"));
    EXPECT_EQ(Integer("a"), 8);
    EXPECT_EQ(Integer("b"), -1);
}

TEST_F(Wrapper, ValueRecordsAreCopiedAndWrittenBack) {
    // The record is a value, so a method works on a copy. Scale(2) returns nothing and its copy is
    // stored back, 3 * 2 = 6. GetUpSpeed(2) returns 12, and the record in Lua stays at 6.
    ASSERT_TRUE(Run(R"(
        p = T.Jump()
        p.upSpeed_1 = 3
        a = p.upSpeed_1
        p:Scale(2)
        b = p.upSpeed_1
        r = p:GetUpSpeed(2)
        c = p.upSpeed_1
    )"));
    EXPECT_EQ(Number("a"), 3);
    EXPECT_EQ(Number("b"), 6);  // written back after a method that returns nothing
    EXPECT_EQ(Number("r"), 12);
    EXPECT_EQ(Number("c"), 6);  // not written back after a method that returns a value
}

TEST_F(Wrapper, Operators) {
    // The two sides of the equality are separate userdata, so it is true only through the class's
    // own comparison. Lua has no metamethod for ~= and takes the opposite of that same comparison.
    ASSERT_TRUE(Run(R"(
        a = T.Money(1); b = T.Money(2)
        sum = (a + b).cents
        eq = (a + b) == T.Money(3)
        ne = a ~= b
        lt = a < b
        neg = (-a).cents
    )"));
    EXPECT_EQ(Integer("sum"), 3);
    EXPECT_TRUE(Bool("eq"));
    EXPECT_TRUE(Bool("ne"));
    EXPECT_TRUE(Bool("lt"));
    EXPECT_EQ(Integer("neg"), -1);
}

TEST_F(Wrapper, EnumerationsArePlainIntegers) {
    // math.type tells integers from floats, so this fails if the value is pushed as a Lua number
    // with a fraction part.
    ASSERT_TRUE(Run("w = T.ScreenAutoFitType.AUTO_FIT_SIZE_W; t = math.type(w)"));
    EXPECT_EQ(Integer("w"), 5);
    EXPECT_EQ(String("t"), "integer");
}

TEST_F(Wrapper, ParentLinksSkipUnregisteredBases) {
    // Depth, base and the static Kind have to be found through the parent link, even where a C++
    // base in between has no registration. Leaf goes through the same search from another class.
    ASSERT_TRUE(Run(R"(
        o = T.Level3()
        d = o:Depth(); own = o:Own(); base = o.base; k = T.Level3.Kind()
        leaf = T.Leaf()
        ld = leaf:Depth(); lb = leaf.base
    )"));
    EXPECT_EQ(Integer("d"), 0);
    EXPECT_EQ(Integer("own"), 3);
    EXPECT_EQ(Integer("base"), 5);
    EXPECT_EQ(Integer("k"), 42);
    EXPECT_EQ(Integer("ld"), 0);
    EXPECT_EQ(Integer("lb"), 5);
}

TEST_F(Wrapper, PolymorphicObjectsGetTheirOwnClass) {
    // The object is static because the pointer is pushed without ownership, so it must live longer
    // than the userdata in this state.
    static bindtest::Level3 obj;
    // It is pushed as a Level0, but Own belongs to Level3, so the call works only if the class is
    // chosen by the object's real type.
    engine::lua::PushPointer<bindtest::Level0>(L(), &obj);
    lua_setglobal(L(), "o");
    ASSERT_TRUE(Run("own = o:Own()"));
    EXPECT_EQ(Integer("own"), 3);
}

TEST_F(Wrapper, StatusLevelAnswersTrueOrFalseFirst) {
    ASSERT_TRUE(Run("c = T.Counter(1)"));
    lua_State* l = L();
    // Calls a method at the status level with the global c as self. pushArgs puts the arguments on
    // the stack and returns their number, so pcall gets 1 + n. The results stay on the stack for
    // the caller to check.
    auto call = [&](const char* method, auto pushArgs) {
        engine::lua::PushStatusMethod(l, &engine::lua::ClassOf<Counter>(), method);
        EXPECT_TRUE(lua_iscfunction(l, -1));
        lua_getglobal(l, "c");
        int n = pushArgs();
        EXPECT_EQ(lua_pcall(l, 1 + n, LUA_MULTRET, 0), LUA_OK);
    };
    call("Add", [&] {
        lua_pushinteger(l, 2);
        return 1;
    });
    // The status comes first and then the result, 1 + 2 = 3.
    ASSERT_EQ(lua_gettop(l), 2);
    EXPECT_TRUE(lua_toboolean(l, 1));
    EXPECT_EQ(lua_tointeger(l, 2), 3);
    // The stack is emptied between the calls, because the checks use fixed positions counted from
    // the bottom.
    lua_settop(l, 0);
    call("TryGet", [&] {
        lua_pushinteger(l, 1);
        lua_pushnil(l);
        return 2;
    });
    ASSERT_EQ(lua_gettop(l), 3);  // true, result, out value
    EXPECT_STREQ(lua_tostring(l, 3), "one");
    lua_settop(l, 0);
    // The helper still expects pcall to succeed here. At this level a C++ exception is no Lua
    // error but comes back as false with its text.
    call("Fail", [] { return 0; });
    ASSERT_EQ(lua_gettop(l), 2);
    EXPECT_FALSE(lua_toboolean(l, 1));
    EXPECT_STREQ(lua_tostring(l, 2), "std::runtime_error: boom");
    lua_settop(l, 0);
}

// Instance getters read before are remembered per state by the address of their key's text: the
// answer must stay each class's own, a class declared again must give its new answer, and keys
// whose text is not interned (long ones) must never be remembered by address.
struct CacheA {
    // Both classes have a property called value with different contents, so an answer remembered
    // under the key alone would show up as a wrong sum.
    int value = 1;
};
struct CacheB {
    int value = 2;
    int other = 3;
    // The name has 45 characters, and Lua interns strings only up to 40, so two equal strings of
    // this length may lie at different addresses.
    int aPropertyNameLongerThanAnyInternedStringOfLua = 4;
};

// A free function registered as a method gets the object as its first argument. It returns 1 + 10
// = 11 for a new CacheA, which cannot be mistaken for the plain property.
int CacheAValuePlusTen(CacheA* a) {
    return a->value + 10;
}

TEST_F(Wrapper, RememberedGettersStayTheirClasssOwn) {
    lua_State* l = L();
    QM::Lua::Class<CacheA>(l, "T.CacheA").Ctor<>().Property<&CacheA::value>("value").Finish();
    QM::Lua::Class<CacheB>(l, "T.CacheB")
        .Ctor<>()
        .Property<&CacheB::value>("value")
        .Property<&CacheB::other>("other")
        .Property<&CacheB::aPropertyNameLongerThanAnyInternedStringOfLua>(
            "aPropertyNameLongerThanAnyInternedStringOfLua")
        .Finish();
    // The loop reads the same key from both classes in turn, 50 times each, to give 50, 100 and
    // 150. The key built at run time is short and so is the same interned string as the literal.
    // The last key is also 45 characters long but has another text, so it must find nothing.
    ASSERT_TRUE(Run(R"(
        a, b = T.CacheA(), T.CacheB()
        sa, sb, so = 0, 0, 0
        for i = 1, 50 do sa = sa + a.value; sb = sb + b.value; so = so + b.other end
        k = "val" .. "ue"
        dyn = b[k]
        num = b[1]
        long = "aPropertyNameLongerThanAnyInternedStringOfLua"
        l1 = b[long]
        long = nil
        collectgarbage()
        l2 = b[string.rep("z", 45)]
    )"));
    EXPECT_EQ(Integer("sa"), 50);
    EXPECT_EQ(Integer("sb"), 100);
    EXPECT_EQ(Integer("so"), 150);
    EXPECT_EQ(Integer("dyn"), 2);
    EXPECT_EQ(Type("num"), "nil");
    EXPECT_EQ(Integer("l1"), 4);
    EXPECT_EQ(Type("l2"), "nil");
    // Declared again, "value" is a method now: the remembered getter must not answer.
    QM::Lua::Class<CacheA>(l, "T.CacheA").Ctor<>().Extension<&CacheAValuePlusTen>("value").Finish();
    // The method is called twice to cover both the first lookup and the remembered one. Reading it
    // twice must give the same function, not a new one each time.
    ASSERT_TRUE(Run("t = type(a.value); r = a:value(); r2 = a:value(); same = rawequal(a.value, a.value)"));
    EXPECT_EQ(String("t"), "function");
    EXPECT_EQ(Integer("r"), 11);
    EXPECT_EQ(Integer("r2"), 11);  // the remembered method
    EXPECT_TRUE(Bool("same"));
}

TEST_F(Wrapper, ReRegistrationIsIdempotent) {
    // SetUp has already registered these classes in this state, so this is the second time.
    bindtest::RegisterTestClasses(L());
    ASSERT_TRUE(Run("o = T.Level3(); d = o:Depth(); c = T.Counter(2); r = c:Add(1)"));
    EXPECT_EQ(Integer("d"), 0);
    EXPECT_EQ(Integer("r"), 3);
    // Registration must leave nothing behind on the Lua stack, or each repeat would make it grow.
    EXPECT_EQ(lua_gettop(L()), 0);
}

}  // namespace

namespace {

// A callback field is part of its class's declaration, so a subclass inherits it like any member.
TEST_F(Wrapper, CallbackFieldsReachSubclasses) {
    // The callback is declared on the base and used through the subclass. The plain assignment
    // sets the first handler and the += form adds a second beside it, so one Raise(5) gives 5 and
    // 5 * 2 = 10.
    ASSERT_TRUE(Run(R"(
        s = T.SubNotifier()
        s.onValue = function(v) got = v end
        s.onValue = {"+=", function(v) also = v * 2 end}
        s:Raise(5)
    )"));
    EXPECT_EQ(Integer("got"), 5);
    EXPECT_EQ(Integer("also"), 10);
    auto [ok, msg] = Try("local x = T.SubNotifier().onValue");
    EXPECT_TRUE(ok);  // write-only: reading gives nil, as for any missing getter
}

// A refused value is the member's failure, with the adapter's text, and leaves the field alone.
TEST_F(Wrapper, CallbackFieldRefusesAValueAsItsFailure) {
    // A working handler goes in first, so that the later Raise can show it survived the refused
    // value.
    ASSERT_TRUE(Run("s = T.SubNotifier(); s.onValue = function(v) got = v end"));
    auto [ok, msg] = Try("s.onValue = 5");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "LuaException: expect valid Delegate");
    ASSERT_TRUE(Run("s:Raise(3)"));
    EXPECT_EQ(Integer("got"), 3);
}

// One registration path: the declaration a class's builder makes is what the registry holds.
TEST_F(Wrapper, DeclarationIsTheRegisteredSurface) {
    // The capture has to exist before the registration it records. The one made in SetUp came too
    // early, so the classes are registered once more.
    engine::lua::DeclCapture capture;
    bindtest::RegisterTestClasses(L());
    const std::vector<std::string> names = {"T.Counter", "T.Level3", "T.SubNotifier", "T.ScreenAutoFitType"};
    // One text is made from the captured declarations and the other from the live Lua state, so a
    // member present in only one of them makes the two differ.
    EXPECT_EQ(QM::Lua::DescribeDeclared(capture.decls(), names), QM::Lua::DescribeSurface(L(), names));
    EXPECT_EQ(QM::Lua::CheckDeclarations(capture.decls()), std::vector<std::string>{});
}

TEST(Declarations, FaultsOfASequenceAreNamed) {
    // The types are local to this test, so their class records are not shared with the registered
    // test classes. No Lua state is needed, as the check works on the declarations alone.
    struct A {};
    struct B : A {};
    engine::lua::DeclareBase<B, A>();
    // Builds a declaration with just the name, the class and the parent, where a null base means
    // it has none.
    auto decl = [](std::string_view name, engine::lua::ClassInfo& cls, const engine::lua::ClassInfo* base) {
        engine::lua::ClassDecl d;
        d.luaName = name;
        d.cls = &cls;
        d.base = base;
        return d;
    };
    auto& a = engine::lua::ClassOf<A>();
    auto& b = engine::lua::ClassOf<B>();
    // X.B comes before its parent X.A, which is the first fault. X.A_C and X.A.C are different Lua
    // names, but with dots turned into underscores both give Lua_X_A_C. int and long serve only as
    // further distinct classes.
    std::vector<engine::lua::ClassDecl> seq = {decl("X.B", b, &a), decl("X.A", a, nullptr),
                                               decl("X.A_C", engine::lua::ClassOf<int>(), nullptr),
                                               decl("X.A.C", engine::lua::ClassOf<long>(), nullptr)};
    EXPECT_EQ(QM::Lua::CheckDeclarations(seq),
              (std::vector<std::string>{"X.A after its subclass X.B",
                                        "one wrapper name for X.A_C and X.A.C: Lua_X_A_C"}));
    // The name is repeated with a different class, so the fault is about the name alone. It is
    // read from the end because the two earlier faults are still reported ahead of it.
    seq.push_back(decl("X.A", engine::lua::ClassOf<short>(), nullptr));
    EXPECT_EQ(QM::Lua::CheckDeclarations(seq).back(), "Lua name twice: X.A");
}

}  // namespace
