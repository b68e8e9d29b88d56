#pragma once
// Test scene for the developer tools: a real resource store packed from a source folder, a
// "MainCamera" with the character camera controller, and a frame driver whose
// frame time follows the load the tools place (so frame-rate samples are exact).

#include <string>
#include <vector>

#include "actors/camera_controller.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/math/random.h"
#include "engine/ui/ui_components.h"
#include "resources/tests/store_fixture.h"
#include "testing/log_capture.h"
#include "tools/tool_support.h"

namespace qmtest {

class ToolTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        engine::Random::InitState(7);
        engine::RegisterUiComponents();
    }

    // Packs every source file below "Assets/Res" into one bundle and launches the manager.
    void PackAndLaunch() {
        WriteSource("Assets/Res/readme.txt", "test store");
        Pack({{"main",
               {{"version", 1},
                {"variants", {"HD"}},
                {"bundles", {{{"name", "res.ab"}, {"assets", {"Assets/Res"}}}}}}},
              {"sub", {{"version", 1}}}});
        LaunchManager();
        log.Clear();
    }

    engine::GameObject* MakeCamera(engine::Vector3 at = {0, 2, 10}) {
        auto* cam = engine::GameObject::Create("MainCamera");
        cam->transform()->SetPosition(at);
        cam->AddComponent<engine::Camera>();
        follow = cam->AddComponent<QM::CameraController>();
        return cam;
    }

    // Live objects of that name.
    static int CountNamed(const std::string& name) {
        int n = 0;
        for (auto* go : engine::World::AllObjects())
            if (go->alive() && go->name() == name) ++n;
        return n;
    }

    // Steps frames until `done` holds (at most `limit` frames); each frame lasts 1/64 s, or 1/32 s
    // while `heavy` live objects of the heavy name exist: a frame-rate sample reads 64 or 32.
    template <class Done>
    int RunUntil(Done done, int limit = 20000) {
        int frames = 0;
        while (!done() && frames < limit) {
            engine::Loop::Step(CountNamed(heavyName) >= heavyCount ? 1.0 / 32 : 1.0 / 64);
            ++frames;
        }
        return frames;
    }

    // Tool lines only: the other subsystems' lines carry a bracketed prefix.
    std::vector<std::string> ToolLines() const {
        std::vector<std::string> out;
        for (auto& m : log.Messages())
            if (!m.empty() && m[0] != '[') out.push_back(m);
        return out;
    }

    std::string heavyName = "cube";
    int heavyCount = 10;
    QM::CameraController* follow = nullptr;
    LogCapture log;
};

}  // namespace qmtest
