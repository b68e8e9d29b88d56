/*
 * Checks the math types against values that can be worked out by hand. The tests go from scalars
 * and vectors to quaternions and matrices, then to shapes and colors, and share no state, so each
 * can run alone. Rotations are mostly observed by turning an axis vector and comparing components
 * with ExpectNear, or by reading Euler angles back through ExpectSameAngles, which ignores full
 * turns. Together they pin the conventions other code relies on: +x right, +y up, +z forward,
 * angles in degrees unless a test converts them, and defined results for degenerate input such as
 * zero vectors.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "engine/math/math.h"

namespace {

using engine::Bounds;
using engine::Color;
using engine::Color32;
using engine::Matrix4x4;
using engine::Plane;
using engine::Quaternion;
using engine::Ray;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
namespace Mathf = engine::Mathf;

// An absolute tolerance, suited to the small numbers used here. Checks with a larger rounding
// error pass a wider one of their own.
constexpr float kTol = 1e-4f;

void ExpectNear(Vector3 a, Vector3 b, float tol = kTol) {
    // Each component is checked separately, so a failure shows which axis is off, while the
    // message prints both vectors whole.
    EXPECT_NEAR(a.x, b.x, tol) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, tol) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, tol) << a << " vs " << b;
}

// Angles compared modulo 360 (0 and 359.9999 are the same heading).
void ExpectSameAngles(Vector3 a, Vector3 b) {
    // DeltaAngle(359.9999, 0) is about 0.0001, where a plain difference would be almost 360. The
    // tolerance of 0.01 degrees leaves room for the rounding of angles recovered from a
    // quaternion.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Mathf::DeltaAngle(a[i], b[i]), 0.0f, 1e-2f) << a << " vs " << b;
}

TEST(Mathf, ScalarHelpers) {
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 0.5f), 3);
    // Lerp limits t to 0..1, so t = 2 stops at 4; the unclamped form continues to 2 + 2 * 2 = 6.
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 2), 4);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 2), 6);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
    // Equal ends would mean a division by zero, and the defined result is 0. In the next check (10
    // - 2) / (4 - 2) = 4 is limited to 1.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 3), 0);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 10), 1);
    EXPECT_FLOAT_EQ(Mathf::Clamp01(-1), 0);
    EXPECT_EQ(Mathf::Clamp(7, 1, 5), 5);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    // The step of 3 is longer than the distance of 2, so the result stops at the target. A
    // negative direction needs no negative step.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 2, 3), 2);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, -10, 3), -3);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    // Zero counts as positive, so Sign never gives 0 for it, unlike the usual mathematical
    // definition.
    EXPECT_FLOAT_EQ(Mathf::Sign(0), 1);
    EXPECT_FLOAT_EQ(Mathf::Sign(-0.5f), -1);
}

TEST(Mathf, AnglesWrapTheShortWay) {
    // 10 - 350 = -340 wraps to 20. A half turn comes out as +180, and 540 wraps to the same value.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, 180), 180);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, 540), 180);
    // Half of the short difference of 20 is added to the start: 350 + 10 = 360. The result is not
    // wrapped back to 0, and callers must expect that.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360);
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
    EXPECT_FLOAT_EQ(Mathf::Repeat(370, 360), 10);
    // Repeat wraps negative values upward, -10 + 360 = 350, where fmod would keep -10.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-10, 360), 350);
    // PingPong runs up to 2 and back down within a period of 4: 3 is one past the top and gives 1,
    // while 5 is 1 in the next period.
    EXPECT_FLOAT_EQ(Mathf::PingPong(3, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::PingPong(5, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::PingPong(1.5f, 2), 1.5f);
}

TEST(Mathf, SmoothDampConvergesWithoutOvershoot) {
    // SmoothDamp keeps its speed in v, passed by reference. It must start at 0 and be carried from
    // step to step, one variable for each motion.
    float v = 0;
    float x = 0;
    float last = 0;
    for (int i = 0; i < 200; ++i) {
        x = Mathf::SmoothDamp(x, 10, v, 0.3f, 1.0f / 30.0f);
        EXPECT_LE(x, 10.0f);
        // Comparing with the previous value shows that the motion never turns back. The 200 steps
        // of 1/30 second cover about 6.7 seconds, over 20 times the smoothing time of 0.3.
        EXPECT_GE(x, last);
        last = x;
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    // The speed limit holds: maxSpeed 1 per second for 1 second moves at most about 1.
    float v2 = 0;
    float y = 0;
    // 30 steps of 1/30 second make one second. The target of 100 is far enough away that the speed
    // limit, not the smoothing, decides the distance; the check allows 5 percent above 1.
    for (int i = 0; i < 30; ++i) y = Mathf::SmoothDamp(y, 100, v2, 0.1f, 1.0f, 1.0f / 30.0f);
    EXPECT_LE(y, 1.05f);
}

TEST(Vector3, BasicsFollowTheLeftHandedFrame) {
    // (1,0,0) x (0,1,0) = (0,0,1), which is forward here. Swapping the operands negates the
    // result, so their order matters.
    ExpectNear(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    ExpectNear(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, 5, 6}), 32);
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 0, 0}, {4, 4, 0}), 5);
    ExpectNear(Vector3(3, 0, 4).normalized(), {0.6f, 0, 0.8f});
    // A vector this short has no reliable direction, so normalizing gives zero instead of
    // enlarging rounding noise to length 1.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
    // Vector equality has a tolerance: a difference of 0.000001 is equal, 0.001 is not. EXPECT_EQ
    // on vectors uses the same operator.
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000001f));
    EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1, 2, 3.001f));
    // A Vector2 converts implicitly and gets z = 0.
    Vector3 widened = Vector2(1, 2);
    EXPECT_EQ(widened, Vector3(1, 2, 0));
}

TEST(Vector3, AnglesAndProjections) {
    EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::right()), 90, kTol);
    EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::back()), 180, kTol);
    // A zero vector has no direction; the angle is defined as 0 instead of a NaN from dividing by
    // its length.
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::zero(), Vector3::right()), 0);
    // Turning from forward to right is clockwise seen from above, which is positive about +y.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90, kTol);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90, kTol);
    // The target need not have length 1: the dot product 4 divided by the squared length 4 gives a
    // factor of 1, hence (0, 2, 0). A zero target gives zero.
    ExpectNear(Vector3::Project({1, 2, 3}, {0, 2, 0}), {0, 2, 0});
    ExpectNear(Vector3::Project({1, 2, 3}, Vector3::zero()), Vector3::zero());
    ExpectNear(Vector3::ProjectOnPlane({1, 2, 3}, Vector3::up()), {1, 0, 3});
    // v - 2 (v . n) n with v . n = -1 gives (1, -1, 0) + (0, 2, 0) = (1, 1, 0). The normal has
    // length 1.
    ExpectNear(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0});
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 4), {4, 0, 0});
    ExpectNear(Vector3::ClampMagnitude({10, 0, 0}, 2), {2, 0, 0});
}

TEST(Vector3, SlerpKeepsTheArcAndBlendsLength) {
    // Direction and length blend separately: halfway from forward to right is 45 degrees, and
    // halfway between lengths 1 and 3 is 2.
    ExpectNear(Vector3::Slerp(Vector3::forward(), Vector3::right() * 3, 0.5f),
               Vector3(std::sqrt(0.5f), 0, std::sqrt(0.5f)) * 2);
    ExpectNear(Vector3::Slerp(Vector3::forward(), Vector3::right(), 2), Vector3::right());
    // Opposite vectors have no single shortest arc, so the test does not fix which way the half
    // point lies. It must just have length 1 and stand at right angles to the start.
    Vector3 half = Vector3::Slerp(Vector3::forward(), Vector3::back(), 0.5f);
    EXPECT_NEAR(half.magnitude(), 1, kTol);
    EXPECT_NEAR(Vector3::Dot(half, Vector3::forward()), 0, kTol);
    // This step is in radians, so PI / 4 is 45 degrees, whereas Quaternion::RotateTowards below
    // takes degrees. The last argument allows no change of length.
    ExpectNear(Vector3::RotateTowards(Vector3::forward(), Vector3::right(), Mathf::PI / 4, 0),
               {std::sqrt(0.5f), 0, std::sqrt(0.5f)});
}

TEST(Vector2, AnglesAndHelpers) {
    EXPECT_NEAR(Vector2::Angle({1, 0}, {0, 1}), 90, kTol);
    // In the plane, positive is counterclockwise: +x to +y is +90. Perpendicular turns the same
    // way.
    EXPECT_NEAR(Vector2::SignedAngle({1, 0}, {0, 1}), 90, kTol);
    EXPECT_NEAR(Vector2::SignedAngle({1, 0}, {0, -1}), -90, kTol);
    EXPECT_EQ(Vector2::Perpendicular({1, 0}), Vector2(0, 1));
    EXPECT_FLOAT_EQ(Vector2(3, 4).magnitude(), 5);
}

// Heading-only rotations: heading h turns forward (+z) to (sin h, 0, cos h).
class QuaternionHeading : public ::testing::TestWithParam<float> {};

TEST_P(QuaternionHeading, TurnsForwardClockwiseSeenFromAbove) {
    float h = GetParam();
    // The engine takes the heading in degrees, but std::sin and std::cos need radians. Heading 90
    // gives (1, 0, 0), which is right.
    float r = h * Mathf::Deg2Rad;
    ExpectNear(Quaternion::Euler(0, h, 0) * Vector3::forward(), {std::sin(r), 0, std::cos(r)});
    ExpectNear(Quaternion::AngleAxis(h, Vector3::up()) * Vector3::forward(), {std::sin(r), 0, std::cos(r)});
}

// Besides the main directions, the values include a negative heading: -30 must give x = -0.5, a
// turn to the left.
INSTANTIATE_TEST_SUITE_P(Headings, QuaternionHeading,
                         ::testing::Values(0.f, 45.f, 90.f, 180.f, 270.f, -30.f));

TEST(Quaternion, EulerAppliesZThenXThenY) {
    // Positive pitch looks down; positive roll turns right into up.
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
    // z, then x, then y: pitching forward down first keeps it down after the heading turn.
    ExpectNear(Quaternion::Euler(90, 90, 0) * Vector3::forward(), Vector3::down());
    // Roll turns up into left, then heading 90 turns left into forward.
    ExpectNear(Quaternion::Euler(0, 90, 90) * Vector3::up(), Vector3::forward());
    // The product form states the order directly.
    Quaternion q = Quaternion::Euler(10, 20, 30);
    // The rightmost factor acts on a vector first, so this reads as roll 30, then pitch 10, then
    // heading 20.
    Quaternion composed = Quaternion::AngleAxis(20, Vector3::up()) *
                          Quaternion::AngleAxis(10, Vector3::right()) *
                          Quaternion::AngleAxis(30, Vector3::forward());
    EXPECT_TRUE(q == composed);
}

class QuaternionEulerRoundTrip : public ::testing::TestWithParam<std::tuple<Vector3, Vector3>> {};

TEST_P(QuaternionEulerRoundTrip, GivesTheCanonicalAngles) {
    auto [in, expected] = GetParam();
    Quaternion q = Quaternion::Euler(in);
    Vector3 out = q.eulerAngles();
    ExpectSameAngles(out, expected);
    // The range needs its own check, because ExpectSameAngles would accept -30 for 330 or 360 for
    // 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(out[i], 0.0f);
        EXPECT_LT(out[i], 360.0f);
    }
    // The angles read back may differ from the input, as (100, 0, 0) and (80, 180, 180) do, but
    // they must describe the same rotation.
    EXPECT_TRUE(Quaternion::Euler(out) == q);
}

// The first of each pair goes in and the second must come out. Pitch stays within 90 degrees of
// level, so 100 becomes 180 - 100 = 80 with heading and roll turned by 180. When looking straight
// down only heading minus roll matters: 30 - 20 = 10, with roll reported as 0.
INSTANTIATE_TEST_SUITE_P(Cases, QuaternionEulerRoundTrip,
                         ::testing::Values(std::make_tuple(Vector3(0, 0, 0), Vector3(0, 0, 0)),
                                           std::make_tuple(Vector3(30, 45, 60), Vector3(30, 45, 60)),
                                           std::make_tuple(Vector3(0, 90, 0), Vector3(0, 90, 0)),
                                           std::make_tuple(Vector3(0, -90, 0), Vector3(0, 270, 0)),
                                           std::make_tuple(Vector3(-30, 0, 0), Vector3(330, 0, 0)),
                                           std::make_tuple(Vector3(10, 200, 350), Vector3(10, 200, 350)),
                                           // Past straight down the canonical form flips heading and roll.
                                           std::make_tuple(Vector3(100, 0, 0), Vector3(80, 180, 180)),
                                           // Straight down: heading and roll merge into heading.
                                           std::make_tuple(Vector3(90, 30, 0), Vector3(90, 30, 0)),
                                           std::make_tuple(Vector3(90, 30, 20), Vector3(90, 10, 0)),
                                           std::make_tuple(Vector3(-90, 0, 0), Vector3(270, 0, 0))));

TEST(Quaternion, LookRotationGivesHeading) {
    // Heading grows from forward towards right, so right is 90 and left is 270, not -90. The
    // directions passed in this test need not have length 1.
    EXPECT_NEAR(Quaternion::LookRotation(Vector3::right()).eulerAngles().y, 90, 1e-3f);
    EXPECT_NEAR(Quaternion::LookRotation(Vector3::left()).eulerAngles().y, 270, 1e-3f);
    ExpectSameAngles(Quaternion::LookRotation(Vector3::back()).eulerAngles(), {0, 180, 0});
    ExpectSameAngles(Quaternion::LookRotation({1, 0, 1}).eulerAngles(), {0, 45, 0});
    // Looking down 45 degrees is a pitch of +45.
    ExpectSameAngles(Quaternion::LookRotation({0, -1, 1}).eulerAngles(), {45, 0, 0});
    // The rotation maps forward onto the direction and keeps up upright.
    Quaternion q = Quaternion::LookRotation({1, 2, 3});
    ExpectNear(q * Vector3::forward(), Vector3(1, 2, 3).normalized());
    // A right axis without a vertical part means that the rotation has no roll.
    EXPECT_NEAR(Vector3::Dot(q * Vector3::right(), Vector3::up()), 0, kTol);
    // A zero direction gives the identity instead of a rotation full of NaN.
    EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero()) == Quaternion::identity());
    // Up parallel to forward still gives a rotation onto forward.
    ExpectNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());
}

TEST(Quaternion, FromToAngleInverse) {
    ExpectNear(Quaternion::FromToRotation(Vector3::forward(), Vector3::right()) * Vector3::forward(),
               Vector3::right());
    // Only directions count: the two inputs differ in length, so both sides are compared
    // normalized.
    ExpectNear(Quaternion::FromToRotation({1, 2, 3}, {-3, 1, 0.5f}) * Vector3(1, 2, 3).normalized(),
               Vector3(-3, 1, 0.5f).normalized());
    // Opposite vectors have a zero cross product and so give no rotation axis. Any half turn about
    // a perpendicular axis will do, and only its effect is checked.
    ExpectNear(Quaternion::FromToRotation(Vector3::up(), Vector3::down()) * Vector3::up(), Vector3::down());
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90, 1e-3f);
    EXPECT_FLOAT_EQ(Quaternion::Angle(Quaternion::Euler(0, 30, 0), Quaternion::Euler(0, 30, 0)), 0);
    Quaternion q = Quaternion::Euler(20, 40, 60);
    EXPECT_TRUE(Quaternion::Inverse(q) * q == Quaternion::identity());
    ExpectNear(Quaternion::Inverse(q) * (q * Vector3(1, 2, 3)), {1, 2, 3});
    float angle;
    Vector3 axis;
    // The axis (0, 0, 2) is normalized on the way in, so 75 degrees and the unit axis come back
    // through the two reference arguments.
    Quaternion::AngleAxis(75, {0, 0, 2}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 75, 1e-3f);
    ExpectNear(axis, Vector3::forward());
}

TEST(Quaternion, InterpolationAndRotateTowards) {
    Quaternion a = Quaternion::identity();
    Quaternion b = Quaternion::Euler(0, 90, 0);
    EXPECT_TRUE(Quaternion::Slerp(a, b, 0.5f) == Quaternion::Euler(0, 45, 0));
    EXPECT_TRUE(Quaternion::Slerp(a, b, 3) == b);
    // At the midpoint Lerp and Slerp agree by symmetry. At other values of t a normalized linear
    // blend would not split the angle evenly.
    EXPECT_TRUE(Quaternion::Lerp(a, b, 0.5f) == Quaternion::Euler(0, 45, 0));
    // The limit is in degrees. The rotations are 90 apart, so 30 goes a third of the way, and 120
    // stops at b without passing it.
    EXPECT_TRUE(Quaternion::RotateTowards(a, b, 30) == Quaternion::Euler(0, 30, 0));
    EXPECT_TRUE(Quaternion::RotateTowards(a, b, 120) == b);
    // The short way: from 350 to 10 passes through 0.
    EXPECT_TRUE(Quaternion::Slerp(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 10, 0), 0.5f) ==
                Quaternion::identity());
}

TEST(Matrix4x4, TRSMapsLocalToWorldAndBack) {
    Vector3 pos{1, 2, 3};
    Quaternion rot = Quaternion::Euler(0, 90, 0);
    Vector3 scale{2, 2, 2};
    Matrix4x4 m = Matrix4x4::TRS(pos, rot, scale);
    // Scale, then heading 90 (x becomes -z), then move.
    ExpectNear(m.MultiplyPoint3x4({1, 0, 0}), {1, 2, 1});
    // (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved to (3, 2, 3). MultiplyVector
    // on the next line leaves the move out.
    ExpectNear(m.MultiplyPoint({0, 0, 1}), {3, 2, 3});
    ExpectNear(m.MultiplyVector({0, 0, 1}), {2, 0, 0});
    Matrix4x4 inv = m.inverse();
    ExpectNear(inv.MultiplyPoint3x4({1, 2, 1}), {1, 0, 0});
    Matrix4x4 product = m * inv;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, kTol) << r << "," << c;
    EXPECT_TRUE(m.rotation() == rot);
    ExpectNear(m.lossyScale(), scale);
    ExpectNear(m.GetPosition(), pos);
    // The rotation contributes a factor of 1, so the determinant is the product of the scales, 2 *
    // 2 * 2 = 8.
    EXPECT_NEAR(m.determinant(), 8, 1e-3f);
    // A scale of 0 flattens one axis and cannot be undone; the defined answer is the zero matrix.
    EXPECT_EQ(Matrix4x4::Scale({0, 1, 1}).inverse(), Matrix4x4::zero());
}

TEST(Matrix4x4, ParentChildComposition) {
    // A child at local (0, 0, 2) under a parent at (10, 0, 0) turned to heading 90 sits at (12, 0, 0).
    Matrix4x4 parent = Matrix4x4::TRS({10, 0, 0}, Quaternion::Euler(0, 90, 0), Vector3::one());
    Matrix4x4 child = Matrix4x4::TRS({0, 0, 2}, Quaternion::Euler(0, 90, 0), Vector3::one());
    // The parent goes on the left, because a point is taken through the child's matrix first. The
    // two headings of 90 add up to 180.
    Matrix4x4 world = parent * child;
    ExpectNear(world.GetPosition(), {12, 0, 0});
    ExpectSameAngles(world.rotation().eulerAngles(), {0, 180, 0});
    ExpectNear(world.MultiplyPoint3x4(Vector3::forward()), {12, 0, -1});
}

TEST(Matrix4x4, Projections) {
    // With a vertical angle of 90 the half height at distance 1 is tan 45 = 1, and the aspect of 2
    // makes the half width 2. That is why (2, 1, -1) lands on the corner (1, 1). These checks need
    // MultiplyPoint, which divides by w.
    Matrix4x4 p = Matrix4x4::Perspective(90, 2, 1, 100);
    // View space looks along -z: the near plane maps to clip z -1, far to +1.
    ExpectNear(p.MultiplyPoint({0, 0, -1}), {0, 0, -1});
    ExpectNear(p.MultiplyPoint({0, 0, -100}), {0, 0, 1}, 1e-3f);
    ExpectNear(p.MultiplyPoint({2, 1, -1}), {1, 1, -1});
    Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -2, 2, 0.5f, 10);
    ExpectNear(o.MultiplyPoint({4, 2, -0.5f}), {1, 1, -1});
    ExpectNear(o.MultiplyPoint({-4, -2, -10}), {-1, -1, 1});
    // LookAt turns local forward towards the target, so it places an object in the world and is
    // not a view matrix.
    ExpectNear(Matrix4x4::LookAt({0, 0, 0}, {5, 0, 0}, Vector3::up()).MultiplyVector(Vector3::forward()),
               Vector3::right());
}

TEST(Geometry, RectBoundsRayPlane) {
    Rect r(0, 0, 10, 5);
    // The minimum edges belong to the rectangle and the maximum edges do not, so rectangles that
    // only share an edge do not overlap.
    EXPECT_TRUE(r.Contains({0, 0}));
    EXPECT_FALSE(r.Contains({10, 0}));
    EXPECT_TRUE(r.Overlaps(Rect(9, 4, 5, 5)));
    EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
    EXPECT_EQ(r.center(), Vector2(5, 2.5f));
    EXPECT_EQ(Rect::MinMaxRect(1, 2, 4, 6), Rect(1, 2, 3, 4));

    // The arguments are center and full size, so the box spans -1 to 1. Unlike Rect, it contains
    // its maximum corner.
    Bounds b({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(b.Contains({1, 1, 1}));
    EXPECT_FALSE(b.Contains({1.1f, 0, 0}));
    // The box grows only as far as needed: max x becomes 3 and the other sides stay. The checks
    // below use this larger box.
    b.Encapsulate(Vector3(3, 0, 0));
    ExpectNear(b.min(), {-1, -1, -1});
    ExpectNear(b.max(), {3, 1, 1});
    float d = -1;
    EXPECT_TRUE(b.IntersectRay(Ray({-5, 0, 0}, {1, 0, 0}), d));
    EXPECT_NEAR(d, 4, kTol);
    EXPECT_FALSE(b.IntersectRay(Ray({-5, 5, 0}, {1, 0, 0})));
    // A ray that starts inside the box hits at distance 0.
    EXPECT_TRUE(b.IntersectRay(Ray({0, 0, 0}, {0, 0, 1}), d));
    EXPECT_FLOAT_EQ(d, 0);
    // The nearest point of the box is (3, 0, 0), at distance 2, so the square is 4.
    EXPECT_NEAR(b.SqrDistance({5, 0, 0}), 4, kTol);

    // The constructor normalizes the direction, so GetPoint(3) moves 3 units and not 6.
    Ray ray({0, 10, 0}, {0, -2, 0});
    ExpectNear(ray.direction, Vector3::down());
    ExpectNear(ray.GetPoint(3), {0, 7, 0});
    Plane ground(Vector3::up(), Vector3(0, 1, 0));
    float enter = 0;
    EXPECT_TRUE(ground.Raycast(ray, enter));
    EXPECT_NEAR(enter, 9, kTol);
    // A ray leading away from the plane and one parallel to it both count as no hit.
    EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, {0, 1, 0}), enter));
    EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, {1, 0, 0}), enter));
    EXPECT_NEAR(ground.GetDistanceToPoint({5, 4, 5}), 3, kTol);
    EXPECT_TRUE(ground.GetSide({0, 2, 0}));
    ExpectNear(ground.ClosestPointOnPlane({3, 7, 3}), {3, 1, 3});
}

TEST(Color, LerpAndBytes) {
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    // Channels are limited to 0..1 first, so -1 gives 0 and 2 gives 255. The scaled value is
    // rounded, not cut: 0.5 * 255 = 127.5 becomes 128.
    Color32 c = Color(1, 0.5f, -1, 2);
    EXPECT_EQ(c, Color32(255, 128, 0, 255));
    Color back = Color32(255, 0, 51, 255);
    EXPECT_EQ(back, Color(1, 0, 0.2f, 1));
}

}  // namespace
