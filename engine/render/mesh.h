#pragma once
// Meshes: vertices in the object's local space with their bounds, and the surface data drawing
// reads (colours, texture coordinates, triangles, normals, tangents). Main thread only.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

// One mesh type for the scene and the interface: interface graphics fill vertices, colours, uv0
// and triangles through their vertex helper; scene meshes also carry normals and tangents.
class Mesh {
  public:
    Mesh() = default;
    explicit Mesh(std::vector<Vector3> v) : vertices(std::move(v)) {}

    // The local box around the vertices (empty at the origin for no vertices).
    Bounds bounds() const {
        if (vertices.empty()) return Bounds();
        Vector3 lo = vertices.front(), hi = vertices.front();
        for (const auto& v : vertices) {
            lo = Vector3::Min(lo, v);
            hi = Vector3::Max(hi, v);
        }
        return Bounds((lo + hi) * 0.5f, hi - lo);
    }
    void Clear() {
        vertices.clear();
        colors.clear();
        uv0.clear();
        triangles.clear();
        normals.clear();
        tangents.clear();
    }

    std::vector<Vector3> vertices;
    std::vector<Color> colors;
    std::vector<Vector2> uv0;
    // Vertex indices, three per triangle.
    std::vector<int> triangles;
    std::vector<Vector3> normals;
    // Per vertex: the surface direction of growing u, w = handedness (+1 or -1).
    std::vector<Vector4> tangents;
    // Whether code may read the mesh data (meshes not kept readable live on the GPU only).
    bool isReadable = true;

    // Rebuilds tangents from triangles, uv0 and normals (vertices without enough data get
    // (1, 0, 0, 1)).
    void RecalculateTangents();
    int tangentRecalculations() const { return recalculations_; }

  private:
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
