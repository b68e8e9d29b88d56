#pragma once
// Mesh building for interface graphics: VertexHelper collects vertices and triangles, then
// fills a Mesh. Plain values; main thread only.

#include <vector>

#include "engine/math/math.h"
#include "engine/render/mesh.h"
#include "engine/ui/text_generator.h"

namespace engine {

class VertexHelper {
  public:
    void Clear() {
        verts_.clear();
        indices_.clear();
    }
    int currentVertCount() const { return static_cast<int>(verts_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }
    void AddVert(const UIVertex& v) { verts_.push_back(v); }
    void AddVert(Vector3 position, Color color, Vector2 uv0) {
        verts_.push_back(UIVertex{position, color, uv0});
    }
    void AddTriangle(int a, int b, int c) {
        indices_.push_back(a);
        indices_.push_back(b);
        indices_.push_back(c);
    }
    // Four vertices (top-left, top-right, bottom-right, bottom-left) and triangles 012, 230.
    void AddUIVertexQuad(const UIVertex* quad) {
        int start = currentVertCount();
        for (int i = 0; i < 4; ++i) AddVert(quad[i]);
        AddTriangle(start, start + 1, start + 2);
        AddTriangle(start + 2, start + 3, start);
    }
    // Adds the vertices as a list of triangles: every three consecutive ones make one (a tail of
    // one or two is ignored).
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& verts) {
        const std::size_t whole = verts.size() - verts.size() % 3;
        for (std::size_t i = 0; i < whole; i += 3) {
            int start = currentVertCount();
            AddVert(verts[i]);
            AddVert(verts[i + 1]);
            AddVert(verts[i + 2]);
            AddTriangle(start, start + 1, start + 2);
        }
    }
    // Reads / replaces vertex i (0 <= i < currentVertCount()).
    void PopulateUIVertex(UIVertex& v, int i) const { v = verts_[static_cast<std::size_t>(i)]; }
    void SetUIVertex(const UIVertex& v, int i) { verts_[static_cast<std::size_t>(i)] = v; }
    void FillMesh(Mesh& mesh) const {
        mesh.Clear();
        for (const UIVertex& v : verts_) {
            mesh.vertices.push_back(v.position);
            mesh.colors.push_back(v.color);
            mesh.uv0.push_back(v.uv0);
        }
        mesh.triangles = indices_;
    }

  private:
    std::vector<UIVertex> verts_;
    std::vector<int> indices_;
};

}  // namespace engine
