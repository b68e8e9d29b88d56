/*
 * Drives the event system with pointer positions on two overlapping elements and compares the
 * notices they receive, as one ordered text log, with the expected sequence. Raycasts pick the
 * topmost element, and the pointer calls turn that into hover, press, click and drag notices,
 * delivered at once without stepping a frame. The last test bypasses the pointer and sends a
 * single kind of event straight to an object.
 */
#include "engine/ui/event_system.h"

#include <gtest/gtest.h>

#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::GameObject;
using engine::PointerEventData;
using engine::Vector2;

// Records every pointer notice it gets as "<object>:<kind>".
class Recorder final : public engine::Component,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IPointerClickHandler,
                       public engine::IPointerEnterHandler,
                       public engine::IPointerExitHandler,
                       public engine::IBeginDragHandler,
                       public engine::IDragHandler,
                       public engine::IEndDragHandler {
  public:
    // The log is borrowed from the fixture, and both recorders share it, so entries from different
    // objects keep their relative order.
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void OnPointerDown(PointerEventData&) override { Add("down"); }
    void OnPointerUp(PointerEventData&) override { Add("up"); }
    // The count is part of the text, so a repeated click reads differently from a first one.
    void OnPointerClick(PointerEventData& e) override { Add("click" + std::to_string(e.clickCount)); }
    void OnPointerEnter(PointerEventData&) override { Add("enter"); }
    void OnPointerExit(PointerEventData&) override { Add("exit"); }
    void OnBeginDrag(PointerEventData&) override { Add("begin"); }
    // The horizontal step since the last move, cut to a whole number; a move to the left gives a
    // minus sign, as in "drag-600".
    void OnDrag(PointerEventData& e) override { Add("drag" + std::to_string(static_cast<int>(e.delta.x))); }
    void OnEndDrag(PointerEventData&) override { Add("end"); }

  private:
    void Add(const std::string& what) { log_->push_back(gameObject()->name() + ":" + what); }
    std::vector<std::string>* log_;
};

class EventSystemTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        // back: 640..840 x 360..460 on screen; front overlaps its right half.
        back = scene.Element("back", Vector2(200, 100), Vector2(100, 50));
        // Spans 740..840 in x, so x = 700 hits only back and x = 800 hits both. Being the later
        // sibling, it lies on top.
        front = scene.Element("front", Vector2(100, 100), Vector2(150, 50));
        back->gameObject()->AddComponent<engine::Image>();
        front->gameObject()->AddComponent<engine::Image>();
        back->gameObject()->AddComponent<Recorder>(&log);
        front->gameObject()->AddComponent<Recorder>(&log);
    }
    qmtest::UiScene scene;
    engine::RectTransform* back = nullptr;
    engine::RectTransform* front = nullptr;
    std::vector<std::string> log;
};

TEST_F(EventSystemTest, RaycastAllIsTopmostFirst) {
    PointerEventData data;
    data.position = Vector2(800, 400);
    std::vector<engine::RaycastResult> hits;
    scene.events->RaycastAll(data, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject.get(), front->gameObject());
    EXPECT_EQ(hits[1].gameObject.get(), back->gameObject());
    // Reordering siblings reorders the hits; disabled targets and blocked groups are skipped.
    front->transform()->SetSiblingIndex(0);
    // The same vector is passed again: RaycastAll replaces its contents rather than adding to
    // them, as the size of 1 further down confirms.
    scene.events->RaycastAll(data, hits);
    EXPECT_EQ(hits[0].gameObject.get(), back->gameObject());
    back->gameObject()->GetComponent<engine::Image>()->SetRaycastTarget(false);
    scene.events->RaycastAll(data, hits);
    ASSERT_EQ(hits.size(), 1u);
    // The group sits on the canvas object, so turning off its raycast blocking removes everything
    // below it from the hits.
    scene.canvasObject->AddComponent<engine::CanvasGroup>()->SetBlocksRaycasts(false);
    scene.events->RaycastAll(data, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(EventSystemTest, PressReleaseClickAndHover) {
    scene.events->PointerMove(Vector2(700, 400));
    scene.events->PointerDown(Vector2(700, 400));
    scene.events->PointerUp(Vector2(700, 400));
    scene.events->PointerDown(Vector2(700, 400));
    scene.events->PointerUp(Vector2(700, 400));
    scene.events->PointerMove(Vector2(800, 400));
    // Two presses at the same spot with no time between them count up to click2. Moving to x = 800
    // leaves back for front, though back lies there too, because only the topmost hit is hovered.
    EXPECT_EQ(log, (std::vector<std::string>{"back:enter", "back:down", "back:up", "back:click1", "back:down",
                                             "back:up", "back:click2", "back:exit", "front:enter"}));
}

TEST_F(EventSystemTest, ReleaseElsewhereIsNoClick) {
    scene.events->PointerDown(Vector2(700, 400));
    log.clear();
    // A release at a new position is treated as a move first: 100 - 700 = -600. That move ends the
    // hover and starts the drag, and up still goes to the pressed object, before the drag's end.
    scene.events->PointerUp(Vector2(100, 100));
    // The move out drags (back answers drags); no click follows.
    EXPECT_EQ(log,
              (std::vector<std::string>{"back:exit", "back:begin", "back:drag-600", "back:up", "back:end"}));
}

TEST_F(EventSystemTest, DragStartsPastTheThreshold) {
    scene.events->PointerDown(Vector2(700, 400));
    // Five pixels from the press are not enough to start a drag, so this move leaves no entry.
    scene.events->PointerMove(Vector2(705, 400));
    scene.events->PointerMove(Vector2(715, 400));
    scene.events->PointerMove(Vector2(720, 400));
    scene.events->PointerUp(Vector2(720, 400));
    // The first drag reports 10, the step from 705 to 715, not the 15 since the press. The click
    // still comes because the pointer is released over the object it pressed, between up and end.
    EXPECT_EQ(log, (std::vector<std::string>{"back:enter", "back:down", "back:begin", "back:drag10",
                                             "back:drag5", "back:up", "back:click1", "back:end"}));
}

TEST_F(EventSystemTest, ExecuteRunsOneKindOnOneObject) {
    PointerEventData data;
    EXPECT_TRUE(engine::ExecuteEvents::Execute<engine::EventKind::PointerClick>(front->gameObject(), data));
    // False means that no handler took the event: Recorder doesn't handle Scroll, the canvas has
    // no Recorder and the call isn't passed on to its children, and a disabled component is
    // skipped.
    EXPECT_FALSE(engine::ExecuteEvents::Execute<engine::EventKind::Scroll>(front->gameObject(), data));
    EXPECT_FALSE(engine::ExecuteEvents::Execute<engine::EventKind::PointerClick>(scene.canvasObject, data));
    front->gameObject()->GetComponent<Recorder>()->SetEnabled(false);
    EXPECT_FALSE(engine::ExecuteEvents::Execute<engine::EventKind::PointerClick>(front->gameObject(), data));
    // click0 because data is fresh and no press has counted a click in it.
    EXPECT_EQ(log, (std::vector<std::string>{"front:click0"}));
}

}  // namespace
