#pragma once
// UIPolygon: an interface graphic that fills shapes given as 2D points of its local space, in its
// single colour: a polygon filled from the points' centre, separate triangles, a strip or a fan.
//
// Contract (main thread only):
//  1. The setters only change the stored shape; it shows at the graphic's next rebuild, which the
//     caller asks for (SetVerticesDirty).
//  2. With fewer than two points the graphic draws its plain rectangle; otherwise exactly the
//     mode's triangles (possibly none).
//  3. Generated vertices have the point with z 0, the graphic's colour and zero texture
//     coordinates.

#include <vector>

#include "engine/ui/graphic.h"

namespace QM {

class UIPolygon : public engine::Graphic {
  public:
    enum class TriangleType { Polygon = 0, Triangles = 1, TriangleStrip = 2, TriangleFan = 3 };

    std::vector<engine::Vector2> vertexList;
    TriangleType drawType = TriangleType::Polygon;

    void ClearVertexs() { vertexList.clear(); }
    void AddVertex(engine::Vector2 vec) { vertexList.push_back(vec); }
    void SetVertexList(const std::vector<engine::Vector2>& verList) { vertexList = verList; }
    void SetDrawType(TriangleType type) { drawType = type; }

    // Each appends the mode's triangles, three vertices per triangle, to targetVertexList.
    void GenVertextListPolygon(std::vector<engine::UIVertex>& targetVertexList) const;
    void GenVertextListTriangles(std::vector<engine::UIVertex>& targetVertexList) const;
    void GenVertextListTriangleStrip(std::vector<engine::UIVertex>& targetVertexList) const;
    void GenVertextListTriangleFan(std::vector<engine::UIVertex>& targetVertexList) const;

  protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;

  private:
    void Append(std::vector<engine::UIVertex>& out, engine::Vector2 a, engine::Vector2 b,
                engine::Vector2 c) const;
};

}  // namespace QM
