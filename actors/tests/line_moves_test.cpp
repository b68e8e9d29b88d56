// Straight moves, line jumps against the fixture's wall, the dash query, jump-downs (with the
// zero-upward-speed guard) and the delayed status change.

#include <cmath>

#include "actors/tests/actor_test.h"

namespace {

using actortest::ExpectNear;
using engine::Vector3;
using QM::MovingStatus;
using QM::MovingStatusChangeData;

class LineMovesTest : public actortest::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        LoadLevel();
    }
};

TEST_F(LineMovesTest, StraightMoveToAPointAboveDoesNotTurnButMoves) {
    auto* c = MakeCharacter({-8, 0, 0}, 30);
    c->MoveToWithLine({-8, 3, 0}, 0.5f, true);
    ExpectNear(c->transform()->forward(), {0.5f, 0, std::sqrt(3.0f) / 2}, 1e-4f);
    StepFrames(20);
    ExpectNear(Pos(c), {-8, 3, 0});  // no ground following in this form
    EXPECT_TRUE(log.records.empty());
    EXPECT_EQ(c->MoveTime(), 0.0f);
    c->MoveToWithLine({-8, 3, 0}, 0.5f, true);  // no distance: nothing
    c->MoveToWithLine({-8, 0, 4}, 0.0f, true);  // no time: nothing
    StepFrames(2);
    ExpectNear(Pos(c), {-8, 3, 0});
}

TEST_F(LineMovesTest, LineJumpStopsHalfAUnitBeforeTheWall) {
    auto* c = MakeCharacter({2.5f, 0, 0}, 90);  // the wall's face is 2 ahead
    c->JumpWithLine(5, 0.5f);
    EXPECT_EQ(log.statuses, (std::vector<int>{MovingStatus::MoveNoninterrupt}));
    EXPECT_FLOAT_EQ(c->MoveStatusSpeed(), 10.0f);
    StepFrames(30);
    ExpectNear(Pos(c), {4.0f, 0, 0}, 1e-4f);
    EXPECT_NEAR(c->MoveTime(), 1.5f / 10.0f, 1e-4f);  // only the covered distance over the speed
    EXPECT_EQ(c->Status(), MovingStatus::MoveNoninterrupt);
    EXPECT_EQ(log.statuses.size(), 1u);
}

TEST_F(LineMovesTest, LineJumpWithoutAWallShortensItsLastStepAndFollowsTheGround) {
    auto* c = MakeCharacter({-8, 0, -10}, 0);
    c->JumpWithLine(5, 0.5f);
    StepFrames(30);
    ExpectNear(Pos(c), {-8, 0, -5}, 1e-4f);
    EXPECT_NEAR(c->MoveTime(), 0.5f, 1e-4f);
    // Up the stairs the dash stays on the steps.
    c->transform()->SetPosition({13, 0, -17});
    c->JumpWithLine(6, 1.0f);
    StepFrames(40);
    EXPECT_NEAR(Pos(c).z, -11.0f, 1e-3f);
    EXPECT_NEAR(Pos(c).y, qmtest::FixtureLevel::kLandingTop, 1e-4f);
}

TEST_F(LineMovesTest, DashQueryInOpenSpaceProbesInTenthSecondSteps) {
    auto* c = MakeCharacter({-8, 0, -10}, 0);
    Vector3 at = Pos(c);
    ExpectNear(c->GetJumpWithLinePosition({-8, 0, -10}, {-8, 0, 0}, 1.0f, false), {-8, 0, 0});
    ExpectNear(Pos(c), at);  // a query: nothing moves
    // Toward the wall it ends a body radius before it.
    ExpectNear(c->GetJumpWithLinePosition({0, 0, 0}, {10, 0, 0}, 1.0f, false), {4.0f, 0, 0}, 1e-4f);
    ExpectNear(c->GetJumpWithLinePosition({1, 0, 1}, {1, 0, 1}, 1.0f, false), {1, 0, 1});
}

TEST_F(LineMovesTest, DashQueryOnTheMeshFollowsTheMeshRay) {
    auto* c = MakeCharacter({-8, 0, -10}, 0);
    Vector3 end = c->GetJumpWithLinePosition({-8, 0, -10}, {-8, 0, 0}, 1.0f, true);
    EXPECT_NEAR(end.z, 0.0f, 1e-3f);
    c->transform()->SetPosition({0, 0, 0});
    end = c->GetJumpWithLinePosition({0, 0, 0}, {8, 0, 0}, 1.0f, true);
    EXPECT_LT(end.x, 4.5f);  // stopped by the wall; no ground under the target leads past it
}

TEST_F(LineMovesTest, JumpDownTakesItsTimeAndLandsOnTheTarget) {
    auto* c = MakeCharacter({-10, 2, 10}, 0);  // on the ledge, 2 above the floor
    c->JumpDownToPoint({-10, 0, 18}, 4, "leap");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0]->newStatus, MovingStatus::MoveNoninterrupt);
    EXPECT_EQ(log.records[0]->action, "leap");
    float top = 0;
    int frames = 0;
    while (c->Status() == MovingStatus::MoveNoninterrupt && frames < 60) {
        StepFrames(1);
        top = std::max(top, Pos(c).y);
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1);  // 8 units at speed 8: 1 s, the exit a frame after the last step
    ExpectNear(Pos(c), {-10, 0, 18}, 2e-3f);
    EXPECT_GT(top, 2.0f);  // up first
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_NEAR(c->MoveTime(), 1.0f, 0.05f);
}

TEST_F(LineMovesTest, JumpDownWithoutUpwardSpeedDropsStraightToTheTarget) {
    auto* c = MakeCharacter({-10, 2, 10}, 0);
    c->JumpDownToPoint({-10, 0, 18}, 0, "drop");
    for (int i = 0; i < 40; ++i) {
        StepFrames(1);
        Vector3 p = Pos(c);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "frame " << i;
    }
    ExpectNear(Pos(c), {-10, 0, 18}, 2e-3f);
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
}

TEST_F(LineMovesTest, JumpDownWithoutDistanceExitsInItsFirstFrame) {
    auto* c = MakeCharacter({-8, 0, 0}, 0);
    c->JumpDownToPoint({-8, 0, 0}, 4, "none");
    EXPECT_EQ(log.statuses, (std::vector<int>{MovingStatus::MoveNoninterrupt, MovingStatus::Idle}));
}

TEST_F(LineMovesTest, DelayedStatusChangeWaitsThenTurnsAndApplies) {
    auto* c = MakeCharacter({-8, 0, 0}, 0);
    c->StartMoving(c->ChangeStatusCo(-90, std::make_shared<MovingStatusChangeData>(MovingStatus::Zazen), 0.5f));
    StepFrames(10);
    EXPECT_TRUE(log.records.empty());
    StepFrames(10);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(c->Status(), MovingStatus::Zazen);
    ExpectNear(c->transform()->forward(), {-1, 0, 0}, 1e-4f);
}

}  // namespace
