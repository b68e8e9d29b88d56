/*
 * Sends taps through a test UI scene in which a Layer covers a smaller button, and checks which of
 * the two hears them. The layer's callback counts into touches, while the Recorder on the button
 * lists whatever the layer lets through; swallowEvent decides between keeping and passing. The
 * drag test calls the handlers directly instead of going through the event system, and the last
 * test checks how RawSizeImage takes its size.
 */
#include "ui/layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::Vector2;

// Records the pointer notifications that reach its object.
class Recorder final : public engine::Component,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IPointerClickHandler {
  public:
    void OnPointerDown(engine::PointerEventData&) override { seen.push_back("down"); }
    void OnPointerUp(engine::PointerEventData&) override { seen.push_back("up"); }
    void OnPointerClick(engine::PointerEventData&) override { seen.push_back("click"); }
    // Kept in order of arrival, so comparing the whole vector checks the sequence as well as which
    // notifications came.
    std::vector<std::string> seen;
};

class LayerTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        // The button is created before the layer and so lies beneath it; both cover the tapped
        // point.
        auto* below = scene.Element("button", Vector2(100, 100))->gameObject();
        below->AddComponent<engine::Image>();
        button = below->AddComponent<Recorder>();
        auto* top = scene.Element("layer", Vector2(400, 400))->gameObject();
        top->AddComponent<engine::Image>();
        layer = top->AddComponent<QM::Layer>();
        layer->SetOnTouchEvent([this](engine::PointerEventData&) { ++touches; });
    }
    // Presses and releases at one point, the centre of the 1280 x 720 screen, so that a left tap
    // also makes a click.
    void Tap(engine::InputButton b = engine::InputButton::Left) {
        scene.events->PointerDown(Vector2(640, 360), b);
        scene.events->PointerUp(Vector2(640, 360), b);
    }
    qmtest::UiScene scene;
    Recorder* button = nullptr;
    QM::Layer* layer = nullptr;
    int touches = 0;
};

// Relies on the default of swallowEvent; the passing tests have to switch it off.
TEST_F(LayerTest, ASwallowingLayerReportsTheTapAndKeepsIt) {
    Tap();
    EXPECT_EQ(touches, 1);
    EXPECT_TRUE(button->seen.empty());
}

TEST_F(LayerTest, APassingLayerHandsPressReleaseAndClickToTheControlBelow) {
    layer->swallowEvent = false;
    Tap();
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(button->seen, (std::vector<std::string>{"down", "up", "click"}));
}

// A right tap makes no click, neither for the layer's callback nor for the button below, though
// the press and the release still get through.
TEST_F(LayerTest, ASecondaryButtonPassesOnlyThePressAndTheRelease) {
    layer->swallowEvent = false;
    Tap(engine::InputButton::Right);
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(button->seen, (std::vector<std::string>{"down", "up"}));
}

// Being interactable governs the layer's own callback only; the passing depends on swallowEvent
// alone.
TEST_F(LayerTest, ANonInteractableLayerStillPassesEvents) {
    layer->swallowEvent = false;
    layer->SetInteractable(false);
    Tap();
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(button->seen, (std::vector<std::string>{"down", "up", "click"}));
}

TEST_F(LayerTest, APlainImageBetweenLosesThePassedEvent) {
    layer->swallowEvent = false;
    layer->SetOnTouchEvent(nullptr);
    // A handler-less image that lies between the layer and the button takes the passed events.
    auto* mid = scene.Element("plain", Vector2(200, 200))->gameObject();
    mid->AddComponent<engine::Image>();
    // Created last, the image would lie on top of the layer; index 1 puts it above the button at 0
    // and below the layer.
    mid->transform()->SetSiblingIndex(1);
    Tap();
    EXPECT_TRUE(button->seen.empty());
}

// Moves count only between a begin and an end. OnDrag is called three times here, before the
// begin, after it and after the end, and just the middle call reaches onDrag.
TEST_F(LayerTest, DragMovesWithoutABeginCallNothing) {
    int begins = 0, moves = 0, ends = 0;
    layer->onBeginDrag = [&](engine::PointerEventData&) { ++begins; };
    layer->onDrag = [&](engine::PointerEventData&) { ++moves; };
    layer->onEndDrag = [&](engine::PointerEventData&) { ++ends; };
    engine::PointerEventData e;
    layer->OnDrag(e);
    EXPECT_EQ(moves, 0);
    layer->OnBeginDrag(e);
    layer->OnDrag(e);
    layer->OnEndDrag(e);
    layer->OnDrag(e);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(LayerTest, RawSizeImageTakesItsSpriteRegionSize) {
    auto* img = scene.Element("raw", Vector2(10, 10))->gameObject()->AddComponent<QM::RawSizeImage>();
    // Without a sprite there is no size to take, so the 10 x 10 stays.
    img->UpdateImageSize();
    EXPECT_EQ(img->rectTransform()->sizeDelta(), Vector2(10, 10));
    auto tex = std::make_shared<engine::Texture>("atlas", 256, 256);
    // The size comes from the 64 x 32 region, not from its offset of 16, 8 or from the 256 x 256
    // texture around it.
    img->SetSprite(std::make_shared<engine::Sprite>("s", tex, engine::SpriteRect{16, 8, 64, 32}));
    img->UpdateImageSize();
    EXPECT_EQ(img->rectTransform()->sizeDelta(), Vector2(64, 32));
}

}  // namespace
