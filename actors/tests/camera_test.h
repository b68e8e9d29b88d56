/*
 * Builds the scene that the camera tests share, in two stages. SetUp creates the objects and
 * components, and Start then applies a record, binds the player and snaps the camera into place. A
 * test may change the record between the two, or call Start again later with another one.
 * Distances reported by the controller gather in a list for tests to read back.
 */
#pragma once
// Fixture of the follow-camera tests: a main camera with its controller, a player, optionally
// the touch input hub, and a parameter record with the three zoom modes.

#include <memory>
#include <vector>

#include "actors/camera_controller.h"
#include "actors/hero_input_controller.h"
#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "testing/engine_test.h"

namespace cameratest {

using engine::Vector3;
using QM::CameraZoomMode;
using QM::CameraZoomParameters;

// Each call builds a new record, so a test can change its copy without affecting the next. The
// modes go in as Normal, Photo, Face, and tests reach them by index 0, 1 and 2, so this order must
// stay.
inline QM::CameraControllerParameters Record() {
    QM::CameraControllerParameters p;
    p.horizontalMoveSpeed = 10;
    p.verticalMoveSpeed = 10;
    p.startAccelerate = 1000;
    p.endAccelerate = 1000;
    p.upAngle = 60;
    p.downAngle = -30;
    p.defaultAngle = 30;
    p.defaultDistance = 10;
    p.minDistance = 1;
    p.maxDistance = 20;
    p.defaultFoV = 60;
    p.forwardSpeed = 1000;
    p.backSpeed = 4;
    p.adjustSpeed = 90;
    p.adjustLimitAngle = 30;
    p.toDefaultTime = 1;
    p.lookAtFollow = 1;
    p.coefficient = 5;
    p.followMinSpeed = 1;
    p.followAccelerateMax = 1000;
    p.reserverDistance = 0.2f;
    p.farClipPlane = 300;
    p.skyboxFarClipPlane = 1000;
    p.nearClipPlane = 0.3f;
    p.flyZoomMaxDistance = 15;
    p.flyZoomMinDistance = 3;
    p.flySwitchTime = 1;
    p.groundDistance = 0.25f;
    CameraZoomParameters normal;
    normal.type = CameraZoomMode::Normal;
    normal.centreY = 1.6f;
    // The switch distances fall along the chain, 3, 2, 1, so each further mode brings the camera
    // closer.
    normal.switchDistance = 3;
    normal.zoomSpeed = 1;
    normal.zoomEndInterval = 0.5f;
    normal.zoomPower = 1;
    normal.fov = 60;
    p.AddCameraZoomParameters(normal);
    CameraZoomParameters photo;
    photo.type = CameraZoomMode::Photo;
    photo.centreY = 1.4f;
    photo.switchDistance = 2;
    // Half a second is 15 default frames. Tests that wait for an automatic zoom step 20 or more.
    photo.zoomDuration = 0.5f;
    photo.fov = 40;
    p.AddCameraZoomParameters(photo);
    CameraZoomParameters face;
    face.type = CameraZoomMode::Face;
    face.centreY = 1.5f;
    face.switchDistance = 1;
    face.zoomDuration = 0.5f;
    face.fov = 30;
    p.AddCameraZoomParameters(face);
    return p;
}

class CameraTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Screen::SetResolution(800, 400);
        // A derived fixture must set withHub before calling this set-up. The hub is created ahead
        // of the camera controller, so it already exists when that component is added.
        if (withHub) {
            hubObj = engine::GameObject::Create(QM::kTouchInputCanvasName);
            hub = hubObj->AddComponent<QM::HeroInputController>();
        }
        camObj = engine::GameObject::Create("Main Camera");
        camObj->SetTag("MainCamera");
        cam = camObj->AddComponent<engine::Camera>();
        ctl = camObj->AddComponent<QM::CameraController>();
        player = engine::GameObject::Create("player");
        ctl->OnCameraZoomed.AddListener([this](float d) { zoomed.push_back(d); });
    }
    // Applies the record at once and binds the player, with the camera right behind the centre.
    void Start(const QM::CameraControllerParameters& p = Record()) {
        // The record goes in before the snap, so the camera lands at the record's default
        // distance.
        ctl->SetControllerParameters(p, true);
        ctl->BindPlayer(player);
        ctl->FollowPlayerImmidiate();
    }
    Vector3 CamPos() const { return camObj->transform()->position(); }
    float Distance() const { return ctl->GetDistanceToCenter(); }
    // The position is the middle of the box and the size its full extent. Layer 11 is also the
    // layer of the walls that stop the camera in the zoom object tests.
    engine::GameObject* Wall(Vector3 at, Vector3 size, int layer = 11) {
        auto* wall = engine::GameObject::Create("wall");
        wall->SetLayer(layer);
        wall->AddComponent<engine::BoxCollider>()->SetSize(size);
        wall->transform()->SetPosition(at);
        return wall;
    }

    bool withHub = false;
    // The fixture does not delete what these point to. hubObj and hub stay null unless withHub was
    // set.
    engine::GameObject* hubObj = nullptr;
    QM::HeroInputController* hub = nullptr;
    engine::GameObject* camObj = nullptr;
    engine::Camera* cam = nullptr;
    QM::CameraController* ctl = nullptr;
    engine::GameObject* player = nullptr;
    // Distances add up here from SetUp on, so a test interested in one action clears the list
    // first.
    std::vector<float> zoomed;
};

}  // namespace cameratest
