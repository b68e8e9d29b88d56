/*
 * Gives scripts the globals LuaTimer, LuaCoroutine and Yield. Timer calls go straight to the
 * LuaState behind the calling lua_State, which holds the timers. Coroutines live in an embedded
 * Lua chunk that runs once at registration and keeps its list and clock as upvalues shared by
 * Start and the step function.
 */
#include "engine/lua/runtime_libs.h"

#include "engine/log/log.h"
#include "engine/lua/errors.h"
#include "engine/lua/state.h"
#include "engine/lua/values.h"

namespace engine::lua {
namespace {

int TimerAdd(lua_State* L) {
    LuaState* s = LuaState::From(L);
    double delay = luaL_checknumber(L, 1);
    double cycle = 0;
    int fn = 2;
    // The argument count picks the form: Add(2, f) leaves cycle at 0 with the function at index 2,
    // while Add(2, 0.5, f) reads cycle 0.5 and moves it to 3. An explicit trailing nil counts too,
    // so Add(2, f, nil) fails the number check on f.
    if (lua_gettop(L) >= 3) {
        cycle = luaL_checknumber(L, 2);
        fn = 3;
    }
    luaL_checktype(L, fn, LUA_TFUNCTION);
    if (delay < 0 || cycle < 0) return luaL_error(L, "timer times must not be negative");
    lua_pushinteger(L, s->AddTimer(delay, cycle, fn));
    return 1;
}

int TimerDelete(lua_State* L) {
    lua_pushboolean(L, LuaState::From(L)->DeleteTimer(detail::CheckInteger<int>(L, 1)));
    return 1;
}

int LogLine(lua_State* L) {
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    std::string text(s, n);
    // The text already carries the coroutine's Lua traceback, so the log's own stack trace is
    // switched off for this line and the previous setting put back.
    bool trace = engine::Log::StackTraceEnabled(engine::LogLevel::Error);
    engine::Log::SetStackTraceEnabled(engine::LogLevel::Error, false);
    engine::Log::Error(text);
    engine::Log::SetStackTraceEnabled(engine::LogLevel::Error, trace);
    return 0;
}

// Coroutines resumed by the per-frame step. The list lives in Lua; the step hook is stored in
// the registry where LuaState::Step finds it.
const char kCoroutines[] = R"lua(
local log = ...
local running = {}
local clock = 0
local M = {}
local function resume(entry, ...)
    local ok, wait = coroutine.resume(entry.co, ...)
    if not ok then
        log(debug.traceback(entry.co, tostring(wait)))
        return false
    end
    if coroutine.status(entry.co) == "dead" then return false end
    entry.due = type(wait) == "number" and clock + wait or nil
    return true
end
function M.Start(fn, ...)
    assert(type(fn) == "function", "LuaCoroutine.Start: function expected")
    local entry = {co = coroutine.create(fn)}
    if resume(entry, ...) then running[#running + 1] = entry end
    return entry.co
end
local function step(dt)
    clock = clock + dt
    local current = running
    running = {}
    local keep = {}
    for _, entry in ipairs(current) do
        if entry.due == nil or clock >= entry.due then
            if resume(entry) then keep[#keep + 1] = entry end
        else
            keep[#keep + 1] = entry
        end
    end
    for _, entry in ipairs(running) do keep[#keep + 1] = entry end
    running = keep
end
return M, step
)lua";

}  // namespace

void RegisterTimerFunctions(lua_State* L) {
    lua_newtable(L);
    lua_pushcfunction(L, TimerAdd);
    lua_setfield(L, -2, "Add");
    lua_pushcfunction(L, TimerDelete);
    lua_setfield(L, -2, "Delete");
    lua_setglobal(L, "LuaTimer");
}

void RegisterCoroutineHelpers(lua_State* L) {
    if (luaL_loadbuffer(L, kCoroutines, sizeof(kCoroutines) - 1, "=LuaCoroutine") != LUA_OK) lua_error(L);
    lua_pushcfunction(L, LogLine);
    // LogLine becomes the chunk's `log`. The results are M, then step on top, so step must be
    // stored first.
    lua_call(L, 1, 2);
    lua_setfield(L, LUA_REGISTRYINDEX, "engine.lua.step");
    lua_setglobal(L, "LuaCoroutine");
    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "yield");
    // Yield is coroutine.yield itself, so its argument reaches `resume` as `wait`: Yield(0.5) at
    // clock 10 gives due 10.5.
    lua_setglobal(L, "Yield");
    lua_pop(L, 1);
}

}  // namespace engine::lua
