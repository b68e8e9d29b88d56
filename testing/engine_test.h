#pragma once
// EngineTest: a fresh engine world per test on a manual clock, torn down after it.
//
// Engine state is global, as in a game engine: every test that creates objects, runs frames or
// starts routines derives its fixture from this one, so no test sees another's objects, time,
// routines or hooks. Frames advance only when the test steps them.

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/loop/loop.h"
#include "engine/math/vector3.h"

namespace qmtest {

class EngineTest : public ::testing::Test {
  protected:
    static constexpr double kFrame = 1.0 / 30.0;

    void SetUp() override;
    void TearDown() override;

    // Runs n frames, each advancing the manual clock by dt first.
    void StepFrames(int n, double dt = kFrame);
    // Advances the clock without running a frame (work "taking time" inside a frame).
    void Advance(double seconds);
    engine::ManualClock& clock();
};

// Each coordinate of a within eps of b's, reported per axis.
inline void ExpectNear(const engine::Vector3& a, const engine::Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace qmtest
