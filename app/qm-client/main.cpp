// qm-client: the host executable. Builds the first scene from the package and runs the frame loop
// headless until the game quits or a frame or time limit is reached.
//
//   qm-client --package DIR --data DIR [--cache DIR] [--frames N | --seconds S]

#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startup/app_components.h"
#include "engine/app/application.h"
#include "engine/assets/builtin_resources.h"
#include "engine/assets/package_files.h"
#include "engine/core/core.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "host/update_behavious_mgr.h"

namespace {

constexpr const char* kUsage = "usage: qm-client --package DIR --data DIR [--frames N | --seconds S]";
// The first scene: a template tree, a list of them, or {"objects": [...]}.
constexpr const char* kFirstScene = "scene.json";
// The folder of the built-in resources inside the package.
constexpr const char* kBuiltinResources = "Resources";

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

int Fail(const std::string& line) {
    std::fprintf(stderr, "qm-client: %s\n", line.c_str());
    return 2;
}

struct Options {
    int frames = 0;
    double seconds = 0;
};

bool ParseLimits(const std::vector<std::string>& rest, Options& o, std::string& error) {
    bool haveFrames = false, haveSeconds = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a != "--frames" && a != "--seconds") {
            error = "unknown option " + a + " (" + kUsage + ")";
            return false;
        }
        if (i + 1 >= rest.size()) {
            error = "option " + a + " needs a number";
            return false;
        }
        const std::string& v = rest[++i];
        const char* end = v.data() + v.size();
        if (a == "--frames") {
            auto [p, ec] = std::from_chars(v.data(), end, o.frames);
            if (ec != std::errc() || p != end || o.frames <= 0) {
                error = "--frames needs a whole number above 0, not \"" + v + "\"";
                return false;
            }
            haveFrames = true;
        } else {
            auto [p, ec] = std::from_chars(v.data(), end, o.seconds);
            if (ec != std::errc() || p != end || !(o.seconds > 0)) {
                error = "--seconds needs a number above 0, not \"" + v + "\"";
                return false;
            }
            haveSeconds = true;
        }
    }
    if (haveFrames && haveSeconds) {
        error = "give either --frames or --seconds, not both";
        return false;
    }
    return true;
}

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
    std::vector<std::string> rest;
    std::string error;
    bool hasPackage = false, hasData = false;
    for (const auto& a : args) {
        hasPackage |= a == "--package";
        hasData |= a == "--data";
    }
    if (!hasPackage || !hasData)
        return Fail(std::string("missing ") + (hasPackage ? "--data" : "--package") + " (" + kUsage + ")");
    if (!engine::Application::ApplyCommandLine(args, rest, error)) return Fail(error);
    Options options;
    if (!ParseLimits(rest, options, error)) return Fail(error);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    engine::Loop::Reset(std::make_unique<engine::RealClock>());
    engine::Loop::AddHook(engine::FramePhase::EarlyUpdate, [] {
        if (g_stop) engine::Loop::RequestQuit();
    });
    QM::RegisterAppComponents();
    if (!engine::PackageFiles::Init()) {
        std::fprintf(stderr, "qm-client: the package reader has no folder\n");
        return 1;
    }
    // The built-in resources (screen templates, the "lua/boot" scripts) ship in the package.
    engine::Resources::SetRoot(engine::PackageFiles::Root() + "/" + kBuiltinResources);
    if (!BuildFirstScene()) {
        std::fprintf(stderr, "qm-client: no first scene (\"%s\" in the package)\n", kFirstScene);
        return 1;
    }
    engine::Log::Infof("[qm-client] running (frames {}, seconds {})", options.frames, options.seconds);
    int frames = engine::Loop::Run(options.frames, options.seconds);
    std::printf("[qm-client] %d frames in %.2f s (last fps %.1f); exit\n", frames,
                engine::Time::realtimeSinceStartup(), static_cast<double>(QM::UpdateBehaviousMgr::FPS()));
    return 0;
}
