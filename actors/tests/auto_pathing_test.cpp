// Auto-pathing: routes, stop distances, rush windows (with exact-threshold steps), rush speed,
// carried steps, corner jumps over the fixture's gap (with and without an upward speed), the
// jump-arc guards, stopping, and the fly and line variants.

#include <cmath>

#include "actors/tests/actor_test.h"

namespace {

using actortest::ExpectNear;
using actortest::TestAgentController;
using actortest::TestController;
using engine::Vector3;
using QM::MovingStatus;
using QM::MovingStatusChangeData;

class AutoPathingTest : public actortest::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        LoadLevel();
    }
};

// No frame is stepped here, so the whole sequence comes from inside the AutoPathing call. The idle
// status held before the route selects the running one and is restored at the end: 0 gives 1, 4
// gives 5 and 8 gives 9.
TEST_F(AutoPathingTest, OneCornerRouteStartsAndEndsInItsFirstFrame) {
    auto* c = MakeCharacter({-8, 0, -5});
    c->scripted = {{-8, 0, -5}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, -5}, 0, 0));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "status 1", "status 0", "end"}));
    EXPECT_FALSE(c->IsAutoPathing());
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::RideIdle));
    // Cleared after the status change, so that only the route's own events are compared.
    log.events.clear();
    ASSERT_TRUE(c->AutoPathing({-8, 0, -5}, 0, 0));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "status 5", "status 4", "end"}));
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::SwimIdle));
    log.events.clear();
    ASSERT_TRUE(c->AutoPathing({-8, 0, -5}, 0, 0));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "status 9", "status 8", "end"}));
}

// The 10 units take 1.25 s at speed 8, about 38 frames, so 60 frames leave room for the arrival.
TEST_F(AutoPathingTest, RouteOverTheMeshEndsAtTheDestination) {
    auto* c = MakeCharacter({-8, 0, -5});
    ASSERT_TRUE(c->AutoPathing({-8, 0, 5}, 0, 0));
    EXPECT_TRUE(c->IsAutoPathing());
    EXPECT_EQ(c->Status(), MovingStatus::Run);
    StepFrames(60);
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_NEAR(Pos(c).x, -8.0f, 1e-3f);
    EXPECT_NEAR(Pos(c).z, 5.0f, 1e-3f);
    EXPECT_NEAR(Pos(c).y, 0.0f, 1e-4f);  // kept on the physical ground
    EXPECT_EQ(log.Count("end"), 1);
    // Facing the way it walked.
    ExpectNear(c->transform()->forward(), {0, 0, 1}, 1e-3f);
}

TEST_F(AutoPathingTest, RouteAroundTheWallOverTheMesh) {
    auto* c = MakeCharacter({3, 0, 0});
    ASSERT_TRUE(c->AutoPathing({7, 0, 0}, 0, 0));
    float maxAbsZ = 0;
    // The frame limit turns a route that never ends into a failed check instead of a hanging test.
    for (int i = 0; i < 200 && c->IsAutoPathing(); ++i) {
        StepFrames(1);
        EXPECT_FALSE(Pos(c).x > 4.5f && Pos(c).x < 5.5f && std::fabs(Pos(c).z) < 6.0f) << Pos(c);
        maxAbsZ = std::max(maxAbsZ, std::fabs(Pos(c).z));
    }
    EXPECT_FALSE(c->IsAutoPathing());
    // Getting past z 6 on either side shows that the route went round the end of the wall; the
    // check inside the loop alone would also hold for a character that never moved.
    EXPECT_GT(maxAbsZ, 6.0f);
    EXPECT_NEAR(Pos(c).x, 7.0f, 1e-3f);
}

// The first target is 3 above the floor, within the 5 that the fallback searches, so the character
// walks to the floor point below it. At 9 above there is nothing in range and the call refuses.
TEST_F(AutoPathingTest, UnreachableDestinationFallsBackToTheNearestPointWithinFive) {
    auto* c = MakeCharacter({-8, 0, -5});
    ASSERT_TRUE(c->AutoPathing({-8, 3, 0}, 0, 0));  // above the floor, off the mesh
    StepFrames(60);
    EXPECT_NEAR(Pos(c).z, 0.0f, 1e-3f);
    EXPECT_FALSE(c->AutoPathing({-8, 9, 0}, 0, 0));
}

// The stop distance is taken off the end of the route, across corners if need be. In the second
// route the last segment is only 2 long, so it is dropped whole and the missing 1 comes off the 4
// before it: -10 + 3 = -7.
TEST_F(AutoPathingTest, StopDistanceShortensTheLastWalkedSegment) {
    auto* c = MakeCharacter({-8, 0, -10});
    c->SetStopDistance(3);
    c->scripted = {{-8, 0, -10}, {-8, 0, 0}, {-8, 0, 5}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, 5}, 0, 0));
    StepFrames(90);
    EXPECT_NEAR(Pos(c).z, 2.0f, 1e-3f);  // 2 along the 5-unit last segment
    EXPECT_EQ(c->Status(), MovingStatus::Idle);

    c->transform()->SetPosition({-8, 0, -10});
    c->SetStopDistance(3);
    c->scripted = {{-8, 0, -10}, {-8, 0, -6}, {-8, 0, -4}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, -4}, 0, 0));
    StepFrames(60);
    EXPECT_NEAR(Pos(c).z, -7.0f, 1e-3f);  // 3 along the one before; the last is never walked
}

// The first number is the distance walked before the rush starts, the second the distance left
// when it ends. On 14 units, 10 and 5 overlap and nothing fires; on 20 units the window runs from
// 10 to 20 - 5 = 15.
TEST_F(AutoPathingTest, RushWindowsFireAtTheirDistances) {
    auto* c = MakeCharacter({-8, 0, -10});
    c->scripted = {{-8, 0, -10}, {-8, 0, 4}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, 4}, 10, 5));  // 10 + 5 > 14: no rush
    StepFrames(80);
    EXPECT_EQ(log.Count("rush start"), 0);
    EXPECT_EQ(log.Count("rush end"), 0);

    c->transform()->SetPosition({-8, 0, -10});
    c->scripted = {{-8, 0, -10}, {-8, 0, 10}};
    std::vector<float> at;
    // These replace the log's handlers and record the distance walked, since the route starts at z
    // -10.
    c->OnAutoPathingStartRush = [&] { at.push_back(Pos(c).z + 10); };
    c->OnAutoPathingEndRush = [&] { at.push_back(Pos(c).z + 10); };
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 10, 5));
    StepFrames(100);
    ASSERT_EQ(at.size(), 2u);
    // A threshold is noticed in the frame whose step crosses it, so an event can come up to one
    // step, about 0.27, late but not early.
    const float step = 8.0f * kFrame;
    EXPECT_GE(at[0], 10.0f - 1e-4f);
    EXPECT_LT(at[0], 10.0f + step);
    EXPECT_GE(at[1], 15.0f - 1e-4f);
    EXPECT_LT(at[1], 15.0f + step);
}

TEST_F(AutoPathingTest, RushThresholdsHitExactlyByAStepStillFire) {
    // Frames of 0.25 s at speed 8 walk exactly 2 units: the counts are 2, 4, ..., 10, ... 14.
    StepFrames(1, 0.25);
    auto* c = MakeCharacter({-8, 0, -10});
    c->scripted = {{-8, 0, -10}, {-8, 0, 10}};
    std::vector<float> at;
    c->OnAutoPathingStartRush = [&] { at.push_back(Pos(c).z + 10); };
    c->OnAutoPathingEndRush = [&] { at.push_back(Pos(c).z + 10); };
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 10, 6));
    // Twelve frames cover 24 units, more than the route's 20. The thresholds at 10 and 20 - 6 = 14
    // fall exactly on a step, so reaching one has to count as passing it; a strict comparison
    // would fire at 12 and 16.
    StepFrames(12, 0.25);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_FLOAT_EQ(at[0], 10.0f);
    EXPECT_FLOAT_EQ(at[1], 14.0f);
}

TEST_F(AutoPathingTest, ResetAndStopCheckRush) {
    auto* c = MakeCharacter({-8, 0, -10});
    c->scripted = {{-8, 0, -10}, {-8, 0, 14}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, 14}, 4, 5));  // window 4 .. 19
    StepFrames(20);  // about 5.3 walked: started
    EXPECT_EQ(log.Count("rush start"), 1);
    c->ResetRushDistance();  // counting restarts here: start again after 4 more, end at 19 overall
    // The 16 frames add about 4.3 units, just over the 4 needed for a second start, and bring the
    // total to about 9.6, still well before the window's end at 19.
    StepFrames(16);
    EXPECT_EQ(log.Count("rush start"), 2);
    c->StopCheckRush();
    // Sixty frames would walk 16 more units, past the end at 19, so the missing event is due to
    // StopCheckRush and not to a route cut short.
    StepFrames(60);
    EXPECT_EQ(log.Count("rush end"), 0);
}

// A rush speed counts only while the action is "rush" and only when it beats the normal 8: 12
// gives 0.4 in a frame, 4 leaves the step at about 0.27, and so does 12 under "walk".
TEST_F(AutoPathingTest, RushActionUsesTheLargerSpeed) {
    auto* c = MakeCharacter({-8, 0, -10});
    c->scripted = {{-8, 0, -10}, {-8, 0, 10}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    c->SetRushSpeed(12);
    c->SetAction("rush");
    float z = Pos(c).z;
    StepFrames(1);
    EXPECT_NEAR(Pos(c).z - z, 12.0f * kFrame, 1e-4f);
    c->SetRushSpeed(4);
    z = Pos(c).z;
    StepFrames(1);
    EXPECT_NEAR(Pos(c).z - z, 8.0f * kFrame, 1e-4f);
    c->SetRushSpeed(12);
    c->SetAction("walk");
    z = Pos(c).z;
    StepFrames(1);
    EXPECT_NEAR(Pos(c).z - z, 8.0f * kFrame, 1e-4f);
}

// A step is about 0.267. AutoPathing already walks the first one itself, so after one more frame
// 0.533 has been covered: 0.4 to the corner and the remaining 0.133 along x. Without the carry the
// character would stop at the corner and lose that rest.
TEST_F(AutoPathingTest, SurplusOfAStepIsCarriedIntoTheNextSegmentFromItsCorner) {
    auto* c = MakeCharacter({-8, 0, -10});
    c->scripted = {{-8, 0, -10}, {-8, 0, -9.6f}, {-4, 0, -9.6f}};
    ASSERT_TRUE(c->AutoPathing({-4, 0, -9.6f}, 0, 0));
    const float step = 8.0f * kFrame;
    StepFrames(1);
    EXPECT_NEAR(Pos(c).z, -9.6f, 1e-4f);
    EXPECT_NEAR(Pos(c).x, -8.0f + (2 * step - 0.4f), 1e-4f);
}

class GapTest : public AutoPathingTest {
  protected:
    TestAgentController* MakePlayer(Vector3 at) {
        engine::GameObject* go = engine::GameObject::Create("player");
        go->transform()->SetPosition(at);
        // The agent goes on before the controller, so the controller can find it from the moment
        // it is created.
        go->AddComponent<engine::NavMeshAgent>();
        auto* c = go->AddComponent<TestAgentController>();
        log.Attach(*c);
        return c;
    }
    // Walks the route to the island; returns the highest point above the start of the jump.
    float WalkToIsland(TestAgentController* c, std::vector<int>* statuses = nullptr) {
        // An EXPECT, because the fatal ASSERT form returns without a value and does not compile in
        // a function that returns a float.
        EXPECT_TRUE(c->AutoPathing({0, 0, 21}, 0, 0));
        float top = -100;
        for (int i = 0; i < 200 && c->IsAutoPathing(); ++i) {
            StepFrames(1);
            Vector3 p = Pos(c);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "frame " << i;
            // Only heights between z 14.4 and 18.6 count, so the result describes the jump and not
            // the walk on either side.
            if (p.z > 14.4f && p.z < 18.6f) top = std::max(top, p.y);
            if (statuses) statuses->push_back(c->Status());
        }
        return top;
    }
};

TEST_F(GapTest, CornerAcrossTheGapIsJumpedOnAnArc) {
    auto* c = MakePlayer({0, 0, 10});
    c->SetAutoPathingJumpUpSpeed(5);
    std::vector<int> statuses;
    float top = WalkToIsland(c, &statuses);
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_NEAR(Pos(c).z, 21.0f, 1e-2f);
    EXPECT_NEAR(Pos(c).y, 0.0f, 1e-3f);
    // A jump of 4.2 units at speed 8 takes 0.525 s, and 5 * 0.525 / 4 is about 0.66, just above
    // the limit.
    EXPECT_GT(top, 0.6f);  // up on the arc over the gap (apex u T / 4 above the corners)
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), MovingStatus::AutoPathingJump), statuses.end());
    // Leaving the jump restores the status from before it.
    auto jump = std::find(log.statuses.begin(), log.statuses.end(), MovingStatus::AutoPathingJump);
    // Both checks are fatal because the next line reads the entry after the jump, which has to
    // exist.
    ASSERT_NE(jump, log.statuses.end());
    ASSERT_NE(jump + 1, log.statuses.end());
    EXPECT_EQ(*(jump + 1), MovingStatus::Run);
    EXPECT_EQ(log.statuses.back(), MovingStatus::Idle);
}

// The upward speed is left at its default of 0, which selects the straight crossing. The character
// still has to reach the island, only without rising.
TEST_F(GapTest, WithoutUpwardSpeedTheJumpGoesStraightToTheCorner) {
    auto* c = MakePlayer({0, 0, 10});
    ASSERT_EQ(c->AutoPathingJumpUpSpeed(), 0.0f);
    float top = WalkToIsland(c);
    EXPECT_NEAR(Pos(c).z, 21.0f, 1e-2f);
    EXPECT_LT(top, 0.3f);  // no arc: a straight line between the two corners
}

// Taking the stop distance off a jumped segment would end the route at 18.9 - 1 = 17.9, in the
// middle of the gap. A jump is therefore completed, and the character must be beyond 18.6.
TEST_F(GapTest, JumpedLastSegmentIsJumpedInFull) {
    auto* c = MakePlayer({0, 0, 10});
    c->SetAutoPathingJumpUpSpeed(5);
    c->SetStopDistance(1);  // shorter than the jump: the last corner is the link's far end
    ASSERT_TRUE(c->AutoPathing({0, 0, 18.9f}, 0, 0));
    StepFrames(120);
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_GT(Pos(c).z, 18.6f);
}

TEST_F(AutoPathingTest, JumpArcGuardsKeepEveryValueFinite) {
    auto* c = MakeCharacter({0, 0, 0});
    struct Case {
        float up;
        Vector3 beginToEnd;
    };
    // No upward speed; corners above each other; the apex term b.y + u T at zero (u 5, T 1).
    for (const Case& k : {Case{0, {0, 0, -8}}, Case{5, {0, 1, 0}}, Case{5, {0, -5, -8}}}) {
        c->SetAutoPathingJumpUpSpeed(k.up);
        // Corners above each other have no horizontal length, so the jump time is 0 and dividing
        // by it would give an infinite acceleration. In the third case -5 + 5 * 1 is 0, which is
        // no valid divisor either.
        c->CalcAutoPathingJumpPara(k.beginToEnd, 1.0f);
        EXPECT_TRUE(std::isfinite(c->acc())) << k.up;
        EXPECT_TRUE(std::isfinite(c->ySpeed()));
        // One step is taken as well, because a bad parameter would otherwise only show once it had
        // reached the character's position.
        c->SetJumpPosition({0, 0, 1}, 0.1f);
        EXPECT_TRUE(std::isfinite(Pos(c).y));
    }
    // A proper arc: from 1 to 1 over 8 units at speed 8 with u = 5 reaches its end height at T = 1.
    c->SetAutoPathingJumpUpSpeed(5);
    c->CalcAutoPathingJumpPara({0, 0, -8}, 1.0f);
    EXPECT_FLOAT_EQ(c->totalTime(), 1.0f);
    // On a level jump the top comes at half the time. Losing the upward speed of 5 in 0.5 s takes
    // an acceleration of -10.
    EXPECT_FLOAT_EQ(c->upTime(), 0.5f);
    EXPECT_FLOAT_EQ(c->acc(), -10.0f);
    // Ten steps of 0.1 add up to the full second, after which the height must be back at the
    // corner's 1.
    for (int i = 0; i < 10; ++i) c->SetJumpPosition({0, 0, 0}, 0.1f);
    EXPECT_NEAR(Pos(c).y, 1.0f, 1e-4f);
}

TEST_F(AutoPathingTest, StopPathing) {
    auto* c = MakeCharacter({-8, 0, -10});
    // Without a route there is nothing to end, so neither an end event nor a status change may
    // come.
    c->StopPathing(true);
    EXPECT_TRUE(log.events.empty());
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::RideIdle));
    c->scripted = {{-8, 0, -10}, {-8, 0, 10}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    EXPECT_EQ(c->Status(), MovingStatus::RideRun);
    StepFrames(3);
    log.events.clear();
    c->StopPathing(true);
    // The end is raised before the status falls back, and the idle status fits the way of moving:
    // riding returns to 4, not to 0.
    EXPECT_EQ(log.events, (std::vector<std::string>{"end", "status 4"}));
    Vector3 at = Pos(c);
    // Further frames show that the movement itself has stopped and not only its flags.
    StepFrames(3);
    ExpectNear(Pos(c), at);
}

// The new movement takes over without reporting the old one as ended or a new one as started, so a
// listener waiting for the end event hears nothing at the switch.
TEST_F(AutoPathingTest, ReplacingTheRouteKeepsIsAutoPathingAndRaisesNothing) {
    auto* c = MakeCharacter({-8, 0, -10});
    c->scripted = {{-8, 0, -10}, {-8, 0, 10}};
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    log.events.clear();
    c->MoveToWithLine({-6, 0, -10}, 1.0f, false);
    EXPECT_TRUE(c->IsAutoPathing());
    EXPECT_TRUE(log.events.empty());
}

// Counts the landing requests. The 0.5 s it returns is the time the controller waits before it
// ends the route.
struct RecordingPlayer : QM::PlayerController {
    int stops = 0;
    float StopJump() override {
        ++stops;
        return 0.5f;
    }
};

TEST_F(AutoPathingTest, FlyWaitsWhileTheDestinationIsAheadThenLetsTheMotorLand) {
    auto* c = MakeCharacter({-8, 0, -10});
    auto* player = c->gameObject()->AddComponent<RecordingPlayer>();
    ASSERT_TRUE(c->AutoPathingWithFly({-8, 5, 0}, player));
    EXPECT_TRUE(c->IsAutoPathing());
    // Flying raises no start event, though it does raise the end event on landing.
    EXPECT_EQ(log.Count("start"), 0);
    StepFrames(5);
    EXPECT_EQ(player->stops, 0);
    // The test places the character itself, 5 mm short of the target in z, since no motor is
    // carrying it here.
    c->transform()->SetPosition({-8, 5, -0.005f});  // arrived within the precision
    StepFrames(1);
    EXPECT_EQ(player->stops, 1);
    EXPECT_TRUE(c->IsAutoPathing());
    // Sixteen frames are about 0.53 s, just over the 0.5 s returned by StopJump.
    StepFrames(16);
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_EQ(log.Count("end"), 1);
    c->SetEnableAutoPathing(false);
    EXPECT_FALSE(c->AutoPathingWithFly({-8, 5, 0}, player));
}

// A false result does not mean that nothing happens: the path is blocked, yet the character still
// slides up to the wall. The speed comes from the request, 8 / 0.5 = 16, and not from the
// shortened distance.
TEST_F(AutoPathingTest, LineSlidesUpToTheWallAndReportsTheBlock) {
    auto* c = MakeCharacter({0, 0, 0}, 90);  // facing +x, the wall 4.5 ahead
    EXPECT_FALSE(c->AutoPathingWithLine(8, 0.5f));
    EXPECT_EQ(c->Status(), MovingStatus::MoveNoninterrupt);
    EXPECT_FLOAT_EQ(c->MoveStatusSpeed(), 16.0f);
    StepFrames(30);
    EXPECT_GT(Pos(c).x, 3.5f);
    EXPECT_LT(Pos(c).x, 4.5f);
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_EQ(c->Status(), MovingStatus::MoveNoninterrupt);  // the scripts end it

    c->transform()->SetPosition({-8, 0, -10});
    c->transform()->SetRotation(engine::Quaternion::identity());
    // Nothing stands in the way along +z, so the call returns true and the full 5 units are
    // covered, from z -10 to -5.
    EXPECT_TRUE(c->AutoPathingWithLine(5, 0.5f));
    StepFrames(30);
    ExpectNear(Pos(c), {-8, 0, -5}, 1e-3f);
    // Distance and time must both be above zero: without a distance there is nowhere to go, and a
    // time of 0 would give no finite speed.
    EXPECT_FALSE(c->AutoPathingWithLine(0, 1));
    EXPECT_FALSE(c->AutoPathingWithLine(1, 0));
}

}  // namespace
