// Motion, pointer handling, normalised position and scrollbars of the recycling lists.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/scrollbar.h"
#include "ui/loop_scroll_rect.h"
#include "ui/tests/list_fixture.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using QM::LoopScrollRect;

// Adds event counters and a vertical reading to the list fixture. The counters start at 0 for each
// test and stay there unless Count has been called for the list.
class MotionTest : public qmtest::ListTest {
  protected:
    // Call this before the motion starts, since events raised earlier are not counted.
    void Count(LoopScrollRect* list) {
        list->onMoving->AddListener([this] { ++moving; });
        list->onMoveEnd->AddListener([this] { ++moveEnds; });
    }
    // Grows as the list scrolls towards later entries and is negative when the content is pulled
    // past the top.
    float Y() const { return content->anchoredPosition().y; }
    int moving = 0;
    int moveEnds = 0;
};

TEST_F(MotionTest, InertiaSlowsDownAndEndsOnce) {
    LoopScrollRect* list = Vertical(100);
    Count(list);
    list->SetVelocity(Vector2(0, 1500));
    StepFrames(1);
    // One frame is a thirtieth of a second and 0.135 is the share of the speed left after a full
    // second, so about 1403 remains of 1500.
    EXPECT_NEAR(list->velocity().y, 1500.0f * std::pow(0.135f, 1.0f / 30.0f), 0.01f);
    EXPECT_TRUE(list->isMoving);
    float last = list->velocity().y;
    for (int i = 0; i < 200; ++i) {
        StepFrames(1);
        EXPECT_LE(list->velocity().y, last);
        last = list->velocity().y;
    }
    // Decay alone would leave about 0.002 after these 201 frames, so an exact zero shows that a
    // small speed is cut off.
    EXPECT_EQ(list->velocity(), Vector2());
    EXPECT_FALSE(list->isMoving);
    EXPECT_EQ(moveEnds, 1);
    EXPECT_GT(moving, 50);
    // About v0 / ln(1 / 0.135) = 750 units travelled: about 7 rows in.
    EXPECT_GE(list->itemTypeStart, 5);
}

TEST_F(MotionTest, TinyVelocityCountsAsStopped) {
    LoopScrollRect* list = Vertical(100);
    Count(list);
    list->SetVelocity(Vector2(0, 500));
    StepFrames(1);
    // The list has to be moving at this point, otherwise there would be no movement for the next
    // frame to end.
    ASSERT_TRUE(list->isMoving);
    list->SetVelocity(Vector2(0, 0.0005f));
    const float y = Y();
    StepFrames(1);
    EXPECT_EQ(moveEnds, 1);
    EXPECT_FALSE(list->isMoving);
    EXPECT_EQ(Y(), y);
}

// A listener of any of the motion events may destroy the list in the middle of its late update.
TEST_F(MotionTest, ListenerDestroyingTheListWhileItCoasts) {
    enum class Raiser { Moving, MoveEnd, ValueChanged };
    for (Raiser raiser : {Raiser::Moving, Raiser::MoveEnd, Raiser::ValueChanged}) {
        SCOPED_TRACE(static_cast<int>(raiser));
        LoopScrollRect* list = Vertical(100);
        // This reference turns false once the object is destroyed, so the test can detect that
        // without touching the dead list.
        engine::Ref<GameObject> object(list->gameObject());
        auto destroy = [&] {
            // The check keeps a repeated event from destroying the object twice.
            if (object) engine::Object::DestroyImmediate(object.get());
        };
        switch (raiser) {
            case Raiser::Moving: list->onMoving->AddListener(destroy); break;
            case Raiser::MoveEnd: list->onMoveEnd->AddListener(destroy); break;
            case Raiser::ValueChanged: list->onValueChanged().AddListener([&](Vector2) { destroy(); }); break;
        }
        list->SetVelocity(Vector2(0, 1500));
        // The end event comes only after the list has slowed down, which is why up to 300 frames
        // are allowed. The loop stops as soon as the object is gone.
        for (int i = 0; i < 300 && object; ++i) StepFrames(1);
        EXPECT_FALSE(object);
        // Each raiser gets a fresh scene, because the list of the previous round has been
        // destroyed.
        scene = qmtest::UiScene::Create();
    }
}

TEST_F(MotionTest, TouchWhileCoastingEndsTheMovementBeforeTheDrag) {
    LoopScrollRect* list = Vertical(100);
    Count(list);
    list->SetVelocity(Vector2(0, 1500));
    StepFrames(2);
    scene.events->PointerDown(Vector2(640, 360));
    // No frame lies between the press and these checks: the press itself must clear the velocity
    // and raise the end event.
    EXPECT_EQ(moveEnds, 1);
    EXPECT_EQ(list->velocity(), Vector2());
}

TEST_F(MotionTest, RubberBandPastTheEdgeAndElasticReturn) {
    LoopScrollRect* list = Vertical(100);
    Count(list);
    // The drag is measured from the point where it starts, 340, not from the press at 360. The
    // pull is therefore exactly 300, and the content follows it by about 106.5.
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(640, 340));  // the drag starts here
    scene.events->PointerMove(Vector2(640, 40));   // one view length (300) down past the top
    // 0.55 / 1.55 of a view length beyond the edge.
    EXPECT_NEAR(Y(), -300.0f * (1.0f - 1.0f / 1.55f), 0.01f);
    EXPECT_NEAR(-Y() / 300.0f, 0.355f, 0.001f);
    scene.events->PointerUp(Vector2(640, 40));
    // Sixty frames are two seconds, enough for the content to spring back to within 0.01 of the
    // edge. The drag and the return together count as one movement with one end.
    StepFrames(60);
    EXPECT_NEAR(Y(), 0.0f, 0.01f);
    EXPECT_EQ(moveEnds, 1);
}

TEST_F(MotionTest, ListenerDestroyingTheListWhileItIsDragged) {
    LoopScrollRect* list = Vertical(100);
    engine::Ref<GameObject> object(list->gameObject());
    list->onMoving->AddListener([&] {
        if (object) engine::Object::DestroyImmediate(object.get());
    });
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(640, 340));
    scene.events->PointerMove(Vector2(640, 200));
    // The list must be gone before the release below. The release and the following frame then
    // have to cope with a drag whose list no longer exists.
    EXPECT_FALSE(object);
    scene.events->PointerUp(Vector2(640, 200));
    StepFrames(1);
}

TEST_F(MotionTest, RubberScaleWeighsTheResistance) {
    LoopScrollRect* list = Vertical(100, [](auto& l) { l.rubberScale = 0.5f; });
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(640, 340));
    scene.events->PointerMove(Vector2(640, 40));
    // The scale multiplies the whole rubber-band offset, so half of about 106.5 is left: roughly
    // 53.2.
    EXPECT_NEAR(Y(), -0.5f * 300.0f * (1.0f - 1.0f / 1.55f), 0.01f);
    (void)list;
}

TEST_F(MotionTest, DraggingMovesTheContentAndReleasingKeepsTheVelocity) {
    LoopScrollRect* list = Vertical(100);
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(640, 380));
    // Each move of 20 is followed by a frame, so the drag covers time as well as distance and a
    // velocity can build up.
    for (int i = 1; i <= 5; ++i) {
        scene.events->PointerMove(Vector2(640, 380.0f + 20.0f * static_cast<float>(i)));
        StepFrames(1);
    }
    EXPECT_TRUE(list->dragging());
    EXPECT_GT(list->velocity().y, 0.0f);
    // Rows handed back at the top move the content down by their size: measure from entry 0.
    auto scrolled = [&] { return Y() + 100.0f * static_cast<float>(list->itemTypeStart); };
    const float y = scrolled();
    // The release is at the last drag position, 380 + 5 * 20 = 480, so it adds no movement. Any
    // further scrolling has to come from the kept velocity.
    scene.events->PointerUp(Vector2(640, 480));
    EXPECT_FALSE(list->dragging());
    StepFrames(1);
    EXPECT_GT(scrolled(), y);  // coasting on
}

TEST_F(MotionTest, DragDisabledMovesNothing) {
    LoopScrollRect* list = Vertical(100, [](auto& l) { l.SetEnableDrag(false); });
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(640, 400));
    scene.events->PointerMove(Vector2(640, 450));
    scene.events->PointerUp(Vector2(640, 450));
    // The moves are large enough to start a drag in an enabled list, so a position of 0 comes from
    // the switch and not from a short gesture.
    EXPECT_EQ(Y(), 0.0f);
    EXPECT_FALSE(list->dragging());
}

TEST_F(MotionTest, ClampedModeStopsAtTheEdge) {
    LoopScrollRect* list = Vertical(100, [](auto& l) { l.SetMovementType(LoopScrollRect::MovementType::Clamped); });
    list->SetVelocity(Vector2(0, -1500));  // down, past the top
    for (int i = 0; i < 10; ++i) {
        StepFrames(1);
        // Checked after each frame, because an overshoot that is corrected later would go
        // unnoticed at the end.
        EXPECT_GE(Y(), 0.0f);
    }
    EXPECT_EQ(Y(), 0.0f);
    // The wheel is clamped too.
    scene.events->Scroll(Vector2(640, 360), Vector2(0, 5));
    EXPECT_EQ(Y(), 0.0f);
    // A negative vertical wheel value scrolls towards later entries. Five steps move the content
    // by 5, so the sensitivity in use here is 1.
    scene.events->Scroll(Vector2(640, 360), Vector2(0, -5));
    EXPECT_EQ(Y(), 5.0f);
}

struct WheelCase {
    const char* name;
    bool vertical;
    Vector2 wheel;
    // Expected change of the content's position with a sensitivity of 10.
    Vector2 moved;
};

class WheelTest : public MotionTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, WheelMovesAlongTheListsAxis) {
    const WheelCase& c = GetParam();
    LoopScrollRect* list =
        c.vertical ? Vertical(100, [](auto& l) { l.SetScrollSensitivity(10); })
                   : Horizontal(100, [](auto& l) { l.SetScrollSensitivity(10); });
    const Vector2 before = content->anchoredPosition();
    scene.events->Scroll(Vector2(640, 360), c.wheel);
    // The vertical wheel component changes sign and the horizontal one does not: (0, -2) gives +20
    // and (3, 0) gives +30 on a vertical list. The wheel acts at once, without a frame.
    EXPECT_EQ(content->anchoredPosition() - before, c.moved);
    (void)list;
}

INSTANTIATE_TEST_SUITE_P(
    Wheel, WheelTest,
    ::testing::Values(
        // A purely horizontal wheel movement scrolls a vertical-only list.
        WheelCase{"VerticalListHorizontalWheel", true, Vector2(3, 0), Vector2(0, 30)},
        WheelCase{"VerticalListWheelDown", true, Vector2(0, -2), Vector2(0, 20)},
        WheelCase{"VerticalListLargerComponentWins", true, Vector2(1, -4), Vector2(0, 40)},
        WheelCase{"HorizontalListVerticalWheel", false, Vector2(0, 4), Vector2(-40, 0)},
        WheelCase{"HorizontalListHorizontalWheel", false, Vector2(-2, 0), Vector2(-20, 0)}),
    [](const ::testing::TestParamInfo<WheelCase>& i) { return std::string(i.param.name); });

TEST_F(MotionTest, NormalisedPositionFromThePresentItems) {
    LoopScrollRect* list = Vertical(6);
    // The value runs from 0 at the top of the list to 1 at its end.
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 0.0f);
    std::vector<Vector2> reported;
    list->onValueChanged().AddListener([&](Vector2 v) { reported.push_back(v); });
    list->SetVerticalNormalizedPosition(1.0f);
    EXPECT_NEAR(list->verticalNormalizedPosition(), 1.0f, 0.001f);
    // The change is reported during a frame, not by the setter. The check for an empty list of
    // reports protects the call to back().
    StepFrames(1);
    ASSERT_FALSE(reported.empty());
    EXPECT_NEAR(reported.back().y, 1.0f, 0.001f);

    list->SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(list->verticalNormalizedPosition(), 0.5f, 0.001f);
    // Setting the value it has moves nothing and keeps the velocity.
    list->SetVelocity(Vector2(0, 5));
    const float y = Y();
    // Six rows of 100 in a view of 300 hide at most 300 units, so this step is at most 0.003 units
    // and counts as no change. The jump to 0.2 below is a real one and clears the velocity.
    list->SetVerticalNormalizedPosition(list->verticalNormalizedPosition() + 0.00001f);
    EXPECT_EQ(Y(), y);
    EXPECT_EQ(list->velocity(), Vector2(0, 5));
    list->SetVerticalNormalizedPosition(0.2f);
    EXPECT_EQ(list->velocity(), Vector2(0, 0));
}

TEST_F(MotionTest, NormalisedPositionOfShortAndEmptyLists) {
    LoopScrollRect* list = Vertical(2);
    EXPECT_EQ(list->verticalNormalizedPosition(), 0.0f);  // fits in the view, start at the top
    list->SetTotalCount(0);
    // With no entries there is no start or end to measure from, and the middle value is returned.
    EXPECT_EQ(list->verticalNormalizedPosition(), 0.5f);
    LoopScrollRect* row = Horizontal(50);
    EXPECT_FLOAT_EQ(row->horizontalNormalizedPosition(), 0.0f);
}

TEST_F(MotionTest, ScrollbarSizeValueAndVisibility) {
    engine::Scrollbar* bar = nullptr;
    LoopScrollRect* list = Vertical(100, [&](auto& l) {
        // The bar is made inside the callback because it becomes a child of the list's object,
        // which does not exist before Make runs.
        engine::RectTransform* r = scene.Element("bar", Vector2(20, 300), Vector2(160, 0), l.gameObject());
        bar = r->gameObject()->AddComponent<engine::Scrollbar>();
        l.SetVerticalScrollbar(bar);
        l.SetVerticalScrollbarVisibility(LoopScrollRect::ScrollbarVisibility::AutoHide);
    });
    StepFrames(1);
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    // view 300 / content 400 x 4 present of 100.
    EXPECT_FLOAT_EQ(bar->size(), 300.0f / 400.0f * 4.0f / 100.0f);
    // The size is 0.75 * 0.04 = 0.03, that is, the visible share of the present rows times their
    // share of all entries.
    EXPECT_FLOAT_EQ(bar->value(), 0.0f);

    // Two rows take 200 of the 300 units.
    list->SetTotalCount(2);  // shorter than the view: no scrolling needed
    StepFrames(3);  // the visibility follows the bounds of the frame before
    EXPECT_FALSE(bar->gameObject()->activeSelf());

    list->SetTotalCount(6);
    StepFrames(3);
    ASSERT_TRUE(bar->gameObject()->activeSelf());
    // The bar is set directly and the list follows through the bar's change event, without a frame
    // in between.
    bar->SetValue(1.0f);  // moving the bar moves the list
    EXPECT_NEAR(list->verticalNormalizedPosition(), 1.0f, 0.001f);
}

TEST_F(MotionTest, PermanentScrollbarStaysAndIsReleasedWhenReplaced) {
    engine::Scrollbar* bar = nullptr;
    LoopScrollRect* list = Vertical(2, [&](auto& l) {
        engine::RectTransform* r = scene.Element("bar", Vector2(20, 300), Vector2(160, 0), l.gameObject());
        bar = r->gameObject()->AddComponent<engine::Scrollbar>();
        // No visibility is set, and by default the bar stays visible even though two rows fit in
        // the view.
        l.SetVerticalScrollbar(bar);
    });
    StepFrames(1);
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    EXPECT_EQ(bar->size(), 1.0f);  // 300 of a content widened to the view, all present
    EXPECT_EQ(bar->onValueChanged().GetListenerCount(), 1);
    // Replacing the bar must also remove the list's listener, or the old bar could go on moving
    // the list.
    list->SetVerticalScrollbar(nullptr);
    EXPECT_EQ(bar->onValueChanged().GetListenerCount(), 0);
}

TEST_F(MotionTest, ExpandingScrollbarShortensTheViewport) {
    engine::Scrollbar* bar = nullptr;
    engine::RectTransform* view = nullptr;
    LoopScrollRect* list = Make<QM::LoopVerticalScrollRect>(true, 100, [&](auto& l) {
        // A viewport child holding the content, and the bar beside it.
        view = scene.Element("viewport", Vector2(300, 300), Vector2(), static_cast<GameObject*>(l.gameObject()));
        // The content has to lie below the viewport, since that is the rectangle the list is given
        // to scroll in. Passing false keeps its local placement.
        content->transform()->SetParent(view->transform(), false);
        engine::RectTransform* r = scene.Element("bar", Vector2(20, 300), Vector2(140, 0), l.gameObject());
        bar = r->gameObject()->AddComponent<engine::Scrollbar>();
        l.SetViewport(view);
        l.SetVerticalScrollbar(bar);
        l.SetVerticalScrollbarSpacing(5);
        l.SetVerticalScrollbarVisibility(LoopScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    });
    // A rebuild is requested by hand so that a layout pass runs over the list before the viewport
    // is measured.
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(list->gameObject()));
    StepFrames(2);
    EXPECT_EQ(view->anchorMin(), Vector2(0, 0));
    EXPECT_EQ(view->anchorMax(), Vector2(1, 1));
    // The bar's width of 20 and the spacing of 5 are taken from the 300.
    EXPECT_EQ(view->rect().width, 300 - 25);
    // Without the need to scroll the viewport takes the whole list again.
    list->SetTotalCount(1);
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(list->gameObject()));
    StepFrames(2);
    EXPECT_EQ(view->rect().width, 300);
}

TEST_F(MotionTest, ClickRaisesTheClickEvent) {
    LoopScrollRect* list = Vertical(10);
    int clicks = 0;
    list->onClickEvent->AddListener([&] { ++clicks; });
    // The press and the release share one point, so no drag comes between them.
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerUp(Vector2(640, 360));
    EXPECT_EQ(clicks, 1);
}

TEST_F(MotionTest, HorizontalListInsideAVerticalListHandsVerticalDragsUp) {
    LoopScrollRect* outer = Vertical(100);
    // A horizontal row list on top of the outer list's view, covering its top row.
    AddTemplates(Vector2(100, 100));
    auto* rowView = scene.Element("rows", Vector2(300, 100), Vector2(0, 100), outer->gameObject());
    GameObject* go = rowView->gameObject();
    // The inner list is put together while inactive, so its content, prefab name and count are in
    // place before it is first enabled.
    go->SetActive(false);
    go->AddComponent<engine::Image>();
    auto* rowContent = scene.Element("rowContent", Vector2(0, 100), Vector2(), go);
    // Anchor and pivot on the left edge make the content grow to the right and start at x 0. A
    // negative x then means that the row has been scrolled.
    rowContent->SetAnchors(Vector2(0, 0.5f));
    rowContent->SetPivot(Vector2(0, 0.5f));
    rowContent->SetAnchoredPosition(Vector2());
    rowContent->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
    // The content starts with no width and takes the preferred width that the layout group reports
    // for its items.
    rowContent->gameObject()
        ->AddComponent<engine::ContentSizeFitter>()
        ->SetHorizontalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
    auto* inner = go->AddComponent<QM::LoopHorizontalScrollRect>();
    inner->SetContent(rowContent);
    inner->SetVertical(false);
    inner->prefabPool.prefabName = qmtest::kHeader;
    inner->totalCount = 20;
    go->SetActive(true);
    StepFrames(1);

    // Along the row: the inner list moves.
    scene.events->PointerDown(Vector2(640, 460));
    // The first move decides who gets the drag. It runs purely along the row here, and the later
    // step of 1 upwards does not change the owner.
    scene.events->PointerMove(Vector2(620, 460));
    scene.events->PointerMove(Vector2(600, 461));
    EXPECT_TRUE(inner->dragging());
    EXPECT_FALSE(outer->dragging());
    scene.events->PointerUp(Vector2(600, 461));
    EXPECT_LT(rowContent->anchoredPosition().x, 0.0f);

    // Across it: the outer list takes the drag.
    inner->StopMovement();
    scene.events->PointerDown(Vector2(640, 460));
    // This move goes 1 across and 20 up, so the vertical part dominates and the drag passes to the
    // outer list.
    scene.events->PointerMove(Vector2(641, 480));
    scene.events->PointerMove(Vector2(641, 500));
    EXPECT_TRUE(outer->dragging());
    EXPECT_FALSE(inner->dragging());
    // The outer drag is measured from its start at 480, so the move to 500 shifts the content by
    // 20 and not by the 40 since the press.
    EXPECT_NEAR(Y(), 20.0f, 0.01f);
    scene.events->PointerUp(Vector2(641, 500));
    EXPECT_FALSE(outer->dragging());
}

}  // namespace
