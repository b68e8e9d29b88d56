#pragma once
// Navigation: one navigation mesh built from level geometry, queries over it (paths, mesh ray
// casts, nearest points) and the navigation agent.
//
// Contract (main thread only):
//  1. There is one current mesh. Build/BuildFromScene replace it; Clear and an engine reset drop
//     it. Without a mesh every query fails (false; a path reads PathInvalid).
//  2. Areas are numbered 0..15: 0 walkable (what level geometry is unless a source says
//     otherwise), 1 not walkable (cuts the mesh), the others free for the level to mark with
//     volumes. A 32-bit area mask selects areas by bit; -1 (AllAreas) is every area.
//  3. Points are matched to the mesh within kQueryExtents (half sizes per axis) for paths, agents
//     and the start of a ray cast; SamplePosition searches within its own distance.
//  4. Queries allocate nothing once a path object has grown to its corner count: they work in
//     buffers the mesh owns.
//  5. Paths: true when a path was found, complete or partial (the goal unreachable on the given
//     areas: the path ends at the nearest reachable point). corners[0] is the start point on the
//     mesh, the last corner the end point on the mesh.

#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/math/math.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace engine {

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

class NavMeshPath {
  public:
    NavMeshPath() { corners_.reserve(32); }
    const std::vector<Vector3>& corners() const { return corners_; }
    // Lets a caller adjust a corner (for example to start exactly where a character stands).
    void SetCorner(int index, const Vector3& p) {
        if (index >= 0 && index < static_cast<int>(corners_.size())) corners_[index] = p;
    }
    NavMeshPathStatus status() const { return status_; }
    // Fills the path by hand (for callers that plan routes of their own).
    void SetCorners(const std::vector<Vector3>& corners, NavMeshPathStatus status) {
        corners_.assign(corners.begin(), corners.end());
        status_ = status;
    }
    void ClearCorners() {
        corners_.clear();
        status_ = NavMeshPathStatus::PathInvalid;
    }

  private:
    friend class NavMesh;
    std::vector<Vector3> corners_;
    NavMeshPathStatus status_ = NavMeshPathStatus::PathInvalid;
};

struct NavMeshHit {
    Vector3 position;
    Vector3 normal;
    float distance = 0.0f;
    // The area mask bit of the polygon at position (0 when none).
    int mask = 0;
    // For ray casts: the ray stopped before its end. For samples: a point was found.
    bool hit = false;
};

struct NavMeshBuildSettings {
    float cellSize = 0.2f;       // horizontal voxel size
    float cellHeight = 0.1f;     // vertical voxel size
    float agentRadius = 0.5f;    // walls keep the mesh this far away
    float agentHeight = 2.0f;    // clearance needed above the ground
    float agentClimb = 0.4f;     // the highest step walked up without a jump
    float agentSlope = 45.0f;    // steepest walkable slope in degrees
};

// Level geometry in world space: three indices per triangle, counter-clockwise seen from above
// for floors (the face normal is Cross(b - a, c - a)).
struct NavMeshBuildSource {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    int area = 0;
};

// An axis-aligned box whose walkable ground is given an area.
struct NavMeshVolume {
    Bounds bounds;
    int area = 0;
};

// A connection between two mesh points that paths may take though the mesh does not join them
// there (a jump across a gap, a drop off a ledge). Paths through it list both ends as corners.
struct NavMeshLinkData {
    Vector3 start;
    Vector3 end;
    bool bidirectional = true;
    int area = 2;
    // How far from the mesh each end may lie.
    float radius = 0.5f;
};

class NavMesh {
  public:
    static constexpr int AllAreas = -1;
    static constexpr int kAreaCount = 16;
    static constexpr int kNotWalkable = 1;
    static constexpr Vector3 kQueryExtents{1.0f, 2.0f, 1.0f};

    // Builds a mesh from sources and volumes and makes it current. False (with an error line) when
    // the geometry gives no walkable ground, an area is outside 0..15, or an index is out of range;
    // the current mesh then stays.
    static bool Build(std::span<const NavMeshBuildSource> sources, std::span<const NavMeshVolume> volumes,
                      std::span<const NavMeshLinkData> links = {}, const NavMeshBuildSettings& settings = {});
    // Builds from the active scene objects: box and mesh colliders (not triggers) on layers in
    // layerMask are the geometry, NavMeshModifierVolume components the area volumes and
    // NavMeshLink components the links.
    static bool BuildFromScene(int layerMask, const NavMeshBuildSettings& settings = {});
    static void Clear();
    static bool hasMesh();
    // Changes whenever the current mesh is replaced or dropped.
    static int meshVersion();
    static int polygonCount();

    static bool CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path);
    // Walks the mesh surface from source toward target; true when stopped by a mesh edge (or an
    // area outside the mask) before target, with hit at the stop point. Clear: hit at the end.
    static bool Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask);
    // The nearest mesh point within maxDistance of position.
    static bool SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance, int areaMask);

    // Path cost per unit walked in an area (1 for every area at start).
    static void SetAreaCost(int area, float cost);
    static float GetAreaCost(int area);

    // The Detour objects under the current mesh (null without one), for comparisons that must run
    // on exactly the same mesh.
    static const dtNavMesh* detourMesh();
    static const dtNavMeshQuery* detourQuery();
};

// A box in the level that marks the walkable ground inside it with an area when the mesh is built.
class NavMeshModifierVolume final : public Component {
  public:
    Vector3 size = Vector3::one();
    Vector3 center;
    int area = 0;
    // The box in world space (axis aligned around the rotated box).
    Bounds worldBounds() const;
};

// A link between two points given in the object's local space (area 2, "jump", unless set).
class NavMeshLink final : public Component {
  public:
    Vector3 startPoint;
    Vector3 endPoint;
    bool bidirectional = true;
    int area = 2;
    NavMeshLinkData worldData() const;
};

// An agent standing on the navigation mesh. It moves nothing by itself: Warp places it (and, it
// being the character's agent, the object) on the mesh; queries start from where it stands.
class NavMeshAgent final : public Component {
  public:
    int areaMask() const { return areaMask_; }
    void SetAreaMask(int mask) { areaMask_ = mask; }
    // Whether the agent would write its position back to the transform as it moves; the stand-in
    // agent never moves by itself, so this only records the setting.
    bool updatePosition() const { return updatePosition_; }
    void SetUpdatePosition(bool update) { updatePosition_ = update; }

    // Places the agent at the mesh point nearest to position (within kQueryExtents) and moves the
    // object there. False when no mesh point is near: the agent is then off the mesh and the object
    // stays.
    bool Warp(const Vector3& position);
    bool isOnNavMesh() const;
    // The agent's position on the mesh.
    Vector3 nextPosition() const { return position_; }
    bool CalculatePath(const Vector3& target, NavMeshPath& path) const;
    bool Raycast(const Vector3& target, NavMeshHit& hit) const;

    void OnEnable() override;

  private:
    int areaMask_ = NavMesh::AllAreas;
    bool updatePosition_ = true;
    Vector3 position_;
    bool onMesh_ = false;
    int meshVersion_ = -1;
};

// The navigation data a level scene carries: when the scene's objects start, the current mesh is
// built from every active object's colliders on `layerMask` (this level's and any loaded with it),
// as a level's baked mesh would come with it. A build that finds no ground keeps the mesh there was.
class NavMeshData final : public Component {
  public:
    int layerMask = LayerMask::kBlockLayers;
    bool built() const { return built_; }
    void Start() override;

  private:
    bool built_ = false;
};

// Template names "NavMeshModifierVolume" (size, center, area), "NavMeshLink" (startPoint,
// endPoint, bidirectional, area), "NavMeshAgent" (areaMask) and "NavMeshData" (layerMask).
void RegisterNavComponents();

}  // namespace engine
