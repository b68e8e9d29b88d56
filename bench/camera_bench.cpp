// The follow camera's frame with 200 overhead plates: the player circles a wall while a drag
// turns the camera, so every frame follows, turns, runs the block and ground casts and places
// and scales every billboard plate. Reports the frame time, allocations per frame (goal 0;
// bench/alloc_counter.h counts every allocation) and ray casts per frame (at most 2).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "actors/camera_controller.h"
#include "actors/head_object.h"
#include "bench/alloc_counter.h"
#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/loop/loop.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace {

using engine::Vector3;

// Sets up a small scene of ground, wall, player, follow camera and billboard plates, and times one
// complete frame of it. Record() supplies the camera's tuning, with a single zoom mode.
// CameraScene hands that to the controller, binds the player, snaps the camera to it and opens a
// drag that stays open for the scene's whole life. Each Step() then moves the player, feeds the
// drag and advances the loop, where the camera and plates do their work. The benchmark compares
// process-wide allocation and cast counters before and after.
QM::CameraControllerParameters Record() {
    QM::CameraControllerParameters p;
    p.horizontalMoveSpeed = p.verticalMoveSpeed = 30;
    p.startAccelerate = p.endAccelerate = 100;
    p.upAngle = 60;
    p.downAngle = -20;
    p.defaultAngle = 20;
    p.defaultDistance = 8;
    p.minDistance = 1;
    p.maxDistance = 20;
    p.defaultFoV = 60;
    p.forwardSpeed = 20;
    p.backSpeed = 4;
    p.adjustSpeed = 90;
    p.adjustLimitAngle = 30;
    p.toDefaultTime = 1;
    p.lookAtFollow = 0.5f;
    p.coefficient = 5;
    p.followMinSpeed = 1;
    p.followAccelerateMax = 50;
    p.reserverDistance = 0.2f;
    p.farClipPlane = 300;
    p.skyboxFarClipPlane = 1000;
    p.nearClipPlane = 0.3f;
    p.groundDistance = 0.3f;
    QM::CameraZoomParameters normal;
    normal.type = QM::CameraZoomMode::Normal;
    normal.centreY = 1.6f;
    normal.switchDistance = 3;
    normal.zoomSpeed = 1;
    normal.zoomEndInterval = 0.5f;
    normal.zoomPower = 1;
    normal.fov = 60;
    p.AddCameraZoomParameters(normal);
    return p;
}

struct CameraScene {
    engine::GameObject* player = nullptr;
    QM::CameraController* camera = nullptr;
    int frame = 0;

    explicit CameraScene(int plates) {
        engine::Loop::Reset();
        engine::Screen::SetResolution(1280, 720);
        auto* ground = engine::GameObject::Create("ground");
        ground->SetLayer(11);
        ground->AddComponent<engine::BoxCollider>()->SetSize(Vector3(200, 1, 200));
        // The box is 1 high and centred half a unit down, so its top lies at y = 0, the height the
        // player walks at.
        ground->transform()->SetPosition(Vector3(0, -0.5f, 0));
        auto* wall = engine::GameObject::Create("wall");
        wall->SetLayer(12);
        wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(2, 6, 2));
        auto* camObj = engine::GameObject::Create("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<engine::Camera>();
        camera = camObj->AddComponent<QM::CameraController>();
        engine::GameObject::Create("plates")->AddComponent<QM::HeadObjectManager>();
        player = engine::GameObject::Create("player");
        // The same radius of 6 that Step() uses, so the first frame moves the player by a small
        // arc and not by a jump.
        player->transform()->SetPosition(Vector3(6, 0, 0));
        for (int i = 0; i < plates; ++i) {
            auto* who = engine::GameObject::Create("character");
            // Rows of twenty: character 45 stands at x = -5, z = 4. These characters stay put; the
            // view of their plates changes because the camera moves.
            who->transform()->SetPosition(Vector3(static_cast<float>(i % 20) - 10, 0, static_cast<float>(i / 20) * 2));
            auto* plate = engine::GameObject::Create("plate")->AddComponent<QM::HeadObjectBillboard>();
            plate->followGameObject = who;
            plate->SetPosition(Vector3(0, 2.2f, 0));
        }
        // The parameters go in before the player is bound, and the camera is snapped to the player
        // before the drag starts, so the warm-up begins from a settled view.
        camera->SetControllerParameters(Record(), true);
        camera->BindPlayer(player);
        camera->FollowPlayerImmidiate();
        camera->OnTouchPadMoveStart();
        for (int i = 0; i < 120; ++i) Step();  // warm up: every list has grown
    }
    void Step() {
        // Two degrees a frame, so one lap round the wall takes 180 frames.
        const float a = static_cast<float>(++frame) * 2.0f * 3.14159265f / 180.0f;
        player->transform()->SetPosition(Vector3(std::cos(a) * 6, 0, std::sin(a) * 6));
        // The vertical part changes sign every 60 frames: -0.05 for frames 1 to 59, +0.05 for 60
        // to 119, and so on. The pitch therefore swings back and forth while the horizontal part
        // keeps turning the same way.
        camera->OnTouchPadMove(engine::Vector2(0.3f, (frame / 60) % 2 ? 0.05f : -0.05f));
        engine::Loop::Step(1.0 / 30);
    }
};

void BM_CameraFrameWithPlates(benchmark::State& state) {
    CameraScene scene(static_cast<int>(state.range(0)));
    long frames = 0;
    const long before = qmbench::Allocations();
    // The cast counter is cumulative, so the warm-up frames' casts have to be subtracted.
    const long long castsBefore = engine::Physics::castCount();
    for (auto _ : state) {
        scene.Step();
        ++frames;
    }
    const long allocs = qmbench::Allocations() - before;
    const long long casts = engine::Physics::castCount() - castsBefore;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["casts_per_frame"] = static_cast<double>(casts) / static_cast<double>(frames);
    // Counts the plates the manager actually holds, not the number asked for, so a plate that
    // failed to register would show up in the report.
    state.counters["plates"] = static_cast<double>(QM::HeadObjectManager::HeadObjects().size());
}
BENCHMARK(BM_CameraFrameWithPlates)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
