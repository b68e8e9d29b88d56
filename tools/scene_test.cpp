/*
 * Moves its object over the ground of the active scene on a square grid and writes position and
 * frame rate at each landing to one text report per camera heading. Posi does this as a coroutine:
 * it switches world streaming off, hides the actors, measures the scene box once and repeats the
 * same grid five times, testing each point with HitGround. The streaming setting found at the
 * start is kept in members, so the end of the walk and OnDestroy can both put it back.
 */
#include "tools/scene_test.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "actors/camera_controller.h"
#include "engine/app/application.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/render/lod_group.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_renderer.h"
#include "engine/render/renderer.h"
#include "tools/tool_support.h"

namespace QM {

namespace {
// World box of a renderer that draws a mesh; false for other renderers.
bool MeshWorldBounds(const engine::MeshRenderer& r, engine::Bounds& out) {
    auto* filter = r.GetComponent<engine::MeshFilter>();
    if (!filter || !filter->mesh) return false;
    const engine::Bounds local = filter->mesh->bounds();
    const engine::Transform* t = r.transform();
    bool first = true;
    // All eight corners are transformed because a rotated box can have any of them outermost. The
    // bits of i choose them: i = 5 (binary 101) takes max x, min y and max z.
    for (int i = 0; i < 8; ++i) {
        const engine::Vector3 corner(i & 1 ? local.max().x : local.min().x, i & 2 ? local.max().y : local.min().y,
                                     i & 4 ? local.max().z : local.min().z);
        const engine::Vector3 w = t->TransformPoint(corner);
        // The box starts at the first corner; growing a default box instead would pull the world
        // origin into it.
        if (first)
            out = engine::Bounds(w, engine::Vector3());
        else
            out.Encapsulate(w);
        first = false;
    }
    return true;
}

// Drops the fraction toward zero: -3.7 becomes -3 and 3.7 becomes 3.
int Trunc(float v) {
    return SaturatingTruncate(v);
}
}  // namespace

// When no renderer counts, the result is a box of zero size at the origin, which gives the walk no
// grid points.
engine::Bounds SceneTest::GetCurrentSceneBound() const {
    engine::Bounds box{engine::Vector3(), engine::Vector3()};
    bool taken = false;
    for (engine::MeshRenderer* r : engine::World::FindObjectsOfType<engine::MeshRenderer>()) {
        engine::Bounds b;
        if (!MeshWorldBounds(*r, b)) continue;
        engine::GameObject* go = r->gameObject();
        // An invisible renderer still counts if its own object carries an LODGroup.
        if (!r->isVisible() && !go->GetComponent<engine::LODGroup>()) continue;
        if (go->name() == "Skybox") continue;
        if (auto* p = go->transform()->parent(); p && p->gameObject()->name() == "yuanjing") continue;
        if (taken)
            box.Encapsulate(b);
        else
            box = b;
        taken = true;
    }
    return box;
}

bool SceneTest::HitGround(const engine::Vector3& from, engine::RaycastHit& hit, float radius) const {
    return engine::Physics::Raycast(from, engine::Vector3(0, -1, 0), hit, radius, _layerMask,
                                    engine::QueryTriggerInteraction::Ignore);
}

void SceneTest::Start_Posi() {
    StartRoutine(Posi());
}

// Resetting the reference makes a second call do nothing, so the walk and OnDestroy may both call
// this.
void SceneTest::RestoreWorldStreaming() {
    if (streaming_) streaming_->SetEnableBigWorld(streamingWas_);
    streaming_.reset();
}

void SceneTest::OnDestroy() {
    RestoreWorldStreaming();
}

engine::Routine SceneTest::Posi() {
    const int step = speed < 1 ? 1 : speed;
    if (speed < 1) engine::Log::Warningf("SceneTest: speed {} is below 1; the walk steps by 1", speed);
    // The object is about to cross the whole scene: the streaming must not load and unload
    // around it.
    if (auto* manager = engine::World::FindObjectOfType<BigWorldManager>()) {
        streaming_ = manager;
        // The setting must be read before the next line overwrites it.
        streamingWas_ = manager->EnableBigWorld();
        manager->SetEnableBigWorld(false);
    }

    // path ends with a slash, so the report names below are appended to folder directly.
    const std::string folder = engine::Application::writableDataPath() + "/" + path;
    engine::Log::Info(folder);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        engine::Log::Info("文件夹创建成功");
        std::filesystem::create_directories(folder, ec);
    }

    // The references are taken before hiding, since a search for active objects would not find
    // them again at the end.
    std::array<engine::Ref<engine::GameObject>, 3> kept{};
    kept[0] = FindActiveByName("npc");
    if (engine::Transform* model = transform()->Find("model")) kept[1] = model->gameObject();
    kept[2] = FindActiveByName("monster");
    for (auto& k : kept)
        if (k) k->SetActive(false);

    myScene = engine::SceneManager::GetActiveScene();
    co_await engine::WaitForSeconds{1};

    engine::Ref<engine::GameObject> camera = FindActiveByName("MainCamera");
    CameraController* follow = FollowCameraOf(camera.get());
    if (!follow) {
        engine::Log::Error("SceneTest: no follow camera on \"MainCamera\"; the walk stops");
        RestoreWorldStreaming();
        co_return;
    }
    follow->SetIsFollowImmidiate(true);
    const engine::Bounds extent = GetCurrentSceneBound();
    y = extent.max().y;
    const std::string sceneName = SafeFileName(myScene.name);

    for (dir = 0; dir < 5; ++dir) {
        ReportWriter report;
        report.Open(folder + sceneName + "_" + Dir[dir] + ".txt");
        // The first pass keeps the heading it finds; each later one turns a further 90 degrees, so
        // the fourth stands at 270. The follow camera is looked up again because frames have
        // passed since the last use.
        if (dir > 0 && (follow = FollowCameraOf(camera.get()))) follow->RotateCameraInXZ(90);
        // Counted in 64 bits: a step as large as the int range would overflow the coordinate
        // before the end test saw it.
        for (std::int64_t gx = Trunc(extent.min().x); gx < Trunc(extent.max().x); gx += step) {
            // The upper end is left out: an extent from -3.7 to 3.7 with step 2 visits -3, -1 and
            // 1.
            for (std::int64_t gz = Trunc(extent.min().z); gz < Trunc(extent.max().z); gz += step) {
                orginal = engine::Vector3(static_cast<float>(gx), y, static_cast<float>(gz));
                engine::RaycastHit hit;
                // The ray starts at the top of the scene box and ends at height -1: with y = 20 it
                // is 21 long. Ground below that counts as a miss.
                if (!HitGround(orginal, hit, y + 1)) continue;
                transform()->SetPosition(hit.point);
                if (dir == 4 && camera) {
                    if ((follow = FollowCameraOf(camera.get()))) follow->SetIsFollowImmidiate(false);
                    // For the last pass the camera is placed by hand, 6 above and 5 back along z.
                    // That is about 7.8 from the ground point, well inside the far plane of 30.
                    camera->transform()->SetPosition(hit.point + engine::Vector3(0, 6, -5));
                    FacePoint(camera->transform(), hit.point);
                    if (auto* cam = camera->GetComponent<engine::Camera>()) cam->farClipPlane = 30;
                }
                fps = FrameRateSample();
                // Each landing adds four whole numbers in the order x, y, z, frame rate; a hit at
                // (12.8, 3.2, -7.9) gives 12, 3, -7 and then the rate.
                report.Token(Trunc(hit.point.x));
                report.Token(Trunc(hit.point.y));
                report.Token(Trunc(hit.point.z));
                report.Token(fps);
                co_await engine::NextFrame{};
            }
        }
        report.Close();
    }

    for (auto& k : kept)
        if (k) k->SetActive(true);
    RestoreWorldStreaming();
    // Removes this component only; the object it moved stays.
    engine::Object::Destroy(this);
}

}  // namespace QM
