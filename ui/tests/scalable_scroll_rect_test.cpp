/*
 * Checks a horizontal list that draws its items larger the closer they lie to the centre of the
 * view. The scale formula is tested first as a plain function of two positions, then through real
 * lists that a fixture builds and steps frame by frame. The list tests share the fixture's scene
 * and content, so a list has to be made before frames are stepped or pointer events are sent. They
 * also cover how such a list fills, keeps its items and reports drags.
 */
#include "ui/scalable_scroll_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/log_capture.h"
#include "ui/grid_layout_group.h"
#include "ui/tests/list_fixture.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using QM::ScalableScrollRect;

struct ScaleCase {
    const char* name;
    // The centre comes first, the item second. For 200 and 300 the distance is 100, half of the
    // centre's own 200, so the scale is 0.5 + 0.1 * (1 - 100 / 200) = 0.55. From a distance of 200
    // onwards it stays at 0.5.
    float target, item, scale;
};

class ItemScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ItemScaleTest, ScaleFallsLinearlyWithTheDistanceFromTheCentre) {
    const ScaleCase& c = GetParam();
    const float s = ScalableScrollRect::GetItemScale(c.target, c.item);
    EXPECT_TRUE(std::isfinite(s));
    EXPECT_FLOAT_EQ(s, c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, ItemScaleTest,
    ::testing::Values(ScaleCase{"AtTheCentre", 200, 200, 0.6f}, ScaleCase{"AtZero", 200, 0, 0.5f},
                      ScaleCase{"AtTwiceTheCentre", 200, 400, 0.5f}, ScaleCase{"Halfway", 200, 300, 0.55f},
                      ScaleCase{"FarBeyond", 200, 1000, 0.5f},
                      // A centre at or left of the screen's edge: no ratio to take, every item small.
                      ScaleCase{"CentreAtZero", 0, 0, 0.5f}, ScaleCase{"CentreLeftOfTheScreen", -100, -100, 0.5f},
                      ScaleCase{"CentreLeftItemRight", -100, 0, 0.5f}),
    [](const ::testing::TestParamInfo<ScaleCase>& i) { return std::string(i.param.name); });

class ScalableTest : public qmtest::ListTest {
  protected:
    // A 600-wide view with its pivot on the left edge: without an interface camera screen points
    // are local points, so the centre is 0 + 600 / 2 - 150 = 150.
    ScalableScrollRect* Make(const std::function<void(ScalableScrollRect&)>& configure = {}) {
        // The base class has to be named here because this class's own Make hides the inherited
        // template.
        auto* list = ListTest::Make<ScalableScrollRect>(false, 20, configure, Vector2(100, 300), Vector2(600, 300));
        return list;
    }
};

TEST_F(ScalableTest, ItemsAreScaledByTheirDistanceFromTheCentreEveryFrame) {
    ScalableScrollRect* list = Make([](ScalableScrollRect& l) {
        engine::GetRect(l.gameObject())->SetPivot(Vector2(0, 0.5f));
    });
    StepFrames(1);
    // Items centred at x 50, 150, 250, 350 of the content.
    EXPECT_EQ(list->GetItemByIdx(1)->transform()->localScale(), Vector3(0.6f, 0.6f, 1));
    // Both neighbours lie 100 from the centre at 150, which leaves a third of the 0.1 gain, about
    // 0.533. The item at 350 is 200 away, more than 150, so it is held at 0.5.
    const float near = 0.5f + 0.1f * (1.0f - 100.0f / 150.0f);
    EXPECT_FLOAT_EQ(list->GetItemByIdx(0)->transform()->localScale().x, near);
    EXPECT_FLOAT_EQ(list->GetItemByIdx(2)->transform()->localScale().y, near);
    EXPECT_EQ(list->GetItemByIdx(3)->transform()->localScale(), Vector3(0.5f, 0.5f, 1));
    // Filling goes by the unscaled widths: 600 / 100 rows and the edge's slack.
    EXPECT_GE(list->itemTypeEnd, 6);
}

TEST_F(ScalableTest, KeepsEveryItemItCreates) {
    ScalableScrollRect* list = Make();
    EXPECT_FALSE(list->mEnableLoopMode);
    list->SetVelocity(Vector2(-1500, 0));
    StepFrames(20);
    // A start index still at 0 after scrolling left, with as many children as the end index, means
    // no item was handed back.
    EXPECT_EQ(list->itemTypeStart, 0);
    EXPECT_EQ(Children(), list->itemTypeEnd);
}

TEST_F(ScalableTest, DragEventsAreRaisedEvenWithDraggingDisabled) {
    ScalableScrollRect* list = Make([](ScalableScrollRect& l) { l.SetEnableDrag(false); });
    std::vector<Vector2> drags;
    int ends = 0;
    list->onDragEvent->AddListener([&](engine::PointerEventData& e) { drags.push_back(e.position); });
    list->onDragEndEvent->AddListener([&](engine::PointerEventData&) { ++ends; });
    scene.events->PointerDown(Vector2(640, 360));
    scene.events->PointerMove(Vector2(620, 360));
    scene.events->PointerMove(Vector2(600, 360));
    scene.events->PointerUp(Vector2(600, 360));
    // The first move both starts the drag and counts as a drag step, so two moves give two
    // positions.
    EXPECT_EQ(drags, (std::vector<Vector2>{Vector2(620, 360), Vector2(600, 360)}));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(content->anchoredPosition().x, 0.0f);  // the list itself did not move
}

TEST_F(ScalableTest, GridOfTheWrongConstraintIsLogged) {
    // The capture must exist before the list is made, since the message is logged while Make runs.
    qmtest::LogCapture log;
    Make([this](ScalableScrollRect&) { content->gameObject()->AddComponent<QM::GridLayoutGroup>(); });
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[LoopHorizontalScrollRect] unsupported GridLayoutGroup constraint"));
}

}  // namespace
