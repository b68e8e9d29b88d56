#pragma once
// Meshes: vertices in the object's local space with their bounds, and the surface data shading
// reads (triangles, texture coordinates, normals, tangents). Main thread only.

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

    // Vertex indices, three per triangle.
    std::vector<int> triangles;
    std::vector<Vector2> uv;
    std::vector<Vector3> normals;
    // Per vertex: the surface direction of growing u, w = handedness (+1 or -1).
    std::vector<Vector4> tangents;
    // Whether scripts and code may read the mesh data (meshes not kept readable live on the GPU).
    bool isReadable = true;

    // Rebuilds tangents from triangles, texture coordinates and normals (vertices without enough
    // data get (1, 0, 0, 1)).
    void RecalculateTangents();
    int tangentRecalculations() const { return recalculations_; }

  private:
    std::vector<Vector3> vertices_;
    int recalculations_ = 0;
};

// The mesh an object draws.
class MeshFilter final : public Component {
  public:
    std::shared_ptr<Mesh> mesh;
    // The mesh as shared between objects (the same object as `mesh` here: nothing is copied).
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh; }
};

}  // namespace engine
