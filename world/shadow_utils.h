#pragma once
// Light-camera fitting: places an orthographic light camera around a volume (a perspective
// camera's view volume or an axis-aligned box) so that the whole volume lies inside its view,
// with the near plane touching the volume. The light camera keeps its orientation. Nothing calls
// it yet; it belongs with the shadow code. Main thread only (the corner list is class-wide and
// reused by every call).

#include "engine/core/component.h"
#include "engine/math/geometry.h"
#include "engine/render/camera.h"

namespace K7::Shadow::Utils {

class ShadowUtils {
  public:
    // Fits lightCamera around the view volume of mainCamera.
    static void SetLightCamera(engine::Camera* mainCamera, engine::Camera* lightCamera);
    // Fits lightCamera around the box b (world centre and extents).
    static void SetLightCamera(const engine::Bounds& b, engine::Camera* lightCamera);

  private:
    static void Fit(engine::Camera* lightCamera);
};

// A placeholder of the shadow group: it does nothing when it starts or in any frame.
class ShadowProjector : public engine::Component {};

}  // namespace K7::Shadow::Utils
