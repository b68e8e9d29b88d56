/*
 * Steps a camera controller through frames and checks where the camera and the centre it looks at
 * end up. Each test applies a parameter record, either through Start or directly, then moves the
 * player, drives the input handlers or puts walls in the way, steps some frames and reads the
 * positions back. The controller, camera, player and the list of reported zoom distances are
 * shared through the fixture. Where the geometry gives an exact answer it is compared; smoothed
 * motion is held to bounds, and degenerate input to staying finite.
 */
#include "actors/camera_controller.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "actors/tests/camera_test.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"

namespace {

using cameratest::CameraTest;
using cameratest::Record;
using engine::Quaternion;
using engine::Vector3;
using QM::CameraZoomMode;

// False for NaN as well as infinity, the two things a division by a zero time or length leaves
// behind.
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(CameraTest, ImmediateRecordPlacesTheCameraAndSetsClipPlanes) {
    // The second argument places the camera at once; with false it moves there over the record's
    // toDefaultTime.
    ctl->SetControllerParameters(Record(), true);
    EXPECT_EQ(cam->nearClipPlane, 0.3f);
    EXPECT_EQ(cam->farClipPlane, 1000.0f);
    for (int layer = 0; layer < 32; ++layer) EXPECT_EQ(cam->layerCullDistances[layer], layer == 20 ? 1000.0f : 300.0f);
    EXPECT_EQ(cam->fieldOfView, 60.0f);
    EXPECT_EQ(ctl->MinGroundHeight(), 0.25f);
    // 10 from the centre, behind it along -z and 30 degrees above its horizontal plane.
    const Vector3 p = CamPos();
    EXPECT_NEAR(p.magnitude(), 10.0f, 1e-4f);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_LT(p.z, 0.0f);
    // With distance 10 the camera stands at y = 10 x sin 30 = 5 and z = -8.66, and the angle is
    // recovered from those two. It must also look down by the same 30 degrees to face the centre.
    EXPECT_NEAR(std::atan2(p.y, -p.z) * engine::Mathf::Rad2Deg, 30.0f, 1e-3f);
    EXPECT_NEAR(camObj->transform()->eulerAngles().x, 30.0f, 1e-3f);
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_NEAR(zoomed[0], 10.0f, 1e-4f);
}

TEST_F(CameraTest, StraightDownDefaultAngleHasNoTangentToDivide) {
    auto p = Record();
    // At 90 degrees the horizontal part of the offset vanishes, so the height cannot be found from
    // it by a tangent. The full distance goes to y, upward here and downward for -90.
    p.defaultAngle = 90;
    ctl->SetControllerParameters(p, true);
    qmtest::ExpectNear(CamPos(), Vector3(0, 10, 0));
    p.defaultAngle = -90;
    ctl->SetControllerParameters(p, true);
    qmtest::ExpectNear(CamPos(), Vector3(0, -10, 0));
}

TEST_F(CameraTest, ZoomChainIsKeptForTheSameRecordAndLinkedOverMissingModes) {
    auto p = Record();
    ctl->SetControllerParameters(p, true);
    ASSERT_EQ(ctl->zoomInstances.size(), 3u);
    // Copied out so that the later comparisons are made against an object of the first chain.
    const auto normal = ctl->zoomInstances[0];
    EXPECT_EQ(normal->Type(), CameraZoomMode::Normal);
    EXPECT_EQ(normal->NextZoom(), ctl->zoomInstances[1]);
    EXPECT_EQ(ctl->zoomInstances[1]->NextZoom(), ctl->zoomInstances[2]);
    EXPECT_EQ(ctl->zoomInstances[2]->LastZoom(), ctl->zoomInstances[1]);
    ctl->SetControllerParameters(p, false);
    EXPECT_EQ(ctl->zoomInstances[0], normal);  // same record: the same objects, initialised again
    // One changed value is enough to make this another record, and the zoom objects are then built
    // anew.
    p.backSpeed = 5;
    ctl->SetControllerParameters(p, true);
    EXPECT_NE(ctl->zoomInstances[0], normal);

    auto twoModes = Record();
    // Records hold their zoom list through a shared pointer, so a new list is put in place instead
    // of emptying one that another copy might share.
    twoModes.cameraZoomParams = std::make_shared<std::vector<QM::CameraZoomParameters>>();
    twoModes.AddCameraZoomParameters((*p.cameraZoomParams)[0]);
    twoModes.AddCameraZoomParameters((*p.cameraZoomParams)[2]);
    ctl->SetControllerParameters(twoModes, true);
    ASSERT_EQ(ctl->zoomInstances.size(), 2u);
    // With the middle mode absent the two that are left are the ends of the chain, so the first
    // has nothing in front of it and the second nothing behind.
    EXPECT_FALSE(ctl->zoomInstances[0]->CanForward());
    EXPECT_FALSE(ctl->zoomInstances[1]->CanBack());
    EXPECT_EQ(ctl->CurrentZoom(), ctl->zoomInstances[0].get());
}

TEST_F(CameraTest, RecordWithoutZoomListStillFollowsAndZooms) {
    auto p = Record();
    p.cameraZoomParams.reset();
    ctl->SetControllerParameters(p, true);
    ASSERT_NE(ctl->CurrentZoom(), nullptr);  // a default Normal object: the frame reads its height
    ctl->BindPlayer(player);
    player->transform()->SetPosition(Vector3(3, 0, 0));
    ctl->SetPinchEnabled(true);
    ctl->OnTouchPadPinch(-2);
    StepFrames(5);
    EXPECT_GT(ctl->CameraCentre().x, 0.0f);
    EXPECT_TRUE(Finite(CamPos()));
}

TEST_F(CameraTest, GradualRecordWithoutPlayerOrTimeStaysFinite) {
    auto p = Record();
    ctl->SetControllerParameters(p, false);  // no player: no yaw to measure
    EXPECT_TRUE(Finite(CamPos()));
    EXPECT_EQ(ctl->GetCurXZAngle(), 0.0f);
    p.toDefaultTime = 0;
    p.defaultDistance = 7;
    ctl->SetControllerParameters(p, false);  // over no time: placed at once
    EXPECT_NEAR(Distance(), 7.0f, 1e-4f);
    EXPECT_TRUE(Finite(CamPos()));
}

TEST_F(CameraTest, RefreshCentreHeightsPerMode) {
    ctl->SetControllerParameters(Record(), true);
    // Heights are matched to modes by position. There are three modes, so the fourth value, 9.0,
    // must not turn up in any of them.
    ctl->RefreshCameraZoomCentreY({1.1f, 1.2f, 1.3f, 9.0f});
    EXPECT_EQ(ctl->zoomInstances[0]->Params().centreY, 1.1f);
    EXPECT_EQ(ctl->zoomInstances[1]->Params().centreY, 1.2f);
    EXPECT_EQ(ctl->zoomInstances[2]->Params().centreY, 1.3f);
}

TEST_F(CameraTest, FollowingNeverOvershootsAndSurvivesAnEmptyFrame) {
    auto p = Record();
    p.coefficient = 100;
    p.followAccelerateMax = 30;
    Start(p);
    player->transform()->SetPosition(Vector3(2, 0, 0));
    float lastX = ctl->CameraCentre().x;
    float lastSpeed = 0;
    for (int i = 0; i < 40; ++i) {
        StepFrames(1);
        const float x = ctl->CameraCentre().x;
        EXPECT_LE(x, 2.0f + 1e-5f);
        // Speed is worked out from the distance covered per frame. Only its increase is limited
        // below, so the centre may brake as hard as it needs to stop at the player.
        const float speed = (x - lastX) / static_cast<float>(kFrame);
        EXPECT_LE(speed - lastSpeed, 30.0f * static_cast<float>(kFrame) + 1e-3f);  // acceleration capped
        lastSpeed = speed;
        lastX = x;
    }
    EXPECT_NEAR(ctl->CameraCentre().x, 2.0f, 1e-4f);
    player->transform()->SetPosition(Vector3(4, 0, 0));
    // A frame of no length while the target is 2 away: dividing by the frame time would give NaN,
    // which would stay in the smoothed centre. The 60 frames that follow show that it still
    // arrives.
    StepFrames(1, 0.0);
    EXPECT_TRUE(Finite(CamPos()));
    EXPECT_TRUE(Finite(ctl->CameraCentre()));
    StepFrames(60);
    EXPECT_NEAR(ctl->CameraCentre().x, 4.0f, 1e-3f);
}

TEST_F(CameraTest, ImmediateFollowingDoesNotReaim) {
    Start();
    ctl->SetIsFollowImmidiate(true);
    const Quaternion before = camObj->transform()->rotation();
    player->transform()->SetPosition(Vector3(5, 0, 2));
    StepFrames(1);
    qmtest::ExpectNear(ctl->CameraCentre(), Vector3(5, 1.6f, 2));
    // Exact equality is meant: the camera is shifted along with the centre and its rotation is not
    // computed again.
    EXPECT_EQ(camObj->transform()->rotation(), before);
}

TEST_F(CameraTest, LongFrameTurnsAsTheCappedOne) {
    Start();
    // The height is dropped from both directions when they are compared, because a tilted view
    // shows a smaller angle than the turn made about the up axis.
    const Vector3 before = camObj->transform()->forward();
    ctl->OnTouchPadMoveStart();  // no hub: the handlers are driven directly
    ctl->OnTouchPadMove(engine::Vector2(1, 0));
    StepFrames(1, 0.2);
    // 0.05 s x input 1 x top speed 10 (reached at once) = 0.5 degrees about the up axis.
    EXPECT_NEAR(Vector3::Angle(engine::Vector3(before.x, 0, before.z),
                               Vector3(camObj->transform()->forward().x, 0, camObj->transform()->forward().z)),
                0.5f, 0.05f);
}

TEST_F(CameraTest, VerticalTurnStaysWithinItsLimits) {
    Start();
    ctl->OnTouchPadMoveStart();
    for (int i = 0; i < 20; ++i) {
        // Far more input than the range allows, so the angle is stopped by the limit of 60 degrees
        // and not by running out of input.
        ctl->OnTouchPadMove(engine::Vector2(0, -1000));  // upward: the change is -(t x v x speed)
        StepFrames(1);
    }
    const Vector3 offset = CamPos() - ctl->CameraCentre();
    EXPECT_NEAR(Vector3::Angle(offset, Vector3(offset.x, 0, offset.z)), 60.0f, 0.05f);
}

TEST_F(CameraTest, VerticalTurnMovesTheCentreAboutTheRightAxisItself) {
    auto p = Record();
    p.coefficient = 0.5f;
    p.followMinSpeed = 0.5f;
    Start(p);
    ctl->RotateCameraInXZ(45);  // the right axis is no longer a coordinate axis
    player->transform()->SetPosition(Vector3(4, 0, 1));
    StepFrames(1);  // the smoothed centre now lags behind the target centre
    // With following off, the next frame moves the centre through the turn alone.
    ctl->SetFollowEnabled(false);
    const Vector3 target(4, 1.6f, 1);
    const Vector3 c1 = ctl->CameraCentre();
    // The centre must lie well away from the target, since turning it about a point it already
    // sits on would not move it.
    ASSERT_GT((c1 - target).magnitude(), 1.0f);
    const Quaternion r1 = camObj->transform()->rotation();
    ctl->OnTouchPadMoveStart();
    ctl->OnTouchPadMove(engine::Vector2(0, 60));  // a turn of 20 degrees down
    StepFrames(1);
    // The turn in world space that leads from the old rotation to the new one. Applied to the
    // centre's offset from the target, it gives the place the centre must have reached.
    const Quaternion turn = camObj->transform()->rotation() * Quaternion::Inverse(r1);
    qmtest::ExpectNear(ctl->CameraCentre(), target + turn * (c1 - target), 1e-3f);
}

struct BackTurnCase {
    const char* name;
    float yawOff;
    bool alreadyTurning;
    bool turns;
};

class BackTurnTest : public CameraTest, public ::testing::WithParamInterface<BackTurnCase> {};

TEST_P(BackTurnTest, StartsBeyondTheLimitAndEndsWithinTwoDegrees) {
    const BackTurnCase& c = GetParam();
    Start();
    // Without easing at either end the turn runs at full speed, so a single frame is enough to
    // tell turning from standing still.
    ctl->SetAdjustToBackEaseInTime(0);
    ctl->SetAdjustToBackEaseOutAngle(0);
    ctl->SetAdjustToBack(true);
    // Turning the camera by g moves the yaw off the player's back by -g.
    auto setYawOff = [&](float a) { ctl->RotateCameraInXZ(-(a - ctl->GetCurXZAngle())); };
    if (c.alreadyTurning) {
        // Forty degrees is enough to start a turn. The yaw is then overwritten by the case's own
        // value, which leaves a running turn at an angle of our choosing.
        setYawOff(40);
        StepFrames(1);  // a step of the turn is under way
    }
    setYawOff(c.yawOff);
    const float before = ctl->GetCurXZAngle();
    StepFrames(1);
    const float after = ctl->GetCurXZAngle();
    if (c.turns) {
        EXPECT_LT(std::fabs(after), std::fabs(before) - 1.0f);
    } else {
        EXPECT_NEAR(after, before, 1e-3f);
    }
}

// Starting and stopping have different limits: ten degrees off does not start a turn, but one
// under way goes on through ten and ends within two.
INSTANTIATE_TEST_SUITE_P(Cases, BackTurnTest,
                         ::testing::Values(BackTurnCase{"WithinTwoDegreesStays", -1.9f, true, false},
                                           BackTurnCase{"TenDegreesStartsNothing", -10.0f, false, false},
                                           BackTurnCase{"FortyDegreesStarts", -40.0f, false, true},
                                           BackTurnCase{"StartedTurnGoesOnThroughTen", -10.0f, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, PulledInCameraReturnsAtBackSpeed) {
    auto p = Record();
    p.defaultDistance = 8;
    Start(p);
    ctl->SetEnableEnsureGround(false);
    // Moves the camera 5 toward the centre, from 8 down to 3. It returns at 4 per second, so a
    // frame of 0.25 s brings it to 4.
    ctl->ChangeCameraOffset((ctl->CameraCentre() - CamPos()).normalized() * 5);  // now 3 from the centre
    ASSERT_NEAR(Distance(), 3.0f, 1e-4f);
    zoomed.clear();
    StepFrames(1, 0.25);
    EXPECT_NEAR(Distance(), 4.0f, 1e-3f);
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_NEAR(zoomed[0], 4.0f, 1e-3f);
    // Time for 20 units when only 4 are left, so this also shows that the return stops at the
    // record's distance.
    StepFrames(20, 0.25);
    EXPECT_NEAR(Distance(), 8.0f, 1e-3f);
    ctl->ChangeCameraOffset((CamPos() - ctl->CameraCentre()).normalized() * -0.09f);  // short by less than the minimum
    const float held = Distance();
    StepFrames(3, 0.25);
    EXPECT_NEAR(Distance(), held, 1e-4f);
}

TEST_F(CameraTest, WallPullsTheCameraInAndCloseCameraHidesTheModel) {
    Start();
    ctl->SetEnableEnsureGround(false);
    auto* model = engine::GameObject::Create("model");
    model->transform()->SetParent(player->transform(), false);
    auto* skin = model->AddComponent<engine::SkinnedMeshRenderer>();
    const Vector3 dir = (CamPos() - ctl->CameraCentre()).normalized();
    // The wall is 0.2 thick, so its near face is at 4.1 - 0.1 = 4. The camera keeps 0.2 in front
    // of it and ends at 3.8; with the wall at 0.7 the same sum gives 0.4.
    auto* wall = Wall(ctl->CameraCentre() + dir * 4.1f, Vector3(20, 20, 0.2f));
    wall->transform()->SetRotation(Quaternion::LookRotation(dir));
    StepFrames(1);
    EXPECT_NEAR(Distance(), 4.0f - 0.2f, 1e-2f);
    EXPECT_TRUE(skin->enabled());
    wall->transform()->SetPosition(ctl->CameraCentre() + dir * 0.7f);
    StepFrames(1);
    EXPECT_NEAR(Distance(), 0.4f, 1e-2f);
    EXPECT_FALSE(skin->enabled());
    EXPECT_FALSE(ctl->IsShowPlayerModel());
    // Removed at once, so the wall is already gone when the next frame looks for obstacles.
    engine::Object::DestroyImmediate(wall);
    StepFrames(1, 0.1);  // back out at 4 per second: 0.8
    EXPECT_TRUE(skin->enabled());
}

TEST_F(CameraTest, GroundRaisesALowCamera) {
    Start();
    // Centred at y = -0.5 and 1 high, which puts the top of the ground at exactly 0.
    Wall(Vector3(0, -0.5f, -5), Vector3(50, 1, 50), 11);
    camObj->transform()->SetPosition(Vector3(CamPos().x, 0.1f, CamPos().z));
    // Following would place the camera again, so it is off and the height comes from the ground
    // check.
    ctl->SetFollowEnabled(false);
    StepFrames(1);
    EXPECT_NEAR(CamPos().y, 0.25f, 1e-3f);  // ground top 0 + groundDistance
}

TEST_F(CameraTest, TimedTurnFeedsInputForItsDuration) {
    Start();
    const float before = ctl->GetCurXZAngle();
    ctl->StartAutoRotate(10, 0, 0.1f);  // 10 input per second for 0.1 s
    // Two frames cover the 0.1 s, each turning 0.05 x 0.5 x 10 = 0.25 degrees, so about 0.5 in all
    // clears the bound of 0.4. The remaining frames let the coast die down before the angle is
    // taken as settled.
    StepFrames(6, 0.05);
    // Inputs 0.5 + 0.5 (+ the first step's), each turned at t x input x 10 degrees.
    EXPECT_GT(std::fabs(ctl->GetCurXZAngle() - before), 0.4f);
    const float settled = ctl->GetCurXZAngle();
    StepFrames(5, 0.05);
    EXPECT_NEAR(ctl->GetCurXZAngle(), settled, 1e-3f);  // ended, and the coast has decayed
}

}  // namespace
