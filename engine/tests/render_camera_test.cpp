/*
 * Checks where a camera maps points, how far it culls each layer, and which camera or object a tag
 * lookup returns. Each test starts from a freshly reset engine loop, builds its objects through
 * the engine and queries them directly without stepping a frame. The reset on both sides matters
 * because lookups such as the main camera search global state, so an object left by one test would
 * change the next one's answer.
 */
#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/loop/loop.h"

namespace {

using engine::Camera;
using engine::GameObject;
using engine::Vector3;

class CameraTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Loop::Reset(std::make_unique<engine::ManualClock>()); }
    void TearDown() override { engine::Loop::Reset(std::make_unique<engine::ManualClock>()); }

    static Camera* MakeCamera(const char* name, const char* tag) {
        GameObject* go = GameObject::Create(name);
        go->SetTag(tag);
        auto* cam = go->AddComponent<Camera>();
        // Fixed pixel sizes pin the aspect at 200 / 100 = 2, which the expected coordinates depend
        // on.
        cam->pixelWidth = 200;
        cam->pixelHeight = 100;
        return cam;
    }
};

TEST_F(CameraTest, ViewportPointsSpanTheViewFromTheBottomLeft) {
    Camera* cam = MakeCamera("cam", "MainCamera");
    cam->fieldOfView = 90.0f;  // half height 1 at depth 1, half width 2 (aspect 2)
    cam->transform()->SetPosition(Vector3(0, 0, -10));
    const Vector3 centre = cam->WorldToViewportPoint(Vector3(0, 0, 0));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-5f);
    // The point is 10 in front of the camera, so half the view is 10 high and 20 wide there, and
    // (20, 10) lands on the top right corner.
    const Vector3 corner = cam->WorldToViewportPoint(Vector3(20, 10, 0));
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
    const Vector3 behind = cam->WorldToViewportPoint(Vector3(0, 0, -12));
    EXPECT_NEAR(behind.z, -2.0f, 1e-5f);
    // At depth 4 the view spans 8 to each side and 4 up and down, so this is world (-4, 2, -6).
    const Vector3 back = cam->ViewportToWorldPoint(Vector3(0.25f, 0.75f, 4.0f));
    const Vector3 again = cam->WorldToViewportPoint(back);
    EXPECT_NEAR(again.x, 0.25f, 1e-5f);
    EXPECT_NEAR(again.y, 0.75f, 1e-5f);
    EXPECT_NEAR(again.z, 4.0f, 1e-5f);
    EXPECT_EQ(cam->ViewportToScreenPoint(Vector3(0.5f, 0.25f, 3)), Vector3(100, 25, 3));
}

TEST_F(CameraTest, LayerCullDistancesFallBackToTheFarPlane) {
    Camera* cam = MakeCamera("cam", "Untagged");
    cam->farClipPlane = 800.0f;
    cam->layerCullDistances[20] = 1000.0f;
    EXPECT_EQ(cam->CullDistanceOf(20), 1000.0f);
    // Layer 3 has no distance of its own, and 40 lies past the 32 layers of a mask; both must
    // answer with the far plane.
    EXPECT_EQ(cam->CullDistanceOf(3), 800.0f);
    EXPECT_EQ(cam->CullDistanceOf(40), 800.0f);
}

TEST_F(CameraTest, MainCameraIsTheFirstEnabledTaggedOne) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* other = MakeCamera("other", "Untagged");
    Camera* first = MakeCamera("first", "MainCamera");
    Camera* second = MakeCamera("second", "MainCamera");
    EXPECT_EQ(Camera::main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    second->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    // Reactivated first, so that the null below comes from the destruction and not from the
    // inactive object.
    second->gameObject()->SetActive(true);
    engine::Object::DestroyImmediate(second->gameObject());
    EXPECT_EQ(Camera::main(), nullptr);
    // The disabled camera still counts here, although it cannot be the main one.
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    (void)other;
}

TEST_F(CameraTest, ObjectsAreFoundByTagWhenActive) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    a->SetTag("water");
    b->SetTag("water");
    c->SetTag("water");
    b->SetActive(false);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("water"), (std::vector<GameObject*>{a, c}));
    EXPECT_TRUE(GameObject::FindGameObjectsWithTag("none").empty());
}

}  // namespace
