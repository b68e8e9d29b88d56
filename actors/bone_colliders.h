#pragma once
// Colliders of the bone-chain simulation (bone_chain.h): a bounded one-sided plate and a sphere or
// capsule. The simulation offers every particle to every enabled collider of its list in each
// step; Collide moves the particle out of (or back into) the shape and answers whether it did.
// Main thread only; Collide allocates nothing.

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace QM {

class BoneColliderBase : public engine::Component {
  public:
    enum class Direction : std::int32_t { X = 0, Y = 1, Z = 2 };
    enum class Bound : std::int32_t { Outside = 0, Inside = 1 };

    Direction m_Direction = Direction::Y;
    engine::Vector3 m_Center{};
    Bound m_Bound = Bound::Outside;

    // Moves particlePosition out of (or into) the collider; true when it moved. The base
    // collides with nothing.
    virtual bool Collide(engine::Vector3& particlePosition, float particleRadius,
                         const engine::Vector3& initPosition);

  protected:
    // The axis of this object's transform named by d (right, up, forward); world up for a value
    // outside the enumeration.
    engine::Vector3 WorldAxis(Direction d) const;
};

// A rectangle of m_Height by m_Weight around the centre that pushes particles on its front side
// (the side `dir` points to) to r behind its plane. The corners are taken when the plate starts
// (UpdateCorner); the normal is refreshed at every test.
class BonePlaneCollider final : public BoneColliderBase {
  public:
    float m_Height = 0;
    float m_Weight = 0;
    Direction planeDirection = Direction::X;
    bool reverse = false;
    std::vector<engine::Vector3> cornerList;
    engine::Vector3 dir{};

    void Start() override { UpdateCorner(); }
    void UpdateDir();
    void UpdateCorner();
    // Acts only on particles whose sphere reaches into the rectangle (not on its infinite
    // extensions along either axis).
    bool Collide(engine::Vector3& particlePosition, float particleRadius,
                 const engine::Vector3& initPosition) override;
    // Negative extents become 0, as the editing tools keep them.
    void OnValidate();

  private:
    // Unit height and width axes of the rectangle, taken with the corners.
    engine::Vector3 heightAxis_{};
    engine::Vector3 widthAxis_{};
};

// A sphere (height at most twice the radius) or a capsule along m_Direction that keeps particles
// outside or inside by m_Bound.
class BoneCapsuleCollider final : public BoneColliderBase {
  public:
    float m_Radius = 0.5f;
    float m_Height = 0;

    bool Collide(engine::Vector3& particlePosition, float particleRadius,
                 const engine::Vector3& initPosition) override;
    void OnValidate();

    // Each returns true when it moved the particle. A particle pushed out of a sphere goes to the
    // side of its rest position, so one that passed the middle cannot slip through.
    static bool OutsideSphere(engine::Vector3& particlePosition, float particleRadius,
                              const engine::Vector3& sphereCenter, float sphereRadius,
                              const engine::Vector3& initPosition);
    static bool InsideSphere(engine::Vector3& particlePosition, float particleRadius,
                             const engine::Vector3& sphereCenter, float sphereRadius);
    static bool OutsideCapsule(engine::Vector3& particlePosition, float particleRadius,
                               const engine::Vector3& capsuleP0, const engine::Vector3& capsuleP1,
                               float capsuleRadius, const engine::Vector3& initPosition);
    static bool InsideCapsule(engine::Vector3& particlePosition, float particleRadius,
                              const engine::Vector3& capsuleP0, const engine::Vector3& capsuleP1,
                              float capsuleRadius);
};

}  // namespace QM
