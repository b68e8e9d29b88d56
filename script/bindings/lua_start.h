#pragma once
// The start of the scripts: one pass over the registration lists, then the runtime's own
// initialisation, then the host's completion, all inside this one call (no frame passes).
//
// Order: the four lists (BindEngine, BindEngineUI, BindDll, BindCustom), each action once;
// timer functions; Lua coroutine helpers; the byte-array class Tovel.ByteArray (the last class
// registration); the helper table Tovel; one log line saying what the scripts were given; the
// state's per-frame step attached to a persistent scene object; the completion; a check that the Lua
// stack is empty (checked once, at the end; a value left there is logged and stops nothing). The
// registration and the runtime's own initialisation run under protected calls: an error in an
// action is logged with the action's name, one in the initialisation is logged too, and either
// stops the start (nothing after it runs).
// The standard libraries are the state's own, confined as engine/lua/script_env.h says; this
// build has no native extension libraries, so the start takes no flags for opening any.
// Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "engine/lua/state.h"

namespace QM::Lua {

struct LuaStartOptions {
    bool attachToScene = true;  // make the persistent scene object that steps the state
    // Where `require` finds modules (dots become slashes); unset: the built-in resources.
    engine::lua::LuaState::ModuleSource moduleSource;
    std::function<void()> onComplete;
};

// Runs the start on a fresh state; false when a registration action failed.
bool StartLuaRuntime(engine::lua::LuaState& state, const LuaStartOptions& options);

// Loads a module through `require` and calls one of its global functions, both protected;
// a failure is logged (with the traceback) and gives false.
bool RunMainModule(engine::lua::LuaState& state, const std::string& module = "lua/boot",
                   const char* function = "main");

}  // namespace QM::Lua
