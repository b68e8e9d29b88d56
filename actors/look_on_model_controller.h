#pragma once
// LookOnModelController: spins a shown model (a character on a preview screen) under drags on the
// rotate touch pad of the input hub, which it finds on the touch-input canvas when started.
// Main thread only; it stops listening when destroyed.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/input/touch.h"
#include "engine/math/math.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

namespace QM {

class HeroInputController;

class LookOnModelController : public engine::Component {
  public:
    void SetRotateGameObject(engine::GameObject* obj) { _rotateGameObject = obj; }
    void SetCamera(engine::Camera* cam);
    void SetRotateSpeed(int speed) { _rotateSpeed = speed; }
    void SetGameObjectRotateEnabled(bool v) { _isRotateEnabled = v; }
    void SetCameraPinchEnabled(bool v) { _isPinchEnabled = v; }

    void Start() override;
    void OnDestroy() override;

  private:
    void OnRotate(engine::Vector2 v);
    void OnPinchGesture(const engine::Gesture& g);

    engine::Ref<HeroInputController> _heroController;
    engine::Ref<engine::GameObject> _rotateGameObject;
    engine::Ref<engine::Camera> _controlCamera;
    bool _isRotateEnabled = false;
    bool _isPinchEnabled = false;
    int _rotateSpeed = 1;
    std::uint64_t _rotateId = 0, _pinchId = 0;
};

}  // namespace QM
