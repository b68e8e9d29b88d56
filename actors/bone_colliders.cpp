/*
 * Tests a particle sphere against a bounded plate, a sphere or a capsule and writes the corrected
 * position back through the reference. The plate works from a normal and two extent axes, so
 * UpdateCorner has to run before Collide has an effect. The capsule reduces its settings to
 * world-space points and a radius, then hands over to one of four static routines, chosen by shape
 * and by m_Bound. Those routines compare squared lengths first and take a square root once a
 * correction is due. A false result means the position was left as it came.
 */
#include "actors/bone_colliders.h"

#include <cmath>

#include "engine/core/transform.h"

namespace QM {

using engine::Quaternion;
using engine::Vector3;

bool BoneColliderBase::Collide(Vector3& /*particlePosition*/, float /*particleRadius*/,
                               const Vector3& /*initPosition*/) {
    return false;
}

Vector3 BoneColliderBase::WorldAxis(Direction d) const {
    switch (d) {
        case Direction::X: return transform()->right();
        case Direction::Y: return transform()->up();
        case Direction::Z: return transform()->forward();
    }
    return Vector3::up();
}

void BonePlaneCollider::UpdateDir() {
    dir = WorldAxis(planeDirection).normalized();
    if (reverse) dir = -dir;
}

void BonePlaneCollider::UpdateCorner() {
    heightAxis_ = WorldAxis(m_Direction).normalized();
    const Vector3 h = heightAxis_ * m_Height;
    // Has to come before the width axis, which is the height axis turned a quarter about dir. The
    // plate's normal and height must lie on different axes, since turning an axis about itself
    // gives no second direction.
    UpdateDir();
    widthAxis_ = (Quaternion::AngleAxis(90.0f, dir) * heightAxis_).normalized();
    const Vector3 w = widthAxis_ * m_Weight;
    // Offsets from the centre, not world positions, in order round the rectangle: (+w, +h), (-w,
    // +h), (-w, -h), (+w, -h), each by half the extent.
    cornerList = {w / 2 + h / 2, h / 2 - w / 2, -(w / 2 + h / 2), -(h / 2 - w / 2)};
}

bool BonePlaneCollider::Collide(Vector3& particlePosition, float particleRadius, const Vector3& /*initPosition*/) {
    if (particleRadius == 0) return false;
    UpdateDir();
    const Vector3 v = particlePosition - transform()->TransformPoint(m_Center);
    // Until UpdateCorner has filled the list both axes are zero vectors, so the two extent tests
    // below would let through particles at whatever distance.
    if (cornerList.empty()) return false;
    // The sphere must reach into the rectangle on both axes; a particle beside the plate, however
    // close to its plane, is left alone.
    if (std::fabs(Vector3::Dot(v, heightAxis_)) > m_Height / 2 + particleRadius) return false;
    if (std::fabs(Vector3::Dot(v, widthAxis_)) > m_Weight / 2 + particleRadius) return false;
    const float d = Vector3::Dot(v, dir);
    if (d < 0) return false;
    // Takes the particle through the plane to its own radius behind it: at d = 0.2 with radius
    // 0.05 it moves 0.25 against dir and ends at -0.05, where the next test finds d < 0 and leaves
    // it.
    particlePosition -= dir * (d + particleRadius);
    return true;
}

void BonePlaneCollider::OnValidate() {
    if (m_Height < 0) m_Height = 0;
    if (m_Weight < 0) m_Weight = 0;
}

bool BoneCapsuleCollider::Collide(Vector3& particlePosition, float particleRadius, const Vector3& initPosition) {
    const float radius = m_Radius * std::fabs(transform()->lossyScale().x);
    // Half the length of the straight part, left unscaled because TransformPoint applies the scale
    // to the end points. With m_Radius 0.5 and m_Height 3 it is 1; at a uniform scale of 2 the
    // ends lie 2 from the centre and the radius is 1.
    const float h = m_Height / 2 - m_Radius;
    if (h <= 0) {
        const Vector3 c = transform()->TransformPoint(m_Center);
        return m_Bound == Bound::Outside ? OutsideSphere(particlePosition, particleRadius, c, radius, initPosition)
                                         : InsideSphere(particlePosition, particleRadius, c, radius);
    }
    Vector3 axis = Vector3::up();
    if (m_Direction == Direction::X) axis = Vector3::right();
    if (m_Direction == Direction::Z) axis = Vector3::forward();
    const Vector3 p0 = transform()->TransformPoint(m_Center - axis * h);
    const Vector3 p1 = transform()->TransformPoint(m_Center + axis * h);
    return m_Bound == Bound::Outside
               ? OutsideCapsule(particlePosition, particleRadius, p0, p1, radius, initPosition)
               : InsideCapsule(particlePosition, particleRadius, p0, p1, radius);
}

void BoneCapsuleCollider::OnValidate() {
    if (m_Radius < 0) m_Radius = 0;
    if (m_Height < 0) m_Height = 0;
}

bool BoneCapsuleCollider::OutsideSphere(Vector3& particlePosition, float particleRadius, const Vector3& sphereCenter,
                                        float sphereRadius, const Vector3& initPosition) {
    const float r = sphereRadius + particleRadius;
    const Vector3 d = particlePosition - sphereCenter;
    const float len2 = d.sqrMagnitude();
    if (len2 > 0 && len2 < r * r) {
        // Out toward the rest position, so the particle cannot pass through to the far side; a rest
        // position at the centre gives no direction (it would leave the particle at the centre, where
        // nothing moves it again), so then the particle goes out along its own offset.
        Vector3 out = (initPosition - sphereCenter).normalized();
        if (out == Vector3::zero()) out = d / std::sqrt(len2);
        particlePosition = sphereCenter + out * r;
        return true;
    }
    return false;
}

bool BoneCapsuleCollider::InsideSphere(Vector3& particlePosition, float particleRadius, const Vector3& sphereCenter,
                                       float sphereRadius) {
    const float r = sphereRadius - particleRadius;
    const Vector3 d = particlePosition - sphereCenter;
    const float len2 = d.sqrMagnitude();
    if (len2 > r * r) {
        // Keeps the direction and shortens the offset: in a sphere of radius 1 a particle of
        // radius 0.2 at distance 1 is scaled by 0.8 and touches the wall from inside.
        particlePosition = sphereCenter + d * (r / std::sqrt(len2));
        return true;
    }
    return false;
}

namespace {
// Pushes p out to r from the point q when it lies within r (but not exactly on q).
bool PushOut(Vector3& p, const Vector3& q, float r) {
    const Vector3 d = p - q;
    const float len2 = d.sqrMagnitude();
    if (len2 > 0 && len2 < r * r) {
        p = q + d * (r / std::sqrt(len2));
        return true;
    }
    return false;
}
// Pulls p back to r from the point q when it lies further than r.
bool PullIn(Vector3& p, const Vector3& q, float r) {
    const Vector3 d = p - q;
    const float len2 = d.sqrMagnitude();
    if (len2 > r * r) {
        p = q + d * (r / std::sqrt(len2));
        return true;
    }
    return false;
}
}  // namespace

bool BoneCapsuleCollider::OutsideCapsule(Vector3& particlePosition, float particleRadius, const Vector3& capsuleP0,
                                         const Vector3& capsuleP1, float capsuleRadius, const Vector3& /*initPosition*/) {
    const float r = capsuleRadius + particleRadius;
    const Vector3 a = capsuleP1 - capsuleP0;
    const Vector3 d = particlePosition - capsuleP0;
    // Position along the segment times its squared length, which saves a division: on a segment of
    // length 2, a point 1.5 along gives t = 3 against a2 = 4. Values outside 0 to a2 belong to an
    // end cap. A segment of no length gives t = 0 and is handled as the first cap.
    const float t = Vector3::Dot(d, a);
    const float a2 = a.sqrMagnitude();
    if (t <= 0) return PushOut(particlePosition, capsuleP0, r);
    if (t >= a2) return PushOut(particlePosition, capsuleP1, r);
    if (a2 > 0) {
        const Vector3 off = d - a * (t / a2);
        const float len2 = off.sqrMagnitude();
        if (len2 > 0 && len2 < r * r) {
            const float len = std::sqrt(len2);
            // Stretches the offset from the axis to length r: from 0.3 to 0.6 the factor is 1, so
            // the offset is added once more. The position along the axis stays.
            particlePosition += off * ((r - len) / len);
            return true;
        }
    }
    return false;
}

bool BoneCapsuleCollider::InsideCapsule(Vector3& particlePosition, float particleRadius, const Vector3& capsuleP0,
                                        const Vector3& capsuleP1, float capsuleRadius) {
    const float r = capsuleRadius - particleRadius;
    const Vector3 a = capsuleP1 - capsuleP0;
    const Vector3 d = particlePosition - capsuleP0;
    const float t = Vector3::Dot(d, a);
    const float a2 = a.sqrMagnitude();
    if (t <= 0) return PullIn(particlePosition, capsuleP0, r);
    if (t >= a2) return PullIn(particlePosition, capsuleP1, r);
    if (a2 > 0) {
        const Vector3 off = d - a * (t / a2);
        const float len2 = off.sqrMagnitude();
        if (len2 > r * r) {
            const float len = std::sqrt(len2);
            // The factor is negative here, so the same formula pulls inwards: a particle 1 off the
            // axis with r = 0.8 moves back by 0.2.
            particlePosition += off * ((r - len) / len);
            return true;
        }
    }
    return false;
}

}  // namespace QM
