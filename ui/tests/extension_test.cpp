/*
 * Checks the static helpers of QM::Extension against a small scene whose numbers can be worked out
 * by hand. Before a test body runs, the fixture builds a 1280 x 720 canvas centred at (640, 360),
 * a panel inside it and an item inside the panel, so that canvas units match screen pixels and the
 * item's centre lands on (690, 410). The tests share that chain through raw pointers and then add
 * what they need, such as a camera, particle systems or graphics. Expected values follow from the
 * fixture's positions and sizes, so changing those breaks assertions throughout.
 */
#include "ui/extension.h"

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/loop/loop.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using QM::Extension;

class ExtensionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loop is replaced before the first object is created, so the scene is built against
        // the new ManualClock; TearDown replaces it again for whatever runs next.
        engine::Loop::Reset(std::make_unique<engine::ManualClock>());
        canvasObj = GameObject::Create("Canvas");
        canvas = canvasObj->AddComponent<engine::Canvas>();
        canvasObj->AddComponent<RectTransform>()->SetSizeDelta(Vector2(1280, 720));
        canvasObj->transform()->SetLocalPosition(Vector3(640, 360, 0));
        panel = Child("panel", canvasObj, Vector2(400, 200));
        panel->SetAnchoredPosition(Vector2(100, 50));
        item = Child("item", panel->gameObject(), Vector2(100, 40));
        item->SetAnchoredPosition(Vector2(-50, 0));
    }
    void TearDown() override { engine::Loop::Reset(std::make_unique<engine::ManualClock>()); }

    // The new element keeps its default anchored position; callers that care about placement set
    // it afterwards, as SetUp does for panel and item.
    RectTransform* Child(const char* name, GameObject* parent, Vector2 size) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* r = go->AddComponent<RectTransform>();
        r->SetSizeDelta(size);
        return r;
    }

    GameObject* canvasObj = nullptr;
    engine::Canvas* canvas = nullptr;
    RectTransform* panel = nullptr;
    RectTransform* item = nullptr;
};

TEST_F(ExtensionTest, ScreenToLocalUnderOverlayCanvas) {
    // item's centre is at screen (640 + 100 - 50, 360 + 50) = (690, 410).
    EXPECT_EQ(Extension::ConvertScreenPositionToLocalPosition(item->gameObject(), Vector3(700, 405, 9)),
              Vector3(10, -5, 0));
    // The world variant keeps x and y, since an overlay canvas maps screen pixels straight to
    // world units here, but z becomes the element's plane, 0, instead of the 9 passed in.
    EXPECT_EQ(Extension::ConvertScreenPositionToWorldPosition(item->gameObject(), Vector3(700, 405, 9)),
              Vector3(700, 405, 0));
}

// Covers two ways of having no usable parent: leaf has a RectTransform but its parent is a plain
// object, and canvasObj has no parent at all. Both return the input whole, including z, unlike a
// successful conversion, which gives z 0 in the test above.
TEST_F(ExtensionTest, NonInterfaceParentGivesTheInputBack) {
    GameObject* plain = GameObject::Create("plain");
    GameObject* leaf = GameObject::Create("leaf");
    leaf->transform()->SetParent(plain->transform(), false);
    leaf->AddComponent<RectTransform>();
    EXPECT_EQ(Extension::ConvertScreenPositionToLocalPosition(leaf, Vector3(1, 2, 3)), Vector3(1, 2, 3));
    EXPECT_EQ(Extension::ConvertScreenPositionToWorldPosition(leaf, Vector3(1, 2, 3)), Vector3(1, 2, 3));
    EXPECT_EQ(Extension::ConvertScreenPositionToLocalPosition(canvasObj, Vector3(1, 2, 3)), Vector3(1, 2, 3));
}

TEST_F(ExtensionTest, FailedConversionFallsBackToParentAnchoredPosition) {
    // An element seen edge-on from the canvas camera cannot be hit.
    GameObject* camObj = GameObject::Create("cam");
    auto* cam = camObj->AddComponent<engine::Camera>();
    camObj->transform()->SetPosition(Vector3(690, 410, -100));
    canvas->renderMode = engine::RenderMode::ScreenSpaceCamera;
    canvas->SetWorldCamera(cam);
    // A quarter turn about y puts the item's plane at x = 690, parallel to the camera's forward
    // direction, so the ray through the middle of the screen never meets it. The result is then
    // the panel's anchored position (100, 50), not the item's (-50, 0).
    item->transform()->SetLocalRotation(engine::Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(Extension::ConvertScreenPositionToLocalPosition(item->gameObject(), Vector3(640, 360, 0)),
              Vector3(100, 50, 0));
}

TEST_F(ExtensionTest, CameraCanvasAndLocalToScreen) {
    EXPECT_EQ(Extension::ConvertLocalPositionToScreenPosition(item->gameObject(), Vector3(1, 2, 3)),
              Vector3(1, 2, 3));  // no "UICamera" yet
    // The object's name matters: the same helper returned its input just above and converts once a
    // camera object called "UICamera" exists.
    GameObject* camObj = GameObject::Create("UICamera");
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->orthographic = true;
    // Half of the 720 height, so one world unit covers one pixel; with the camera centred at (640,
    // 360), world x and y equal screen x and y. The z of 100 expected below is the distance from
    // the camera at -100 to the canvas plane at 0.
    cam->orthographicSize = 360;
    camObj->transform()->SetPosition(Vector3(640, 360, -100));
    canvas->renderMode = engine::RenderMode::ScreenSpaceCamera;
    canvas->SetWorldCamera(cam);
    EXPECT_EQ(Extension::ConvertScreenPositionToLocalPosition(item->gameObject(), Vector3(700, 405, 0)),
              Vector3(10, -5, 0));
    // Local point of item's parent (panel) -> world (740 + 10, 410 + 5) -> screen.
    EXPECT_EQ(Extension::ConvertLocalPositionToScreenPosition(item->gameObject(), Vector3(10, 5, 0)),
              Vector3(750, 415, 100));
}

TEST_F(ExtensionTest, IsPointInIncludesMinimumEdgesOnly) {
    // item spans x 640..740, y 390..430 on screen.
    GameObject* obj = item->gameObject();
    EXPECT_TRUE(Extension::IsPointIn(obj, Vector3(640, 390, 0)));
    EXPECT_TRUE(Extension::IsPointIn(obj, Vector3(739.5f, 429.5f, 0)));
    // Right and top edges are exclusive: x = 740 misses although 739.5 hits, so two elements that
    // share an edge never both claim a point on it.
    EXPECT_FALSE(Extension::IsPointIn(obj, Vector3(740, 400, 0)));
    EXPECT_FALSE(Extension::IsPointIn(obj, Vector3(700, 430, 0)));
    EXPECT_FALSE(Extension::IsPointIn(obj, Vector3(639.9f, 400, 0)));
}

TEST_F(ExtensionTest, PlayParticleSkipsTheObjectsOwnSystem) {
    GameObject* button = item->gameObject();
    auto* own = button->AddComponent<engine::ParticleSystem>();
    // At this point the button has no children, so the call has nothing to play and must leave the
    // button's own system alone.
    Extension::PlayParticle(button);
    EXPECT_EQ(own->playCount(), 0);
    RectTransform* a = Child("a", button, Vector2(1, 1));
    RectTransform* deep = Child("deep", a->gameObject(), Vector2(1, 1));
    auto* pa = a->gameObject()->AddComponent<engine::ParticleSystem>();
    auto* pd = deep->gameObject()->AddComponent<engine::ParticleSystem>();
    Extension::PlayParticle(button);
    EXPECT_EQ(own->playCount(), 0);
    EXPECT_EQ(pa->playCount(), 1);
    EXPECT_EQ(pd->playCount(), 1);
}

TEST_F(ExtensionTest, LayersAndRelativeBounds) {
    // The layer spreads downwards from panel to item but not upwards, which is why the canvas
    // still has layer 0.
    Extension::SetLayerById(panel->gameObject(), 5);
    EXPECT_EQ(panel->gameObject()->layer(), 5);
    EXPECT_EQ(item->gameObject()->layer(), 5);
    EXPECT_EQ(canvasObj->layer(), 0);
    // Bounds are in the panel's space: the item is centred at (-50, 0) with half sizes 50 and 20,
    // giving x from -100 to 0 and y from -20 to 20.
    engine::Bounds b = Extension::CalculateRelativeRectTransformBounds(panel, item);
    EXPECT_EQ(b.min(), Vector3(-100, -20, 0));
    EXPECT_EQ(b.max(), Vector3(0, 20, 0));
}

TEST_F(ExtensionTest, SetGrayReachesInactiveImagesAndTexts) {
    auto* img = item->gameObject()->AddComponent<engine::Image>();
    RectTransform* hidden = Child("hidden", panel->gameObject(), Vector2(1, 1));
    auto* text = hidden->gameObject()->AddComponent<engine::Text>();
    // Deactivated before SetGray runs, so the text is reached only if the search includes inactive
    // objects.
    hidden->gameObject()->SetActive(false);
    auto gray = std::make_shared<engine::Material>("gray", "UI/Gray", nlohmann::json::object());
    Extension::SetGray(panel->gameObject(), gray);
    EXPECT_EQ(img->material(), gray);
    EXPECT_EQ(text->material(), gray);
    // A null material clears the override again, which is how graying is undone.
    Extension::SetGray(panel->gameObject(), nullptr);
    EXPECT_EQ(img->material(), nullptr);
}

}  // namespace
