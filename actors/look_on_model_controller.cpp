/*
 * Turns the chosen object as the hub's rotate pad is dragged. Start looks the hub up once and adds
 * two listeners, and OnDestroy removes them by their ids; without a hub the component stays idle.
 */
#include "actors/look_on_model_controller.h"

#include "actors/hero_input_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"

namespace QM {

void LookOnModelController::SetCamera(engine::Camera* cam) { _controlCamera = cam; }

void LookOnModelController::Start() {
    _heroController = HeroInputController::Find();
    if (auto* hub = _heroController.get()) {
        _rotateId = hub->onRotatePadMove.AddListener([this](engine::Vector2 v) { OnRotate(v); });
        _pinchId = hub->onTouchPadPinchGesture.AddListener([this](const engine::Gesture& g) { OnPinchGesture(g); });
    }
}

void LookOnModelController::OnDestroy() {
    // The hub may be destroyed first; the reference then yields null and there is nothing to
    // remove.
    if (auto* hub = _heroController.get()) {
        hub->onRotatePadMove.RemoveListener(_rotateId);
        hub->onTouchPadPinchGesture.RemoveListener(_pinchId);
    }
}

void LookOnModelController::OnRotate(engine::Vector2 v) {
    engine::GameObject* obj = _rotateGameObject.get();
    if (!_isRotateEnabled || !obj) return;
    engine::Transform* t = obj->transform();
    // The sign is turned and the speed is a plain factor: v.x = 5 at speed 2 gives an angle of
    // -10.
    const float angle = -(v.x * static_cast<float>(_rotateSpeed));
    t->SetRotation(t->rotation() * engine::Quaternion::AngleAxis(angle, engine::Vector3::up()));
}

void LookOnModelController::OnPinchGesture(const engine::Gesture& g) {
    if (_isPinchEnabled && !_controlCamera) engine::Log::Info(g.ToString());
}

}  // namespace QM
