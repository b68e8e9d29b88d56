#pragma once
// Wrappers of the stand-in engine's classes (the engine list), one reg per class.

#include <lua.hpp>

namespace QM::Lua {

#define QM_LUA_WRAPPER(Name)           \
    struct Name {                      \
        static void reg(lua_State* L); \
    };

// Value types.
QM_LUA_WRAPPER(Lua_engine_Vector2)
QM_LUA_WRAPPER(Lua_engine_Vector3)
QM_LUA_WRAPPER(Lua_engine_Vector4)
QM_LUA_WRAPPER(Lua_engine_Quaternion)
QM_LUA_WRAPPER(Lua_engine_Color)
// Scene objects.
QM_LUA_WRAPPER(Lua_engine_Object)
QM_LUA_WRAPPER(Lua_engine_GameObject)
QM_LUA_WRAPPER(Lua_engine_Component)
QM_LUA_WRAPPER(Lua_engine_Transform)
QM_LUA_WRAPPER(Lua_engine_UIEvent)
// Interface toolkit.
QM_LUA_WRAPPER(Lua_engine_UIBehaviour)
QM_LUA_WRAPPER(Lua_engine_Selectable)
QM_LUA_WRAPPER(Lua_engine_Graphic)
QM_LUA_WRAPPER(Lua_engine_Image)
QM_LUA_WRAPPER(Lua_engine_Text)

#undef QM_LUA_WRAPPER

}  // namespace QM::Lua
