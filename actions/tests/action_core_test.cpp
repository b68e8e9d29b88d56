/*
 * Checks the timing core that timed actions share: how steps of time become eased ratios, runs,
 * repeats and left-over time. A ProbeAction records what the timer hands it, so the timing tests
 * attach one with Started, feed it fixed steps through StepTimer and compare the records, without
 * running a frame. Other tests call the static easing function directly or provoke the errors an
 * action raises without an actor. An action must have its actor and be started before it is
 * stepped.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "action_test_util.h"

namespace {

using actiontest::ActorTest;
using actiontest::ProbeAction;
using olvex::ActionError;
using olvex::MoveMethod;

// One row of the timing table: the action's settings, the steps fed to it and the state expected
// after the last one. Where the action ends, it ends on that last step, so dtrAfter is read right
// at the end.
struct TimingCase {
    const char* name;
    float duration, delay, repeat, timeScale;
    std::vector<float> dts;
    std::vector<float> ratios;  // every StepRatio argument, in order
    int starts;                 // runs begun
    bool runningAfter;
    float dtrAfter;
};
// GoogleTest finds this overload by argument lookup and prints the row's name on a failure instead
// of its raw bytes.
void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

class ActionTiming : public ActorTest, public testing::WithParamInterface<TimingCase> {};

TEST_P(ActionTiming, RatiosRunsAndCarry) {
    const TimingCase& c = GetParam();
    auto probe = std::make_shared<ProbeAction>(c.duration, MoveMethod::Linear, c.delay, c.repeat);
    probe->SetTimeScale(c.timeScale);
    Started(probe);
    for (float dt : c.dts) probe->StepTimer(dt);
    // The lengths must match before the loop, which indexes both lists by the size of the expected
    // one.
    ASSERT_EQ(probe->ratios.size(), c.ratios.size());
    for (std::size_t i = 0; i < c.ratios.size(); ++i) EXPECT_NEAR(probe->ratios[i], c.ratios[i], 1e-5f) << i;
    EXPECT_EQ(probe->starts, c.starts);
    EXPECT_EQ(probe->running(), c.runningAfter);
    EXPECT_NEAR(probe->dtr(), c.dtrAfter, 1e-5f);
}

// Time past the end shows in dtr but is not fed into the next run: in RepeatThree each 0.75 s step
// ends a 0.5 s run, leaving 0.25, where passing it on would end at 2.25 - 1.5 = 0.75.
// RepeatEndless counts five starts for four steps because each end begins the next run at once.
// TimeScaleTwo turns 0.25 s into 0.5 s, so its third step reaches 1.5 and leaves 0.5 in scaled
// time. Row names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, ActionTiming,
    testing::Values(
        // A zero-length run ends at the first step after the delay, carrying the time past it.
        TimingCase{"DurationZero", 0, 0, 0, 1, {0.1f}, {1}, 1, false, 0.1f},
        // Progress is divided by at least 0.01, so 0.002 s into a 0.004 s run eases 0.2.
        TimingCase{
            "DurationTiny", 0.004f, 0, 0, 1, {0.002f, 0.002f, 0.002f}, {0.2f, 0.4f, 1}, 1, false, 0.002f},
        // Landing exactly on the duration is not the end yet.
        TimingCase{"ExactlyOnDuration", 0.5f, 0, 0, 1, {0.25f, 0.25f, 0.25f}, {0.5f, 1, 1}, 1, false, 0.25f},
        TimingCase{"RepeatZero", 0.5f, 0, 0, 1, {0.75f}, {1}, 1, false, 0.25f},
        TimingCase{"RepeatOne", 0.5f, 0, 1, 1, {0.75f}, {1}, 1, false, 0.25f},
        TimingCase{"RepeatThree", 0.5f, 0, 3, 1, {0.75f, 0.75f, 0.75f}, {1, 1, 1}, 3, false, 0.25f},
        TimingCase{
            "RepeatEndless", 0.5f, 0, -1, 1, {0.75f, 0.75f, 0.75f, 0.75f}, {1, 1, 1, 1}, 5, true, 0.25f},
        // A fractional count runs out (2.5 -> 1.5 -> 0.5 -> done) instead of turning endless.
        TimingCase{"RepeatFractional", 0.5f, 0, 2.5f, 1, {0.75f, 0.75f, 0.75f}, {1, 1, 1}, 3, false, 0.25f},
        TimingCase{"TimeScaleTwo", 1, 0, 0, 2, {0.25f, 0.25f, 0.25f}, {0.5f, 1, 1}, 1, false, 0.5f},
        TimingCase{"TimeScaleZero", 1, 0, 0, 0, {0.25f, 0.25f, 0.25f}, {0, 0, 0}, 1, true, 0},
        // The delay is waited before each run.
        TimingCase{"DelayBeforeEachRun",
                   0.5f,
                   0.5f,
                   2,
                   1,
                   {0.5f, 0.25f, 0.5f, 0.5f, 0.25f, 0.5f},
                   {0, 0.5f, 1, 0, 0.5f, 1},
                   2,
                   false,
                   0.25f}),
    [](const auto& info) { return std::string(info.param.name); });

// The time handed to Step must cover the run alone: neither the 0.5 s delay nor time past the end
// may add to the 1 s total.
TEST_F(ActorTest, TimeDrivenStepsAddUpToTheDurationAfterADelay) {
    auto probe = std::make_shared<ProbeAction>(1.0f, MoveMethod::Linear, 0.5f, 0.0f);
    Started(probe);
    // Twenty steps make 5 s against the 1.5 s needed, so the bound only stops an action that fails
    // to end.
    for (int i = 0; i < 20 && probe->running(); ++i) probe->StepTimer(0.25f);
    for (float s : probe->steps) EXPECT_GE(s, 0.0f);
    EXPECT_FLOAT_EQ(std::accumulate(probe->steps.begin(), probe->steps.end(), 0.0f), 1.0f);
    EXPECT_FALSE(probe->running());
}

TEST_F(ActorTest, MisuseWithoutTargetRaisesTheFixedTexts) {
    struct Probe : ProbeAction {
        using ProbeAction::ProbeAction;
        void Lock(engine::Vector3& v) { LockAxises(v); }
    };
    auto p = std::make_shared<Probe>(1.0f);
    // Returns the text of the ActionError that fn raises, or a marker that matches none of the
    // expected texts. Any other exception passes through and fails the test.
    auto text = [](auto&& fn) {
        try {
            fn();
        } catch (const ActionError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    engine::Vector3 v;
    EXPECT_EQ(text([&] { p->Start(); }), "Can start the action only after it's atached to the actor");
    EXPECT_EQ(text([&] { p->StepTimer(0.1f); }),
              "Can update the action only after it's atached to the actor");
    EXPECT_EQ(text([&] { p->Stop(); }), "Can stop the action only after it's atached to the actor");
    EXPECT_EQ(text([&] { p->Lock(v); }),
              "Can calculate axises only after the action is atached to the actor");
    EXPECT_EQ(text([&] { p->Reverse(); }), "Can reverse only the reversable interval actions");
    // A destroyed actor counts as none.
    p->SetActor(actor);
    // The action still holds the actor set above, so Start has to notice the destruction itself.
    engine::Object::DestroyImmediate(object);
    EXPECT_EQ(text([&] { p->Start(); }), "Can start the action only after it's atached to the actor");
}

TEST(ActionEase, MoveMethodsMeetTheirEndsAndUnknownIsLinear) {
    using olvex::ActionInterval;
    // Methods are visited by number, so one added outside 1 to 9 is not covered until this bound
    // moves.
    for (int m = 1; m <= 9; ++m) {
        auto method = static_cast<MoveMethod>(m);
        EXPECT_NEAR(ActionInterval::Ease(method, 0.0f), 0.0f, 1e-6f) << m;
        EXPECT_NEAR(ActionInterval::Ease(method, 1.0f), 1.0f, 1e-5f) << m;
    }
    // The elastic curves must hit both ends exactly; the tolerance above would let a small
    // remainder through.
    for (auto m : {MoveMethod::EasyInElastic, MoveMethod::EasyOutElastic, MoveMethod::EasyInOutElastic}) {
        EXPECT_EQ(ActionInterval::Ease(m, 0.0f), 0.0f);
        EXPECT_EQ(ActionInterval::Ease(m, 1.0f), 1.0f);
    }
    EXPECT_NEAR(ActionInterval::Ease(MoveMethod::EaseOut, 0.5f), 0.70710677f, 1e-6f);
    EXPECT_NEAR(ActionInterval::Ease(MoveMethod::BounceOut, 0.5f), 0.765625f, 1e-3f);
    EXPECT_FLOAT_EQ(ActionInterval::Ease(static_cast<MoveMethod>(42), 0.3f), 0.3f);
    // The bounce curve is continuous at its first threshold.
    float below = ActionInterval::Ease(MoveMethod::BounceOut, 0.3636359f);
    // The two samples lie on either side of 1/2.75, about 0.3636364.
    float above = ActionInterval::Ease(MoveMethod::BounceOut, 0.3636361f);
    EXPECT_NEAR(below, above, 1e-4f);
}

// A replacement easing eases every step in place of the move method, mid-run (linear method
// included) and at the end; cleared, or set to an empty function, it leaves the method in charge.
TEST_F(ActorTest, ReplacementEasingTakesThePlaceOfTheMoveMethod) {
    struct Case {
        MoveMethod method;
        bool curve;
        std::vector<float> ratios;
    };
    // Squaring turns the progress 0.25 and 0.5 into 0.0625 and 0.25 whichever method is set. The
    // last step reaches 1.25, which is held at 1.
    const Case cases[] = {
        {MoveMethod::Linear, true, {0.0625f, 0.25f, 1}},
        {MoveMethod::EaseOut, true, {0.0625f, 0.25f, 1}},
        {MoveMethod::Linear, false, {0.25f, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        auto probe = std::make_shared<ProbeAction>(1.0f, c.method);
        if (c.curve) probe->functionCurve = [](float t) { return t * t; };
        Started(probe);
        for (float dt : {0.25f, 0.25f, 0.75f}) probe->StepTimer(dt);
        ASSERT_EQ(probe->ratios.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(probe->ratios[i], c.ratios[i]) << i;
    }
    auto probe = std::make_shared<ProbeAction>(1.0f);
    // If this constant survived the clearing, the 0.25 s step below would record 0.5.
    probe->functionCurve = [](float) { return 0.5f; };
    probe->functionCurve = nullptr;
    EXPECT_FALSE(probe->functionCurve);
    probe->functionCurve = std::function<float(float)>();
    EXPECT_FALSE(probe->functionCurve);
    Started(probe);
    probe->StepTimer(0.25f);
    EXPECT_EQ(probe->ratios, std::vector<float>{0.25f});
}

TEST_F(ActorTest, CloneCopiesParametersAndCurrentRepeatCountButNoRunningState) {
    auto probe = std::make_shared<ProbeAction>(0.5f, MoveMethod::EaseIn, 0.25f, 3.0f);
    Started(probe);
    // The delay and the run use 0.75 s, so the source is left with a dtr of 0.25 that the copy
    // must not inherit.
    probe->StepTimer(1.0f);  // one run done: two repeats left
    auto copy = std::dynamic_pointer_cast<olvex::ActionInterval>(probe->Clone());
    ASSERT_TRUE(copy);
    EXPECT_FLOAT_EQ(copy->duration(), 0.5f);
    EXPECT_EQ(copy->GetMoveMethod(), MoveMethod::EaseIn);
    EXPECT_FLOAT_EQ(copy->GetDelay(), 0.25f);
    EXPECT_FLOAT_EQ(copy->GetRepeatTimes(), 2.0f);
    EXPECT_FALSE(copy->running());
    EXPECT_EQ(copy->actor(), nullptr);
    EXPECT_FLOAT_EQ(copy->dtr(), 0.0f);
}

}  // namespace
