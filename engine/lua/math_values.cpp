/*
 * Moves float components between host arrays and Lua tables keyed by component name, filling new
 * tables before their metatable is set and using raw access on existing ones, so no metamethod
 * runs.
 */
#include <cstring>

#include "engine/lua/values.h"

namespace engine::lua::detail {

void SetValueMetatable(lua_State* L, const ClassInfo* cls) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) == LUA_TTABLE) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
}

void PushFloatTable(lua_State* L, const ClassInfo* cls, const float* v, const char* const* names, int n) {
    lua_createtable(L, 0, n);
    for (int i = 0; i < n; ++i) {
        lua_pushnumber(L, static_cast<lua_Number>(v[i]));
        lua_setfield(L, -2, names[i]);
    }
    SetValueMetatable(L, cls);
}

// An absent field past the required ones leaves v[i] as the caller preset it: a colour with only
// r, g, b and required = 3 keeps its preset alpha. A numeric string is refused, and on false
// earlier elements may already be overwritten.
bool ReadFloatTable(lua_State* L, int idx, float* v, const char* const* names, int n, int required) {
    if (!lua_istable(L, idx)) return false;
    idx = lua_absindex(L, idx);
    for (int i = 0; i < n; ++i) {
        lua_pushstring(L, names[i]);
        int t = lua_rawget(L, idx);
        if (t == LUA_TNUMBER) {
            v[i] = static_cast<float>(lua_tonumber(L, -1));
        } else if (i < required || t != LUA_TNIL) {
            lua_pop(L, 1);
            return false;
        }
        lua_pop(L, 1);
    }
    return true;
}

void WriteFloatTable(lua_State* L, int idx, const float* v, const char* const* names, int n) {
    if (!lua_istable(L, idx)) return;
    // The pushes below would shift a negative index.
    idx = lua_absindex(L, idx);
    for (int i = 0; i < n; ++i) {
        lua_pushstring(L, names[i]);
        lua_pushnumber(L, static_cast<lua_Number>(v[i]));
        lua_rawset(L, idx);
    }
}

}  // namespace engine::lua::detail
