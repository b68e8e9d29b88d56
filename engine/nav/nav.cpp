/*
 * Turns triangle geometry into a navigation mesh with Recast, then answers path, ray and
 * nearest-point queries on it through Detour. A build works in local objects and hands them to the
 * one shared NavState only after the last step has succeeded. Queries first set up the shared
 * filter from an area mask, then snap their start point to a polygon, then search in the state's
 * fixed buffers, so they must not overlap. Replacing or dropping the mesh raises a version number,
 * and agents compare it with the one they stored to learn that their position is stale. Area
 * numbers are shifted by one on the way into Recast and back on the way out.
 */
#include "engine/nav/nav.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

// The most polygons one path or ray can cross; a longer path is cut at this count and reported as
// partial.
constexpr int kMaxPolys = 512;
constexpr int kMaxCorners = 256;
// Size of the node pool the path search draws on. A search that runs out of nodes ends with a
// partial result.
constexpr int kMaxNodes = 4096;

// Recast keeps 0 for "no ground"; areas are stored one up, so that area 0 is walkable. Area 1
// (not walkable) is stored as Recast's 0 and leaves no polygon.
unsigned char ToRecastArea(int area) {
    return area == NavMesh::kNotWalkable ? RC_NULL_AREA : static_cast<unsigned char>(area + 1);
}
int FromRecastArea(unsigned char a) {
    return a == RC_NULL_AREA ? NavMesh::kNotWalkable : a - 1;
}

// Keeps the low 16 bits, one for each of the 16 areas. AllAreas (-1) becomes 0xFFFF and so matches
// them all.
unsigned short FlagsFromMask(int areaMask) {
    return static_cast<unsigned short>(static_cast<unsigned>(areaMask) & 0xFFFFu);
}

struct DetourFree {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// The single current mesh with its query object, costs and scratch memory. The query points into
// the mesh, so the two are set and dropped together; code that finds a query may rely on a mesh
// being there.
struct NavState {
    std::unique_ptr<dtNavMesh, DetourFree> mesh;
    std::unique_ptr<dtNavMeshQuery, DetourFree> query;
    int version = 0;
    int polys = 0;
    float areaCost[NavMesh::kAreaCount];
    dtQueryFilter filter;
    // Query buffers: paths and casts work in these, so they allocate nothing.
    dtPolyRef polyBuf[kMaxPolys];
    float straight[kMaxCorners * 3];
    unsigned char straightFlags[kMaxCorners];
    dtPolyRef straightRefs[kMaxCorners];

    NavState() { ResetCosts(); }
    void ResetCosts() { std::fill(std::begin(areaCost), std::end(areaCost), 1.0f); }

    static NavState& Get() {
        // Made on first use and never deleted, so the pointer held by the reset hook stays valid.
        // The hook is registered once, along with the state.
        static NavState* s = [] {
            auto* p = new NavState();
            Loop::AddResetHook([p] {
                p->mesh.reset();
                p->query.reset();
                p->polys = 0;
                // The version goes up instead of back to 0; otherwise an agent from before the
                // reset could match a later mesh by chance.
                ++p->version;
                p->ResetCosts();
            });
            return p;
        }();
        return *s;
    }

    // The filter for an area mask, with the current area costs.
    const dtQueryFilter& Filter(int areaMask) {
        filter.setIncludeFlags(FlagsFromMask(areaMask));
        filter.setExcludeFlags(0);
        for (int a = 0; a < NavMesh::kAreaCount; ++a) filter.setAreaCost(ToRecastArea(a), areaCost[a]);
        return filter;
    }

    // The polygon nearest to p within the half extents, and the nearest point on it.
    dtPolyRef Nearest(const Vector3& p, const Vector3& ext, const dtQueryFilter& f, float* out) {
        if (!query) return 0;
        float c[3] = {p.x, p.y, p.z}, e[3] = {ext.x, ext.y, ext.z};
        dtPolyRef ref = 0;
        if (dtStatusFailed(query->findNearestPoly(c, e, &f, &ref, out))) return 0;
        return ref;
    }

    // Gives the area as a mask bit, so ground of area 3 returns 1 << 3 = 8. A zero reference
    // returns 0; otherwise a mesh must exist, as it is used without a test.
    int MaskOf(dtPolyRef ref) const {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        if (!ref || dtStatusFailed(mesh->getTileAndPolyByRef(ref, &tile, &poly))) return 0;
        return 1 << FromRecastArea(poly->getArea());
    }
};

Vector3 V(const float* f) {
    return {f[0], f[1], f[2]};
}

// Owns the intermediate Recast objects of one build. The destructor frees whichever were made, so
// a build can return at any stage; those not reached are still null.
struct RecastScratch {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~RecastScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// Logs the reason and returns false, so that a build step can report and leave in one statement.
bool Fail(const std::string& why) {
    Log::Error("[Engine] navigation mesh not built: " + why);
    return false;
}

// Appends the eight corners and twelve triangles of a box, carried into world space by t. Bits 0,
// 1 and 2 of a corner's number choose the + side in x, y and z: corner 6 (binary 110) is -x, +y,
// +z.
void AddBox(const Vector3& center, const Vector3& size, const Transform* t, NavMeshBuildSource& src) {
    Vector3 h = size * 0.5f;
    int base = static_cast<int>(src.vertices.size());
    for (int i = 0; i < 8; ++i) {
        Vector3 local{center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                      center.z + ((i & 4) ? h.z : -h.z)};
        src.vertices.push_back(t->TransformPoint(local));
    }
    // Faces as corner quads (a, b, c, d) with their outward normal; each is split into two
    // triangles wound so that Cross(b - a, c - a) points outward.
    static const int faces[6][4] = {{2, 3, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5},
                                    {0, 2, 6, 4}, {4, 5, 7, 6}, {0, 1, 3, 2}};
    Vector3 mid = t->TransformPoint(center);
    for (const auto& f : faces) {
        Vector3 a = src.vertices[base + f[0]], b = src.vertices[base + f[1]], c = src.vertices[base + f[2]],
                d = src.vertices[base + f[3]];
        Vector3 faceMid = (a + b + c + d) * 0.25f;
        // The winding is tested after the transform, so it also holds under a mirroring scale. For
        // an unrotated unit box the top face 2, 3, 7 has b - a = (1,0,0) and c - a = (1,0,1),
        // whose cross product is (0,-1,0). That points inward, so the other branch swaps the order
        // and the top faces up, as the slope test needs.
        bool outward = Vector3::Dot(Vector3::Cross(b - a, c - a), faceMid - mid) > 0.0f;
        int i0 = base + f[0], i1 = base + f[1], i2 = base + f[2], i3 = base + f[3];
        if (outward) {
            src.triangles.insert(src.triangles.end(), {i0, i1, i2, i0, i2, i3});
        } else {
            src.triangles.insert(src.triangles.end(), {i0, i2, i1, i0, i3, i2});
        }
    }
}

}  // namespace

// Checks and flattens the input, voxelises it, shrinks and marks the walkable area, traces it into
// polygons and packs these for Detour. Each stage reads the result of the one before, so the order
// is fixed. A failure at any point returns before NavState is touched.
bool NavMesh::Build(std::span<const NavMeshBuildSource> sources, std::span<const NavMeshVolume> volumes,
                    std::span<const NavMeshLinkData> links, const NavMeshBuildSettings& s) {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    for (const auto& src : sources) {
        if (src.area < 0 || src.area >= kAreaCount) return Fail("area " + std::to_string(src.area) + " outside 0..15");
        if (src.triangles.size() % 3 != 0) return Fail("indices are not whole triangles");
        // Indices count from the source's own first vertex, so they are moved up by the vertices
        // already gathered: after a source of 8 vertices, index 2 becomes 10.
        int base = static_cast<int>(verts.size() / 3);
        for (const Vector3& v : src.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
        for (int i : src.triangles) {
            if (i < 0 || i >= static_cast<int>(src.vertices.size())) return Fail("index out of range");
            tris.push_back(base + i);
        }
    }
    for (const auto& v : volumes)
        if (v.area < 0 || v.area >= kAreaCount) return Fail("volume area " + std::to_string(v.area) + " outside 0..15");
    std::vector<float> linkVerts, linkRadii;
    std::vector<unsigned short> linkFlags;
    std::vector<unsigned char> linkAreas, linkDirs;
    std::vector<unsigned int> linkIds;
    for (const auto& l : links) {
        // Area 1 is refused for links because it would be stored as Recast's 0, which marks no
        // ground. The other areas get the same flag bit as polygons, so one mask governs both.
        if (l.area < 0 || l.area >= kAreaCount || l.area == kNotWalkable)
            return Fail("link area " + std::to_string(l.area) + " is not a walkable area");
        linkVerts.insert(linkVerts.end(), {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
        linkRadii.push_back(l.radius);
        linkFlags.push_back(static_cast<unsigned short>(1u << l.area));
        linkAreas.push_back(ToRecastArea(l.area));
        linkDirs.push_back(l.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
        linkIds.push_back(static_cast<unsigned int>(linkIds.size()));
    }
    const int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);
    if (nt == 0) return Fail("no geometry");

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Recast wants whole voxels, rounded to the cautious side: clearance and radius up, climb
    // down. With the defaults, height is 2.0 / 0.1 = 20 cells, climb 0.4 / 0.1 = 4, and radius 0.5
    // / 0.2 = 2.5, which becomes 3 cells or 0.6 units.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    // Twelve world units at whatever cell size: 60 cells at the default 0.2.
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region sizes are counted in cells, so their world size changes with cellSize: at 0.2, 64
    // cells cover 2.56 square units.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcContext ctx(false);
    RecastScratch r;
    r.solid = rcAllocHeightfield();
    if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return Fail("heightfield");
    // Must start at 0, since the marking call writes only the triangles that are flat enough and
    // leaves steep ones as they were.
    areas.assign(nt, 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
    {
        // t runs over the flattened triangles in the order they were gathered above, which pairs
        // each with its source's area. Only those that passed the slope test are changed. Area 1
        // turns them into solid but unwalkable surface, which still blocks the space it fills.
        int t = 0;
        for (const auto& src : sources)
            for (size_t i = 0; i < src.triangles.size() / 3; ++i, ++t)
                if (areas[t] == RC_WALKABLE_AREA) areas[t] = ToRecastArea(src.area);
    }
    if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *r.solid, cfg.walkableClimb))
        return Fail("rasterisation");
    // These filters change the walkable marks in the voxel spans, so they have to finish before
    // the compact heightfield copies those marks.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);

    r.chf = rcAllocCompactHeightfield();
    if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid, *r.chf))
        return Fail("compact heightfield");
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) return Fail("erosion");
    // Volumes are applied after erosion, so a not-walkable box cuts the mesh at its own sides with
    // no agent radius added. Ground that is already unwalkable stays so, whatever area a volume
    // has. Where volumes overlap, the later one wins, except over ground an earlier one has cut
    // away.
    for (const auto& v : volumes) {
        Vector3 mn = v.bounds.min(), mx = v.bounds.max();
        float bmin[3] = {mn.x, mn.y, mn.z}, bmax[3] = {mx.x, mx.y, mx.z};
        rcMarkBoxArea(&ctx, bmin, bmax, ToRecastArea(v.area), *r.chf);
    }
    // The region step grows its regions from this distance field, so it must come first.
    if (!rcBuildDistanceField(&ctx, *r.chf)) return Fail("distance field");
    if (!rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return Fail("regions");
    r.cset = rcAllocContourSet();
    if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset))
        return Fail("contours");
    r.pmesh = rcAllocPolyMesh();
    if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh)) return Fail("polygons");
    r.dmesh = rcAllocPolyMeshDetail();
    if (!r.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *r.dmesh))
        return Fail("detail mesh");
    if (r.pmesh->npolys == 0) return Fail("no walkable ground");
    for (int i = 0; i < r.pmesh->npolys; ++i) {
        int area = FromRecastArea(r.pmesh->areas[i]);
        // Detour accepts a polygon when its flags share a bit with the filter. Area 4 gets 1 << 4
        // = 16, which a mask of 16 selects.
        r.pmesh->flags[i] = static_cast<unsigned short>(1u << area);
    }

    dtNavMeshCreateParams p{};
    p.verts = r.pmesh->verts;
    p.vertCount = r.pmesh->nverts;
    p.polys = r.pmesh->polys;
    p.polyAreas = r.pmesh->areas;
    p.polyFlags = r.pmesh->flags;
    p.polyCount = r.pmesh->npolys;
    p.nvp = r.pmesh->nvp;
    p.detailMeshes = r.dmesh->meshes;
    p.detailVerts = r.dmesh->verts;
    p.detailVertsCount = r.dmesh->nverts;
    p.detailTris = r.dmesh->tris;
    p.detailTriCount = r.dmesh->ntris;
    p.offMeshConCount = static_cast<int>(links.size());
    if (!links.empty()) {
        p.offMeshConVerts = linkVerts.data();
        p.offMeshConRad = linkRadii.data();
        p.offMeshConFlags = linkFlags.data();
        p.offMeshConAreas = linkAreas.data();
        p.offMeshConDir = linkDirs.data();
        p.offMeshConUserID = linkIds.data();
    }
    // These three are in world units, unlike the voxel counts in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentClimb;
    rcVcopy(p.bmin, r.pmesh->bmin);
    rcVcopy(p.bmax, r.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&p, &data, &dataSize)) return Fail("mesh data");
    std::unique_ptr<dtNavMesh, DetourFree> mesh(dtAllocNavMesh());
    // With DT_TILE_FREE_DATA the mesh takes over data once init succeeds and frees it later. On
    // failure it is still ours, hence the dtFree below.
    if (!mesh || dtStatusFailed(mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return Fail("mesh init");
    }
    std::unique_ptr<dtNavMeshQuery, DetourFree> query(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kMaxNodes))) return Fail("query init");

    auto& st = NavState::Get();
    // The old query goes before the old mesh it points into. The new version puts agents placed on
    // the old mesh off it until they are placed again.
    st.query = std::move(query);
    st.mesh = std::move(mesh);
    st.polys = r.pmesh->npolys;
    ++st.version;
    return true;
}

// Gathers the input from live, active objects and their enabled components. The layer mask applies
// to colliders only: volumes and links count on any layer, which is why they are handled before
// the onLayer test.
bool NavMesh::BuildFromScene(int layerMask, const NavMeshBuildSettings& settings) {
    std::vector<NavMeshBuildSource> sources;
    std::vector<NavMeshVolume> volumes;
    std::vector<NavMeshLinkData> links;
    for (GameObject* go : World::AllObjects()) {
        if (!go->alive() || !go->activeInHierarchy()) continue;
        bool onLayer = LayerMask::Contains(layerMask, go->layer());
        for (const auto& c : go->components()) {
            if (!c->alive() || !c->enabled()) continue;
            if (auto* vol = dynamic_cast<NavMeshModifierVolume*>(c.get())) {
                volumes.push_back({vol->worldBounds(), vol->area});
                continue;
            }
            if (auto* link = dynamic_cast<NavMeshLink*>(c.get())) {
                links.push_back(link->worldData());
                continue;
            }
            if (!onLayer) continue;
            if (auto* box = dynamic_cast<BoxCollider*>(c.get()); box && !box->isTrigger()) {
                NavMeshBuildSource src;
                AddBox(box->center(), box->size(), go->transform(), src);
                sources.push_back(std::move(src));
            } else if (auto* mc = dynamic_cast<MeshCollider*>(c.get()); mc && !mc->isTrigger()) {
                NavMeshBuildSource src;
                for (const Vector3& v : mc->vertices()) src.vertices.push_back(go->transform()->TransformPoint(v));
                src.triangles = mc->triangles();
                sources.push_back(std::move(src));
            }
        }
    }
    return Build(sources, volumes, links, settings);
}

// Area costs are kept, unlike at an engine reset, and apply to the next mesh.
void NavMesh::Clear() {
    auto& st = NavState::Get();
    st.query.reset();
    st.mesh.reset();
    st.polys = 0;
    ++st.version;
}

bool NavMesh::hasMesh() {
    return NavState::Get().mesh != nullptr;
}
int NavMesh::meshVersion() {
    return NavState::Get().version;
}
int NavMesh::polygonCount() {
    return NavState::Get().polys;
}
const dtNavMesh* NavMesh::detourMesh() {
    return NavState::Get().mesh.get();
}
const dtNavMeshQuery* NavMesh::detourQuery() {
    return NavState::Get().query.get();
}

void NavMesh::SetAreaCost(int area, float cost) {
    // Costs below 1 and NaN are ignored. The path search estimates the remaining way by straight
    // distance, and cheaper ground would make that estimate too high and could hide the best
    // route.
    if (area >= 0 && area < kAreaCount && cost >= 1.0f) NavState::Get().areaCost[area] = cost;
}
float NavMesh::GetAreaCost(int area) {
    return area >= 0 && area < kAreaCount ? NavState::Get().areaCost[area] : 0.0f;
}

// Finds a corridor of polygons first, then pulls a straight line through it to get the corners.
// The path is cleared at the start, so after a failure it reads PathInvalid rather than keeping an
// old route.
bool NavMesh::CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path) {
    path.ClearCorners();
    auto& st = NavState::Get();
    if (!st.query) return false;
    const dtQueryFilter& f = st.Filter(areaMask);
    float start[3], end[3];
    dtPolyRef startRef = st.Nearest(source, kQueryExtents, f, start);
    dtPolyRef endRef = st.Nearest(target, kQueryExtents, f, end);
    if (!startRef || !endRef) return false;
    int npolys = 0;
    dtStatus status = st.query->findPath(startRef, endRef, start, end, &f, st.polyBuf, &npolys, kMaxPolys);
    if (dtStatusFailed(status) || npolys == 0) return false;
    // The second test also catches a corridor cut off at kMaxPolys, which does not end in the
    // goal's polygon.
    bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || st.polyBuf[npolys - 1] != endRef;
    if (partial) {
        // The goal is out of reach: end at the nearest point of the last polygon reached.
        float clamped[3];
        // The end has to move onto the last polygon, as the straight path must end inside the
        // corridor it is given.
        st.query->closestPointOnPoly(st.polyBuf[npolys - 1], end, clamped, nullptr);
        dtVcopy(end, clamped);
    }
    int n = 0;
    if (dtStatusFailed(st.query->findStraightPath(start, end, st.polyBuf, npolys, st.straight, st.straightFlags,
                                                  st.straightRefs, &n, kMaxCorners)) ||
        n == 0)
        return false;
    // Clearing kept the vector's capacity, so a reused path allocates only when it gains more
    // corners than before.
    for (int i = 0; i < n; ++i) path.corners_.push_back(V(st.straight + 3 * i));
    path.status_ = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

// Without a mesh, a start on it or a working cast, the answer is true with the hit at the start,
// so a caller never takes a failure for a free line.
bool NavMesh::Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit{};
    auto& st = NavState::Get();
    if (!st.query) {
        hit.position = source;
        hit.hit = true;
        return true;
    }
    const dtQueryFilter& f = st.Filter(areaMask);
    float start[3];
    dtPolyRef startRef = st.Nearest(source, kQueryExtents, f, start);
    if (!startRef) {
        // Off the mesh: the ray cannot leave its start.
        hit.position = source;
        hit.hit = true;
        return true;
    }
    float end[3] = {target.x, target.y, target.z};
    float t = 0, normal[3] = {0, 0, 0};
    int npolys = 0;
    if (dtStatusFailed(st.query->raycast(startRef, start, end, &f, &t, normal, st.polyBuf, &npolys, kMaxPolys))) {
        hit.position = V(start);
        hit.hit = true;
        return true;
    }
    Vector3 s = V(start);
    Vector3 d = target - s;
    bool stopped = t <= 1.0f;  // t is FLT_MAX when the ray reached its end
    // t is a fraction of the way to the target: with a target 10 units off and t = 0.3, the stop
    // point lies 3 units along.
    float along = stopped ? t : 1.0f;
    Vector3 p = s + d * along;
    // The cast is flat: take the height from the last polygon the ray crossed.
    dtPolyRef last = npolys > 0 ? st.polyBuf[npolys - 1] : startRef;
    float pp[3] = {p.x, p.y, p.z}, onPoly[3];
    if (dtStatusSucceed(st.query->closestPointOnPoly(last, pp, onPoly, nullptr))) p.y = onPoly[1];
    hit.position = p;
    hit.normal = V(normal);
    // Measured without height, so a slope adds nothing to the distance.
    hit.distance = Vector3::Distance(Vector3(s.x, 0, s.z), Vector3(p.x, 0, p.z));
    hit.mask = stopped ? 0 : st.MaskOf(last);
    hit.hit = stopped;
    return stopped;
}

bool NavMesh::SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = NavMeshHit{};
    auto& st = NavState::Get();
    // Written as a negation so that NaN is refused along with zero and negative distances.
    if (!st.query || !(maxDistance > 0.0f)) return false;
    const dtQueryFilter& f = st.Filter(areaMask);
    float out[3];
    dtPolyRef ref = st.Nearest(position, {maxDistance, maxDistance, maxDistance}, f, out);
    if (!ref) return false;
    Vector3 p = V(out);
    float d = Vector3::Distance(p, position);
    // The search used a box, whose corners lie farther out than its half size: with maxDistance 1
    // they are about 1.73 away. This check narrows the result to a sphere.
    if (d > maxDistance) return false;
    hit.position = p;
    hit.distance = d;
    hit.mask = st.MaskOf(ref);
    hit.normal = Vector3::up();
    hit.hit = true;
    return true;
}

// ---- volume and agent ----

Bounds NavMeshModifierVolume::worldBounds() const {
    // Starts as a point at the transformed centre and grows over the eight corners, so the world
    // origin is not drawn in. Rotation widens the result: a 2 by 2 by 2 box turned 45 degrees
    // about y spans about 2.83 in x and z.
    Bounds b(transform()->TransformPoint(center), Vector3::zero());
    Vector3 h = size * 0.5f;
    for (int i = 0; i < 8; ++i)
        b.Encapsulate(transform()->TransformPoint(
            center + Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z)));
    return b;
}

// Only the end points are transformed; the radius keeps its default of 0.5 world units whatever
// the object's scale.
NavMeshLinkData NavMeshLink::worldData() const {
    NavMeshLinkData d;
    d.start = transform()->TransformPoint(startPoint);
    d.end = transform()->TransformPoint(endPoint);
    d.bidirectional = bidirectional;
    d.area = area;
    return d;
}

// Searches all areas, not just those in the agent's own mask, which limits its paths and rays
// instead. On failure the old position_ remains, but isOnNavMesh turns false.
bool NavMeshAgent::Warp(const Vector3& position) {
    auto& st = NavState::Get();
    float out[3];
    dtPolyRef ref = st.Nearest(position, NavMesh::kQueryExtents, st.Filter(NavMesh::AllAreas), out);
    meshVersion_ = st.version;
    if (!ref) {
        onMesh_ = false;
        return false;
    }
    position_ = V(out);
    onMesh_ = true;
    transform()->SetPosition(position_);
    return true;
}

bool NavMeshAgent::isOnNavMesh() const {
    // A stored version of 3 stops matching once a build makes it 4, even if the ground is the
    // same. Warp or enabling the agent again brings it back.
    return onMesh_ && meshVersion_ == NavState::Get().version && NavState::Get().mesh;
}

bool NavMeshAgent::CalculatePath(const Vector3& target, NavMeshPath& path) const {
    if (!isOnNavMesh()) {
        path.ClearCorners();
        return false;
    }
    return NavMesh::CalculatePath(position_, target, areaMask_, path);
}

bool NavMeshAgent::Raycast(const Vector3& target, NavMeshHit& hit) const {
    if (!isOnNavMesh()) {
        hit = NavMeshHit{};
        hit.position = position_;
        hit.hit = true;
        return true;
    }
    return NavMesh::Raycast(position_, target, hit, areaMask_);
}

// An agent enabled before the mesh is built, or before it is rebuilt, is off the mesh afterwards
// and needs a Warp.
void NavMeshAgent::OnEnable() {
    // Stand where the object is, without moving it.
    auto& st = NavState::Get();
    float out[3];
    dtPolyRef ref = st.Nearest(transform()->position(), NavMesh::kQueryExtents, st.Filter(NavMesh::AllAreas), out);
    meshVersion_ = st.version;
    onMesh_ = ref != 0;
    if (onMesh_) position_ = V(out);
}

void NavMeshData::Start() {
    // False covers any failed build step, not only missing ground. built_ tells about this build
    // alone, so it can be false while an earlier mesh is still in use.
    built_ = NavMesh::BuildFromScene(layerMask);
    if (built_) Log::Infof("[Engine] navigation mesh of \"{}\": {} polygons", gameObject()->name(), NavMesh::polygonCount());
    if (!built_) Log::Errorf("[Engine] the level \"{}\" gave no walkable ground", gameObject()->name());
}

void RegisterNavComponents() {
    RegisterComponent<NavMeshData>("NavMeshData").Field("layerMask", &NavMeshData::layerMask);
    RegisterComponent<NavMeshModifierVolume>("NavMeshModifierVolume")
        .Field("size", &NavMeshModifierVolume::size)
        .Field("center", &NavMeshModifierVolume::center)
        .Field("area", &NavMeshModifierVolume::area);
    RegisterComponent<NavMeshLink>("NavMeshLink")
        .Field("startPoint", &NavMeshLink::startPoint)
        .Field("endPoint", &NavMeshLink::endPoint)
        .Field("bidirectional", &NavMeshLink::bidirectional)
        .Field("area", &NavMeshLink::area);
    // The mask is a private member, so it goes through SetAreaMask instead of a field pointer. The
    // JSON value must be a number, as get<int> throws on other types; -1 selects all areas.
    RegisterComponent<NavMeshAgent>("NavMeshAgent").Setter("areaMask", [](NavMeshAgent& a, const nlohmann::json& v) {
        a.SetAreaMask(v.get<int>());
        return true;
    });
}

}  // namespace engine
