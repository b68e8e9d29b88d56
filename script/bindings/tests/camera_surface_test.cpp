// The follow camera, its records, the water culling, the overhead plates and the device bridges
// as the scripts see them: the golden surface, and boot scripts that set the camera up, drive it
// into the close-up view and hear its callbacks, take and save a photo, and pick an image.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "actors/camera_controller.h"
#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/device/image_picker.h"
#include "engine/device/java_bridge.h"
#include "engine/render/camera.h"
#include "engine/render/screen_pixels.h"
#include "platform/device_services.h"
#include "platform/take_photo.h"
#include "script/bindings/tests/surface_fixture.h"
#include "testing/temp_dir.h"

namespace {

// The area's classes in the order of the own list.
const std::vector<std::string> kCameraClasses = {
    "QM.TakePhoto", "QM.TakePhoto.SavePhotoEvent", "QM.TakePhoto.CameraDistanceChange",
    "QM.CameraController", "QM.CameraControllerParameters", "QM.CameraDepthController",
    "QM.CameraZoomParameters", "QM.HeadObjectBase", "QM.HeadObjectBillboard",
    "QM.HeadObjectSyncPos", "QM.ImagePicker", "QM.MemoryInfo",
    "QM.SetApplication",
};

// The record every boot script here hands the camera: a Normal entry and a close-up Photo entry.
constexpr const char* kRecordScript = R"(
    function Record()
        local p = QM.CameraControllerParameters()
        p.defaultAngle = 30
        p.defaultDistance = 3.5
        p.minDistance = 1
        p.maxDistance = 20
        p.defaultFoV = 60
        p.farClipPlane = 300
        p.skyboxFarClipPlane = 1000
        p.nearClipPlane = 0.3
        local normal = QM.CameraZoomParameters()
        normal.type = 1
        normal.centreY = 1.6
        normal.switchDistance = 3
        normal.zoomSpeed = 1
        normal.fov = 60
        p:AddCameraZoomParameters(normal)
        local photo = QM.CameraZoomParameters()
        photo.type = 2
        photo.centreY = 1.4
        photo.switchDistance = 2
        photo.zoomDuration = 0.5
        photo.fov = 40
        photo.isToFront = true
        p:AddCameraZoomParameters(photo)
        return p
    end
)";

// A camera test calls BuildCamera to make the scene and publish camera and player, then
// BootWithRecord to run a script that can call Record. Later checks read either the host objects
// or the globals that a Run left behind. The scene is not part of SetUp because the golden and
// picker tests work without it.
class CameraSurface : public qmtest::SurfaceBoot {
  protected:
    void SetUp() override {
        qmtest::SurfaceBoot::SetUp();
        // The screenshot events are the class's own objects: the scripts may replace them, and
        // their listeners must not outlive this test's Lua state.
        savedEvent = QM::TakePhoto::onSavePhotoEvent;
        savedDistanceEvent = QM::TakePhoto::onCameraDistanceChange;
    }
    void TearDown() override {
        // The events are put back before the base class tears down, so that listeners made by the
        // script are let go while their Lua state still exists.
        QM::TakePhoto::onSavePhotoEvent = savedEvent;
        QM::TakePhoto::onCameraDistanceChange = savedDistanceEvent;
        qmtest::SurfaceBoot::TearDown();
    }
    void BuildCamera() {
        // The size is fixed before the camera is made, so nothing here depends on a resolution
        // left by another test.
        engine::Screen::SetResolution(800, 400);
        camObj = engine::GameObject::Create("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<engine::Camera>();
        camera = camObj->AddComponent<QM::CameraController>();
        player = engine::GameObject::Create("mainPlayer");
        StepFrames(1);
        Give("camera", camera);
        // This player is a bare object without movement: the camera needs it only as something to
        // follow, so distance changes come from the camera alone.
        Give("player", player);
    }
    // The record's script goes in front, in the same chunk, so Record is defined by the time main
    // calls it.
    bool BootWithRecord(const std::string& script) { return Boot(kRecordScript + script); }

    // These belong to the scene and not to the fixture, and they are null until BuildCamera has
    // run.
    engine::GameObject* camObj = nullptr;
    QM::CameraController* camera = nullptr;
    engine::GameObject* player = nullptr;
    std::shared_ptr<QM::TakePhoto::SavePhotoEvent> savedEvent;
    std::shared_ptr<QM::TakePhoto::CameraDistanceChange> savedDistanceEvent;
};

TEST_F(CameraSurface, LiveRegistryMatchesTheGoldenFile) { CheckGolden("camera_surface.txt", kCameraClasses); }

// The boot script builds the record with a Normal and a close-up Photo entry, binds the player
// and drives the chain to Photo; the camera calls the script when it turns to the front, and its
// zoom and move notices reach the scripts' callbacks.
TEST_F(CameraSurface, BootScriptDrivesTheCameraIntoTheCloseUpView) {
    ASSERT_NO_FATAL_FAILURE(BuildCamera());
    // The order in main matters: the zoom callback is set before the record is applied, or the
    // first notice would be missed. No level is loaded, so the ground check is switched off.
    // MoveToZoom(2) picks the entry of type 2, the Photo one, and only begins the change; the
    // frames stepped later carry it out.
    ASSERT_TRUE(BootWithRecord(R"(
        closeUps = 0
        zooms = {}
        moves, moreMoves = 0, 0
        function main()
            local p = Record()
            boundBefore = camera.IsBindPlayer
            camera:BindPlayer(player)
            bound = camera.IsBindPlayer
            camera.OnCameraZoomed = function(d) zooms[#zooms + 1] = d end
            camera.OnMove = function() moves = moves + 1 end
            camera.OnMove = {"+=", function() moreMoves = moreMoves + 1 end}
            -- The list travels whole to another record.
            local q = QM.CameraControllerParameters()
            for _, k in ipairs({"defaultAngle", "defaultDistance", "minDistance", "maxDistance", "defaultFoV",
                                "farClipPlane", "skyboxFarClipPlane", "nearClipPlane"}) do
                q[k] = p[k]
            end
            q.cameraZoomParams = p.cameraZoomParams
            camera:SetControllerParameters(q, true)
            camera.EnableEnsureGround = false
            camera:SetInCloseUpModeEvent(function() closeUps = closeUps + 1 end)
            camera:SetOutCloseUpModeEvent(function() leaves = (leaves or 0) + 1 end)
            distance = camera:GetDistanceToCenter()
            hasCamera = camera.MainCamera ~= nil
            camera:MoveToZoom(2)
        end
    )"));
    ASSERT_NE(camera->GetControllerParameters().cameraZoomParams, nullptr);
    // The list filled through p must be the one the camera got through q, with both entries.
    EXPECT_EQ(camera->GetControllerParameters().cameraZoomParams->size(), 2u);
    EXPECT_FALSE(Bool("boundBefore"));
    EXPECT_TRUE(Bool("bound"));
    EXPECT_NEAR(Number("distance"), 3.5, 1e-4);
    EXPECT_TRUE(Bool("hasCamera"));
    // The main camera takes the skybox plane, 1000, and not the record's farClipPlane of 300.
    EXPECT_EQ(camera->MainCamera()->farClipPlane, 1000.0f);
    // Just one notice so far, although MoveToZoom was already called: the zoom has taken no step
    // yet.
    ASSERT_TRUE(Run("n = #zooms; first = zooms[1]"));
    EXPECT_EQ(Integer("n"), 1) << "the immediate application tells the scripts its distance";
    EXPECT_NEAR(Number("first"), 3.5, 1e-4);
    // The Photo entry asks for half a second, so the change is over well within these frames.
    StepFrames(30);
    EXPECT_EQ(camera->CurrentZoomMode(), QM::CameraZoomMode::Photo);
    ASSERT_TRUE(Run("calls = closeUps; n = #zooms; last = zooms[#zooms]"));
    EXPECT_EQ(Integer("calls"), 1);
    EXPECT_GT(Integer("n"), 1) << "every zooming step is told";
    // The last distance told equals the current one, so the final step of the zoom was not left
    // out.
    EXPECT_NEAR(Number("last"), camera->GetDistanceToCenter(), 1e-4);
    // The field of view has moved from the 60 of the Normal entry to the 40 of the Photo entry.
    EXPECT_NEAR(camera->MainCamera()->fieldOfView, 40.0f, 1e-3f);
    ASSERT_TRUE(Run("camera:QuitZoomMode()"));
    StepFrames(60);
    EXPECT_EQ(camera->CurrentZoomMode(), QM::CameraZoomMode::Normal);
    ASSERT_TRUE(Run("left = leaves"));
    EXPECT_EQ(Integer("left"), 1) << "leaving the close-up view calls the script";
    // The host raises the event by hand. A count of exactly 1 in both shows that nothing raised it
    // earlier and that "+=" added the second function beside the first.
    camera->OnMove.Invoke();
    ASSERT_TRUE(Run("m, mm = moves, moreMoves"));
    EXPECT_EQ(Integer("m"), 1);
    // The count is taken while the script's callback is still set and must be the same after it is
    // cleared, so that callback is not counted among the host's listeners.
    EXPECT_EQ(Integer("mm"), 1);
    // Clearing the scripts' callbacks leaves the host's listeners alone.
    const int hostListeners = camera->OnCameraZoomed.GetListenerCount();
    ASSERT_TRUE(Run("camera.OnCameraZoomed = nil; camera:SetInCloseUpModeEvent(nil); before = #zooms"));
    // Forcing a distance raises the zoom notice, which would lengthen zooms if the script's
    // callback were still attached.
    camera->SetDistanceToSure(5);
    ASSERT_TRUE(Run("after = #zooms"));
    EXPECT_EQ(Integer("after"), Integer("before"));
    EXPECT_EQ(camera->OnCameraZoomed.GetListenerCount(), hostListeners);
    EXPECT_FALSE(camera->inCloseUpModeEvent);
}

// A boot script captures part of the screen at the frame's end, saves the capture and hears the
// save; the camera's distance reaches the scripts through the screenshot component. The
// distance-setting event is the host's and has no member.
TEST_F(CameraSurface, BootScriptTakesAPhotoAndHearsItSaved) {
    qmtest::TempDir data;
    // The folder is set before anything is saved, because photo names are resolved under it.
    engine::Application::SetWritableDataPath(data.str());
    ASSERT_NO_FATAL_FAILURE(BuildCamera());
    engine::ScreenPixels::Clear();
    // The two pixels mark opposite corners of the area captured below. With origin (10, 5) and
    // size 4 by 3 the far corner is (10 + 3, 5 + 2) = (13, 7), which becomes (3, 2) in the shot,
    // so reading blue there proves both offset and size.
    engine::ScreenPixels::SetPixel(10, 5, engine::Color32(255, 0, 0, 255));
    engine::ScreenPixels::SetPixel(13, 7, engine::Color32(0, 0, 255, 255));
    auto* photo = camObj->AddComponent<QM::TakePhoto>();
    Give("photo", photo);
    // Both events are replaced by new ones made in the script, so their listeners hear only what
    // happens in this test. The distance listener is added before the record is applied and so
    // hears the default 3.5 as well as the forced 6.
    ASSERT_TRUE(BootWithRecord(R"(
        saves = {}
        distances = {}
        function main()
            QM.TakePhoto.onSavePhotoEvent = QM.TakePhoto.SavePhotoEvent()
            QM.TakePhoto.onSavePhotoEvent:AddListener(function(ok) saves[#saves + 1] = ok end)
            QM.TakePhoto.onCameraDistanceChange = QM.TakePhoto.CameraDistanceChange()
            QM.TakePhoto.onCameraDistanceChange:AddListener(function(d) distances[#distances + 1] = d end)
            noSetting = photo.OnDistanceSetting == nil
            noBookkeeping = QM.TakePhoto.path_save == nil
            camera:BindPlayer(player)
            camera:SetControllerParameters(Record(), true)
            camera.EnableEnsureGround = false
            camera:SetDistanceToSure(6)
            photo:CreateFile(engine.Rect(10, 5, 4, 3))
            pending = photo.Photo == nil
        end
    )"));
    EXPECT_TRUE(Bool("noSetting"));
    EXPECT_TRUE(Bool("noBookkeeping"));
    EXPECT_TRUE(Bool("pending")) << "the capture waits for the end of the frame";
    // One frame is enough for the capture asked for in main, so photo.Photo can be read from here
    // on.
    StepFrames(1);
    // Four saves follow: a plain name, a name that climbs out of the folder, no name, and a
    // texture made by the script. Each one raises the save event, the refused one with false,
    // hence saveCount 4. For Rect(1, 2, 3, 4) yMax is 2 + 4 = 6 and the centre's x is 1 + 1.5 =
    // 2.5; Lua prints these floats with a decimal part.
    ASSERT_TRUE(Run(R"(
        local shot = photo.Photo
        w, h = shot.width, shot.height
        local c = shot:GetPixel(3, 2)
        blue = c.b
        QM.TakePhoto.SavePhoto(shot, "shot.png")
        QM.TakePhoto.SavePhoto(shot, "../shot.png")
        QM.TakePhoto.SavePhoto(shot)
        local made = engine.Texture2D(2, 2)
        made:SetPixel(1, 0, {r = 0, g = 1, b = 0})
        made:Apply()
        QM.TakePhoto.SavePhoto(made, "made.png")
        local r = engine.Rect(1, 2, 3, 4)
        rectFigures = r.x .. "," .. r.yMax .. "," .. tostring(r:Contains({x = 2, y = 3})) .. "," .. r.center.x
        devices = QM.MemoryInfo() ~= nil and QM.SetApplication() ~= nil
        path = QM.TakePhoto.CheckPath("shot.png")
        nowDistance = photo.NowDistance
        n = #distances
        lastDistance = distances[n]
        first, second = saves[1], saves[2]
        saveCount = #saves
    )"));
    EXPECT_EQ(Integer("w"), 4);
    EXPECT_EQ(Integer("h"), 3);
    EXPECT_NEAR(Number("blue"), 1.0, 1e-6);
    EXPECT_EQ(Integer("saveCount"), 4);
    EXPECT_TRUE(Bool("first"));
    EXPECT_FALSE(Bool("second")) << "a name that leaves the data folder is refused";
    EXPECT_EQ(String("rectFigures"), "1.0,6.0,true,2.5");
    EXPECT_TRUE(Bool("devices"));
    {
        // The file is decoded again to check what was really written. The script's colour table
        // has no alpha, and the pixel must still come out opaque.
        std::ifstream in(data.path() / "made.png", std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto made = engine::Texture2D::LoadPNG(bytes);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(engine::Color32(made->GetPixel(1, 0)), engine::Color32(0, 255, 0, 255));
    }
    // Names that begin with "image" are counted. The other two saved files, shot.png and made.png,
    // do not match, so the unnamed save must account for the one found.
    int defaultNamed = 0;
    for (const auto& e : std::filesystem::directory_iterator(data.path())) {
        defaultNamed += e.path().filename().string().rfind("image", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(defaultNamed, 1) << "the one-argument save names the file from the clock";
    EXPECT_EQ(String("path"), data.str() + "/shot.png");
    EXPECT_TRUE(std::filesystem::exists(data.path() / "shot.png"));
    // The event's false is not enough by itself: the refused save must also have left no file in
    // the parent folder.
    EXPECT_FALSE(std::filesystem::exists(data.path().parent_path() / "shot.png"));
    // The exact number of notices is left open; the last one must carry the forced distance.
    EXPECT_GE(Integer("n"), 2) << "the immediate application and the forced distance are both told";
    EXPECT_NEAR(Number("lastDistance"), 6.0, 1e-4);
    EXPECT_NEAR(Number("nowDistance"), 6.0, 1e-4);
}

// A boot script opens the picker; the device answers with a file, and the script's callback gets
// the loaded texture on a later frame (none, and the log line, for a file that is no picture).
TEST_F(CameraSurface, BootScriptPicksAnImageAndGetsItsTexture) {
    qmtest::TempDir data;
    const std::string picked = data.str() + "/picked.png";
    {
        // One blue pixel in the far corner of a 3 by 2 picture lets the script tell both the size
        // and the orientation of what was loaded.
        engine::Texture2D t(3, 2);
        t.SetPixel(2, 1, engine::Color32(0, 0, 255, 255));
        const auto png = t.EncodeToPNG();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is whole before the picker reads it.
        std::ofstream(picked, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    auto* go = engine::GameObject::Create("picker");
    go->AddComponent<engine::ImagePickerPlugin>();
    auto* picker = go->AddComponent<QM::ImagePicker>();
    // The simulated device answers from inside the call, sending the path to the object named in
    // the first argument. Nothing waits for the device, so a callback that has not run by the end
    // of main is held back by the load. The handler refers to picked, which must outlive it.
    engine::SimulatedActivity::SetHandler(engine::SimulatedActivity::kImagePickerClass, "show",
                                          [&](const engine::JavaCall& call) {
                                              engine::SimulatedActivity::SendMessage(
                                                  std::get<std::string>(call.args[0]), "OnImagePicked", picked);
                                              return engine::JavaValue();
                                          });
    Give("picker", picker);
    // The callback turns its argument into text, with "none" for nil, so a failed load can be told
    // from a callback that never ran.
    ASSERT_TRUE(Boot(R"(
        loads = {}
        function main()
            picker.OnLoadComplete = function(tex)
                loads[#loads + 1] = tex and (tex.width .. "x" .. tex.height .. ":" .. tex:GetPixel(2, 1).b) or "none"
            end
            picker:Show("Pick", "avatar.png", 512)
            early = #loads
        end
    )"));
    EXPECT_EQ(Integer("early"), 0) << "the load finishes on a later frame";
    StepFrames(2);
    ASSERT_TRUE(Run("n = #loads; first = loads[1]"));
    EXPECT_EQ(Integer("n"), 1);
    EXPECT_EQ(String("first"), "3x2:1.0");
    // Load is called directly, without the device. No file of this name was written, and the
    // callback must still run once, with nil.
    ASSERT_TRUE(Run(R"(picker:Load(")" + data.str() + R"(/none.png"))"));
    StepFrames(2);
    ASSERT_TRUE(Run("n = #loads; second = loads[2]"));
    EXPECT_EQ(Integer("n"), 2);
    EXPECT_EQ(String("second"), "none");
    // A callback the host set stays when a script adds one, and the script can take its own out.
    int hostLoads = 0;
    // Assigning from the host replaces the script's earlier callback, so from here loads grows
    // only through extra.
    picker->OnLoadComplete = [&](std::shared_ptr<engine::Texture2D> t) { hostLoads += t ? 1 : 0; };
    // The function is kept in a global because the later "-=" must name the same function to find
    // it. The load then runs both callbacks: the host counts one, and the script adds "extra 3"
    // for the width.
    ASSERT_TRUE(Run(R"(
        extra = function(tex) loads[#loads + 1] = "extra " .. tex.width end
        picker.OnLoadComplete = {"+=", extra}
        picker:Load(")" + picked + R"(")
    )"));
    StepFrames(2);
    // The length is read before the second load starts, so n shows the first load's entry alone.
    ASSERT_TRUE(Run(R"(
        n = #loads; third = loads[3]
        picker.OnLoadComplete = {"-=", extra}
        picker:Load(")" + picked + R"(")
    )"));
    EXPECT_EQ(Integer("n"), 3);
    EXPECT_EQ(String("third"), "extra 3");
    StepFrames(2);
    // The host's callback ran for both loads, so neither adding nor removing the script's function
    // disturbed it.
    EXPECT_EQ(hostLoads, 2);
    // The length is still 3, so extra did not run after its removal. Unlike the camera's zoom
    // event, assigning nil here clears the whole member, the host's callback included.
    ASSERT_TRUE(Run("n = #loads; picker.OnLoadComplete = nil"));
    EXPECT_EQ(Integer("n"), 3);
    EXPECT_FALSE(picker->OnLoadComplete);
}

}  // namespace
