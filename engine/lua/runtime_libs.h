#pragma once
// The runtime's own script functions, registered by the start after the registration lists:
//   LuaTimer.Add(delaySeconds, fn) / LuaTimer.Add(delaySeconds, cycleSeconds, fn) -> id
//   LuaTimer.Delete(id) -> whether it existed
//     fn(id) runs from the per-frame step; a repeating timer whose fn returns false stops.
//   LuaCoroutine.Start(fn, ...) -> the coroutine, resumed by the per-frame step:
//     Yield() waits one frame, Yield(seconds) waits that long (scaled time).
// Errors in timers and coroutines become one error log line with the traceback.

#include <lua.hpp>

namespace engine::lua {

void RegisterTimerFunctions(lua_State* L);
void RegisterCoroutineHelpers(lua_State* L);

}  // namespace engine::lua
