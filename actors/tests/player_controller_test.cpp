// The player motor and the touch input hub, driven through injected fingers on the real controls
// frame by frame on the fixture level.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "actor_test.h"
#include "actors/hero_input_controller.h"
#include "actors/player_controller.h"
#include "actors/small_behaviours.h"
#include "engine/core/template.h"
#include "engine/input/touch.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_components.h"
#include "testing/ui_scene.h"

namespace actortest {
namespace {

using engine::Touch;
using engine::Vector2;
using engine::Vector3;
using QM::HeroInputController;
using QM::MovingStatus;
using QM::PlayerController;

// The touch-input canvas: the joystick (radius 100, centred at screen (240, 160)) inside its
// touch area, a camera touch pad over the right half wired to the hub as the scene would.
struct TouchRig {
    qmtest::UiScene ui;
    HeroInputController* hub = nullptr;
    engine::VirtualJoystick* stick = nullptr;
    engine::TouchPad* pad = nullptr;
    // The stick's anchored offset (-400, -200) taken from a canvas centre of (640, 360): 640 - 400
    // = 240 and 360 - 200 = 160. Injected fingers use screen coordinates, so a change of the
    // offset in Build has to be repeated here.
    static constexpr Vector2 kStick{240, 160};

    // The listeners capture this, so the rig must stay at one address while the stick and the pad
    // can still raise events; HubTest holds it as a member. The camera pad is 600 wide about x 640
    // + 340 = 980 and covers 680 to 1280, clear of the joystick area, which ends at 240 + 200 =
    // 440. A finger at x 800 therefore belongs to the pad and one at (240, 200) to the stick.
    void Build() {
        ui = qmtest::UiScene::Create();
        ui.canvasObject->SetName(QM::kTouchInputCanvasName);
        ui.canvasObject->AddComponent<engine::GestureKitDriver>();
        auto* area = ui.Element("Joystick area", {400, 400}, {-400, -200});
        auto* joy = ui.Element("Joystick", {200, 200}, {-400, -200});
        ui.Element("RotateTouchPad", {300, 300}, {0, 0});
        auto* padRect = ui.Element("CameraPad", {600, 720}, {340, 0});
        stick = joy->gameObject()->AddComponent<engine::VirtualJoystick>();
        stick->area = engine::Ref<engine::RectTransform>(area);
        pad = padRect->gameObject()->AddComponent<engine::TouchPad>();
        hub = ui.canvasObject->AddComponent<HeroInputController>();
        stick->onMoveStart.AddListener([this] { hub->JoystickMoveStart(); });
        stick->onMove.AddListener([this](Vector2 v) { hub->JoystickMove(v); });
        stick->onMoveEnd.AddListener([this] { hub->JoystickMoveEnd(); });
        pad->onTouchStart.AddListener([this] { hub->TouchPadMoveStart(); });
        pad->onTouchMove.AddListener([this](Vector2 v) { hub->TouchPadMove(v); });
        pad->onTouchUp.AddListener([this] { hub->TouchPadMoveEnd(); });
        pad->onTap.AddListener([this](const engine::Gesture& g) { hub->TouchPadTap(g); });
    }
};

// Turns the hub's events into one ordered list of strings. The listeners keep a pointer to the
// log, so it must not move or go away while the hub can raise events.
struct HubLog {
    std::vector<std::string> events;
    void Attach(HeroInputController& h) {
        h.onJoystickMoveStart->AddListener([this] { events.push_back("joy start"); });
        h.onJoystickMoveEnd->AddListener([this] { events.push_back("joy end"); });
        h.onTouchPadMoveStart.AddListener([this] { events.push_back("pad start"); });
        h.onTouchPadMoveEnd.AddListener([this] { events.push_back("pad end"); });
        h.onTouchPadPinchStart.AddListener([this] { events.push_back("pinch start"); });
        h.onTouchPadPinch.AddListener([this](float) { events.push_back("pinch"); });
        h.onTouchPadPinchEnd.AddListener([this] { events.push_back("pinch end"); });
        h.onSceneTap.AddListener([this](Vector2 p) {
            // The coordinates are cut to whole numbers, which lets a test compare the entry as
            // exact text, such as "tap 1000,400".
            events.push_back("tap " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        });
    }
    // Compares whole strings, so counting "pinch" leaves out "pinch start" and "pinch end".
    int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

class HubTest : public ActorTest {
  protected:
    // The rig has to be built before the log can attach to its hub. The single frame afterwards
    // runs before any finger goes down, so a test's first injected touch meets components that
    // have already had a frame.
    void SetUp() override {
        ActorTest::SetUp();
        rig.Build();
        hubLog.Attach(*rig.hub);
        StepFrames(1);
    }
    TouchRig rig;
    HubLog hubLog;
};

// Switching off must itself raise the end of a held stick and leave INVALID behind. That state is
// what makes a later JoystickMoveEnd from the kit raise nothing, so the listeners hear one end and
// not two.
TEST_F(HubTest, SwitchingTheJoystickOffWhileHeldEndsItOnce) {
    int starts = 0;
    rig.hub->onJoystickMoveStart->AddListener([&] {
        // Counted because the state check below sits inside the listener: without the count, a
        // start that was never raised would pass unnoticed.
        ++starts;
        EXPECT_EQ(rig.hub->joystickState(), HeroInputController::EventState::START);
    });
    Touch::InjectBegin(1, {240, 200});
    StepFrames(1);
    EXPECT_EQ(starts, 1);
    // START is visible only during the start event; the first move report arrives in the same
    // frame and has already changed the state to MOVE.
    EXPECT_EQ(rig.hub->joystickState(), HeroInputController::EventState::MOVE);
    rig.hub->SetJoystickEnabled(false);
    EXPECT_EQ(hubLog.Count("joy end"), 1);
    EXPECT_EQ(rig.hub->joystickState(), HeroInputController::EventState::INVALID);
    rig.hub->JoystickMoveEnd();  // the kit's late end
    EXPECT_EQ(hubLog.Count("joy end"), 1);
    EXPECT_FALSE(rig.stick->gameObject()->activeSelf());
}

// The joystick has priority over a pinch. Fingers 2 and 3 close in on the pad while finger 1 holds
// the stick, and nothing may start; once the stick has ended, the same two fingers can open the
// pinch without being lifted first.
TEST_F(HubTest, PinchWhileTheJoystickIsHeldWaitsUntilItEnds) {
    Touch::InjectBegin(1, {240, 200});  // joystick
    StepFrames(1);
    Touch::InjectBegin(2, {800, 300});
    Touch::InjectBegin(3, {900, 300});
    StepFrames(1);
    Touch::InjectMove(2, {780, 300});
    StepFrames(1);
    EXPECT_EQ(hubLog.Count("pinch start"), 0);
    // The release and a further pinch move fall in the same frame, so the hub has to deal with the
    // joystick's end and a moving pinch together.
    Touch::InjectEnd(1);
    Touch::InjectMove(2, {760, 300});
    StepFrames(1);
    EXPECT_EQ(hubLog.Count("joy end"), 1);
    Touch::InjectMove(2, {740, 300});
    StepFrames(1);
    EXPECT_EQ(hubLog.Count("pinch start"), 1);
    Touch::InjectMove(2, {720, 300});
    StepFrames(1);
    EXPECT_EQ(hubLog.Count("pinch"), 1);
    Touch::InjectEnd(3);
    StepFrames(2);
    EXPECT_EQ(hubLog.Count("pinch end"), 1);
}

// Both fingers lie inside the joystick area, which spans x 40 to 440 and y -40 to 360. A pinch
// refused at its start must also end without a notice, so that listeners never see an end that had
// no start.
TEST_F(HubTest, PinchOverTheJoystickAreaIsRefusedAndEndsSilently) {
    rig.stick->SetEnabled(false);  // the area stays active; the stick takes no finger
    Touch::InjectBegin(2, {150, 150});
    Touch::InjectBegin(3, {300, 150});
    StepFrames(1);
    Touch::InjectMove(2, {120, 150});
    StepFrames(1);
    Touch::InjectMove(2, {100, 150});
    StepFrames(1);
    Touch::InjectEnd(3);
    StepFrames(2);
    EXPECT_EQ(hubLog.Count("pinch start"), 0);
    EXPECT_EQ(hubLog.Count("pinch end"), 0);
    // The next pinch is judged afresh.
    Touch::InjectEnd(2);
    // Finger 2 has just been lifted, so fingers 4 and 5 are the only ones down and form a new
    // pinch over the camera pad. It must start although the previous one was refused.
    Touch::InjectBegin(4, {800, 300});
    Touch::InjectBegin(5, {900, 300});
    StepFrames(1);
    Touch::InjectMove(4, {700, 300});
    StepFrames(1);
    EXPECT_EQ(hubLog.Count("pinch start"), 1);
}

// The hub already listens for pinches after SetUp, so enabling them again must leave the kit's
// listener count at base. Disabling removes two listeners and closes the open pinch while both
// fingers are still down.
TEST_F(HubTest, PinchSubscribesOnceAndSwitchingOffEndsAnOpenPinch) {
    const int base = engine::GestureKit::ListenerCount();
    rig.hub->SetPinchEnabled(true);
    EXPECT_EQ(engine::GestureKit::ListenerCount(), base);
    Touch::InjectBegin(4, {800, 300});
    Touch::InjectBegin(5, {900, 300});
    StepFrames(1);
    Touch::InjectMove(4, {700, 300});
    StepFrames(1);
    rig.hub->SetPinchEnabled(false);
    EXPECT_EQ(hubLog.Count("pinch end"), 1);
    EXPECT_EQ(engine::GestureKit::ListenerCount(), base - 2);
}

// The first tap also passes through the pad's start and end, one each. After scene taps are
// switched off the same gesture is repeated at the same point, and the tap count must stay at one.
TEST_F(HubTest, TapsAreForwardedOnlyWhileSceneTapsAreOn) {
    Touch::InjectBegin(7, {1000, 400});
    StepFrames(1);
    Touch::InjectEnd(7);
    StepFrames(1);
    EXPECT_EQ(hubLog.Count("tap 1000,400"), 1);
    EXPECT_EQ(hubLog.Count("pad start"), 1);
    EXPECT_EQ(hubLog.Count("pad end"), 1);
    rig.hub->SetSceneTapEnabeld(false);
    Touch::InjectBegin(7, {1000, 400});
    StepFrames(1);
    Touch::InjectEnd(7);
    StepFrames(1);
    EXPECT_EQ(hubLog.Count("tap 1000,400"), 1);
    int rotates = 0;
    rig.hub->onRotatePadMove.AddListener([&](Vector2) { ++rotates; });
    rig.hub->RotatePadMove({1, 0});  // raised even with the rotate pad switched off
    EXPECT_EQ(rotates, 1);
}

// The touch canvas as a scene template carries it: the hub names its stick, and injected fingers
// on the stick reach the hub's joystick events with no wiring in code.
constexpr const char* kTouchCanvasTemplate = R"({"name": "TouchInputCanvas", "position": [640, 360, 0],
    "components": [{"type": "UI.RectTransform", "fields": {"sizeDelta": [1280, 720]}}, {"type": "UI.Canvas"},
                   {"type": "QM.HeroInputController", "fields": {"joystickControl": "Joystick"}}],
    "children": [
      {"name": "Joystick area", "components": [
        {"type": "UI.RectTransform", "fields": {"sizeDelta": [400, 400], "anchoredPosition": [-400, -200]}}]},
      {"name": "Joystick", "components": [
        {"type": "UI.RectTransform", "fields": {"sizeDelta": [200, 200], "anchoredPosition": [-400, -200]}},
        {"type": "Engine.VirtualJoystick", "fields": {"area": "Joystick area", "radius": 50}}]}]})";

class TemplateHubTest : public ActorTest {
  protected:
    // Both registrations come before the template is instantiated, since it names its components
    // by type strings. A failed ASSERT here makes the framework skip the test body, so the tests
    // can use canvas, hub and stick without null checks.
    void SetUp() override {
        ActorTest::SetUp();
        engine::RegisterUiComponents();
        QM::RegisterActorComponents();
        canvas = engine::InstantiateFromText(kTouchCanvasTemplate);
        ASSERT_NE(canvas, nullptr);
        hub = canvas->GetComponent<HeroInputController>();
        ASSERT_NE(hub, nullptr);
        stick = canvas->transform()->Find("Joystick")->gameObject()->GetComponent<engine::VirtualJoystick>();
        ASSERT_NE(stick, nullptr);
        hub->onJoystickMoveStart->AddListener([this] { events.push_back("start"); });
        hub->onJoystickMove.AddListener([this](Vector2 v) { moves.push_back(v); });
        hub->onJoystickMoveEnd->AddListener([this] { events.push_back("end"); });
        StepFrames(1);
    }
    engine::GameObject* canvas = nullptr;
    HeroInputController* hub = nullptr;
    engine::VirtualJoystick* stick = nullptr;
    std::vector<std::string> events;
    std::vector<Vector2> moves;
};

// The template's radius of 50 sets the scale, not the 200 wide rectangle: 25 / 50 gives 0.5, and
// 100 / 50 = 2 is clamped to 1. An ordinary release leaves the hub in END, unlike switching the
// joystick off, which leaves INVALID.
TEST_F(TemplateHubTest, FingersOnTheTemplateStickReachTheHub) {
    EXPECT_EQ(stick->radius, 50);
    EXPECT_EQ(stick->area.get(), engine::GetRect(canvas->transform()->Find("Joystick area")->gameObject()));
    Touch::InjectBegin(1, {240 + 25, 160});  // half way to the right of the stick's centre
    StepFrames(1);
    Touch::InjectMove(1, {240, 160 + 100});  // beyond the radius: clamped to full up
    StepFrames(1);
    Touch::InjectEnd(1);
    StepFrames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[0].x, 0.5f, 1e-5f);
    EXPECT_NEAR(moves[1].y, 1.0f, 1e-5f);
    EXPECT_EQ(hub->joystickState(), HeroInputController::EventState::END);
}

// The stick outlives a hub destroyed at once: its fingers must no longer reach the hub.
TEST_F(TemplateHubTest, StickOutlivingTheHubCallsNothing) {
    // Destroyed at once, before the stick raises anything, so a listener still bound to the hub
    // would run on a dead object with the next touch.
    engine::Object::DestroyImmediate(hub);
    StepFrames(1);
    int stickMoves = 0;
    stick->onMove.AddListener([&](Vector2) { ++stickMoves; });
    Touch::InjectBegin(1, {240, 160 + 40});
    StepFrames(2);
    Touch::InjectEnd(1);
    StepFrames(1);
    // A finger that stays still is reported again every frame, hence two moves for two frames. The
    // count shows that the stick went on working and that the empty event list is not just an idle
    // stick.
    EXPECT_EQ(stickMoves, 2);
    EXPECT_TRUE(events.empty());
}

// ---- the motor ----

class MotorTest : public HubTest {
  protected:
    // Puts a player at the given point with the agent and move controller added before the motor,
    // and runs one frame so that the components have started. At run speed 6 and 30 frames a
    // second a full stick covers 0.2 units a frame, which the distances in the tests below rely
    // on. The mc member follows the latest player made.
    PlayerController* MakePlayer(Vector3 at, bool enableJump = true) {
        engine::GameObject* go = engine::GameObject::Create("mainPlayer");
        go->transform()->SetPosition(at);
        go->AddComponent<engine::NavMeshAgent>();
        mc = go->AddComponent<QM::MoveControllerWithAgent>();
        log.Attach(*mc);
        auto* p = go->AddComponent<PlayerController>();
        p->SetRunSpeed(6);
        p->SetEnableJump(enableJump);
        StepFrames(1);
        return p;
    }
    // Holds the joystick toward screen direction dir (unit) at full deflection.
    void Hold(Vector2 dir = {0, 1}) {
        // The rig's stick has radius 100, so a unit dir lands exactly on its rim: (0, 1) puts the
        // finger at (240, 260). A zero dir puts it on the centre. Hold already runs one frame, so
        // Hold followed by StepFrames(30) makes 31.
        Touch::InjectBegin(1, TouchRig::kStick + dir * 100);
        StepFrames(1);
    }
    void Release() {
        Touch::InjectEnd(1);
        StepFrames(1);
    }
    Vector3 P(const PlayerController* p) const { return p->transform()->position(); }
    QM::MoveControllerWithAgent* mc = nullptr;
};

// One row of the joystick's status table: the status set beforehand, then the status expected
// after the stick's start and after its end. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and must be unique in the table.
struct StartCase {
    const char* name;
    int status;
    int afterStart;
    int afterEnd;
};

class JoystickStatusTest : public MotorTest, public ::testing::WithParamInterface<StartCase> {};

// Calls the hub directly and runs no frame in between, so only the motor's reaction to the
// joystick events can change the status, not its work per frame.
TEST_P(JoystickStatusTest, StartAndEndFollowTheStatusTable) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0, 0});
    p->SetRunSpeed(0);
    mc->SetMoveStatus(std::make_shared<QM::MovingStatusChangeData>(GetParam().status));
    rig.hub->JoystickMoveStart();
    EXPECT_EQ(mc->Status(), GetParam().afterStart);
    EXPECT_TRUE(p->IsJoystickMoving());
    rig.hub->JoystickMove({0, 1});
    rig.hub->JoystickMoveEnd();
    EXPECT_EQ(mc->Status(), GetParam().afterEnd);
    EXPECT_FALSE(p->IsJoystickMoving());
}

// Walking statuses go to Run and end in Idle, and ridden ones stay within RideRun and RideIdle.
// Zazen does not come back: it ends in Idle. Jump, Interrupt and Collect belong to other actions,
// so neither the start nor the end of the stick may replace them.
INSTANTIATE_TEST_SUITE_P(
    Table, JoystickStatusTest,
    ::testing::Values(StartCase{"Idle", MovingStatus::Idle, MovingStatus::Run, MovingStatus::Idle},
                      StartCase{"Zazen", MovingStatus::Zazen, MovingStatus::Run, MovingStatus::Idle},
                      StartCase{"RideIdle", MovingStatus::RideIdle, MovingStatus::RideRun, MovingStatus::RideIdle},
                      StartCase{"Run", MovingStatus::Run, MovingStatus::Run, MovingStatus::Idle},
                      StartCase{"RideRun", MovingStatus::RideRun, MovingStatus::RideRun, MovingStatus::RideIdle},
                      StartCase{"Jump", MovingStatus::Jump, MovingStatus::Jump, MovingStatus::Jump},
                      StartCase{"Interrupt", MovingStatus::Interrupt, MovingStatus::Interrupt, MovingStatus::Interrupt},
                      StartCase{"Collect", MovingStatus::Collect, MovingStatus::Collect, MovingStatus::Collect}),
    [](const auto& info) { return std::string(info.param.name); });

// The start event leaves Interrupt alone, as the table above has it. The change to Run comes from
// the motor's work per frame while the stick is still held, which is why a frame is run after
// Hold.
TEST_F(MotorTest, InterruptBecomesRunTheFrameAfterAHeldStart) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0, 0});
    p->SetRunSpeed(0);
    mc->SetMoveStatus(std::make_shared<QM::MovingStatusChangeData>(MovingStatus::Interrupt));
    Hold();
    StepFrames(1);
    EXPECT_EQ(mc->Status(), MovingStatus::Run);
}

TEST_F(MotorTest, RunsAlongTheCameraHeadingFollowingTheGround) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0, 0});
    p->SetCameraForward({1, 5, 0});  // camera looks along +x
    // The height part of the heading is dropped, so a camera pitched up or down does not tilt the
    // run.
    EXPECT_EQ(p->cameraForward().y, 0);
    Hold();  // stick up: straight ahead of the camera
    StepFrames(30);
    EXPECT_EQ(mc->Status(), MovingStatus::Run);
    EXPECT_NEAR(P(p).y, 0, 1e-3);
    // 31 frames of 0.2 would reach 6.2, but the wall on this line stops the player near x 4, so
    // the bound lies a little below that.
    EXPECT_GT(P(p).x, 3.5f);
    EXPECT_NEAR(p->transform()->eulerAngles().y, 90, 0.5f);
    Release();
    EXPECT_EQ(mc->Status(), MovingStatus::Idle);
    // Taken after the release frame: from here on the player may not coast.
    const Vector3 rest = P(p);
    StepFrames(3);
    ExpectNear(P(p), rest);
}

struct HeadingCase {
    const char* name;
    Vector3 forward;
};

class CameraHeadingOutsideInput : public MotorTest, public ::testing::WithParamInterface<HeadingCase> {};

// A valid heading is set first, then the bad one, which must be refused as a whole: in NaNX the z
// part is a usable 1, yet the heading stays (1, 0, 0). An infinite part is no better than NaN,
// because normalizing divides infinity by infinity. Once accepted, such a value would spread into
// the rotation and position.
TEST_P(CameraHeadingOutsideInput, IsIgnoredAndTheRunKeepsTheLastHeading) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0, 0});
    p->SetCameraForward({1, 0, 0});
    p->SetCameraForward(GetParam().forward);
    ExpectNear(p->cameraForward(), {1, 0, 0});
    Hold();
    StepFrames(30);
    const Vector3 f = p->transform()->forward();
    ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z));
    EXPECT_NEAR(p->transform()->eulerAngles().y, 90, 0.5f);
    EXPECT_GT(P(p).x, 3.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraHeadingOutsideInput,
    ::testing::Values(HeadingCase{"NaNX", {std::numeric_limits<float>::quiet_NaN(), 0, 1}},
                      HeadingCase{"NaNZ", {0, 0, std::numeric_limits<float>::quiet_NaN()}},
                      HeadingCase{"EndlessX", {std::numeric_limits<float>::infinity(), 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// From x 2, 41 frames of 0.2 would reach 10.2. The wall's face is at 4.5 and the player's radius
// is 0.5, so the run has to end at 4.0.
TEST_F(MotorTest, StopsARadiusShortOfTheWall) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({2, 0, 0});
    p->SetCameraForward({1, 0, 0});
    p->transform()->SetRotation(engine::Quaternion::Euler(0, 90, 0));
    Hold();
    StepFrames(40);
    EXPECT_NEAR(P(p).x, 4.5f - 0.5f, 0.05f);
}

// The ledge is 2 high, above the limit of 1 that SetRunJumpMinHeight sets, so leaving it starts a
// drop and not a step down. The lower speed of 3 makes 0.1 a frame.
TEST_F(MotorTest, RunningOffTheLedgeDropsAndLandsInRun) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({-10, 2, 12});
    p->SetRunJumpMinHeight(1);
    p->SetRunSpeed(3);
    Hold();
    bool dropped = false;
    for (int i = 0; i < 60 && mc->Status() != MovingStatus::Idle; ++i) {
        StepFrames(1);
        // Latched, because Run is the status both before the ledge and after the landing; only Run
        // seen after RunJumpDown counts as landed. The loop also gives up on Idle or after 60
        // frames.
        dropped = dropped || mc->Status() == MovingStatus::RunJumpDown;
        if (dropped && mc->Status() == MovingStatus::Run) break;
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(mc->Status(), MovingStatus::Run);
    EXPECT_NEAR(P(p).y, 0, 0.21f);
    EXPECT_GT(P(p).z, 13);
}

TEST_F(MotorTest, WithoutJumpsTheMotorWalksOnTheMeshAndNeverDrops) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({-10, 2, 12}, false);
    p->SetRunJumpMinHeight(1);
    Hold();
    for (int i = 0; i < 30; ++i) {
        StepFrames(1);
        // Checked after each frame and not just at the end, since a drop could start and land
        // again within the 30 frames.
        ASSERT_NE(mc->Status(), MovingStatus::RunJumpDown);
    }
    EXPECT_EQ(mc->Status(), MovingStatus::Run);
}

// With a distance of 0.6 the third frame brings the count exactly onto the limit. That frame must
// raise the notice, and the frames after it, 11 in all, must not raise it again.
TEST_F(MotorTest, RushNoticeIsRaisedOnceWhenTheCountLandsExactlyOnTheDistance) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0, -10});
    int rushes = 0;
    p->OnStartRush = [&] { ++rushes; };
    p->SetStartRushDistance(0.2f * 3);  // exactly three frames of 6 / 30
    p->SetRunSpeed(6.0f);
    Hold();
    StepFrames(10);
    EXPECT_EQ(rushes, 1);
}

// The stick's start is enough for Run, but with no direction the motor must leave the position
// alone and MoveTime at zero.
TEST_F(MotorTest, ZeroJoystickInRunNeitherTurnsNorMoves) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0, 0});
    Hold({0, 0});  // finger on the centre: axis zero, no move event
    StepFrames(5);
    EXPECT_EQ(mc->Status(), MovingStatus::Run);
    ExpectNear(P(p), {0, 0, 0});
    EXPECT_EQ(mc->MoveTime(), 0);
}

// Hold and 14 frames make 15, or 0.5 seconds, in which a full stick covers up to 3 units; distance
// alone does not raise the notice. Three more frames bring the time to 0.6 seconds and the first
// notice.
TEST_F(MotorTest, PositionNoticeNeedsTimeAndDistance) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0, 0});
    int notices = 0;
    float during = 0;
    p->OnPositionChanged = [&](Vector3, Vector3, float, float d) {
        ++notices;
        during = d;
    };
    Hold();
    StepFrames(14);
    EXPECT_EQ(notices, 0);
    StepFrames(3);
    EXPECT_EQ(notices, 1);
    EXPECT_GT(during, 0.5f);
}

// ---- jumps ----

TEST_F(MotorTest, StopJumpRoundsToWholeFrames) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 2, 0});
    // A limit far below the floor keeps the drop-to-edge rule out of the landing.
    p->SetJumpMinHeight(-10);
    EXPECT_NEAR(p->StopJump(), 2.0f / 30, 1e-4);
    EXPECT_EQ(mc->Status(), MovingStatus::VerticalDown);
    StepFrames(2);
    EXPECT_NEAR(P(p).y, 0, 1e-4);
    EXPECT_EQ(mc->Status(), MovingStatus::Idle);
    // At 30 units a second 2.1 units take 2.1 frames, rounded up to 3, or 0.1 seconds. The speed
    // is then lowered to 2.1 / 0.1 = 21, which is 0.7 a frame, so that the landing falls exactly
    // on a frame's end.
    p->MoveToInstant({0, 2.1f, 0});
    EXPECT_NEAR(p->StopJump(), 3.0f / 30, 1e-4);
    StepFrames(1);
    EXPECT_NEAR(P(p).y, 2.1f - 0.7f, 1e-3);  // real speed 21
}

// The landing time comes from dividing by the down speed and by the frame time, and either can be
// zero. With speed 0 the player must be on the floor one frame later; with a frame time of 0 the
// result and the height must still be numbers.
TEST_F(MotorTest, StopJumpOnAPausedFrameOrWithZeroSpeedLandsWithoutNaN) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 2, 0});
    p->SetJumpMinHeight(-10);
    p->SetJumpDownSpeed(0);
    const float t = p->StopJump();
    EXPECT_FALSE(std::isnan(t));
    StepFrames(1);
    EXPECT_FALSE(std::isnan(P(p).y));
    EXPECT_NEAR(P(p).y, 0, 1e-4);
    p->SetJumpDownSpeed(30);
    p->MoveToInstant({0, 2, 0});
    StepFrames(1, 0.0);  // a paused frame: dt 0
    const float t0 = p->StopJump();
    EXPECT_FALSE(std::isnan(t0));
    StepFrames(1);
    EXPECT_FALSE(std::isnan(P(p).y));
}

TEST_F(MotorTest, BelowTheLowestHeightAJumpWithoutHandlerFallsInsteadOfHanging) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0.05f, 30});  // beyond the floor: nothing below
    p->SetJumpMinHeight(0);
    // All parameters other than the two set below stay zero, so the jump has no rise and goes
    // straight into its fall.
    float v[43] = {};
    v[42] = -20;  // downMinSpeed
    v[41] = -10;  // downAccelerate
    p->SetJumpParameters(v);
    ASSERT_TRUE(p->StartJump());
    StepFrames(10);
    EXPECT_LT(P(p).y, 0);
    // With a handler the contract holds: the player is held and told every frame.
    int drops = 0;
    float heldAt = 0;
    p->OnDropToEdge = [&](Vector3) {
        // Keeps the height of the first call; the exact comparison at the end then shows that none
        // of the later frames moved the player.
        if (drops++ == 0) heldAt = P(p).y;
    };
    p->MoveToInstant({0, 0.05f, 30});
    ASSERT_TRUE(p->StartJump());
    StepFrames(10);
    EXPECT_GE(drops, 3);
    EXPECT_GE(heldAt, 0);
    EXPECT_EQ(P(p).y, heldAt);
}

// The argument is how far below the feet to look. At 0.3 above the floor a reach of 0.5 finds it.
// At 0.05 a reach of 0 does not, and the failed check itself puts the player into RunJumpDown.
TEST_F(MotorTest, CheckJumpDownProbesJustBelowTheFeet) {
    ASSERT_NO_FATAL_FAILURE(LoadLevel());
    auto* p = MakePlayer({0, 0.3f, 0});
    EXPECT_TRUE(p->CheckJumpDown(0.5f));
    p->MoveToInstant({0, 0.05f, 0});
    EXPECT_FALSE(p->CheckJumpDown(0));
    EXPECT_EQ(mc->Status(), MovingStatus::RunJumpDown);
}

// ---- swimming ----

// The fixture pool (x, z -20..-12) as a water area whose surface lies 0.3 below the floor, so
// that the floor's edge is a low bank at the water line.
class SwimTest : public MotorTest {
  protected:
    // Plays the part of the scripts: on the swim notice it records the height, sets SwimIdle and
    // moves the player to that height. The pool's weights are half sizes, so -16 plus or minus 4
    // gives -20 to -12. The level is loaded under EXPECT because ASSERT needs a function that
    // returns nothing.
    PlayerController* MakeSwimmer(Vector3 at) {
        EXPECT_NO_FATAL_FAILURE(LoadLevel());
        auto* p = MakePlayer(at);
        p->AddPool({-16, kSurface, -16}, 4, 4, 0, 1);
        p->OnChangeToSwim = [this, p](float h) {
            swimNotices.push_back(h);
            mc->SetMoveStatus(std::make_shared<QM::MovingStatusChangeData>(MovingStatus::SwimIdle));
            p->MoveToInstant({P(p).x, h, P(p).z});
        };
        return p;
    }
    static constexpr float kSurface = -0.3f;
    std::vector<float> swimNotices;
};

// The limit lies between 0.78 and 0.79 below the surface, while the height told is 0.8 below, here
// -0.3 - 0.8 = -1.1. The swimmer is thus placed a little deeper than the limit and not right on
// it.
TEST_F(SwimTest, DeepEnoughWaterIsToldAndTheScriptsSwitchToSwimming) {
    auto* p = MakeSwimmer({-16, kSurface - 0.78f, -16});
    p->SetPoolCheckEnable(true);
    StepFrames(1);
    EXPECT_TRUE(swimNotices.empty());  // 0.78 below the surface is not deep enough
    p->MoveToInstant({-16, kSurface - 0.79f, -16});
    StepFrames(1);
    ASSERT_EQ(swimNotices.size(), 1u);
    EXPECT_NEAR(swimNotices[0], kSurface - 0.8f, 1e-5);
    EXPECT_EQ(mc->Status(), MovingStatus::SwimIdle);
}

// At x -12 the distance from the centre is exactly 4, which counts as outside. The second area
// reaches from -24 to -8 and also holds x -15, but the surface of the first one added is used.
TEST_F(SwimTest, AreaEdgesAreOutsideAndTheFirstAreaAddedDecides) {
    auto* p = MakeSwimmer({-12, -2, -16});  // |u| = weight exactly
    p->FirstCheckWater();
    EXPECT_FALSE(p->isInWaterArea());
    p->AddPool({-16, 5, -16}, 8, 8, 0, 1);
    p->MoveToInstant({-15, -2, -16});
    p->FirstCheckWater();
    EXPECT_TRUE(p->isInWaterArea());
    EXPECT_EQ(p->currentWaterHeight(), kSurface);
    EXPECT_TRUE(swimNotices.empty());  // the check raises nothing
}

TEST_F(SwimTest, SwimmingIntoTheLowBankClimbsOutInRun) {
    auto* p = MakeSwimmer({-14, -2, -16});
    p->SetCameraForward({1, 0, 0});
    p->transform()->SetRotation(engine::Quaternion::Euler(0, 90, 0));
    StepFrames(1);
    ASSERT_EQ(mc->Status(), MovingStatus::SwimIdle);
    const float swimY = P(p).y;
    Hold();
    EXPECT_EQ(mc->Status(), MovingStatus::SwimRun);
    // The height is checked before each step, so the frame that lifts the player from -1.1 onto
    // the bank at 0 is not held to the swimming height.
    for (int i = 0; i < 40 && mc->Status() == MovingStatus::SwimRun; ++i) {
        EXPECT_NEAR(P(p).y, swimY, 1e-4);  // the swimmer's height does not change
        StepFrames(1);
    }
    EXPECT_EQ(mc->Status(), MovingStatus::Run);
    EXPECT_NEAR(P(p).y, 0, 1e-3);
    EXPECT_GT(P(p).x, -12);
}

TEST_F(SwimTest, ReleasingOverDeepWaterKeepsSwimmingInPlace) {
    auto* p = MakeSwimmer({-16, -2, -16});
    StepFrames(1);
    Hold();
    StepFrames(3);
    ASSERT_EQ(mc->Status(), MovingStatus::SwimRun);
    Touch::InjectEnd(1);
    StepFrames(1);
    EXPECT_EQ(mc->Status(), MovingStatus::SwimIdle);
    const Vector3 at = P(p);
    StepFrames(2);
    ExpectNear(P(p), at);
}

// With its areas cleared the player is outside all water, and the next frame must end SwimIdle by
// itself, with no call from the scripts.
TEST_F(SwimTest, LeavingTheWaterAreaEndsSwimming) {
    auto* p = MakeSwimmer({-16, -2, -16});
    StepFrames(1);
    ASSERT_EQ(mc->Status(), MovingStatus::SwimIdle);
    p->ClearPool();
    StepFrames(1);
    EXPECT_EQ(mc->Status(), MovingStatus::Idle);
}

}  // namespace
}  // namespace actortest
