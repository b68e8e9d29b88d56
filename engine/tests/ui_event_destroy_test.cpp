// Pointer handlers that destroy objects at once: the event system's records and walks hold
// handles, so the sanitizer build sees no read of a freed object and later handlers still run.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::GameObject;
using engine::Object;
using engine::PointerEventData;
using engine::Ref;
using engine::Vector2;

// Logs "<object>:<kind>" and runs an action once on the kind it is armed for.
class Doer final : public engine::Component,
                   public engine::IPointerDownHandler,
                   public engine::IPointerClickHandler,
                   public engine::IPointerEnterHandler,
                   public engine::IPointerExitHandler {
  public:
    // Must be set before the first event arrives, since Run writes through it unchecked; Arm does
    // so.
    std::vector<std::string>* log = nullptr;
    // Left empty it matches no kind, and the component only logs.
    std::string on;
    std::function<void(Doer&)> action;

    void OnPointerDown(PointerEventData&) override { Run("down"); }
    void OnPointerClick(PointerEventData&) override { Run("click"); }
    void OnPointerEnter(PointerEventData&) override { Run("enter"); }
    void OnPointerExit(PointerEventData&) override { Run("exit"); }

  private:
    void Run(const std::string& kind) {
        // Logged before the action, which may destroy this very object and its name with it.
        log->push_back(gameObject()->name() + ":" + kind);
        // exchange empties the member before the call, so the action can't run twice. The callable
        // then lives in a temporary, so it stays valid even if the action destroys this Doer.
        if (kind == on && action) std::exchange(action, nullptr)(*this);
    }
};

class EventDestroyTest : public qmtest::EngineTest {
  protected:
    // The button spans 615..665 x 335..385, so a pointer at (640, 360) is over both button and
    // panel. The Images give the pointer something to hit.
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        // panel fills 540..740 x 310..410 on screen; button is its child in the middle.
        panel = scene.Element("panel", Vector2(200, 100))->gameObject();
        button = scene.Element("button", Vector2(50, 50), Vector2(), panel)->gameObject();
        panel->AddComponent<engine::Image>();
        button->AddComponent<engine::Image>();
    }
    // Adds a Doer that writes to the fixture's log. With the defaults it is a plain witness; with
    // a kind and an action it strikes once when that kind arrives.
    Doer* Arm(GameObject* go, std::string on = "", std::function<void(Doer&)> action = nullptr) {
        auto* d = go->AddComponent<Doer>();
        d->log = &log;
        d->on = std::move(on);
        d->action = std::move(action);
        return d;
    }
    qmtest::UiScene scene;
    GameObject* panel = nullptr;
    GameObject* button = nullptr;
    std::vector<std::string> log;
};

TEST_F(EventDestroyTest, PointerDownHandlerDestroysThePressedObject) {
    Arm(button, "down", [](Doer& d) { Object::DestroyImmediate(d.gameObject()); });
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerUp(Vector2(640, 360));
    // The press first brings the hover up to date, which is why enter comes before down. With the
    // pressed object gone, the release finds nothing to click.
    EXPECT_EQ(log, (std::vector<std::string>{"button:enter", "button:down"}));
    // pointerPress is a handle and reads as empty once its object is destroyed.
    EXPECT_FALSE(scene.events->GetPointerData(0, engine::InputButton::Left).pointerPress);
}

TEST_F(EventDestroyTest, HandlerThatDestroysASiblingHandlerSkipsIt) {
    Doer* second = nullptr;
    // Captured by reference because second is only assigned on the next line; the action doesn't
    // run before Execute. It destroys one component, not the button itself.
    Arm(button, "click", [&second](Doer&) { Object::DestroyImmediate(second); });
    second = Arm(button);
    PointerEventData data;
    // Still true, as the first handler ran; the second was gone before its turn.
    EXPECT_TRUE(engine::ExecuteEvents::Execute<engine::EventKind::PointerClick>(button, data));
    EXPECT_EQ(log, (std::vector<std::string>{"button:click"}));
}

TEST_F(EventDestroyTest, ExitHandlerDestroysItsObjectMidWalk) {
    // Centred at x = 640 + 400 = 1040, well outside the panel's right edge at 740.
    GameObject* away = scene.Element("away", Vector2(40, 40), Vector2(400, 0))->gameObject();
    away->AddComponent<engine::Image>();
    Arm(panel);
    Arm(away);
    Arm(button, "exit", [](Doer& d) { Object::DestroyImmediate(d.gameObject()); });
    scene.events->PointerMove(Vector2(640, 360));
    scene.events->PointerMove(Vector2(1040, 360));  // button and panel exit upwards, away enters
    // The button is destroyed in its own exit handler, yet the walk still reaches its parent and
    // then enters the new object.
    EXPECT_EQ(log, (std::vector<std::string>{"button:enter", "panel:enter", "button:exit", "panel:exit",
                                             "away:enter"}));
    EXPECT_EQ(scene.events->GetPointerData(0, engine::InputButton::Left).pointerEnter.get(), away);
}

TEST_F(EventDestroyTest, ExitHandlerDestroysTheCommonAncestor) {
    // Spans 700..740 in x, inside the panel but clear of the button, so the panel is the common
    // ancestor of the move below.
    GameObject* other = scene.Element("other", Vector2(40, 40), Vector2(80, 0), panel)->gameObject();
    other->AddComponent<engine::Image>();
    Arm(panel);
    Arm(other);
    Arm(button, "exit", [this](Doer&) { Object::DestroyImmediate(panel); });
    scene.events->PointerMove(Vector2(640, 360));
    scene.events->PointerMove(Vector2(720, 360));  // button -> other, both under panel
    // Destroying the panel takes its child other along, so no enter follows and no object is left
    // as pointerEnter. The panel logs no exit because the pointer never left it before it was
    // destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"button:enter", "panel:enter", "button:exit"}));
    EXPECT_FALSE(scene.events->GetPointerData(0, engine::InputButton::Left).pointerEnter);
}

TEST_F(EventDestroyTest, EnterHandlerDestroysItsObjectMidWalk) {
    Arm(panel);
    Arm(button, "enter", [](Doer& d) { Object::DestroyImmediate(d.gameObject()); });
    scene.events->PointerMove(Vector2(640, 360));
    // The panel is entered although the child below it vanished in the middle of the walk.
    EXPECT_EQ(log, (std::vector<std::string>{"button:enter", "panel:enter"}));
    const auto& data = scene.events->GetPointerData(0, engine::InputButton::Left);
    // The destroyed button must not stay in the list; what remains runs from the innermost object
    // outwards.
    ASSERT_EQ(data.hovered.size(), 2u);  // the panel and the canvas above it
    EXPECT_EQ(data.hovered[0].get(), panel);
}

TEST_F(EventDestroyTest, ClickHandlerDestroysTheEventSystem) {
    // The event system is destroyed while its own PointerUp is still running, so that call has to
    // return without touching freed state. scene.events is not used afterwards.
    Arm(button, "click", [this](Doer&) { Object::DestroyImmediate(scene.events->gameObject()); });
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerUp(Vector2(640, 360));
    EXPECT_EQ(log, (std::vector<std::string>{"button:enter", "button:down", "button:click"}));
    EXPECT_EQ(engine::EventSystem::current(), nullptr);
}

}  // namespace

namespace {

// Hover follows content that moves under a pointer that stays still, and queued pointer events
// wait for the event system's Update.
TEST_F(EventDestroyTest, HoverIsRecheckedWhenContentMovesUnderAStillPointer) {
    // With a Doer on the panel too, the log would show a needless exit or enter of the parent.
    Arm(panel);
    Arm(button);
    scene.events->PointerMove(Vector2(640, 360));
    log.clear();
    // The button now starts at x = 695, while the pointer at 640 is still over the panel. That is
    // why only the button exits.
    button->GetComponent<engine::RectTransform>()->SetAnchoredPosition(Vector2(80, 0));  // away from the pointer
    EXPECT_TRUE(log.empty()) << "nothing until the event system's turn";
    StepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"button:exit"}));
    button->GetComponent<engine::RectTransform>()->SetAnchoredPosition(Vector2());
    StepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"button:exit", "button:enter"}));
    StepFrames(3);
    EXPECT_EQ(log.size(), 2u) << "a still scene sends nothing";
}

TEST_F(EventDestroyTest, QueuedPointerEventsRunAtTheEventSystemsUpdate) {
    Arm(button);
    using In = engine::EventSystem::PointerInput;
    // Both events wait in the queue and are handled in order within one frame; the press brings
    // its own hover update, so no move needs queuing.
    scene.events->QueuePointer({In::Kind::Down, Vector2(640, 360), engine::InputButton::Left, 0, Vector2()});
    scene.events->QueuePointer({In::Kind::Up, Vector2(640, 360), engine::InputButton::Left, 0, Vector2()});
    EXPECT_TRUE(log.empty());
    StepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"button:enter", "button:down", "button:click"}));
}

}  // namespace
