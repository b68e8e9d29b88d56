// Frame loop and time under the manual clock.

#include <gtest/gtest.h>

#include <vector>

#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/loop/clock.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

using engine::Component;
using engine::GameObject;
using engine::Loop;
using engine::Time;

namespace {

using LoopTest = qmtest::EngineTest;

// Three frames of 0.1 s give 0.3 s. At half speed two more add 0.05 s each to game time, making
// 0.4 s, while unscaled time reaches 0.5 s.
TEST_F(LoopTest, TimeAdvancesScaledAndUnscaled) {
    StepFrames(3, 0.1);
    EXPECT_EQ(Time::frameCount(), 3);
    EXPECT_NEAR(Time::time(), 0.3, 1e-6);
    EXPECT_NEAR(Time::deltaTime(), 0.1, 1e-6);
    Time::SetTimeScale(0.5f);
    StepFrames(2, 0.1);
    EXPECT_NEAR(Time::deltaTime(), 0.05, 1e-6);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.1, 1e-6);
    EXPECT_NEAR(Time::time(), 0.4, 1e-6);
    EXPECT_NEAR(Time::unscaledTime(), 0.5, 1e-6);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 0.5, 1e-9);
    Advance(0.25);  // the real clock moves inside a frame; frame values do not
    EXPECT_NEAR(Time::realtimeSinceStartup(), 0.75, 1e-9);
    EXPECT_NEAR(Time::unscaledTime(), 0.5, 1e-6);
}

// Only game time is capped: a frame of 1 s counts as 0.2 s there, and the unscaled delta keeps the
// full second.
TEST_F(LoopTest, LongFrameIsCappedForScaledTime) {
    Time::SetMaximumDeltaTime(0.2f);
    StepFrames(1, 1.0);
    EXPECT_NEAR(Time::deltaTime(), 0.2, 1e-6);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 1.0, 1e-6);
}

struct FixedCounter : Component {
    int fixed = 0;
    float seenDelta = 0;
    void FixedUpdate() override {
        ++fixed;
        // Inside FixedUpdate, deltaTime must give the fixed step and not the length of the frame.
        seenDelta = Time::deltaTime();
    }
};

struct FixedCase {
    double frameDt;
    float fixedDt;
    int frames;
    int expectedSteps;
};

class FixedStepTest : public qmtest::EngineTest, public testing::WithParamInterface<FixedCase> {};

// Time left over from a frame is carried to the next: at 1/60 s a frame and a step of 1/30 s, 30
// frames give 15 steps.
TEST_P(FixedStepTest, AccumulatorRunsWholeSteps) {
    const auto& c = GetParam();
    Time::SetFixedDeltaTime(c.fixedDt);
    auto* f = GameObject::Create("f")->AddComponent<FixedCounter>();
    StepFrames(c.frames, c.frameDt);
    EXPECT_EQ(f->fixed, c.expectedSteps);
    // The case of one 0.05 s frame with a 0.1 s step runs no step, so seenDelta was not set.
    if (f->fixed > 0) {
        EXPECT_FLOAT_EQ(f->seenDelta, c.fixedDt);
    }
}

// 1.0f / 30 as a float lies slightly above the double 1.0 / 30, so getting one step in each frame
// also depends on the loop absorbing that rounding.
INSTANTIATE_TEST_SUITE_P(Cases, FixedStepTest,
                         testing::Values(FixedCase{1.0 / 30, 1.0f / 30, 30, 30},  // one per frame
                                         FixedCase{1.0 / 60, 1.0f / 30, 30, 15},  // every other frame
                                         FixedCase{0.1, 0.02f, 10, 50},           // five per frame
                                         FixedCase{0.05, 0.1f, 1, 0}));

TEST_F(LoopTest, HooksRunInTheirPhaseAndCanRemoveThemselves) {
    std::vector<int> seen;
    // Captured by reference below, since the id is known only after AddHook has returned.
    Loop::HookId self = 0;
    Loop::AddHook(engine::FramePhase::EarlyUpdate, [&] { seen.push_back(1); });
    self = Loop::AddHook(engine::FramePhase::EndOfFrame, [&] {
        seen.push_back(4);
        Loop::RemoveHook(self);
    });
    Loop::AddHook(engine::FramePhase::AfterLateUpdate, [&] { seen.push_back(3); });
    Loop::AddHook(engine::FramePhase::AfterUpdate, [&] { seen.push_back(2); });
    StepFrames(2);
    // The hooks were added in the order 1, 4, 3, 2 but run by phase. The 4 is missing from the
    // second frame because that hook removed itself while running.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 1, 2, 3}));
}

TEST_F(LoopTest, NestedStepAndFailingHookAreLoggedAndTheFrameGoesOn) {
    struct Nester : Component {
        // Without the refusal this would start a frame inside a frame and recurse without end.
        void Update() override { Loop::Step(1.0); }
    };
    GameObject::Create("n")->AddComponent<Nester>();
    int after = 0;
    Loop::AddHook(engine::FramePhase::EarlyUpdate, [] { throw std::runtime_error("hook broke"); });
    Loop::AddHook(engine::FramePhase::EarlyUpdate, [&] { ++after; });
    qmtest::LogCapture log;
    StepFrames(2);
    EXPECT_EQ(Time::frameCount(), 2);
    // This hook was added after the failing one in the same phase, and still runs in both frames.
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "[Engine] Loop::Step called from inside a frame; ignored"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[Engine] frame hook failed: hook broke"));
}

TEST_F(LoopTest, RunStopsAtFrameLimitOrQuit) {
    Time::SetTargetFrameRate(30);
    EXPECT_EQ(Loop::Run(5), 5);
    // The first frame starts without a wait, so 5 frames have only 4 pauses of 1/30 s between
    // them.
    EXPECT_NEAR(Time::realtimeSinceStartup(), 4.0 / 30, 1e-9);  // paced: the manual clock jumps

    struct Quitter : Component {
        void Update() override {
            if (Time::frameCount() == 3) Loop::RequestQuit();
        }
    };
    Loop::Reset(std::make_unique<engine::ManualClock>());
    GameObject::Create("q")->AddComponent<Quitter>();
    // The frame that asks to quit is finished and counted. Once Run returns, the world holds no
    // objects.
    EXPECT_EQ(Loop::Run(100), 3);
    EXPECT_TRUE(engine::World::AllObjects().empty());

    Loop::Reset(std::make_unique<engine::ManualClock>());
    Time::SetTargetFrameRate(10);
    // A frame limit of 0 means none, so time decides: the next frame would start at 1.0 s, past
    // 0.95 s.
    EXPECT_EQ(Loop::Run(0, 0.95), 10);  // frames start at 0, 0.1, ... 0.9 s
}

TEST_F(LoopTest, ResetHookRunsOnEveryReset) {
    // Static, because the reset hook stays registered after this test ends. The flag keeps a
    // repeated run in the same process from adding it again, which would count each reset twice.
    static int resets = 0;
    static bool registered = false;
    if (!registered) {
        Loop::AddResetHook([] { ++resets; });
        registered = true;
    }
    // Other resets in the process are counted too, so only the difference is checked.
    int before = resets;
    Loop::Reset(std::make_unique<engine::ManualClock>());
    EXPECT_EQ(resets, before + 1);
}

}  // namespace

// A run on the fixed-step clock is unpaced and every frame lasts the step, also under a
// platform that paces frames and over a time limit counted in game seconds.
TEST(FixedStepClockTest, EveryFrameLastsTheStepAndNothingWaits) {
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);  // would pace to 30 fps
    Loop::Reset(std::make_unique<engine::FixedStepClock>(0.125));
    std::vector<float> deltas;
    Loop::AddHook(engine::FramePhase::EndOfFrame, [&] { deltas.push_back(Time::deltaTime()); });
    const int frames = Loop::Run(0, 1.0);
    EXPECT_EQ(frames, 8);
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(deltas.empty());
    for (float d : deltas) EXPECT_FLOAT_EQ(d, 0.125f);
    // Clock and platform are shared by the whole process, so both are put back for the tests that
    // follow.
    Loop::Reset();
    engine::Application::ResetToDefaults();
}
