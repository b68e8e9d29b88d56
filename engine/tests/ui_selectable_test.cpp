/*
 * Checks the event list behind UI callbacks and the states of a button driven by pointer input.
 * The first test changes a listener list from inside one of its own listeners. The others send
 * presses through the scene's event system to a 100 x 40 button at the screen centre, then compare
 * its state, the colour its image fades to and the number of clicks.
 */
#include "engine/ui/selectable.h"

#include <gtest/gtest.h>

#include "engine/ui/canvas_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_event.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::SelectionState;
using engine::Vector2;

TEST(UIEventTest, ListenersRunInOrderAndMayChangeTheList) {
    engine::UIEvent<int> e;
    std::vector<std::string> seen;
    // Captured by reference, because the first listener needs an id that exists only after the
    // second one has been added.
    engine::UIEvent<int>::ListenerId second = 0;
    e.AddListener([&](int v) {
        seen.push_back("a" + std::to_string(v));
        e.RemoveListener(second);  // not run yet: skipped
        // A listener added during a call waits for the next one, so Invoke(1) logs no "late1".
        e.AddListener([&](int w) { seen.push_back("late" + std::to_string(w)); });
    });
    second = e.AddListener([&](int v) { seen.push_back("b" + std::to_string(v)); });
    // A null listener is refused with id 0 and is not counted below.
    EXPECT_EQ(e.AddListener(nullptr), 0u);
    e.Invoke(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1"}));
    seen.clear();
    e.Invoke(2);
    // Each call of the first listener adds one more: only the "late" from call 1 runs here.
    // Removing the same id twice does no harm, and the count is the first listener plus two late
    // ones.
    EXPECT_EQ(seen, (std::vector<std::string>{"a2", "late2"}));
    EXPECT_EQ(e.GetListenerCount(), 3);
    e.RemoveAllListeners();
    e.Invoke(3);
    EXPECT_EQ(e.GetListenerCount(), 0);
}

class SelectableTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        auto* rect = scene.Element("button", Vector2(100, 40));
        image = rect->gameObject()->AddComponent<engine::Image>();
        button = rect->gameObject()->AddComponent<engine::Button>();
        button->onClick()->AddListener([this] { ++clicks; });
    }
    qmtest::UiScene scene;
    engine::Image* image = nullptr;
    engine::Button* button = nullptr;
    int clicks = 0;
};

TEST_F(SelectableTest, ButtonClicksOnlyWhenInteractable) {
    scene.events->PointerDown(Vector2(640, 360));
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Pressed);
    // The button colours its image by starting a fade on the image's renderer, so the test reads
    // the fade's target and not the current colour.
    EXPECT_EQ(image->canvasRenderer()->lastFade().target, engine::ColorBlock().pressedColor);
    scene.events->PointerUp(Vector2(640, 360));
    EXPECT_EQ(clicks, 1);
    // Selected and hovered: highlighted.
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Highlighted);
    EXPECT_EQ(scene.events->currentSelectedGameObject(), button->gameObject());
    button->SetInteractable(false);
    EXPECT_EQ(image->canvasRenderer()->lastFade().target, engine::ColorBlock().disabledColor);
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerUp(Vector2(640, 360));
    EXPECT_EQ(clicks, 1);
    engine::PointerEventData right;
    right.button = engine::InputButton::Right;
    button->SetInteractable(true);
    // Called directly, past the event system, and only after the button is interactable again, so
    // the right mouse button is the one reason left for not clicking.
    button->OnPointerClick(right);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SelectableTest, PressingElsewhereDeselects) {
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerUp(Vector2(640, 360));
    // The point (5, 5) is far outside the button, and the press alone clears the selection without
    // a release.
    scene.events->PointerDown(Vector2(5, 5));
    EXPECT_EQ(scene.events->currentSelectedGameObject(), nullptr);
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Normal);
}

}  // namespace
