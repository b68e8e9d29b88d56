#pragma once
// Physics queries: colliders on game objects and ray, line and all-hits casts against them.
// There is no simulation: colliders are static shapes that follow their objects.
//
// Contract (main thread only):
//  1. A collider takes part in queries while it is enabled and its object is active in the
//     hierarchy; its layer is its object's layer.
//  2. Queries see every collider where its transform is now: each query first brings moved,
//     re-layered or re-shaped colliders up to date (the transform's cached world pose is compared
//     with the pose the collider last saw, so no notification is needed and the transform's
//     hasChanged flag, which belongs to its other readers, is left alone).
//  3. A mask selects layers (LayerMask); a trigger collider is hit unless the query says
//     QueryTriggerInteraction::Ignore, or says UseGlobal while queriesHitTriggers is false.
//  4. A hit record names its collider by handle: it reads as none once the collider is gone.
//  5. Casts never allocate in the steady state except RaycastAll's result; RaycastNonAlloc fills
//     the caller's buffer instead.

#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

class btCollisionObject;
class btCollisionShape;
class btTriangleIndexVertexArray;
class btCollisionWorld;

namespace engine {

class Collider;

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
    Ref<Collider> collider;
    // The collider's transform, or null once the collider is gone.
    Transform* transform() const;
};

// The base of the collider components. Shape changes (size, radius, mesh) take effect at the next
// query.
class Collider : public Component {
  public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    // Offset of the shape in the object's local space.
    Vector3 center() const { return center_; }
    void SetCenter(const Vector3& c);
    // The world-space box around the shape as the last query saw it.
    Bounds bounds() const;

    // Casts against this collider only (layer and trigger flag ignored).
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  protected:
    Collider();
    // Builds the shape in the object's local space, scaled by the object's world scale.
    virtual btCollisionShape* BuildShape(const Vector3& scale) = 0;
    // Marks the shape for rebuilding at the next query.
    void ShapeChanged();
    // Brings the collision object in line with the transform; true when anything changed.
    bool Sync();
    // Takes the collision object out of the world and frees it with its shape.
    void ReleaseShape();

  private:
    friend class Physics;
    friend struct PhysicsWorld;

    btCollisionObject* object_ = nullptr;
    btCollisionShape* shape_ = nullptr;
    bool isTrigger_ = false;
    bool inWorld_ = false;
    bool shapeDirty_ = true;
    Vector3 center_;
    // The pose the collision object was last given.
    Vector3 seenPosition_;
    Quaternion seenRotation_;
    Vector3 seenScale_ = Vector3::one();
    int seenLayer_ = -1;
};

class BoxCollider final : public Collider {
  public:
    Vector3 size() const { return size_; }
    void SetSize(const Vector3& s);

  protected:
    btCollisionShape* BuildShape(const Vector3& scale) override;

  private:
    Vector3 size_ = Vector3::one();
};

class SphereCollider final : public Collider {
  public:
    float radius() const { return radius_; }
    void SetRadius(float r);

  protected:
    btCollisionShape* BuildShape(const Vector3& scale) override;

  private:
    float radius_ = 0.5f;
};

// A capsule along one local axis (0 = x, 1 = y, 2 = z); height includes both caps.
class CapsuleCollider final : public Collider {
  public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);

  protected:
    btCollisionShape* BuildShape(const Vector3& scale) override;

  private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// A triangle mesh in the object's local space (three indices per triangle).
class MeshCollider final : public Collider {
  public:
    ~MeshCollider() override;
    // Replaces the mesh; false (and an error line) when an index is out of range or the index
    // count is not a multiple of three, and the old mesh stays.
    bool SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }

  protected:
    btCollisionShape* BuildShape(const Vector3& scale) override;

  private:
    void ReleaseMesh();
    std::vector<Vector3> vertices_;
    std::vector<int> triangles_;
    btTriangleIndexVertexArray* mesh_ = nullptr;
    btCollisionShape* bvh_ = nullptr;  // built once per mesh; scaled copies wrap it
};

class Physics {
  public:
    // Whether UseGlobal queries hit triggers (true at start and after an engine reset).
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    // First hit along the ray within maxDistance.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity, int layerMask = LayerMask::kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                        int layerMask = LayerMask::kDefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // First hit on the segment from start to end.
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         int layerMask = LayerMask::kDefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider the ray meets, one hit (the nearest) per collider, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Mathf::Infinity,
                                              int layerMask = LayerMask::kDefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // RaycastAll into the caller's buffer: the nearest hits that fit; returns how many.
    static int RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                               float maxDistance = Mathf::Infinity, int layerMask = LayerMask::kDefaultRaycastLayers,
                               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Brings every collider in line with its transform (queries do this themselves).
    static void SyncTransforms();
    // The number of colliders taking part in queries.
    static int colliderCount();
    // Ray and line casts answered so far (each Raycast, Linecast or all-hits cast counts once),
    // so benchmarks can count casts per frame. Loop::Reset does not clear it.
    static long long castCount();
    // The Bullet world under the queries, for comparisons that must run on exactly the same world.
    static btCollisionWorld* bulletWorld();
};

// Makes the collider types known to templates ("engine.BoxCollider", "engine.SphereCollider",
// "engine.CapsuleCollider", "engine.MeshCollider").
void RegisterPhysicsComponents();

}  // namespace engine
