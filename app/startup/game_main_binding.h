#pragma once
// The scripting surface of the start-up component, "QM.GameMain": projectConfigData and
// versionDataString (read and write), the static SetTitle, and the four events as write-only
// callback properties (onApplicationPause, onApplicationFocus, onApplicationQuit, onLowMemory). The class
// sits above the binding registry, so the start-up fills the own registration list's (BindCustom) entry
// reserved for it (entry 15, after Game) before the scripts start. Main thread only.

#include <lua.hpp>

namespace QM::Lua {

struct Lua_QM_GameMain {
    static void reg(lua_State* L);
};

// Makes the own list carry Lua_QM_GameMain in its place (idempotent).
void AddGameMainToOwnList();

}  // namespace QM::Lua
