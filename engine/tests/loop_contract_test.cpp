// Frame-loop contracts: the delta cap on game time, the bound on fixed steps per frame and the
// fraction left for smoothing, fixed time kept in step with game time, and the frame in which
// a load started inside a frame completes.

#include <gtest/gtest.h>

#include <vector>

#include "engine/assets/load_operation.h"
#include "engine/core/core.h"
#include "testing/engine_test.h"

namespace {

using engine::Component;
using engine::GameObject;
using engine::Time;

struct StepProbe : Component {
    int steps = 0;
    double timeInStep = -1;
    double fixedTimeInStep = -1;
    void FixedUpdate() override {
        ++steps;
        timeInStep = Time::timeAsDouble();
        fixedTimeInStep = Time::fixedTime();
    }
};

using LoopContractTest = qmtest::EngineTest;

struct CapCase {
    const char* name;
    float timeScale;
    float fixedDt;
    double frameDt;
    int expectedSteps;
    double expectedDelta;
    float expectedFraction;
};

class FixedStepCapTest : public qmtest::EngineTest, public testing::WithParamInterface<CapCase> {};

TEST_P(FixedStepCapTest, OneFrame) {
    const auto& c = GetParam();
    Time::SetTimeScale(c.timeScale);
    Time::SetFixedDeltaTime(c.fixedDt);
    auto* probe = GameObject::Create("p")->AddComponent<StepProbe>();
    StepFrames(1, c.frameDt);
    EXPECT_EQ(probe->steps, c.expectedSteps);
    EXPECT_NEAR(Time::deltaTime(), c.expectedDelta, 1e-6);
    EXPECT_NEAR(Time::fixedStepFraction(), c.expectedFraction, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedStepCapTest,
    testing::Values(
        // Scale 10 on a 1 s frame: the cap is on game time, 1/3 s, so 16 steps of 0.02 s.
        CapCase{"ScaledDeltaIsCapped", 10.0f, 0.02f, 1.0, 16, 1.0 / 3.0, (1.0f / 3.0f - 0.32f) / 0.02f},
        // A 0.0001 s step: at most 20 steps, and the frame's game time is cut to what they cover.
        CapCase{"StepsPerFrameAreBounded", 1.0f, 0.0001f, 1.0, 20, 20 * 0.0001, 0.0f},
        CapCase{"FractionIsWhatIsLeft", 1.0f, 0.02f, 0.03, 1, 0.03, 0.5f},
        CapCase{"PausedRunsNoStep", 0.0f, 0.02f, 0.1, 0, 0.0, 0.0f}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

TEST_F(LoopContractTest, StepBoundCanBeRaised) {
    Time::SetFixedDeltaTime(0.001f);
    Time::SetMaximumFixedStepsPerFrame(500);
    auto* probe = GameObject::Create("p")->AddComponent<StepProbe>();
    StepFrames(1, 0.3);
    EXPECT_EQ(probe->steps, 300);
    Time::SetMaximumFixedStepsPerFrame(0);
    EXPECT_EQ(Time::maximumFixedStepsPerFrame(), 1);
}

TEST_F(LoopContractTest, FixedTimeStaysInStepWithTime) {
    Time::SetFixedDeltaTime(0.02f);
    for (int i = 0; i < 10000; ++i) StepFrames(1, 0.0199995);
    const double time = Time::timeAsDouble();
    const double fixed = Time::fixedTime();
    EXPECT_NEAR(time, 199.995, 1e-6);
    EXPECT_LE(fixed, time + 1e-5);
    EXPECT_GT(fixed, time - 0.02);
}

TEST_F(LoopContractTest, TimeInsideAFixedStepIsTheFixedTime) {
    Time::SetFixedDeltaTime(0.02f);
    auto* probe = GameObject::Create("p")->AddComponent<StepProbe>();
    StepFrames(1, 0.05);  // two steps: fixed time 0.04 against frame time 0.05
    EXPECT_EQ(probe->steps, 2);
    EXPECT_NEAR(probe->timeInStep, 0.04, 1e-6);
    EXPECT_NEAR(probe->fixedTimeInStep, 0.04, 1e-6);
    EXPECT_NEAR(Time::timeAsDouble(), 0.05, 1e-9);
}

class CountingLoad : public engine::FrameLoad {
  public:
    void Advance() override { Complete(); }
};

// Which frame a load started by an early hook ends in must not depend on whether that hook runs
// before or after the asset-load pump.
class LoadFrameTest : public qmtest::EngineTest, public testing::WithParamInterface<bool> {};

TEST_P(LoadFrameTest, LoadStartedInAFrameEndsInTheNext) {
    const bool hookBeforePump = GetParam();
    std::shared_ptr<CountingLoad> op;
    int startFrame = 0;
    auto startLoad = [&] {
        if (op || engine::Time::frameCount() < 2) return;
        op = std::make_shared<CountingLoad>();
        startFrame = engine::Time::frameCount();
        engine::LoadOperations::Start(op);
    };
    if (hookBeforePump) {
        engine::Loop::AddHook(engine::FramePhase::EarlyUpdate, startLoad);
        engine::LoadOperations::Start(std::make_shared<CountingLoad>());  // hooks the pump in after it
    } else {
        engine::LoadOperations::Start(std::make_shared<CountingLoad>());  // the pump first
        engine::Loop::AddHook(engine::FramePhase::EarlyUpdate, startLoad);
    }
    StepFrames(2);
    ASSERT_TRUE(op);
    EXPECT_EQ(startFrame, 2);
    EXPECT_FALSE(op->isDone()) << "never done in the frame it started";
    StepFrames(1);
    EXPECT_TRUE(op->isDone());
}

INSTANTIATE_TEST_SUITE_P(HookOrder, LoadFrameTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "HookBeforePump" : "HookAfterPump");
                         });

}  // namespace
