#include "app/startup/run_clock.h"

#include <gtest/gtest.h>

#include "engine/loop/loop.h"
#include "engine/loop/time.h"
#include "resources/steady_time.h"
#include "testing/engine_test.h"

namespace {

class RunClockTest : public qmtest::EngineTest {
  protected:
    void TearDown() override {
        QM::ABTools::SetSteadyTimeSource(nullptr);
        EngineTest::TearDown();
    }
    // Runs frames on whatever clock the run uses (the fixture's manual clock is replaced).
    static void RunFrames(int n) {
        for (int i = 0; i < n; ++i) engine::Loop::Step();
    }
};

// 600 fixed frames of one second each are ten minutes of game time, run in a moment: the update's
// watchdogs must not see ten minutes go by, or every checksum and download would time out.
TEST_F(RunClockTest, FixedStepFramesLeaveTheWatchdogsOnRealSeconds) {
    QM::UseRunClock(1.0);
    const double steadyBefore = QM::ABTools::SteadyNow();
    const double gameBefore = engine::Time::realtimeSinceStartup();
    RunFrames(600);
    EXPECT_NEAR(engine::Time::realtimeSinceStartup() - gameBefore, 600.0, 1e-6) << "frames keep their fixed step";
    const double watched = QM::ABTools::SteadyNow() - steadyBefore;
    EXPECT_GE(watched, 0.0);
    EXPECT_LT(watched, 30.0) << "the watchdogs measured the frames, not real time";
}

TEST_F(RunClockTest, RealClockRunsShareTheirClockWithTheWatchdogs) {
    QM::ABTools::SetSteadyTimeSource([] { return -1.0; });  // a leftover source is dropped
    QM::UseRunClock(0);
    EXPECT_NEAR(QM::ABTools::SteadyNow(), engine::Time::realtimeSinceStartup(), 0.5);
}

}  // namespace
