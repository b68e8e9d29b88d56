// qm-client: the host executable. Builds the first scene from the package and runs the frame loop
// headless until the game quits or a frame or time limit is reached.
//
//   qm-client --package DIR --data DIR [--cache DIR] [--frames N | --seconds S]
//             [--fixed-step S] [--screen WxH] [--dpi D] [--platform WORD] [--tool NAME]...
//   qm-client --help
//
// One client per writable data folder: the folder is locked for the whole run (".qm-client.lock"
// in it), so a second client on it stops at once instead of sharing its downloads.
//
// Exit status (every non-zero status comes with one line on stderr saying why):
//   0      the run reached its frame or time limit, or the game quit
//   1      start-up failed: the package reader has no folder, no first scene, or the project
//          configuration is missing or invalid
//   2      bad command line
//   3      the writable data folder is in use by another qm-client
//   4      the first script failed: "lua/boot" did not load, has no "main", or "main" raised
//   5      the update gave up (it waits for the player to confirm a retry, which no one can here)
//   128+N  ended by signal N (130 for SIGINT, 143 for SIGTERM)

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startup/app_components.h"
#include "app/startup/game_main.h"
#include "app/startup/run_clock.h"
#include "app/startup/update_ui.h"
#include "engine/app/application.h"
#include "engine/assets/builtin_resources.h"
#include "engine/assets/package_files.h"
#include "engine/core/core.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "host/update_behavious_mgr.h"
#include "resources/version_check.h"
#include "tools/tool_components.h"

namespace {

constexpr const char* kUsage =
    "usage: qm-client --package DIR --data DIR [--cache DIR] [--frames N | --seconds S] "
    "[--fixed-step S] [--screen WxH] [--dpi D] [--platform WORD] [--tool NAME]...";
constexpr const char* kHelp =
    "Runs the game client headless: builds the first scene from the package, updates the\n"
    "resources and runs the scripts until the game quits or a limit is reached.\n"
    "  --package DIR   the application package (first scene, configuration, built-in resources)\n"
    "  --data DIR      the writable data folder (created when missing; one client at a time)\n"
    "  --cache DIR     the temporary cache folder (default: \"cache\" beside the data folder)\n"
    "  --frames N      stop after N frames\n"
    "  --seconds S     stop after S seconds (game seconds under --fixed-step)\n"
    "  --fixed-step S  every frame lasts exactly S seconds and runs unpaced, so a run replays\n"
    "                  frame for frame (default: real time, paced)\n"
    "  --screen WxH    the screen size the device reports, in pixels\n"
    "  --dpi D         the screen density the device reports\n"
    "  --platform WORD the platform the device reports: Android (default), iOS or Windows\n"
    "  --tool NAME     start a developer tool once the first scene stands (QM.ModelEffectCheck,\n"
    "                  QM.ModelCheck, QM.AppointCheck, QM.SceneTest, QM.PrefabPlay); repeatable\n"
    "Exit status: 0 limit reached or game quit, 1 start-up failed, 2 bad command line,\n"
    "3 data folder in use, 4 first script failed, 5 update gave up, 128+N signal N.\n";
constexpr const char* kLockFile = ".qm-client.lock";

enum Exit : int {
    kOk = 0,
    kStartFailed = 1,
    kUsageError = 2,
    kDataInUse = 3,
    kBootFailed = 4,
    kUpdateGaveUp = 5,
};
// The first scene: a template tree, a list of them, or {"objects": [...]}.
constexpr const char* kFirstScene = "scene.json";
// The folder of the built-in resources inside the package.
constexpr const char* kBuiltinResources = "Resources";

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int sig) {
    g_stop = sig;
}

int Fail(const std::string& line, int status = kUsageError) {
    std::fprintf(stderr, "qm-client: %s\n", line.c_str());
    return status;
}

// Locks the writable data folder for this process; the lock goes with the process.
int LockDataFolder(const std::string& folder) {
    const std::string path = folder + "/" + kLockFile;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Fail("cannot open " + path + ": " + std::strerror(errno), kStartFailed);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Fail("the data folder " + folder + " is in use by another qm-client", kDataInUse);
        return Fail("cannot lock " + path + ": " + std::strerror(err), kStartFailed);
    }
    return kOk;  // the descriptor stays open (and locked) until the process ends
}

// Why the run must end early, checked after every frame; empty while all is well.
struct Outcome {
    int status = kOk;
    std::string reason;
};

Outcome CheckGame() {
    auto* gm = engine::World::FindObjectOfType<QM::GameMain>(true);
    if (gm == nullptr) return {};
    if (!gm->configError().empty()) return {kStartFailed, gm->configError()};
    if (!gm->bootError().empty()) return {kBootFailed, gm->bootError()};
    if (auto* ui = gm->GetComponent<QM::UpdateUI>(); ui != nullptr && ui->gaveUp())
        return {kUpdateGaveUp, "the update gave up after repeated failures (see the log)"};
    return {};
}

struct Options {
    int frames = 0;
    double seconds = 0;
    double fixedStep = 0;  // 0: real time, paced
    int screenWidth = 0, screenHeight = 0;
    float dpi = 0;
    std::optional<engine::RuntimePlatform> platform;
    std::vector<std::string> tools;
};

template <class T>
bool ParseNumber(const std::string& v, T& out) {
    const char* end = v.data() + v.size();
    auto [p, ec] = std::from_chars(v.data(), end, out);
    return ec == std::errc() && p == end;
}

// The platform words the update's request names use.
std::optional<engine::RuntimePlatform> PlatformFromWord(const std::string& w) {
    if (w == "Android") return engine::RuntimePlatform::Android;
    if (w == "iOS") return engine::RuntimePlatform::IPhonePlayer;
    if (w == "Windows") return engine::RuntimePlatform::WindowsPlayer;
    return std::nullopt;
}

bool ParseOptions(const std::vector<std::string>& rest, Options& o, std::string& error) {
    bool haveFrames = false, haveSeconds = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a == "--tool") {
            if (i + 1 >= rest.size()) {
                error = "option --tool needs a tool name";
                return false;
            }
            const std::string& name = rest[++i];
            const auto known = QM::StartableTools();
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                error = "unknown tool \"" + name + "\" (" + kUsage + ")";
                return false;
            }
            o.tools.push_back(name);
            continue;
        }
        if (a != "--frames" && a != "--seconds" && a != "--fixed-step" && a != "--screen" && a != "--dpi" &&
            a != "--platform") {
            error = "unknown option " + a + " (" + kUsage + ")";
            return false;
        }
        if (i + 1 >= rest.size()) {
            error = "option " + a + (a == "--platform" ? " needs a platform word" : a == "--screen" ? " needs WxH" : " needs a number");
            return false;
        }
        const std::string& v = rest[++i];
        if (a == "--frames") {
            if (!ParseNumber(v, o.frames) || o.frames <= 0) {
                error = "--frames needs a whole number above 0, not \"" + v + "\"";
                return false;
            }
            haveFrames = true;
        } else if (a == "--seconds") {
            if (!ParseNumber(v, o.seconds) || !(o.seconds > 0)) {
                error = "--seconds needs a number above 0, not \"" + v + "\"";
                return false;
            }
            haveSeconds = true;
        } else if (a == "--fixed-step") {
            if (!ParseNumber(v, o.fixedStep) || !(o.fixedStep > 0) || o.fixedStep > 1) {
                error = "--fixed-step needs seconds above 0 and at most 1, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--screen") {
            const auto x = v.find('x');
            if (x == std::string::npos || !ParseNumber(v.substr(0, x), o.screenWidth) ||
                !ParseNumber(v.substr(x + 1), o.screenHeight) || o.screenWidth <= 0 || o.screenHeight <= 0 ||
                o.screenWidth > 16384 || o.screenHeight > 16384) {
                error = "--screen needs WIDTHxHEIGHT in pixels (1 to 16384), not \"" + v + "\"";
                return false;
            }
        } else if (a == "--dpi") {
            if (!ParseNumber(v, o.dpi) || !(o.dpi > 0) || o.dpi > 2000) {
                error = "--dpi needs a number above 0 and at most 2000, not \"" + v + "\"";
                return false;
            }
        } else {
            o.platform = PlatformFromWord(v);
            if (!o.platform) {
                error = "--platform needs Android, iOS or Windows, not \"" + v + "\"";
                return false;
            }
        }
    }
    if (haveFrames && haveSeconds) {
        error = "give either --frames or --seconds, not both";
        return false;
    }
    return true;
}

// Wall-clock cost of each frame's work (pacing waits excluded), for the figure at the end.
class FrameTimes {
  public:
    void Begin() { begin_ = std::chrono::steady_clock::now(); }
    void End() {
        times_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin_).count());
    }
    // "median M ms, worst W ms" over the frames measured.
    std::string Summary() {
        if (times_.empty()) return "no frames";
        std::vector<double> sorted = times_;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        char line[96];
        std::snprintf(line, sizeof line, "median %.3f ms, worst %.3f ms", median, sorted.back());
        return line;
    }

  private:
    std::chrono::steady_clock::time_point begin_;
    std::vector<double> times_;
};

// Builds the roots of the first scene; false (logged) when the scene is missing or unreadable.
bool BuildFirstScene() {
    auto bytes = engine::PackageFiles::ReadAllBytes(kFirstScene);
    if (!bytes) {
        engine::Log::Errorf("[qm-client] first scene \"{}\" not found in the package", kFirstScene);
        return false;
    }
    nlohmann::json scene = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (scene.is_discarded()) {
        engine::Log::Errorf("[qm-client] first scene \"{}\" is not valid JSON", kFirstScene);
        return false;
    }
    const nlohmann::json* roots = &scene;
    if (scene.is_object() && scene.contains("objects")) roots = &scene["objects"];
    if (roots->is_object()) {
        engine::Instantiate(*roots);
    } else if (roots->is_array()) {
        for (const auto& r : *roots) engine::Instantiate(r);
    } else {
        engine::Log::Errorf("[qm-client] first scene \"{}\" holds no objects", kFirstScene);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf("%s\n%s", kUsage, kHelp);
            return kOk;
        }
    }
    std::vector<std::string> rest;
    std::string error;
    // Option values first, so "--package" without a folder is reported as such.
    if (!engine::Application::ApplyCommandLine(args, rest, error)) return Fail(error + " (" + kUsage + ")");
    bool hasPackage = false, hasData = false;
    for (const auto& a : args) {
        hasPackage |= a == "--package";
        hasData |= a == "--data";
    }
    if (!hasPackage || !hasData)
        return Fail(std::string("missing ") + (hasPackage ? "--data" : "--package") + " (" + kUsage + ")");
    Options options;
    if (!ParseOptions(rest, options, error)) return Fail(error);
    // What the stand-in device reports, before anything reads it.
    if (options.platform) engine::Application::SetPlatform(*options.platform);
    if (options.screenWidth > 0) engine::Screen::SetResolution(options.screenWidth, options.screenHeight);
    if (options.dpi > 0) engine::Screen::SetDpi(options.dpi);
    if (int status = LockDataFolder(engine::Application::writableDataPath()); status != kOk) return status;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    QM::UseRunClock(options.fixedStep);
    Outcome outcome;
    FrameTimes frameTimes;
    // Registered first and last, so the figure covers every other hook and the frame's work.
    engine::Loop::AddHook(engine::FramePhase::EarlyUpdate, [&frameTimes] { frameTimes.Begin(); });
    engine::Loop::AddHook(engine::FramePhase::EarlyUpdate, [] {
        if (g_stop) engine::Loop::RequestQuit();
    });
    engine::Loop::AddHook(engine::FramePhase::EndOfFrame, [&outcome] {
        if (outcome.status != kOk) return;
        outcome = CheckGame();
        if (outcome.status != kOk) engine::Loop::RequestQuit();
    });
    engine::Loop::AddHook(engine::FramePhase::EndOfFrame, [&frameTimes] { frameTimes.End(); });
    QM::RegisterAppComponents();
    if (!engine::PackageFiles::Init()) return Fail("the package reader has no folder", kStartFailed);
    // The built-in resources (screen templates, the "lua/boot" scripts) ship in the package.
    engine::Resources::SetRoot(engine::PackageFiles::Root() + "/" + kBuiltinResources);
    if (!BuildFirstScene())
        return Fail(std::string("no first scene (\"") + kFirstScene + "\" in the package)", kStartFailed);
    outcome = CheckGame();  // the configuration is read while the scene is built
    if (outcome.status != kOk) return Fail(outcome.reason, outcome.status);
    for (const auto& tool : options.tools) {
        if (!QM::StartTool(tool, error)) return Fail(error);
        std::printf("[qm-client] tool %s started\n", tool.c_str());
    }
    engine::Log::Infof("[qm-client] running (frames {}, seconds {})", options.frames, options.seconds);
    {
        char clock[64] = "real time";
        if (options.fixedStep > 0) std::snprintf(clock, sizeof clock, "fixed step %g s, unpaced", options.fixedStep);
        const std::string word = QM::ABTools::PlatformWord();
        std::printf("[qm-client] device: platform %s, screen %dx%d at %g dpi; clock: %s\n",
                    word.empty() ? "(none)" : word.c_str(), engine::Screen::width(), engine::Screen::height(),
                    static_cast<double>(engine::Screen::dpi()), clock);
    }
    int frames = engine::Loop::Run(options.frames, options.seconds);
    std::printf("[qm-client] %d frames in %.2f s (last fps %.1f); frame time %s; exit\n", frames,
                engine::Time::realtimeSinceStartup(), static_cast<double>(QM::UpdateBehaviousMgr::FPS()),
                frameTimes.Summary().c_str());
    std::fflush(stdout);
    if (g_stop) return Fail(std::string("ended by signal ") + std::to_string(g_stop) + " (" +
                                sigabbrev_np(g_stop) + ")",
                            128 + g_stop);
    if (outcome.status != kOk) return Fail(outcome.reason, outcome.status);
    return kOk;
}
