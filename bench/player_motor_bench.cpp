// 1,000 players on the fixture level running under one held joystick: the frame cost of the whole
// frame (touch controls, the input hub, every motor with its casts) and the allocations per frame
// (bench/alloc_counter.h counts every allocation). The finger circles the stick so the players
// run in small circles and stay on the level.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "actors/hero_input_controller.h"
#include "actors/moving_status.h"
#include "actors/move_controller_with_agent.h"
#include "actors/player_controller.h"
#include "bench/alloc_counter.h"
#include "engine/core/game_object.h"
#include "engine/input/touch.h"
#include "engine/loop/loop.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "testing/fixture_level.h"
#include "testing/ui_scene.h"

namespace {

using engine::Vector2;
using engine::Vector3;

struct RunningCrowd {
    std::vector<QM::PlayerController*> players;
    int frame = 0;
    static constexpr Vector2 kStick{240, 160};

    explicit RunningCrowd(int count) {
        engine::Loop::Reset();
        qmtest::FixtureLevel::Load();
        engine::Loop::Step(1.0 / 30);
        auto ui = qmtest::UiScene::Create();
        ui.canvasObject->SetName(QM::kTouchInputCanvasName);
        ui.canvasObject->AddComponent<engine::GestureKitDriver>();
        auto* area = ui.Element("Joystick area", {400, 400}, {-400, -200});
        auto* joy = ui.Element("Joystick", {200, 200}, {-400, -200});
        auto* stick = joy->gameObject()->AddComponent<engine::VirtualJoystick>();
        stick->area = engine::Ref<engine::RectTransform>(area);
        auto* hub = ui.canvasObject->AddComponent<QM::HeroInputController>();
        stick->onMoveStart.AddListener([hub] { hub->JoystickMoveStart(); });
        stick->onMove.AddListener([hub](Vector2 v) { hub->JoystickMove(v); });
        stick->onMoveEnd.AddListener([hub] { hub->JoystickMoveEnd(); });
        for (int i = 0; i < count; ++i) {
            auto* go = engine::GameObject::Create("player");
            // Open floor between the ledge and the stairs, clear of the wall and the pool.
            go->transform()->SetPosition({-10.0f + static_cast<float>(i % 40) * 0.35f, 0,
                                          -8.0f + static_cast<float>(i / 40) * 0.6f});
            go->AddComponent<engine::NavMeshAgent>();
            go->AddComponent<QM::MoveControllerWithAgent>();
            auto* p = go->AddComponent<QM::PlayerController>();
            p->SetRunSpeed(3);
            p->SetEnableJump(true);
            players.push_back(p);
        }
        engine::Loop::Step(1.0 / 30);
        engine::Touch::InjectBegin(1, kStick + Vector2(0, 100));
        for (int i = 0; i < 90; ++i) Step();  // warm up: every list and record has grown
    }
    void Step() {
        const float a = static_cast<float>(++frame) * 6.0f * 3.14159265f / 180.0f;
        engine::Touch::InjectMove(1, kStick + Vector2(std::sin(a), std::cos(a)) * 100.0f);
        engine::Loop::Step(1.0 / 30);
    }
};

void BM_PlayersRunningUnderJoystick(benchmark::State& state) {
    RunningCrowd crowd(static_cast<int>(state.range(0)));
    long frames = 0;
    const long before = qmbench::Allocations();
    const long long castsBefore = engine::Physics::castCount();
    for (auto _ : state) {
        crowd.Step();
        ++frames;
    }
    const long allocs = qmbench::Allocations() - before;
    const long long casts = engine::Physics::castCount() - castsBefore;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    int running = 0;
    for (auto* p : crowd.players) {
        auto* mc = p->GetComponent<QM::MoveControllerWithAgent>();
        running += mc && mc->Status() == QM::MovingStatus::Run ? 1 : 0;
    }
    state.counters["running"] = running;
    state.counters["casts_per_player_frame"] =
        static_cast<double>(casts) / static_cast<double>(frames) / static_cast<double>(crowd.players.size());
}
BENCHMARK(BM_PlayersRunningUnderJoystick)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
