#pragma once
// LoadingSceneFit: keeps the loading scene's backdrop plane exactly as wide as the camera's view
// whatever the screen's aspect: each frame it computes the distance at which the plane's width
// fills the view and, when that changes, moves the plane's node to it.
//
// The camera is expected to look along world +z from z = 0 with its right axis along world x:
// the width is measured along world x and the node placed at world z. Main thread only.

#include <array>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"

namespace QM {

class LoadingSceneFit : public engine::Component {
  public:
    engine::Ref<engine::Camera> theCamera;  // the camera on this object when not set
    engine::Ref<engine::Transform> tx;
    engine::Ref<engine::GameObject> plane;     // carries the mesh
    engine::Ref<engine::GameObject> moveNode;  // moved along world z
    float lastDist = 0;

    // Upper left, upper right, lower left, lower right at the distance in front of the camera;
    // refilled by every call.
    static inline std::array<engine::Vector3, 4> corners{};
    const std::array<engine::Vector3, 4>& GetCorners(float distance) const;

    void Start() override;
    void Update() override;
    void CalcPlaneDist();

  private:
    bool warned_ = false;
};

}  // namespace QM
