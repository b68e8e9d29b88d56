#pragma once
// Class registration into one Lua state: type tables, instance metatables, enumerations.
//
// Layout (per registered class C, all in the Lua registry of the state):
//  - registry[&ClassOf<C>()] is C's instance metatable. Its __index looks a key up in C's
//    method table, then in its getter table (getters run at once); __newindex runs setters.
//    At finish time the nearest registered ancestor's methods, getters, setters and operators
//    are copied down, so lookups never walk the chain: cost does not grow with depth.
//  - the type table, a nested global table by dotted name, holds the static methods; its
//    metatable serves static properties, falls back to the parent's type table, and its
//    __call constructs (or fails with "Can't new this object").
// Methods, getters and setters are stored in their plain form (what scripts call: results, or a
// Lua error); a method's status-first form is kept beside it (PushStatusMethod). Getters and
// setters must be light C functions. Main thread only; registration leaves the stack as it
// found it.

#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "engine/lua/class_info.h"

namespace engine::lua {

class ClassRegistration {
  public:
    // "open type table": the nested table for the dotted name exists afterwards (reused when
    // present, also when the class was registered before: members are then added again).
    // `recordOrder` false: a table the runtime fills (Tovel), not a class of the start's order.
    ClassRegistration(lua_State* L, std::string_view luaName, ClassInfo& cls, bool recordOrder = true);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    // "add method": a name ending in "_s" goes to the static side without the suffix; operator
    // names (op_Addition, ...) also become the matching metamethods. `plain` is what scripts
    // call; `statusFirst` (may be null) is kept for the status level (PushStatusMethod).
    void AddMethod(std::string_view name, lua_CFunction plain, lua_CFunction statusFirst = nullptr);
    // "add property": plain getter and setter (light C functions), either may be null.
    void AddProperty(std::string_view name, lua_CFunction getter, lua_CFunction setter, bool instance);
    // "finish class": `ctor` is status-first (null: "Can't new this object"); `base` is the
    // declared direct base (null: the root object class). `ctorMatches` (may be null: every
    // call fits) answers 1 when some constructor's parameters fit the values on the stack, 0
    // when none does, without raising (Tovel.CreateClass).
    void Finish(lua_CFunction ctor, const ClassInfo* base, lua_CFunction ctorMatches = nullptr);

  private:
    lua_State* L_;
    ClassInfo& cls_;
    int top_;  // stack top before the registration
    int unwinding_;
    bool recordOrder_;
    int type_, methods_, getters_, setters_, sgetters_, ssetters_, mt_;
    bool finished_ = false;
};

// "open enumeration table" ... "add enumeration value" ... pop: values are plain integers.
void OpenEnum(lua_State* L, std::string_view luaName);
void AddEnumValue(lua_State* L, lua_Integer value, std::string_view name);

// Pushes the status-first form of a registered method (nil when there is none): for tests of
// the status level and for hosts that want the status instead of a Lua error.
void PushStatusMethod(lua_State* L, const ClassInfo* cls, std::string_view name);

// Pushes the nested table for a dotted name, creating each missing level.
void PushNestedTable(lua_State* L, std::string_view dottedName);

bool IsRegistered(lua_State* L, const ClassInfo* cls);
// The nearest registered ancestor of cls (cls itself when registered), or null.
const ClassInfo* NearestRegistered(lua_State* L, const ClassInfo* cls);
// Pushes the type table of a registered class (nil when it is not registered).
void PushTypeTable(lua_State* L, const ClassInfo* cls);
// The registered class whose type table is at idx, or null.
const ClassInfo* ClassOfTypeTable(lua_State* L, int idx);

namespace detail {
void InitRegistry(lua_State* L);
// The metatable a box of class cls gets: its nearest registered ancestor's, else the root's.
void PushInstanceMetatable(lua_State* L, const ClassInfo* cls);
}  // namespace detail

}  // namespace engine::lua
