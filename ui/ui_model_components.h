#pragma once
// Components of character models shown in the interface: the model's own light kept at a fixed
// direction relative to the model (UIPlayerController), and markers that carry no behaviour
// (UIPlayAudio, UIPos, UICamera). Main thread only.

#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"

namespace QM {

class UIPlayerController : public engine::Component {
  public:
    engine::Ref<engine::GameObject> theLight;
    engine::Ref<engine::Transform> refPoint;

  protected:
    // The last "mainplayerLight" among the direct children of the object's first child; the
    // reference is that light's grandparent.
    void Start() override;
    // The light looks along the reference's local (0, 0, -1).
    void Update() override;
};

class UIPlayAudio : public engine::Component {
  public:
    std::string AudioName;
};

class UICamera : public engine::Component {
  public:
    engine::Ref<engine::Camera> mCamera;
};

}  // namespace QM

// Position marker of interface models; no behaviour.
class UIPos : public engine::Component {};
