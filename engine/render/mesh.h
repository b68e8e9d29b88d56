#pragma once
// Meshes as far as placement needs them: vertices in the object's local space and their bounds.
// Main thread only.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Mesh {
  public:
    explicit Mesh(std::vector<Vector3> vertices = {}) : vertices_(std::move(vertices)) {}
    const std::vector<Vector3>& vertices() const { return vertices_; }
    // The local box around the vertices (empty at the origin for no vertices).
    Bounds bounds() const {
        if (vertices_.empty()) return Bounds();
        Vector3 lo = vertices_.front(), hi = vertices_.front();
        for (const auto& v : vertices_) {
            lo = Vector3::Min(lo, v);
            hi = Vector3::Max(hi, v);
        }
        return Bounds((lo + hi) * 0.5f, hi - lo);
    }

  private:
    std::vector<Vector3> vertices_;
};

// The mesh an object draws.
class MeshFilter final : public Component {
  public:
    std::shared_ptr<Mesh> mesh;
};

}  // namespace engine
