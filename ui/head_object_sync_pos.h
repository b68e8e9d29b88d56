#pragma once
// HeadObjectSyncPos: an overhead plate on a screen-space canvas, moved every frame to the screen
// point of the followed position and hidden while that point is outside a fixed view volume
// (inside the view, between the near clip plane and 35 deep). Main thread only.

#include <functional>

#include "actors/head_object.h"

namespace QM {

class HeadObjectSyncPos : public HeadObjectBase {
  public:
    // The fixed depth beyond which plates hide, whatever the camera's far clip plane.
    static constexpr float kViewDepth = 35.0f;

    void UpdateHeadObject() override;
    bool CheckIsInCameraView(engine::Vector3 pos);

    // The render target's scale against the real screen (dynamic resolution); 1 when unset.
    static inline std::function<float()> nativeScaleSource;
};

}  // namespace QM
