#pragma once
// Class metadata shared by every Lua state: one ClassInfo per host class.
//
// Contract:
//  1. ClassOf<T>() returns the same object for the whole run; it is made on first use, from any
//     thread (static local), but its fields are written only on the main thread while bindings
//     are declared or registered.
//  2. `base` is the class's declared direct base, registered for the scripts or not. Upcasts walk
//     the chain with `toBase`, so objects can be checked as any declared ancestor.
//  3. Whether a class is registered is a property of one Lua state (see registry.h), not of the
//     ClassInfo: a fresh state starts with nothing registered.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

struct lua_State;

namespace engine {
class Object;
}

namespace engine::lua {

// Steps over the elements of a host collection (Tovel.iter): Next pushes the next element and
// returns true, or returns false at the end. Destroying it disposes of it.
class Enumerator {
  public:
    virtual ~Enumerator() = default;
    virtual bool Next(::lua_State* L) = 0;
};

struct ClassInfo {
    std::type_index type;
    std::string cppName;    // demangled C++ name, for messages
    std::string luaName;    // full dotted Lua name, empty until the class is bound
    std::string shortName;  // last component of the Lua name (or of the C++ name)
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;
    bool isValueType = false;
    bool isEngineObject = false;
    bool isEnum = false;
    bool isPolymorphic = false;
    bool tableForm = false;  // a value type whose Lua form is a plain table (vectors, colour)
    bool isComponent = false;  // derives from the engine's component base (set when it is bound)
    // Why neither a script nor a scene file may create this component class ("is an abstract
    // base ..."); null when its factory is registered with the engine's component registry.
    const char* notCreatable = nullptr;
    // Optional text form for Tovel.ToString; null means the Lua name.
    std::string (*toText)(const void*) = nullptr;
    // Optional enumeration of an object of this class; null when it is not enumerable.
    std::unique_ptr<Enumerator> (*enumerate)(void* obj) = nullptr;
};

std::string Demangle(const char* mangled);
// The class whose C++ type is `type`, or null when no ClassInfo was made for it.
const ClassInfo* FindClass(std::type_index type);
// The class bound under a Lua name or known by its C++ name ("QM.Foo" or "QM::Foo").
const ClassInfo* FindClassByName(std::string_view name);
void NoteLuaName(ClassInfo& cls, std::string_view luaName);

namespace detail {
void AddClass(ClassInfo* cls);
std::string ShortOf(std::string_view name);
// Makes and indexes the ClassInfo of one C++ type (once per type: see ClassOf). Out of line, so
// a class costs its binding unit one static and one call, not the whole construction.
ClassInfo* NewClassInfo(const std::type_info& type, bool isEnum, bool isPolymorphic, bool isEngineObject);

template <class T>
ClassInfo* MakeClassInfo() {
    bool engineObject = false;
    if constexpr (std::is_class_v<T>) engineObject = std::is_base_of_v<engine::Object, T>;
    return NewClassInfo(typeid(T), std::is_enum_v<T>, std::is_polymorphic_v<T>, engineObject);
}
}  // namespace detail

template <class T>
ClassInfo& ClassOf() {
    // One guard, read inline on every check of an argument or self; the making stays out of line.
    if constexpr (!std::is_same_v<T, std::remove_cv_t<T>>) {
        return ClassOf<std::remove_cv_t<T>>();  // one ClassInfo per type, whatever its qualifiers
    } else {
        static ClassInfo* const info = detail::MakeClassInfo<T>();
        return *info;
    }
}

// Declares that D derives from B (B registered or not), so checks of D objects as B succeed and
// registration links D to B's nearest registered ancestor.
template <class D, class B>
void DeclareBase() {
    static_assert(std::is_base_of_v<B, D>, "DeclareBase: B is not a base of D");
    ClassInfo& c = ClassOf<D>();
    c.base = &ClassOf<B>();
    c.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<D*>(p)); };
}

// True when `cls` is `target` or declares it as an ancestor.
bool IsA(const ClassInfo* cls, const ClassInfo* target);
// Converts a pointer to an object of class `from` into a pointer to its ancestor `to`; null when
// `to` is not an ancestor.
void* CastTo(void* p, const ClassInfo* from, const ClassInfo* to);

}  // namespace engine::lua
