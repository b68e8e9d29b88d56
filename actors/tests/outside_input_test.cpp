// Numbers that reach the characters, the camera and the smoothing from scripts and from the game
// server: each entry point given values that are not numbers, endless or out of range must leave
// its object as it was (or answer as for no move) and keep working for the next good call.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/anim_extension.h"
#include "actors/camera_controller.h"
#include "actors/position_stabilizer.h"
#include "actors/tests/actor_test.h"
#include "actors/tests/camera_test.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "platform/take_photo.h"
#include "testing/log_capture.h"

namespace {

using engine::Vector3;
using QM::MovingStatus;

// NaN is unequal to everything, itself included, so the tests below recognise it with std::isnan
// or std::isfinite and not with ==.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Works for any case type with a name member. The names become parts of test names, so they must
// be unique within a table and hold only letters, digits and underscores.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---- move controller: timed moves and server moves ----

struct MoveCase {
    const char* name;
    // Makes the call; returns what the entry point answered (false for those without an answer).
    std::function<bool(actortest::TestController&)> call;
};

class MoveControllerOutsideInput : public actortest::ActorTest, public ::testing::WithParamInterface<MoveCase> {
  protected:
    // The override hides the base version, which therefore has to be called by hand before the
    // level is loaded.
    void SetUp() override {
        ActorTest::SetUp();
        LoadLevel();
    }
};

// A refusal has to be complete: no step, no turn, no status record, and a warning in the log. The
// good move at the end shows that the bad value left nothing behind in the controller.
TEST_P(MoveControllerOutsideInput, IsRefusedAndLeavesTheCharacterWhereItStood) {
    // Has to exist before the call, since the warning is logged while the call runs.
    qmtest::LogCapture capture;
    auto* c = MakeCharacter({-8, 0, -10}, 0);
    const Vector3 start = Pos(c);
    // Entry points without an answer have lambdas that return false, so this line tests something
    // only for AutoPathingWithLine.
    EXPECT_FALSE(GetParam().call(*c));
    // A move that had started in spite of the bad value would show itself within these frames.
    StepFrames(10);
    EXPECT_TRUE(Finite(Pos(c)));
    actortest::ExpectNear(Pos(c), start);
    actortest::ExpectNear(c->transform()->forward(), {0, 0, 1});
    EXPECT_TRUE(log.records.empty()) << "no status was entered";
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "[MoveController]"));

    // The next good call works as ever.
    c->MoveToWithLine({-8, 0, -9}, 0.1f, false);
    // Five frames are more than the 0.1 s the move takes, so the character must have arrived.
    StepFrames(5);
    actortest::ExpectNear(Pos(c), {-8, 0, -9});
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveControllerOutsideInput,
    ::testing::Values(
        MoveCase{"MoveToWithLineNaNTime",
                 [](auto& c) {
                     c.MoveToWithLine({-8, 0, -5}, kNaN, false);
                     return false;
                 }},
        MoveCase{"MoveToWithLineNaNTarget",
                 [](auto& c) {
                     c.MoveToWithLine({kNaN, 0, -5}, 1, false);
                     return false;
                 }},
        MoveCase{"MoveToWithLineEndlessTarget",
                 [](auto& c) {
                     c.MoveToWithLine({0, 0, kInf}, 1, true);
                     return false;
                 }},
        MoveCase{"MoveToPointNaNTarget",
                 [](auto& c) {
                     c.MoveToPoint({kNaN, 0, -5}, 0, 1, 0, 0);
                     return false;
                 }},
        MoveCase{"MoveToPointEndlessTarget",
                 [](auto& c) {
                     c.MoveToPoint({0, 0, -kInf}, 0, 1, 0, 0);
                     return false;
                 }},
        MoveCase{"MoveToPointNaNDirection",
                 [](auto& c) {
                     c.MoveToPoint({-6, 0, -6}, kNaN, 1, 0, 0);
                     return false;
                 }},
        MoveCase{"MoveToPointNaNUsedTime",
                 [](auto& c) {
                     // Target, direction and time are good here, so the refusal can come only from
                     // the used time. Elsewhere in the table, too, a single argument is bad.
                     c.MoveToPoint({-8, 0, -5}, 0, 1, 0, kNaN);
                     return false;
                 }},
        MoveCase{"JumpWithLineNaNDistance",
                 [](auto& c) {
                     c.JumpWithLine(kNaN, 0.5f);
                     return false;
                 }},
        MoveCase{"JumpWithLineNaNTime",
                 [](auto& c) {
                     c.JumpWithLine(5, kNaN);
                     return false;
                 }},
        MoveCase{"AutoPathingWithLineNaNDistance", [](auto& c) { return c.AutoPathingWithLine(kNaN, 1); }},
        MoveCase{"AutoPathingWithLineEndlessDistance", [](auto& c) { return c.AutoPathingWithLine(kInf, 1); }},
        MoveCase{"AutoPathingWithLineNaNTime", [](auto& c) { return c.AutoPathingWithLine(3, kNaN); }}),
    CaseName<MoveCase>);

// ---- move controller: the dash query off the mesh ----

struct DashCase {
    const char* name;
    float time;
    bool answersTheStart;  // refused: the start point is the answer, no probe is cast
};

class DashQueryOutsideInput : public actortest::ActorTest, public ::testing::WithParamInterface<DashCase> {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        LoadLevel();
    }
};

// The query works out where a dash would end without moving the character, which the last check
// confirms. A refused time gives back the source; an accepted one reaches the target.
TEST_P(DashQueryOutsideInput, EndsAndAnswersByItsResult) {
    auto* c = MakeCharacter({-8, 0, -10}, 0);
    const Vector3 source{-8, 0, -10}, target{-8, 0, 0};
    // Read after the character is made, so that the difference counts the query's own casts only.
    const long long casts = engine::Physics::castCount();
    const Vector3 end = c->GetJumpWithLinePosition(source, target, GetParam().time, false);
    if (GetParam().answersTheStart) {
        actortest::ExpectNear(end, source);
        EXPECT_EQ(engine::Physics::castCount(), casts);
    } else {
        actortest::ExpectNear(end, target);
    }
    actortest::ExpectNear(Pos(c), source);
}

// The dash is 10 units long. Spread over 1e9 s it gains 1e-8 per second, while floats near 10 lie
// about 1e-6 apart, so adding such steps would not change the position and a loop waiting for the
// end would not finish. Over 500 s it gains 0.02 per second, well above that spacing.
INSTANTIATE_TEST_SUITE_P(Table, DashQueryOutsideInput,
                         ::testing::Values(DashCase{"NegativeTime", -1, true},
                                           DashCase{"StepsBelowTheFloatSpacing", 1e9f, true},
                                           DashCase{"NaNTime", kNaN, true},
                                           DashCase{"EndlessTime", kInf, true},
                                           DashCase{"ZeroTimeIsOneProbe", 0, false},
                                           DashCase{"LongDashStillProbes", 500, false}),
                         CaseName<DashCase>);

using DashQueryTest = actortest::ActorTest;

TEST_F(DashQueryTest, FromOrTowardAPointThatIsNotANumberAnswersTheSource) {
    LoadLevel();
    auto* c = MakeCharacter({-8, 0, -10}, 0);
    // Both values of the last argument are tried, since either way of answering has to turn down a
    // NaN or an infinite target coordinate.
    for (bool onMesh : {false, true}) {
        actortest::ExpectNear(c->GetJumpWithLinePosition({-8, 0, -10}, {kNaN, 0, 0}, 1, onMesh), {-8, 0, -10});
        actortest::ExpectNear(c->GetJumpWithLinePosition({-8, 0, -10}, {0, kInf, 0}, 1, onMesh), {-8, 0, -10});
    }
}

// ---- follow camera ----

using cameratest::CameraTest;

// Zero along +z and growing toward +x. The result jumps between 180 and -180, so plain differences
// of two yaws hold only away from that seam.
float Yaw(const engine::GameObject* cam) {
    const Vector3 f = cam->transform()->forward();
    return std::atan2(f.x, f.z) * engine::Mathf::Rad2Deg;
}

struct TurnCase {
    const char* name;
    std::function<void(QM::CameraController&)> call;
};

class CameraTurnOutsideInput : public CameraTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CameraTurnOutsideInput, IsIgnoredAndLaterDragsStillTurn) {
    qmtest::LogCapture capture;
    Start();
    // Keeps the ground correction from moving the camera, so that a change seen here comes from
    // the input.
    ctl->SetEnableEnsureGround(false);
    const float yaw = Yaw(camObj);
    GetParam().call(*ctl);
    StepFrames(10);
    EXPECT_TRUE(Finite(CamPos()));
    EXPECT_NEAR(Yaw(camObj), yaw, 1e-3f) << "the bad input turned nothing";
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "[CameraController]"));

    ctl->OnTouchPadMoveStart();
    ctl->OnTouchPadMove(engine::Vector2(1, 0));
    // The frame runs while the touch is still down, between the move and the end of the drag.
    StepFrames(1);
    ctl->OnTouchPadMoveEnd();
    EXPECT_TRUE(Finite(CamPos()));
    // The turn has to be real: a yaw that had become NaN would fail this comparison as well.
    EXPECT_GT(std::fabs(Yaw(camObj) - yaw), 0.1f) << "a drag after it turns the camera";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraTurnOutsideInput,
    ::testing::Values(TurnCase{"AutoRotateNaNHorizontal", [](auto& c) { c.StartAutoRotate(kNaN, 0, 1); }},
                      TurnCase{"AutoRotateNaNVertical", [](auto& c) { c.StartAutoRotate(0, kNaN, 1); }},
                      TurnCase{"AutoRotateEndlessHorizontal", [](auto& c) { c.StartAutoRotate(kInf, 0, 1); }},
                      TurnCase{"AutoRotateNaNDuration", [](auto& c) { c.StartAutoRotate(10, 0, kNaN); }},
                      TurnCase{"DragNaN",
                               [](auto& c) {
                                   c.OnTouchPadMoveStart();
                                   // One drag carries both kinds of bad value, NaN sideways and
                                   // infinity upward. Neither may leave a trace in the drag that
                                   // follows.
                                   c.OnTouchPadMove(engine::Vector2(kNaN, 0));
                                   c.OnTouchPadMove(engine::Vector2(0, kInf));
                                   c.OnTouchPadMoveEnd();
                               }}),
    CaseName<TurnCase>);

// An infinite duration is valid, unlike an infinite angle or a NaN duration: the camera turns
// until StopAutoRotate is called.
TEST_F(CameraTest, EndlessAutoRotateStillTurnsUntilStopped) {
    Start();
    const float yaw = Yaw(camObj);
    ctl->StartAutoRotate(10, 0, kInf);
    StepFrames(30);
    EXPECT_GT(std::fabs(Yaw(camObj) - yaw), 1.0f);
    ctl->StopAutoRotate();
    // Leaves time for the rotation to come to rest before the reference yaw is read; the five
    // frames after it must then change nothing.
    StepFrames(10);
    const float settled = Yaw(camObj);
    StepFrames(5);
    EXPECT_NEAR(Yaw(camObj), settled, 1e-3f);
}

struct ZoomCase {
    const char* name;
    std::function<void(QM::CameraController&, QM::TakePhoto&)> feed;
};

// Zoom input arrives by two routes, pinches on the touch pad and the distance setting of the photo
// component. Both must reject bad numbers.
class CameraZoomOutsideInput : public CameraTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(CameraZoomOutsideInput, IsIgnoredAndLaterPinchesStillZoom) {
    qmtest::LogCapture capture;
    Start();
    ctl->SetEnableEnsureGround(false);
    ctl->SetPinchEnabled(true);
    auto* photo = camObj->AddComponent<QM::TakePhoto>();
    ctl->AddListenTakephoto();
    const float distance = Distance();
    GetParam().feed(*ctl, *photo);
    // Checked before a frame runs, because a NaN that got into the pending amount would stay
    // there: NaN plus any later pinch is still NaN.
    EXPECT_EQ(ctl->PendingZoom(), 0.0f);
    StepFrames(5);
    EXPECT_TRUE(Finite(CamPos()));
    EXPECT_NEAR(Distance(), distance, 1e-4f);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "[CameraController]"));

    ctl->OnTouchPadPinchStart();
    // A negative pinch zooms out, so the distance has to grow.
    ctl->OnTouchPadPinch(-2);
    ctl->OnTouchPadPinchEnd();
    StepFrames(5);
    EXPECT_TRUE(Finite(CamPos()));
    EXPECT_GT(Distance(), distance + 0.1f) << "a pinch after it zooms out";
    // Undoes AddListenTakephoto above, so the camera no longer listens when the test ends.
    ctl->RemoveListenTakephoto();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraZoomOutsideInput,
    ::testing::Values(ZoomCase{"PinchNaN",
                               [](auto& c, auto&) {
                                   c.OnTouchPadPinchStart();
                                   c.OnTouchPadPinch(kNaN);
                                   c.OnTouchPadPinchEnd();
                               }},
                      ZoomCase{"PinchEndless",
                               [](auto& c, auto&) {
                                   c.OnTouchPadPinchStart();
                                   c.OnTouchPadPinch(-kInf);
                                   c.OnTouchPadPinchEnd();
                               }},
                      ZoomCase{"DistanceSettingNaN", [](auto&, auto& photo) { photo.SetDistance(kNaN); }},
                      ZoomCase{"DistanceSettingEndless", [](auto&, auto& photo) { photo.SetDistance(kInf); }}),
    CaseName<ZoomCase>);

struct SureCase {
    const char* name;
    float distance;
    float placedAt;  // the distance the camera is put at; NaN: the call is ignored
};

class SureDistanceOutsideInput : public CameraTest, public ::testing::WithParamInterface<SureCase> {};

// The direction from the centre to the camera can be read only while the two are apart. At
// distance 0 it would be lost, so small and negative distances end at EPSILON, and going back to 6
// must find the old direction.
TEST_P(SureDistanceOutsideInput, KeepsTheCameraDirection) {
    Start();
    // With following on, the camera could be placed again by something other than the call under
    // test.
    ctl->SetFollowEnabled(false);
    ctl->SetEnableEnsureGround(false);
    const Vector3 direction = (CamPos() - ctl->CameraCentre()).normalized();
    const float distance = Distance();
    // Forgets reports made during the start, so that exactly one, or none for an ignored call,
    // belongs to this call.
    zoomed.clear();
    ctl->SetDistanceToSure(GetParam().distance);
    // NaN as the expected value means that the call is ignored; it has to be tested with isnan
    // because comparing with kNaN is always false.
    if (std::isnan(GetParam().placedAt)) {
        EXPECT_NEAR(Distance(), distance, 1e-4f);
        EXPECT_TRUE(zoomed.empty());
    } else {
        EXPECT_NEAR(Distance(), GetParam().placedAt, 1e-4f);
        ASSERT_EQ(zoomed.size(), 1u);
        EXPECT_NEAR(zoomed[0], GetParam().placedAt, 1e-4f);
    }
    EXPECT_TRUE(Finite(CamPos()));
    ctl->SetDistanceToSure(6);
    EXPECT_NEAR(Distance(), 6.0f, 1e-4f);
    actortest::ExpectNear((CamPos() - ctl->CameraCentre()).normalized(), direction, 1e-4f);
}

// Zero, negative and tiny distances are raised to EPSILON, while NaN and infinity are ignored.
// Near shows that an ordinary small distance passes unchanged.
INSTANTIATE_TEST_SUITE_P(Table, SureDistanceOutsideInput,
                         ::testing::Values(SureCase{"Zero", 0, QM::CameraZoomBase::EPSILON},
                                           SureCase{"Negative", -3, QM::CameraZoomBase::EPSILON},
                                           SureCase{"Tiny", 1e-30f, QM::CameraZoomBase::EPSILON},
                                           SureCase{"NaN", kNaN, kNaN}, SureCase{"Endless", kInf, kNaN},
                                           SureCase{"Near", 0.5f, 0.5f}),
                         CaseName<SureCase>);

// ---- position smoothing ----

struct SmoothCase {
    const char* name;
    std::function<void(QM::PositionStabilizer&)> feed;
};

class StabilizerOutsideInput : public ::testing::TestWithParam<SmoothCase> {};

// The stabilizer keeps state from step to step, so one NaN taken in would spoil the positions
// after it. The test feeds the bad value between two good inputs and then lets it walk to the
// second.
TEST_P(StabilizerOutsideInput, IsIgnoredAndTheNextTargetIsStillReached) {
    qmtest::LogCapture capture;
    auto param = std::make_shared<QM::PositionStabilizerParameter>();
    param->forwardAcceleration = 50;
    param->tangentialAcceleration = 50;
    QM::PositionStabilizer s(param);
    // The first input starts the smoothing at that position, so the bad value meets an object that
    // is already running.
    s.InputPosition({0, 0, 0}, {1, 0, 0}, 5);
    GetParam().feed(s);
    EXPECT_TRUE(Finite(s.UpdateToTarget(0.1f)));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "[PositionStabilizer]"));

    s.InputPosition({2, 0, 1}, {1, 0, 0}, 5);
    Vector3 p;
    // 200 steps of 0.05 s make up the 10 s.
    for (int i = 0; i < 200; ++i) p = s.UpdateToTarget(0.05f);
    ASSERT_TRUE(Finite(p));
    // The steered approach circles in on the target; it is near it long before 10 s.
    EXPECT_LT(Vector3::Distance(p, {2, 0, 1}), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StabilizerOutsideInput,
    ::testing::Values(SmoothCase{"NaNPosition", [](auto& s) { s.InputPosition({kNaN, 0, 0}, {1, 0, 0}, 5); }},
                      SmoothCase{"NaNForward", [](auto& s) { s.InputPosition({1, 0, 0}, {0, kNaN, 1}, 5); }},
                      SmoothCase{"NaNSpeed", [](auto& s) { s.InputPosition({1, 0, 0}, {1, 0, 0}, kNaN); }},
                      SmoothCase{"EndlessSpeed", [](auto& s) { s.InputPosition({1, 0, 0}, {1, 0, 0}, kInf); }},
                      SmoothCase{"NaNStepTime",
                                 [](auto& s) {
                                     // The input is good here; only the step time that follows is
                                     // bad.
                                     s.InputPosition({1, 0, 0}, {1, 0, 0}, 5);
                                     s.UpdateToTarget(kNaN);
                                 }},
                      SmoothCase{"NaNReset", [](auto& s) { s.ResetPosition({0, kNaN, 0}); }}),
    CaseName<SmoothCase>);

// A refused first input must not count as the first. The next good one then starts the smoothing
// and is taken over exactly, without being approached, hence the comparison without a tolerance.
TEST(StabilizerOutsideInputFirst, ANaNFirstInputDoesNotStart) {
    QM::PositionStabilizer s(std::make_shared<QM::PositionStabilizerParameter>());
    s.InputPosition({kNaN, 0, 0}, {1, 0, 0}, 5);
    EXPECT_FALSE(s.IsStarted());
    s.InputPosition({1, 2, 3}, {1, 0, 0}, 5);
    EXPECT_EQ(s.UpdateToTarget(0.1f), Vector3(1, 2, 3));
}

// ---- Bezier sampling ----

struct BezierCase {
    const char* name;
    float time;
    std::size_t samples;
};

class BezierOutsideInput : public ::testing::TestWithParam<BezierCase> {};

// The curve is sampled ten times per second plus one for the starting point: 10000 s give 10000 *
// 10 + 1 = 100001 points. 10001 s would need 100011, which is over the bound, and the answer is an
// empty path, not a shortened one.
TEST_P(BezierOutsideInput, SampleCountIsBounded) {
    const std::vector<Vector3> points{{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    const auto path = QM::AnimExtension::GetBezierPath(points, GetParam().time, {});
    EXPECT_EQ(path.size(), GetParam().samples);
    // A path that is not empty ends on the last control point.
    if (!path.empty()) actortest::ExpectNear(path.back(), {2, 0, 0});
}

// 1e30 and the largest float do not fit an integer, and converting such a float is undefined in
// C++, so they have to be turned down before a sample count is made from them.
INSTANTIATE_TEST_SUITE_P(Table, BezierOutsideInput,
                         ::testing::Values(BezierCase{"TenThousandSeconds", 10000, 100001},
                                           BezierCase{"BeyondTheBound", 10001, 0},
                                           BezierCase{"BeyondTheIntegerRange", 1e30f, 0},
                                           BezierCase{"LargestFloat", std::numeric_limits<float>::max(), 0},
                                           BezierCase{"Endless", kInf, 0}, BezierCase{"NaN", kNaN, 0},
                                           BezierCase{"Negative", -1, 0}),
                         CaseName<BezierCase>);

}  // namespace
