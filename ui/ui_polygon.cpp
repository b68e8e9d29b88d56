/*
 * Turns the stored points into a flat triangle stream when the graphic rebuilds. OnPopulateMesh
 * picks one generator by drawType, the generator hands its corners to Append, and the collected
 * vertices replace the mesh in the helper. Corners shared by neighbouring triangles are written
 * again for each triangle; no index list is built.
 */
#include "ui/ui_polygon.h"

namespace QM {

using engine::UIVertex;
using engine::Vector2;
using engine::Vector3;

void UIPolygon::Append(std::vector<UIVertex>& out, Vector2 a, Vector2 b, Vector2 c) const {
    for (Vector2 p : {a, b, c}) out.push_back(UIVertex{Vector3(p.x, p.y, 0.0f), color_, Vector2()});
}

void UIPolygon::GenVertextListPolygon(std::vector<UIVertex>& targetVertexList) const {
    const std::size_t n = vertexList.size();
    if (n == 0) return;
    Vector2 sum;
    for (Vector2 p : vertexList) sum = sum + p;
    // The mean of the points is the shared corner. Four points give four triangles, and the modulo
    // in the loop closes the shape with points 3 and 0.
    const Vector2 centre = sum / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i)
        Append(targetVertexList, centre, vertexList[i], vertexList[(i + 1) % n]);
}

void UIPolygon::GenVertextListTriangles(std::vector<UIVertex>& targetVertexList) const {
    // Adding 3 to the index avoids subtracting from an unsigned size, which would wrap for short
    // lists. Seven points give two triangles and the seventh is ignored.
    for (std::size_t t = 0; t + 3 <= vertexList.size(); t += 3)
        Append(targetVertexList, vertexList[t], vertexList[t + 1], vertexList[t + 2]);
}

void UIPolygon::GenVertextListTriangleStrip(std::vector<UIVertex>& targetVertexList) const {
    for (std::size_t k = 0; k + 3 <= vertexList.size(); ++k)
        Append(targetVertexList, vertexList[k], vertexList[k + 1], vertexList[k + 2]);
}

void UIPolygon::GenVertextListTriangleFan(std::vector<UIVertex>& targetVertexList) const {
    for (std::size_t i = 1; i + 2 <= vertexList.size(); ++i)
        Append(targetVertexList, vertexList[0], vertexList[i], vertexList[i + 1]);
}

void UIPolygon::OnPopulateMesh(engine::VertexHelper& vh) {
    Graphic::OnPopulateMesh(vh);
    if (vertexList.size() < 2) return;
    std::vector<UIVertex> verts;
    switch (drawType) {
        case TriangleType::Polygon:
            GenVertextListPolygon(verts);
            break;
        case TriangleType::Triangles:
            GenVertextListTriangles(verts);
            break;
        case TriangleType::TriangleStrip:
            GenVertextListTriangleStrip(verts);
            break;
        case TriangleType::TriangleFan:
            GenVertextListTriangleFan(verts);
            break;
    }
    // Drops the rectangle that the base call put in, so only the mode's triangles remain.
    vh.Clear();
    vh.AddUIVertexTriangleStream(verts);
}

}  // namespace QM
