// Downloaded scripts do not reach the machine: each attempt runs as lua/boot's main through the
// real start-up (configuration, update against a loopback server, the Lua host, the boot) and is
// refused with a clear error, with nothing outside the game's folders touched; what the game's
// scripts do in their own folders still works.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include "app/startup/game_main.h"
#include "app/startup/tests/startup_fixture.h"
#include "engine/lua/state.h"
#include "testing/log_capture.h"

namespace {

namespace fs = std::filesystem;
using QM::GameMain;

// Maps each path below `root` to its contents, so comparing two maps shows a file that was added,
// removed, renamed or rewritten. The iterator lists a link to a folder but does not descend into
// it.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        // The link test comes first because is_regular_file() follows links and would read the
        // target's contents. Folders keep an entry too, so even a new empty folder changes the
        // map.
        if (e.is_symlink() || !e.is_regular_file()) {
            files[rel] = "<not a file>";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        files[rel] = ss.str();
    }
    return files;
}

// The demo's package at the version it ships (nothing to download), a folder outside the game's
// folders with a file and a script in it, and a link to it from the writable data folder.
class ConfinedBoot : public qmtest::StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        UseDemoStores();
        // UseDemoStores() has just changed package_ to "built/package"; built any earlier, this
        // path would name the fixture's small package.
        const std::string package = dir.str() + "/" + package_;
        engine::Application::SetDataPath(package);
        engine::Application::SetTemporaryCachePath(dir.str() + "/cache");
        // The server has to exist before the answer and the configuration are written, since both
        // carry its address.
        server = std::make_unique<qmtest::HttpServer>();
        server->ServeFolder(dir.path() / "built");
        const std::string answer =
            R"({"MainCfgVersion":1,"SubCfgVersion":1,"Url":")" + server->BaseUrl() + R"(server/"})";
        // Each variant gets the same answer, so the test does not depend on which one the start-up
        // selects.
        for (const char* v : {"old", "SD", "HD"}) server->SetBody(std::string("version-Android-demo-") + v, answer);
        WriteConfigFor(server->Port());
        dir.Write("outside/keep.txt", "keep");
        dir.Write("outside/code.lua", "ran_from_outside = true return true");
        // The link's own path lies below the data folder and only its target is outside, so a
        // check of the path's text alone would let it through.
        fs::create_symlink(dir.path() / "outside", dir.path() / "data/out_link");
        // The chunk lies where scripts may read, so opening it works and the refusal has to come
        // from load().
        WriteBinaryChunk(dir.path() / "data/chunk.bin");
        // Taken after both outside files are written, or they would count as changes made by the
        // script.
        outsideBefore_ = Snapshot(dir.path() / "outside");
    }

    // Boots the game with `body` as main's body; OUT names the outside folder, DATA, CACHE and
    // PKG the folders the surface hands the scripts.
    GameMain* Boot(const std::string& body) {
        const std::string boot =
            "OUT = '" + dir.str() + "/outside' DATA = engine.Application.persistentDataPath "
            "CACHE = engine.Application.temporaryCachePath PKG = engine.Application.dataPath\n"
            "function main() " + body + " end\n";
        // Written before GameMain exists, because the start-up loads lua/boot from the package.
        WritePackage("Resources/lua/boot.lua", boot);
        GameMain* gm = engine::GameObject::Create("GameMain")->AddComponent<GameMain>();
        // The loopback server answers on its own threads: give it real time between frames.
        for (int i = 0; i < 20000 && gm->luaHost() == nullptr; ++i) {
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // When the frames run out, the component is returned without a host. Callers therefore
        // assert luaHost() before they use LuaGlobal, which dereferences it.
        return gm;
    }
    // A global as text: strings as they are, booleans as true/false, anything else its type.
    std::string LuaGlobal(GameMain* gm, const char* name) {
        lua_State* L = gm->luaHost()->L();
        lua_getglobal(L, name);
        // lua_isstring is also true for numbers, so a number comes back as its text. A global that
        // was never set gives "nil".
        std::string v = lua_isstring(L, -1)    ? lua_tostring(L, -1)
                        : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                               : luaL_typename(L, -1);
        // The pointer from lua_tostring is only sure to be valid while the value is on the stack,
        // so the text is copied into v before this pop.
        lua_pop(L, 1);
        return v;
    }
    // Compiles in a separate plain state, so the chunk comes from the same Lua library the test
    // links and does not need string.dump, which the game's scripts lack. If it ever ran, it would
    // set ran_binary.
    static void WriteBinaryChunk(const fs::path& to) {
        lua_State* L = luaL_newstate();
        luaL_loadstring(L, "ran_binary = true");
        std::string out;
        // lua_dump may hand over the chunk in several pieces, so the writer appends. Its 0 means
        // "go on"; the last argument 0 keeps the debug information.
        lua_dump(
            L,
            [](lua_State*, const void* p, std::size_t n, void* ud) {
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &out, 0);
        lua_close(L);
        std::ofstream(to, std::ios::binary) << out;
    }

    std::map<std::string, std::string> outsideBefore_;
};

// One refused call. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct Attempt {
    const char* name;
    const char* body;  // main's body
    const char* says;  // the error after "lua/boot:2: "; {OUT}, {DATA}, {PKG} stand for the folders
};
// GoogleTest finds this overload by argument type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const Attempt& a, std::ostream* os) {
    *os << a.name;
}

class ConfinedBootAttempt : public ConfinedBoot, public ::testing::WithParamInterface<Attempt> {};

TEST_P(ConfinedBootAttempt, IsRefusedWithAClearErrorAndTouchesNothingOutside) {
    const Attempt& a = GetParam();
    // Starts before the boot, because the error is logged while Boot() is still stepping frames.
    qmtest::LogCapture cap;
    GameMain* gm = Boot(a.body);
    ASSERT_NE(gm->luaHost(), nullptr);
    // The host exists although main failed: bootError() gives only the general text, and the Lua
    // message has to be looked up in the log.
    EXPECT_EQ(gm->bootError(), "lua/boot: main raised an error (see the log)");
    std::string says = std::string("lua/boot:2: ") + a.says;
    // Replaces the first occurrence of each token, which is enough for rows that name one folder
    // once. With OUT, "{OUT}/keep.txt" becomes the temporary folder's path followed by
    // "/outside/keep.txt".
    for (auto [token, folder] : {std::pair{"{OUT}", dir.str() + "/outside"}, std::pair{"{DATA}", dir.str() + "/data"},
                                 std::pair{"{PKG}", dir.str() + "/" + package_}})
        if (auto at = says.find(token); at != std::string::npos) says.replace(at, std::string_view(token).size(), folder);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, says)) << says;
    EXPECT_EQ(Snapshot(dir.path() / "outside"), outsideBefore_);
    // code.lua and chunk.bin each set one of these globals when run, so "nil" for both shows that
    // neither was executed.
    for (const char* flag : {"ran_from_outside", "ran_binary"}) EXPECT_EQ(LuaGlobal(gm, flag), "nil") << flag;
    // The file ReadPasswd asks for does exist, so its refusal is not just a missing file.
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// Refused paths are expected as the script wrote them, with ".." and links unresolved. Functions
// the scripts are not given fail as calls of nil: Lua says "field" for a table's member, as in
// os.execute, and "global" for a bare name such as dofile.
INSTANTIATE_TEST_SUITE_P(
    Attempts, ConfinedBootAttempt,
    ::testing::Values(
        Attempt{"ReadPasswd", "io.open('/etc/passwd')", "io.open: '/etc/passwd' is outside the game's folders"},
        Attempt{"RemoveOutside", "os.remove(OUT .. '/keep.txt')",
                "os.remove: '{OUT}/keep.txt' is outside the game's folders"},
        Attempt{"RemoveThroughDotDot", "os.remove(DATA .. '/../outside/keep.txt')",
                "os.remove: '{DATA}/../outside/keep.txt' is outside the game's folders"},
        Attempt{"OverwriteThroughALink", "io.open(DATA .. '/out_link/keep.txt', 'w')",
                "io.open: '{DATA}/out_link/keep.txt' is outside the game's folders"},
        Attempt{"OutputOutside", "io.output(OUT .. '/new.txt')",
                "io.output: '{OUT}/new.txt' is outside the game's folders"},
        Attempt{"RenameOut", "os.rename(DATA .. '/chunk.bin', OUT .. '/chunk.bin')",
                "os.rename: '{OUT}/chunk.bin' is outside the game's folders"},
        Attempt{"WriteIntoThePackage", "io.open(PKG .. '/planted.lua', 'w')",
                "io.open: '{PKG}/planted.lua' is in the read-only data folder"},
        Attempt{"Execute", "os.execute('touch ' .. OUT .. '/ran')", "attempt to call a nil value (field 'execute')"},
        Attempt{"Popen", "io.popen('id')", "attempt to call a nil value (field 'popen')"},
        Attempt{"PopenThroughPackageLoaded", "package.loaded.io.popen('id')",
                "attempt to call a nil value (field 'popen')"},
        Attempt{"Exit", "os.exit(3)", "attempt to call a nil value (field 'exit')"},
        Attempt{"Getenv", "os.getenv('HOME')", "attempt to call a nil value (field 'getenv')"},
        Attempt{"Tmpfile", "io.tmpfile()", "attempt to call a nil value (field 'tmpfile')"},
        Attempt{"Dofile", "dofile(OUT .. '/code.lua')", "attempt to call a nil value (global 'dofile')"},
        Attempt{"Loadfile", "loadfile(OUT .. '/code.lua')", "attempt to call a nil value (global 'loadfile')"},
        Attempt{"RequireOnAScriptSetPath", "package.path = OUT .. '/?.lua' require('code')",
                "module 'code' not found:"},
        Attempt{"Loadlib", "package.loadlib('libc.so.6', 'system')", "attempt to call a nil value (field 'loadlib')"},
        Attempt{"Searchpath", "package.searchpath('passwd', '/etc/?')",
                "attempt to call a nil value (field 'searchpath')"},
        Attempt{"LoadABinaryChunk",
                "local f = assert(io.open(DATA .. '/chunk.bin', 'rb')) local b = f:read('a') f:close() "
                "assert(load(b))()",
                "attempt to load a binary chunk (mode is 't')"},
        Attempt{"Dump", "load(string.dump(function() end))", "attempt to call a nil value (field 'dump')"},
        Attempt{"SetUpvalue", "debug.setupvalue(getmetatable, 1, {})",
                "attempt to call a nil value (field 'setupvalue')"},
        Attempt{"GetMetatable", "debug.getmetatable(QM.GameMain)",
                "attempt to call a nil value (field 'getmetatable')"},
        Attempt{"GetRegistry", "debug.getregistry()", "attempt to call a nil value (field 'getregistry')"},
        Attempt{"SetHook", "debug.sethook(print, 'l')", "attempt to call a nil value (field 'sethook')"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the game's scripts do with their own files, and the one log line of what they were given.
TEST_F(ConfinedBoot, TheScriptsOwnFilesWorkAndTheLogSaysWhatTheyGet) {
    qmtest::LogCapture cap;
    // Each step is wrapped in assert or feeds a global checked below, so a refused call shows up
    // in bootError() or in a wrong value.
    GameMain* gm = Boot(R"(
        local f = assert(io.open(DATA .. '/save.txt', 'w')) f:write('slot 1') f:close()
        assert(os.rename(DATA .. '/save.txt', DATA .. '/save.bak'))
        local lines = {} for l in io.lines(DATA .. '/save.bak') do lines[#lines + 1] = l end
        saved = lines[1]
        local t = os.tmpname() local g = assert(io.open(t, 'w')) g:write('tmp') g:close()
        tmpInCache = t:sub(1, #CACHE + 1) == CACHE .. '/'
        assert(os.remove(t))
        config = assert(io.open(PKG .. '/config')):read('a')
        clock = type(os.time()) .. type(os.clock()) .. type(os.date('%H')) .. type(os.difftime(1, 0))
    )");
    ASSERT_NE(gm->luaHost(), nullptr);
    EXPECT_EQ(gm->bootError(), "");
    EXPECT_EQ(LuaGlobal(gm, "saved"), "slot 1");
    // The script compares the name's first #CACHE + 1 characters with CACHE plus "/", so a sibling
    // folder such as "cache2" would not pass.
    EXPECT_EQ(LuaGlobal(gm, "tmpInCache"), "true");
    EXPECT_NE(LuaGlobal(gm, "config").find("\"Tag\""), std::string::npos);
    // The four type names joined: time, clock and difftime give numbers, date gives a string.
    EXPECT_EQ(LuaGlobal(gm, "clock"), "numbernumberstringnumber");
    // Read from disk by the test itself, which confirms that the rename took effect under the real
    // data folder.
    EXPECT_EQ(dir.Read("data/save.bak"), "slot 1");
    EXPECT_EQ(Snapshot(dir.path() / "outside"), outsideBefore_);
    const std::string given = "[Lua] the scripts get the language";
    int lines = 0;
    // rfind with position 0 matches only at the start of the message, and each match adds 1 to the
    // count.
    for (const auto& m : cap.Messages()) lines += m.rfind(given, 0) == 0;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Info, "files below persistentDataPath " + dir.str() + "/data"));
}

}  // namespace
