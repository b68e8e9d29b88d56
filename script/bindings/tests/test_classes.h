/*
 * Defines small host types whose members span fields, overloads, out parameters, raw and shared
 * pointers, statics, a throwing method and callbacks. Their methods do simple arithmetic or string
 * work, so a result tells which overload, constructor or base member a script call reached. The
 * callback aliases take tag structs, which make handlers with the same signature distinct types,
 * and Counter's delegates are built on those aliases.
 */
#pragma once
// Host classes the binding tests register: every member shape a wrapper handles.

#include <lua.hpp>

#include <functional>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/lua/callback.h"

namespace bindtest {

using FinishHandler = engine::lua::Callback<struct FinishTag, void()>;
using OtherHandler = engine::lua::Callback<struct OtherTag, void()>;  // same signature, other type
using ValueHandler = engine::lua::Callback<struct ValueTag, int(int)>;

struct Counter {
    Counter() = default;
    explicit Counter(int v) : value(v) {}
    virtual ~Counter() = default;

    int value = 0;
    const int limit = 10;
    std::string lastStop;
    static int created;

    int Add(int d) { return value += d; }
    void Stop() { lastStop = "now"; }
    // to_string writes six decimals and substr keeps three characters, so 0.5 becomes "0.500000"
    // and then "fade 0.5", while 12.5 would give "fade 12.".
    void Stop(float fade) { lastStop = "fade " + std::to_string(fade).substr(0, 3); }
    bool TryGet(int key, std::string& out) {
        if (key != 1) return false;
        out = "one";
        return true;
    }
    void Twice(int& v) { v *= 2; }
    int Sum(std::vector<int> values) {
        int s = 0;
        for (int v : values) s += v;
        return s;
    }
    void Fail() { throw std::runtime_error("boom"); }
    int Other(Counter* c) { return c ? c->value : -1; }
    // The static list holds a shared_ptr to the object until the program ends, so the raw pointer
    // stays valid though the caller owns nothing. Growth of the vector moves the pointers, not the
    // Counters.
    static Counter* Make(int v) {
        static std::vector<std::shared_ptr<Counter>> keep;
        keep.push_back(std::make_shared<Counter>(v));
        ++created;
        return keep.back().get();
    }
    static std::shared_ptr<Counter> MakeShared(int v) { return std::make_shared<Counter>(v); }

    int GetDouble() const { return value * 2; }
    // Integer division drops the odd half: SetDouble(7) stores 3, and GetDouble then returns 6.
    void SetDouble(int v) { value = v / 2; }

    engine::lua::Delegate<FinishHandler> OnFinish;
    engine::lua::Delegate<FinishHandler> OnFinishToo;
    engine::lua::Delegate<OtherHandler> OnOther;
    engine::lua::Delegate<ValueHandler> OnValue;
    void Finish() { OnFinish(); }
    int RaiseValue(int x) { return OnValue(x); }
    std::shared_ptr<FinishHandler> kept;
    void Keep(std::shared_ptr<FinishHandler> cb) { kept = std::move(cb); }
};

// An object made by the host and handed to Lua by pointer only.
struct Shared : std::enable_shared_from_this<Shared> {
    int id = 0;
};

// The constructors differ only in the type of the last argument, and kind records which one ran:
// true selects the first, 1 the second.
struct MovingData {
    MovingData(int s, bool b, std::string n, bool flag) : status(s), ok(b), name(std::move(n)), kind("bool") {
        (void)flag;
    }
    MovingData(int s, bool b, std::string n, int extra) : status(s), ok(b), name(std::move(n)), kind("int") {
        (void)extra;
    }
    int status;
    bool ok;
    std::string name;
    std::string kind;
};

struct NoNew {
    int x = 1;
};

// A value record with no declared constructor.
struct Jump {
    float upSpeed_1 = 0;
    // The product is taken before the increase: with upSpeed_1 at 2 and i at 3 it returns 6 and
    // leaves 102 in the object it ran on.
    float GetUpSpeed(int i) {
        float r = upSpeed_1 * static_cast<float>(i);
        upSpeed_1 += 100;  // changes the copy only: lost, as it returns a value
        return r;
    }
    void Scale(float f) { upSpeed_1 *= f; }
};

struct Money {
    int cents = 0;
    Money() = default;
    explicit Money(int c) : cents(c) {}
};

// The values run from 0 to 5 in this order, so an entry put in the middle shifts the numbers after
// it.
enum class Fit {
    AUTO_FIT_WIDTH,
    AUTO_FIT_HEIGHT,
    AUTO_FIT_EXPAND,
    AUTO_FIT_SHRINK,
    AUTO_FIT_SIZE,
    AUTO_FIT_SIZE_W
};

struct Level0 {
    virtual ~Level0() = default;
    int Depth() const { return 0; }
    static int Kind() { return 42; }
    int base = 5;
};
struct Level1 : Level0 {};
struct Level2 : Level1 {};
struct Level3 : Level2 {
    int Own() const { return 3; }
};
struct Unbound : Level0 {};  // never registered

// A host callback member declared as std::function, on a base class and seen from a subclass.
using NotifyHandler = engine::lua::Callback<struct NotifyTag, void(int)>;
struct Notifier {
    virtual ~Notifier() = default;
    std::function<void(int)> onValue;
    void Raise(int v) {
        // Calling an empty std::function throws std::bad_function_call, so a Notifier with no
        // handler set must skip the call.
        if (onValue) onValue(v);
    }
};
struct SubNotifier : Notifier {};
// Its direct base is the unregistered Unbound, so the way from here to Level0's members leads
// through a class the bindings don't know.
struct Leaf : Unbound {};

// Registers every class above under "T.*".
void RegisterTestClasses(lua_State* L);

}  // namespace bindtest

#include "engine/math/vector3.h"
#include "engine/ui/ui_event.h"

namespace bindtest {

struct TouchEvent : engine::UIEvent<engine::Vector3> {};
struct ValueEvent : engine::UIEvent<float> {};

// Both events start non-null, and Touch dereferences its pointer without a check, so whoever
// replaces onTouchedEvent must put another event there.
struct Root {
    std::shared_ptr<TouchEvent> onTouchedEvent = std::make_shared<TouchEvent>();
    std::shared_ptr<ValueEvent> onValue = std::make_shared<ValueEvent>();
    void Touch(engine::Vector3 v) { onTouchedEvent->Invoke(v); }
};

void RegisterEventClasses(lua_State* L);

}  // namespace bindtest
