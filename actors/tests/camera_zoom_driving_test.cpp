/*
 * Drives zooming through the whole camera controller, with touch events, direct calls and the
 * screenshot component as input. The modes form a chain from Normal through Photo to Face, and
 * reaching a mode's near end with zoom still pending hands over to the next. Normal moves by the
 * input itself, while Photo and Face run an automatic zoom over several frames. A pinch takes
 * effect in the frames stepped after it, so the tests alternate input and frames and then read
 * mode, distance and pending zoom.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "actors/camera_controller.h"
#include "actors/tests/camera_test.h"
#include "engine/core/transform.h"
#include "platform/take_photo.h"

namespace {

using cameratest::CameraTest;
using cameratest::Record;
using engine::Vector3;
using QM::CameraZoomMode;

// The chain's camera, 3.5 from the centre: just above Normal's switch distance of 3.
class ZoomDrivingTest : public CameraTest {
  protected:
    void SetUp() override {
        // The base set-up reads this flag, so setting it afterwards would leave hub null and the
        // event calls below without an object.
        withHub = true;
        CameraTest::SetUp();
    }
    // Takes the record by value and replaces its distance of 10, keeping whatever else the test
    // changed in it.
    void StartNear(QM::CameraControllerParameters p = Record()) {
        p.defaultDistance = 3.5f;
        Start(p);
        ctl->SetEnableEnsureGround(false);
        ctl->SetPinchEnabled(true);
    }
    // A whole gesture happens within one call, with no frame in between. Positive values zoom in
    // and negative ones zoom out.
    void Pinch(float v) {
        hub->onTouchPadPinchStart.Invoke();
        hub->onTouchPadPinch.Invoke(v);
        hub->onTouchPadPinchEnd.Invoke();
    }
    // Runs frames until the mode is reached or the frames run out.
    bool RunUntil(CameraZoomMode mode, int frames = 120) {
        // The mode is tested before each step, so no frame runs if it is already reached. The
        // frame limit turns a stuck zoom into a failed expectation instead of an endless loop.
        for (int i = 0; i < frames && ctl->CurrentZoomMode() != mode; ++i) StepFrames(1);
        return ctl->CurrentZoomMode() == mode;
    }
};

TEST_F(ZoomDrivingTest, PinchDuringADragEndsItAndBlocksDrags) {
    StartNear();
    hub->onTouchPadMoveStart.Invoke();
    int moves = 0;
    ctl->OnMove.AddListener([&] { ++moves; });
    hub->onTouchPadMove.Invoke(engine::Vector2(1, 0));
    EXPECT_EQ(moves, 1);
    hub->onTouchPadPinchStart.Invoke();
    // This move falls inside the pinch and must not be counted, even though the drag was running
    // when the pinch began.
    hub->onTouchPadMove.Invoke(engine::Vector2(1, 0));
    hub->onTouchPadPinchEnd.Invoke();
    hub->onTouchPadMove.Invoke(engine::Vector2(1, 0));  // the drag ended with the pinch's start
    EXPECT_EQ(moves, 1);
}

TEST_F(ZoomDrivingTest, SwitchingMoveListenersChangesOnlyOnChange) {
    StartNear();
    int moves = 0;
    ctl->OnMove.AddListener([&] { ++moves; });
    ctl->SetMoveEnabled(true);  // no second attachment
    hub->onTouchPadMoveStart.Invoke();
    hub->onTouchPadMove.Invoke(engine::Vector2(1, 0));
    // A listener attached twice would have counted 2 here.
    EXPECT_EQ(moves, 1);
    ctl->SetMoveEnabled(false);
    ctl->SetMoveEnabled(true);  // switching cleared the drag in progress
    hub->onTouchPadMove.Invoke(engine::Vector2(1, 0));
    EXPECT_EQ(moves, 1);
}

TEST_F(ZoomDrivingTest, PhotoModeDragPansWithoutTurning) {
    StartNear();
    ctl->SetIsPhotoMode(true);
    ctl->SetPhotoMoveScale(2);
    const engine::Quaternion before = camObj->transform()->rotation();
    const Vector3 pos = CamPos();
    int moves = 0;
    ctl->OnMove.AddListener([&] { ++moves; });
    hub->onTouchPadMoveStart.Invoke();
    hub->onTouchPadMove.Invoke(engine::Vector2(1, 0));
    EXPECT_EQ(moves, 1);
    // The drag is divided by the move scale: 1 / 2 gives half a unit along the camera's right.
    qmtest::ExpectNear(CamPos(), pos + camObj->transform()->right() * 0.5f);
    EXPECT_EQ(camObj->transform()->rotation(), before);
}

TEST_F(ZoomDrivingTest, PinchInWalksTheChainAndBackOut) {
    StartNear();
    // One frame at 20 a second is 20 / 30 = 0.67, more than the 0.5 between the start at 3.5 and
    // the switch distance of 3.
    Pinch(20);  // 20 a second for one frame: past the switch distance
    StepFrames(1);
    EXPECT_EQ(ctl->CurrentZoomMode(), CameraZoomMode::Photo);  // handed over in the same frame
    // What is left of the pinch survives the hand-over, and it is what starts Photo's own zoom in
    // the following frame.
    EXPECT_GT(ctl->PendingZoom(), 0.0f);
    StepFrames(1);
    auto* photo = dynamic_cast<QM::CameraZoomMode2Disp*>(ctl->CurrentZoom());
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->IsZooming());  // the automatic zoom started on the next frame
    StepFrames(20);
    EXPECT_EQ(photo->ZoomState(), QM::CameraZoomState::ForwardEnd);
    EXPECT_NEAR(Distance(), 2.0f, 0.05f);
    EXPECT_EQ(cam->fieldOfView, 40.0f);
    Pinch(1);
    StepFrames(1);
    EXPECT_EQ(ctl->CurrentZoomMode(), CameraZoomMode::Face);
    // Face's half-second zoom has to be over before the opposite pinch, and 25 frames cover it.
    StepFrames(25);
    Pinch(-1);
    ASSERT_TRUE(RunUntil(CameraZoomMode::Photo, 30));
    StepFrames(2);
    Pinch(-1);
    ASSERT_TRUE(RunUntil(CameraZoomMode::Normal, 40));
    EXPECT_NEAR(Distance(), 3.0f, 0.05f);  // Photo's backward zoom ends at Normal's switch distance
    EXPECT_FALSE(ctl->IsLockRotate());
}

// Sets the camera's pending zoom late in the frame, after the automatic zoom's step has cleared
// it and before the camera's own zoom step.
class PendingInjector : public engine::Component {
  public:
    int executionOrder() const override { return -1; }
    QM::CameraController* ctl = nullptr;
    float value = 0;
    // The call adds to what is pending, so passing the difference leaves exactly value. With 7
    // pending and 7 wanted it adds nothing.
    void LateUpdate() override { ctl->onDsitanceSetting(value - ctl->PendingZoom()); }
};

TEST_F(ZoomDrivingTest, PendingZoomDecaysWhileAnAutomaticZoomRuns) {
    auto p = Record();
    (*p.cameraZoomParams)[1].zoomDuration = 5;  // long enough to watch
    StartNear(p);
    Pinch(20);
    StepFrames(2);
    ASSERT_EQ(ctl->CurrentZoomMode(), CameraZoomMode::Photo);
    auto* injector = engine::GameObject::Create("injector")->AddComponent<PendingInjector>();
    injector->ctl = ctl;
    std::vector<float> seen;
    injector->value = 12;
    for (int i = 0; i < 3; ++i) {
        StepFrames(1);
        seen.push_back(ctl->PendingZoom());
        // The automatic zoom clears the pending value in each frame, so the last result is put
        // back to let the decay go on from it.
        injector->value = seen.back();
    }
    // Each frame takes 5 off towards zero without passing it: 12, 7, 2, then 0 instead of -3. The
    // negative value below ends at 0 in the same way, not at 2.
    EXPECT_EQ(seen, (std::vector<float>{7, 2, 0}));
    injector->value = -3;
    StepFrames(1);
    EXPECT_EQ(ctl->PendingZoom(), 0.0f);
}

TEST_F(ZoomDrivingTest, DriveToAModePassesThroughTheChain) {
    StartNear();
    std::vector<CameraZoomMode> modes;
    ctl->MoveToZoom(CameraZoomMode::Face);
    for (int i = 0; i < 120 && ctl->CurrentZoomMode() != CameraZoomMode::Face; ++i) {
        StepFrames(1);
        // A mode is noted when it differs from the last one. Normal is missing from the expected
        // list because the drive leaves it within the first frame.
        if (modes.empty() || modes.back() != ctl->CurrentZoomMode()) modes.push_back(ctl->CurrentZoomMode());
    }
    EXPECT_EQ(modes, (std::vector<CameraZoomMode>{CameraZoomMode::Photo, CameraZoomMode::Face}));
    StepFrames(30);
    ctl->MoveToZoom(CameraZoomMode::Normal);
    EXPECT_LT(ctl->PendingZoom(), 0.0f);  // -50 from the first step on
    EXPECT_TRUE(RunUntil(CameraZoomMode::Normal, 200));
}

TEST_F(ZoomDrivingTest, DriveToAModeWithoutObjectEnds) {
    auto p = Record();
    // Removing the record before the start leaves Photo as the last link, so the drive has an aim
    // it can never reach.
    p.cameraZoomParams->pop_back();  // no Face
    StartNear(p);
    ctl->MoveToZoom(CameraZoomMode::Face);
    ASSERT_TRUE(RunUntil(CameraZoomMode::Photo));
    StepFrames(40);
    // Stuck at Photo's near end: without the mend the drive would set +50 every frame.
    EXPECT_EQ(ctl->PendingZoom(), 0.0f);
    ctl->OnTouchPadPinch(-1);
    ctl->OnTouchPadPinchEnd();
    EXPECT_TRUE(RunUntil(CameraZoomMode::Normal, 60));  // the player's own zoom works again
}

TEST_F(ZoomDrivingTest, QuitInNormalZoomsOutOnce) {
    StartNear();
    StepFrames(1);  // a frame time to zoom with
    // Quitting in Normal moves the camera within the call itself, as no frame is stepped before
    // the distance is read.
    ctl->QuitZoomMode();
    EXPECT_EQ(ctl->PendingZoom(), 0.0f);
    EXPECT_GT(Distance(), 3.5f);
    auto p = Record();
    (*p.cameraZoomParams)[0].quitDefDistance = 5;
    (*p.cameraZoomParams)[0].quitDefTime = 1;
    StartNear(p);
    const float d = Distance();
    ctl->onDsitanceSetting(3);
    ctl->QuitZoomMode();  // the first mode has no quit move: the pending input only clears
    EXPECT_EQ(ctl->PendingZoom(), 0.0f);
    // Equality is exact on purpose: the quit distance of 5 set for Normal must not move the camera
    // at all.
    EXPECT_EQ(Distance(), d);
}

TEST_F(ZoomDrivingTest, FaceQuitsThroughAnAssignedMoveToNormal) {
    auto p = Record();
    (*p.cameraZoomParams)[2].isToFront = true;
    (*p.cameraZoomParams)[2].quitDefDistance = 6;
    (*p.cameraZoomParams)[2].quitDefTime = 0.5f;
    StartNear(p);
    int outs = 0;
    ctl->SetOutCloseUpModeEvent([&] { ++outs; });
    ctl->MoveToZoom(CameraZoomMode::Face);
    ASSERT_TRUE(RunUntil(CameraZoomMode::Face));
    StepFrames(30);
    // With a quit distance and time set, zooming out of Face goes straight to Normal without
    // stopping in Photo. It then ends at the quit distance of 6 instead of a switch distance.
    Pinch(-1);
    StepFrames(1);
    EXPECT_EQ(ctl->CurrentZoomMode(), CameraZoomMode::Normal);  // two centre changes of -1
    StepFrames(30);
    EXPECT_NEAR(Distance(), 6.0f, 0.05f);
    EXPECT_GE(outs, 1);
    EXPECT_FALSE(ctl->IsLockRotate());
}

TEST_F(ZoomDrivingTest, FlyMoveAndSureDistance) {
    StartNear();
    ctl->TransferToFlyMode(true);
    // The move to the fly distance of 15 takes one second, and 40 frames are 1.33 s.
    StepFrames(40);
    EXPECT_NEAR(Distance(), 15.0f, 0.05f);
    // Drops the distances reported during the fly move, so the last entry must stem from the call
    // below, which acts without a frame.
    zoomed.clear();
    ctl->SetDistanceToSure(6);
    EXPECT_NEAR(Distance(), 6.0f, 1e-4f);
    ASSERT_FALSE(zoomed.empty());
    EXPECT_NEAR(zoomed.back(), 6.0f, 1e-4f);
}

TEST_F(ZoomDrivingTest, TimedDollyMovesItsDistanceExactly) {
    auto p = Record();
    p.defaultDistance = 10;
    Start(p);
    ctl->SetFollowEnabled(false);
    ctl->StartAutoZoom(2, 1);
    // The dolly of 2 takes one second, but four seconds pass. A dolly that ran on would end well
    // below 8.
    StepFrames(40, 0.1);
    EXPECT_NEAR(Distance(), 8.0f, 1e-3f);
    ctl->StopAutoZoom();
}

TEST_F(ZoomDrivingTest, ScreenshotComponentRelaysDistancesBothWays) {
    StartNear();
    auto* photo = camObj->AddComponent<QM::TakePhoto>();
    std::vector<float> changes;
    // The event is static and outlives this test, while the listener writes to a local vector. The
    // id is kept so that it can be detached at the end.
    auto id = QM::TakePhoto::onCameraDistanceChange->AddListener([&](float d) { changes.push_back(d); });
    ctl->SetDistanceToSure(5);
    EXPECT_EQ(photo->NowDistance, 5.0f);
    EXPECT_EQ(changes, (std::vector<float>{5.0f}));
    photo->SetDistance(2);  // nothing attached yet
    EXPECT_EQ(ctl->PendingZoom(), 0.0f);
    ctl->AddListenTakephoto();
    photo->SetDistance(2);
    EXPECT_EQ(ctl->PendingZoom(), 2.0f);
    ctl->RemoveListenTakephoto();
    photo->SetDistance(2);
    // Still 2 and not 4, which shows that the second SetDistance no longer reached the controller.
    EXPECT_EQ(ctl->PendingZoom(), 2.0f);
    QM::TakePhoto::onCameraDistanceChange->RemoveListener(id);
}

}  // namespace
