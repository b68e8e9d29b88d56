// Frame timing under the manual clock.

#include "host/update_behavious_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/core.h"
#include "testing/engine_test.h"

using engine::Component;
using engine::GameObject;
using QM::UpdateBehaviousMgr;

namespace {

// Stands for a frame's work: moves the real clock on inside Update and LateUpdate.
struct Work : Component {
    // Both costs are in seconds of the manual clock.
    double updateCost = 0, lateCost = 0;
    int order = 0;
    // Starts at -1, a value no elapsed time can have, so a frame that never ran Update is
    // noticeable.
    double seenDtime = -1;
    int executionOrder() const override { return order; }
    void Update() override {
        engine::Loop::manualClock()->Advance(updateCost);
        // Read after the clock has moved, so the value includes this component's own cost.
        seenDtime = UpdateBehaviousMgr::CurrentFrameUpdateDtime();
    }
    void LateUpdate() override { engine::Loop::manualClock()->Advance(lateCost); }
};

// The manager keeps its values in statics that outlive a test, so they are reset on both sides of
// each one.
class FrameTimingTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        UpdateBehaviousMgr::ResetStatics();
    }
    void TearDown() override {
        UpdateBehaviousMgr::ResetStatics();
        EngineTest::TearDown();
    }
    // The usual scene: one object with both timing components, and work ordered around them.
    Work* Scene(bool withPre = true) {
        GameObject* go = GameObject::Create("UpdateBehaviousMgr");
        if (withPre) go->AddComponent<QM::PreUpdateBehaviour>();
        // Kept in a member because the FPS tests look at its frame counter and interval start.
        post = go->AddComponent<QM::PostUpdateBehaviour>();
        Work* w = GameObject::Create("work")->AddComponent<Work>();
        w->order = -1000;  // even work that asks to run early comes after the stamp
        return w;
    }
    QM::PostUpdateBehaviour* post = nullptr;
};

TEST_F(FrameTimingTest, ReportsTheUpdateTimeOfEachFrame) {
    Work* w = Scene();
    w->updateCost = 0.004;
    w->lateCost = 0.001;
    std::vector<double> reported;
    UpdateBehaviousMgr::SetOnUpdateFinished([&](double dt) { reported.push_back(dt); });
    StepFrames(3);
    ASSERT_EQ(reported.size(), 3u);
    // 0.004 s in Update plus 0.001 s in LateUpdate: the reported time runs from the stamp to the
    // end of the late work.
    for (double dt : reported) EXPECT_NEAR(dt, 0.005, 1e-9);
    EXPECT_NEAR(UpdateBehaviousMgr::lastUpdateTotalTime, 0.005, 1e-9);
    EXPECT_NEAR(w->seenDtime, 0.004, 1e-9);  // mid-frame: time since the stamp so far
}

// A high order must not push the work behind the closing measurement, or its 0.002 s would be
// missing from the total.
TEST_F(FrameTimingTest, LateWorkOrderedLastStillCountsBeforePost) {
    Work* w = Scene();
    w->order = 1000;
    w->lateCost = 0.002;
    StepFrames(1);
    EXPECT_NEAR(UpdateBehaviousMgr::lastUpdateTotalTime, 0.002, 1e-9);
}

TEST_F(FrameTimingTest, WithoutFrameStartEveryFrameReportsZero) {
    Work* w = Scene(false);
    w->updateCost = 0.004;
    std::vector<double> reported;
    UpdateBehaviousMgr::SetOnUpdateFinished([&](double dt) { reported.push_back(dt); });
    StepFrames(2);
    // Without a stamp the begin time stays 0. The result must then be 0 too, not the whole clock
    // time since zero.
    EXPECT_EQ(reported, (std::vector<double>{0, 0}));
    EXPECT_EQ(UpdateBehaviousMgr::updateBeginTs, 0);
    EXPECT_EQ(UpdateBehaviousMgr::CurrentFrameUpdateDtime(), 0);
}

TEST_F(FrameTimingTest, FpsAt30IsRecomputedEvery15thFrame) {
    Scene();
    // Frames last 1/30 s here, so 14 of them make about 0.467 s, just short of the half-second
    // interval. The 15th reaches 0.5 s and gives 15 / 0.5 = 30.
    StepFrames(14);
    EXPECT_EQ(UpdateBehaviousMgr::FPS(), 0);
    EXPECT_EQ(post->fpsFrames, 14);
    StepFrames(1);
    EXPECT_NEAR(UpdateBehaviousMgr::FPS(), 30, 0.01);
    EXPECT_EQ(post->fpsFrames, 0);
    EXPECT_NEAR(post->fpsLastInterval, 0.5, 1e-9);
    // Ten frames of 0.05 s fill the interval: 10 / 0.5 = 20. The other five already belong to the
    // next one.
    StepFrames(15, 1.0 / 20);  // slower frames: 10 frames make the next half second
    EXPECT_NEAR(UpdateBehaviousMgr::FPS(), 20, 0.01);
}

TEST_F(FrameTimingTest, LongerIntervalFromTheScripts) {
    Scene();
    UpdateBehaviousMgr::FPSUpdateInterval = 2;
    // 59 frames take about 1.97 s, still under the 2 s interval; the 60th completes it and gives
    // 60 / 2 = 30.
    StepFrames(59);
    EXPECT_EQ(UpdateBehaviousMgr::FPS(), 0);
    StepFrames(1);
    EXPECT_NEAR(UpdateBehaviousMgr::FPS(), 30, 0.01);
}

TEST_F(FrameTimingTest, FirstIntervalCountsFromStartUp) {
    StepFrames(10);  // frames before the timing components exist
    Scene();
    StepFrames(5);  // 15 frames' time since start-up, but only 5 counted
    // The interval began at time zero, so half a second has passed but only 5 frames were counted:
    // 5 / 0.5 = 10.
    EXPECT_NEAR(UpdateBehaviousMgr::FPS(), 10, 0.01);
}

TEST_F(FrameTimingTest, RemovingTheCallbackKeepsTheValuesGoing) {
    Work* w = Scene();
    w->updateCost = 0.003;
    int calls = 0;
    UpdateBehaviousMgr::SetOnUpdateFinished([&](double) { ++calls; });
    StepFrames(1);
    UpdateBehaviousMgr::SetOnUpdateFinished(nullptr);
    w->updateCost = 0.006;
    // With the first frame this makes 15, enough for an FPS value. The callback count must stay at
    // 1 while the timing moves on to the new cost.
    StepFrames(14);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(UpdateBehaviousMgr::lastUpdateTotalTime, 0.006, 1e-9);
    EXPECT_GT(UpdateBehaviousMgr::FPS(), 0);
}

}  // namespace
