// Pointer input for scroll views: clipping masks in raycasts, drags handed up to a parent
// handler, drag deltas and the stacking layout groups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_mask_2d.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::PointerEventData;
using engine::Vector2;

// Counts the clicks the event system delivers to its object, so a test can tell a blocked tap from
// one that arrived.
class Clicks final : public engine::Component, public engine::IPointerClickHandler {
  public:
    void OnPointerClick(PointerEventData&) override { ++count; }
    int count = 0;
};

// A drag handler that, when `declineVertical` is set, hands drags that start mostly vertically
// to the handler above it (a horizontal list inside a vertical one).
class Dragger final : public engine::Component,
                      public engine::IInitializePotentialDragHandler,
                      public engine::IBeginDragHandler,
                      public engine::IDragHandler,
                      public engine::IEndDragHandler {
  public:
    // The log is borrowed and must outlive the component. Several draggers can share one, which
    // puts the calls on different objects into a single order.
    Dragger(std::vector<std::string>* log, bool declineVertical) : log_(log), declineVertical_(declineVertical) {}
    void OnInitializePotentialDrag(PointerEventData&) override { Add("init"); }
    // Direction is judged over the whole way from the press point, not from the last move. When
    // the hand-over succeeds, the parent's own init and begin are logged inside that call, so they
    // come before "handed". When it fails, the drag stays here and logs "begin" like any other.
    void OnBeginDrag(PointerEventData& e) override {
        Vector2 d = e.position - e.pressPosition;
        // The comparison is strict, so an exact diagonal stays with this handler. The hand-over
        // comes last in the condition because it acts on the drag and must not run for a drag that
        // is kept: (20, 2) stops at the comparison, (2, 20) goes on to it.
        if (declineVertical_ && std::abs(d.y) > std::abs(d.x) &&
            engine::ExecuteEvents::HandDragToParent(gameObject(), e)) {
            Add("handed");
            return;
        }
        Add("begin");
    }
    void OnDrag(PointerEventData& e) override {
        // The casts drop any fraction, so the tests move by whole pixels.
        Add("drag" + std::to_string(static_cast<int>(e.delta.x)) + "," + std::to_string(static_cast<int>(e.delta.y)));
    }
    void OnEndDrag(PointerEventData&) override { Add("end"); }

  private:
    // Entries read "object:event", for example "pad:drag12,0".
    void Add(const std::string& w) { log_->push_back(gameObject()->name() + ":" + w); }
    std::vector<std::string>* log_;
    bool declineVertical_;
};

class ScrollInputTest : public qmtest::EngineTest {
  protected:
    // The engine fixture is set up first, since the scene is created inside the engine state it
    // prepares.
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
    }
    qmtest::UiScene scene;
    std::vector<std::string> log;
};

TEST_F(ScrollInputTest, RowsOutsideAClippingViewTakeNoClicks) {
    // The view covers screen 590..690 x 310..410; the row sticks out above it to 460.
    auto* view = scene.Element("view", Vector2(100, 100));
    view->gameObject()->AddComponent<engine::RectMask2D>();
    auto* row = scene.Element("row", Vector2(100, 100), Vector2(0, 50), view->gameObject());
    row->gameObject()->AddComponent<engine::Image>();
    auto* clicks = row->gameObject()->AddComponent<Clicks>();
    // Press and release at one point with no move between them, so the gesture is a click and not
    // a drag.
    auto tap = [&](Vector2 p) {
        scene.events->PointerDown(p);
        scene.events->PointerUp(p);
    };
    tap(Vector2(640, 400));  // inside the view
    EXPECT_EQ(clicks->count, 1);
    // The row covers 360..460 in y and the view ends at 410, so 440 hits the row's own rectangle
    // but not the mask's.
    tap(Vector2(640, 440));  // on the row, outside the view
    EXPECT_EQ(clicks->count, 1);
    // A disabled mask clips nothing.
    view->gameObject()->GetComponent<engine::RectMask2D>()->SetEnabled(false);
    // The same point that was refused above now counts, which shows that the mask alone blocked
    // it.
    tap(Vector2(640, 440));
    EXPECT_EQ(clicks->count, 2);
}

TEST_F(ScrollInputTest, DragsCarryTheirDelta) {
    auto* pad = scene.Element("pad", Vector2(200, 200));
    pad->gameObject()->AddComponent<engine::Image>();
    pad->gameObject()->AddComponent<Dragger>(&log, false);
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(652, 360));
    // A delta runs from the previous pointer position, so this move gives (3, -4) and not (15, -4)
    // from the press.
    scene.events->PointerMove(Vector2(655, 356));
    scene.events->PointerUp(Vector2(655, 356));
    // The first move produces both the begin and a drag with its full delta; no movement is lost
    // to starting the drag.
    EXPECT_EQ(log, (std::vector<std::string>{"pad:init", "pad:begin", "pad:drag12,0", "pad:drag3,-4", "pad:end"}));
}

TEST_F(ScrollInputTest, CrossAxisDragIsHandedToTheParentHandler) {
    auto* outer = scene.Element("outer", Vector2(400, 400));
    outer->gameObject()->AddComponent<engine::Image>();
    outer->gameObject()->AddComponent<Dragger>(&log, false);
    auto* inner = scene.Element("inner", Vector2(400, 100), Vector2(), outer->gameObject());
    inner->gameObject()->AddComponent<engine::Image>();
    inner->gameObject()->AddComponent<Dragger>(&log, true);

    // Along the inner list's axis: the inner list keeps it.
    scene.events->PointerDown(Vector2(640, 360));
    // Moved (20, 2) from the press, so the horizontal part wins and no hand-over is tried.
    scene.events->PointerMove(Vector2(660, 362));
    scene.events->PointerUp(Vector2(660, 362));
    EXPECT_EQ(log, (std::vector<std::string>{"inner:init", "inner:begin", "inner:drag20,2", "inner:end"}));

    // Across it: the outer list gets the drag from its start to its end.
    log.clear();
    scene.events->PointerDown(Vector2(640, 360));
    // Moved (2, 20) from the press, so the inner list hands the drag up during its begin call.
    scene.events->PointerMove(Vector2(642, 380));
    scene.events->PointerMove(Vector2(642, 390));
    scene.events->PointerUp(Vector2(642, 390));
    // The drag of the very move that was handed over already goes to the outer list, and so does
    // the end. After "handed" the inner list hears nothing more of the gesture.
    EXPECT_EQ(log, (std::vector<std::string>{"inner:init", "outer:init", "outer:begin", "inner:handed",
                                             "outer:drag2,20", "outer:drag0,10", "outer:end"}));
}

TEST_F(ScrollInputTest, HandingUpWithNoParentHandlerKeepsTheDrag) {
    auto* only = scene.Element("only", Vector2(100, 100));
    only->gameObject()->AddComponent<engine::Image>();
    // This dragger would decline the vertical move, but no drag handler sits above it, so the
    // hand-over returns false and the drag begins here.
    only->gameObject()->AddComponent<Dragger>(&log, true);
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(640, 380));
    scene.events->PointerUp(Vector2(640, 380));
    EXPECT_EQ(log, (std::vector<std::string>{"only:init", "only:begin", "only:drag0,20", "only:end"}));
}

TEST_F(ScrollInputTest, VerticalGroupStacksChildrenAndFitterSizesTheContent) {
    auto* content = scene.Element("content", Vector2(300, 10));
    // With the pivot on the top edge, that edge is local y 0 and the children's tops read directly
    // as distances below it.
    content->SetPivot(Vector2(0.5f, 1));
    auto* group = content->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
    group->SetSpacing(4);
    // The padding's third value goes above the first child and the fourth below the last one, as
    // the height sum below shows.
    group->SetPadding(engine::RectOffset{0, 0, 6, 2});
    auto* fitter = content->gameObject()->AddComponent<engine::ContentSizeFitter>();
    fitter->SetVerticalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
    auto* a = scene.Element("a", Vector2(300, 50), Vector2(), content->gameObject());
    auto* b = scene.Element("b", Vector2(300, 30), Vector2(), content->gameObject());
    // Runs the layout at once, so the sizes can be read without stepping a frame.
    engine::ForceUpdateCanvases();
    // The fitter replaces the starting height of 10 with padding, children and the one gap between
    // them: 92.
    EXPECT_EQ(content->rect().height, 6 + 50 + 4 + 30 + 2);
    // Tops from the content's top edge.
    EXPECT_EQ(a->transform()->localPosition().y + a->rect().yMax(), -6);
    // The second child starts below the top padding, the first child and the gap: 6 + 50 + 4 = 60.
    EXPECT_EQ(b->transform()->localPosition().y + b->rect().yMax(), -60);
}

}  // namespace
