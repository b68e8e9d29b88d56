/*
 * Checks the debug graph's three lines, for frame rate, allocated memory and managed memory,
 * through the points, labels and draw counts they leave after chosen frame times. The fixture
 * builds a canvas, a graph object and a model toggle with a label, and adds the graph last; the
 * graph makes one named toggle per line from that model. Frame times are mostly powers of two,
 * which keeps the expected rates exact. The conversion of bytes to MiB is tested by itself with a
 * table of cases.
 */
#include "tools/debug_graph.h"

#include <gtest/gtest.h>

#include "engine/ui/toggle.h"
#include "engine/ui/ui_components.h"
#include "engine/ui/utf16.h"
#include "testing/engine_test.h"

namespace {

using QM::DebugGraph;

class DebugGraphTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::RegisterUiComponents();
        auto* canvas = engine::GameObject::Create("overlay");
        graphObject = engine::GameObject::Create("graph");
        graphObject->transform()->SetParent(canvas->transform());
        auto* model = engine::GameObject::Create("toggle");
        model->transform()->SetParent(graphObject->transform());
        model->AddComponent<engine::Toggle>();
        auto* label = engine::GameObject::Create("Label");
        label->transform()->SetParent(model->transform());
        label->AddComponent<engine::Text>()->SetText(u"model");
        // Added after the model toggle and its label are in place, because the graph builds its
        // own toggles from them.
        graph = graphObject->AddComponent<DebugGraph>();
    }
    // Gives "?" for a missing toggle, so a comparison fails with readable text instead of a null
    // access.
    std::string Label(const char* toggle) const {
        auto* t = graphObject->transform()->Find(toggle);
        return t ? engine::Utf16ToUtf8(t->gameObject()->GetComponentInChildren<engine::Text>(true)->text()) : "?";
    }
    engine::GameObject* graphObject = nullptr;
    DebugGraph* graph = nullptr;
};

TEST_F(DebugGraphTest, LinesStartFlatWithTheirTogglesPlacedAndColoured) {
    StepFrames(1, 0.0);  // Start; a zero frame time keeps the first samples out of the way
    ASSERT_TRUE(graph->debugGraphLineList);
    const auto& list = *graph->debugGraphLineList;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], graph->fpsGraphLine);
    EXPECT_EQ(list[1], graph->allocatedLine);
    EXPECT_EQ(list[2], graph->managedLine);
    const char* names[] = {"FpsToggle", "AllocatedToggle", "ManagedToggle"};
    const engine::Color colours[] = {engine::Color::red(), engine::Color::yellow(), engine::Color::blue()};
    for (int i = 0; i < 3; ++i) {
        auto* copy = graphObject->transform()->Find(names[i]);
        ASSERT_TRUE(copy) << names[i];
        qmtest::ExpectNear(copy->position(), {100, 50.0f + 30.0f * static_cast<float>(i), 0});
        EXPECT_EQ(copy->GetComponentInChildren<engine::Text>(true)->color(), colours[i]);
        auto& line = *list[static_cast<std::size_t>(i)]->m_vectorLine;
        EXPECT_EQ(line.name(), list[static_cast<std::size_t>(i)]->m_name);
        ASSERT_EQ(line.points2().size(), 100u);
        // Points stand 2 apart from x = 150, so the last, index 99, is at 150 + 2 * 99 = 348.
        EXPECT_FLOAT_EQ(line.points2()[0].x, 150);
        EXPECT_FLOAT_EQ(line.points2()[1].x, 152);
        EXPECT_FLOAT_EQ(line.points2()[99].x, 348);
        EXPECT_EQ(line.lineWidth(), 2.0f);
    }
    // The yellow of the second toggle's label, as bytes.
    EXPECT_EQ(list[1]->m_vectorLine->color, engine::Color32(255, 235, 4, 255));
    EXPECT_TRUE(engine::GameObject::Find("overlay")) << "kept across scene loads with its tree";
}

TEST_F(DebugGraphTest, FrameRateSmoothsTowardTheRealRateAndLabelsWholeValues) {
    // No frame has run yet, so the smoothed frame time is still 0. As a float, 2147483647 rounds
    // to 2147483648.
    EXPECT_EQ(graph->GetFpsValue(), 2147483647.0f) << "1/0 saturates instead of an undefined conversion";
    StepFrames(1, 1.0 / 64);
    // One tenth of the way from 0 to 1/64: the first sample reads ten times the rate.
    EXPECT_EQ(graph->GetFpsValue(), 640.0f);
    EXPECT_EQ(Label("FpsToggle"), "Fps:640");
    const auto& pts = graph->fpsGraphLine->m_vectorLine->points2();
    // The newest sample enters at the right end, drawn at 50 plus its value; the point before it
    // still has the flat starting height.
    EXPECT_FLOAT_EQ(pts[99].y, 50 + 640);
    EXPECT_FLOAT_EQ(pts[98].y, 50);
    // Each frame leaves nine tenths of the remaining gap, so after 200 more almost nothing is
    // left. The frame time nears 1/64 from below and the rate 64 from above, so truncation gives
    // 64 and not 63.
    StepFrames(200, 1.0 / 64);
    EXPECT_EQ(graph->GetFpsValue(), 64.0f);
    EXPECT_EQ(Label("FpsToggle"), "Fps:64");
    // The oldest of the 100 points is by now a sample from about the hundredth frame, already
    // settled at 64.
    EXPECT_FLOAT_EQ(pts[0].y, 50 + 64);
    graph->deltaTime = 0.016694f;
    // 1 / 0.016694 is about 59.9, which is cut to 59, not rounded to 60.
    EXPECT_EQ(graph->GetFpsValue(), 59.0f);
}

TEST_F(DebugGraphTest, ATogglesOffLineFreezesWhileTheOthersScroll) {
    StepFrames(3, 1.0 / 64);
    auto* toggle = graphObject->transform()->Find("FpsToggle")->gameObject()->GetComponent<engine::Toggle>();
    toggle->SetIsOn(false);
    EXPECT_EQ(Label("FpsToggle"), "Fps");
    // Taken by value, so that later scrolling could not change the copy it is compared with.
    const auto frozen = graph->fpsGraphLine->m_vectorLine->points2();
    const int draws = graph->fpsGraphLine->m_vectorLine->drawCount();
    const int otherDraws = graph->allocatedLine->m_vectorLine->drawCount();
    // The frame time doubles here, so the rate has changed by the time the line is switched on
    // again.
    StepFrames(5, 1.0 / 32);
    EXPECT_EQ(graph->fpsGraphLine->m_vectorLine->points2(), frozen);
    EXPECT_EQ(graph->fpsGraphLine->m_vectorLine->drawCount(), draws);
    // A line that is on is drawn once per frame.
    EXPECT_EQ(graph->allocatedLine->m_vectorLine->drawCount(), otherDraws + 5);
    toggle->SetIsOn(true);
    StepFrames(1, 1.0 / 32);
    EXPECT_NE(Label("FpsToggle"), "Fps") << "a changed value shows again";
}

TEST_F(DebugGraphTest, AZeroFirstValueLeavesTheModelText) {
    StepFrames(1, 0.0);
    // The Lua heap is empty without a script state: the line reads 0 and nothing is formatted.
    EXPECT_EQ(graph->GetMemoryManaged(), 0.0f);
    EXPECT_EQ(Label("ManagedToggle"), "model");
}

TEST_F(DebugGraphTest, DestroyingTheGraphDestroysItsLines) {
    StepFrames(1, 1.0 / 64);
    const int live = engine::VectorLine::liveCount();
    // Held past the graph's destruction, so its emptied m_vectorLine can still be looked at.
    auto fps = graph->fpsGraphLine;
    engine::Object::DestroyImmediate(graph);
    EXPECT_EQ(engine::VectorLine::liveCount(), live - 3);
    EXPECT_FALSE(fps->m_vectorLine);
    // The toggle copies stay in the interface tree; flipping one reaches no line.
    graphObject->transform()->Find("FpsToggle")->gameObject()->GetComponent<engine::Toggle>()->SetIsOn(false);
}

struct MiBCase {
    const char* name;
    std::int64_t bytes;
    float mib;
};
class DebugGraphMiB : public ::testing::TestWithParam<MiBCase> {};
TEST_P(DebugGraphMiB, WholeMiBByTruncation) {
    // Truncation decides the first case: 1048575 bytes are one short of a MiB and give 0. The last
    // case exceeds 32 bits, so a narrowed byte count would not give 5120.
    EXPECT_EQ(DebugGraph::ToMiB(GetParam().bytes), GetParam().mib);
}
INSTANTIATE_TEST_SUITE_P(Bytes, DebugGraphMiB,
                         ::testing::Values(MiBCase{"JustBelowOne", 1048575, 0}, MiBCase{"One", 1048576, 1},
                                           MiBCase{"ThreeHundred", 300LL * 1048576 + 5, 300},
                                           MiBCase{"BeyondFourGiB", 5LL * 1024 * 1048576, 5120}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
