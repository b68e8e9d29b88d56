// Transform: local and world placement and the parent/child tree.

#include "engine/core/transform.h"

#include "engine/core/game_object.h"
#include "engine/core/world_internal.h"
#include "engine/log/log.h"

namespace engine {

Transform::Transform() = default;

namespace {
// This is one tally for all transforms, raised once per MarkChanged call rather than once per
// move. Moving a clean parent with two clean leaf children adds 3, so compare two readings for
// equality and don't read the difference as a number of moves.
std::uint64_t gTransformChanges = 0;
}  // namespace

std::uint64_t Transform::changeCount() {
    return gTransformChanges;
}

// The counter and hasChanged_ are set before the early return, so a second change to a dirty
// transform still registers. Stopping there is what makes repeated moves cheap: the subtree is
// walked once, then not again until a read has cleaned this pose.
void Transform::MarkChanged() {
    ++gTransformChanges;
    hasChanged_ = true;
    if (poseDirty_) return;  // the subtree is dirty and changed already (the invariant)
    poseDirty_ = matrixDirty_ = true;
    for (Transform* c : children_) c->MarkChanged();
}

// The call to the parent's UpdatePose recurses up through dirty ancestors and stops at the first
// clean one. Poses are thus cleaned from the top down, which keeps the rule that nothing below a
// dirty transform is clean.
void Transform::ComputePose() const {
    // Same arithmetic as composing through the parent on each read, so cached and uncached
    // values agree to the bit.
    if (parent_) {
        parent_->UpdatePose();
        // The local offset is scaled, then rotated, then moved. With an unrotated parent at
        // (10,0,0) of scale 2, a local (1,0,0) lands at (12,0,0).
        worldPosition_ = parent_->worldPosition_ +
                         parent_->worldRotation_ * Vector3::Scale(parent_->worldScale_, localPosition_);
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = Vector3::Scale(parent_->worldScale_, localScale_);
    } else {
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
    }
    // matrixDirty_ stays set here, so reading only a position never pays for building the matrix.
    poseDirty_ = false;
}

// The reference points at the cached matrix, whose contents are overwritten by the first call
// after a change. Copy it to keep an old value.
const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdatePose();
    if (matrixDirty_) {
        worldMatrix_ = Matrix4x4::TRS(worldPosition_, worldRotation_, worldScale_);
        matrixDirty_ = false;
    }
    return worldMatrix_;
}

void Transform::SetHasChanged(bool changed) {
    // Clearing the flag brings the pose up to date (and so the parent chain's), so a later change
    // further up walks down through this transform again.
    if (!changed) UpdatePose();
    hasChanged_ = changed;
}

void Transform::SetPosition(const Vector3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// World rotation is parent * local, so the local value is the parent's inverse multiplied on the
// left.
void Transform::SetRotation(const Quaternion& q) {
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
    return position() + rotation() * Vector3::Scale(lossyScale(), local);
}

namespace {
// An axis scaled to exactly zero has no inverse. Answering 0 keeps infinities and NaN out of the
// local values.
float SafeDiv(float a, float b) {
    return b == 0.0f ? 0.0f : a / b;
}
}  // namespace

// Undoes TransformPoint in reverse order: translation, rotation, then scale. For an unrotated
// transform at (10,0,0) of scale 2, world (12,0,0) gives back (1,0,0).
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    Vector3 d = Quaternion::Inverse(rotation()) * (world - position());
    Vector3 s = lossyScale();
    return {SafeDiv(d.x, s.x), SafeDiv(d.y, s.y), SafeDiv(d.z, s.z)};
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return true;
    if (gameObject()->destroying() || (parent && parent->gameObject()->destroying())) {
        Log::Warningf("[Engine] SetParent on \"{}\" refused: an object involved is being destroyed",
                      gameObject()->name());
        return false;
    }
    // IsChildOf counts the transform itself, so parenting to itself is refused too. A cycle would
    // leave root() looping forever.
    if (parent && parent->IsChildOf(this)) {
        Log::Errorf("[Engine] SetParent on \"{}\" refused: the new parent is inside its own subtree",
                    gameObject()->name());
        return false;
    }
    // The world pose, active state and scene must be read before the relink, because afterwards
    // they would follow the new parent.
    Vector3 wpos = position();
    Quaternion wrot = rotation();
    Vector3 wscale = lossyScale();
    GameObject* go = gameObject();
    bool wasActive = go->activeInHierarchy();
    SceneHandle scene = go->scene();

    if (parent_) {
        std::erase(parent_->children_, this);
    } else {
        WorldAccess::RemoveRoot(go);
    }
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        go->scene_ = scene;  // a new root stays in the scene it was in
        WorldAccess::AddRoot(go);
    }
    if (worldPositionStays) {
        SetPosition(wpos);
        SetRotation(wrot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
        // World scale 4 under a parent of scale 2 becomes local 2. On an axis where the parent's
        // scale is zero the result is 0, so the world scale can't be kept there.
        SetLocalScale({SafeDiv(wscale.x, ps.x), SafeDiv(wscale.y, ps.y), SafeDiv(wscale.z, ps.z)});
    }
    // When the local values are kept, no setter has run, and this call alone marks the subtree
    // stale under its new parent.
    MarkChanged();
    go->RefreshActiveInHierarchy();
    bool isActive = go->activeInHierarchy();
    if (wasActive != isActive) go->PropagateActive(isActive);
    return true;
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        Log::Errorf("[Engine] GetChild({}) on \"{}\": out of range (children: {})", index,
                    gameObject()->name(), childCount());
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index)];
}

// A root answers 0 whatever its place among the scene's roots.
int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    // Removing first means the index counts places among the remaining siblings. In [A, B, C],
    // moving A to 2 gives [B, C, A], and 9 is clamped to the same place.
    std::erase(sib, this);
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(static_cast<int>(parent_ ? parent_->children_.size() : 0));
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

// Each step takes the first live child with a matching name and never backtracks, so a path can
// fail even if a later sibling of the same name would have led to the end. For "arm/hand" the
// first part is "arm" and start moves to 4, where no slash is left and "hand" is the last part.
Transform* Transform::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    const Transform* cur = this;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->alive() && c->gameObject()->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) return const_cast<Transform*>(cur);
        start = slash + 1;
    }
}

}  // namespace engine
