/*
 * Drives a progress bar built from a container, a bar that grows and a handle that slides, and
 * checks the bar's size and anchors, the handle's position and the reported fraction. The fixture
 * builds the three rectangles, hands them to the component and runs one frame before a test body
 * starts. A test then goes one of two ways: it sets a fraction and reads the geometry, or it feeds
 * in a drag and reads the fraction back. Reported fractions collect in one shared list, so a test
 * that cares only about later reports clears it first.
 */
#include "ui/progress_bar_9sprite.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/ui/image.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"
#include "ui/ext_button.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using QM::ProgressBar9Sprite;
using Dir = ProgressBar9Sprite::ProgressDirection;

class ProgressBarTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        // The container's centre is at screen (740, 410).
        container = scene.Element("progress", Vector2(100, 60), Vector2(100, 50));
        bar = scene.Element("bar", Vector2(100, 60), Vector2(), container->gameObject());
        // The handle's own size shortens its track: its centre can move 100 - 20 = 80 along x and
        // 60 - 20 = 40 along y.
        handle = scene.Element("handle", Vector2(20, 20), Vector2(), container->gameObject());
        handle->gameObject()->AddComponent<engine::Image>();
        drag = handle->gameObject()->AddComponent<QM::ExtDragButton>();
        pb = container->gameObject()->AddComponent<ProgressBar9Sprite>();
        pb->progressBar = bar->gameObject();
        pb->dragBar = handle->gameObject();
        pb->fullSize = Vector2(100, 60);
        // Listening starts before the first frame, so a report raised by Start would show up in
        // the list as well.
        pb->onUpdatePercent->AddListener([this](float f) { updates.push_back(f); });
        StepFrames(1);  // Start wires the handle
    }
    float HandleOn(int axis) const { return handle->transform()->localPosition()[axis]; }
    // Calls the drag handler directly instead of going through the event system, so the point may
    // lie far off the handle.
    void DragTo(Vector2 screen) {
        engine::PointerEventData e;
        e.position = screen;
        pb->OnDragButtonDrag(e);
    }

    qmtest::UiScene scene;
    engine::RectTransform *container = nullptr, *bar = nullptr, *handle = nullptr;
    QM::ExtDragButton* drag = nullptr;
    ProgressBar9Sprite* pb = nullptr;
    std::vector<float> updates;
};

struct DirectionCase {
    Dir dir;
    Vector2 anchor;
    Vector2 sizeAtQuarter;
    // 0 is x and 1 is y, so 1 - axis names the other one.
    int axis;
    float handleAtQuarter;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DirectionCase.
void PrintTo(const DirectionCase& c, std::ostream* os) {
    *os << "direction " << static_cast<int>(c.dir);
}

class ProgressDirectionTest : public ProgressBarTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(ProgressDirectionTest, SizeAnchorsAndHandle) {
    const DirectionCase& c = GetParam();
    pb->SetProgressDirection(c.dir);
    EXPECT_EQ(bar->anchorMin(), c.anchor);
    EXPECT_EQ(bar->anchorMax(), c.anchor);
    EXPECT_EQ(bar->pivot(), c.anchor);
    EXPECT_EQ(bar->anchoredPosition(), Vector2());
    // For ProgressRight a quarter gives a width of 100 * 0.25 = 25 and a handle at -40 + 80 * 0.25
    // = -20; ProgressLeft mirrors the handle to 20.
    pb->SetPercent(0.25f);
    EXPECT_EQ(bar->sizeDelta(), c.sizeAtQuarter);
    EXPECT_FLOAT_EQ(HandleOn(c.axis), c.handleAtQuarter);
    EXPECT_FLOAT_EQ(HandleOn(1 - c.axis), 0);
    // A single entry means that neither the first frame nor the change of direction reported
    // anything.
    EXPECT_EQ(updates, (std::vector<float>{0.25f}));
}

// x track: span 80 (-40..40); y track: span 40 (-20..20).
INSTANTIATE_TEST_SUITE_P(AllFour, ProgressDirectionTest,
                         ::testing::Values(DirectionCase{Dir::ProgressUp, {0.5f, 0}, {100, 15}, 1, -10},
                                           DirectionCase{Dir::ProgressDown, {0.5f, 1}, {100, 15}, 1, 10},
                                           DirectionCase{Dir::ProgressLeft, {1, 0.5f}, {25, 60}, 0, 20},
                                           DirectionCase{Dir::ProgressRight, {0, 0.5f}, {25, 60}, 0, -20}));

TEST_F(ProgressBarTest, HiddenMinimumAndOvergrown) {
    pb->SetPercent(0.0f);
    EXPECT_FALSE(bar->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(HandleOn(0), -40);
    // A fraction this close to zero counts as zero: the bar stays hidden instead of appearing at
    // its minimum width.
    pb->SetPercent(0.0000005f);
    EXPECT_FALSE(bar->gameObject()->activeSelf());
    pb->SetPercent(0.01f);
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    // One percent of 100 would be 1 wide, but a visible bar is held at 10.
    EXPECT_EQ(bar->sizeDelta(), Vector2(10, 60));
    pb->SetPercent(1.5f);
    EXPECT_EQ(bar->sizeDelta(), Vector2(150, 60));
    // SetPercent does not clamp: -40 + 80 * 1.5 = 80, well past the end of the track at 40.
    EXPECT_FLOAT_EQ(HandleOn(0), 80);
    // A direct write changes nothing on screen.
    updates.clear();
    pb->percent = 0.5f;
    EXPECT_EQ(bar->sizeDelta(), Vector2(150, 60));
    EXPECT_TRUE(updates.empty());
}

TEST_F(ProgressBarTest, DragsClampToExactEnds) {
    // Local x is 1000 - 740 = 260, which clamps to 40, the full end.
    DragTo(Vector2(1000, 410));
    EXPECT_FLOAT_EQ(pb->percent, 1.0f);
    EXPECT_FLOAT_EQ(HandleOn(0), 40);
    DragTo(Vector2(0, 410));
    EXPECT_FLOAT_EQ(pb->percent, 0.0f);
    DragTo(Vector2(750, 410));  // local x 10: (10 + 40) / 80
    EXPECT_FLOAT_EQ(pb->percent, 0.625f);
    pb->SetProgressDirection(Dir::ProgressLeft);
    // Leftward progress is full at the left end, so the drag that gave 0 above now gives 1.
    DragTo(Vector2(0, 410));
    EXPECT_FLOAT_EQ(pb->percent, 1.0f);
    pb->SetProgressDirection(Dir::ProgressUp);
    // Local y is 0 - 410 = -410, which clamps to -20, the empty end of the upward track.
    DragTo(Vector2(740, 0));
    EXPECT_FLOAT_EQ(pb->percent, 0.0f);
}

TEST_F(ProgressBarTest, HandleDragThroughPointerEventsAndSliderEvents) {
    std::vector<std::string> seen;
    pb->onSliderDownEvent->AddListener(
        [&](float f) { seen.push_back("down" + std::to_string(int(f * 100))); });
    pb->onSliderUpEvent->AddListener([&](float f) { seen.push_back("up" + std::to_string(int(f * 100))); });
    pb->SetPercent(0.5f);  // the handle sits at the centre, screen (740, 410)
    scene.events->PointerDown(Vector2(740, 410));
    // The handle follows to local x 20, so the fraction becomes (20 + 40) / 80 = 0.75.
    scene.events->PointerMove(Vector2(760, 410));
    scene.events->PointerUp(Vector2(760, 410));
    EXPECT_FLOAT_EQ(pb->percent, 0.75f);
    EXPECT_EQ(seen, (std::vector<std::string>{"down50", "up75"}));
}

TEST_F(ProgressBarTest, ZeroTrackKeepsTheFraction) {
    // A handle as wide as the container leaves a track of 100 - 100 = 0, so turning a position
    // into a fraction would divide by zero.
    handle->SetSizeDelta(Vector2(100, 20));
    pb->SetPercent(0.3f);
    EXPECT_FLOAT_EQ(HandleOn(0), 0);
    updates.clear();
    DragTo(Vector2(1000, 410));
    EXPECT_FLOAT_EQ(pb->percent, 0.3f);
    EXPECT_FALSE(std::isnan(HandleOn(0)));
    // The drag is still reported, with the fraction the bar already had.
    EXPECT_EQ(updates, (std::vector<float>{0.3f}));
}

TEST_F(ProgressBarTest, UnknownDirectionShowsFullSize) {
    // An odd position off the track, so that any move of the handle would show.
    handle->transform()->SetLocalPosition(Vector3(7, 7, 0));
    pb->SetProgressDirection(static_cast<Dir>(7));
    pb->SetPercent(0.5f);
    EXPECT_EQ(bar->sizeDelta(), Vector2(100, 60));
    EXPECT_EQ(handle->transform()->localPosition(), Vector3(7, 7, 0));
    updates.clear();
    DragTo(Vector2(1000, 410));
    // With no known direction the drag cannot be turned into a fraction, so the stored one is
    // reported again.
    EXPECT_EQ(updates, (std::vector<float>{0.5f}));
}

}  // namespace
