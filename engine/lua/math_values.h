#pragma once
// Vectors, quaternion and colour as Lua tables with fields (x, y, z, w / r, g, b, a) and the
// registered class's metatable: scripts build them as plain tables, and a table passes the
// overload type test for each of them. Included by values.h; do not include on its own.

#include <fmt/format.h>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine::lua {

namespace detail {
// Sets the class metatable (when the class is registered) on the table on top.
void SetValueMetatable(lua_State* L, const ClassInfo* cls);
void PushFloatTable(lua_State* L, const ClassInfo* cls, const float* v, const char* const* names, int n);
// Reads n float fields; false when idx is not a table or a required field is not a number.
bool ReadFloatTable(lua_State* L, int idx, float* v, const char* const* names, int n, int required);
void WriteFloatTable(lua_State* L, int idx, const float* v, const char* const* names, int n);
}  // namespace detail

template <class V>
struct TableValueTraits;

#define QM_LUA_TABLE_VALUE(Type, Kind, Required, ...)                     \
    template <>                                                           \
    struct HasOwnLuaForm<Type> : std::true_type {};                       \
    template <>                                                           \
    struct TableValueTraits<Type> {                                       \
        static constexpr const char* kNames[] = {__VA_ARGS__};            \
        static constexpr int kCount = sizeof(kNames) / sizeof(kNames[0]); \
        static constexpr int kRequired = Required;                        \
        static constexpr const char* kKind = Kind;                        \
    };

QM_LUA_TABLE_VALUE(engine::Vector2, "vector2", 2, "x", "y")
QM_LUA_TABLE_VALUE(engine::Vector3, "vector3", 3, "x", "y", "z")
QM_LUA_TABLE_VALUE(engine::Vector4, "vector4", 4, "x", "y", "z", "w")
QM_LUA_TABLE_VALUE(engine::Quaternion, "quaternion", 4, "x", "y", "z", "w")
QM_LUA_TABLE_VALUE(engine::Color, "color", 3, "r", "g", "b", "a")
#undef QM_LUA_TABLE_VALUE

template <class V>
concept TableValue = requires {
    TableValueTraits<V>::kCount;
};

template <TableValue V>
struct LuaValue<V> {
    using Tr = TableValueTraits<V>;
    static constexpr bool kHostChecked = true;
    static_assert(sizeof(V) == sizeof(float) * Tr::kCount, "a table value is its floats");

    static void Push(lua_State* L, const V& v) {
        float f[Tr::kCount];
        std::memcpy(f, &v, sizeof f);
        detail::PushFloatTable(L, &ClassOf<V>(), f, Tr::kNames, Tr::kCount);
    }
    static V Check(lua_State* L, int i) {
        V v = Zero();
        if constexpr (std::is_same_v<V, engine::Color>) v = engine::Color(0, 0, 0, 1);
        float f[Tr::kCount];
        std::memcpy(f, &v, sizeof f);
        if (!detail::ReadFloatTable(L, i, f, Tr::kNames, Tr::kCount, Tr::kRequired)) {
            if constexpr (std::is_same_v<V, engine::Color>) {
                // The engine's 8-bit colour converts to the float colour.
                Box* b = ToBox(L, i);
                if (b != nullptr && b->cls == &ClassOf<engine::Color32>())
                    return engine::Color(*static_cast<engine::Color32*>(b->ptr));
            }
            throw HostError(fmt::format("Invalid {} argument at {}", Tr::kKind, i));
        }
        std::memcpy(&v, f, sizeof f);
        return v;
    }
    static bool Test(lua_State* L, int i) { return lua_istable(L, i); }
    static bool Read(lua_State* L, int i, V& out) {
        float f[Tr::kCount] = {};
        if constexpr (std::is_same_v<V, engine::Color>) f[3] = 1;
        if (!detail::ReadFloatTable(L, i, f, Tr::kNames, Tr::kCount, Tr::kRequired)) return false;
        std::memcpy(&out, f, sizeof f);
        return true;
    }
    static void WriteBack(lua_State* L, int i, const V& v) {
        float f[Tr::kCount];
        std::memcpy(f, &v, sizeof f);
        detail::WriteFloatTable(L, i, f, Tr::kNames, Tr::kCount);
    }
    // "All components 0" (also for the quaternion, whose default is the identity).
    static V Zero() {
        V v;
        std::memset(static_cast<void*>(&v), 0, sizeof v);
        return v;
    }
};

}  // namespace engine::lua
