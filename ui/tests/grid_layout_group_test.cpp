/*
 * Checks where GridLayoutGroup places and sizes its children, what preferred size it reports, and
 * how ContentSizeFitterExt sizes an element from its preferred size. A grid test configures the
 * group, adds children in order, forces a rebuild and then compares top-left corners measured from
 * the grid's own top-left corner. Layout results are valid only after that rebuild, so setters and
 * Add come first. The fitter tests reuse the same scene but work on a separate element, where
 * setting the maximum width triggers the sizing.
 */
#include "ui/grid_layout_group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"
#include "ui/ui_widgets.h"

namespace {

using engine::GameObject;
using engine::GetRect;
using engine::RectTransform;
using engine::Vector2;
using QM::GridLayoutGroup;

// A 1000 x 1000 grid rectangle with its top-left corner at the canvas centre.
class GridTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        rect = scene.Element("grid", Vector2(1000, 1000));
        // With the pivot at the top left, the grid's local origin is that corner, and TopLeft can
        // use a child's local position without any further offset.
        rect->SetPivot(Vector2(0, 1));
        grid = rect->gameObject()->AddComponent<GridLayoutGroup>();
    }
    // Child order is creation order, so children[i] is the i-th cell the grid fills. The size
    // given here survives only on an axis where the cell size is 0; otherwise the cell size
    // replaces it.
    RectTransform* Add(Vector2 size) {
        auto* c = scene.Element("c" + std::to_string(children.size()), size, Vector2(), rect->gameObject());
        children.push_back(c);
        return c;
    }
    void Rebuild() { engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rect); }
    // The child's top-left corner from the grid's top-left corner, y growing downwards.
    Vector2 TopLeft(RectTransform* c) const {
        // The rect is relative to the child's pivot, so adding its left and top edges to the
        // position gives the corner whatever the pivot is. A 200 x 70 child with a centred pivot
        // at (100, -70) has xMin -100 and yMax 35, which gives (0, 35).
        const engine::Rect r = c->rect();
        const engine::Vector3 p = c->transform()->localPosition();
        return Vector2(p.x + r.xMin(), -(p.y + r.yMax()));
    }

    qmtest::UiScene scene;
    RectTransform* rect = nullptr;
    GridLayoutGroup* grid = nullptr;
    std::vector<RectTransform*> children;
};

TEST_F(GridTest, SingleColumnWithVariableRowHeightsStacksChildren) {
    // A cell height of 0 selects variable rows, where a row takes its height from its child. The
    // constraint is left at its default, a single column.
    grid->SetCellSize(Vector2(200, 0));
    grid->SetSpacing(Vector2(0, 5));
    Add(Vector2(50, 30));
    Add(Vector2(50, 70));
    Add(Vector2(50, 10));
    Rebuild();
    EXPECT_EQ(TopLeft(children[0]), Vector2(0, 0));
    EXPECT_EQ(TopLeft(children[1]), Vector2(0, 35));
    EXPECT_EQ(TopLeft(children[2]), Vector2(0, 110));
    // Fixed column width, own heights.
    EXPECT_EQ(children[1]->sizeDelta(), Vector2(200, 70));
    EXPECT_EQ(grid->preferredHeight(), 30 + 70 + 10 + 2 * 5);
    // Running sums of row heights without spacing, with the total as an extra last entry. Spacing
    // is added on placement: the third child sits at 100 + 2 * 5 = 110.
    EXPECT_EQ(grid->offsetPositionY, (std::vector<float>{0, 30, 100, 110}));
}

TEST_F(GridTest, SingleRowWithVariableColumnWidths) {
    grid->SetConstraint(GridLayoutGroup::Constraint::FixedRowCount);
    grid->SetCellSize(Vector2(0, 80));
    grid->SetSpacing(Vector2(10, 0));
    grid->SetPadding(engine::RectOffset{7, 3, 0, 0});
    Add(Vector2(40, 20));
    Add(Vector2(60, 20));
    Add(Vector2(50, 20));
    Rebuild();
    EXPECT_EQ(TopLeft(children[0]).x, 7 + 0);
    EXPECT_EQ(TopLeft(children[1]).x, 7 + 50);
    // Widths 40 + 60 plus two gaps of 10 give 120, after the left padding of 7. The preferred
    // width adds both paddings, but totalOffsetPositionX holds the bare widths, 150.
    EXPECT_EQ(TopLeft(children[2]).x, 7 + 120);
    EXPECT_EQ(children[2]->sizeDelta(), Vector2(50, 80));
    EXPECT_EQ(grid->preferredWidth(), 10 + 150 + 20);
    EXPECT_EQ(grid->totalOffsetPositionX, 150);
}

TEST_F(GridTest, ThreeColumnsOfSevenChildren) {
    // Under the default constraint the count means columns. Seven children need three rows, the
    // last holding one child; with 100-unit cells, child 5 falls in row 1, column 2, at (200,
    // 100).
    grid->SetConstraintCount(3);
    for (int i = 0; i < 7; ++i) Add(Vector2(10, 10));
    Rebuild();
    int x = 0, y = 0, per = 0;
    grid->GetActualCellCountXY(x, y, per);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(per, 3);
    EXPECT_EQ(TopLeft(children[5]), Vector2(200, 100));
    EXPECT_EQ(TopLeft(children[6]), Vector2(0, 200));
    EXPECT_EQ(grid->preferredWidth(), 300);
    EXPECT_EQ(grid->preferredHeight(), 300);
}

// One start corner and axis with the resulting positions, indexed by child order. The occupied 2 x
// 2 block stays at the grid's top left in all cases; only the order in which its cells fill
// changes.
struct CornerCase {
    const char* name;
    GridLayoutGroup::Corner corner;
    GridLayoutGroup::Axis axis;
    std::vector<Vector2> topLefts;  // of 4 children in a 2 x 2 grid of 100 cells
};

class GridCornerTest : public GridTest, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(GridCornerTest, PlacesByStartCornerAndAxis) {
    const CornerCase& c = GetParam();
    grid->SetConstraintCount(2);
    grid->SetStartCorner(c.corner);
    grid->SetStartAxis(c.axis);
    for (int i = 0; i < 4; ++i) Add(Vector2(10, 10));
    Rebuild();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TopLeft(children[i]), c.topLefts[i]) << "child " << i;
}

// The last argument names the instances after CornerCase::name, so names must be unique and use
// only characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(
    Corners, GridCornerTest,
    ::testing::Values(
        CornerCase{"UpperLeftRows", GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Horizontal,
                   {Vector2(0, 0), Vector2(100, 0), Vector2(0, 100), Vector2(100, 100)}},
        // The bottom row fills first.
        CornerCase{"LowerLeftRows", GridLayoutGroup::Corner::LowerLeft, GridLayoutGroup::Axis::Horizontal,
                   {Vector2(0, 100), Vector2(100, 100), Vector2(0, 0), Vector2(100, 0)}},
        CornerCase{"UpperRightRows", GridLayoutGroup::Corner::UpperRight, GridLayoutGroup::Axis::Horizontal,
                   {Vector2(100, 0), Vector2(0, 0), Vector2(100, 100), Vector2(0, 100)}},
        CornerCase{"UpperLeftColumns", GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Vertical,
                   {Vector2(0, 0), Vector2(0, 100), Vector2(100, 0), Vector2(100, 100)}},
        CornerCase{"LowerRightColumns", GridLayoutGroup::Corner::LowerRight, GridLayoutGroup::Axis::Vertical,
                   {Vector2(100, 100), Vector2(100, 0), Vector2(0, 100), Vector2(0, 0)}}),
    [](const ::testing::TestParamInfo<CornerCase>& i) { return std::string(i.param.name); });

TEST_F(GridTest, ConstraintCountBelowOneStoresOne) {
    grid->SetConstraintCount(0);
    EXPECT_EQ(grid->constraintCount(), 1);
    grid->SetConstraintCount(-4);
    EXPECT_EQ(grid->constraintCount(), 1);
}

// An empty grid still reserves one column of the default 100 width but no row: the width is 4 + 6
// + 100, the height just 8 + 2.
TEST_F(GridTest, NoChildrenGivesPaddingAndOneCellWide) {
    grid->SetPadding(engine::RectOffset{4, 6, 8, 2});
    Rebuild();
    EXPECT_EQ(grid->preferredWidth(), 10 + 100);
    EXPECT_EQ(grid->preferredHeight(), 10);
}

TEST_F(GridTest, CentredAlignmentSplitsTheFreeSpace) {
    grid->SetChildAlignment(engine::TextAnchor::MiddleCenter);
    Add(Vector2(10, 10));
    Rebuild();
    // The child takes the 100-unit cell size rather than its own 10, so the free space is 900 on
    // both axes and half of it lies before the child.
    EXPECT_EQ(TopLeft(children[0]), Vector2(450, 450));
}

TEST_F(GridTest, TemplateGridPlacesItsChildren) {
    // Registration has to precede instantiation, because the template refers to the grid by its
    // type name. The log capture then starts before the template is read, so that any complaint
    // about a field is caught.
    QM::RegisterUiWidgets();
    qmtest::LogCapture log;
    GameObject* root = engine::InstantiateFromText(R"({"name": "bag", "components": [
            {"type": "UI.RectTransform", "fields": {"sizeDelta": [300, 300], "pivot": [0, 1]}},
            {"type": "QM.GridLayoutGroup", "fields": {"cellSize": [50, 40], "spacing": [5, 6],
                "constraint": 2, "constraintCount": 2, "startAxis": 1, "padding": [1, 2, 3, 4]}}],
        "children": [
            {"name": "a", "components": [{"type": "UI.RectTransform"}]},
            {"name": "b", "components": [{"type": "UI.RectTransform"}]},
            {"name": "c", "components": [{"type": "UI.RectTransform"}]}]})",
                                                   scene.canvasObject->transform());
    ASSERT_NE(root, nullptr);
    // The streamed front() is evaluated only if the check fails, that is, when there is at least
    // one message, so it never reads an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    auto* g = root->GetComponent<GridLayoutGroup>();
    EXPECT_EQ(g->constraint(), GridLayoutGroup::Constraint::FixedRowCount);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(GetRect(root));
    // Two rows, filled down the first column first.
    EXPECT_EQ(TopLeft(GetRect(root->transform()->GetChild(1)->gameObject())), Vector2(1, 3 + 46));
    // The third child starts the second column: left padding 1, then cell width 50 plus spacing 5.
    // The second child above it in the list is one row down, at 3 + 40 + 6.
    EXPECT_EQ(TopLeft(GetRect(root->transform()->GetChild(2)->gameObject())), Vector2(1 + 55, 3));
    // An out-of-range enumeration is refused with the template's error.
    log.Clear();
    engine::InstantiateFromText(R"({"name": "bad", "components": [{"type": "UI.RectTransform"},
            {"type": "QM.GridLayoutGroup", "fields": {"constraint": 0}}]})");
    EXPECT_FALSE(log.Messages().empty());
}

class FitterTest : public GridTest {
  protected:
    void SetUp() override {
        // The base SetUp must run first, since it creates the scene that the bubble is added to.
        GridTest::SetUp();
        bubble = scene.Element("bubble", Vector2(10, 10));
        element = bubble->gameObject()->AddComponent<engine::LayoutElement>();
        fitter = bubble->gameObject()->AddComponent<QM::ContentSizeFitterExt>();
    }
    engine::RectTransform* bubble = nullptr;
    engine::LayoutElement* element = nullptr;
    QM::ContentSizeFitterExt* fitter = nullptr;
};

TEST_F(FitterTest, WidthIsCappedRoundedUpPlusOne) {
    element->preferredWidth_ = 120.2f;
    element->preferredHeight_ = 33.5f;
    fitter->SetMaxWidth(300);  // rebuilds at once
    // 120.2 is under the cap, rounds up to 121 and gains 1. The height is passed through without
    // rounding.
    EXPECT_EQ(bubble->rect().width, 122);
    EXPECT_EQ(bubble->rect().height, 33.5f);
    element->preferredWidth_ = 500;
    // Setting the same cap again still resizes, which is what picks up the new preferred width.
    // The extra unit is added after capping, so the result is one more than the maximum.
    fitter->SetMaxWidth(300);
    EXPECT_EQ(bubble->rect().width, 301);
}

TEST_F(FitterTest, UnsetMaxWidthCollapsesToOneUnit) {
    // As the widget defines it: maxWidth starts at 0 and is not kept in templates, so a fitter
    // is 1 wide until a script sets its cap.
    element->preferredWidth_ = 120;
    // Rebuilt directly because SetMaxWidth would set the very cap this test leaves unset. The
    // smaller of 120 and 0 is 0, plus the extra unit.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(bubble);
    EXPECT_EQ(bubble->rect().width, 1);
}

TEST_F(FitterTest, EnablingMarksTheLayoutForTheNextCanvasUpdate) {
    fitter->SetEnabled(false);
    element->preferredWidth_ = 50;
    element->preferredHeight_ = 20;
    // While disabled the fitter stores the cap but does not size. The final width of 51 shows the
    // stored cap is used later; with a cap of 0 it would be 1.
    fitter->SetMaxWidth(300);
    EXPECT_EQ(bubble->rect().width, 10);  // disabled: not sized
    fitter->SetEnabled(true);
    engine::ForceUpdateCanvases();
    EXPECT_EQ(bubble->rect().size(), Vector2(51, 20));
}

}  // namespace
