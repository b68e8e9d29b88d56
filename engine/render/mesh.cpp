/*
 * Derives per-vertex tangents from triangles and texture coordinates. Each usable triangle adds
 * its u and v directions to its three corners; a second loop then makes each sum orthogonal to the
 * normal and stores the handedness in w.
 */
#include "engine/render/mesh.h"

namespace engine {

void Mesh::RecalculateTangents() {
    ++recalculations_;
    const std::size_t n = vertices.size();
    std::vector<Vector3> tan(n, Vector3::zero()), bitan(n, Vector3::zero());
    const bool usable = uv0.size() == n;
    for (std::size_t t = 0; usable && t + 2 < triangles.size(); t += 3) {
        const int i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        // A triangle with an index outside the vertices is skipped whole, before anything is read
        // through it.
        if (i0 < 0 || i1 < 0 || i2 < 0 || static_cast<std::size_t>(i0) >= n || static_cast<std::size_t>(i1) >= n ||
            static_cast<std::size_t>(i2) >= n)
            continue;
        const Vector3 e1 = vertices[i1] - vertices[i0], e2 = vertices[i2] - vertices[i0];
        const Vector2 d1 = uv0[i1] - uv0[i0], d2 = uv0[i2] - uv0[i0];
        const float det = d1.x * d2.y - d2.x * d1.y;
        // Zero area in texture space gives no u direction and would divide by zero below.
        if (det == 0.0f) continue;
        const float r = 1.0f / det;
        // Solves e1 = sdir * d1.x + tdir * d1.y and the same for e2. With d1 = (1, 0) and d2 = (0,
        // 1), sdir is e1 and tdir is e2.
        const Vector3 sdir = (e1 * d2.y - e2 * d1.y) * r;
        const Vector3 tdir = (e2 * d1.x - e1 * d2.x) * r;
        for (int i : {i0, i1, i2}) {
            tan[i] = tan[i] + sdir;
            bitan[i] = bitan[i] + tdir;
        }
    }
    tangents.assign(n, Vector4(1, 0, 0, 1));
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3 nrm = i < normals.size() ? normals[i] : Vector3::zero();
        // Gram-Schmidt: the tangent orthogonal to the normal.
        const Vector3 t = (tan[i] - nrm * Vector3::Dot(nrm, tan[i])).normalized();
        if (t.sqrMagnitude() == 0.0f) continue;
        // Mirrored texture coordinates turn the summed v direction against the cross product and
        // give -1; a missing normal makes the dot product 0 and gives +1.
        const float w = Vector3::Dot(Vector3::Cross(nrm, t), bitan[i]) < 0.0f ? -1.0f : 1.0f;
        tangents[i] = Vector4(t.x, t.y, t.z, w);
    }
}

}  // namespace engine
