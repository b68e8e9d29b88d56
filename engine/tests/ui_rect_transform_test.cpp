/*
 * Checks rectangle layout and the conversions between screen, world and local points against
 * numbers worked out by hand. Element makes the rectangles, and the tests change anchors, sizes or
 * the camera and read back the derived rect, local position and corners. The conversions take a
 * camera or null: with null a world point already counts as a screen pixel, with a camera the
 * point is found along the ray through the pixel. The fixture resets the engine loop around every
 * test.
 */
#include "engine/ui/rect_transform.h"

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/loop/loop.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform_utility.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
namespace RTU = engine::RectTransformUtility;

class RectTransformTest : public ::testing::Test {
  protected:
    // The same reset runs before and after a test, so each one starts on a new loop with a manual
    // clock and leaves another for the next.
    void SetUp() override { engine::Loop::Reset(std::make_unique<engine::ManualClock>()); }
    void TearDown() override { engine::Loop::Reset(std::make_unique<engine::ManualClock>()); }

    // A null parent makes a root. The object is parented before its RectTransform is added, and
    // the size given is the size delta, which equals the real size only while the two anchors
    // coincide.
    RectTransform* Element(const char* name, RectTransform* parent, Vector2 size) {
        GameObject* go = GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        auto* r = go->AddComponent<RectTransform>();
        r->SetSizeDelta(size);
        return r;
    }
};

TEST_F(RectTransformTest, AnchorsPivotAndSize) {
    RectTransform* root = Element("root", nullptr, Vector2(200, 100));
    RectTransform* child = Element("child", root, Vector2(20, 10));
    EXPECT_EQ(root->rect(), engine::Rect(-100, -50, 200, 100));
    // Stretched horizontally over the parent, 20 wider; pivot at the bottom-left.
    child->SetAnchorMin(Vector2(0, 0));
    // The anchors now span the parent's full width, so the width is 200 + 20 = 220. In y they
    // coincide, so the height is the size delta alone, 10.
    child->SetAnchorMax(Vector2(1, 0));
    child->SetPivot(Vector2(0, 0));
    child->SetAnchoredPosition(Vector2(5, 7));
    EXPECT_EQ(child->rect(), engine::Rect(0, 0, 220, 10));
    // The anchored position counts from the anchor at the parent's bottom-left corner: (-100 + 5,
    // -50 + 7).
    EXPECT_EQ(child->transform()->localPosition(), Vector3(-95, -43, 0));
    // Corners run bottom-left, top-left, top-right, bottom-right; the right edge is -95 + 220 =
    // 125.
    auto corners = child->GetWorldCorners();
    EXPECT_EQ(corners[0], Vector3(-95, -43, 0));
    EXPECT_EQ(corners[1], Vector3(-95, -33, 0));
    EXPECT_EQ(corners[2], Vector3(125, -33, 0));
    EXPECT_EQ(corners[3], Vector3(125, -43, 0));
    // The parent grows: the child keeps its anchored position and stretches along.
    root->SetSizeDelta(Vector2(300, 100));
    EXPECT_EQ(child->anchoredPosition(), Vector2(5, 7));
    EXPECT_EQ(child->rect().width, 320);
    EXPECT_EQ(child->transform()->localPosition(), Vector3(-145, -43, 0));
    // Axis 0 is the width. The anchors span 300, so a width of 100 needs a size delta of 100 - 300
    // = -200; the height stays as it was.
    child->SetSizeWithCurrentAnchors(0, 100);
    EXPECT_EQ(child->sizeDelta(), Vector2(-200, 10));
}

TEST_F(RectTransformTest, OverlayConversionsUseScreenPixels) {
    RectTransform* canvasRect = Element("canvas", nullptr, Vector2(1280, 720));
    canvasRect->gameObject()->AddComponent<engine::Canvas>();
    // Centring the canvas on (640, 360) makes it cover 0..1280 x 0..720, so world units line up
    // with screen pixels.
    canvasRect->transform()->SetLocalPosition(Vector3(640, 360, 0));
    RectTransform* button = Element("button", canvasRect, Vector2(100, 40));
    // The button's centre lands on (600, 360) and it covers 550..650 x 340..380, which makes (610,
    // 370) the local point (10, 10).
    button->SetAnchoredPosition(Vector2(-40, 0));
    Vector2 local;
    ASSERT_TRUE(RTU::ScreenPointToLocalPointInRectangle(button, Vector2(610, 370), nullptr, local));
    EXPECT_EQ(local, Vector2(10, 10));
    // The top-right corner itself still counts as inside; one pixel further right does not.
    EXPECT_TRUE(RTU::RectangleContainsScreenPoint(button, Vector2(650, 380), nullptr));
    EXPECT_FALSE(RTU::RectangleContainsScreenPoint(button, Vector2(651, 380), nullptr));
    EXPECT_EQ(RTU::WorldToScreenPoint(nullptr, Vector3(3, 4, 9)), Vector2(3, 4));
}

TEST_F(RectTransformTest, CameraConversionsFollowTheRay) {
    GameObject* camObj = GameObject::Create("UICamera");
    auto* cam = camObj->AddComponent<engine::Camera>();
    // At 90 degrees and a distance of 10 the view is 10 high each way from the centre, and 20 wide
    // each way at the 2:1 aspect. Pixel (150, 75) lies halfway to the right and top edges, so it
    // meets the plane at (10, 5).
    cam->fieldOfView = 90;
    cam->pixelWidth = 200;
    cam->pixelHeight = 100;
    camObj->transform()->SetPosition(Vector3(0, 0, -10));
    RectTransform* element = Element("element", nullptr, Vector2(40, 40));
    element->transform()->SetPosition(Vector3(4, 0, 0));
    element->transform()->SetLocalScale(Vector3(0.5f, 0.5f, 1));
    Vector3 world;
    ASSERT_TRUE(RTU::ScreenPointToWorldPointInRectangle(element, Vector2(150, 75), cam, world));
    EXPECT_EQ(world, Vector3(10, 5, 0));
    Vector2 local;
    ASSERT_TRUE(RTU::ScreenPointToLocalPointInRectangle(element, Vector2(150, 75), cam, local));
    // Local units undo the element's position and scale: (10 - 4) / 0.5 = 12 and 5 / 0.5 = 10.
    EXPECT_EQ(local, Vector2(12, 10));
    // The third component is the distance in front of the camera, here 0 - (-10) = 10, and the way
    // back needs it.
    EXPECT_EQ(cam->WorldToScreenPoint(Vector3(10, 5, 0)), Vector3(150, 75, 10));
    EXPECT_EQ(cam->ScreenToWorldPoint(Vector3(150, 75, 10)), Vector3(10, 5, 0));
    // A rectangle behind the camera is never met.
    element->transform()->SetPosition(Vector3(4, 0, -20));
    EXPECT_FALSE(RTU::ScreenPointToLocalPointInRectangle(element, Vector2(150, 75), cam, local));
    element->transform()->SetPosition(Vector3(4, 0, 0));
    cam->orthographic = true;
    // The orthographic size is half the view height, so the half extents are 100 x 50 and the same
    // pixel gives (50, 25) at any depth.
    cam->orthographicSize = 50;
    ASSERT_TRUE(RTU::ScreenPointToWorldPointInRectangle(element, Vector2(150, 75), cam, world));
    EXPECT_EQ(world, Vector3(50, 25, 0));
}

TEST_F(RectTransformTest, CameraWithoutPixelSizeFollowsTheScreen) {
    // The camera gets no pixel size of its own, so this 200 x 100 screen has to give the same
    // answer as the explicit size in the test above.
    engine::Screen::SetResolution(200, 100);
    GameObject* camObj = GameObject::Create("cam");
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->fieldOfView = 90;
    camObj->transform()->SetPosition(Vector3(0, 0, -10));
    EXPECT_EQ(cam->WorldToScreenPoint(Vector3(10, 5, 0)), Vector3(150, 75, 10));
    engine::Application::ResetToDefaults();
    // Compared with the screen's current width and not a number, because the camera has to agree
    // with the screen after the reset too.
    EXPECT_EQ(cam->targetWidth(), engine::Screen::width());
}

}  // namespace
