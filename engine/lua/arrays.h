#pragma once
// Host arrays for the scripts: std::vector<E> held shared, with getItem/setItem (0-based),
// Length and a constructor taking the length. The byte array is `Tovel.ByteArray`.
// MakeArrayFromTable builds one from a Lua table for an element class (Tovel.MakeArray).
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/registry.h"
#include "engine/lua/values.h"

namespace engine::lua {

using ByteArray = std::vector<std::uint8_t>;

// Registers the array class of element type E under luaName (idempotent).
template <class E>
void RegisterArrayClass(lua_State* L, std::string_view luaName);

// Pushes a new array of the element class `element` from the Lua table at idx (raw length,
// element i from entry i + 1); false when no array of that element class is known.
bool MakeArrayFromTable(lua_State* L, const ClassInfo* element, int idx);
// The element class known under an array element name ("byte", "int32", "float", ...).
const ClassInfo* ArrayElementByName(std::string_view name);

// The byte array and the arrays of the numeric, boolean and text kinds.
void RegisterArrayClasses(lua_State* L);

namespace detail {
using ArrayMaker = void (*)(lua_State* L, int tableIdx);
void AddArrayMaker(const ClassInfo* element, ArrayMaker maker, std::string_view name);

template <class V>
class VectorEnumerator : public Enumerator {
  public:
    explicit VectorEnumerator(std::shared_ptr<V> v) : v_(std::move(v)) {}
    bool Next(lua_State* L) override {
        if (i_ >= v_->size()) return false;
        LuaValue<typename V::value_type>::Push(L, (*v_)[i_++]);
        return true;
    }

  private:
    std::shared_ptr<V> v_;
    std::size_t i_ = 0;
};

template <class E>
struct ArrayOps {
    using V = std::vector<E>;
    static V* Self(lua_State* L) { return CheckSelf<V>(L); }
    static std::size_t Index(lua_State* L, const V& v) {
        lua_Integer i = luaL_checkinteger(L, 2);
        if (i < 0 || static_cast<std::size_t>(i) >= v.size())
            throw HostError("Index was outside the bounds of the array.", "IndexOutOfRangeException");
        return static_cast<std::size_t>(i);
    }
    template <class F>
    static int Guarded(lua_State* L, F&& f) {
        std::string message;
        try {
            return f();
        } catch (const std::exception& e) {
            message = FullText(e);
        }
        RaiseFailure(L, message);
    }
    static int GetItem(lua_State* L) {
        return Guarded(L, [&] {
            V* v = Self(L);
            std::size_t i = Index(L, *v);
            LuaValue<E>::Push(L, (*v)[i]);
            return 1;
        });
    }
    static int SetItem(lua_State* L) {
        return Guarded(L, [&] {
            V* v = Self(L);
            std::size_t i = Index(L, *v);
            (*v)[i] = static_cast<E>(LuaValue<E>::Check(L, 3));
            return 0;
        });
    }
    static int Length(lua_State* L) {
        return Guarded(L, [&] {
            V* v = Self(L);
            lua_pushinteger(L, static_cast<lua_Integer>(v->size()));
            return 1;
        });
    }
    static int New(lua_State* L) {
        return Guarded(L, [&] {
            lua_Integer n = luaL_optinteger(L, 2, 0);
            if (n < 0) throw HostError("Array length must be non-negative.", "OverflowException");
            CheckScriptAllocation(static_cast<std::size_t>(n), sizeof(E), "An array");
            PushShared(L, std::make_shared<V>(static_cast<std::size_t>(n)));
            return 1;
        });
    }
    static void FromTable(lua_State* L, int idx) {
        idx = lua_absindex(L, idx);
        auto v = std::make_shared<V>();
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
        v->reserve(static_cast<std::size_t>(n));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, i);
            v->push_back(static_cast<E>(LuaValue<E>::Check(L, lua_gettop(L))));
            lua_pop(L, 1);
        }
        PushShared(L, v);
    }
    static int Len(lua_State* L) {
        V* v = CheckSelf<V>(L);
        lua_pushinteger(L, static_cast<lua_Integer>(v->size()));
        return 1;
    }
};
}  // namespace detail

template <class E>
void RegisterArrayClass(lua_State* L, std::string_view luaName) {
    using Ops = detail::ArrayOps<E>;
    ClassInfo& cls = ClassOf<std::vector<E>>();
    cls.enumerate = [](void* obj) -> std::unique_ptr<Enumerator> {
        // The enumerator shares nothing: it walks the array the userdata keeps alive.
        auto* v = static_cast<std::vector<E>*>(obj);
        return std::make_unique<detail::VectorEnumerator<std::vector<E>>>(
            std::shared_ptr<std::vector<E>>(std::shared_ptr<void>(), v));
    };
    ClassRegistration reg(L, luaName, cls);
    reg.AddMethod("getItem", &Ops::GetItem);
    reg.AddMethod("setItem", &Ops::SetItem);
    reg.AddProperty("Length", &Ops::Length, nullptr, true);
    reg.Finish(&Ops::New, nullptr);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &cls) == LUA_TTABLE) {
        lua_pushcfunction(L, &Ops::Len);
        lua_setfield(L, -2, "__len");
    }
    lua_pop(L, 1);
}

}  // namespace engine::lua
