// The scripts' environment on a real state: what the standard libraries still offer, the file
// functions confined to the game's folders (links and `..` resolved), text-only loading.

#include "engine/lua/script_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "testing/lua_fixture.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file below a folder with its content (links listed by their target).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Keys are paths relative to the root, so snapshots taken before and after an action compare
    // with plain map equality. The iterator does not follow folder links by default: out_link is
    // listed as one entry and its target is not walked through it.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        // The link test has to come first, because is_regular_file follows links. Otherwise
        // secret_link would be recorded with its target's content, and a link replaced by a copy
        // of that content would go unnoticed.
        if (e.is_symlink()) {
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            // Binary mode keeps the bytes as stored. For an empty file the stream insertion below
            // sets only the fail state of ss, and str() still gives an empty content.
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            files[rel] = ss.str();
        } else {
            files[rel] = "<dir>";
        }
    }
    return files;
}

// The game's three folders and one outside them, with links from the writable folder to both.
class ScriptEnv : public qmtest::LuaFixture {
  protected:
    void SetUp() override {
        dir.Write("data/own.txt", "own");
        dir.Write("package/readme.txt", "packed");
        dir.Write("outside/secret.txt", "secret");
        // No file is written to cache here, so the folder is created by hand.
        fs::create_directories(dir.path() / "cache");
        fs::create_symlink(dir.path() / "outside", dir.path() / "data/out_link");
        fs::create_symlink(dir.path() / "outside/secret.txt", dir.path() / "data/secret_link");
        // The target planted.txt is deliberately never created; a symlink may point at nothing.
        // Opening this link for writing with plain file calls would create the target in the
        // outside folder.
        fs::create_symlink(dir.path() / "outside/planted.txt", dir.path() / "data/broken");
        // The counterpart of the three links above: its target stays inside data, so reading
        // through it must keep working.
        fs::create_symlink(dir.path() / "data/own.txt", dir.path() / "data/in_link");
        // The three paths are set before the base SetUp, so the fixture starts with the test's own
        // folders already in place.
        engine::Application::SetWritableDataPath(dir.str() + "/data");
        engine::Application::SetTemporaryCachePath(dir.str() + "/cache");
        engine::Application::SetDataPath(dir.str() + "/package");
        LuaFixture::SetUp();
        // Scripts build their paths from these globals, because the temporary folder is known only
        // at run time. They need the Lua state, hence the place after the base SetUp.
        Global("DATA", dir.str() + "/data");
        Global("CACHE", dir.str() + "/cache");
        Global("PKG", dir.str() + "/package");
        Global("OUT", dir.str() + "/outside");
        // The baseline is taken after all files and links exist. Tests compare against it to show
        // that nothing was created, changed or removed outside the game's folders.
        outsideBefore = Snapshot(dir.path() / "outside");
    }
    void TearDown() override {
        LuaFixture::TearDown();
        // The paths are set through static calls on Application, so without this reset they would
        // carry over into later tests of the same process.
        engine::Application::ResetToDefaults();
    }
    void Global(const char* name, const std::string& value) {
        // The length is passed explicitly because a value may hold NUL bytes, as the result of
        // BinaryChunk does; lua_pushstring would cut it at the first one.
        lua_pushlstring(L(), value.data(), value.size());
        lua_setglobal(L(), name);
    }
    // The binary chunk of a small function, as the C API dumps it.
    std::string BinaryChunk() {
        // Compiles the text and leaves the function on top of the stack, which is where lua_dump
        // expects it. The C API is used because string.dump is not available to scripts here.
        luaL_loadstring(L(), "return 42");
        std::string out;
        lua_dump(
            L(),
            [](lua_State*, const void* p, std::size_t n, void* ud) {
                // Lua may hand over the chunk in several pieces, so each is appended to the string
                // passed as ud. Returning 0 tells lua_dump to go on; any other value stops it.
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &out, 0);
        // lua_dump does not pop the function, so it is removed here to keep the stack balanced.
        lua_pop(L(), 1);
        return out;
    }

    qmtest::TempDir dir;
    std::map<std::string, std::string> outsideBefore;
};

// One refused call and its exact error. The table is built before any fixture has a temporary
// folder, so it cannot hold real paths: `says` carries a placeholder and `path` is evaluated in
// Lua during the test.
struct Refusal {
    const char* name;
    const char* code;
    const char* says;  // the error after the script position; {PATH} stands for `path`'s value
    const char* path;  // Lua expression of the path named in the error (empty: none)
};
// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class ScriptEnvRefusal : public ScriptEnv, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ScriptEnvRefusal, RaisesAClearErrorAndTouchesNothing) {
    const Refusal& c = GetParam();
    std::string says = c.says;
    // The path is evaluated by Lua with the same globals the snippet uses, so the expected text
    // holds the path as the script spelled it, with its `..` or link name, not the resolved
    // target.
    if (*c.path != '\0') {
        ASSERT_TRUE(Run(std::string("shown = ") + c.path));
        // 6 is the length of "{PATH}". A row with a `path` must have the placeholder in `says`: if
        // find returned npos, replace would throw. Only the first occurrence is filled in.
        says.replace(says.find("{PATH}"), 6, String("shown"));
    }
    // Even a refused call could have truncated, renamed or deleted something before it failed, so
    // the folders are recorded right before the snippet runs.
    const auto dataBefore = Snapshot(dir.path() / "data");
    const auto packageBefore = Snapshot(dir.path() / "package");
    auto [ok, msg] = Try(c.code);
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "snippet:1: " + says);
    EXPECT_EQ(Snapshot(dir.path() / "outside"), outsideBefore);
    EXPECT_EQ(Snapshot(dir.path() / "data"), dataBefore);
    EXPECT_EQ(Snapshot(dir.path() / "package"), packageBefore);
}

// The cases cover plain paths, `..`, links, malformed paths, writes to the package, and the
// functions besides io.open. In data/none/../../outside the first `..` cancels the missing folder
// and the second leaves data, so a missing part must not stop the check. The C++ `\\0` reaches Lua
// as `\0`, a NUL at which C file functions would stop and see just own.txt. The two rename cases
// put the bad path once in each argument, so both ends are checked. The last argument turns each
// name into a test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Files, ScriptEnvRefusal,
    ::testing::Values(
        Refusal{"OpenOutside", "io.open(OUT .. '/secret.txt')", "io.open: '{PATH}' is outside the game's folders",
                "OUT .. '/secret.txt'"},
        Refusal{"OpenSystemFile", "io.open('/etc/passwd')", "io.open: '/etc/passwd' is outside the game's folders",
                ""},
        Refusal{"DotDotLeavesTheFolder", "io.open(DATA .. '/../outside/secret.txt')",
                "io.open: '{PATH}' is outside the game's folders", "DATA .. '/../outside/secret.txt'"},
        Refusal{"DotDotBelowAMissingFolder", "io.open(DATA .. '/none/../../outside/secret.txt')",
                "io.open: '{PATH}' is outside the game's folders", "DATA .. '/none/../../outside/secret.txt'"},
        Refusal{"FolderLinkLeadsOut", "io.open(DATA .. '/out_link/secret.txt')",
                "io.open: '{PATH}' is outside the game's folders", "DATA .. '/out_link/secret.txt'"},
        Refusal{"FileLinkLeadsOut", "io.open(DATA .. '/secret_link', 'w')",
                "io.open: '{PATH}' is outside the game's folders", "DATA .. '/secret_link'"},
        Refusal{"BrokenLinkWouldPlantAFile", "io.open(DATA .. '/broken', 'w')", "io.open: '{PATH}' is a broken link",
                "DATA .. '/broken'"},
        Refusal{"RelativePathFromTheWorkingFolder", "io.open('secret.txt')",
                "io.open: 'secret.txt' is outside the game's folders", ""},
        Refusal{"NulByteCutsThePath", "io.open(DATA .. '/own.txt\\0/etc/passwd')",
                "io.open: the path holds a NUL byte", ""},
        Refusal{"EmptyPath", "io.open('')", "io.open: '' cannot be resolved to a file of the game's folders", ""},
        Refusal{"TheFolderItself", "os.remove(CACHE)", "os.remove: '{PATH}' is outside the game's folders",
                "CACHE"},
        Refusal{"WriteIntoThePackage", "io.open(PKG .. '/new.txt', 'w')",
                "io.open: '{PATH}' is in the read-only data folder", "PKG .. '/new.txt'"},
        Refusal{"UpdateInThePackage", "io.open(PKG .. '/readme.txt', 'r+')",
                "io.open: '{PATH}' is in the read-only data folder", "PKG .. '/readme.txt'"},
        Refusal{"RemoveInThePackage", "os.remove(PKG .. '/readme.txt')",
                "os.remove: '{PATH}' is in the read-only data folder", "PKG .. '/readme.txt'"},
        Refusal{"LinesOutside", "for l in io.lines(OUT .. '/secret.txt') do end",
                "io.lines: '{PATH}' is outside the game's folders", "OUT .. '/secret.txt'"},
        Refusal{"InputOutside", "io.input(OUT .. '/secret.txt')", "io.input: '{PATH}' is outside the game's folders",
                "OUT .. '/secret.txt'"},
        Refusal{"OutputOutside", "io.output(OUT .. '/new.txt')", "io.output: '{PATH}' is outside the game's folders",
                "OUT .. '/new.txt'"},
        Refusal{"RemoveOutside", "os.remove(OUT .. '/secret.txt')",
                "os.remove: '{PATH}' is outside the game's folders", "OUT .. '/secret.txt'"},
        Refusal{"RenameOut", "os.rename(DATA .. '/own.txt', OUT .. '/moved.txt')",
                "os.rename: '{PATH}' is outside the game's folders", "OUT .. '/moved.txt'"},
        Refusal{"RenameIn", "os.rename(OUT .. '/secret.txt', DATA .. '/stolen.txt')",
                "os.rename: '{PATH}' is outside the game's folders", "OUT .. '/secret.txt'"},
        Refusal{"RemoveThroughALink", "os.remove(DATA .. '/out_link/secret.txt')",
                "os.remove: '{PATH}' is outside the game's folders", "DATA .. '/out_link/secret.txt'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptEnv, FilesInTheGameFoldersWork) {
    // Results that the C++ side checks are left in globals, since locals vanish with the chunk.
    // The script puts the default streams back to io.stdout and io.stdin, so no closed file stays
    // behind as a default.
    ASSERT_TRUE(Run(R"(
        local f = assert(io.open(DATA .. '/save.txt', 'w'))
        f:write('level 3\n', 'gold 10\n')
        f:close()
        local lines = {}
        for l in io.lines(DATA .. '/save.txt') do lines[#lines + 1] = l end
        joined = table.concat(lines, '|')
        assert(os.rename(DATA .. '/save.txt', CACHE .. '/save.txt'))
        local g = assert(io.open(CACHE .. '/save.txt', 'a+'))
        g:write('hp 5\n')
        g:seek('set')
        moved = g:read('a')
        g:close()
        packed = assert(io.open(PKG .. '/readme.txt')):read('a')
        viaLink = assert(io.open(DATA .. '/in_link')):read('a')
        viaDotDot = assert(io.open(DATA .. '/none/../own.txt')):read('a')
        io.output(CACHE .. '/out.txt')
        io.write('written')
        io.close()
        io.output(io.stdout)
        io.input(CACHE .. '/out.txt')
        back = io.read('a')
        io.input():close()
        io.input(io.stdin)
        removed = os.remove(CACHE .. '/out.txt')
        missing, why = io.open(DATA .. '/never.txt')
        tmp = os.tmpname()
        local t = assert(io.open(tmp, 'w'))
        t:write('t')
        t:close()
        removedTmp = os.remove(tmp)
    )"));
    EXPECT_EQ(String("joined"), "level 3|gold 10");
    // Mode a+ appends at the end, and seek('set') returns to the start before the read. The old
    // two lines followed by the new one show that the rename carried the content from data to
    // cache.
    EXPECT_EQ(String("moved"), "level 3\ngold 10\nhp 5\n");
    EXPECT_EQ(String("packed"), "packed");
    EXPECT_EQ(String("viaLink"), "own");
    // The folder `none` does not exist, so on POSIX the system itself would fail to open the path
    // as written. Reading "own" shows that the path is resolved first and the resolved one is
    // opened.
    EXPECT_EQ(String("viaDotDot"), "own");
    EXPECT_EQ(String("back"), "written");
    EXPECT_TRUE(Bool("removed"));
    // A missing file inside an allowed folder is an ordinary failure: io.open returns nil and a
    // message, as in standard Lua, and raises nothing. Only refused paths raise.
    EXPECT_EQ(Type("missing"), "nil");
    EXPECT_NE(String("why").find("No such file or directory"), std::string::npos) << String("why");
    // The temporary name has to lie in an allowed folder, or the script could not open and remove
    // it with the confined functions.
    EXPECT_EQ(fs::path(String("tmp")).parent_path(), dir.path() / "cache");
    EXPECT_TRUE(Bool("removedTmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "cache/out.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "cache/save.txt"));
    EXPECT_EQ(Snapshot(dir.path() / "outside"), outsideBefore);
}

TEST_F(ScriptEnv, TmpnameMakesTheCacheFolderWhenItIsMissing) {
    // SetUp created the folder, so it is removed to show that os.tmpname makes it again.
    fs::remove_all(dir.path() / "cache");
    ASSERT_TRUE(Run("tmp = os.tmpname()"));
    EXPECT_EQ(fs::path(String("tmp")).parent_path(), dir.path() / "cache");
    // os.tmpname must create the file as well as return a name for it.
    EXPECT_TRUE(fs::is_regular_file(String("tmp")));
}

// What is absent stays absent under every name a script could look it up by.
TEST_F(ScriptEnv, ProcessesEnvironmentFileLoadersAndDebugAccessAreAbsent) {
    // The plain names come first, then other routes to the same functions: package.loaded,
    // require, and the string metatable, whose __index is the string library table.
    const char* absent[] = {
        "io.popen",         "io.tmpfile",          "os.execute",          "os.exit",
        "os.getenv",        "os.setlocale",        "dofile",              "loadfile",
        "string.dump",      "package.loadlib",     "package.searchpath",  "debug.getinfo",
        "debug.getlocal",   "debug.getupvalue",    "debug.setupvalue",    "debug.upvaluejoin",
        "debug.getmetatable", "debug.setmetatable", "debug.getregistry",  "debug.sethook",
        "debug.debug",      "package.loaded.io.popen", "package.loaded.os.execute",
        "package.loaded.debug.getupvalue", "require('os').getenv", "require('debug').getregistry",
        "getmetatable('').__index.dump",
    };
    for (const char* name : absent) {
        // The run itself must succeed. Indexing a missing table would raise, so this also shows
        // that io, os, debug and package still exist and only the listed entries are gone.
        ASSERT_TRUE(Run(std::string("v = ") + name)) << name;
        EXPECT_EQ(Type("v"), "nil") << name;
    }
    ASSERT_TRUE(Run(R"(
        local keys = {}
        for k in pairs(debug) do keys[#keys + 1] = k end
        debugKeys = table.concat(keys, ',')
        searchers = #package.searchers
        paths = package.path .. '|' .. package.cpath
        same = package.loaded.io == io and package.loaded.os == os and package.loaded.debug == debug
    )"));
    // Only one key is expected, so the unspecified order of pairs cannot affect the joined string.
    EXPECT_EQ(String("debugKeys"), "traceback");
    EXPECT_EQ(Integer("searchers"), 1);  // package.preload only, until the host adds its loader
    EXPECT_EQ(String("paths"), "|");
    // The loaded libraries are the very same tables as the globals, so what is removed from one is
    // gone from the other.
    EXPECT_TRUE(Bool("same"));
}

TEST_F(ScriptEnv, TheClockTheStreamsAndTheLanguageStay) {
    ASSERT_TRUE(Run(R"(
        kinds = table.concat({type(os.time()), type(os.clock()), type(os.date('%Y')),
                              type(os.difftime(2, 1)), io.type(io.stdout), type(print),
                              type(collectgarbage('count')), type(coroutine.wrap), type(utf8.char),
                              type(math.floor), type(table.concat), type(debug.traceback())}, ',')
        io.stdout:write('')
    )"));
    // The names follow the order of the table in the script. io.type gives "file" for an open
    // handle, and the last entry is "string" because debug.traceback is called there, not just
    // looked up.
    EXPECT_EQ(String("kinds"),
              "number,number,string,number,file,function,number,function,function,function,function,string");
}

TEST_F(ScriptEnv, LoadTakesTextChunksOnly) {
    Global("BIN", BinaryChunk());
    // Binary code is offered in three ways: with the default mode, with mode 'b' asked for, and
    // through a reader function that returns the chunk once and then nil to mark its end.
    ASSERT_TRUE(Run(R"(
        f1, e1 = load(BIN)
        f2, e2 = load(BIN, 'x', 'b')
        local sent = false
        f3, e3 = load(function() if sent then return nil end sent = true return BIN end)
        text = load('return x + 1', 'chunk', 'b', {x = 41})()
        plain = load('return 7')()
    )"));
    for (const char* f : {"f1", "f2", "f3"}) EXPECT_EQ(Type(f), "nil") << f;
    // All three messages name mode 't', even for the call that asked for 'b', so a script cannot
    // choose the mode for itself.
    for (const char* e : {"e1", "e2", "e3"})
        EXPECT_NE(String(e).find("attempt to load a binary chunk (mode is 't')"), std::string::npos) << String(e);
    // Text loads although the script passed mode 'b', and the environment argument still works: x
    // is 41, so the chunk returns 42.
    EXPECT_EQ(Integer("text"), 42);
    EXPECT_EQ(Integer("plain"), 7);
}

TEST_F(ScriptEnv, TheHostsModuleLoaderTakesTextOnly) {
    const std::string bin = BinaryChunk();
    // The callback gets the module name with dots turned into slashes: require('text.mod') asks
    // for "text/mod". It captures bin by value and so does not depend on the local variable's
    // lifetime.
    state().SetModuleSource([bin](const std::string& path) -> std::optional<std::string> {
        if (path == "bin/mod") return bin;
        if (path == "text/mod") return std::string("return 'text module'");
        return std::nullopt;
    });
    ASSERT_TRUE(Run("t = require('text.mod')"));
    EXPECT_EQ(String("t"), "text module");
    auto [ok, msg] = Try("require('bin.mod')");
    EXPECT_FALSE(ok);
    // A search is used here because require puts its own text around the loader's message.
    EXPECT_NE(msg.find("attempt to load a binary chunk (mode is 't')"), std::string::npos) << msg;
}

TEST_F(ScriptEnv, TheSummaryNamesTheFolders) {
    const std::string s = engine::lua::ScriptLibrariesSummary();
    // The summary has to show the folders configured in SetUp, not the defaults.
    for (const std::string& folder : {dir.str() + "/data", dir.str() + "/cache", dir.str() + "/package"})
        EXPECT_NE(s.find(folder), std::string::npos) << s;
}

}  // namespace
