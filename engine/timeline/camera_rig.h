#pragma once
// Virtual-camera rig stand-in: virtual cameras with a noise stage, and the brain on the real
// camera that names the active virtual camera. Records state only. Main thread only.

#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

struct CameraNoise {
    float amplitudeGain = 0.0f;
    float frequencyGain = 0.0f;
};

class VirtualCamera final : public Component {
  public:
    // The noise stage; null when the virtual camera has none.
    std::unique_ptr<CameraNoise> noise;
};

class CameraBrain final : public Component {
  public:
    VirtualCamera* ActiveVirtualCamera() const { return active_.get(); }
    void SetActiveVirtualCamera(VirtualCamera* cam) { active_ = cam; }

  private:
    Ref<VirtualCamera> active_;
};

}  // namespace engine
