#pragma once
// CameraDepthController: on a child of the follow camera's object, it keeps a depth camera on
// only while a scene object tagged "water" lies within CullDistance of the player, checked once
// a second of game time from enable to disable. Main thread only.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

namespace QM {

class CameraDepthController : public engine::Component {
  public:
    float CullDistance = 50;
    engine::Ref<engine::Camera> _depthCamera;

    // Collects the active water objects of the scene and the follow camera's player.
    void ResetWater();
    void ClearWater();
    void InitCamera();
    bool HasWaterList() const { return _hasWaters; }

  protected:
    void Start() override { InitCamera(); }
    void OnEnable() override;
    void OnDisable() override { StopAllRoutines(); }

  private:
    static engine::Routine CullingCheck(CameraDepthController* self);
    void Check();

    std::vector<engine::Ref<engine::GameObject>> _waters;
    bool _hasWaters = false;
    engine::Ref<engine::GameObject> _player;
};

}  // namespace QM
