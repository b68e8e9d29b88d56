/*
 * Implements the larger functions of the maths types: damping, angles, rotations, matrices, colour
 * conversion, and box and plane queries. Rotations tie much of it together: AngleAxis builds
 * quaternions from degrees, RotationMatrix and FromMatrix convert between quaternions and 3x3
 * rotations, and the vector, Euler and look-at code builds on these. Matrices act on column
 * vectors, with translation in the fourth column. Degenerate input, such as a zero axis or a
 * singular matrix, usually gets a fixed answer like identity or zero. No state is kept between
 * calls, so callers of the damping functions must hold the velocity and pass it back on each step.
 */
#include "engine/math/math.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace engine {

namespace Mathf {

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    // Critically damped spring, integrated with a Taylor approximation of exp(-omega * dt).
    smoothTime = std::fmax(0.0001f, smoothTime);
    // The spring's stiffness: a shorter smoothTime gives a larger omega and a faster approach. The
    // lower limit on smoothTime keeps this division finite.
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // For x = 1 this is 1 / 2.715 = 0.368, very close to exp(-1). With x >= 0 it stays within 0 to
    // 1, so a long time step cannot make the spring blow up.
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    // Limits speed by shortening the distance the spring sees. With current 0, target 100,
    // maxSpeed 10 and smoothTime 0.5, change goes from -100 to -5, and the line below moves the
    // working target to 5. originalTarget keeps the real one for the overshoot test.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // Never overshoot the target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        // The two comparisons agree when output has reached or passed the target: above it while
        // rising, or not above it while falling.
        output = originalTarget;
        // output now equals originalTarget, so the velocity becomes 0 either way; the condition
        // only prevents 0 / 0 on a zero time step.
        currentVelocity = deltaTime > 0.0f ? (output - originalTarget) / deltaTime : 0.0f;
    }
    return output;
}

float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                      float deltaTime) {
    // Aims at current plus the angular difference rather than at the raw target, so a difference
    // of 20 from 350 means aiming at 370. The result is not wrapped back into one turn.
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}

}  // namespace Mathf

// ---- Vector2 ----

float Vector2::Angle(Vector2 from, Vector2 to) {
    // The square root of the product is the product of both lengths, so the limit below applies to
    // that product: two vectors of length 1e-8 count as zero and give angle 0. Vector3::Angle
    // works the same way.
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the quotient slightly past 1 for parallel vectors, and acos would then
    // return NaN.
    float d = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}

Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
    // The 3D version needs a Vector3 reference, so velocity goes through a local copy and must be
    // written back for the next step to continue from it.
    Vector3 v = velocity;
    Vector3 r = Vector3::SmoothDamp(current, target, v, smoothTime, maxSpeed, deltaTime);
    velocity = static_cast<Vector2>(v);
    return static_cast<Vector2>(r);
}

// ---- Vector3 ----

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    float d = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    // Dividing by the squared length means onNormal need not be unit length. Projecting (3, 4, 0)
    // on (2, 0, 0) gives 6 / 4 = 1.5 times onNormal, which is (3, 0, 0).
    float sq = Dot(onNormal, onNormal);
    if (sq < 1e-30f) return zero();
    return onNormal * (Dot(v, onNormal) / sq);
}

namespace {

// Some unit vector perpendicular to v (v non-zero).
Vector3 AnyPerpendicular(Vector3 v) {
    // The cross product vanishes when v lies along the x axis. The limit scales with v's own
    // length, so it tests the direction only; the y axis then serves instead, as v cannot be close
    // to both.
    Vector3 p = Vector3::Cross(v, Vector3::right());
    if (p.sqrMagnitude() < 1e-6f * v.sqrMagnitude()) p = Vector3::Cross(v, Vector3::up());
    return Vector3::Normalize(p);
}

}  // namespace

// Treats direction and length separately: the direction turns along the arc while the length
// changes linearly. Halfway between perpendicular vectors of lengths 1 and 3 lies a vector of
// length 2, at 45 degrees to both.
Vector3 Vector3::SlerpUnclamped(Vector3 a, Vector3 b, float t) {
    float ma = a.magnitude();
    float mb = b.magnitude();
    // A vector this short has no usable direction, so a straight blend is used.
    if (ma < 1e-6f || mb < 1e-6f) return LerpUnclamped(a, b, t);
    Vector3 da = a / ma;
    Vector3 db = b / mb;
    float d = Mathf::Clamp(Dot(da, db), -1.0f, 1.0f);
    float length = Mathf::LerpUnclamped(ma, mb, t);
    // Nearly parallel directions give a cross product too short for a reliable axis. Over so small
    // an angle, a renormalised straight blend is practically the same arc.
    if (d > 0.99999f) return Normalize(LerpUnclamped(da, db, t)) * length;
    // Opposite directions have no unique plane of rotation, so a perpendicular axis is picked;
    // without it the cross product would be close to zero.
    Vector3 axis = d < -0.99999f ? AnyPerpendicular(da) : Normalize(Cross(da, db));
    float angle = std::acos(d) * t * Mathf::Rad2Deg;
    return (Quaternion::AngleAxis(angle, axis) * da) * length;
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Turns the direction and changes the length independently, each under its own limit. With vectors
// 90 degrees apart and maxRadiansDelta 0.5, the direction turns about 28.6 degrees.
Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta,
                               float maxMagnitudeDelta) {
    float mc = current.magnitude();
    float mt = target.magnitude();
    if (mc < 1e-6f || mt < 1e-6f) return MoveTowards(current, target, maxMagnitudeDelta);
    Vector3 dc = current / mc;
    Vector3 dt = target / mt;
    float d = Mathf::Clamp(Dot(dc, dt), -1.0f, 1.0f);
    float angle = std::acos(d);
    float length = Mathf::MoveTowards(mc, mt, maxMagnitudeDelta);
    // Landing on dt when the remaining angle fits in the step prevents overshoot, and it also
    // skips the axis calculation for directions that already agree. A negative maxRadiansDelta
    // normally falls through and turns away from the target.
    if (angle <= maxRadiansDelta || angle < 1e-6f) return dt * length;
    Vector3 axis = d < -0.99999f ? AnyPerpendicular(dc) : Normalize(Cross(dc, dt));
    return (Quaternion::AngleAxis(maxRadiansDelta * Mathf::Rad2Deg, axis) * dc) * length;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
    // The same spring as Mathf::SmoothDamp, with the speed limit on the vector's length.
    smoothTime = std::fmax(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    // Clamping the length, not each component, keeps the pull pointed straight at the target when
    // the speed limit applies.
    Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    Vector3 originalTarget = target;
    target = current - change;
    Vector3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    Vector3 output = target + (change + temp) * decay;
    // The dot product is positive once output lies beyond the target as seen from current. The
    // snap then clears the whole velocity, sideways motion included.
    if (Dot(originalTarget - current, output - originalTarget) > 0.0f) {
        output = originalTarget;
        velocity = zero();
    }
    return output;
}

// ---- Quaternion ----

Quaternion Quaternion::AngleAxis(float angleDeg, Vector3 axis) {
    // The axis may have any length; a zero axis gives no rotation. The components use half the
    // angle, so 90 degrees about y becomes (0, 0.707, 0, 0.707).
    Vector3 n = Vector3::Normalize(axis);
    if (n.sqrMagnitude() == 0.0f) return identity();
    float half = angleDeg * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    Quaternion q = normalized();
    float w = Mathf::Clamp(q.w, -1.0f, 1.0f);
    angleDeg = 2.0f * std::acos(w) * Mathf::Rad2Deg;
    // This is the sine of the half angle, which scales the axis inside the quaternion. When it is
    // near zero the axis cannot be recovered, so the x axis stands in.
    float s = std::sqrt(1.0f - w * w);
    axis = s > 1e-6f ? Vector3(q.x / s, q.y / s, q.z / s) : Vector3::right();
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    // Roll about z applies first, then pitch about x, then heading about y. eulerAngles inverts
    // exactly this order, so the two must change together.
    return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) *
           AngleAxis(zDeg, Vector3::forward());
}

namespace {

float Wrap360(float deg) {
    // fmod keeps the sign of its input, so -90 stays -90 and needs the add to become 270, while
    // 725 gives 5 directly.
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // Float noise can land exactly on 360 after the add.
    return r >= 360.0f ? 0.0f : r;
}

// Rotation matrix element (row, col) of a unit quaternion.
struct RotationMatrix {
    float e[3][3];
    // The formulas hold only for unit length, which is why callers normalise first. For 90 degrees
    // about y, yy and wy are both 0.5, so column 2 becomes (1, 0, 0): the z axis turns onto x.
    explicit RotationMatrix(Quaternion q) {
        float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        e[0][0] = 1 - 2 * (yy + zz);
        e[0][1] = 2 * (xy - wz);
        e[0][2] = 2 * (xz + wy);
        e[1][0] = 2 * (xy + wz);
        e[1][1] = 1 - 2 * (xx + zz);
        e[1][2] = 2 * (yz - wx);
        e[2][0] = 2 * (xz - wy);
        e[2][1] = 2 * (yz + wx);
        e[2][2] = 1 - 2 * (xx + yy);
    }
};

// Quaternion of an orthonormal rotation matrix given as element accessor (Shepperd's method).
template <class M>
Quaternion FromMatrix(const M& e) {
    // For a rotation matrix the trace equals 4w² - 1. Each branch below divides by four times a
    // component known to be large enough, so that no division is by a value near zero.
    float trace = e(0, 0) + e(1, 1) + e(2, 2);
    Quaternion q;
    if (trace > 0.0f) {
        // Here s is 4w. The identity has trace 3, so s = 4 and w = 1.
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(e(2, 1) - e(1, 2)) / s, (e(0, 2) - e(2, 0)) / s, (e(1, 0) - e(0, 1)) / s, 0.25f * s};
    } else if (e(0, 0) > e(1, 1) && e(0, 0) > e(2, 2)) {
        // Here s is 4x. A half turn about x has diagonal (1, -1, -1), giving s = 4 and x = 1,
        // where w is 0 and could not be the divisor. The next two branches do the same for y and
        // z.
        float s = std::sqrt(1.0f + e(0, 0) - e(1, 1) - e(2, 2)) * 2.0f;
        q = {0.25f * s, (e(0, 1) + e(1, 0)) / s, (e(0, 2) + e(2, 0)) / s, (e(2, 1) - e(1, 2)) / s};
    } else if (e(1, 1) > e(2, 2)) {
        float s = std::sqrt(1.0f + e(1, 1) - e(0, 0) - e(2, 2)) * 2.0f;
        q = {(e(0, 1) + e(1, 0)) / s, 0.25f * s, (e(1, 2) + e(2, 1)) / s, (e(0, 2) - e(2, 0)) / s};
    } else {
        float s = std::sqrt(1.0f + e(2, 2) - e(0, 0) - e(1, 1)) * 2.0f;
        q = {(e(0, 2) + e(2, 0)) / s, (e(1, 2) + e(2, 1)) / s, 0.25f * s, (e(1, 0) - e(0, 1)) / s};
    }
    return Quaternion::Normalize(q);
}

}  // namespace

Vector3 Quaternion::eulerAngles() const {
    // R = Ry * Rx * Rz gives: R12 = -sin x, R02/R22 = tan y, R10/R11 = tan z.
    RotationMatrix r(normalized());
    // Rounding may leave the element just outside [-1, 1], where asin would return NaN.
    float sx = Mathf::Clamp(-r.e[1][2], -1.0f, 1.0f);
    float ex, ey, ez;
    if (std::fabs(sx) < 0.99999f) {
        ex = std::asin(sx);
        ey = std::atan2(r.e[0][2], r.e[2][2]);
        ez = std::atan2(r.e[1][0], r.e[1][1]);
    } else {
        // Looking straight up or down: heading and roll share one axis; put it all in heading.
        ex = sx > 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
        // Both elements of the usual heading formula carry the factor cos x, which is almost 0
        // here. With roll set to 0, the first column is (cos y, 0, -sin y), so heading is read
        // from there.
        ey = std::atan2(-r.e[2][0], r.e[0][0]);
        ez = 0.0f;
    }
    // Pitch comes from asin, so it is reported in 0 to 90 or 270 to 360. Euler(120, 0, 0)
    // therefore reads back as about (60, 180, 180): the same rotation in different numbers.
    return {Wrap360(ex * Mathf::Rad2Deg), Wrap360(ey * Mathf::Rad2Deg), Wrap360(ez * Mathf::Rad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = Vector3::Normalize(forward);
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::Cross(up, f);
    // When up is zero or parallel to forward it cannot fix the roll, so the direct rotation from
    // the z axis to f is used.
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
    r = Vector3::Normalize(r);
    // f and r are perpendicular unit vectors, so u is already unit length. Recomputing it lets
    // callers pass an up that is not perpendicular to forward.
    Vector3 u = Vector3::Cross(f, r);
    // Columns of the rotation matrix are the images of the x, y and z axes.
    auto e = [&](int row, int col) { return (col == 0 ? r : (col == 1 ? u : f))[row]; };
    return FromMatrix(e);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = Vector3::Normalize(from);
    Vector3 b = Vector3::Normalize(to);
    if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
    float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity();
    // For opposite vectors both the cross product and 1 + d approach zero, leaving nothing to
    // normalise, so a half turn about a perpendicular axis is used.
    if (d <= -1.0f + 1e-6f) return AngleAxis(180.0f, AnyPerpendicular(a));
    Vector3 c = Vector3::Cross(a, b);
    // The cross product has length sin θ and the last component is 1 + cos θ, which is the
    // half-angle quaternion times 2 cos(θ/2). Normalising removes that factor, so no trigonometric
    // calls are needed.
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped. Differences below
    // about 0.16 degrees are reported as exactly 0, which RotateTowards tests for.
    float d = std::fmin(std::fabs(Dot(a, b)), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n < 1e-30f) return identity();
    // Dividing the conjugate by the squared length gives the true inverse even for a quaternion
    // that is not unit length.
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) {
    float n = std::sqrt(Dot(q, q));
    if (n < 1e-30f) return identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // Negating b keeps the same rotation but selects the shorter way round.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // sin(theta) becomes too small a divisor for close rotations. This limit corresponds to about
    // 3.6 degrees between them, where a normalised blend differs little.
    if (d > 0.9995f) return LerpUnclamped(a, b, t);
    float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    // theta is half the rotation angle between the two. For rotations 90 degrees apart and t =
    // 0.5, both weights are sin 22.5° / sin 45° = 0.541.
    float wa = std::sin((1.0f - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Normalize(
        {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // Turns the step into a fraction of the whole angle: 30 degrees out of 90 is t = 1/3. The
    // upper cap stops at the target, but a negative step gives a negative t and turns away from
    // it.
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegreesDelta / angle));
}

// ---- Matrix4x4 ----

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r = identity();
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    RotationMatrix rm(q.normalized());
    Matrix4x4 r = identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = rm.e[i][j];
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r = identity();
    r(0, 0) = s.x;
    r(1, 1) = s.y;
    r(2, 2) = s.z;
    return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    // Gives Translate * Rotate * Scale without the two products: scaling each rotation column
    // scales the input axis before it is rotated, and the translation fills the last column
    // untouched by either.
    Matrix4x4 r = Rotate(q);
    for (int i = 0; i < 3; ++i) {
        r(i, 0) *= s.x;
        r(i, 1) *= s.y;
        r(i, 2) *= s.z;
    }
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
    // This is the pose of an object at from whose z axis points to to, not a view matrix; a view
    // matrix would be its inverse. When from equals to, the rotation is identity.
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    // The scale for the vertical field of view: 90 degrees gives 1. Width is then divided by
    // aspect.
    float f = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // The camera looks along -z, and the -1 below puts -z into w. With zNear 1 and zFar 3 these
    // two terms are -2 and -3, so z = -1 maps to -1 and z = -3 maps to 3 / 3 = 1.
    r(2, 2) = (zFar + zNear) / (zNear - zFar);
    r(2, 3) = 2.0f * zFar * zNear / (zNear - zFar);
    r(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r = identity();
    // Each axis is scaled and shifted to [-1, 1], so the two limits of a pair must differ. With
    // left 0 and right 800, x = 200 gives 0.5 - 1 = -0.5. The z scale is negative because the view
    // looks along -z.
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = -2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

namespace {

// Cofactor expansion of a column-major 4x4 (the classic adjugate layout).
void Adjugate(const std::array<float, 16>& m, std::array<float, 16>& inv) {
    // Element (row, col) sits at index row + 4 * col. inv must be a different array from m, since
    // m is still read after inv has been partly written.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

}  // namespace

float Matrix4x4::determinant() const {
    std::array<float, 16> inv{};
    Adjugate(m, inv);
    // The first column of the matrix times the first row of the adjugate gives the determinant;
    // inverse uses the same sum.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

Matrix4x4 Matrix4x4::inverse() const {
    Matrix4x4 r;
    Adjugate(m, r.m);
    float det = m[0] * r.m[0] + m[1] * r.m[4] + m[2] * r.m[8] + m[3] * r.m[12];
    // A singular matrix, or one whose determinant overflows, yields the zero matrix, which callers
    // can test for. Only an exact 0 counts as singular, so a tiny determinant is still divided by.
    if (det == 0.0f || !std::isfinite(det)) return zero();
    for (float& v : r.m) v /= det;
    return r;
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
    return r;
}

Vector3 Matrix4x4::lossyScale() const {
    // Takes the length of each of the first three columns, so signs are lost: a scale of -2 reads
    // back as 2.
    return {Vector3((*this)(0, 0), (*this)(1, 0), (*this)(2, 0)).magnitude(),
            Vector3((*this)(0, 1), (*this)(1, 1), (*this)(2, 1)).magnitude(),
            Vector3((*this)(0, 2), (*this)(1, 2), (*this)(2, 2)).magnitude()};
}

Quaternion Matrix4x4::rotation() const {
    Vector3 s = lossyScale();
    // A zero column has no direction left to recover. Otherwise dividing each column by its length
    // below removes the scale, leaving the pure rotation that FromMatrix expects.
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return Quaternion::identity();
    auto e = [&](int row, int col) { return (*this)(row, col) / s[col]; };
    return FromMatrix(e);
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // The perspective divide. A point with w = 0 has no finite position and comes out as the zero
    // vector.
    float w = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    return {r.x * w, r.y * w, r.z * w};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Matrix4x4& a = *this;
    // Skips the fourth row and the divide, so it matches MultiplyPoint only when that row is (0,
    // 0, 0, 1), as in matrices from TRS.
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    // Leaves out the fourth column, so translation does not affect directions. Scale still does,
    // and the result is not normalised.
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            // Row of a times column of b, so in a * b the transform b reaches a vector first.
            for (int k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    Vector4 r;
    for (int i = 0; i < 4; ++i) r[i] = a(i, 0) * v.x + a(i, 1) * v.y + a(i, 2) * v.z + a(i, 3) * v.w;
    return r;
}

// ---- Color ----

float Color::maxColorComponent() const {
    // Alpha is left out, so an opaque dark colour does not report 1.
    return std::max({r, g, b});
}

Color32::Color32(Color c)
    : r(static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(c.r) * 255.0f))),
      g(static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(c.g) * 255.0f))),
      b(static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(c.b) * 255.0f))),
      a(static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(c.a) * 255.0f))) {}

// ---- Bounds, Plane ----

bool Bounds::Contains(Vector3 p) const {
    // With a negative extent min exceeds max on that axis, and the box contains no point.
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    // The boxes must overlap on all three axes; the inclusive comparisons make boxes that merely
    // touch count as intersecting.
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    // Slab test.
    float tmin = 0.0f;
    // tmin and tmax bound the stretch of ray inside every slab handled so far. Starting tmin at 0
    // rejects boxes behind the origin and gives distance 0 from inside.
    float tmax = Mathf::Infinity;
    Vector3 mn = min(), mx = max();
    for (int i = 0; i < 3; ++i) {
        float o = ray.origin[i], d = ray.direction[i];
        // A ray parallel to this slab never crosses its faces, so it only has to start between
        // them; this also avoids dividing by zero.
        if (std::fabs(d) < 1e-12f) {
            if (o < mn[i] || o > mx[i]) return false;
            continue;
        }
        // For a box from -1 to 1 and a ray from z = -5 along +z, these are 4 and 6. A negative
        // direction meets the max face first, hence the swap.
        float t1 = (mn[i] - o) / d, t2 = (mx[i] - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::fmax(tmin, t1);
        tmax = std::fmin(tmax, t2);
        if (tmin > tmax) return false;
    }
    // Written only on a hit; after a miss the caller's variable keeps its old value.
    distance = tmin;
    return true;
}

Vector3 Bounds::ClosestPoint(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    // A point inside the box comes back unchanged, which makes SqrDistance 0 there.
    return {Mathf::Clamp(p.x, mn.x, mx.x), Mathf::Clamp(p.y, mn.y, mx.y), Mathf::Clamp(p.z, mn.z, mx.z)};
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float vdot = Vector3::Dot(ray.direction, normal);
    float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < 1e-12f) {
        enter = 0.0f;
        return false;
    }
    // Solves Dot(normal, origin + direction * t) + distance = 0 for t. For the plane y = 0 and a
    // ray from height 5 straight down, this is -5 / -1 = 5. An origin exactly on the plane gives 0
    // and so returns false.
    enter = ndot / vdot;
    return enter > 0.0f;
}

// ---- printing (test diagnostics) ----

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
    return os << '(' << v.x << ", " << v.y << ')';
}
std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
std::ostream& operator<<(std::ostream& os, const Vector4& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}
std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
std::ostream& operator<<(std::ostream& os, const Matrix4x4& m) {
    // Prints one row per line, with no newline after the last row.
    for (int r = 0; r < 4; ++r) os << m.GetRow(r) << (r < 3 ? "\n" : "");
    return os;
}
std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(x:" << r.x << ", y:" << r.y << ", width:" << r.width << ", height:" << r.height << ')';
}
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
    // Prints the half size, not the full size that the constructor takes.
    return os << "Center: " << b.center << ", Extents: " << b.extents;
}

}  // namespace engine
