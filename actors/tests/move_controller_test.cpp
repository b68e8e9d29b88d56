// The move controller's building blocks on the fixture level: ground tests, position setters
// with their vertical limit, water areas, navigation queries and the landing move.

#include <cmath>

#include "actors/tests/actor_test.h"
#include "testing/log_capture.h"

namespace {

using actortest::ExpectNear;
using engine::Vector3;
using QM::MovingStatus;
using QM::MovingStatusChangeData;

class MoveControllerTest : public actortest::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        LoadLevel();
    }
};

TEST_F(MoveControllerTest, GroundTestReachesRadiusAboveAndBelow) {
    auto* c = MakeCharacter({0, 0, 0});
    engine::RaycastHit hit;
    ASSERT_TRUE(c->HitGround({0, 1.9f, 0}, hit, 2));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    EXPECT_FALSE(c->HitGround({0, 2.1f, 0}, hit, 2));
    EXPECT_TRUE(c->HitGround({0, 2.1f, 0}, hit, 2, 0.2f));
    // The wall's layer counts as ground; the water trigger does not.
    ASSERT_TRUE(c->HitGround({5, 3.5f, 0}, hit, 2));
    EXPECT_NEAR(hit.point.y, 3.0f, 1e-4f);
    EXPECT_FALSE(c->HitGround({-16, 0, -16}, hit, 2));
}

TEST_F(MoveControllerTest, StepSnapsWithinTheVerticalLimitAndClampsBeyondIt) {
    auto* c = MakeCharacter({-10, 1, 10});
    const float limit = 11.0f * static_cast<float>(kFrame);
    c->SetStepPosition({-10, 1, 10});  // ledge top 1 above
    EXPECT_NEAR(Pos(c).y, 1.0f + limit, 1e-5f);
    c->SetStepPosition({-10, 1.8f, 10});
    EXPECT_NEAR(Pos(c).y, 2.0f, 1e-5f);
    EXPECT_NEAR(c->MoveTime(), 2 * kFrame, 1e-6f);
    // Ground 3 below: only the radius-4 probe finds it.
    c->SetMaxDeltaY(1000);
    c->SetStepPosition({0, 3, 0});
    EXPECT_NEAR(Pos(c).y, 0.0f, 1e-5f);
    c->SetMoveToHitGround(true);
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Run));
    c->SetMoveToPosition({0, 3, 0});
    EXPECT_NEAR(Pos(c).y, 3.0f, 1e-5f);
    EXPECT_NEAR(c->MoveTime(), 3 * kFrame, 1e-6f);  // moves to a point add no move time
}

TEST_F(MoveControllerTest, MoveToPositionFollowsTheGroundOnlyWhenAskedAndRunning) {
    auto* c = MakeCharacter({-10, 2, 10});
    c->SetMoveToPosition({-10, 1.5f, 10});
    EXPECT_NEAR(Pos(c).y, 1.5f, 1e-5f);  // off by default
    c->SetMoveToHitGround(true);
    c->SetMoveToPosition({-10, 1.5f, 10});
    EXPECT_NEAR(Pos(c).y, 1.5f, 1e-5f);  // Idle does not follow
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::RideRun));
    c->SetMoveToPosition({-10, 1.5f, 10});
    EXPECT_NEAR(Pos(c).y, 1.5f + 11.0f * kFrame, 1e-5f);  // from where it stands
    c->SetMoveToPosition({-10, 1.9f, 10});
    EXPECT_NEAR(Pos(c).y, 2.0f, 1e-5f);
    // The limit is measured from the character's height, not the point's.
    c->transform()->SetPosition({-10, 0, 10});
    c->SetMoveToPosition({-10, 1.5f, 10});
    EXPECT_NEAR(Pos(c).y, 11.0f * kFrame, 1e-5f);
}

TEST_F(MoveControllerTest, WaterBelowTheProbesMakesASwimmer) {
    auto* c = MakeCharacter({-16, 0, -16});
    c->AddPool({-16, 0, -16}, 2, 2, 0, 1);
    c->SetStepPosition({-16, 0, -16}, false);
    ExpectNear(Pos(c), {-16, 0, -16});
    EXPECT_TRUE(log.swimHeights.empty());
    c->SetStepPosition({-16, 0, -16}, true);
    EXPECT_NEAR(Pos(c).y, qmtest::FixtureLevel::kPoolBottom, 1e-4f);
    ASSERT_EQ(log.swimHeights.size(), 1u);
    EXPECT_NEAR(log.swimHeights[0], -0.8f, 1e-5f);
}

TEST_F(MoveControllerTest, WaterAreaEdgesAreOutsideAndTheFirstAreaWins) {
    auto* c = MakeCharacter({-14, 0, -16});
    c->AddPool({-16, 0.5f, -16}, 2, 3, 0, 1);
    c->AddPool({-16, 0.2f, -16}, 3, 3, 0, 1);
    c->ClearPool();
    c->AddPool({-16, 0.5f, -16}, 2, 3, 0, 1);  // x half-extent 2: x = -14 is on its edge
    c->SetStepPosition({-14, 0, -16}, true);
    EXPECT_TRUE(log.swimHeights.empty());
    c->AddPool({-16, 0.2f, -16}, 3, 3, 0, 1);
    c->SetStepPosition({-14, 0, -16}, true);
    ASSERT_EQ(log.swimHeights.size(), 1u);
    EXPECT_NEAR(log.swimHeights[0], 0.2f - 0.8f, 1e-5f);  // the second area holds the edge point
    c->SetStepPosition({-14.01f, 0, -16}, true);
    ASSERT_EQ(log.swimHeights.size(), 2u);
    EXPECT_NEAR(log.swimHeights[1], 0.5f - 0.8f, 1e-5f);  // inside both: the first added
    // A rotated area: 90 degrees swaps the axes.
    c->ClearPool();
    c->AddPool({-16, 0.5f, -16}, 1, 3, 1, 0);
    c->SetStepPosition({-13.5f, 0, -16}, true);
    EXPECT_EQ(log.swimHeights.size(), 3u);
}

TEST_F(MoveControllerTest, SwimmerWalksUpOntoRisingGroundOnly) {
    auto* c = MakeCharacter({-10, 1.5f, 10});
    c->SetSwimPosition({-10, 1.5f, 10});
    EXPECT_NEAR(Pos(c).y, 2.0f, 1e-5f);
    c->transform()->SetPosition({-8, 2.5f, 8});
    c->SetSwimPosition({-8, 2.5f, 8});
    EXPECT_NEAR(Pos(c).y, 2.5f, 1e-5f);
}

TEST_F(MoveControllerTest, NavigationQueries) {
    auto* c = MakeCharacter({-8, 0, -5});
    EXPECT_EQ(c->GetWalkableMask(), 9);
    engine::NavMeshPath path;
    EXPECT_TRUE(c->CalculatePath({-8, 0, 5}, path));
    engine::NavMeshHit hit;
    EXPECT_FALSE(c->Raycast({-8, 0, 5}, hit));
    EXPECT_TRUE(c->Raycast({0, 0, 0}, {10, 0, 0}, hit));
    EXPECT_LT(hit.position.x, 4.5f);
    ASSERT_TRUE(c->GetClosestPoint({-8, 1, 0}, hit));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.2f);
    ASSERT_TRUE(c->GetClosestPoint({-8, 1, 0}, hit, 2, true));
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-4f);  // on the ground itself
    EXPECT_FALSE(c->GetClosestPoint({-8, 5, 0}, hit));
    c->transform()->SetPosition({-8, 6, 0});
    c->FirstCheckPosition();
    EXPECT_NEAR(Pos(c).y, 0.0f, 1e-4f);
}

TEST_F(MoveControllerTest, LandingWalksBackOntoTheMesh) {
    auto* c = MakeCharacter({0, 0, 15.2f});  // past the eroded edge of the mesh
    ASSERT_TRUE(c->LandingToWalkablePosition(0.5f));
    StepFrames(20);
    EXPECT_LT(Pos(c).z, 14.6f);
    EXPECT_GT(Pos(c).z, 14.0f);
    EXPECT_NEAR(Pos(c).y, 0.0f, 1e-4f);
    EXPECT_TRUE(log.records.empty());  // no status, no event
}

TEST_F(MoveControllerTest, LandingWithoutTimeArrivesAtOnceAndNeverOvershoots) {
    auto* c = MakeCharacter({0, 0, 15.2f});
    ASSERT_TRUE(c->LandingToWalkablePosition(0.0f));
    Vector3 target = Pos(c);
    EXPECT_TRUE(std::isfinite(target.z));
    EXPECT_LT(target.z, 14.6f);
    // A negative time would walk away from the target for ever.
    c->transform()->SetPosition({0, 0, 15.2f});
    ASSERT_TRUE(c->LandingToWalkablePosition(-1.0f));
    EXPECT_NEAR(Pos(c).z, target.z, 1e-4f);
    StepFrames(2);
    EXPECT_NEAR(Pos(c).z, target.z, 1e-4f);
    // A time shorter than a frame: the first step stops on the target, not past it.
    c->transform()->SetPosition({0, 0, 15.2f});
    ASSERT_TRUE(c->LandingToWalkablePosition(0.001f));
    EXPECT_NEAR(Pos(c).z, target.z, 1e-4f);
    StepFrames(2);
    EXPECT_NEAR(Pos(c).z, target.z, 1e-4f);
}

TEST_F(MoveControllerTest, LandingOnTheGroundAlreadyEndsAtOnce) {
    auto* c = MakeCharacter({-8, 0, 0});
    engine::NavMeshHit hit;
    ASSERT_TRUE(c->GetClosestPoint({-8, 0, 0}, hit, 2, true));
    c->transform()->SetPosition(hit.position);
    ASSERT_TRUE(c->LandingToWalkablePosition(1.0f));
    StepFrames(3);
    ExpectNear(Pos(c), hit.position);
}

TEST_F(MoveControllerTest, LandingWithoutCandidatesStopsTheMoveAndStays) {
    auto* c = MakeCharacter({0, 30, 0});
    c->MoveToWithLine({0, 30, 10}, 1.0f, false);
    StepFrames(1);
    Vector3 at = Pos(c);
    EXPECT_FALSE(c->LandingToWalkablePosition(0.5f));
    StepFrames(3);
    ExpectNear(Pos(c), at);
}

TEST_F(MoveControllerTest, FailedAutoPathStopsTheRunningMoveDisabledOneDoesNot) {
    auto* c = MakeCharacter({-8, 0, -5});
    c->MoveToWithLine({-8, 0, 5}, 1.0f, true);
    StepFrames(2);
    Vector3 at = Pos(c);
    EXPECT_FALSE(c->AutoPathing({0, 40, 0}, 0, 0));
    StepFrames(2);
    ExpectNear(Pos(c), at);  // standing: the move was stopped before the path was known

    c->MoveToWithLine({-8, 0, 5}, 1.0f, true);
    StepFrames(1);
    c->SetEnableAutoPathing(false);
    at = Pos(c);
    EXPECT_FALSE(c->AutoPathing({-8, 0, -5}, 0, 0));
    StepFrames(1);
    EXPECT_GT(Pos(c).z, at.z);  // still moving
}

}  // namespace
