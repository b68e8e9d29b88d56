/*
 * Places a HeadObjectSyncPos plate on an overlay canvas over a world-space target and checks where
 * the plate lands and when it hides. The fixture builds the camera, canvas, layer, plate and
 * label. A test then moves the target, steps one frame and calls UpdateHeadObject by hand, and
 * reads isVisible, the label's active state or the plate's local position. The scale source is
 * static state shared between plates, so the teardown has to put it back.
 */
#include "ui/head_object_sync_pos.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// A 1280 x 720 overlay canvas with a full-screen layer of plates; the main camera at the origin
// looking along +z.
class SyncPosTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Screen::SetResolution(1280, 720);
        auto* camObj = GameObject::Create("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<engine::Camera>();
        // Sized 1280 x 720 and centred on 640, 360, the canvas covers the screen one unit to a
        // pixel, which lets the tests state positions in pixels.
        GameObject* canvasObj = GameObject::Create("Canvas");
        canvasObj->AddComponent<engine::Canvas>();
        canvasObj->AddComponent<engine::RectTransform>()->SetSizeDelta(Vector2(1280, 720));
        canvasObj->transform()->SetLocalPosition(Vector3(640, 360, 0));
        GameObject* layer = Rect("plates", canvasObj, Vector2(1280, 720));
        GameObject* plateObj = Rect("plate", layer, Vector2(100, 20));
        child = GameObject::Create("label");
        child->transform()->SetParent(plateObj->transform(), false);
        plate = plateObj->AddComponent<QM::HeadObjectSyncPos>();
        target = GameObject::Create("target");
        plate->followGameObject = target;
    }
    void TearDown() override {
        // The hook is static and outlives the fixture; a half-size scale left in it would shift
        // the plates of later tests.
        QM::HeadObjectSyncPos::nativeScaleSource = nullptr;
        EngineTest::TearDown();
    }
    static GameObject* Rect(const char* name, GameObject* parent, Vector2 size) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<engine::RectTransform>()->SetSizeDelta(size);
        return go;
    }
    QM::HeadObjectSyncPos* plate = nullptr;
    GameObject* target = nullptr;
    // The plate hides by switching its children, so this label's active state shows whether the
    // hiding took effect.
    GameObject* child = nullptr;
};

struct ViewCase {
    const char* name;
    Vector3 at;
    bool visible;
};

class SyncPosViewTest : public SyncPosTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(SyncPosViewTest, HiddenOutsideTheFixedViewVolume) {
    const ViewCase& c = GetParam();
    target->transform()->SetPosition(c.at);
    StepFrames(1);
    plate->UpdateHeadObject();
    EXPECT_EQ(plate->isVisible, c.visible);
    EXPECT_EQ(child->activeSelf(), c.visible);
}

// Depth 35 is still inside the volume and 35.5 is not. At depth 10 the half height is 5.77, which
// at 1280 x 720 makes a half width of about 10.3, so x = 100 lies far outside.
INSTANTIATE_TEST_SUITE_P(Cases, SyncPosViewTest,
                         ::testing::Values(ViewCase{"AtTheFixedDepth", Vector3(0, 0, 35), true},
                                           ViewCase{"BeyondTheFixedDepth", Vector3(0, 0, 35.5f), false},
                                           ViewCase{"BehindTheNearPlane", Vector3(0, 0, 0.2f), false},
                                           ViewCase{"BesideTheView", Vector3(100, 0, 10), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncPosTest, FollowsTheScreenPointOfItsTarget) {
    // 10 deep, 60 degrees of view: the half height is 10 x tan 30 = 5.7735 units for 360 pixels.
    target->transform()->SetPosition(Vector3(5.7735027f * 100.0f / 360.0f, 0, 10));
    StepFrames(1);
    plate->UpdateHeadObject();
    // The local position counts from the canvas centre: the target's screen point of 740, 360 less
    // 640, 360 gives 100, 0.
    EXPECT_NEAR(plate->transform()->localPosition().x, 100.0f, 0.01f);
    EXPECT_NEAR(plate->transform()->localPosition().y, 0.0f, 0.01f);
    QM::HeadObjectSyncPos::nativeScaleSource = [] { return 0.5f; };  // a half-size render target
    plate->UpdateHeadObject();
    // The screen point is divided by the scale before the centre is taken off: 740 / 0.5 - 640 =
    // 840 and 360 / 0.5 - 360 = 360.
    EXPECT_NEAR(plate->transform()->localPosition().x, 840.0f, 0.05f);
    EXPECT_NEAR(plate->transform()->localPosition().y, 360.0f, 0.05f);
    // Puts the child out of step with the plate's own state, so that a SetVisible which reapplied
    // that state would show up as an active child.
    child->SetActive(false);
    plate->SetVisible(true);  // already visible: the children are not touched
    EXPECT_FALSE(child->activeSelf());
}

}  // namespace
