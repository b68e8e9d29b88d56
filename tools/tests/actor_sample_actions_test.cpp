/*
 * Runs the sample action sequence at 30 frames per second until it finishes, then checks the order
 * of its messages, the alpha at each message and the final pose. The alpha is read in the frame in
 * which a new "Hello!" shows up in the captured log.
 */
#include "tools/actor_sample_actions.h"

#include <gtest/gtest.h>

#include "engine/render/renderer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

class ActorSampleActionsTest : public qmtest::EngineTest {};

TEST_F(ActorSampleActionsTest, FivePassesEachEndingWithBothMessagesThenTheLastStateStays) {
    qmtest::LogCapture log;
    auto* element = engine::GameObject::Create("demo");
    element->AddComponent<engine::RectTransform>();
    element->AddComponent<engine::Image>();
    element->AddComponent<engine::Renderer>();
    auto* actor = element->AddComponent<QM::ActorSampleActions>();

    std::vector<float> alphaAtPassStart;
    int hellos = 0;
    bool seenRunning = false;
    // hasRunningActions is false before the sequence has begun as well as after it, so seenRunning
    // keeps the loop from stopping too early. The 6000 frames, 200 seconds at this rate, bound a
    // sequence that never ends.
    for (int f = 0; f < 6000 && (!seenRunning || actor->hasRunningActions()); ++f) {
        StepFrames(1, 1.0 / 30);
        seenRunning |= actor->hasRunningActions();
        const auto messages = log.Messages();
        const int now = static_cast<int>(std::count(messages.begin(), messages.end(), "Hello!"));
        if (now != hellos) {
            hellos = now;
            alphaAtPassStart.push_back(actor->GetAlpha());
        }
    }
    ASSERT_FALSE(actor->hasRunningActions());
    std::vector<std::string> lines;
    for (auto& m : log.Messages())
        if (m.rfind("Hello", 0) == 0) lines.push_back(m);
    std::vector<std::string> want;
    for (int i = 0; i < 5; ++i) {
        want.push_back("Hello!");
        want.push_back("Hello world!");
    }
    EXPECT_EQ(lines, want);
    // Every pass ends faded out, so the next one's two-second fade-in starts from 0: in the frame
    // of the messages it has run for less than one frame (1/30 s) and stands below 1/60.
    ASSERT_EQ(alphaAtPassStart.size(), 5u);
    // Fading in over 2 seconds, one frame adds at most (1/30) / 2 = 1/60.
    for (float a : alphaAtPassStart) EXPECT_LT(a, 1.0f / 60 + 1e-5f);
    EXPECT_FLOAT_EQ(actor->GetAlpha(), 0.0f);
    qmtest::ExpectNear(element->transform()->localScale(), {2, 2, 2});
    qmtest::ExpectNear(element->transform()->localEulerAngles(), {0, 0, 0}, 1e-3f);
}

}  // namespace
