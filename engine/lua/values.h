#pragma once
// Value checks and pushes by kind: the one table of conversions every binding uses.
//
// LuaValue<T> gives, for each kind of host value:
//   Push(L, v)        the value's Lua form
//   Check(L, i)       the argument check of a wrapper: numbers and booleans of the wrong kind
//                     raise a Lua error, objects and value records a HostError
//   Test(L, i)        the overload type test (by Lua type, never raises)
//   Read(L, i, out)   the non-raising read of a callback's result (false: wrong kind; an
//                     integer result converts as a plain cast does, where Check refuses a value
//                     outside the parameter's type)
//   WriteBack(L,i,v)  (value types only) stores a changed copy into the script's value
// Host objects: T* (engine objects read as nil once destroyed; objects with
// enable_shared_from_this are shared; a pointer a member of an engine object hands out is tied
// to that object (PushPointerOwnedBy); other pointers are borrowed and must outlive the
// scripts' use) and std::shared_ptr<T> (shared). Any other class type passed by value is a
// value record, boxed anew on every push. Main thread only.

#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <fmt/format.h>
#include <lua.hpp>

#include "engine/lua/class_info.h"
#include "engine/lua/errors.h"
#include "engine/lua/state.h"
#include "engine/ui/utf16.h"

namespace engine::lua {

class CallbackBase;

template <class T, class Enable = void>
struct LuaValue;

// The box of a host-object userdata at idx, or null for any other value.
inline Box* ToBox(lua_State* L, int idx) {
    // A light userdata has no length (lua_rawlen answers 0), so it is refused before its address
    // is read.
    auto* b = static_cast<Box*>(lua_touserdata(L, idx));
    if (b == nullptr || lua_rawlen(L, idx) < sizeof(Box) || b->magic != Box::kMagic) return nullptr;
    return b;
}

// The box of a host object at idx, also when idx holds a Lua-side class instance (Tovel.Class)
// that stands for its base object (field __base); null for any other value.
inline Box* ToObjectBox(lua_State* L, int idx) {
    if (Box* b = ToBox(L, idx)) return b;
    if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
    idx = lua_absindex(L, idx);
    lua_pushliteral(L, "__base");
    lua_rawget(L, idx);
    Box* b = ToBox(L, -1);
    lua_pop(L, 1);  // the instance keeps its base object alive
    return b;
}

// The host object at idx as class `cls` (null for nil, a dead object or another value).
inline void* ToObject(lua_State* L, int idx, const ClassInfo* cls) {
    Box* b = ToBox(L, idx);
    if (b == nullptr || !b->Alive()) return nullptr;
    return CastTo(b->ptr, b->cls, cls);
}

// The box's object as class `cls` (null when cls is not an ancestor), remembering the answer.
inline void* BoxAs(Box* b, const ClassInfo* cls) {
    if (b->cls == cls) return b->ptr;
    if (b->castCls == cls) return b->castPtr;
    void* p = CastTo(b->ptr, b->cls, cls);
    if (p != nullptr) {
        b->castCls = cls;
        b->castPtr = p;
    }
    return p;
}

[[noreturn]] inline void ThrowNotType(int idx, const ClassInfo& cls) {
    throw HostError(fmt::format("arg {} is not type of {}", idx, cls.shortName));
}

// Engine objects (engine::Object and derived): defined with the engine core binding.
void PushEngineObject(lua_State* L, engine::Object* obj, void* ptr, const ClassInfo* cls);
// Pushes a host value that lives inside a live engine object (an event list or a record the
// object holds by value): the script's handle reads as null once `owner` is destroyed.
void PushInsideEngineObject(lua_State* L, const engine::Object* owner, void* ptr, const ClassInfo* cls);

namespace detail {
template <class T>
std::pair<void*, const ClassInfo*> MostDerived(T* p) {
    const ClassInfo* cls = &ClassOf<T>();
    if constexpr (std::is_polymorphic_v<T>) {
        if (typeid(*p) != typeid(T)) {
            const ClassInfo* dyn = FindClass(typeid(*p));
            if (dyn != nullptr && IsA(dyn, cls)) return {dynamic_cast<void*>(p), dyn};
        }
    }
    return {static_cast<void*>(const_cast<std::remove_cv_t<T>*>(p)), cls};
}

inline LuaState& StateOf(lua_State* L) {
    LuaState* s = LuaState::From(L);
    if (s == nullptr) throw HostError("no binding runtime for this Lua state");
    return *s;
}
}  // namespace detail

// Pushes a host object by pointer (see the header comment for ownership).
template <class T>
void PushPointer(lua_State* L, T* p) {
    if (p == nullptr) {
        lua_pushnil(L);
        return;
    }
    auto [ptr, cls] = detail::MostDerived(p);
    if constexpr (std::is_base_of_v<engine::Object, T>) {
        PushEngineObject(L, static_cast<engine::Object*>(const_cast<std::remove_cv_t<T>*>(p)), ptr, cls);
    } else if constexpr (requires { p->weak_from_this(); }) {
        std::shared_ptr<const void> owner = p->weak_from_this().lock();
        detail::StateOf(L).PushObject(L, ptr, cls, std::const_pointer_cast<void>(owner), nullptr);
    } else {
        detail::StateOf(L).PushObject(L, ptr, cls, nullptr, nullptr);
    }
}

// Pushes what a member of `owner` handed out by pointer. A pointer into the owner that is
// neither an engine object nor shared would be borrowed: it is tied to the owner instead, so a
// script that keeps it past the owner's end holds null, never a dangling pointer.
template <class T>
void PushPointerOwnedBy(lua_State* L, T* p, const engine::Object* owner) {
    if constexpr (std::is_base_of_v<engine::Object, T> || requires { p->weak_from_this(); }) {
        PushPointer(L, p);
    } else {
        if (p == nullptr) {
            lua_pushnil(L);
            return;
        }
        auto [ptr, cls] = detail::MostDerived(p);
        PushInsideEngineObject(L, owner, ptr, cls);
    }
}

template <class T>
void PushShared(lua_State* L, const std::shared_ptr<T>& p) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    auto [ptr, cls] = detail::MostDerived(p.get());
    detail::StateOf(L).PushObject(L, ptr, cls, std::const_pointer_cast<std::remove_cv_t<T>>(p), nullptr);
}

template <class T>
T* CheckPointer(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    Box* b = ToObjectBox(L, idx);
    const ClassInfo& cls = ClassOf<T>();
    if (b == nullptr) ThrowNotType(idx, cls);
    if (!b->Alive()) return nullptr;
    void* p = BoxAs(b, &cls);
    if (p == nullptr) ThrowNotType(idx, cls);
    return static_cast<T*>(p);
}

// The host object at position 1 (self) as T.
template <class T>
T* CheckSelf(lua_State* L) {
    Box* b = ToObjectBox(L, 1);  // a Lua-side class instance stands for its base object
    if (b == nullptr) {
        if (lua_isnoneornil(L, 1)) throw HostError("expect self, but get null");
        throw InvalidCast();
    }
    if (!b->Alive()) throw HostError("expect self, but get null");
    void* p = BoxAs(b, &ClassOf<T>());
    if (p == nullptr) throw InvalidCast();
    return static_cast<T*>(p);
}

inline bool TestObject(lua_State* L, int idx, const ClassInfo* cls) {
    if (lua_isnil(L, idx)) return true;
    Box* b = ToObjectBox(L, idx);
    return b != nullptr && IsA(b->cls, cls);
}

// Enumerators of host collections (Tovel.iter). They step by position (a list) or by the last key
// (a dictionary) and look the collection up again at every step, so a script that changes the
// collection inside its loop gets the elements that are there, never a dangling iterator.
template <class C, class Items>
class IndexEnumerator : public Enumerator {
  public:
    IndexEnumerator(C* obj, Items items) : obj_(obj), items_(items) {}
    bool Next(lua_State* L) override {
        const auto& v = items_(*obj_);
        if (i_ >= v.size()) return false;
        using E = std::remove_cvref_t<decltype(v[0])>;
        LuaValue<E>::Push(L, v[i_++]);
        return true;
    }

  private:
    C* obj_;
    Items items_;
    std::size_t i_ = 0;
};

// A dictionary's element is a table {Key = k, Value = v}.
template <class C, class Items>
class KeyEnumerator : public Enumerator {
  public:
    KeyEnumerator(C* obj, Items items) : obj_(obj), items_(items) {}
    bool Next(lua_State* L) override {
        const auto& m = items_(*obj_);
        auto it = started_ ? m.upper_bound(last_) : m.begin();
        if (it == m.end()) return false;
        started_ = true;
        last_ = it->first;
        lua_createtable(L, 0, 2);
        LuaValue<std::remove_cvref_t<decltype(it->first)>>::Push(L, it->first);
        lua_setfield(L, -2, "Key");
        LuaValue<std::remove_cvref_t<decltype(it->second)>>::Push(L, it->second);
        lua_setfield(L, -2, "Value");
        return true;
    }

  private:
    C* obj_;
    Items items_;
    bool started_ = false;
    std::remove_cvref_t<decltype(std::declval<Items>()(std::declval<C&>()).begin()->first)> last_{};
};

// Makes objects of class C enumerable over the collection `items(obj)` returns (a vector-like
// list or an ordered map).
template <class C, class Items>
void SetEnumerable(Items) {
    static_assert(std::is_empty_v<Items>, "the collection accessor must be a stateless function");
    ClassOf<C>().enumerate = [](void* obj) -> std::unique_ptr<Enumerator> {
        using R = std::remove_cvref_t<decltype(std::declval<Items>()(std::declval<C&>()))>;
        if constexpr (requires { typename R::key_type; }) {
            return std::make_unique<KeyEnumerator<C, Items>>(static_cast<C*>(obj), Items{});
        } else {
            return std::make_unique<IndexEnumerator<C, Items>>(static_cast<C*>(obj), Items{});
        }
    };
}

// --- primitives ---

template <>
struct LuaValue<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Check(lua_State* L, int i) {
        luaL_checktype(L, i, LUA_TBOOLEAN);
        return lua_toboolean(L, i) != 0;
    }
    static bool Test(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Read(lua_State* L, int i, bool& out) {
        if (lua_type(L, i) != LUA_TBOOLEAN) return false;
        out = lua_toboolean(L, i) != 0;
        return true;
    }
};

namespace detail {
// Whether a Lua integer is a value of the host integer type T. Lua integers are 64-bit, so a
// narrower parameter must refuse what it cannot hold instead of wrapping it (2^32 is not 0 and
// -2^31-1 is not a huge length). A 64-bit unsigned parameter takes every integer as Lua's own
// unsigned view of it, as Lua's integers wrap.
template <class T>
constexpr bool FitsInteger(lua_Integer v) {
    if constexpr (sizeof(T) >= sizeof(lua_Integer)) {
        return true;
    } else {
        // Narrower than 64 bits: both limits are exact Lua integers (char types included).
        return v >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
               v <= static_cast<lua_Integer>(std::numeric_limits<T>::max());
    }
}

// The integer argument at i as a T: a number without an integer value, or one outside T's range,
// is the wrong-argument Lua error.
template <class T>
T CheckInteger(lua_State* L, int i) {
    const lua_Integer v = luaL_checkinteger(L, i);
    if (!FitsInteger<T>(v)) luaL_argerror(L, i, "value out of range");
    return static_cast<T>(v);
}
}  // namespace detail

template <class T>
struct LuaValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Push(lua_State* L, T v) {
        if constexpr (std::is_same_v<T, std::uint32_t>) {
            lua_pushnumber(L, static_cast<lua_Number>(v));  // unsigned 32-bit values arrive as floats
        } else {
            lua_pushinteger(L, static_cast<lua_Integer>(v));
        }
    }
    static T Check(lua_State* L, int i) { return detail::CheckInteger<T>(L, i); }
    static bool Test(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static bool Read(lua_State* L, int i, T& out) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        int isnum = 0;
        lua_Integer v = lua_tointegerx(L, i, &isnum);
        if (!isnum) return false;
        out = static_cast<T>(v);
        return true;
    }
};

template <class T>
struct LuaValue<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static T Check(lua_State* L, int i) { return static_cast<T>(luaL_checknumber(L, i)); }
    static bool Test(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static bool Read(lua_State* L, int i, T& out) {
        if (lua_type(L, i) != LUA_TNUMBER) return false;
        out = static_cast<T>(lua_tonumber(L, i));
        return true;
    }
};

template <class T>
struct LuaValue<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(static_cast<U>(v))); }
    static T Check(lua_State* L, int i) { return static_cast<T>(detail::CheckInteger<U>(L, i)); }
    static bool Test(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static bool Read(lua_State* L, int i, T& out) {
        U u{};
        if (!LuaValue<U>::Read(L, i, u)) return false;
        out = static_cast<T>(u);
        return true;
    }
};

namespace detail {
// Text of a string or a number (in its Lua string form); nullopt for anything else.
inline std::optional<std::string> TextOf(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t == LUA_TSTRING) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
    if (t == LUA_TNUMBER) {
        lua_pushvalue(L, i);  // convert a copy: never change the caller's value in place
        std::size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        std::string r(s, n);
        lua_pop(L, 1);
        return r;
    }
    return std::nullopt;
}
}  // namespace detail

// Text. A missing text ("none") is the empty string for std::string; use
// std::optional<std::string> where none and empty differ.
template <>
struct LuaValue<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Check(lua_State* L, int i) { return detail::TextOf(L, i).value_or(std::string()); }
    static bool Test(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnil(L, i); }
    static bool Read(lua_State* L, int i, std::string& out) {
        out = detail::TextOf(L, i).value_or(std::string());
        return true;
    }
};

// Interface texts (UTF-16 in the toolkit) are UTF-8 strings on the Lua side.
template <>
struct LuaValue<std::u16string> {
    static void Push(lua_State* L, const std::u16string& v) { LuaValue<std::string>::Push(L, Utf16ToUtf8(v)); }
    static std::u16string Check(lua_State* L, int i) { return Utf8ToUtf16(LuaValue<std::string>::Check(L, i)); }
    static bool Test(lua_State* L, int i) { return LuaValue<std::string>::Test(L, i); }
    static bool Read(lua_State* L, int i, std::u16string& out) {
        out = Check(L, i);
        return true;
    }
};

template <>
struct LuaValue<std::optional<std::string>> {
    static void Push(lua_State* L, const std::optional<std::string>& v) {
        if (v) {
            lua_pushlstring(L, v->data(), v->size());
        } else {
            lua_pushnil(L);
        }
    }
    static std::optional<std::string> Check(lua_State* L, int i) { return detail::TextOf(L, i); }
    static bool Test(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnil(L, i); }
    static bool Read(lua_State* L, int i, std::optional<std::string>& out) {
        out = detail::TextOf(L, i);
        return true;
    }
};

template <>
struct LuaValue<const char*> {
    // Text up to its first NUL; nil for none.
    static void Push(lua_State* L, const char* v) {
        if (v) {
            lua_pushstring(L, v);
        } else {
            lua_pushnil(L);
        }
    }
};

template <>
struct LuaValue<std::string_view> {
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

// --- host objects ---

template <class T>
struct LuaValue<T*, std::enable_if_t<std::is_class_v<T>>> {
    static void Push(lua_State* L, T* v) { PushPointer(L, v); }
    static T* Check(lua_State* L, int i) { return CheckPointer<T>(L, i); }
    static bool Test(lua_State* L, int i) { return TestObject(L, i, &ClassOf<T>()); }
    static bool Read(lua_State* L, int i, T*& out) {
        if (lua_isnoneornil(L, i)) {
            out = nullptr;
            return true;
        }
        Box* b = ToObjectBox(L, i);
        if (b == nullptr) return false;
        out = b->Alive() ? static_cast<T*>(CastTo(b->ptr, b->cls, &ClassOf<T>())) : nullptr;
        return out != nullptr || !b->Alive();
    }
};

// Callback types read through their adapter (script delegate adapters); see callback.h.
template <class CB>
struct CallbackAdapter;

template <class T>
struct LuaValue<std::shared_ptr<T>, std::enable_if_t<!std::is_base_of_v<CallbackBase, T>>> {
    static void Push(lua_State* L, const std::shared_ptr<T>& v) { PushShared(L, v); }
    static std::shared_ptr<T> Check(lua_State* L, int i) {
        T* p = CheckPointer<T>(L, i);
        if (p == nullptr) return nullptr;
        Box* b = ToObjectBox(L, i);
        return std::shared_ptr<T>(b->keep, p);  // shares the owner the userdata holds
    }
    static bool Test(lua_State* L, int i) { return TestObject(L, i, &ClassOf<T>()); }
    static bool Read(lua_State* L, int i, std::shared_ptr<T>& out) {
        if (lua_isnoneornil(L, i)) {
            out = nullptr;
            return true;
        }
        if (!TestObject(L, i, &ClassOf<T>())) return false;
        out = Check(L, i);
        return true;
    }
};

// Weak handles to engine objects (engine::Ref<T>): read and written as the object itself, nil
// once it is destroyed.
}  // namespace engine::lua
namespace engine {
template <class T>
class Ref;
}  // namespace engine
namespace engine::lua {

template <class T>
struct LuaValue<engine::Ref<T>> {
    static void Push(lua_State* L, const engine::Ref<T>& v) { PushPointer(L, v.get()); }
    static engine::Ref<T> Check(lua_State* L, int i) { return engine::Ref<T>(CheckPointer<T>(L, i)); }
    static bool Test(lua_State* L, int i) { return TestObject(L, i, &ClassOf<T>()); }
    static bool Read(lua_State* L, int i, engine::Ref<T>& out) {
        T* p = nullptr;
        if (!LuaValue<T*>::Read(L, i, p)) return false;
        out = engine::Ref<T>(p);
        return true;
    }
};

// A value record: any other class type taken or given by value. Boxed anew on every push.
// Class types with a Lua form of their own (not boxed). Specialize to true for another one.
template <class T>
struct HasOwnLuaForm : std::false_type {};
template <class T>
struct HasOwnLuaForm<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct HasOwnLuaForm<engine::Ref<T>> : std::true_type {};
template <>
struct HasOwnLuaForm<std::string> : std::true_type {};
template <>
struct HasOwnLuaForm<std::optional<std::string>> : std::true_type {};
template <>
struct HasOwnLuaForm<std::string_view> : std::true_type {};

template <class T>
concept BoxedValue = std::is_class_v<T> && std::is_copy_constructible_v<T> && !HasOwnLuaForm<T>::value;

// A list (std::vector) as a parameter or a property's new value: the list a member handed out,
// a Lua table of its elements (1..#t), or nil for the empty list.
template <class T>
concept ListValue = requires {
    typename T::value_type;
    requires std::is_same_v<T, std::vector<typename T::value_type, typename T::allocator_type>>;
};

template <class T>
struct LuaValue<T, std::enable_if_t<BoxedValue<T>>> {
    // A Lua table of elements, each read as its element type; false (out untouched) when an
    // element is not one, so the whole read fails.
    static bool ReadTable(lua_State* L, int i, T& out) {
        using E = typename T::value_type;
        i = lua_absindex(L, i);
        T list;
        const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        list.reserve(static_cast<std::size_t>(n));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            E e{};
            const bool ok = !lua_isnil(L, -1) && LuaValue<E>::Test(L, -1) && LuaValue<E>::Read(L, lua_gettop(L), e);
            lua_pop(L, 1);
            if (!ok) return false;
            list.push_back(std::move(e));
        }
        out = std::move(list);
        return true;
    }
    static bool IsPlainTable(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE && ToBox(L, i) == nullptr; }

    static void Push(lua_State* L, const T& v) {
        ClassInfo& cls = ClassOf<T>();
        cls.isValueType = true;
        if constexpr (requires { v.size(); v[0]; typename T::value_type; }) {
            // A list handed over by value (a socket set): the scripts' copy can be iterated.
            if (cls.enumerate == nullptr) SetEnumerable<T>([](const T& c) -> const T& { return c; });
        }
        auto copy = std::make_shared<T>(v);
        void* p = copy.get();
        detail::StateOf(L).PushValueBox(L, p, &cls, std::move(copy));
    }
    static T Check(lua_State* L, int i) {
        if constexpr (ListValue<T>) {
            if (lua_isnoneornil(L, i)) return T{};
            if (IsPlainTable(L, i)) {
                T out;
                if (!ReadTable(L, i, out)) ThrowNotType(i, ClassOf<T>());
                return out;
            }
        }
        const ClassInfo& cls = ClassOf<T>();
        Box* b = ToBox(L, i);
        void* p = b != nullptr ? CastTo(b->ptr, b->cls, &cls) : nullptr;
        if (p == nullptr) ThrowNotType(i, cls);
        return *static_cast<T*>(p);
    }
    static bool Test(lua_State* L, int i) {
        if (lua_istable(L, i)) return true;  // a table passes for every value type
        if constexpr (ListValue<T>) {
            if (lua_isnoneornil(L, i)) return true;
        }
        Box* b = ToBox(L, i);
        return b != nullptr && IsA(b->cls, &ClassOf<T>());
    }
    static bool Read(lua_State* L, int i, T& out) {
        if constexpr (ListValue<T>) {
            if (lua_isnoneornil(L, i)) {
                out = T{};
                return true;
            }
            if (IsPlainTable(L, i)) return ReadTable(L, i, out);
        }
        Box* b = ToBox(L, i);
        void* p = b != nullptr ? CastTo(b->ptr, b->cls, &ClassOf<T>()) : nullptr;
        if (p == nullptr) return false;
        out = *static_cast<T*>(p);
        return true;
    }
    static void WriteBack(lua_State* L, int i, const T& v) {
        Box* b = ToBox(L, i);
        void* p = b != nullptr ? CastTo(b->ptr, b->cls, &ClassOf<T>()) : nullptr;
        if (p != nullptr) *static_cast<T*>(p) = v;
    }
};

// Generic push: whatever the value's kind.
template <class T>
void Push(lua_State* L, const T& v) {
    LuaValue<std::decay_t<T>>::Push(L, v);
}

}  // namespace engine::lua

#include "engine/lua/math_values.h"
