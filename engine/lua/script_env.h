#pragma once
// The scripts' environment: the standard libraries of the one Lua state, in the form downloaded
// code may have. The game's scripts arrive with the hot update over plain http, so whoever can
// answer for the resource server writes them; they get the language, the host's classes and,
// of the machine, only what is listed here. LuaState builds it for every state it makes; this
// is the one place that decides what a script can reach.
//
// Contract (main thread only, as the state):
//  1. Language: the base library without dofile and loadfile, its `load` taking text chunks
//     only (a binary chunk gives nil and Lua's own message); coroutine, table, string without
//     string.dump, math, utf8. collectgarbage and print stay (print writes to the process's
//     standard output, as the log does).
//  2. Modules: `require` finds modules in package.preload and through the host's searcher
//     (LuaState::SetModuleSource) only: no file-system or C searchers, package.path and cpath
//     empty, no package.loadlib or package.searchpath. The host's searcher loads text only.
//  3. Files: io.open, io.lines, io.input, io.output, os.remove, os.rename take a path strictly
//     below one of the game's folders, checked after `..` and links are resolved (the resolved
//     path is what gets opened): the writable data folder (persistentDataPath) and the
//     temporary cache folder read and write, the package's data folder (dataPath) read only.
//     Any other path, a path with a NUL byte, a link that leads nowhere, raises a Lua error
//     naming the function and the path; nothing is touched. os.tmpname makes its file in the
//     temporary cache folder. The folders are read from engine::Application at each call.
//     Host functions that read a file a script names use the same rule (ConfineScriptPath).
//     File handles keep their methods; the process's standard streams (io.read, io.write,
//     io.stdin/stdout/stderr) stay, since they are the process's own, not files a script names.
//  4. No processes and no environment: io.popen, io.tmpfile, os.execute, os.exit (a script
//     quits through engine.Application), os.getenv and os.setlocale are absent. os.time,
//     os.clock, os.date and os.difftime stay.
//  5. debug holds traceback only (what the error handler calls); nothing reads or writes
//     upvalues, locals, metatables, the registry or hooks.
//  6. package.loaded holds the confined tables; the unconfined functions sit only in upvalues of
//     C closures, which no script can read.

#include <optional>
#include <string>
#include <string_view>

#include <lua.hpp>

namespace engine::lua {

enum class ScriptAccess { Read, Write };

// The rule of point 3 for host functions that take a path from a script: the resolved path
// when the script may have `access` to it, else nullopt with `refusal` saying why in one phrase
// that names the path ("'/etc/passwd' is outside the game's folders").
std::optional<std::string> ConfineScriptPath(std::string_view path, ScriptAccess access, std::string& refusal);

// Opens the libraries above into L's globals and package.loaded. Called once, on a new state.
void OpenScriptLibraries(lua_State* L);

// One line saying what the scripts are given, with the game's folders as they are now.
std::string ScriptLibrariesSummary();

}  // namespace engine::lua
