/*
 * Registers a set of small C++ types with a Lua state under names beginning with "T.", so that
 * tests can drive the binding layer from scripts. There are two independent entry points, one for
 * plain classes, values, an enum and inheritance, the other for typed events. Each runs a series
 * of builder chains on the given state, and a base class is registered before the classes derived
 * from it.
 */
#include "script/bindings/tests/test_classes.h"

#include "script/bindings/wrap.h"

namespace bindtest {

// One counter for the whole process: a new Lua state does not set it back to 0.
int Counter::created = 0;

using namespace QM::Lua;

namespace {
Money Plus(Money a, Money b) {
    return Money(a.cents + b.cents);
}
bool Same(Money a, Money b) {
    return a.cents == b.cents;
}
// Lua evaluates a > b as b < a, so this one comparison serves both operators.
bool Less(Money a, Money b) {
    return a.cents < b.cents;
}
Money Negate(Money a) {
    return Money(-a.cents);
}
}  // namespace

void RegisterTestClasses(lua_State* L) {
    // Stop has two overloads, so each is picked by its signature; its bare address would be
    // ambiguous. Out<1> marks a parameter of TryGet as output, and "double" goes through a getter
    // and setter instead of a field.
    Class<Counter>(L, "T.Counter")
        .Ctors<Ctor<>, Ctor<int>>()
        .Method<&Counter::Add>("Add")
        .Overloads<Fn<OVL(void(), Counter::Stop)>, Fn<OVL(void(float), Counter::Stop)>>("Stop")
        .Method<&Counter::TryGet, Out<1>>("TryGet")
        .Method<&Counter::Twice>("Twice")
        .Method<&Counter::Sum, ParamArray>("Sum")
        .Method<&Counter::Fail>("Fail")
        .Method<&Counter::Other>("Other")
        .Method<&Counter::Make>("Make")
        .Method<&Counter::MakeShared>("MakeShared")
        .Method<&Counter::Finish>("Finish")
        .Method<&Counter::RaiseValue>("RaiseValue")
        .Method<&Counter::Keep>("Keep")
        .Property<&Counter::value>("value")
        .Property<&Counter::limit>("limit")
        .Property<&Counter::lastStop>("lastStop")
        .Property<&Counter::created>("created")
        .Property<&Counter::GetDouble, &Counter::SetDouble>("double")
        .Property<&Counter::OnFinish>("OnFinish")
        .Property<&Counter::OnFinishToo>("OnFinishToo")
        .Property<&Counter::OnOther>("OnOther")
        .Property<&Counter::OnValue>("OnValue")
        .Finish();

    Class<Shared>(L, "T.Shared").Property<&Shared::id>("id").Finish();

    // The two constructors differ only in their last parameter, bool or int, so the fourth
    // argument alone can decide between them.
    Class<MovingData>(L, "T.MovingData")
        .Ctors<Ctor<int, bool, std::string, bool>, Ctor<int, bool, std::string, int>>()
        .Property<&MovingData::kind>("kind")
        .Property<&MovingData::name>("name")
        .Finish();

    Class<NoNew>(L, "T.NoNew").Property<&NoNew::x>("x").Finish();

    ValueClass<Jump>(L, "T.Jump")
        .Property<&Jump::upSpeed_1>("upSpeed_1")
        .Method<&Jump::GetUpSpeed>("GetUpSpeed")
        .Method<&Jump::Scale>("Scale")
        .Finish();

    // The operators are free functions that take and return values, so the operands stay
    // unchanged: 150 plus 50 cents gives a new Money of 200.
    ValueClass<Money>(L, "T.Money")
        .Ctor<int>()
        .Property<&Money::cents>("cents")
        .Operator<&Plus>("op_Addition")
        .Operator<&Same>("op_Equality")
        .Operator<&Less>("op_LessThan")
        .Operator<&Negate>("op_UnaryNegation")
        .Finish();

    Enum<Fit>(L, "T.ScreenAutoFitType")
        .Value(Fit::AUTO_FIT_WIDTH, "AUTO_FIT_WIDTH")
        .Value(Fit::AUTO_FIT_HEIGHT, "AUTO_FIT_HEIGHT")
        .Value(Fit::AUTO_FIT_EXPAND, "AUTO_FIT_EXPAND")
        .Value(Fit::AUTO_FIT_SHRINK, "AUTO_FIT_SHRINK")
        .Value(Fit::AUTO_FIT_SIZE, "AUTO_FIT_SIZE")
        .Value(Fit::AUTO_FIT_SIZE_W, "AUTO_FIT_SIZE_W");

    Class<Level0>(L, "T.Level0")
        .Ctor<>()
        .Method<&Level0::Depth>("Depth")
        .Method<&Level0::Kind>("Kind")
        .Property<&Level0::base>("base")
        .Finish();
    Class<Level1>(L, "T.Level1").Base<Level0>().Ctor<>().Finish();
    Class<Level2>(L, "T.Level2").Base<Level1>().Ctor<>().Finish();
    Class<Level3>(L, "T.Level3").Base<Level2>().Ctor<>().Method<&Level3::Own>("Own").Finish();
    // Unbound gets no script class; this only records its base, so the chain of T.Leaf runs
    // through Unbound to Level0.
    engine::lua::DeclareBase<Unbound, Level0>();
    Class<Leaf>(L, "T.Leaf").Base<Unbound>().Ctor<>().Finish();
    Class<Notifier>(L, "T.Notifier")
        .Ctor<>()
        .Method<&Notifier::Raise>("Raise")
        .Callback<&Notifier::onValue, NotifyHandler>("onValue")
        .Finish();
    Class<SubNotifier>(L, "T.SubNotifier").Base<Notifier>().Ctor<>().Finish();
}

}  // namespace bindtest

namespace bindtest {

void RegisterEventClasses(lua_State* L) {
    using namespace QM::Lua;
    // This dotted name lies under T.UIRoot, which is registered last, so the registry has to
    // accept a nested name before its parent.
    Class<TouchEvent>(L, "T.UIRoot.OnTouchEvent").TypedEvent<engine::Vector3>().Ctor<>().Finish();
    Class<ValueEvent>(L, "T.ValueEvent").TypedEvent<float>().Ctor<>().Finish();
    Class<Root>(L, "T.UIRoot")
        .Ctor<>()
        .Method<&Root::Touch>("Touch")
        .Property<&Root::onTouchedEvent>("onTouchedEvent")
        .Property<&Root::onValue>("onValue")
        .Finish();
}

}  // namespace bindtest
