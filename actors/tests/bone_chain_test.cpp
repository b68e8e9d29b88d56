// Bone chains and their colliders: plate and capsule geometry, a chain that keeps its bone
// lengths, resets after a jump, takes at most three fixed steps per frame and gathers its
// colliders once per frame, and the idle sway.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/bone_chain.h"
#include "actors/bone_colliders.h"
#include "actors/head_follow.h"
#include "actors/small_behaviours.h"
#include "engine/core/core.h"
#include "engine/core/template.h"
#include "engine/render/camera.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using qmtest::ExpectNear;
using QM::BoneCapsuleCollider;
using QM::BoneChain;
using QM::BoneColliderBase;
using QM::BonePlaneCollider;

// ---- plate ----

struct PlateCase {
    std::string name;
    bool reverse;
    // Offset from the plate's centre, not a world position. The test adds the plate's (0, 5, 0) to
    // it before the call and to the expected value afterwards.
    Vector3 p;
    float radius;
    Vector3 expected;
    bool moved;
};

class PlateCollide : public qmtest::EngineTest, public ::testing::WithParamInterface<PlateCase> {};

// A 2 x 2 plate in the y-z plane of its object, normal +x: the rectangle is |y| <= 1, |z| <= 1.
TEST_P(PlateCollide, MovesOnlyFrontParticlesOverTheRectangle) {
    const auto& c = GetParam();
    auto* plate = GameObject::Create("plate")->AddComponent<BonePlaneCollider>();
    // Away from the origin, world and plate coordinates differ, so the cases also depend on the
    // plate's own transform.
    plate->transform()->SetPosition({0, 5, 0});
    plate->m_Height = 2;
    plate->m_Weight = 2;
    plate->reverse = c.reverse;
    // No frame runs in this test, so Start never takes the corners. They have to be computed by
    // hand, after the size is set.
    plate->UpdateCorner();
    Vector3 p = c.p + Vector3(0, 5, 0);
    EXPECT_EQ(plate->Collide(p, c.radius, Vector3::zero()), c.moved);
    ExpectNear(p, c.expected + Vector3(0, 5, 0));
}

// A pushed particle ends one radius behind the face: x = 0.05 with radius 0.1 goes to -0.1, and
// with reverse -0.05 goes to +0.1. A particle already behind stays put even when its sphere still
// crosses the plane, as at -0.01. The rectangle is widened by the sphere: y = 1.05 is 0.05 past
// the edge, less than the radius 0.1, so it still counts. Being within one band alone is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlateCollide,
    ::testing::Values(PlateCase{"OnThePlaneGoesRadiusBehind", false, {0, 0, 0}, 0.1f, {-0.1f, 0, 0}, true},
                      PlateCase{"FrontInsideGoesBehind", false, {0.05f, 0.5f, -0.5f}, 0.1f, {-0.1f, 0.5f, -0.5f}, true},
                      PlateCase{"BehindNeverMoved", false, {-0.01f, 0, 0}, 0.1f, {-0.01f, 0, 0}, false},
                      PlateCase{"RadiusZeroNeverMoved", false, {0.05f, 0, 0}, 0.0f, {0.05f, 0, 0}, false},
                      PlateCase{"ReverseFlipsPushedSide", true, {-0.05f, 0, 0}, 0.1f, {0.1f, 0, 0}, true},
                      PlateCase{"ReverseLeavesOtherSide", true, {0.05f, 0, 0}, 0.1f, {0.05f, 0, 0}, false},
                      PlateCase{"EdgeTouchedBySphere", false, {0.05f, 1.05f, 0}, 0.1f, {-0.1f, 1.05f, 0}, true},
                      PlateCase{"BesideInHeightBand", false, {0.05f, 0.5f, 5}, 0.1f, {0.05f, 0.5f, 5}, false},
                      PlateCase{"BesideInWidthBand", false, {0.05f, 5, 0.5f}, 0.1f, {0.05f, 5, 0.5f}, false},
                      PlateCase{"OutsideBoth", false, {0.05f, 5, 5}, 0.1f, {0.05f, 5, 5}, false}),
    [](const auto& info) { return info.param.name; });

class PlateComponent : public qmtest::EngineTest {};

TEST_F(PlateComponent, NeverStartedMovesNothing) {
    auto* plate = GameObject::Create("plate")->AddComponent<BonePlaneCollider>();
    plate->m_Height = plate->m_Weight = 2;
    Vector3 p{0.05f, 0, 0};
    // The same p goes into this call and the one after the frame, so what changes between them is
    // the plate, whose corners are not yet taken here.
    EXPECT_FALSE(plate->Collide(p, 0.1f, Vector3::zero()));
    StepFrames(1);  // Start takes the corners
    EXPECT_EQ(plate->cornerList.size(), 4u);
    EXPECT_TRUE(plate->Collide(p, 0.1f, Vector3::zero()));
    // The base class stands for a collider with no shape: it reports no move even with a radius of
    // 1 and the particle at its rest position.
    EXPECT_FALSE(BoneColliderBase().Collide(p, 1, p));
}

// ---- sphere and capsule ----

struct ShapeCase {
    std::string name;
    // Wraps one static shape function with its shape already filled in, so a single test body can
    // drive functions whose argument lists differ. The particle is passed by reference and changed
    // in place.
    std::function<bool(Vector3&)> collide;
    Vector3 p;
    Vector3 expected;
    bool moved;
};

// No engine fixture is needed, because the functions under test are static and work on plain
// positions and radii without any game object.
class ShapeCollide : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeCollide, KnownAnswer) {
    const auto& c = GetParam();
    // The parameter is const and collide writes to its argument, so it works on a copy.
    Vector3 p = c.p;
    EXPECT_EQ(c.collide(p), c.moved);
    ExpectNear(p, c.expected);
}

// The ends of the capsule axis, which are the centres of the caps. With radius 0.4 the surface
// therefore reaches y = 1.4, and a particle of radius 0.1 rests at 1.5.
const Vector3 kP0{0, -1, 0}, kP1{0, 1, 0};

// Outside shapes hold a particle at shape radius plus particle radius, 1 + 0.1 = 1.1; inside
// shapes at shape radius minus particle radius, 1.5 - 0.5 = 1. The sphere pushes toward the rest
// position, so a particle at x = 0.5 whose rest is at -2 crosses over to -1. A particle exactly at
// the centre or on the axis gives no direction and stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeCollide,
    ::testing::Values(
        ShapeCase{"OutsideSphereCentreStays",
                  [](Vector3& p) { return BoneCapsuleCollider::OutsideSphere(p, 0.1f, {}, 1, {2, 0, 0}); },
                  {0, 0, 0}, {0, 0, 0}, false},
        ShapeCase{"OutsideSpherePastMiddleBackToRestSide",
                  [](Vector3& p) { return BoneCapsuleCollider::OutsideSphere(p, 0.0f, {}, 1, {-2, 0, 0}); },
                  {0.5f, 0, 0}, {-1, 0, 0}, true},
        // No direction toward the rest position: out along the particle's own offset, where the
        // next step leaves it.
        ShapeCase{"OutsideSphereRestAtTheCentreGoesOutAlongTheOffset",
                  [](Vector3& p) {
                      // The first result is stored so that the second call runs whatever the first
                      // returned. The case counts as moved if either step moved the particle.
                      const bool moved = BoneCapsuleCollider::OutsideSphere(p, 0.1f, {}, 1, {});
                      return BoneCapsuleCollider::OutsideSphere(p, 0.1f, {}, 1, {}) || moved;
                  },
                  {0, 0.5f, 0}, {0, 1.1f, 0}, true},
        ShapeCase{"OutsideSphereFarUntouched",
                  [](Vector3& p) { return BoneCapsuleCollider::OutsideSphere(p, 0.1f, {}, 1, {2, 0, 0}); },
                  {1.2f, 0, 0}, {1.2f, 0, 0}, false},
        ShapeCase{"InsideSpherePulledBack",
                  [](Vector3& p) { return BoneCapsuleCollider::InsideSphere(p, 0.5f, {}, 1.5f); }, {0, 3, 0},
                  {0, 1, 0}, true},
        ShapeCase{"InsideSphereInsideUntouched",
                  [](Vector3& p) { return BoneCapsuleCollider::InsideSphere(p, 0.5f, {}, 1.5f); }, {0, 0.9f, 0},
                  {0, 0.9f, 0}, false},
        ShapeCase{"OutsideCapsuleSide",
                  [](Vector3& p) { return BoneCapsuleCollider::OutsideCapsule(p, 0.1f, kP0, kP1, 0.4f, {}); },
                  {0.2f, 0.3f, 0}, {0.5f, 0.3f, 0}, true},
        ShapeCase{"OutsideCapsuleTopCap",
                  [](Vector3& p) { return BoneCapsuleCollider::OutsideCapsule(p, 0.1f, kP0, kP1, 0.4f, {}); },
                  {0, 1.2f, 0}, {0, 1.5f, 0}, true},
        ShapeCase{"OutsideCapsuleBottomCap",
                  [](Vector3& p) { return BoneCapsuleCollider::OutsideCapsule(p, 0.1f, kP0, kP1, 0.4f, {}); },
                  {0, -1.3f, 0}, {0, -1.5f, 0}, true},
        ShapeCase{"OutsideCapsuleOnAxisStays",
                  [](Vector3& p) { return BoneCapsuleCollider::OutsideCapsule(p, 0.1f, kP0, kP1, 0.4f, {}); },
                  {0, 0.5f, 0}, {0, 0.5f, 0}, false},
        ShapeCase{"InsideCapsuleSidePulledBack",
                  [](Vector3& p) { return BoneCapsuleCollider::InsideCapsule(p, 0.1f, kP0, kP1, 0.6f); },
                  {0, 0.2f, 2}, {0, 0.2f, 0.5f}, true},
        ShapeCase{"InsideCapsuleCapPulledBack",
                  [](Vector3& p) { return BoneCapsuleCollider::InsideCapsule(p, 0.1f, kP0, kP1, 0.6f); },
                  {0, 3, 0}, {0, 1.5f, 0}, true}),
    [](const auto& info) { return info.param.name; });

class CapsuleComponent : public qmtest::EngineTest {};

TEST_F(CapsuleComponent, ShortCapsuleIsASphereAndScaleGrowsIt) {
    auto* obj = GameObject::Create("capsule");
    obj->transform()->SetPosition({0, 10, 0});
    auto* c = obj->AddComponent<BoneCapsuleCollider>();
    c->m_Radius = 0.5f;
    c->m_Height = 1.0f;  // at most twice the radius: a sphere
    // The particle sits 0.3 from the centre, inside the sphere. It ends at 0.5 + 0.1 = 0.6 from
    // the centre, along +z because the rest position lies that way.
    Vector3 p{0.3f, 10, 0};
    EXPECT_TRUE(c->Collide(p, 0.1f, {0, 10, 5}));
    ExpectNear(p, {0, 10, 0.6f});  // towards the rest position, not along its own offset

    obj->transform()->SetLocalScale({2, 2, 2});
    c->m_Direction = BoneColliderBase::Direction::X;
    // Half the height less the radius, 1.5 - 0.5 = 1, gives the axis ends. The scale of 2 then
    // doubles both the axis and the radius.
    c->m_Height = 3.0f;  // axis from local x -1 to +1: world x -2 to +2, radius 1
    // Half a unit above the axis and within its length, so the push is straight up to the surface
    // at y = 10 + 1 = 11. The particle radius is 0 here and adds nothing.
    p = {1.5f, 10.5f, 0};
    EXPECT_TRUE(c->Collide(p, 0.0f, {}));
    ExpectNear(p, {1.5f, 11, 0});
    // The same capsule now keeps particles in, so a point 3 above the axis is drawn back to the
    // surface it was pushed out to before.
    c->m_Bound = BoneColliderBase::Bound::Inside;
    p = {0, 13, 0};
    EXPECT_TRUE(c->Collide(p, 0.0f, {}));
    ExpectNear(p, {0, 11, 0});
}

// ---- the chain ----

class BoneChainTest : public qmtest::EngineTest {
  protected:
    GameObject* model = nullptr;
    engine::Animator* animator = nullptr;
    BoneChain* chain = nullptr;
    // Root first, each bone the child of the one before it, so neighbours in this list are also
    // linked in the chain.
    std::vector<Transform*> bones;

    // A model with a 4-bone chain hanging from (0, 2, 0), 0.5 between bones.
    void SetUp() override {
        EngineTest::SetUp();
        model = GameObject::Create("model");
        animator = model->AddComponent<engine::Animator>();
        // The chain simulates in this state. In a state other than "idle" or "run" the bones would
        // just keep their animated pose and the swing tests would have nothing to measure.
        animator->Play("idle");
        Transform* parent = model->transform();
        Vector3 local{0, 2, 0};
        for (int i = 0; i < 4; ++i) {
            auto* b = GameObject::Create("b" + std::to_string(i))->transform();
            b->SetParent(parent, false);
            b->SetLocalPosition(local);
            bones.push_back(b);
            parent = b;
            // From the second bone on, each hangs 0.5 below its parent, so the tip rests at y = 2
            // - 3 x 0.5 = 0.5. The tests compare the tip with this (0, 0.5, 0), shifted by the
            // model's position.
            local = {0, -0.5f, 0};
        }
        chain = model->AddComponent<BoneChain>();
        // Set before any frame has run. The particles are built from this root, and the tests read
        // m_Particles after their first StepFrames.
        chain->m_Root = bones[0];
    }
    Vector3 Tip() const { return bones.back()->position(); }
    // Checks the written bone transforms and the simulated particles separately, since either
    // could stretch alone. Both loops begin at 1 because the root has no parent to measure from.
    // The fixed 0.5 makes it unfit for a chain with an end particle of another length.
    void ExpectBoneLengths() const {
        for (std::size_t i = 1; i < bones.size(); ++i)
            EXPECT_NEAR(Vector3::Distance(bones[i - 1]->position(), bones[i]->position()), 0.5f, 1e-4f) << i;
        for (std::size_t i = 1; i < chain->m_Particles.size(); ++i) {
            const auto& p = chain->m_Particles[i];
            const auto& p0 = chain->m_Particles[static_cast<std::size_t>(p.m_ParentIndex)];
            EXPECT_NEAR(Vector3::Distance(p.m_Position, p0.m_Position), 0.5f, 1e-4f) << i;
        }
    }
};

TEST_F(BoneChainTest, SwingsAfterTheBodyKeepingBoneLengths) {
    StepFrames(1);
    ASSERT_EQ(chain->m_Particles.size(), 4u);
    float lag = 0;
    for (int i = 1; i <= 10; ++i) {
        // Steps of 0.3 are small enough to be treated as motion; a jump of 20 in one frame resets
        // the chain instead.
        model->transform()->SetPosition({0.3f * static_cast<float>(i), 0, 0});
        StepFrames(1);
        ExpectBoneLengths();
        // The largest lag over all frames is kept, because a swinging tip can catch up with the
        // body in any single one.
        lag = std::max(lag, model->transform()->position().x - Tip().x);
    }
    EXPECT_GT(lag, 0.05f);  // the tip trails the body
    // Outside "idle" and "run" the bones keep their animated pose.
    animator->Play("attack");
    // The body goes from x = 3 to 10 while the bones are not simulated, so they move with it as
    // plain children and the tip shows no lag.
    model->transform()->SetPosition({10, 0, 0});
    StepFrames(1);
    ExpectNear(Tip(), {10, 0.5f, 0});
}

TEST_F(BoneChainTest, LargeJumpResetsParticlesToTheBones) {
    StepFrames(1);
    for (int i = 1; i <= 3; ++i) {
        model->transform()->SetPosition({0.3f * static_cast<float>(i), 0, 0});
        StepFrames(1);
    }
    // The reset can only be seen if there is swing to remove: the tip must first be off its rest
    // position at x = 0.9.
    ASSERT_GT(std::fabs(Tip().x - 0.9f), 0.01f);
    // Exactly 20 further than the last position of 0.9, all in one frame.
    model->transform()->SetPosition({20.9f, 0, 0});
    StepFrames(1);
    ExpectNear(Tip(), {20.9f, 0.5f, 0});
    // The jump must not stay stored as body movement once the particles have been put back on the
    // bones.
    ExpectNear(chain->m_ObjectMove, Vector3::zero());
}

struct StepCase {
    std::string name;
    double frame;
    int steps;
    float timeLeft;
};

class BoneChainSteps : public BoneChainTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(BoneChainSteps, FixedStepsPerFrame) {
    StepFrames(1);  // the accumulator starts at half a second: three steps, then cleared
    // These two checks fix the starting point: with the accumulator at exactly zero, the steps and
    // remainder of the next frame depend on its length alone.
    EXPECT_EQ(chain->lastSteps(), 3);
    EXPECT_EQ(chain->m_Time, 0.0f);
    StepFrames(1, GetParam().frame);
    EXPECT_EQ(chain->lastSteps(), GetParam().steps);
    EXPECT_NEAR(chain->m_Time, GetParam().timeLeft, 1e-5f);
}

// One step is 1/60 s. A frame of 0.02 s takes one step and keeps 0.02 - 0.0167 = 0.0033 for the
// next; 0.01 s is too short for a step and is kept whole. A frame of 0.1 s would hold six steps,
// but three are taken and the rest is dropped, so long frames build up no backlog.
INSTANTIATE_TEST_SUITE_P(Cases, BoneChainSteps,
                         ::testing::Values(StepCase{"ThirtyHertzFrameTwoSteps", 1.0 / 30, 2, 0.0f},
                                           StepCase{"TenthOfASecondCappedAtThree", 0.1, 3, 0.0f},
                                           StepCase{"ShortFrameSkipUpdate", 0.01, 0, 0.01f},
                                           StepCase{"OneStepWithRemainder", 0.02, 1, 0.02f - 1.0f / 60}),
                         [](const auto& info) { return info.param.name; });

TEST_F(BoneChainTest, CollidersGatheredOncePerFrameAndPushParticles) {
    auto* ball = GameObject::Create("ball");
    ball->transform()->SetPosition({0.35f, 0.6f, 0});
    auto* sphere = ball->AddComponent<BoneCapsuleCollider>();
    sphere->m_Radius = 0.3f;
    auto* off = ball->AddComponent<BoneCapsuleCollider>();
    off->SetEnabled(false);
    chain->m_Colliders = {sphere};
    chain->m_Radius = 0.05f;
    StepFrames(1);
    // The first frame gathers colliders as well, so the count is taken here and compared as a
    // difference.
    const int before = chain->colliderLookups();
    StepFrames(1, 0.1);  // three steps over four particles
    EXPECT_EQ(chain->lastSteps(), 3);
    // Gathering once per step would add 3, and once per particle and step 12. Only one gathering
    // for the whole frame adds 1.
    EXPECT_EQ(chain->colliderLookups(), before + 1);
    // The tip (rest at (0, 0.5, 0)) stays out of the ball.
    EXPECT_GE(Vector3::Distance(Tip(), ball->transform()->position()), 0.35f - 1e-3f);
}

TEST_F(BoneChainTest, FarFromTheMainCameraTheChainStops) {
    auto* cam = GameObject::Create("cam");
    // The chain measures its distance to the main camera, which is found by this tag. The model
    // stays at the origin, so the camera's x is that distance.
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    cam->transform()->SetPosition({30, 0, 0});
    chain->m_DistantDisable = true;
    StepFrames(1);
    EXPECT_TRUE(chain->m_DistantDisabled);
    // An active chain takes three steps in its first frame, so zero shows that the simulation was
    // held back and not merely short of time.
    EXPECT_EQ(chain->lastSteps(), 0);
    cam->transform()->SetPosition({5, 0, 0});
    StepFrames(1);
    EXPECT_FALSE(chain->m_DistantDisabled);
    EXPECT_GT(chain->lastSteps(), 0);
}

TEST_F(BoneChainTest, SwayWithoutItsCurveIsGuarded) {
    qmtest::LogCapture log;
    chain->m_HasRandomForce = true;
    // A strong force along z, so that any sway that got through would clearly move the tip off z =
    // 0.
    chain->m_RandomForce = {0, 0, 1};
    StepFrames(30);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[BoneChain] idle sway is on without a sway time curve"));
    // Thirty frames but a single message: the error is reported once, not again each frame.
    EXPECT_EQ(log.Messages().size(), 1u);
    ExpectNear(Tip(), {0, 0.5f, 0});
}

TEST_F(BoneChainTest, SuccessiveSwayAmplitudesStayWithinTheirLimit) {
    chain->m_HasRandomForce = true;
    chain->m_RandomForce = {0, 0, 0.01f};
    chain->m_RandomForceTimeDistrib = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Limits how far one amplitude may be from the one before, as a share of that one. After 0.5
    // the next may lie between 0.45 and 0.55.
    chain->m_minRandom = 0.1f;
    std::vector<float> amplitudes;
    float last1 = -1, last2 = -1;
    for (int i = 0; i < 300; ++i) {
        StepFrames(1);
        // Both fields feed one list in the order they change, so the limit is checked across the
        // two and not within each. If both change in the same frame, m_random goes in first.
        if (chain->m_random != last1) amplitudes.push_back(last1 = chain->m_random);
        if (chain->m_random2 != last2) amplitudes.push_back(last2 = chain->m_random2);
    }
    // The loop below passes on an empty list, so enough amplitudes must have been collected for it
    // to mean anything.
    ASSERT_GT(amplitudes.size(), 20u);
    EXPECT_GT(chain->m_round, 10);
    for (std::size_t i = 1; i < amplitudes.size(); ++i)
        EXPECT_LE(std::fabs(amplitudes[i] - amplitudes[i - 1]), 0.1f * amplitudes[i - 1] + 1e-6f) << i;
    EXPECT_GT(std::fabs(Tip().z), 1e-5f);  // the sway moved the chain
}

}  // namespace

namespace {

TEST_F(BoneChainTest, EndParticlesAndExclusions) {
    chain->m_EndLength = 1;
    StepFrames(1);
    ASSERT_EQ(chain->m_Particles.size(), 5u);  // four bones and one past the leaf
    // Refers into m_Particles, so it must not be used after SetupParticles is called again below,
    // which rebuilds that list.
    const auto& end = chain->m_Particles[4];
    EXPECT_FALSE(end.m_HasBone);
    EXPECT_EQ(end.m_ParentIndex, 3);
    ExpectNear(end.m_Position, {0, 0, 0});  // one leaf length past (0, 0.5, 0)
    // The length is summed from the root and is not that of the last link: three bones of 0.5 plus
    // the end link of 0.5 make 2.
    EXPECT_NEAR(end.m_BoneLength, 2.0f, 1e-5f);

    chain->m_EndLength = 0;
    chain->m_Exclusions = {bones[2]};
    // Called directly so that the changed settings take effect without running a frame. Bones 2
    // and 3 drop out, because excluding a bone also excludes what hangs below it.
    chain->SetupParticles();
    EXPECT_EQ(chain->m_Particles.size(), 2u);  // no end settings: the excluded sub-tree is left out
    chain->m_EndOffset = {0, -0.2f, 0};
    chain->SetupParticles();
    ASSERT_EQ(chain->m_Particles.size(), 3u);  // it becomes an end particle
    // The offset counts from the parent of the excluded bone: at rest, (0, 1.5, 0) becomes (0,
    // 1.3, 0).
    ExpectNear(chain->m_Particles[2].m_Position, bones[1]->position() + Vector3(0, -0.2f, 0));
}

TEST_F(BoneChainTest, WeightZeroRestsTheBonesAndStopsTheSimulation) {
    StepFrames(1);
    model->transform()->SetPosition({0.3f, 0, 0});
    StepFrames(1);
    // The bones must be away from rest first, or the return to the rest pose would prove nothing.
    ASSERT_GT(std::fabs(Tip().x - 0.3f), 0.01f);
    chain->SetWeight(0);
    // No frame runs between SetWeight and this check, so the call itself has to write the bones
    // back.
    ExpectNear(Tip(), {0.3f, 0.5f, 0});  // back to the rest pose at once
    model->transform()->SetPosition({0.6f, 0, 0});
    StepFrames(1);
    ExpectNear(Tip(), {0.6f, 0.5f, 0});
    chain->SetWeight(1);
    // The model moved from 0.3 to 0.6 while the simulation was off. Particles left where they were
    // would pull the chain back, so turning the weight up again has to reset them.
    ExpectNear(chain->m_Particles.back().m_Position, {0.6f, 0.5f, 0});  // particles restart from the bones
    EXPECT_EQ(chain->GetWeight(), 1.0f);
}

struct FreezeCase {
    std::string name;
    BoneChain::FreezeAxis axis;
    bool movesAlongX;
};

class BoneChainFreeze : public BoneChainTest, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(BoneChainFreeze, IdleForcePushesOnlyOutsideTheFrozenPlane) {
    chain->m_FreezeAxis = GetParam().axis;
    // Equal along x and z, so the two directions can be compared and only the frozen axis can make
    // a difference between them.
    chain->m_Force = {0.02f, 0, 0.02f};  // applied while idle
    StepFrames(10);
    EXPECT_EQ(std::fabs(Tip().x) > 0.01f, GetParam().movesAlongX) << Tip().x;
    // The control for the check above: the force did act, so a still x comes from the freezing and
    // not from a chain that never moved.
    EXPECT_GT(std::fabs(Tip().z), 0.01f);
    ExpectBoneLengths();
}

INSTANTIATE_TEST_SUITE_P(Cases, BoneChainFreeze,
                         ::testing::Values(FreezeCase{"Free", BoneChain::FreezeAxis::None, true},
                                           FreezeCase{"FrozenAcrossX", BoneChain::FreezeAxis::X, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

class CharacterTemplates : public qmtest::EngineTest {};

TEST_F(CharacterTemplates, ScenesSetChainsCollidersHeadsAndCurves) {
    // The type names in the text can only be turned into components once they are registered, so
    // this comes before the instantiation.
    QM::RegisterActorComponents();
    // References are paths from the object that holds the component. They name children that the
    // text declares further down, so they can only be resolved once the whole tree exists. A curve
    // key may carry two numbers or four.
    GameObject* go = engine::InstantiateFromText(R"({"name": "npc",
        "components": [
            {"type": "QM.BoneChain", "fields": {"m_Root": "hair", "m_Colliders": ["ball", "plate"],
                "m_Exclusions": ["hair/tip"], "m_FreezeAxis": 2, "m_Gravity": [0, -1, 0],
                "m_RandomForceTimeDistrib": [[0, 0], [1, 1, 0, 0]]}},
            {"type": "QM.HeadFollow", "fields": {"skeletonList": ["hair", "hair/tip"], "turnHeadLeft": 50}}],
        "children": [
            {"name": "hair", "children": [{"name": "tip"}]},
            {"name": "ball", "components": [{"type": "QM.BoneCapsuleCollider", "fields": {"m_Radius": 0.2}}]},
            {"name": "plate", "components": [{"type": "QM.BonePlaneCollider",
                "fields": {"m_Height": 1, "m_Weight": 2, "reverse": true}}]}]})");
    ASSERT_NE(go, nullptr);
    auto* chain = go->GetComponent<BoneChain>();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->m_Root.get(), go->transform()->Find("hair"));
    ASSERT_EQ(chain->m_Colliders.size(), 2u);
    // The cast is unchecked and relies on the list keeping the order of the text: the capsule
    // first, the plate second.
    EXPECT_FLOAT_EQ(static_cast<BoneCapsuleCollider*>(chain->m_Colliders[0].get())->m_Radius, 0.2f);
    EXPECT_TRUE(static_cast<BonePlaneCollider*>(chain->m_Colliders[1].get())->reverse);
    ASSERT_EQ(chain->m_Exclusions.size(), 1u);
    EXPECT_EQ(chain->m_Exclusions[0].get(), go->transform()->Find("hair/tip"));
    EXPECT_EQ(chain->m_FreezeAxis, BoneChain::FreezeAxis::Y);
    ExpectNear(chain->m_Gravity, {0, -1, 0});
    EXPECT_NEAR(chain->m_RandomForceTimeDistrib.Evaluate(0.5f), 0.5f, 1e-5f);
    auto* head = go->GetComponent<QM::HeadFollow>();
    ASSERT_EQ(head->skeletonList.size(), 2u);
    EXPECT_EQ(head->turnHeadLeft, 50);
    // A clone carries the lists, pointed into its own tree.
    GameObject* clone = engine::Instantiate(go);
    ASSERT_NE(clone, nullptr);
    auto* cloned = clone->GetComponent<BoneChain>();
    ASSERT_EQ(cloned->m_Colliders.size(), 2u);
    // The ball is a direct child of the model, so its parent tells the two trees apart. A copied
    // list that still pointed at the source would give the source's transform here.
    EXPECT_EQ(cloned->m_Colliders[0]->gameObject()->transform()->parent(), clone->transform());
    EXPECT_NEAR(cloned->m_RandomForceTimeDistrib.Evaluate(0.5f), 0.5f, 1e-5f);
}

}  // namespace
