// The move controller on a navigation agent: status coupling, agent paths over the main areas and
// all areas, the three-height ray cast (a failed warp counts as blocked), straight moves on the
// ground, area points and the walk-position search.

#include <cmath>

#include "actors/tests/actor_test.h"

namespace {

using actortest::ExpectNear;
using actortest::TestAgentController;
using engine::Vector3;
using QM::MovingStatus;
using QM::MovingStatusChangeData;

class AgentTest : public actortest::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        LoadLevel();
    }
    TestAgentController* MakePlayer(Vector3 at, float heading = 0, bool withAgent = true) {
        engine::GameObject* go = engine::GameObject::Create("player");
        go->transform()->SetPosition(at);
        go->transform()->SetRotation(engine::Quaternion::Euler(0, heading, 0));
        if (withAgent) go->AddComponent<engine::NavMeshAgent>();
        auto* c = go->AddComponent<TestAgentController>();
        log.Attach(*c);
        return c;
    }
};

TEST_F(AgentTest, AgentIsFoundAndItsPositionUpdatesAreOff) {
    auto* c = MakePlayer({-8, 0, 0});
    ASSERT_NE(c->Agent(), nullptr);
    EXPECT_FALSE(c->Agent()->updatePosition());
    EXPECT_EQ(c->GetWalkableMask(), 9);
    c->Agent()->SetAreaMask(1 << 3);
    EXPECT_EQ(c->GetWalkableMask(), 8);
    EXPECT_EQ(c->MaxDistanceToNavMesh(), 2.0f);
    auto v = QM::MoveControllerWithAgent::CreateVectors(3);
    EXPECT_EQ(v, (std::vector<Vector3>(3, Vector3::zero())));
}

TEST_F(AgentTest, NonInterruptStatusesEndTheRouteAndSwitchAutoPathingOff) {
    auto* c = MakePlayer({-8, 0, -10});
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    StepFrames(3);
    log.events.clear();
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::MoveNoninterrupt));
    EXPECT_EQ(log.events, (std::vector<std::string>{"end", "status 11"}));  // no status of its own
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_FALSE(c->EnableAutoPathing());
    Vector3 at = Pos(c);
    StepFrames(3);
    ExpectNear(Pos(c), at);
    for (int s : {MovingStatus::Run, MovingStatus::Jump}) {
        c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(s));
        EXPECT_FALSE(c->EnableAutoPathing()) << s;
    }
    for (int s : {MovingStatus::Idle, MovingStatus::Zazen, MovingStatus::RideIdle}) {
        c->SetEnableAutoPathing(false);
        c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(s));
        EXPECT_TRUE(c->EnableAutoPathing()) << s;
    }
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Noninterrupt));
    EXPECT_FALSE(c->AutoPathing({-8, 0, 10}, 0, 0));
}

TEST_F(AgentTest, PathsTryTheMainAreasFirstThenAll) {
    auto* c = MakePlayer({0.2f, 0, -15});
    engine::NavMeshPath path;
    // Along the road: the main areas alone give a complete path.
    ASSERT_TRUE(c->CalculatePath({0, 0, 10}, path));
    EXPECT_EQ(path.status(), engine::NavMeshPathStatus::PathComplete);
    ExpectNear(path.corners().front(), {0.2f, 0, -15});  // starts exactly where it stands
    EXPECT_EQ(c->Agent()->areaMask(), engine::NavMesh::AllAreas);
    // Off the road only the all-area retry finds it.
    ASSERT_TRUE(c->CalculatePath({-8, 0, 5}, path));
    EXPECT_EQ(path.status(), engine::NavMeshPathStatus::PathComplete);
    EXPECT_EQ(c->Agent()->areaMask(), engine::NavMesh::AllAreas);
    // The warp moved the character onto the mesh; it is put back.
    ExpectNear(Pos(c), {0.2f, 0, -15});
}

TEST_F(AgentTest, FarFromTheMeshNoPath) {
    auto* c = MakePlayer({-8, 2.5f, 0});
    engine::NavMeshPath path;
    EXPECT_FALSE(c->CalculatePath({-8, 0, 5}, path));
    c->transform()->SetPosition({-8, 1.5f, 0});
    EXPECT_TRUE(c->CalculatePath({-8, 0, 5}, path));
    ExpectNear(Pos(c), {-8, 1.5f, 0});
}

TEST_F(AgentTest, WithoutAnAgentQueriesFailAndRaysCountAsBlocked) {
    auto* c = MakePlayer({-8, 0, 0}, 0, false);
    engine::NavMeshPath path;
    EXPECT_FALSE(c->CalculatePath({-8, 0, 5}, path));
    engine::NavMeshHit hit;
    EXPECT_TRUE(c->Raycast({-8, 0, 5}, hit));
    EXPECT_TRUE(c->Raycast({-8, 0, 0}, {-8, 0, 5}, hit));
}

TEST_F(AgentTest, TwoPointRayIsBlockedOnlyFromAllThreeHeights) {
    auto* c = MakePlayer({-8, 0, 0});
    engine::NavMeshHit hit;
    EXPECT_FALSE(c->Raycast({-8, 0, -5}, {-8, 0, 5}, hit));
    EXPECT_TRUE(c->Raycast({0, 0, 0}, {10, 0, 0}, hit));  // the wall
    // From 2.25 above the floor the agent cannot stand (outside its reach of 2) and 0.3 lower
    // it can: free.
    EXPECT_FALSE(c->Raycast({-8, 2.25f, -5}, {-8, 0, 5}, hit));
    // Too high at all three heights: every warp fails, and failed warps count as blocked.
    EXPECT_TRUE(c->Raycast({-8, 3.0f, -5}, {-8, 0, 5}, hit));
    ExpectNear(Pos(c), {-8, 0, 0});
}

TEST_F(AgentTest, StraightMoveFollowsTheGround) {
    auto* c = MakePlayer({13, 0, -18});
    c->MoveToWithLine({13, 1.2f, -10}, 1.0f, true);
    StepFrames(15);
    EXPECT_GT(Pos(c).y, 0.5f);  // on the steps, not on the straight line through them
    EXPECT_LT(Pos(c).y, 1.3f);
    StepFrames(20);
    ExpectNear(Pos(c), {13, 1.2f, -10}, 1e-4f);
}

TEST_F(AgentTest, AreaPointsAnswerWhetherAnAutoPathCanStartHere) {
    auto* c = MakePlayer({-8, 0, 0});
    EXPECT_FALSE(c->CanAutoPathingHere());  // not looked up yet
    engine::GameObject* points = engine::GameObject::Create("AreaPoints");
    c->ResetAreaPoints();
    EXPECT_FALSE(c->CanAutoPathingHere());  // no children
    engine::GameObject* ledge = engine::GameObject::Create("onLedge");
    ledge->transform()->SetParent(points->transform());
    ledge->transform()->SetPosition({-10, 2, 10});  // reachable only partially
    EXPECT_FALSE(c->CanAutoPathingHere());
    engine::GameObject* floor = engine::GameObject::Create("onFloor");
    floor->transform()->SetParent(points->transform());
    floor->transform()->SetPosition({-4, 0, 5});
    EXPECT_TRUE(c->CanAutoPathingHere());
    ExpectNear(Pos(c), {-8, 0, 0});
}

TEST_F(AgentTest, WalkPositionStraightSlidingAndDeadEnd) {
    auto* c = MakePlayer({-8, 0, 0});
    Vector3 walk;
    ASSERT_TRUE(c->GetNextWalkPosition({-8, 0, 0.3f}, walk));
    ExpectNear(walk, {-8, 0, 0.3f}, 1e-3f);
    // Toward the wall at 45 degrees: the straight way is blocked, one diagonal is free.
    c->transform()->SetPosition({3.8f, 0, 0});
    ASSERT_TRUE(c->GetNextWalkPosition({4.8f, 0, 1}, walk));
    Vector3 v{1, 0, 1};
    Vector3 left = engine::Quaternion::AngleAxis(-45, Vector3::up()) * v * 0.5f;
    ExpectNear(walk, Vector3(3.8f, 0, 0) + left, 1e-3f);
    // Into the corner between the wall and the mesh edge at z = 14.4... a dead end off the mesh:
    c->transform()->SetPosition({-8, 0, 14.3f});
    EXPECT_FALSE(c->GetNextWalkPosition({-8, 0, 16.0f}, walk));
    EXPECT_LT(walk.z, 14.5f);
    EXPECT_NEAR(walk.y, 0.0f, 1e-4f);
}

TEST_F(AgentTest, CornerJumpUsesTheThreeHeightRay) {
    auto* c = MakePlayer({0, 0, 10});
    // Across the gap no height of the ray gets over: the link segment must be jumped.
    EXPECT_TRUE(c->CheckNeedJumpPublic({0, 0.1f, 14.3f}, {0, 0.1f, 18.7f}));
    EXPECT_FALSE(c->CheckNeedJumpPublic({0, 0.1f, 5}, {0, 0.1f, 10}));
}

}  // namespace
