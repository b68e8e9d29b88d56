#pragma once
// Clipping of interface elements for pointer input: a raycast filter on an element or any of its
// ancestors can refuse a hit, and RectMask2D refuses every point outside its own rectangle, so
// the parts of its subtree that lie outside (the rows of a scroll view beyond its viewport) take
// no pointer events. Drawing is not clipped by the stand-in (it draws no pixels).
// Main thread only.

#include "engine/math/math.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class Camera;

class ICanvasRaycastFilter {
  public:
    virtual ~ICanvasRaycastFilter() = default;
    // Whether a raycast at screen point sp through eventCamera may hit the elements beneath.
    virtual bool IsRaycastLocationValid(Vector2 sp, const Camera* eventCamera) const = 0;
};

class RectMask2D final : public UIBehaviour, public ICanvasRaycastFilter {
  public:
    bool IsRaycastLocationValid(Vector2 sp, const Camera* eventCamera) const override;
};

// True when every enabled raycast filter on obj and its ancestors accepts the point.
bool RaycastFiltersAccept(const GameObject* obj, Vector2 sp, const Camera* eventCamera);

}  // namespace engine
