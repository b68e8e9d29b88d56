// Server-driven moves to a point: the arc and line plans (end point, end heading, continuity,
// length = speed x time), walking them with the used-time carry-over, vertical plans, prediction,
// pausing and moves without time.

#include <cmath>

#include "actors/tests/actor_test.h"

namespace {

using actortest::ExpectNear;
using actortest::TestController;
using engine::Quaternion;
using engine::Vector3;
using QM::MoveController;
using QM::MovingStatus;
using QM::MovingStatusChangeData;

// Positive degrees turn from +z toward +x: Heading(90) is {1, 0, 0}, the forward vector that the
// tests below expect for a final heading of 90.
Vector3 Turn(const Vector3& v, float deg) {
    return Quaternion::AngleAxis(deg, Vector3::up()) * v;
}
Vector3 Heading(float deg) {
    return Turn(Vector3::forward(), deg);
}

struct Ends {
    Vector3 start, end, startDir, endDir;
};
// For a line, center is the start point and radius the whole way to the end. For an arc, radius
// runs from the circle's centre to the start point and angle is the signed sweep in degrees.
Ends EndsOf(const MoveController::PathData& p) {
    if (p.isLine) {
        Vector3 d = Vector3::Normalize(p.radius);
        return {p.center, p.center + p.radius, d, d};
    }
    Vector3 endR = Turn(p.radius, p.angle);
    // The travel direction is the radius turned a quarter circle toward the sweep. With radius
    // {-1, 0, 0} and a positive angle it is {0, 0, 1}: the circle lies to the right and the walk
    // sets off forward.
    float side = engine::Mathf::Sign(p.angle) * 90.0f;
    return {p.center + p.radius, p.center + endR, Vector3::Normalize(Turn(p.radius, side)),
            Vector3::Normalize(Turn(endR, side))};
}

struct PlanCase {
    const char* name;
    float heading;     // the character's heading
    Vector3 target;    // from the origin
    float direction;   // final heading
    int segments;      // expected count
    bool arcAccepted;  // GetArcPath's answer
};

// With the target straight ahead on +z, the sign of a heading tells its side of that line.
// Opposite signs can be joined by one arc, plus a line if the angles differ. Headings on the same
// side need an S-shaped plan of up to three parts. 300 stands for -60, so that row has the same
// geometry as LineThenArc.
const PlanCase kPlans[] = {
    {"Straight", 0, {0, 0, 10}, 0, 1, true},
    {"FacingTargetFinalHeadingNinetyOff", 0, {0, 0, 10}, 90, 1, true},
    {"FinalHeadingPointingAway", 0, {0, 0, 10}, 180, 1, true},
    {"MirrorHeadingsOneArc", 30, {0, 0, 10}, -30, 1, true},
    {"ArcThenLine", 60, {0, 0, 10}, -20, 2, true},
    {"LineThenArc", 20, {0, 0, 10}, -60, 2, true},
    {"SameSideThreeAtMost", 0, {5, 0, 10}, -30, 3, true},
    {"SameSideLeft", 0, {-5, 0, 10}, 40, 3, true},
    {"DirectionAboveOneEightyNormalised", 20, {0, 0, 10}, 300, 2, true},
    {"TooLongFallsBackToALine", 150, {0, 0, 10}, 150, 1, false},
};

class PlanTest : public actortest::ActorTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanTest, EndsOnTheTargetWithTheFinalHeadingAndTakesTheTime) {
    const PlanCase& k = GetParam();
    auto* c = MakeCharacter({0, 0, 0}, k.heading);
    c->SetMoveWithLine(false);
    // Both are outputs. Starting from -1 makes a plan that leaves them unwritten fail the length
    // and acceleration checks below.
    float xzSpeed = -1, yAcc = -1;
    EXPECT_EQ(c->PlanMoveToPoint(k.target, k.direction, 2.0f, xzSpeed, yAcc), k.arcAccepted);
    // This must stop the test on a mismatch, because the code below indexes the segments and reads
    // segment 0.
    ASSERT_EQ(c->smoothPathCount(), k.segments);
    float length = 0;
    for (int i = 0; i < c->smoothPathCount(); ++i) {
        const auto& p = c->smoothPath(i);
        // An arc's length is its sweep in radians times its radius, and 0.017453292 is pi / 180.
        // The sweep is signed, so without fabs a left turn would shorten the sum.
        length += p.isLine ? p.radius.magnitude() : std::fabs(p.angle) * 0.017453292f * p.radius.magnitude();
        if (i > 0) {
            Ends a = EndsOf(c->smoothPath(i - 1)), b = EndsOf(p);
            ExpectNear(a.end, b.start, 2e-3f);
            // Matching end points are not enough: the directions must agree as well, or the
            // character would snap round at the joint.
            ExpectNear(a.endDir, b.startDir, 2e-3f);
        }
    }
    Ends first = EndsOf(c->smoothPath(0)), last = EndsOf(c->smoothPath(c->smoothPathCount() - 1));
    ExpectNear(last.end, k.target, 2e-3f);
    // For MirrorHeadingsOneArc the chord of 10 and the sweep of 60 degrees give a radius of 10, so
    // the length is about 10.47 and the speed over 2 s about 5.24.
    EXPECT_NEAR(length, xzSpeed * 2.0f, 1e-3f);
    EXPECT_EQ(yAcc, 0.0f);
    // These two rows are accepted but are held to neither the start point nor the headings. The
    // std::string makes the comparison one of text; two char pointers would compare addresses.
    if (k.arcAccepted && k.name != std::string("FacingTargetFinalHeadingNinetyOff") &&
        k.name != std::string("FinalHeadingPointingAway")) {
        ExpectNear(first.start, {0, 0, 0}, 2e-3f);  // starts where it stands, along its heading
        // A plan of a single line skips this check. Its start and end directions are the same
        // vector, so the final heading check below still covers it.
        if (!c->smoothPath(0).isLine || c->smoothPathCount() > 1) {
            ExpectNear(first.startDir, Heading(k.heading), 2e-3f);
        }
        ExpectNear(last.endDir, Heading(k.direction), 2e-3f);
    }
    if (!k.arcAccepted) {
        EXPECT_TRUE(c->smoothPath(0).isTowardEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanTest, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

using MoveToPointTest = actortest::ActorTest;

// Worked numbers: a1 is 26.57 and a2 56.57 degrees, the angles of the two headings from the line
// to the target. d1 is then 53.13 / 136.26 * 11.18 = 4.36, which puts the first joint near {1.95,
// 0, 3.90}.
TEST_F(MoveToPointTest, SameSideFirstArcEndsOnTheLineToTheTarget) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetMoveWithLine(false);
    float xz, ya;
    c->PlanMoveToPoint({5, 0, 10}, -30, 1.0f, xz, ya);
    ASSERT_EQ(c->smoothPathCount(), 3);
    Ends a = EndsOf(c->smoothPath(0));
    float a1 = std::atan2(5.0f, 10.0f) * 57.29578f, a2 = a1 + 30.0f;
    float d1 = 2 * a1 / (3 * a1 + a2) * std::sqrt(125.0f);
    ExpectNear(a.end, Vector3(5, 0, 10).normalized() * d1, 2e-3f);
}

TEST_F(MoveToPointTest, WalkedMoveArrivesOnTimeAndReportsTheUsedTime) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetMoveWithLine(false);
    c->MoveToPoint({0, 0, 10}, 90, 1.0f, 0, 0);
    // Facing the target with a final heading 90 off: first placed at the start of the line.
    EXPECT_TRUE(c->IsMovingToPoint());
    int frames = 0;
    // The frame limit ends the loop even if the move does not finish.
    while (c->IsMovingToPoint() && frames < 100) {
        StepFrames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1);
    ExpectNear(Pos(c), {0, 0, 10}, 1e-3f);
    ExpectNear(c->transform()->forward(), {1, 0, 0}, 1e-3f);
    ASSERT_EQ(log.usedTimes.size(), 1u);
    EXPECT_GE(log.usedTimes[0], 0.0f);
    // The used time is the part of the last frame that the move consumed, so it cannot exceed one
    // frame.
    EXPECT_LE(log.usedTimes[0], kFrame + 1e-6);
}

TEST_F(MoveToPointTest, ArcMoveWalksItsSegmentsAndTurnsWithThem) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetMoveWithLine(false);
    c->MoveToPoint({5, 0, 10}, -30, 1.0f, 0, 0);
    StepFrames(40);
    ExpectNear(Pos(c), {5, 0, 10}, 2e-3f);
    ExpectNear(c->transform()->forward(), Heading(-30), 2e-3f);
    EXPECT_EQ(log.Count("moved"), 1);
}

// MoveToPoint takes the first step inside the call, which is why the position is checked before
// any frame runs. At speed 10 the 0.01 s carried over costs 0.1 of that step, and the second step
// is a full one again.
TEST_F(MoveToPointTest, UsedTimeOfThePreviousMoveShortensTheFirstStep) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->MoveToPoint({0, 0, 10}, 0, 1.0f, 0, 0.01f);
    EXPECT_NEAR(Pos(c).z, 10.0f * (static_cast<float>(kFrame) - 0.01f), 1e-4f);
    StepFrames(1);
    EXPECT_NEAR(Pos(c).z, 10.0f * (2 * static_cast<float>(kFrame) - 0.01f), 1e-4f);
}

// The target is 0.005 away, close enough for the move to be skipped. The turn happens in the call,
// but the event waits for the next frame and hands back the used time it was given, 0.02.
TEST_F(MoveToPointTest, NearTargetOnlyTurnsAndReportsNextFrame) {
    auto* c = MakeCharacter({1, 0, 1}, 0);
    c->MoveToPoint({1.005f, 0, 1}, 90, 1.0f, 0, 0.02f);
    EXPECT_FALSE(c->IsMovingToPoint());
    ExpectNear(c->transform()->forward(), {1, 0, 0});
    EXPECT_TRUE(log.usedTimes.empty());
    StepFrames(1);
    ASSERT_EQ(log.usedTimes.size(), 1u);
    EXPECT_NEAR(log.usedTimes[0], 0.02f, 1e-6f);
    ExpectNear(Pos(c), {1, 0, 1});
}

TEST_F(MoveToPointTest, MoveWithoutTimeSnapsToTheTargetAndReports) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetMoveWithLine(false);
    c->MoveToPoint({3, 1, 4}, 45, 0.0f, 0.5f, 0);
    Vector3 p = Pos(c);
    // A speed worked out as distance / 0 would be infinite or not a number, so finiteness is
    // checked before the position.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    ExpectNear(p, {3, 1, 4});
    ExpectNear(c->transform()->forward(), Heading(45), 1e-4f);
    StepFrames(1);
    EXPECT_EQ(log.Count("moved"), 1);
    // A negative time is handled like zero: the character arrives within the call and stays there.
    c->MoveToPoint({6, 1, 4}, 45, -1.0f, 0, 0);
    ExpectNear(Pos(c), {6, 1, 4});
    StepFrames(3);
    ExpectNear(Pos(c), {6, 1, 4});
}

TEST_F(MoveToPointTest, VerticalOnlyMoves) {
    // Sets the frame time to 0.25 s beforehand, since the first step is taken inside MoveToPoint
    // with the current frame time.
    StepFrames(1, 0.25);
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Jump));
    // The starting speed has to be in place before the move is planned. The acceleration follows
    // from it: (2 - 5) * 2 = -6, and 5 - 6 / 2 = 2 reaches the target after one second.
    c->SetMoveToYSpeed(5);
    c->MoveToPoint({0, 2, 0}, 0, 1.0f, 0, 0);
    StepFrames(5, 0.25);
    EXPECT_NEAR(Pos(c).y, 2.0f, 1e-4f);  // the parabola from 5 up with -6 ends on the target
    ASSERT_EQ(log.usedTimes.size(), 1u);
    EXPECT_NEAR(c->MoveToYSpeed(), 5.0f - 6.0f, 1e-4f);

    // Back to the ground, otherwise the next move would have no height left to cover.
    c->transform()->SetPosition({0, 0, 0});
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Run));
    c->MoveToPoint({0, 2, 0}, 0, 1.0f, 0, 0);
    EXPECT_NEAR(Pos(c).y, 0.5f, 1e-4f);  // linear in Run: 2 per second
    StepFrames(1, 0.25);
    EXPECT_NEAR(Pos(c).y, 1.0f, 1e-4f);

    // The time left for the last frame is the used time.
    c->transform()->SetPosition({0, 0, 0});
    log.usedTimes.clear();
    // Replaces the Run move, which is only half done and reports nothing. Three steps of 0.25 s
    // leave 0.15 s of the 0.9 s for the last frame.
    c->MoveToPoint({0, 2, 0}, 0, 0.9f, 0, 0);
    StepFrames(5, 0.25);
    ASSERT_EQ(log.usedTimes.size(), 1u);
    EXPECT_NEAR(log.usedTimes[0], 0.15f, 1e-4f);
    EXPECT_NEAR(Pos(c).y, 2.0f, 1e-4f);
}

TEST_F(MoveToPointTest, ZeroWrittenToYSpeedMakesJumpPlansLinear) {
    StepFrames(1, 0.25);
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Jump));
    c->SetMoveToYSpeed(0);
    c->MoveToPoint({0, 2, 0}, 0, 1.0f, 0, 0);
    // Linear gives 2 * 0.25 = 0.5. A parabola starting at speed 0 would have reached only 0.125
    // here.
    EXPECT_NEAR(Pos(c).y, 0.5f, 1e-4f);
    c->SetMoveToYSpeed(3);  // any other value brings the parabola back
    c->transform()->SetPosition({0, 0, 0});
    c->MoveToPoint({0, 2, 0}, 0, 1.0f, 0, 0);
    // a = (2 - 3) * 2 = -2: first quarter 3 * 0.25 - 0.0625
    EXPECT_NEAR(Pos(c).y, 0.6875f, 1e-4f);
}

TEST_F(MoveToPointTest, SlidingWithoutFacingTheTarget) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetFaceToTarget(false);
    c->MoveToPoint({10, 0, 0}, 180, 1.0f, 0, 0);
    ExpectNear(c->transform()->forward(), {0, 0, -1}, 1e-4f);
    StepFrames(35);
    ExpectNear(Pos(c), {10, 0, 0}, 1e-3f);
}

TEST_F(MoveToPointTest, PredictionKeepsGoingAlongTheFinalHeading) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->MoveToPoint({0, 0, 10}, 0, 1.0f, 0.5f, 0);
    StepFrames(31);
    EXPECT_EQ(log.Count("moved"), 1);
    StepFrames(20);
    EXPECT_GT(Pos(c).z, 14.0f);
    // Half a second of prediction at speed 10 adds about 5 to the 10 already walked. The move was
    // reported on arrival, before the prediction ran out.
    EXPECT_LT(Pos(c).z, 16.0f);
    float z = Pos(c).z;
    StepFrames(5);
    EXPECT_FLOAT_EQ(Pos(c).z, z);  // prediction time used up
}

TEST_F(MoveToPointTest, PauseHoldsTheMoveAndResumeReappliesTheStatus) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::RideRun, false, "gallop"));
    c->MoveToPoint({0, 0, 10}, 0, 1.0f, 0, 0);
    StepFrames(5);
    c->PauseMoveToPoint();
    EXPECT_TRUE(c->GetPauseMoveToPoint());
    float z = Pos(c).z;
    StepFrames(10);
    EXPECT_FLOAT_EQ(Pos(c).z, z);
    // Changed during the pause so that the resume has something to restore.
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Idle));
    log.records.clear();
    c->ResumeMoveToPoint(true);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0]->newStatus, MovingStatus::RideRun);
    EXPECT_EQ(log.records[0]->action, "gallop");
    EXPECT_TRUE(log.records[0]->isFromServer);
    // None in oldStatus is kept by SetMoveStatus, so the listener sees that marker and not Idle.
    EXPECT_EQ(log.records[0]->oldStatus, MovingStatus::None);
    StepFrames(40);
    ExpectNear(Pos(c), {0, 0, 10}, 1e-3f);
}

TEST_F(MoveToPointTest, StoppingFromOutsideClearsTheFlagWithoutAnEvent) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    c->MoveToPoint({0, 0, 10}, 0, 1.0f, 0, 0);
    StepFrames(3);
    c->StopMovingCoroutine();
    EXPECT_FALSE(c->IsMovingToPoint());
    // Long enough to pass the planned arrival, so a late event would show up here.
    StepFrames(40);
    EXPECT_TRUE(log.usedTimes.empty());
}

TEST_F(MoveToPointTest, ListenerStartingTheNextMoveReplacesTheFinishedOne) {
    auto* c = MakeCharacter({0, 0, 0}, 0);
    int moves = 0;
    c->OnMovingCoroutineEnd = [&](float used) {
        // Runs while the first move is finishing. The new move must survive that, or the chain
        // would end early. Passing used on keeps the time gapless; the targets are z = 20 and z =
        // 30, and the third report starts nothing.
        if (++moves < 3) c->MoveToPoint({0, 0, 10.0f * (moves + 1)}, 0, 1.0f, 1.0f, used);
    };
    c->MoveToPoint({0, 0, 10}, 0, 1.0f, 1.0f, 0);
    StepFrames(120);
    EXPECT_EQ(moves, 3);
    EXPECT_GT(Pos(c).z, 30.0f);  // the last one predicts on
}

}  // namespace
