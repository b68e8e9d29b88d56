/*
 * Answers ray casts through one process-wide Bullet collision world that holds an object for each
 * collider taking part. Shape setters mark a collider dirty, and its next Sync rebuilds the Bullet
 * shape or moves the object to the transform's pose. A world query goes through PrepareRay, which
 * syncs the colliders, normalises the direction and cuts the length; the cast then filters by
 * layer and trigger, and FillHit turns Bullet's result into a RaycastHit. World and scratch lists
 * are shared without a lock, so calls must not overlap across threads. The end of the file
 * registers setters that fill the colliders from JSON.
 */
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <btBulletCollisionCommon.h>

#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"

namespace engine {

// The one collision world. Colliders register while they take part in queries; the world never
// owns them.
struct PhysicsWorld {
    // Declaration order matters here: the dispatcher takes the configuration's address, and the
    // world takes the addresses of all three members above it, so they must be constructed first
    // and destroyed last.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<Collider*> colliders;
    bool hitTriggers = true;
    // Union of every collider's box at the last sync: bounds the length of an endless ray.
    btVector3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};
    // False while no registered collider has a collision object; ReachFrom then returns 0 and
    // PrepareRay refuses the cast.
    bool haveAabb = false;
    bool aabbStale = true;  // a collider joined or left since the union was taken
    bool collidersChanged = true;  // a collider's shape or centre changed since the last pass
    // Counter values at the last full pass. They may start at zero because aabbStale starts true
    // and forces the first pass.
    std::uint64_t seenMoves = 0, seenLayers = 0;
    // Scratch of the all-hits casts, kept so that steady use does not allocate.
    struct Hit {
        const btCollisionObject* object;
        btScalar fraction;
        btVector3 normal;
    };
    std::vector<Hit> scratch;
    std::vector<RaycastHit> sorted;

    static PhysicsWorld& Get() {
        // Never destroyed: colliders may still leave the world during process exit.
        static PhysicsWorld* w = [] {
            auto* p = new PhysicsWorld();
            // The hook restores the trigger switch alone; registered colliders stay in the world.
            Loop::AddResetHook([p] { p->hitTriggers = true; });
            return p;
        }();
        return *w;
    }

    void Add(Collider* c) {
        // Registering twice keeps a single entry. RaycastAll sizes its buffer by this list, and
        // SyncAll visits each entry once.
        if (std::find(colliders.begin(), colliders.end(), c) == colliders.end()) colliders.push_back(c);
        aabbStale = true;
    }
    void Remove(Collider* c) {
        std::erase(colliders, c);
        aabbStale = true;
    }

    void SyncAll() {
        // Nothing can have moved when no transform, layer or collider changed since the last pass.
        const std::uint64_t moves = Transform::changeCount(), layers = GameObject::layerChangeCount();
        // Keeps repeated casts cheap: while the counters and both flags are unchanged, no collider
        // is visited. Any setter that affects a pose or shape must therefore raise
        // collidersChanged, or its effect waits for an unrelated move.
        if (!aabbStale && !collidersChanged && moves == seenMoves && layers == seenLayers) return;
        seenMoves = moves;
        seenLayers = layers;
        collidersChanged = false;
        bool changed = aabbStale;
        // The non-short-circuit |= matters: with || the first moved collider would stop the others
        // from being synced.
        for (Collider* c : colliders) changed |= c->Sync();
        if (!changed) return;
        // The union box only moves when a collider did.
        bool first = true;
        for (Collider* c : colliders) {
            // A collider whose Sync found no game object may have no collision object yet, and so
            // adds nothing to the union.
            if (!c->object_) continue;
            btVector3 mn, mx;
            c->shape_->getAabb(c->object_->getWorldTransform(), mn, mx);
            if (first) {
                aabbMin = mn;
                aabbMax = mx;
                first = false;
            } else {
                aabbMin.setMin(mn);
                aabbMax.setMax(mx);
            }
        }
        haveAabb = !first;
        aabbStale = false;
    }

    // A length that reaches past every collider from origin (for rays without a limit).
    float ReachFrom(const btVector3& origin) const {
        // Takes the farther face of the union box on each axis, then the diagonal, plus 1 of
        // slack. With the origin at x = 10 and a box from x = 2 to 4, flat on the other axes and
        // level with the origin, the distances are 8 and 6, so the reach is 8 + 1 = 9.
        if (!haveAabb) return 0.0f;
        btVector3 far = (origin - aabbMin).absolute();
        far.setMax((origin - aabbMax).absolute());
        return static_cast<float>(far.length()) + 1.0f;
    }

    // Reads trigger state and layer from the collision object itself, where SetIsTrigger and Sync
    // put them, so the filter needs no access to the Collider.
    bool Accepts(const btCollisionObject* obj, int mask, bool triggers) const {
        if (!triggers && !obj->hasContactResponse()) return false;
        return LayerMask::Contains(mask, obj->getUserIndex());
    }
    bool HitTriggers(QueryTriggerInteraction q) const {
        // Collide and UseGlobal are the two ways to accept triggers; any other value leaves them
        // out, whatever the global switch says.
        return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && hitTriggers);
    }
};

namespace {

btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

// Bullet's closest-hit callback with the layer and trigger filter in front. Rejecting in
// needsCollision means a filtered collider cannot hide one behind it.
struct ClosestFiltered final : btCollisionWorld::ClosestRayResultCallback {
    ClosestFiltered(const btVector3& from, const btVector3& to, const PhysicsWorld& w, int mask, bool triggers)
        : ClosestRayResultCallback(from, to), world(w), mask(mask), triggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return world.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    const PhysicsWorld& world;
    int mask;
    bool triggers;
};

// Keeps the nearest hit of each collider (a mesh reports one hit per triangle crossed).
struct NearestPerObject final : btCollisionWorld::RayResultCallback {
    NearestPerObject(PhysicsWorld& w, int mask, bool triggers) : world(w), mask(mask), triggers(triggers) {
        // The hit list belongs to the world, so creating a second callback discards the hits of
        // the first. Finish reading one cast before starting another.
        world.scratch.clear();
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return world.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btCollisionObject* obj = r.m_collisionObject;
        // Only the rotation part is applied, because a normal is a direction and must not pick up
        // the object's position.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : obj->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        for (auto& h : world.scratch) {
            if (h.object != obj) continue;
            // Hits may arrive in any order. If a mesh is crossed at fractions 0.6 and 0.25, the
            // entry ends at 0.25 with that triangle's normal.
            if (r.m_hitFraction < h.fraction) {
                h.fraction = r.m_hitFraction;
                h.normal = n;
            }
            return m_closestHitFraction;
        }
        world.scratch.push_back({obj, r.m_hitFraction, n});
        m_collisionObject = obj;
        // The closest fraction is never lowered here, so Bullet does not shorten the ray and
        // colliders farther away are still reported.
        return m_closestHitFraction;  // keep looking: every hit counts
    }
    PhysicsWorld& world;
    int mask;
    bool triggers;
};

// Relies on Sync having stored the Collider in the user pointer of each object it creates.
Collider* ColliderOf(const btCollisionObject* obj) {
    return static_cast<Collider*>(obj->getUserPointer());
}

void FillHit(RaycastHit& hit, const Vector3& origin, const Vector3& dir, const btCollisionObject* obj,
             const btVector3& point, const btVector3& normal) {
    hit.point = FromBt(point);
    hit.normal = Vector3::Normalize(FromBt(normal));
    // Projects the hit point onto the ray, which is a true distance only when dir has unit length.
    // The clamp hides a tiny negative result from rounding when the hit lies at the origin.
    hit.distance = std::max(0.0f, Vector3::Dot(hit.point - origin, dir));
    hit.collider = ColliderOf(obj);
}

// Casts origin + dir * [0, length]; dir is unit length.
bool CastClosest(PhysicsWorld& w, const Vector3& origin, const Vector3& dir, float length, RaycastHit& hit,
                 int mask, bool triggers) {
    btVector3 from = ToBt(origin);
    btVector3 to = ToBt(origin + dir * length);
    ClosestFiltered cb(from, to, w, mask, triggers);
    w.world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    FillHit(hit, origin, dir, cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld);
    return true;
}

// Prepares a cast: syncs the colliders and gives the unit direction and finite length.
bool PrepareRay(PhysicsWorld& w, const Vector3& origin, const Vector3& direction, float maxDistance,
                Vector3& dir, float& length) {
    w.SyncAll();
    // Normalising lets callers pass a direction of any length; maxDistance is measured in world
    // units and not in multiples of that vector.
    dir = Vector3::Normalize(direction);
    // The negated comparison also refuses a NaN distance, which a plain maxDistance <= 0 would let
    // through. An infinite distance passes and is cut to the reach below.
    if (!Vector3::IsFinite(origin) || dir == Vector3::zero() || !(maxDistance > 0.0f) || w.colliders.empty())
        return false;
    // Bullet misses along rays whose end lies far beyond the world (from about 1e20 its ray
    // arithmetic loses the colliders), so no ray goes further than past every collider.
    length = std::fmin(maxDistance, w.ReachFrom(ToBt(origin)));
    return length > 0.0f;
}

}  // namespace

Transform* RaycastHit::transform() const {
    Collider* c = collider.get();
    return c ? c->transform() : nullptr;
}

// ---- Collider ----

Collider::Collider() = default;

// The object leaves Bullet's world before it is deleted, since the world keeps a raw pointer to
// it, and it goes before the shape it refers to. After ReleaseShape the pointers are null and
// these deletes do nothing.
Collider::~Collider() {
    if (inWorld_) PhysicsWorld::Get().world.removeCollisionObject(object_);
    PhysicsWorld::Get().Remove(this);
    delete object_;
    delete shape_;
}

// Takes the collider out of Bullet's world but not out of the registered list. With object_ null,
// the next Sync builds everything again.
void Collider::ReleaseShape() {
    auto& w = PhysicsWorld::Get();
    if (inWorld_) {
        w.world.removeCollisionObject(object_);
        inWorld_ = false;
    }
    delete object_;
    object_ = nullptr;
    delete shape_;
    shape_ = nullptr;
}

void Collider::SetIsTrigger(bool trigger) {
    isTrigger_ = trigger;
    if (object_) {
        // Clears the flag first and sets it again only for a trigger, leaving the object's other
        // flags alone. No sync is needed because Accepts reads the flag at query time; without an
        // object, Sync applies isTrigger_ when it creates one.
        int flags = object_->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        object_->setCollisionFlags(trigger ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE : flags);
    }
}

void Collider::SetCenter(const Vector3& c) {
    center_ = c;
    seenLayer_ = -1;  // forces a pose update at the next sync
    // The reset layer only has an effect once Sync runs, and SyncAll would return early without
    // this flag.
    PhysicsWorld::Get().collidersChanged = true;
}

void Collider::ShapeChanged() {
    shapeDirty_ = true;
    PhysicsWorld::Get().collidersChanged = true;
}

// Gives the world box of the last synced pose and does not sync by itself. Before an object exists
// it is a zero-sized box at the transformed centre.
Bounds Collider::bounds() const {
    Bounds b;
    if (!object_) return Bounds(transform()->TransformPoint(center_), Vector3::zero());
    btVector3 mn, mx;
    shape_->getAabb(object_->getWorldTransform(), mn, mx);
    b.SetMinMax(FromBt(mn), FromBt(mx));
    return b;
}

namespace {
bool Same(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool Same(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}  // namespace

// Brings the Bullet object in line with the transform and returns true if anything was rebuilt or
// moved. The shape is built first, then the pose is set, and only then does the object enter the
// world, so that it is filed under the right box.
bool Collider::Sync() {
    if (!gameObject()) return false;
    const Transform* t = transform();
    const Vector3 pos = t->position(), scale = t->lossyScale();
    const Quaternion rot = t->rotation();
    bool rebuilt = false;
    // Scale is baked into the shape, so a new scale means a rebuild, while position, rotation and
    // layer changes only update the existing object.
    if (shapeDirty_ || !object_ || !Same(scale, seenScale_)) {
        ReleaseShape();
        shape_ = BuildShape(scale);
        object_ = new btCollisionObject();
        object_->setCollisionShape(shape_);
        object_->setUserPointer(this);
        seenScale_ = scale;
        shapeDirty_ = false;
        seenLayer_ = -1;
        rebuilt = true;
        // The trigger flag lives on the collision object, so a freshly created one has to be given
        // it again.
        SetIsTrigger(isTrigger_);
    }
    int layer = gameObject()->layer();
    // Exact comparisons: a move of any size reaches the collision object.
    bool moved = rebuilt || seenLayer_ != layer || !Same(pos, seenPosition_) || !Same(rot, seenRotation_);
    if (!moved) return false;
    seenPosition_ = pos;
    seenRotation_ = rot;
    seenLayer_ = layer;
    object_->setUserIndex(layer);
    // The centre is in local space: it is scaled, rotated, then moved. With position (1, 0, 0), no
    // rotation, scale 2 and centre (0, 0.5, 0), the object sits at (1, 1, 0).
    Vector3 origin = pos + rot * Vector3::Scale(scale, center_);
    btTransform xf(btQuaternion(rot.x, rot.y, rot.z, rot.w), ToBt(origin));
    object_->setWorldTransform(xf);
    auto& w = PhysicsWorld::Get();
    if (!inWorld_) {
        w.world.addCollisionObject(object_);
        inWorld_ = true;
    } else {
        // Bullet's broadphase keeps its own copy of the box; without this refresh rays would be
        // tested against the old place.
        w.world.updateSingleAabb(object_);
    }
    return true;
}

void Collider::OnEnable() {
    PhysicsWorld::Get().Add(this);
    Sync();
}

void Collider::OnDisable() {
    auto& w = PhysicsWorld::Get();
    if (inWorld_) {
        w.world.removeCollisionObject(object_);
        inWorld_ = false;
    }
    // Makes the next Sync count as a move. Otherwise a collider enabled again at the same pose
    // would return early and never be added back to the world.
    seenLayer_ = -1;
    w.Remove(this);
}

void Collider::OnDestroy() {
    ReleaseShape();
}

// Tests this collider alone, so layer mask and trigger setting play no part. The length is capped
// at the distance to the centre of the bounds plus their half diagonal plus 1: from 10 units away,
// a unit cube gives about 11.87.
bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    Sync();
    if (!object_ || !(maxDistance > 0.0f)) return false;
    {
        // As for the world's casts: never further than past the collider.
        Bounds b = bounds();
        maxDistance =
            std::fmin(maxDistance, Vector3::Distance(ray.origin, b.center) + b.extents.magnitude() + 1.0f);
    }
    btVector3 from = ToBt(ray.origin), to = ToBt(ray.GetPoint(maxDistance));
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    btCollisionWorld::rayTestSingle(fromT, toT, object_, shape_, object_->getWorldTransform(), cb);
    if (!cb.hasHit()) return false;
    FillHit(hit, ray.origin, ray.direction, object_, cb.m_hitPointWorld, cb.m_hitNormalWorld);
    return true;
}

// ---- shapes ----

void BoxCollider::SetSize(const Vector3& s) {
    size_ = s;
    ShapeChanged();
}

btCollisionShape* BoxCollider::BuildShape(const Vector3& scale) {
    Vector3 half = Vector3::Scale(size_, scale) * 0.5f;
    // Bullet takes half extents, and a mirrored scale must not make them negative: size (2, 1, 1)
    // with scale (-1, 3, 1) gives (1, 1.5, 0.5).
    auto* box = new btBoxShape(btVector3(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)));
    box->setMargin(0.0f);  // ray hits land on the faces, not on a rounded margin around them
    return box;
}

void SphereCollider::SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
}

btCollisionShape* SphereCollider::BuildShape(const Vector3& scale) {
    // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 under scale (1, 2,
    // 3) becomes 1.5.
    float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return new btSphereShape(std::fabs(radius_) * s);
}

void CapsuleCollider::SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
    height_ = h;
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    direction_ = Mathf::Clamp(axis, 0, 2);
    ShapeChanged();
}

// Height follows the scale of the capsule's own axis, the radius the larger of the other two.
// Radius 0.5 and height 2 along y under scale (1, 3, 2) give r = 1 and a straight part of 6 - 2 =
// 4. Bullet's capsule height leaves out the caps, hence the subtraction.
btCollisionShape* CapsuleCollider::BuildShape(const Vector3& scale) {
    float ax = std::fabs(scale[direction_]);
    float side = 0.0f;
    for (int i = 0; i < 3; ++i)
        if (i != direction_) side = std::max(side, std::fabs(scale[i]));
    float r = std::fabs(radius_) * side;
    // The straight part between the caps; a capsule shorter than its two caps is a sphere.
    float straight = std::max(0.0f, std::fabs(height_) * ax - 2.0f * r);
    switch (direction_) {
        case 0:
            return new btCapsuleShapeX(r, straight);
        case 2:
            return new btCapsuleShapeZ(r, straight);
        default:
            return new btCapsuleShape(r, straight);
    }
}

MeshCollider::~MeshCollider() {
    // The scaled shape in the base refers to the mesh shape: release it first.
    ReleaseShape();
    ReleaseMesh();
}

// The tree shape reads the vertex array object, so it is deleted first. The scaled shape that
// refers to the tree must already be gone.
void MeshCollider::ReleaseMesh() {
    delete bvh_;
    bvh_ = nullptr;
    delete mesh_;
    mesh_ = nullptr;
}

// Checks everything before touching any state, so a refused mesh leaves the previous one in use.
// With 4 vertices the valid indices are 0 to 3. An empty triangle list is accepted.
bool MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
    if (triangles.size() % 3 != 0) {
        Log::Error("[Engine] MeshCollider: " + std::to_string(triangles.size()) +
                   " indices are not whole triangles");
        return false;
    }
    for (int i : triangles)
        if (i < 0 || i >= static_cast<int>(vertices.size())) {
            Log::Error("[Engine] MeshCollider: index " + std::to_string(i) + " outside " +
                       std::to_string(vertices.size()) + " vertices");
            return false;
        }
    // Both releases come before the vectors are replaced, because the Bullet mesh points straight
    // into their storage instead of copying it.
    ReleaseShape();
    ReleaseMesh();
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    ShapeChanged();
    if (isActiveAndEnabled()) Sync();
    return true;
}

btCollisionShape* MeshCollider::BuildShape(const Vector3& scale) {
    if (triangles_.empty()) {
        // An empty mesh answers no query; an empty compound shape stands in for it.
        return new btCompoundShape();
    }
    // The tree is built once per mesh and kept; a change of scale only replaces the light scaled
    // wrapper returned below. vertices_ and triangles_ must not be resized or reassigned while
    // mesh_ exists.
    if (!bvh_) {
        static_assert(sizeof(Vector3) == 3 * sizeof(btScalar), "vertices are handed to the mesh as they are");
        mesh_ = new btTriangleIndexVertexArray(static_cast<int>(triangles_.size() / 3), triangles_.data(),
                                               3 * sizeof(int), static_cast<int>(vertices_.size()),
                                               reinterpret_cast<btScalar*>(vertices_.data()), sizeof(Vector3));
        bvh_ = new btBvhTriangleMeshShape(mesh_, true);
    }
    return new btScaledBvhTriangleMeshShape(static_cast<btBvhTriangleMeshShape*>(bvh_), ToBt(scale));
}

// ---- queries ----

bool Physics::queriesHitTriggers() {
    return PhysicsWorld::Get().hitTriggers;
}
void Physics::SetQueriesHitTriggers(bool hit) {
    PhysicsWorld::Get().hitTriggers = hit;
}

namespace {
// Counts calls to the full Raycast and to RaycastNonAlloc, including those refused before reaching
// Bullet. The other Physics queries pass through one of these, so each adds one.
long long gCastCount = 0;
}  // namespace

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction triggers) {
    ++gCastCount;
    auto& w = PhysicsWorld::Get();
    Vector3 dir;
    float length;
    if (!PrepareRay(w, origin, direction, maxDistance, dir, length)) return false;
    return CastClosest(w, origin, dir, length, hit, layerMask, w.HitTriggers(triggers));
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask,
                       QueryTriggerInteraction triggers) {
    // Raycast normalises the difference, and the separate distance stops the ray at end. Equal
    // points give distance 0 and so no hit.
    return Raycast(start, end - start, hit, Vector3::Distance(start, end), layerMask, triggers);
}

int Physics::RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                             float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    ++gCastCount;
    auto& w = PhysicsWorld::Get();
    Vector3 dir;
    float length;
    if (results.empty() || !PrepareRay(w, origin, direction, maxDistance, dir, length)) return 0;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    NearestPerObject cb(w, layerMask, w.HitTriggers(triggers));
    w.world.rayTest(from, to, cb);
    // Sorting before the cut below means a short buffer gets the nearest hits: 5 colliders crossed
    // and room for 3 yields the closest 3, in order.
    std::sort(w.scratch.begin(), w.scratch.end(),
              [](const PhysicsWorld::Hit& a, const PhysicsWorld::Hit& b) { return a.fraction < b.fraction; });
    int n = static_cast<int>(std::min(results.size(), w.scratch.size()));
    for (int i = 0; i < n; ++i) {
        const auto& h = w.scratch[i];
        // The callback kept only fractions, so the point is recovered along the cast segment:
        // fraction 0.25 of a 10 unit ray lies 2.5 units from the origin.
        FillHit(results[i], origin, dir, h.object, from.lerp(to, h.fraction), h.normal);
    }
    return n;
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction triggers) {
    auto& w = PhysicsWorld::Get();
    // NearestPerObject keeps one hit per collider, so a slot for each registered collider is
    // enough and nothing is cut off. The buffer is reused between calls; only the hits found are
    // copied out.
    w.sorted.resize(std::max<size_t>(w.colliders.size(), 1));
    int n = RaycastNonAlloc(origin, direction, w.sorted, maxDistance, layerMask, triggers);
    return std::vector<RaycastHit>(w.sorted.begin(), w.sorted.begin() + n);
}

void Physics::SyncTransforms() {
    PhysicsWorld::Get().SyncAll();
}

// The pointer stays owned by PhysicsWorld. Poses are those of the last sync, so call
// SyncTransforms first if transforms have changed.
btCollisionWorld* Physics::bulletWorld() {
    return &PhysicsWorld::Get().world;
}

long long Physics::castCount() {
    return gCastCount;
}

int Physics::colliderCount() {
    return static_cast<int>(PhysicsWorld::Get().colliders.size());
}

// ---- templates ----

namespace {
template <class T>
ComponentRegistration<T> ColliderFields(ComponentRegistration<T> r) {
    // Adds the fields common to all collider types and returns the registration so that each type
    // can chain its own. A setter returns false to refuse a value; a value of the wrong JSON type
    // makes get throw instead.
    r.Setter("isTrigger", [](T& c, const nlohmann::json& v) {
         c.SetIsTrigger(v.get<bool>());
         return true;
     }).Setter("center", [](T& c, const nlohmann::json& v) {
        c.SetCenter(v.get<Vector3>());
        return true;
    });
    return r;
}
}  // namespace

void RegisterPhysicsComponents() {
    ColliderFields(RegisterComponent<BoxCollider>("BoxCollider")).Setter("size", [](BoxCollider& c, const nlohmann::json& v) {
        c.SetSize(v.get<Vector3>());
        return true;
    });
    ColliderFields(RegisterComponent<SphereCollider>("SphereCollider"))
        .Setter("radius", [](SphereCollider& c, const nlohmann::json& v) {
            c.SetRadius(v.get<float>());
            return true;
        });
    ColliderFields(RegisterComponent<CapsuleCollider>("CapsuleCollider"))
        .Setter("radius",
                [](CapsuleCollider& c, const nlohmann::json& v) {
                    c.SetRadius(v.get<float>());
                    return true;
                })
        .Setter("height",
                [](CapsuleCollider& c, const nlohmann::json& v) {
                    c.SetHeight(v.get<float>());
                    return true;
                })
        .Setter("direction", [](CapsuleCollider& c, const nlohmann::json& v) {
            int axis = v.get<int>();
            // Refuses a bad axis here, since SetDirection would silently clamp it: 5 would become
            // 2, the z axis.
            if (axis < 0 || axis > 2) return false;
            c.SetDirection(axis);
            return true;
        });
    ColliderFields(RegisterComponent<MeshCollider>("MeshCollider"))
        .Setter("mesh", [](MeshCollider& c, const nlohmann::json& v) {
            // {"vertices": [[x, y, z], ...], "triangles": [i, j, k, ...]}
            return c.SetMesh(v.at("vertices").get<std::vector<Vector3>>(), v.at("triangles").get<std::vector<int>>());
        });
}

}  // namespace engine
