// Head turning: yaw and pitch targets with their limits and dead band, the frame of a switch into
// an idle-like state, easing, stopping, the run lean and the automatic start on character screens.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "actors/head_follow.h"
#include "engine/core/core.h"
#include "testing/engine_test.h"

namespace {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using QM::HeadFollow;

// Where a target seen from the head at this yaw (degrees, + to the left) and pitch (degrees)
// stands.
Vector3 Seen(float yawLeft, float pitch) {
    // Yaw and pitch become radians, and the point lies 10 units from a head that is 1.6 above the
    // origin. Yaw -45 with pitch 0 gives about (7.07, 1.6, 7.07), so a negative yaw is a target on
    // the character's right.
    const float y = yawLeft * 3.14159265f / 180, p = pitch * 3.14159265f / 180;
    return Vector3(-std::sin(y) * std::cos(p) * 10, 1.6f + std::sin(p) * 10, std::cos(y) * std::cos(p) * 10);
}

// Builds a bare model from loose transforms, so the expected angles follow from where the bones
// and the target are placed and from the name of the animator state being played.
class HeadFollowTest : public qmtest::EngineTest {
  protected:
    GameObject* model = nullptr;
    engine::Animator* animator = nullptr;
    HeadFollow* head = nullptr;
    Transform* headBone = nullptr;
    Transform* neckBone = nullptr;
    Transform* target = nullptr;

    // A character at the origin facing +z with its head at (0, 1.6, 0).
    void SetUp() override {
        EngineTest::SetUp();
        model = GameObject::Create("model");
        animator = model->AddComponent<engine::Animator>();
        animator->Play("idle");
        headBone = GameObject::Create("head")->transform();
        headBone->SetParent(model->transform(), false);
        headBone->SetLocalPosition({0, 1.6f, 0});
        neckBone = GameObject::Create("neck")->transform();
        neckBone->SetParent(model->transform(), false);
        head = model->AddComponent<HeadFollow>();
        // The order matters: the angle cases tilt the second entry to shift the yaw limits, while
        // the first stands at the height that Seen measures from.
        head->skeletonList = {headBone->gameObject(), neckBone->gameObject()};
        target = GameObject::Create("target")->transform();
    }
};

struct AngleCase {
    std::string name;
    Vector3 target;
    float baseX;  // local Euler x of the second bone
    // Degrees added to the pitch: a target seen at 20 with an offset of 5 must give 25.
    float offset;
    float yaw;
    float pitch;
};

class HeadFollowAngles : public HeadFollowTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(HeadFollowAngles, TargetsWithinLimits) {
    const auto& c = GetParam();
    neckBone->SetLocalEulerAngles({c.baseX, 0, 0});
    head->angleOffset = c.offset;
    target->SetPosition(c.target);
    StepFrames(1);
    head->StartFollow(target);
    StepFrames(1);
    EXPECT_NEAR(head->turnHeadAngle(), c.yaw, 0.05f);
    EXPECT_NEAR(head->lookUpAngle(), c.pitch, 0.05f);
}

// Yaw stops at 75 to the left. A base angle of 20 shifts the limits: 75 - 20 = 55 on the left,
// while -90 on the right now passes uncut. The target behind is slightly to the right, yet must
// end at the left limit. Upward pitch stops at 60. Downward pitch loses 10 degrees, so -5 becomes
// 0 and -25 becomes -15; -50 is first cut to -30 and then gives -20.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadFollowAngles,
    ::testing::Values(AngleCase{"StraightAhead", Seen(0, 0), 0, 0, 0, 0},
                      AngleCase{"RightIsNegative", Seen(-45, 0), 0, 0, -45, 0},
                      AngleCase{"LeftLimited", Seen(90, 0), 0, 0, 75, 0},
                      AngleCase{"BaseAngleNarrowsLimit", Seen(90, 0), 20, 0, 55, 0},
                      AngleCase{"BaseAngleWidensOtherSide", Seen(-90, 0), 20, 0, -90, 0},
                      AngleCase{"BehindKeepsPositive", Vector3(0.05f, 1.6f, -10), 0, 0, 75, 0},
                      AngleCase{"LookUp", Seen(0, 30), 0, 0, 0, 30},
                      AngleCase{"RaiseLimited", Seen(0, 80), 0, 0, 0, 60},
                      AngleCase{"SlightlyDownBecomesLevel", Seen(0, -5), 0, 0, 0, 0},
                      AngleCase{"DownLosesDeadBand", Seen(0, -25), 0, 0, 0, -15},
                      AngleCase{"BowLimitedThenDeadBand", Seen(0, -50), 0, 0, 0, -20},
                      AngleCase{"OffsetAdded", Seen(0, 20), 0, 5, 0, 25}),
    [](const auto& info) { return info.param.name; });

TEST_F(HeadFollowTest, EasesTowardsTargetAndBackAfterStop) {
    target->SetPosition(Seen(-45, 0));
    StepFrames(1);
    head->StartFollow(target);
    StepFrames(1, 0.1);
    // Far from the target the step is larger: 0.1 s x (1.5 - 0.7^2) x 100.
    EXPECT_NEAR(head->currentAngleLR(), -10.1f, 1e-3f);
    // Four seconds are ample for the 45 degrees, even though the steps shrink as the angle nears
    // its target.
    StepFrames(40, 0.1);
    EXPECT_NEAR(head->currentAngleLR(), -45, 1e-3f);
    head->Stop();
    StepFrames(40, 0.1);
    // The comparison is exact because the way back must land on 0, not merely approach it; isEnd
    // reports true once it is there.
    EXPECT_EQ(head->currentAngleLR(), 0.0f);
    EXPECT_TRUE(head->isEnd());
}

TEST_F(HeadFollowTest, SwitchIntoIdleRestartsAnglesWithoutLimits) {
    target->SetPosition(Seen(90, 30));
    StepFrames(1);
    head->StartFollow(target);
    StepFrames(10, 0.1);
    ASSERT_NEAR(head->turnHeadAngle(), 75, 0.05f);
    // Leaving idle first is what makes the later c05_idle a switch into an idle-like state.
    animator->Play("run");
    StepFrames(1, 0.1);
    EXPECT_EQ(head->animatorState(), HeadFollow::AnimatorState::Run);
    const float pitchBefore = head->lookUpAngle();
    // The state name differs from plain "idle" but must still be classed as Idle.
    animator->Play("c05_idle");
    model->transform()->SetPosition({0, 0, 0.5f});  // the head moved: targets are recomputed
    // The target moves by the same 0.5 as the model, so its direction from the head stays at yaw
    // 90 and pitch 30. A yaw of 90 instead of 75 therefore comes from the missing limit, not from
    // a new direction.
    target->SetPosition(target->position() + Vector3(0, 0, 0.5f));
    StepFrames(1, 0.1);
    EXPECT_EQ(head->animatorState(), HeadFollow::AnimatorState::Idle);
    EXPECT_NEAR(head->turnHeadAngle(), 90, 0.05f);  // no yaw limit in the switching frame
    EXPECT_EQ(head->lookUpAngle(), pitchBefore);
    // Restarted from 0: one step of 0.1 x (1.5 - 0.4^2) x 100.
    EXPECT_NEAR(head->currentAngleLR(), 13.4f, 1e-3f);
    animator->Play("attack");
    StepFrames(1);
    EXPECT_EQ(head->animatorState(), HeadFollow::AnimatorState::Other);
}

TEST_F(HeadFollowTest, RunLeanFollowsYawChanges) {
    animator->Play("run");
    // The headings 350 and 10 lie on either side of the wrap at 360, so the change between them
    // must be read as +20, not -340. The first frame gives the next one a heading to compare with.
    model->transform()->SetEulerAngles({0, 350, 0});
    StepFrames(1, 0.1);
    ASSERT_EQ(head->animatorState(), HeadFollow::AnimatorState::Run);
    model->transform()->SetEulerAngles({0, 10, 0});
    StepFrames(1, 0.1);
    EXPECT_NEAR(head->runAngleChange(), 20, 1e-3f);
    EXPECT_TRUE(head->runStartRotated());            // 20 x 3 passes the start angle
    // The lean asked for is 60 degrees, but a 0.1 s frame at 100 degrees a second allows 10.
    EXPECT_NEAR(head->runAngleLast(), 10, 1e-3f);     // limited to 100 degrees a second
    model->transform()->SetEulerAngles({0, 350, 0});
    StepFrames(1, 0.1);
    EXPECT_NEAR(head->runAngleChange(), -20, 1e-3f);
    EXPECT_FALSE(head->runStartRotated());           // the turn reversed: the lean ends
    EXPECT_EQ(head->runAngleLast(), 0.0f);
    // A turn of 5 degrees times 3 gives 15, which does not reach the start angle. It is applied in
    // one frame although the rate limit would have allowed 10, so that limit belongs to the large
    // leans.
    model->transform()->SetEulerAngles({0, 355, 0});
    StepFrames(1, 0.1);
    EXPECT_FALSE(head->runStartRotated());
    EXPECT_NEAR(head->runAngleLast(), 15, 1e-3f);     // small leans apply unchanged
}

// The camera is told apart by the name of its game object, so each row pairs a name with whether
// the head should start following.
struct CameraCase {
    std::string name;
    std::string camera;
    bool follows;
};

class HeadFollowAutoStart : public HeadFollowTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(HeadFollowAutoStart, OnlyCharacterCamerasStartAfterOneSecond) {
    // Begins from a stopped head; no StartFollow call comes after it, so a later running state can
    // come only from the automatic start.
    head->Stop();
    auto* cam = GameObject::Create(GetParam().camera)->AddComponent<engine::Camera>();
    head->camera = cam;
    // Nine frames make 0.9 s and three more make 1.2 s. Staying clear of exactly 1 s on both sides
    // keeps rounding in the summed frame times from deciding the result.
    StepFrames(9, 0.1);
    EXPECT_FALSE(head->isRunning());
    StepFrames(3, 0.1);
    EXPECT_EQ(head->isRunning(), GetParam().follows);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadFollowAutoStart,
                         ::testing::Values(CameraCase{"ViewerCamera", "rt_camera", true},
                                           CameraCase{"CharacterCamera", "CharCamera", true},
                                           CameraCase{"OtherCamera", "Main Camera", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
