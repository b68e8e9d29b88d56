#pragma once
// Camera: the projection of a scene object, for conversions between world and screen points.
// Records state only; it draws nothing.
//
// Conventions: the camera looks along its transform's forward (+z); screen points are pixels
// with (0, 0) at the bottom-left of the camera's pixel rectangle; a screen point's z is the
// distance along forward. Main thread only.

#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Camera final : public Component {
  public:
    Camera();
    ~Camera() override;

    // The first enabled camera, in creation order, on an active object tagged "MainCamera"; null
    // when there is none. Cheap enough to call per frame, but holders may cache it.
    static Camera* main();
    // Cameras alive now, in creation order.
    static const std::vector<Camera*>& allCameras();

    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // Distance beyond which objects of each layer are culled; 0 means the far clip plane.
    std::array<float, 32> layerCullDistances{};
    // The cull distance that holds for objects of `layer` (0..31).
    float CullDistanceOf(int layer) const;
    // Size of the target in pixels; 0 follows the screen (Screen::width/height).
    int pixelWidth = 0;
    int pixelHeight = 0;

    int targetWidth() const;
    int targetHeight() const;
    float aspect() const {
        return targetHeight() > 0 ? static_cast<float>(targetWidth()) / static_cast<float>(targetHeight())
                                  : 1.0f;
    }
    // The ray from the camera through the screen point (z ignored).
    Ray ScreenPointToRay(Vector3 screen) const;
    // Pixels, with z the distance in front of the camera (negative behind it).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The world point at screen (x, y) and distance z in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // x, y in 0..1 across the view from the bottom-left, z the distance in front of the camera
    // (negative behind it).
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
};

}  // namespace engine
