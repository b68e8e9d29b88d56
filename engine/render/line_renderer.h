#pragma once
// LineRenderer: a line through points drawn in the 3D scene, as recorded state (widths, colours,
// material, points). Nothing is drawn; tests read the state back. Main thread only.

#include <memory>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class LineRenderer final : public Component {
  public:
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 1};
    std::shared_ptr<Material> material;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    void SetPositions(std::vector<Vector3> points) { positions_ = std::move(points); }
    const std::vector<Vector3>& positions() const { return positions_; }

  private:
    std::vector<Vector3> positions_;
};

}  // namespace engine
