// The skill-aim stick and its indicator, the model viewer's input, position smoothing and
// following.

#include <cmath>

#include <gtest/gtest.h>

#include "actor_test.h"
#include "actors/hero_input_controller.h"
#include "actors/look_on_model_controller.h"
#include "actors/play_fight_joystick.h"
#include "actors/position_stabilizer.h"
#include "engine/ui/image.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"

namespace actortest {
namespace {

using engine::Vector2;
using engine::Vector3;
using QM::PlayFightJoystick;
using QM::PlayFightJoystickController;
using QM::PositionStabilizer;
using QM::PositionStabilizerParameter;

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---- aim stick ----

class AimStickTest : public ActorTest {
  protected:
    // The background is 200 wide, which gives the stick a radius of 100, and with a skillDistance
    // of 8 each unit of deflection is worth 0.08 in the report.
    void SetUp() override {
        ActorTest::SetUp();
        ui = qmtest::UiScene::Create();
        auto* rect = ui.Element("fight_joystick", {200, 200}, {0, 0});
        rect->gameObject()->AddComponent<engine::Image>();
        auto* thumb = ui.Element("thumb", {40, 40}, {0, 0}, rect->gameObject());
        stick = rect->gameObject()->AddComponent<PlayFightJoystick>();
        stick->thumb = thumb;
        stick->skillDistance = 8;
        stick->onMove.AddListener([this](Vector2 v) { reported = v; });
    }
    // A real drag through the event system from the stick's centre (screen (640, 360)).
    void Drag(Vector2 by) {
        // Each pointer event gets its own frame, so press, move and release are handled
        // separately. The offset is measured from the press point, which is the stick's centre
        // here.
        const Vector2 c{640, 360};
        ui.events->PointerDown(c);
        StepFrames(1);
        ui.events->PointerMove(c + by);
        StepFrames(1);
        ui.events->PointerUp(c + by);
        StepFrames(1);
    }
    qmtest::UiScene ui;
    PlayFightJoystick* stick = nullptr;
    Vector2 reported{-1, -1};
};

// The pull of 150 is cut to the radius of 100, and 100 / 100 * 8 gives the reported 8. The
// position is read after the release, so letting go does not recentre the thumb.
TEST_F(AimStickTest, FullDeflectionIsClampedToTheRadiusAndReportsTheSkillRange) {
    StepFrames(1);
    EXPECT_EQ(stick->BackRadius(), 100);
    Drag({150, 0});
    EXPECT_EQ(stick->ThumbPosition(), Vector2(100, 0));
    EXPECT_NEAR(reported.x, 8, 1e-4);
    EXPECT_NEAR(reported.y, 0, 1e-4);
}

// Uses a negative component because only that tells rounding down from truncation: -3.2 becomes
// -4, where dropping the fraction would give -3. OnDrag is called directly, so the pointer
// positions are exact.
TEST_F(AimStickTest, ThumbComponentsRoundDown) {
    StepFrames(1);
    engine::PointerEventData e;
    e.pressPosition = {0, 0};
    e.position = {10.7f, -3.2f};
    stick->OnDrag(e);
    EXPECT_EQ(stick->ThumbPosition(), Vector2(10, -4));
}

// With the flag set, the drag to -80 leaves the thumb at 50. The report is then reset to a value
// the stick would not send, and one frame without any pointer event brings back 50 / 100 * 8 = 4,
// which shows that the stick reports while idle too.
TEST_F(AimStickTest, NoReturnThumbKeepsItsPlaceButIsStillReported) {
    StepFrames(1);
    Drag({50, 0});
    stick->SetIsNoReturnThumb(true);
    Drag({-80, 0});
    EXPECT_EQ(stick->ThumbPosition(), Vector2(50, 0));
    reported = {-1, -1};
    StepFrames(1);
    EXPECT_NEAR(reported.x, 4, 1e-4);
}

// Scaling the deflection by a radius of 0 would divide by zero, and the resulting NaN would reach
// every onMove listener. The stick has to give a plain zero instead.
TEST_F(AimStickTest, ZeroRadiusStickStaysCentredAndReportsZero) {
    stick->radiusBase = PlayFightJoystick::RadiusBase::UserDefined;
    stick->radiusBaseValue = 0;
    StepFrames(1);
    Drag({30, 40});
    EXPECT_EQ(stick->ThumbPosition(), Vector2(0, 0));
    EXPECT_TRUE(std::isfinite(reported.x) && std::isfinite(reported.y));
    EXPECT_EQ(reported, Vector2(0, 0));
}

class IndicatorTest : public AimStickTest {
  protected:
    // The camera's yaw of 90 turns stick-forward into world +x, so the expected targets grow in x
    // from the player's 3 while z stays 4. The indicator is never handed the player or the camera;
    // both exist before its first frame.
    void SetUp() override {
        AimStickTest::SetUp();
        player = engine::GameObject::Create("mainPlayer");
        player->transform()->SetPosition({3, 0, 4});
        auto* cam = engine::GameObject::Create("MainCamera");
        cam->transform()->SetRotation(engine::Quaternion::Euler(30, 90, 0));  // heading +x
        indicator = engine::GameObject::Create("indicator")->AddComponent<PlayFightJoystickController>();
        indicator->vctOffsetY = {0, 0.1f, 0};
        StepFrames(1);
    }
    engine::GameObject* player = nullptr;
    PlayFightJoystickController* indicator = nullptr;
};

TEST_F(IndicatorTest, RangeMarkerRestsAtTheStartOffsetAndFollowsTheStick) {
    indicator->type = 1;
    indicator->distance = 2;
    indicator->UpdataEffect();
    EXPECT_EQ(indicator->transform()->localScale(), Vector3(2, 2, 2));
    // The start offset moves only the marker, from x 3 to 4, while the stick's own value stays at
    // zero.
    stick->SetStartOffsetPos({1, 0, 0});
    EXPECT_EQ(reported, Vector2(0, 0));
    StepFrames(1);
    ExpectNear(indicator->GetTargetPosition(), {4, 0.1f, 4});
    // The drag replaces the start offset rather than adding to it: the result is 3 + 8 = 11, not
    // 12.
    Drag({0, 100});  // full deflection forward: 8 along the camera heading, scaled 2
    ExpectNear(indicator->GetTargetPosition(), {3 + 8, 0.1f, 4}, 1e-3f);
}

// With distance 0 even a full deflection has no effect: the target stays at the player's position
// plus the 0.1 height offset. The finite check comes first so that a NaN is reported as such.
TEST_F(IndicatorTest, ZeroDistanceRangeMarkerRestsOnThePlayerWithoutNaN) {
    indicator->type = 1;
    indicator->distance = 0;
    indicator->UpdataEffect();
    Drag({0, 100});
    EXPECT_TRUE(Finite(indicator->GetTargetPosition()));
    ExpectNear(indicator->GetTargetPosition(), {3, 0.1f, 4});
}

// For type 2 the head takes the last unit of the length: distance 5 puts it at z 4 and stretches
// the body to 4. Unlike the range marker, the indicator itself stays on the player and only turns,
// here to yaw 90, towards the target at x 11.
TEST_F(IndicatorTest, PointIndicatorFacesTheAimedPoint) {
    auto* head = engine::GameObject::Create("head");
    auto* body = engine::GameObject::Create("body");
    indicator->head = head;
    indicator->body = body;
    indicator->type = 2;
    indicator->distance = 5;
    indicator->UpdataEffect();
    ExpectNear(head->transform()->localPosition(), {0, 0, 4});
    ExpectNear(body->transform()->localScale(), {4, 1, 1});
    Drag({0, 100});
    ExpectNear(indicator->GetTargetPosition(), {3 + 8, 0.1f, 4}, 1e-3f);
    ExpectNear(indicator->transform()->position(), {3, 0.1f, 4});
    EXPECT_NEAR(indicator->transform()->eulerAngles().y, 90, 0.1f);
    indicator->type = 7;  // others place like a point indicator; the effect update leaves them
    // If the effect update handled this type, a distance of 9 would stretch the body to 8; the
    // unchanged 4 shows that it does not.
    indicator->distance = 9;
    indicator->UpdataEffect();
    ExpectNear(body->transform()->localScale(), {4, 1, 1});
}

// ---- model viewer ----

TEST_F(ActorTest, ModelViewerSpinsTheModelUnderRotatePadDrags) {
    auto* canvas = engine::GameObject::Create(QM::kTouchInputCanvasName);
    auto* hub = canvas->AddComponent<QM::HeroInputController>();
    auto* model = engine::GameObject::Create("model");
    auto* viewer = engine::GameObject::Create("viewer")->AddComponent<QM::LookOnModelController>();
    StepFrames(1);
    // A drag that arrives before a model is set must pass without effect, since the pad can move
    // at any time.
    hub->RotatePadMove({10, 50});  // no object yet
    viewer->SetRotateGameObject(model);
    hub->RotatePadMove({10, 50});  // spinning off
    EXPECT_NEAR(model->transform()->eulerAngles().y, 0, 1e-3);
    viewer->SetGameObjectRotateEnabled(true);
    viewer->SetRotateSpeed(2);
    // Only the horizontal part counts, and it turns the model the opposite way: 10 * 2 = 20
    // degrees back from 0 reads as 340. The vertical 50 is ignored. The negative speed below turns
    // it the same 20 degrees forward again.
    hub->RotatePadMove({10, 50});
    EXPECT_NEAR(model->transform()->eulerAngles().y, 340, 1e-2);
    viewer->SetRotateSpeed(-2);
    hub->RotatePadMove({10, 50});
    EXPECT_NEAR(model->transform()->eulerAngles().y, 0, 1e-2f);
}

// ---- smoothing ----

TEST(PositionStabilizerTest, FirstInputNeverMovesOnItsOwnAndCloseTargetsAreTakenAtOnce) {
    auto param = std::make_shared<PositionStabilizerParameter>();
    PositionStabilizer s(param);
    s.InputPosition({1, 0, 1}, {0, 0, 1}, 5);
    EXPECT_TRUE(s.IsStarted());
    EXPECT_EQ(s.UpdateToTarget(0.1f), Vector3(1, 0, 1));
    s.InputPosition({1, 0, 1.005f}, {0, 0, 1}, 5);
    EXPECT_EQ(s.UpdateToTarget(0.1f), Vector3(1, 0, 1.005f));
}

// The limit of 100 is given to the other stabilizer last, so if it were kept in the shared
// parameters it would also raise this one's. The acceleration of 100 allows a speed of 10 after
// 0.1 s, so the own limit of 5 decides the step: 5 * 0.1 = 0.5.
TEST(PositionStabilizerTest, SharedParametersKeepEachStabilizersOwnSpeed) {
    auto param = std::make_shared<PositionStabilizerParameter>();
    param->forwardAcceleration = 100;
    PositionStabilizer slow(param), fast(param);
    slow.InputPosition({0, 0, 0}, {1, 0, 0}, 5);
    slow.InputPosition({10, 0, 0}, {1, 0, 0}, 5);
    fast.InputPosition({0, 0, 0}, {1, 0, 0}, 100);
    const Vector3 p = slow.UpdateToTarget(0.1f);
    EXPECT_NEAR(p.x, 0.5f, 1e-4);
    EXPECT_EQ(slow.maxSpeed(), 5);
}

// In the first case speed 10 for a whole second would run far past the target at 0.5, and a second
// update must not creep on. In the second the target lies behind the movement direction, and the
// position holds at 0 instead of backing up.
TEST(PositionStabilizerTest, StepNeverOvershootsNorMovesBackward) {
    auto param = std::make_shared<PositionStabilizerParameter>();
    PositionStabilizer past(param);
    past.InputPosition({0, 0, 0}, {1, 0, 0}, 10);
    past.InputPosition({0.5f, 0, 0}, {1, 0, 0}, 10);
    EXPECT_NEAR(past.UpdateToTarget(1.0f).x, 0.5f, 1e-4);  // level with the target, not 10
    EXPECT_FALSE(past.UpdateToTarget(1.0f).x > 0.5f);
    PositionStabilizer away(param);
    away.InputPosition({0, 0, 0}, {-1, 0, 0}, 5);
    away.InputPosition({10, 0, 0}, {-1, 0, 0}, 5);
    EXPECT_EQ(away.UpdateToTarget(0.1f), Vector3(0, 0, 0));
}

// Zero direction, zero speed and no close distance together remove what would normally keep the
// divisors above zero. The last input goes back to the starting point, to cover a target that may
// coincide with the current position.
TEST(PositionStabilizerTest, ZeroSpeedAndZeroCloseDistanceStayFinite) {
    auto param = std::make_shared<PositionStabilizerParameter>();
    param->closeDistance = 0;
    PositionStabilizer s(param);
    s.InputPosition({0, 0, 0}, {0, 0, 0}, 0);
    s.InputPosition({3, 0, 0}, {0, 0, 0}, 0);
    EXPECT_TRUE(Finite(s.UpdateToTarget(0.1f)));
    s.InputPosition({0, 0, 0}, {0, 0, 0}, 0);
    EXPECT_TRUE(Finite(s.UpdateToTarget(0.1f)));
}

TEST(PositionStabilizerTest, StoppedStabilizerApproachesInAStraightLineAndDisabledFollowsInputs) {
    auto param = std::make_shared<PositionStabilizerParameter>();
    PositionStabilizer s(param);
    s.InputPosition({0, 0, 0}, {0, 0, 1}, 4);
    s.InputPosition({10, 0, 0}, {0, 0, 1}, 4);
    // After Stop the direction of the inputs no longer matters: the step goes straight along x to
    // the target although the inputs face +z. It covers 10 * 0.1 = 1, more than the given speed of
    // 4 would allow.
    s.Stop();
    ExpectNear(s.UpdateToTarget(0.1f), {1, 0, 0});  // 10 per second: the lower bound wins
    // Disabled, the stabilizer hands back the input unchanged, here a jump of about 9 units in one
    // update.
    s.SetEnable(false);
    s.InputPosition({7, 0, 7}, {0, 0, 1}, 4);
    EXPECT_EQ(s.UpdateToTarget(0.1f), Vector3(7, 0, 7));
}

TEST_F(ActorTest, SyncManagerFollowsTheLatestTargetAndDropsDestroyedOnes) {
    qmtest::LogCapture logs;
    auto* mgr = engine::GameObject::Create("sync")->AddComponent<QM::PositionSyncMgr>();
    StepFrames(1);
    EXPECT_FALSE(mgr->enabled());
    auto* src = engine::GameObject::Create("src");
    auto* a = engine::GameObject::Create("a");
    auto* b = engine::GameObject::Create("b");
    auto* c = engine::GameObject::Create("c");
    a->transform()->SetPosition({1, 0, 0});
    b->transform()->SetPosition({2, 0, 0});
    mgr->StartSyncPos(src->transform(), a->transform());
    // A source has one target at a time, so this call replaces a with b. Two pairs remain, src to
    // b and c to b, and destroying b therefore removes both, which is the count of 2 in the log.
    mgr->StartSyncPos(src->transform(), b->transform());
    mgr->StartSyncPos(c->transform(), b->transform());
    EXPECT_TRUE(mgr->enabled());
    StepFrames(1);
    ExpectNear(src->transform()->position(), {2, 0, 0});
    // Destroyed at once, so the target is already gone when the manager next runs.
    engine::Object::DestroyImmediate(b);
    StepFrames(1);
    EXPECT_EQ(mgr->count(), 0);
    EXPECT_TRUE(logs.Contains("remove invalid position sync transform count:2"));
    // Dropping the last pairs does not switch the manager off within that same frame.
    EXPECT_TRUE(mgr->enabled());
    mgr->StartSyncPos(nullptr, a->transform());
    EXPECT_TRUE(logs.Contains("start sync object failed on source not exist"));
}

}  // namespace
}  // namespace actortest
