// The three programs as a user meets them: started as processes with real folders, a real
// loopback server and real signals; each case checks the exit status and the one line it gives.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/tests/component_classes.h"
#include "app/startup/tests/reach_snippets.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

struct Proc {
    pid_t pid = -1;
    fs::path out, err;
};

struct Ended {
    int status = -1;  // exit status, 128 + signal when killed by one, -1 when it had to be killed
    std::string out, err;
    // The last line written to stderr.
    std::string LastErrorLine() const {
        std::string s = err;
        while (!s.empty() && s.back() == '\n') s.pop_back();
        auto at = s.rfind('\n');
        return at == std::string::npos ? s : s.substr(at + 1);
    }
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts a program in `dir` (also its working folder) with stdout and stderr in files there.
Proc Start(const std::vector<std::string>& argv, const fs::path& dir, const std::string& tag, const Env& env = {}) {
    Proc p;
    p.out = dir / (tag + ".out");
    p.err = dir / (tag + ".err");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        int o = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    p.pid = pid;
    return p;
}

Ended Wait(Proc& p, double seconds) {
    Ended e;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int st = 0;
    for (;;) {
        pid_t r = ::waitpid(p.pid, &st, WNOHANG);
        if (r == p.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, &st, 0);
            st = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (st != -1) e.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    e.out = ReadText(p.out);
    e.err = ReadText(p.err);
    p.pid = -1;
    return e;
}

Ended RunProgram(const std::vector<std::string>& argv, const fs::path& dir, const std::string& tag, double seconds,
          const Env& env = {}) {
    Proc p = Start(argv, dir, tag, env);
    return Wait(p, seconds);
}

int LineCount(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Waits until a file holds a line (the devserver's port file); empty after the time.
std::string WaitForLine(const fs::path& file, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        auto text = ReadText(file);
        if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// ---- every program: --help ----

class HelpTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HelpTest, PrintsTheUsageAndExitsZero) {
    qmtest::TempDir dir;
    auto e = RunProgram({GetParam(), "--help"}, dir.path(), "help", 60);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("usage:"), std::string::npos) << e.out;
    EXPECT_EQ(e.err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpTest, ::testing::Values(QM_CLIENT_BIN, QM_PACK_BIN, QM_DEVSERVER_BIN),
                         [](const auto& info) {
                             std::string n = fs::path(info.param).filename().string();
                             return n == "qm-client" ? "Client" : n == "qm-pack" ? "Pack" : "Devserver";
                         });

// ---- qm-client ----

TEST(ClientOptions, PackageWithoutAValueSaysSo) {
    qmtest::TempDir dir;
    auto e = RunProgram({QM_CLIENT_BIN, "--package"}, dir.path(), "c", 60);
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find("option --package needs a folder"), std::string::npos) << e.err;
    EXPECT_EQ(LineCount(e.err), 1) << e.err;
}

struct BadOption {
    std::vector<std::string> args;
    const char* says;
};

// Every device and clock option checks its value before anything starts.
TEST(ClientOptions, BadDeviceAndClockValuesExitTwoWithOneLine) {
    qmtest::TempDir dir;
    const BadOption cases[] = {
        {{"--fixed-step", "0"}, "--fixed-step needs seconds above 0 and at most 1"},
        {{"--fixed-step", "fast"}, "--fixed-step needs seconds above 0 and at most 1"},
        {{"--screen", "1280"}, "--screen needs WIDTHxHEIGHT"},
        {{"--screen", "0x720"}, "--screen needs WIDTHxHEIGHT"},
        {{"--dpi", "-3"}, "--dpi needs a number above 0"},
        {{"--platform", "Linux"}, "--platform needs Android, iOS or Windows"},
        {{"--platform"}, "option --platform needs a platform word"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> cmd = {QM_CLIENT_BIN, "--package", std::string(QM_SOURCE_DIR) + "/demo/package",
                                        "--data", dir.str() + "/data"};
        cmd.insert(cmd.end(), c.args.begin(), c.args.end());
        auto e = RunProgram(cmd, dir.path(), "c", 60);
        EXPECT_EQ(e.status, 2) << c.args[0];
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
        EXPECT_EQ(LineCount(e.err), 1) << e.err;
    }
}

// The demo packed by qm-pack, served by qm-devserver at the version the package ships (nothing to
// download), so the scripts start within a second or two.
class ClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work_ = new qmtest::TempDir();
        auto packed = RunProgram({QM_PACK_BIN, std::string(QM_SOURCE_DIR) + "/demo", work_->str() + "/built"},
                          work_->path(), "pack", 120);
        ASSERT_EQ(packed.status, 0) << packed.err;
        server_ = Start({QM_DEVSERVER_BIN, "--store", work_->str() + "/built/server", "--main-version", "1",
                         "--sub-version", "1", "--port-file", work_->str() + "/port"},
                        work_->path(), "server");
        port_ = WaitForLine(work_->path() / "port", 60);
        ASSERT_FALSE(port_.empty()) << ReadText(work_->path() / "server.err");
    }
    static void TearDownTestSuite() {
        if (server_.pid > 0) {
            ::kill(server_.pid, SIGTERM);
            Wait(server_, 10);
        }
        delete work_;
        work_ = nullptr;
    }

    // A package of this test: the demo's, with the given lua/boot (none: no lua/boot at all), and
    // a writable configuration naming the given version server.
    void MakeGame(const std::optional<std::string>& boot, const std::string& versionUrl = {}) {
        fs::copy(work_->path() / "built/package", dir.path() / "package", fs::copy_options::recursive);
        fs::remove(dir.path() / "package/Resources/lua/boot.lua");
        if (boot) dir.Write("package/Resources/lua/boot.lua", *boot);
        std::string url = versionUrl.empty() ? "http://127.0.0.1:" + port_ + "/" : versionUrl;
        dir.Write("data/config", R"({"VersionUrls":[")" + url + R"("],"Tag":"demo","SdkLogin":false})");
    }
    std::vector<std::string> Client(const std::string& limit, const std::string& value) const {
        return {QM_CLIENT_BIN, "--package", dir.str() + "/package", "--data", dir.str() + "/data", limit, value};
    }

    static qmtest::TempDir* work_;
    static Proc server_;
    static std::string port_;
    qmtest::TempDir dir;
};

qmtest::TempDir* ClientTest::work_ = nullptr;
Proc ClientTest::server_;
std::string ClientTest::port_;

struct ExitCase {
    const char* name;
    std::optional<std::string> boot;
    bool deadVersionServer;
    int status;
    const char* lastLine;  // of stderr; empty for a clean run
};
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ClientExitTest : public ClientTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ClientExitTest, ExitsWithItsStatusAndOneLine) {
    const auto& c = GetParam();
    MakeGame(c.boot, c.deadVersionServer ? "http://127.0.0.1:9/" : "");
    auto e = RunProgram(Client("--seconds", c.status == 0 ? "6" : "60"), dir.path(), "client", 120);
    EXPECT_EQ(e.status, c.status) << e.err;
    if (c.status == 0) {
        EXPECT_NE(e.out.find("[boot] main ran"), std::string::npos) << e.out << e.err;
    } else {
        EXPECT_EQ(e.LastErrorLine(), std::string("qm-client: ") + c.lastLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClientExitTest,
    ::testing::Values(
        ExitCase{"HealthyRunToItsTimeLimit", "function main() print('[boot] main ran') end", false, 0, ""},
        ExitCase{"BootDoesNotLoad", "this is not lua", false, 4, "lua/boot did not load (see the log)"},
        ExitCase{"BootRaisesWhileLoading", "error('no')", false, 4, "lua/boot did not load (see the log)"},
        ExitCase{"BootHasNoMain", "x = 1", false, 4, "lua/boot has no global function main"},
        ExitCase{"MainRaises", "function main() error('broken') end", false, 4,
                 "lua/boot: main raised an error (see the log)"},
        ExitCase{"UpdateGaveUp", "function main() end", true, 5,
                 "the update gave up after repeated failures (see the log)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a fixed step the run is unpaced and counted in game time: 3 game seconds at 0.0625 s are
// exactly 48 frames, whatever the machine; the device reports what the command line says.
TEST_F(ClientTest, FixedStepRunsUnpacedAndTheDeviceReportsTheCommandLine) {
    MakeGame("function main() print('[boot] main ran') end");
    auto cmd = Client("--seconds", "3");
    for (const char* a : {"--fixed-step", "0.0625", "--screen", "1920x1080", "--dpi", "440", "--platform", "iOS"})
        cmd.emplace_back(a);
    auto e = RunProgram(cmd, dir.path(), "client", 120);
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("[qm-client] device: platform iOS, screen 1920x1080 at 440 dpi; clock: fixed step 0.0625 s, "
                         "unpaced"),
              std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("[qm-client] 48 frames in 3.00 s"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("frame time median"), std::string::npos) << e.out;
}

// Without a built-in lua/boot nothing is searched elsewhere: a lua/boot.lua in the working folder
// or on LUA_PATH does not run, and require finds no C modules.
TEST_F(ClientTest, ModulesComeOnlyFromTheBuiltInResources) {
    MakeGame(std::nullopt);
    dir.Write("lua/boot.lua", "print('[boot] FROM-CWD') function main() end");
    dir.Write("lp/lua/boot.lua", "print('[boot] FROM-LUA-PATH') function main() end");
    const std::string path = dir.str() + "/lp/?.lua;;";
    auto e = RunProgram(Client("--seconds", "60"), dir.path(), "client", 120,
                 {{"LUA_PATH", path}, {"LUA_PATH_5_3", path}, {"LUA_CPATH", dir.str() + "/?.so"}});
    EXPECT_EQ(e.status, 4) << e.err;
    EXPECT_EQ(e.out.find("FROM-"), std::string::npos) << e.out;
    EXPECT_EQ(e.LastErrorLine(), "qm-client: lua/boot did not load (see the log)");
}

// One client per data folder: a second one is refused with one line; the first ends by SIGTERM
// with 128 + 15.
TEST_F(ClientTest, ASecondClientOnTheDataFolderIsRefused) {
    MakeGame("function main() end");
    Proc first = Start(Client("--seconds", "120"), dir.path(), "first");
    // The lock is held once the first has started: try it ourselves until it is taken.
    bool held = false;
    for (int i = 0; i < 3000 && !held; ++i) {
        int fd = ::open((dir.path() / "data/.qm-client.lock").c_str(), O_RDWR);
        if (fd >= 0) {
            held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
        }
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(held);
    auto second = RunProgram(Client("--seconds", "3"), dir.path(), "second", 60);
    EXPECT_EQ(second.status, 3) << second.err;
    EXPECT_EQ(LineCount(second.err), 1) << second.err;
    EXPECT_EQ(second.LastErrorLine(),
              "qm-client: the data folder " + dir.str() + "/data is in use by another qm-client");
    ::kill(first.pid, SIGTERM);
    auto e = Wait(first, 30);
    EXPECT_EQ(e.status, 128 + SIGTERM) << e.err;
    EXPECT_EQ(e.LastErrorLine(), "qm-client: ended by signal 15 (TERM)");
}

// Through the real start-up, the boot script adds each component class of the lists once: all
// are added but the refused ones, which say why.
TEST_F(ClientTest, TheBootScriptAddsEachComponentClassOnce) {
    const auto classes = qmtest::RegisteredComponentClasses();
    ASSERT_FALSE(classes.empty());
    MakeGame("function main()\n" + qmtest::AddEachComponentSnippet(classes) +
             "\nfor line in string.gmatch(report, '[^\\n]+') do print('[boot] ' .. line) end\n"
             "print('[boot] report done')\nend\n");
    auto e = RunProgram(Client("--seconds", "3"), dir.path(), "client", 120);
    ASSERT_EQ(e.status, 0) << e.err;
    ASSERT_NE(e.out.find("[boot] report done"), std::string::npos) << e.out << e.err;
    std::string report;
    std::istringstream lines(e.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("[boot] ") || line == "[boot] report done") continue;
        if (!report.empty()) report += '\n';
        report += line.substr(7);
    }
    EXPECT_EQ(report, qmtest::ExpectedReport(classes));
}

// Through the real start-up, each reach snippet runs from the boot script and reports itself.
TEST_F(ClientTest, TheBootScriptReachesEachItem) {
    std::string boot = "function main()\n";
    for (const auto& s : qmtest::ReachSnippets()) {
        boot += std::string("local ok, err = pcall(function()\n") + s.code + "\nend)\n";
        boot += std::string("print('[boot] ") + s.name + " ' .. (ok and 'ok' or tostring(err)))\n";
    }
    boot += "end\n";
    MakeGame(boot);
    auto e = RunProgram(Client("--seconds", "3"), dir.path(), "client", 120);
    ASSERT_EQ(e.status, 0) << e.err;
    for (const auto& s : qmtest::ReachSnippets())
        EXPECT_NE(e.out.find(std::string("[boot] ") + s.name + " ok\n"), std::string::npos) << s.name << "\n" << e.out;
}

// ---- qm-pack ----

TEST(PackProgram, ABrokenDescriptionFailsWithOneLineNamingFileAndKey) {
    qmtest::TempDir dir;
    dir.Write("src/a.txt", "a");
    dir.Write("desc.json", R"({"main": {"bundles": [{"name": "a.ab", "assets": ["a.txt"]},
                                                    {"name": "a.ab", "assets": ["a.txt"]}]}})");
    auto e = RunProgram({QM_PACK_BIN, dir.str() + "/src", dir.str() + "/desc.json", dir.str() + "/out"}, dir.path(),
                 "pack", 60);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(LineCount(e.err), 1) << e.err;
    EXPECT_EQ(e.LastErrorLine(), "qm-pack: " + dir.str() +
                                     "/desc.json: main.bundles[1]: \"a.ab\" is written twice (also by "
                                     "main.bundles[0])");
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

// qm-pack writes only into a folder that is missing, empty or one it wrote itself; any other is
// refused with exit status 1 and one line naming what it holds, and is left exactly as it was.
struct PackFolderCase {
    const char* name;
    void (*arrange)(const qmtest::TempDir& dir);
    int status;
    const char* message;  // part of the last line of stderr; null when it must succeed
};
void PrintTo(const PackFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class PackFolderTest : public ::testing::TestWithParam<PackFolderCase> {
  protected:
    Ended Pack() const {
        return RunProgram({QM_PACK_BIN, dir.str() + "/src", dir.str() + "/desc.json", dir.str() + "/out"},
                          dir.path(), "pack", 60);
    }
    qmtest::TempDir dir;
};

TEST_P(PackFolderTest, WritesOnlyWhereNothingOfTheUsersWouldBeLost) {
    dir.Write("src/a.txt", "a");
    dir.Write("desc.json", R"({"main": {"bundles": [{"name": "a.ab", "assets": ["a.txt"]}]}})");
    GetParam().arrange(dir);
    auto before = qmtest::TreeSnapshot(dir.path(), {"src", "desc.json", "pack.out", "pack.err"});
    auto e = Pack();
    EXPECT_EQ(e.status, GetParam().status) << e.err;
    if (GetParam().message) {
        EXPECT_EQ(LineCount(e.err), 1) << e.err;
        EXPECT_EQ(e.LastErrorLine().rfind("qm-pack: ", 0), 0u) << e.err;
        EXPECT_NE(e.LastErrorLine().find(GetParam().message), std::string::npos) << e.err;
        EXPECT_EQ(qmtest::TreeSnapshot(dir.path(), {"src", "desc.json", "pack.out", "pack.err"}), before);
    } else {
        EXPECT_TRUE(fs::exists(dir.path() / "out/a.ab"));
        EXPECT_EQ(Pack().status, 0) << "its own output is replaced by the next build";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PackFolderTest,
    ::testing::Values(
        PackFolderCase{"Missing", [](const qmtest::TempDir&) {}, 0, nullptr},
        PackFolderCase{"Empty", [](const qmtest::TempDir& dir) { fs::create_directory(dir.path() / "out"); }, 0,
                       nullptr},
        PackFolderCase{"NotesAndASavedGame",
                       [](const qmtest::TempDir& dir) {
                           dir.Write("out/notes.txt", "my notes");
                           dir.Write("out/saves/slot1.sav", "level 40");
                       },
                       1, "which qm-pack did not write; nothing was changed"},
        PackFolderCase{"ItsOwnOutputWithANoteAdded",
                       [](const qmtest::TempDir& dir) {
                           dir.Write("src/a.txt", "a");
                           dir.Write("desc.json", R"({"main": {"bundles": [{"name": "a.ab", "assets": ["a.txt"]}]}})");
                           RunProgram({QM_PACK_BIN, dir.str() + "/src", dir.str() + "/desc.json", dir.str() + "/out"},
                                      dir.path(), "first", 60);
                           dir.Write("out/notes.txt", "my notes");
                       },
                       1, "holds \"notes.txt\", which qm-pack did not write"},
        PackFolderCase{"ALinkToAFolder",
                       [](const qmtest::TempDir& dir) {
                           dir.Write("home/notes.txt", "my notes");
                           fs::create_directory_symlink(dir.path() / "home", dir.path() / "out");
                       },
                       1, "is a symbolic link: name the folder itself"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- qm-devserver ----

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class DevserverOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DevserverOptionTest, BadValueExitsTwoWithOneLine) {
    qmtest::TempDir dir;
    fs::create_directories(dir.path() / "store");
    std::vector<std::string> argv = {QM_DEVSERVER_BIN, "--store", dir.str() + "/store"};
    // A path below a plain file cannot be written, whoever runs the test.
    dir.Write("plain", "x");
    for (const auto& a : GetParam().args) argv.push_back(a == "@unwritable" ? dir.str() + "/plain/port" : a);
    auto e = RunProgram(argv, dir.path(), "d", 30);
    EXPECT_EQ(e.status, 2) << e.err << e.out;
    EXPECT_EQ(LineCount(e.err), 1) << e.err;
    EXPECT_NE(e.err.find(GetParam().message), std::string::npos) << e.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, DevserverOptionTest,
    ::testing::Values(OptionCase{"PortAboveRange", {"--port", "70000"}, "--port needs a number from 0 to 65535"},
                      OptionCase{"NegativePort", {"--port", "-5"}, "--port needs a number"},
                      OptionCase{"NegativeVersion", {"--main-version", "-1"}, "--main-version needs a number"},
                      OptionCase{"VersionWithTrailingText", {"--sub-version", "2x"}, "--sub-version needs a number"},
                      OptionCase{"VersionAbove32Bits", {"--main-version", "4294967296"}, "--main-version needs"},
                      OptionCase{"MissingValue", {"--port"}, "option --port needs a value"},
                      OptionCase{"UnknownOption", {"--prot", "1"}, "unknown option --prot"},
                      OptionCase{"UnwritablePortFile", {"--port-file", "@unwritable"}, "cannot write the port file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A running devserver over a store with one large file.
class DevserverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "store");
        std::ofstream big(dir.path() / "store/big.bin", std::ios::binary);
        std::string block(1 << 20, 'x');
        for (int i = 0; i < kBigMb; ++i) big.write(block.data(), static_cast<std::streamsize>(block.size()));
        big.close();
        server = Start({QM_DEVSERVER_BIN, "--store", dir.str() + "/store", "--port-file", dir.str() + "/port"},
                       dir.path(), "server");
        port = std::stoi(WaitForLine(dir.path() / "port", 60));
    }
    void TearDown() override {
        if (server.pid > 0) {
            ::kill(server.pid, SIGKILL);
            Wait(server, 10);
        }
    }
    // The server's peak resident memory in MiB.
    long PeakMb() const {
        std::ifstream in("/proc/" + std::to_string(server.pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
        return -1;
    }
    static constexpr int kBigMb = 40;
    qmtest::TempDir dir;
    Proc server;
    int port = 0;
};

// Ten parallel downloads of a 40 MiB file: the server streams it, so its memory stays far below
// one copy per download (the whole-file server held 10 x 2 copies).
TEST_F(DevserverTest, ParallelDownloadsKeepMemoryBounded) {
    const long before = PeakMb();
    std::vector<std::thread> clients;
    std::atomic<int> complete{0};
    for (int i = 0; i < 10; ++i)
        clients.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60, 0);
            std::size_t got = 0;
            auto res = c.Get("/res/big.bin", [&](const char*, std::size_t n) {
                got += n;
                return true;
            });
            if (res && res->status == 200 && got == static_cast<std::size_t>(kBigMb) << 20) ++complete;
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(complete.load(), 10);
    EXPECT_LT(PeakMb() - before, kBigMb * 2) << "peak " << PeakMb() << " MiB, at start " << before << " MiB";
}

// 300 idle connections do not hold up a request; other methods get 405; HEAD works.
TEST_F(DevserverTest, IdleSocketsDoNotStarveRequestsAndOtherMethodsGet405) {
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        idle.push_back(fd);
    }
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(3, 0);
    c.set_read_timeout(3, 0);
    auto res = c.Get("/version-Android-demo-HD");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("MainCfgVersion"), std::string::npos);
    auto post = c.Post("/res/big.bin", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD");
    auto del = c.Delete("/res/big.bin");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->status, 405);
    auto head = c.Head("/res/big.bin");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    for (int fd : idle) ::close(fd);
}

// The served store is only read: a folder with files of the user's own is as it was after a
// download and the server's stop.
TEST(DevserverProgram, ServingAStoreLeavesItAsItWas) {
    qmtest::TempDir dir;
    dir.Write("store/a.ab", "bundle bytes");
    dir.Write("store/notes.txt", "my notes");
    dir.Write("store/saves/slot1.sav", "level 40");
    const auto before = qmtest::TreeSnapshot(dir.path() / "store");
    Proc server = Start({QM_DEVSERVER_BIN, "--store", dir.str() + "/store", "--port-file", dir.str() + "/port"},
                        dir.path(), "server");
    const int port = std::stoi("0" + WaitForLine(dir.path() / "port", 60));
    ASSERT_GT(port, 0) << ReadText(dir.path() / "server.err");
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    auto res = c.Get("/res/a.ab");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->body, "bundle bytes");
    ::kill(server.pid, SIGTERM);
    auto e = Wait(server, 30);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(qmtest::TreeSnapshot(dir.path() / "store"), before);
}

// SIGTERM with a download in flight ends the server: the download is cut, not finished. Its
// reader takes a little now and then, so the download neither ends nor times out by itself in
// the time the test waits; a stop that waited for it would have the server killed.
TEST_F(DevserverTest, SigtermStopsWithADownloadInFlight) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string req = "GET /res/big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
    char buf[1024];
    ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0);  // the download has begun
    std::atomic<std::int64_t> received{0};
    std::thread reader([&] {
        char piece[1024];
        for (ssize_t n; (n = ::recv(fd, piece, sizeof piece, 0)) > 0;) {
            received += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    ::kill(server.pid, SIGTERM);
    auto e = Wait(server, 30);
    ::shutdown(fd, SHUT_RDWR);
    reader.join();
    ::close(fd);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_LT(received.load(), std::int64_t{kBigMb} << 20) << "the download was cut, not finished";
}

}  // namespace
