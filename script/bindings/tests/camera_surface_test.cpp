// The follow camera, its records, the water culling, the overhead plates and the device bridges
// as the scripts see them: the golden surface, and a boot script that sets the camera up, drives
// it into the close-up view and hears its callback.

#include <gtest/gtest.h>

#include "actors/camera_controller.h"
#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "script/bindings/tests/surface_fixture.h"

namespace {

// The area's classes in the order of the own list.
const std::vector<std::string> kCameraClasses = {
    "QM.TakePhoto", "QM.TakePhoto.SavePhotoEvent", "QM.TakePhoto.CameraDistanceChange",
    "QM.CameraController", "QM.CameraControllerParameters", "QM.CameraDepthController",
    "QM.CameraZoomParameters", "QM.HeadObjectBase", "QM.HeadObjectBillboard",
    "QM.HeadObjectSyncPos", "QM.ImagePicker", "QM.MemoryInfo",
    "QM.SetApplication",
};

class CameraSurface : public qmtest::SurfaceBoot {
  protected:
    void BuildCamera() {
        engine::Screen::SetResolution(800, 400);
        auto* camObj = engine::GameObject::Create("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<engine::Camera>();
        camera = camObj->AddComponent<QM::CameraController>();
        player = engine::GameObject::Create("mainPlayer");
        StepFrames(1);
        Give("camera", camera);
        Give("player", player);
    }
    QM::CameraController* camera = nullptr;
    engine::GameObject* player = nullptr;
};

TEST_F(CameraSurface, LiveRegistryMatchesTheGoldenFile) { CheckGolden("camera_surface.txt", kCameraClasses); }

// The boot script builds the record with a Normal and a close-up Photo entry, binds the player
// and drives the chain to Photo; the camera calls the script when it turns to the front.
TEST_F(CameraSurface, BootScriptDrivesTheCameraIntoTheCloseUpView) {
    ASSERT_NO_FATAL_FAILURE(BuildCamera());
    ASSERT_TRUE(Boot(R"(
        closeUps = 0
        function main()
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
            entries = p:GetCameraZoomParametersCount()
            camera:BindPlayer(player)
            camera:SetControllerParameters(p, true)
            camera.EnableEnsureGround = false
            camera.inCloseUpModeEvent = function() closeUps = closeUps + 1 end
            distance = camera:GetDistanceToCenter()
            hasCamera = camera.MainCamera ~= nil
            camera:MoveToZoom(2)
        end
    )"));
    EXPECT_EQ(Integer("entries"), 2);
    EXPECT_NEAR(Number("distance"), 3.5, 1e-4);
    EXPECT_TRUE(Bool("hasCamera"));
    EXPECT_EQ(camera->MainCamera()->farClipPlane, 1000.0f);
    StepFrames(30);
    EXPECT_EQ(camera->CurrentZoomMode(), QM::CameraZoomMode::Photo);
    ASSERT_TRUE(Run("calls = closeUps"));
    EXPECT_EQ(Integer("calls"), 1);
    EXPECT_NEAR(camera->MainCamera()->fieldOfView, 40.0f, 1e-3f);
}

}  // namespace
