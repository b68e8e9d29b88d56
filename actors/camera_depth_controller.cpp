/*
 * Switches a depth camera on or off once a second, by whether a water object lies near the
 * followed player. ResetWater stores the water objects and the player as a snapshot, so it must
 * run again when either changes. Until its first run, and after ClearWater, the polling routine
 * leaves the camera as it is.
 */
#include "actors/camera_depth_controller.h"

#include "actors/camera_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"

namespace QM {

void CameraDepthController::ResetWater() {
    _waters.clear();
    for (engine::GameObject* go : engine::GameObject::FindGameObjectsWithTag("water")) _waters.emplace_back(go);
    _hasWaters = true;
    engine::Transform* parent = transform()->parent();
    // With no parent, no CameraController on it or no bound player, _player ends up null and Check
    // returns early.
    CameraController* follow = parent ? parent->gameObject()->GetComponent<CameraController>() : nullptr;
    _player = follow ? follow->GetPlayer() : nullptr;
}

void CameraDepthController::ClearWater() {
    _waters.clear();
    _hasWaters = false;
    _player = nullptr;
}

void CameraDepthController::InitCamera() {
    if (!_depthCamera) _depthCamera = gameObject()->GetComponent<engine::Camera>();
}

void CameraDepthController::OnEnable() {
    InitCamera();
    StartRoutine(CullingCheck(this));
}

void CameraDepthController::Check() {
    engine::GameObject* player = _player.get();
    engine::Camera* cam = _depthCamera.get();
    if (!_hasWaters || !player || !cam) return;
    const engine::Vector3 p = player->transform()->position();
    bool near = false;
    for (const auto& w : _waters) {
        const engine::GameObject* water = w.get();
        if (water && engine::Vector3::Distance(water->transform()->position(), p) < CullDistance) {
            near = true;
            break;
        }
    }
    // An empty list arrives here with near false, so the camera goes off.
    if (near != cam->enabled()) cam->SetEnabled(near);
}

engine::Routine CameraDepthController::CullingCheck(CameraDepthController* self) {
    for (;;) {
        self->Check();
        co_await engine::WaitForSeconds{1.0f};
    }
}

}  // namespace QM
