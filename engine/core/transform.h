#pragma once
// Transform: position, rotation and scale of a game object, local to its parent, and the tree.
//
// Contract (main thread only): the world pose (position, rotation, lossy scale, and the matrix)
// is cached: any change of a local value or of the parent marks the transform and its whole
// subtree dirty, and a read recomputes only the dirty part of the parent chain, so an unchanged
// pose reads in constant time at any depth and never goes stale. Scale composes per axis (no
// shear). hasChanged() turns true on every change of the world pose (also through an ancestor)
// and stays true until set false. SetParent refuses a parent inside the transform's own subtree
// or on another object being destroyed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Transform final : public Component {
  public:
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        MarkChanged();
    }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) {
        localRotation_ = q;
        MarkChanged();
    }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        MarkChanged();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

    Vector3 position() const {
        UpdatePose();
        return worldPosition_;
    }
    void SetPosition(const Vector3& p);
    Quaternion rotation() const {
        UpdatePose();
        return worldRotation_;
    }
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const {
        UpdatePose();
        return worldScale_;
    }
    // Local to world (translation * rotation * scale of the world pose), and its inverse.
    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    // Grows with every change of any transform's local placement or parent, so that a reader
    // polling many transforms can tell at once that none of them moved.
    static std::uint64_t changeCount();
    // True once the world pose changed since it was last set false (true for a new transform).
    bool hasChanged() const { return hasChanged_; }
    void SetHasChanged(bool changed);

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(const Vector3& world) const {
        return Quaternion::Inverse(rotation()) * world;
    }

    Transform* parent() const { return parent_; }
    // Moves this transform under parent (null: to the root of its scene). worldPositionStays keeps
    // the world position, rotation and scale; otherwise the local values are kept. Returns false
    // (and logs) when refused.
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;
    // Child by name, or by path "a/b/c" through the children (inactive ones included).
    Transform* Find(std::string_view path) const;

  private:
    friend class GameObject;
    friend struct WorldAccess;
    Transform();
    // Marks this transform's world pose (and its subtree's) stale and changed.
    void MarkChanged();
    void UpdatePose() const {
        if (poseDirty_) ComputePose();
    }
    void ComputePose() const;

    // What a move or a scale touches comes first, right after the component's own fields: the
    // flags a change sets, the position and scale, and the parent an anchored position reads.
    // Over many transforms changed every frame, that keeps each one's share to a line or two.
    // Invariant: a dirty transform's descendants are all dirty and changed.
    mutable bool poseDirty_ = true;
    mutable bool matrixDirty_ = true;
    bool hasChanged_ = true;
    Vector3 localPosition_{};
    Vector3 localScale_ = Vector3::one();
    Transform* parent_ = nullptr;
    Quaternion localRotation_{};
    std::vector<Transform*> children_;
    // Cached world pose.
    mutable Vector3 worldPosition_{};
    mutable Quaternion worldRotation_{};
    mutable Vector3 worldScale_ = Vector3::one();
    mutable Matrix4x4 worldMatrix_ = Matrix4x4::identity();
};

}  // namespace engine
