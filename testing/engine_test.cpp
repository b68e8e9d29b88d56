/*
 * Puts a new manual clock into the global loop both before and after a test, and forwards frame
 * steps and time changes to that loop.
 */
#include "testing/engine_test.h"

namespace qmtest {

void EngineTest::SetUp() {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}

void EngineTest::TearDown() {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}

void EngineTest::StepFrames(int n, double dt) {
    for (int i = 0; i < n; ++i) engine::Loop::Step(dt);
}

void EngineTest::Advance(double seconds) {
    clock().Advance(seconds);
}

engine::ManualClock& EngineTest::clock() {
    return *engine::Loop::manualClock();
}

}  // namespace qmtest
