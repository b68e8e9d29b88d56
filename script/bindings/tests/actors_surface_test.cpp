// The character, movement and input classes as the scripts see them: the golden surface, and a
// boot script that sets up the player and walks it over the fixture level while the joystick
// is held.

#include <gtest/gtest.h>

#include <cmath>

#include "actors/camera_controller.h"
#include "actors/hero_input_controller.h"
#include "actors/move_controller_with_agent.h"
#include "actors/play_fight_joystick.h"
#include "actors/player_controller.h"
#include "actors/small_behaviours.h"
#include "engine/input/touch.h"
#include "engine/nav/nav.h"
#include "engine/render/camera.h"
#include "script/bindings/tests/surface_fixture.h"
#include "testing/fixture_level.h"
#include "testing/ui_scene.h"

namespace {

using engine::Touch;
using engine::Vector2;

// The area's classes in the order of the own list (the ones not built read "missing").
const std::vector<std::string> kActorClasses = {
    "QM.PositionStabilizerParameter",
    "QM.PositionStabilizer",
    "QM.PositionSyncMgr",
    "QM.HeadFollow",
    "QM.HeroInputController",
    "QM.HeroInputController.OnJoystickMoveStartHandler",
    "QM.HeroInputController.OnJoystickMoveEndHandler",
    "QM.HeroInputController.OnClickMountHandler",
    "QM.JumpParameters",
    "QM.LookOnModelController",
    "QM.MovingStatusChangeData",
    "QM.MoveController",
    "QM.MoveControllerWithAgent",
    "QM.PlayerController",
    "QM.PlayFightJoystick",
    "QM.PlayFightJoystickController",
    "QM.MonsterController",
    "QM.AnimExtension",
    "QM.LandingIndicator",
    "QM.LineLink",
    "QM.MoveTowardsTarget",
    "QM.NestedPrefab",
};

// Each walking test goes through the same path: BuildPlayer makes the scene and hands hub, mover
// and player to the scripts as globals, Boot runs the script that uses them, injected touches
// drive the joystick, and StepFrames lets the frames pass. A later Run copies what is to be
// checked into Lua globals, which Number, Integer, Bool and String then read. Boot scripts that
// name those globals therefore need BuildPlayer first.
class ActorSurface : public qmtest::SurfaceBoot {
  protected:
    // The touches here begin at kStick plus (0, 100), that is at (240, 260). The offset has no
    // sideways part, so the push is straight up and the run must follow the camera's heading
    // exactly.
    static constexpr Vector2 kStick{240, 160};
    // The touch canvas with the joystick wired to the input hub, as the scene does, and the
    // main player (agent, movement, motor) standing on the fixture level.
    void BuildPlayer() {
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // BuildPlayer in ASSERT_NO_FATAL_FAILURE to stop before they use null pointers.
        ASSERT_NE(qmtest::FixtureLevel::Load(), nullptr);
        ui = qmtest::UiScene::Create();
        ui.canvasObject->SetName(QM::kTouchInputCanvasName);
        ui.canvasObject->AddComponent<engine::GestureKitDriver>();
        auto* area = ui.Element("Joystick area", {400, 400}, {-400, -200});
        auto* joy = ui.Element("Joystick", {200, 200}, {-400, -200});
        auto* stick = joy->gameObject()->AddComponent<engine::VirtualJoystick>();
        // The area has the same centre as the joystick but twice its width and height, so a touch
        // near the joystick's upper edge still falls well inside the area.
        stick->area = engine::Ref<engine::RectTransform>(area);
        hub = ui.canvasObject->AddComponent<QM::HeroInputController>();
        // The listeners capture the fixture and read hub when an event fires, so they must not
        // fire after the fixture is gone.
        stick->onMoveStart.AddListener([this] { hub->JoystickMoveStart(); });
        stick->onMove.AddListener([this](Vector2 v) { hub->JoystickMove(v); });
        stick->onMoveEnd.AddListener([this] { hub->JoystickMoveEnd(); });
        engine::GameObject* go = engine::GameObject::Create("mainPlayer");
        go->AddComponent<engine::NavMeshAgent>();
        mover = go->AddComponent<QM::MoveControllerWithAgent>();
        player = go->AddComponent<QM::PlayerController>();
        // One frame passes between adding the components and handing them to the scripts, so a
        // boot script does not meet them in the very frame they were made.
        StepFrames(1);
        Give("hub", hub);
        Give("mover", mover);
        Give("player", player);
    }
    qmtest::UiScene ui;
    // These pointers do not own the components, and they stay null in a test that does not call
    // BuildPlayer, such as the golden one.
    QM::HeroInputController* hub = nullptr;
    QM::MoveControllerWithAgent* mover = nullptr;
    QM::PlayerController* player = nullptr;
};

TEST_F(ActorSurface, LiveRegistryMatchesTheGoldenFile) {
    // This reads the registered classes and needs no scene, so the player is not built. A change
    // to what scripts can reach on a listed class has to be matched in the golden file.
    CheckGolden("actors_surface.txt", kActorClasses);
}

// The boot script tunes the motor, listens to status and position notices; the joystick is held
// toward the top of the screen for a second, then let go.
TEST_F(ActorSurface, BootScriptWalksThePlayerUnderTheJoystick) {
    ASSERT_NO_FATAL_FAILURE(BuildPlayer());
    // CameraForward is given a large y on purpose: only its flat part may steer. If (1, 3, 0) were
    // normalised with y left in, the flat part would be 1/√10, about 0.32, and a second at speed 6
    // would cover about 1.9 units, short of the 3.5 asked below. The jump speed is read right
    // after the parameters are set, with no jump begun, so it must be 0 and not the 8 of
    // upSpeed_1.
    ASSERT_TRUE(Boot(R"(
        statuses = {}
        notices = 0
        function main()
            player.RunSpeed = 6
            player.CameraForward = {x = 1, y = 3, z = 0}
            local jump = QM.JumpParameters()
            jump.upSpeed_1 = 8
            jump.time_4_3 = 0.5
            jump.downSpeed = 12
            player:SetJumpParameters(jump)
            firstUp = player:GetJumpUpSpeed()
            mover.OnStatusChanged = function(d) statuses[#statuses + 1] = d.newStatus end
            player.OnPositionChanged = function(newPos, oldPos, dir, during)
                notices = notices + 1
                lastX = newPos.x
            end
            hub.JoystickEnabled = true
        end
    )"));
    Touch::InjectBegin(1, kStick + Vector2{0, 100});
    StepFrames(31);
    // The values are sampled while the finger is still down, because both change once it is
    // lifted.
    ASSERT_TRUE(Run("moving = player.IsJoystickMoving; status = mover.Status"));
    EXPECT_TRUE(Bool("moving"));
    EXPECT_EQ(Integer("status"), QM::MovingStatus::Run);
    // The id must be the one the touch began with, or the joystick would stay held.
    Touch::InjectEnd(1);
    StepFrames(2);
    ASSERT_TRUE(Run(R"(
        x = player.transform.position.x
        heading = player.transform.eulerAngles.y
        status = mover.Status
        first, last = statuses[1], statuses[#statuses]
    )"));
    // A full second at speed 6 would give about 6 units. The bound of 3.5 leaves room for getting
    // under way, yet is too far for a run slowed by the camera's tilt.
    EXPECT_GT(Number("x"), 3.5) << "the player ran along the camera's heading (+x)";
    // Yaw is measured from +z toward +x, so the flat heading (1, 0) in x and z gives 90 degrees.
    EXPECT_NEAR(Number("heading"), 90, 0.5);
    EXPECT_EQ(Integer("status"), QM::MovingStatus::Idle);
    // The first notice already says Run, so standing idle before the touch was not reported as a
    // change.
    EXPECT_EQ(Integer("first"), QM::MovingStatus::Run);
    EXPECT_EQ(Integer("last"), QM::MovingStatus::Idle);
    // Only a lower bound is checked, since the number of position notices depends on how the walk
    // is cut into steps.
    EXPECT_GE(Integer("notices"), 1);
    EXPECT_GT(Number("lastX"), 0);
    EXPECT_EQ(Number("firstUp"), 0) << "stage 0 before a jump";
}

// The boot script puts the follow camera behind the player and binds it; the joystick held
// toward the top of the screen runs the player along the camera's heading, and the camera keeps
// its distance behind the player while it runs and after it stops.
TEST_F(ActorSurface, BootScriptWalksThePlayerWithTheCameraFollowing) {
    ASSERT_NO_FATAL_FAILURE(BuildPlayer());
    auto* camObj = engine::GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<engine::Camera>();
    auto* camera = camObj->AddComponent<QM::CameraController>();
    StepFrames(1);
    Give("camera", camera);
    // CameraForward is not set here, so the heading has to come from the follow camera. With
    // defaultXZAngle 0 the camera stands on the -z side of the player and looks along +z.
    // Assigning cameraZoomParams to itself sends the host's list out to the script and back, and
    // the binding must survive that before the record is applied.
    ASSERT_TRUE(Boot(R"(
        function main()
            local p = QM.CameraControllerParameters()
            p.defaultAngle = 30
            p.defaultXZAngle = 0
            p.defaultDistance = 5
            p.minDistance = 1
            p.maxDistance = 20
            p.defaultFoV = 60
            p.farClipPlane = 300
            p.skyboxFarClipPlane = 1000
            p.nearClipPlane = 0.3
            p.toDefaultTime = 0.5
            p.coefficient = 1
            p.followMinSpeed = 1
            p.followAccelerateMax = 100
            local normal = QM.CameraZoomParameters()
            normal.type = 1
            normal.centreY = 1.5
            normal.switchDistance = 3
            p:AddCameraZoomParameters(normal)
            zooms = 0
            for z in Tovel.iter(p.cameraZoomParams) do zooms, zoomType = zooms + 1, z.type end
            p.cameraZoomParams = p.cameraZoomParams
            camera:BindPlayer(player.gameObject)
            camera:SetControllerParameters(p, true)
            camera.FollowEnabled = true
            bound = camera.IsBindPlayer
            player.RunSpeed = 6
            hub.JoystickEnabled = true
        end
    )"));
    // No frame is stepped between Boot and this reading, so the distances show where the immediate
    // application put the camera, not where following brought it.
    ASSERT_TRUE(Run(R"(
        local c, q = camera.transform.position, player.transform.position
        startGap = q.z - c.z
        startDistance = camera:GetDistanceToCenter()
    )"));
    Touch::InjectBegin(1, kStick + Vector2{0, 100});
    StepFrames(31);
    // Both positions are read in one chunk with the joystick still held, so the gap is that of a
    // single moment during the run.
    ASSERT_TRUE(Run(R"(
        local c, q = camera.transform.position, player.transform.position
        runZ, runGap, runCameraX = q.z, q.z - c.z, c.x
        runStatus = mover.Status
    )"));
    Touch::InjectEnd(1);
    // The player stops at once, but the camera needs time to close the gap, hence far more frames
    // than the two in the test before.
    StepFrames(60);
    ASSERT_TRUE(Run(R"(
        local c, q = camera.transform.position, player.transform.position
        endZ, endGap, endCameraX, endHeight = q.z, q.z - c.z, c.x, c.y - q.y
        endDistance = camera:GetDistanceToCenter()
        heading = player.transform.eulerAngles.y
        endStatus = mover.Status
    )"));
    EXPECT_TRUE(Bool("bound"));
    EXPECT_EQ(Integer("zooms"), 1);
    EXPECT_EQ(Integer("zoomType"), 1) << "the record's zoom list, walked and written back by the script";
    // The distance of 5 is split by the pitch of 30 degrees: 5 × cos 30 is about 4.33 along the
    // ground, and 5 × sin 30 = 2.5 is the rise over the centre.
    EXPECT_NEAR(Number("startGap"), 5 * std::cos(30 * engine::Mathf::Deg2Rad), 1e-3) << "placed behind at once";
    EXPECT_NEAR(Number("startDistance"), 5, 1e-3);
    EXPECT_EQ(Integer("runStatus"), QM::MovingStatus::Run);
    EXPECT_GT(Number("runZ"), 4) << "the player ran along the camera's heading (+z)";
    EXPECT_NEAR(Number("heading"), 0, 0.5);
    EXPECT_GT(Number("runGap"), Number("startGap")) << "the camera trails a running player";
    EXPECT_NEAR(Number("runCameraX"), 0, 1e-3);
    EXPECT_EQ(Integer("endStatus"), QM::MovingStatus::Idle);
    // The comparison is exact. runZ was read before the finger was lifted, so even one frame of
    // coasting would fail it.
    EXPECT_EQ(Number("endZ"), Number("runZ")) << "stopped when the joystick was let go";
    EXPECT_LT(Number("endGap"), Number("runGap")) << "and the camera closed up behind it";
    // The lower bound catches a camera that overshoots while catching up and ends nearer than
    // where it began.
    EXPECT_GT(Number("endGap"), Number("startGap") - 1e-3);
    EXPECT_NEAR(Number("endCameraX"), 0, 1e-3);
    // The centre lies 1.5 above the player's position, so the camera ends 1.5 + 2.5 = 4 above it.
    EXPECT_NEAR(Number("endHeight"), 1.5 + 5 * std::sin(30 * engine::Mathf::Deg2Rad), 1e-3);
    EXPECT_NEAR(Number("endDistance"), 5, 1e-3);
    // endZ minus endGap is the camera's own z as the script read it, so this holds the script's
    // view against the host's. The tolerance covers the float and double arithmetic between them.
    EXPECT_NEAR(camera->transform()->position().z, Number("endZ") - Number("endGap"), 1e-4);
}

// A script's 0/0 reaches the host as NaN: the calls refuse it and the player keeps working.
TEST_F(ActorSurface, ScriptNumbersThatAreNotNumbersAreRefused) {
    ASSERT_TRUE(qmtest::FixtureLevel::Load());
    ASSERT_NO_FATAL_FAILURE(BuildPlayer());
    // A good heading is set first so that the refused one has something to leave in place. Had its
    // z = 1 been taken, the player would run toward +z and not +x. The stabilizer gets a NaN time
    // between two good samples, and p.x == p.x is false only for NaN, so smoothed tells whether
    // the bad sample leaked into the result.
    ASSERT_TRUE(Boot(R"(
        function main()
            local nan = 0 / 0
            player.RunSpeed = 6
            player.CameraForward = {x = 1, y = 0, z = 0}
            player.CameraForward = {x = nan, y = 0, z = 1}
            mover:MoveToPoint({x = nan, y = 0, z = 2}, 0, 1, 0, 0)
            lineOk = mover:AutoPathingWithLine(nan, 1)
            local s = QM.PositionStabilizer(QM.PositionStabilizerParameter())
            s:InputPosition({x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 0}, 5)
            s:InputPosition({x = 1, y = 0, z = 0}, {x = 1, y = 0, z = 0}, nan)
            s:InputPosition({x = 1, y = 0, z = 0}, {x = 1, y = 0, z = 0}, 5)
            local p = s:UpdateToTarget(0.1)
            smoothed = p.x == p.x
            hub.JoystickEnabled = true
        end
    )"));
    Touch::InjectBegin(1, kStick + Vector2{0, 100});
    StepFrames(31);
    Touch::InjectEnd(1);
    StepFrames(1);
    // The run comes after all the refused calls, so it also shows that the NaN move target did not
    // leave the mover stuck.
    ASSERT_TRUE(Run("x = player.transform.position.x; heading = player.transform.eulerAngles.y"));
    EXPECT_FALSE(Bool("lineOk"));
    EXPECT_TRUE(Bool("smoothed"));
    EXPECT_GT(Number("x"), 3.5) << "the player ran along the last good camera heading (+x)";
    EXPECT_NEAR(Number("heading"), 90, 0.5);
}

// What the scripts reach on these classes, and what they do not.
TEST_F(ActorSurface, ScriptsReachBaseMembersOverridesAndRecords) {
    ASSERT_NO_FATAL_FAILURE(BuildPlayer());
    auto* joystick = engine::GameObject::Create("aim")->AddComponent<QM::PlayFightJoystick>();
    auto* link = engine::GameObject::Create("link")->AddComponent<QM::LineLink>();
    Give("aim", joystick);
    Give("link", link);
    // Tovel.out stands in for an out parameter, and its value comes back as an extra result after
    // the boolean. Members that are not exposed read as nil, while a write to a read-only one
    // raises, hence the pcall. The values are kept in globals because the checks, and the later
    // count of scratch, run after main has returned.
    ASSERT_TRUE(Boot(R"(
        function main()
            inherited = type(mover.AutoPathing) == "function" and type(mover.Warp) == "function"
            hitOk, hit = mover:Raycast({x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 3}, Tovel.out)
            ownRaycast = type(hitOk) == "boolean" and type(hit) == "userdata"
            shown = type(hub.onJoystickMoveStart) == "userdata"
            hidden = hub.onJoystickMove == nil and hub.JoystickMove == nil
            local j = QM.JumpParameters()
            zero = j.upSpeed_1 == 0 and j.downMinSpeed == 0 and j:GetTime(4, 3) == 0
            j.time_4_3 = 2
            readBack = j:GetTime(4, 3)
            link.target = aim.gameObject
            linked = rawequal(link.target, aim.gameObject) and link.source == nil
            aim.radiusBase = 2
            radiusBase = aim.radiusBase
            local d = QM.MovingStatusChangeData(1, true, "run")
            d.oldStatus = 4
            oldStatus, action = d.oldStatus, d.action
            okStatus = pcall(function() mover.Status = 3 end)
            changes = mover:IsChangePositionStatus(1)
            okNew = pcall(function() return QM.MoveController() end)
            scratch = mover:CreateVectors(3)
        end
    )"));
    EXPECT_TRUE(Bool("inherited"));
    EXPECT_TRUE(Bool("ownRaycast"));
    EXPECT_TRUE(Bool("shown"));
    EXPECT_TRUE(Bool("hidden"));
    EXPECT_TRUE(Bool("zero"));
    EXPECT_EQ(Number("readBack"), 2);
    EXPECT_TRUE(Bool("linked")) << "handles to scene objects read and write as the objects";
    // This checks the host's side of the assignment: the script's handle became a reference to the
    // very object, which reading it back in Lua alone would not prove.
    EXPECT_EQ(link->target.get(), joystick->gameObject());
    EXPECT_EQ(Integer("radiusBase"), 2);
    // The script wrote the plain number 2, and the host must hold it as the enum value.
    EXPECT_EQ(joystick->radiusBase, QM::PlayFightJoystick::RadiusBase::UserDefined);
    EXPECT_EQ(Integer("oldStatus"), 4);
    EXPECT_EQ(String("action"), "run");
    EXPECT_FALSE(Bool("okStatus")) << "Status is read-only";
    EXPECT_TRUE(Bool("changes"));
    EXPECT_FALSE(Bool("okNew")) << "components are not made by scripts";
    // The result is a host list and not a Lua table, so it is counted through the iterator.
    ASSERT_TRUE(Run("n = 0; for _ in Tovel.iter(scratch) do n = n + 1 end"));
    EXPECT_EQ(Integer("n"), 3) << "the scratch list maker is called on the mover";
}

}  // namespace
