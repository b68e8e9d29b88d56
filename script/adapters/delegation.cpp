/*
 * Sorts a Lua value given as a callback into a plain assignment (0), an addition (1) or a removal
 * (2), and pushes the function part, if there is one.
 */
#include "script/adapters/delegation.h"

namespace QM::Lua {

// Nil and userdata return 0 with nothing pushed, while a function returns 0 with its copy on top,
// so the caller must tell them apart by the type at p.
int ExtractFunction(lua_State* L, int p) {
    switch (lua_type(L, p)) {
        case LUA_TNIL:
        case LUA_TUSERDATA:
            return 0;
        case LUA_TFUNCTION:
            lua_pushvalue(L, p);
            return 0;
        case LUA_TTABLE: {
            lua_rawgeti(L, p, 1);
            lua_pushliteral(L, "+=");
            bool add = lua_rawequal(L, -1, -2) != 0;
            // Popping both values restores the stack height, so a negative p still points at the
            // table for the next read. {"+=", f} gives 1 and any other first element gives 2, with
            // f pushed.
            lua_pop(L, 2);
            lua_rawgeti(L, p, 2);
            return add ? 1 : 2;
        }
        default:
            throw engine::lua::HostError("expect valid Delegate");
    }
}

}  // namespace QM::Lua
