#pragma once
// Wrappers of the engine's in-memory texture and screen rectangle (the engine list): what the
// screenshot and image-picker bridges hand the scripts and take from them.

#include <lua.hpp>

namespace QM::Lua {

struct Lua_engine_Texture2D {
    static void reg(lua_State* L);
};
struct Lua_engine_Rect {
    static void reg(lua_State* L);
};

}  // namespace QM::Lua
