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
// Every member function is compiled once, in the form scripts call (results, or a Lua error
// for a failure), and registered as a light C function: a call costs what a hand-written C
// function costs. The status-first contract (true + results, or false + message) is given by one
// generic trampoline (PushStatusMethod), which tells a member's failure (RaiseFailure) from a Lua
// error of the value checks. Functions written status first (the helper table) are registered
// with AddStatusMethod behind the opposite trampoline. Main thread only; registration leaves the
// stack as it found it.

#include <cstdint>
#include <string>
#include <utility>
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
    // names (op_Addition, ...) also become the matching metamethods. `fn` is a member function
    // (results, or a Lua error); AddStatusMethod takes a function that answers status first.
    void AddMethod(std::string_view name, lua_CFunction fn);
    void AddStatusMethod(std::string_view name, lua_CFunction fn);
    // "add property": getter and setter member functions (light C functions), either may be null.
    void AddProperty(std::string_view name, lua_CFunction getter, lua_CFunction setter, bool instance);
    // "finish class": `ctor` a member function (null: "Can't new this object"); `base` is the
    // declared direct base (null: the root object class). `ctorMatches` (may be null: every
    // call fits) answers 1 when some constructor's parameters fit the values on the stack, 0
    // when none does, without raising (Tovel.CreateClass).
    void Finish(lua_CFunction ctor, const ClassInfo* base, lua_CFunction ctorMatches = nullptr);

  private:
    void AddMethodValue(std::string_view name);  // the function on top
    lua_State* L_;
    ClassInfo& cls_;
    int top_;  // stack top before the registration
    int unwinding_;
    bool recordOrder_;
    int type_, methods_, getters_, setters_, sgetters_, ssetters_, mt_;
    bool finished_ = false;
};

// A class's registration as data: what the class wrappers declare, once per class. The registrar
// turns it into type tables and metatables; the golden surface files, the list order check and
// the Lua-name check read the same data (DeclCapture), so they cannot drift from what is
// registered.
struct MemberDecl {
    enum class Kind : std::uint8_t { Method, StaticMethod, Property, StaticProperty };
    std::string_view name;  // without the "_s" of statics
    Kind kind = Kind::Method;
    lua_CFunction fn = nullptr;   // methods: the member function
    lua_CFunction get = nullptr;  // properties: either may be null
    lua_CFunction set = nullptr;
    // Adds the host classes the member takes or gives (parameters, results, the property's value)
    // to a list, so a check can see that each one is itself registered; null for hand-written
    // members, whose types no declaration states.
    void (*uses)(std::vector<const ClassInfo*>& out) = nullptr;
    // A field a script sets to be called back (a callback, a listener list, a multicast field):
    // what the re-entry rule has to hold for.
    bool event = false;
};

struct ClassDecl {
    std::string_view luaName;
    ClassInfo* cls = nullptr;
    const ClassInfo* base = nullptr;  // declared direct base, null: the root object class
    lua_CFunction ctor = nullptr;     // null: "Can't new this object"
    lua_CFunction ctorMatches = nullptr;
    bool isEnum = false;
    // A placeholder of a class whose surface is not declared yet: its type table and parent link
    // hold the list's order and bases, and the surface reads "missing" until the real one lands.
    bool pending = false;
    std::vector<MemberDecl> members;                                 // in declaration order
    std::vector<std::pair<std::string_view, lua_Integer>> values;    // enumerations
    std::vector<std::string_view> hidden;                            // host members kept from scripts
};

// Registers a declared class (or enumeration) into the state, and hands the declaration to the
// active DeclCapture, if any.
void RegisterClass(lua_State* L, const ClassDecl& decl);
// Hands a declaration to the active DeclCapture without registering anything (enumerations,
// whose values are added as they are declared).
void NoteDecl(const ClassDecl& decl);

// Collects every declaration registered while it lives (one at a time, main thread).
class DeclCapture {
  public:
    DeclCapture();
    ~DeclCapture();
    DeclCapture(const DeclCapture&) = delete;
    DeclCapture& operator=(const DeclCapture&) = delete;
    const std::vector<ClassDecl>& decls() const { return decls_; }

  private:
    friend void NoteDecl(const ClassDecl& decl);
    std::vector<ClassDecl> decls_;
    DeclCapture* previous_;
};

// "open enumeration table" ... "add enumeration value" ... pop: values are plain integers.
void OpenEnum(lua_State* L, std::string_view luaName);
void AddEnumValue(lua_State* L, lua_Integer value, std::string_view name);

// Pushes the status level of a registered method (nil when there is none): for tests of the
// status-first contract and for hosts that want the status instead of a Lua error.
void PushStatusMethod(lua_State* L, const ClassInfo* cls, std::string_view name);

// Pushes the nested table for a dotted name, creating each missing level.
void PushNestedTable(lua_State* L, std::string_view dottedName);

bool IsRegistered(lua_State* L, const ClassInfo* cls);
// True when the registered class is a placeholder (ClassDecl::pending).
bool IsPending(lua_State* L, const ClassInfo* cls);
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
