#include "engine/lua/script_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/app/application.h"

namespace engine::lua {
namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path root;
    bool writable;
};

// The resolved form of a path: links of the part that exists followed, `..` and `.` folded,
// no trailing separator. False when it cannot be resolved (a loop of links, no permission).
bool Resolve(const fs::path& path, fs::path& out) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return false;
    out = fs::weakly_canonical(abs, ec);
    if (ec) return false;
    if (out.has_relative_path() && out.filename().empty()) out = out.parent_path();
    return true;
}

std::vector<Folder> GameFolders() {
    std::vector<Folder> folders;
    auto add = [&folders](const std::string& path, bool writable) {
        fs::path root;
        if (!path.empty() && Resolve(path, root)) folders.push_back({root, writable});
    };
    add(Application::writableDataPath(), true);
    add(Application::temporaryCachePath(), true);
    add(Application::dataPath(), false);
    return folders;
}

// Strictly below: the folder itself is never a script's file.
bool IsBelow(const fs::path& path, const fs::path& root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end() && p != path.end();
}

// The path of argument `arg`, resolved, when `access` to it is allowed; else raises the Lua
// error that names `fn` and the path as the script gave it.
std::string Confine(lua_State* L, const char* fn, int arg, ScriptAccess access) {
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, arg, &n);
    std::string refusal;
    if (auto resolved = ConfineScriptPath(std::string_view(s, n), access, refusal)) return *resolved;
    luaL_error(L, "%s: %s", fn, refusal.c_str());
    return {};
}

void ReplaceArg(lua_State* L, int arg, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_replace(L, arg);
}

// Calls the library's own function (upvalue 1) with the arguments as they now stand.
int CallOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// --- base ---

int LoadText(lua_State* L) {
    if (lua_gettop(L) < 3) lua_settop(L, 3);  // an absent env (argument 4) stays absent
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    return CallOriginal(L);
}

int OpenBase(lua_State* L) {
    luaopen_base(L);
    lua_pushnil(L);
    lua_setfield(L, -2, "dofile");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadfile");
    lua_getfield(L, -1, "load");
    lua_pushcclosure(L, LoadText, 1);
    lua_setfield(L, -2, "load");
    return 1;
}

int OpenString(lua_State* L) {
    luaopen_string(L);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    return 1;
}

int OpenPackage(lua_State* L) {
    luaopen_package(L);
    // Only the preload searcher stays; SetModuleSource adds the host's after it.
    lua_getfield(L, -1, "searchers");
    for (auto i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 2; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
    }
    lua_pop(L, 1);
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    for (const char* name : {"loadlib", "searchpath"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    return 1;
}

// --- io ---

bool ModeWrites(std::string_view mode) {
    return mode.find_first_of("wa+") != std::string_view::npos;
}

int IoOpen(lua_State* L) {
    const char* mode = luaL_optstring(L, 2, "r");
    ReplaceArg(L, 1, Confine(L, "io.open", 1, ModeWrites(mode) ? ScriptAccess::Write : ScriptAccess::Read));
    return CallOriginal(L);
}

int IoLines(lua_State* L) {
    if (!lua_isnoneornil(L, 1)) ReplaceArg(L, 1, Confine(L, "io.lines", 1, ScriptAccess::Read));
    return CallOriginal(L);
}

// io.input and io.output open a file when given a name (a number is a name to them too).
int IoInput(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER)
        ReplaceArg(L, 1, Confine(L, "io.input", 1, ScriptAccess::Read));
    return CallOriginal(L);
}

int IoOutput(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER)
        ReplaceArg(L, 1, Confine(L, "io.output", 1, ScriptAccess::Write));
    return CallOriginal(L);
}

// Copies the named fields of the table at `from` into the table on top.
void Copy(lua_State* L, int from, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        lua_getfield(L, from, name);
        lua_setfield(L, -2, name);
    }
}

// Sets field `name` of the table on top to `fn` closed over the field of the same name at `from`.
void Wrap(lua_State* L, int from, const char* name, lua_CFunction fn) {
    lua_getfield(L, from, name);
    lua_pushcclosure(L, fn, 1);
    lua_setfield(L, -2, name);
}

int OpenIo(lua_State* L) {
    lua_pushcfunction(L, luaopen_io);  // also makes the file handles' metatable and the streams
    lua_call(L, 0, 1);
    const int full = lua_gettop(L);
    lua_newtable(L);
    Copy(L, full, {"close", "flush", "read", "type", "write", "stdin", "stdout", "stderr"});
    Wrap(L, full, "open", IoOpen);
    Wrap(L, full, "lines", IoLines);
    Wrap(L, full, "input", IoInput);
    Wrap(L, full, "output", IoOutput);
    return 1;
}

// --- os ---

int OsRemove(lua_State* L) {
    ReplaceArg(L, 1, Confine(L, "os.remove", 1, ScriptAccess::Write));
    return CallOriginal(L);
}

int OsRename(lua_State* L) {
    std::string from = Confine(L, "os.rename", 1, ScriptAccess::Write);
    std::string to = Confine(L, "os.rename", 2, ScriptAccess::Write);
    ReplaceArg(L, 1, from);
    ReplaceArg(L, 2, to);
    return CallOriginal(L);
}

// A new empty file of its own in the temporary cache folder (created when missing).
int OsTmpname(lua_State* L) {
    const std::string cache = Application::temporaryCachePath();
    std::string name;
    if (!cache.empty()) {
        std::error_code ec;
        fs::create_directories(cache, ec);
        name = (fs::path(cache) / "lua_XXXXXX").string();
        int fd = ::mkstemp(name.data());
        if (fd == -1) {
            name.clear();
        } else {
            ::close(fd);
        }
    }
    if (name.empty()) luaL_error(L, "os.tmpname: unable to generate a unique filename in '%s'", cache.c_str());
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int OpenOs(lua_State* L) {
    lua_pushcfunction(L, luaopen_os);
    lua_call(L, 0, 1);
    const int full = lua_gettop(L);
    lua_newtable(L);
    Copy(L, full, {"clock", "date", "difftime", "time"});
    Wrap(L, full, "remove", OsRemove);
    Wrap(L, full, "rename", OsRename);
    lua_pushcfunction(L, OsTmpname);
    lua_setfield(L, -2, "tmpname");
    return 1;
}

// --- debug ---

int OpenDebug(lua_State* L) {
    lua_pushcfunction(L, luaopen_debug);
    lua_call(L, 0, 1);
    const int full = lua_gettop(L);
    lua_newtable(L);
    Copy(L, full, {"traceback"});
    return 1;
}

}  // namespace

std::optional<std::string> ConfineScriptPath(std::string_view path, ScriptAccess access, std::string& refusal) {
    const std::string shown(path.substr(0, path.find('\0')));
    if (path.find('\0') != std::string_view::npos) {
        refusal = "the path holds a NUL byte";
        return std::nullopt;
    }
    fs::path resolved;
    if (path.empty() || !Resolve(fs::path(path), resolved)) {
        refusal = "'" + shown + "' cannot be resolved to a file of the game's folders";
        return std::nullopt;
    }
    // An existing link has been followed; one still standing at the end leads nowhere, and
    // opening it for writing would create its target wherever it points.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(resolved, ec))) {
        refusal = "'" + shown + "' is a broken link";
        return std::nullopt;
    }
    bool readOnlyHit = false;
    for (const Folder& f : GameFolders()) {
        if (!IsBelow(resolved, f.root)) continue;
        if (f.writable || access == ScriptAccess::Read) return resolved.string();
        readOnlyHit = true;
    }
    refusal = "'" + shown + (readOnlyHit ? "' is in the read-only data folder" : "' is outside the game's folders");
    return std::nullopt;
}

void OpenScriptLibraries(lua_State* L) {
    static const luaL_Reg libs[] = {
        {"_G", OpenBase},
        {LUA_LOADLIBNAME, OpenPackage},
        {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, OpenIo},
        {LUA_OSLIBNAME, OpenOs},
        {LUA_STRLIBNAME, OpenString},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_DBLIBNAME, OpenDebug},
    };
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
}

std::string ScriptLibrariesSummary() {
    auto shown = [](const std::string& p) { return p.empty() ? std::string("(none)") : p; };
    return "the scripts get the language (no dofile or loadfile, load of text chunks only, no string.dump), "
           "require through the host's loader only, files below persistentDataPath " +
           shown(Application::writableDataPath()) + " and temporaryCachePath " +
           shown(Application::temporaryCachePath()) + " (read and write) and dataPath " +
           shown(Application::dataPath()) +
           " (read only), the standard streams, os.time, os.clock, os.date, os.difftime and "
           "debug.traceback; no processes, no environment variables, no other files";
}

}  // namespace engine::lua
