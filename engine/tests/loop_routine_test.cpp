// Routines: every wait kind, nesting, values, stopping and ending with the owner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

using engine::Component;
using engine::GameObject;
using engine::Routine;
using engine::RoutineHandle;
using engine::Time;
using engine::ValueRoutine;
using testing::ElementsAre;

namespace {

// An empty component, needed only because routines are started on and owned by one.
struct Host : Component {};

class RoutineTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        // The base set-up comes first, so that host is created in the world the test will use.
        EngineTest::SetUp();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    // Frame numbers at which each step ran.
    std::vector<int> frames;
    Host* host = nullptr;
};

// Writes the frame number at the start and after each wait, so a finished run leaves times + 1
// entries. The factory builds a new awaiter for each wait and is copied into the coroutine; out is
// a reference and must outlive the routine.
Routine Waits(std::vector<int>& out, std::function<engine::detail::WaitAwaiter()> wait, int times) {
    out.push_back(Time::frameCount());
    for (int i = 0; i < times; ++i) {
        co_await wait();
        out.push_back(Time::frameCount());
    }
}

TEST_F(RoutineTest, FirstStepRunsInsideStart) {
    auto h = host->StartRoutine(Waits(
        frames, [] { return engine::NextFrame{}.operator co_await(); }, 2));
    EXPECT_THAT(frames, ElementsAre(0));
    EXPECT_TRUE(h.running());
    StepFrames(1);
    EXPECT_THAT(frames, ElementsAre(0, 1));
    // One frame is enough for the second wait; the other two show that a finished routine adds
    // nothing.
    StepFrames(3);
    EXPECT_THAT(frames, ElementsAre(0, 1, 2));
    EXPECT_FALSE(h.running());
}

struct WaitCase {
    std::string name;
    std::function<engine::detail::WaitAwaiter()> wait;
    double dt;
    float timeScale;
    std::vector<int> expected;  // frames of the steps: the start, then after each of 2 waits
};

class RoutineWaitTest : public qmtest::EngineTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(RoutineWaitTest, ResumesOnTheRightFrame) {
    auto* h = GameObject::Create("h")->AddComponent<Host>();
    StepFrames(1, GetParam().dt);  // frame 1; time starts moving
    Time::SetTimeScale(GetParam().timeScale);
    std::vector<int> frames;
    // Starts between frames 1 and 2, so the first entry is 1 in each case.
    h->StartRoutine(Waits(frames, GetParam().wait, 2));
    StepFrames(12, GetParam().dt);
    EXPECT_EQ(frames, GetParam().expected);
}

// A second wait counts from the frame that resumed the routine, not from the time it was due: in
// Seconds, 0.35 + 0.25 would give frame 6, not 7. Realtime runs at half speed yet needs the same
// frames as Seconds, since it ignores the time scale. ZeroSeconds still gives up one frame for
// each wait, and EndOfFrame does not resume twice in one frame.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RoutineWaitTest,
    testing::Values(
        WaitCase{"NextFrame", [] { return engine::NextFrame{}.operator co_await(); }, 0.1, 1, {1, 2, 3}},
        // 0.25 s at 0.1 s a frame: started at 0.1, due at 0.35 -> frame 4 (0.4), then 0.65 -> frame 7
        WaitCase{
            "Seconds", [] { return engine::WaitForSeconds{0.25f}.operator co_await(); }, 0.1, 1, {1, 4, 7}},
        // at half speed the same wait takes twice the frames (0.125 s frames: 0.0625 s of game time)
        WaitCase{"SecondsScaled",
                 [] { return engine::WaitForSeconds{0.25f}.operator co_await(); },
                 0.125,
                 0.5f,
                 {1, 5, 9}},
        WaitCase{"Realtime",
                 [] { return engine::WaitForSecondsRealtime{0.25f}.operator co_await(); },
                 0.1,
                 0.5f,
                 {1, 4, 7}},
        WaitCase{
            "ZeroSeconds", [] { return engine::WaitForSeconds{0}.operator co_await(); }, 0.1, 1, {1, 2, 3}},
        WaitCase{"EndOfFrame", [] { return engine::EndOfFrame{}.operator co_await(); }, 0.1, 1, {1, 2, 3}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RoutineTest, EndOfFrameRunsAfterLateUpdate) {
    std::vector<std::string> seen;
    struct Late : Component {
        std::vector<std::string>* seen;
        void LateUpdate() override { seen->push_back("late"); }
    };
    GameObject::Create("l")->AddComponent<Late>()->seen = &seen;
    // The lambda captures nothing and takes seen as a parameter, because parameters are kept in
    // the coroutine itself while captures stay in the lambda object.
    auto r = [](std::vector<std::string>& s) -> Routine {
        co_await engine::NextFrame{};
        s.push_back("next");
        co_await engine::EndOfFrame{};
        s.push_back("end");
    };
    host->StartRoutine(r(seen));
    StepFrames(1);
    EXPECT_THAT(seen, ElementsAre("next", "late", "end"));
}

// With frames == 0 it returns 42 without suspending, which is the case that must not cost the
// caller a frame.
ValueRoutine<int> Answer(int frames) {
    for (int i = 0; i < frames; ++i) co_await engine::NextFrame{};
    co_return 42;
}

Routine Outer(std::vector<int>& out, int waitFrames) {
    int v = co_await Answer(waitFrames);
    out.push_back(v);
    out.push_back(Time::frameCount());
}

TEST_F(RoutineTest, NestedRoutineIsAwaitedToItsEndAndYieldsItsValue) {
    host->StartRoutine(Outer(frames, 0));
    EXPECT_THAT(frames, ElementsAre(42, 0));  // a nested routine that never waits loses no frame
    frames.clear();
    host->StartRoutine(Outer(frames, 3));
    StepFrames(2);
    EXPECT_TRUE(frames.empty());
    StepFrames(1);
    // Started in frame 0, three waits end in frame 3, and the outer routine goes on in that same
    // frame.
    EXPECT_THAT(frames, ElementsAre(42, 3));
}

ValueRoutine<int> Immediate(int i) {
    co_return i;
}

Routine ManyNested(long long& sum, int n) {
    for (int i = 0; i < n; ++i) {
        int v = co_await Immediate(1);
        sum += v;
    }
}

// None of the 200000 nested routines waits, so the whole sum is ready when StartRoutine returns.
// If each one resumed its caller through a deeper call, the stack would run out.
TEST_F(RoutineTest, LongLoopOfSynchronousNestedRoutinesDoesNotGrowTheStack) {
    long long sum = 0;
    host->StartRoutine(ManyNested(sum, 200000));
    EXPECT_EQ(sum, 200000);
}

// Waits once before throwing, so the exception arises in a resumed step and not inside
// StartRoutine.
ValueRoutine<int> Fails() {
    co_await engine::NextFrame{};
    throw std::runtime_error("broken");
}

// The exception of the nested routine comes out of co_await, where an ordinary catch can take it.
Routine CatchesNested(std::string& out) {
    try {
        int v = co_await Fails();
        out = std::to_string(v);
    } catch (const std::exception& e) {
        out = e.what();
    }
}

TEST_F(RoutineTest, ExceptionsReachTheCallerOrTheLog) {
    std::string out;
    host->StartRoutine(CatchesNested(out));
    StepFrames(1);
    EXPECT_EQ(out, "broken");
    // Nobody awaits the next routine, so its exception has no caller to reach and ends up in the
    // log.
    qmtest::LogCapture log;
    auto top = []() -> Routine {
        co_await engine::NextFrame{};
        throw std::runtime_error("top broke");
    };
    auto h = host->StartRoutine(top());
    StepFrames(1);
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[Engine] routine failed: top broke"));
}

// Counts destructions, which makes the release of a coroutine's locals visible to the test.
struct Guard {
    int* destroyed;
    ~Guard() { ++*destroyed; }
};

Routine Forever(std::vector<int>& out, int& destroyed) {
    // Built in the first step and destroyed with the coroutine, as the endless loop has no other
    // way out.
    Guard g{&destroyed};
    while (true) {
        co_await engine::NextFrame{};
        out.push_back(Time::frameCount());
    }
}

TEST_F(RoutineTest, StopByHandleAndStopAllDestroyTheFrames) {
    int destroyed = 0;
    std::vector<int> a, b;
    auto ha = host->StartRoutine(Forever(a, destroyed));
    auto hb = host->StartRoutine(Forever(b, destroyed));
    StepFrames(1);
    host->StopRoutine(ha);
    EXPECT_FALSE(ha.running());
    EXPECT_TRUE(hb.running());
    // Stopping from outside destroys the coroutine at once, without waiting for a frame.
    EXPECT_EQ(destroyed, 1);
    StepFrames(1);
    EXPECT_THAT(a, ElementsAre(1));
    EXPECT_THAT(b, ElementsAre(1, 2));
    host->StopAllRoutines();
    EXPECT_EQ(destroyed, 2);
    StepFrames(1);
    EXPECT_THAT(b, ElementsAre(1, 2));
}

TEST_F(RoutineTest, RoutineStoppingItselfEndsAtItsNextWait) {
    RoutineHandle self;
    std::vector<int> out;
    // The handle is passed by reference because it is assigned only when StartRoutine returns. The
    // first wait delays its use until then; read before that wait, it would still be empty.
    auto r = [](Host* h, RoutineHandle& me, std::vector<int>& o) -> Routine {
        co_await engine::NextFrame{};
        h->StopRoutine(me);
        o.push_back(1);  // still runs: the routine ends at its next wait
        co_await engine::NextFrame{};
        o.push_back(2);
    };
    self = host->StartRoutine(r(host, self, out));
    StepFrames(3);
    EXPECT_THAT(out, ElementsAre(1));
    EXPECT_FALSE(self.running());
}

TEST_F(RoutineTest, RoutinesEndWithTheirOwner) {
    int destroyed = 0;
    std::vector<int> out;
    GameObject* go = GameObject::Create("o");
    auto* c = go->AddComponent<Host>();
    auto h1 = c->StartRoutine(Forever(out, destroyed));
    go->SetActive(false);  // deactivation ends them
    EXPECT_FALSE(h1.running());
    qmtest::LogCapture log;
    EXPECT_FALSE(c->StartRoutine(Forever(out, destroyed)).running());  // inactive: refused
    EXPECT_TRUE(log.Contains("routine not started"));
    go->SetActive(true);
    auto h2 = c->StartRoutine(Forever(out, destroyed));
    c->SetEnabled(false);  // disabling the component does not
    StepFrames(1);
    EXPECT_TRUE(h2.running());
    engine::Object::Destroy(go);
    StepFrames(1);
    EXPECT_FALSE(h2.running());
    // One from the deactivation and one from Destroy. The refused routine built no Guard, so it
    // adds nothing.
    EXPECT_EQ(destroyed, 2);  // the refused one never ran a step
}

TEST_F(RoutineTest, WaitsOnAsyncOperationsAndConditions) {
    auto op = std::make_shared<engine::AsyncOperation>();
    bool flag = false;
    auto r = [](std::shared_ptr<engine::AsyncOperation> o, bool& f, std::vector<int>& out) -> Routine {
        co_await o;
        out.push_back(Time::frameCount());
        co_await engine::WaitUntil{[&f] { return f; }};
        out.push_back(Time::frameCount());
        co_await *o;  // already done: goes straight on
        out.push_back(Time::frameCount());
    };
    host->StartRoutine(r(op, flag, frames));
    StepFrames(2);
    EXPECT_TRUE(frames.empty());
    op->SetProgress(0.5f);
    EXPECT_FLOAT_EQ(op->progress(), 0.5f);
    int completions = 0;
    op->OnCompleted([&](engine::AsyncOperation&) { ++completions; });
    op->Complete();
    // The completion callback runs inside Complete, while the waiting routine resumes only in the
    // next frame.
    EXPECT_EQ(completions, 1);
    StepFrames(1);
    EXPECT_THAT(frames, ElementsAre(3));
    StepFrames(1);
    flag = true;
    StepFrames(1);
    // Frame 3 follows Complete. The condition is still false in frame 4 and true in frame 5, and
    // the wait on the finished operation adds a second 5 in the same frame.
    EXPECT_THAT(frames, ElementsAre(3, 5, 5));
}

TEST_F(RoutineTest, GlobalRoutinesEndAtReset) {
    int destroyed = 0;
    std::vector<int> out;
    // No component owns this routine, so it lasts until it is stopped or the loop is reset.
    auto h = engine::StartGlobalRoutine(Forever(out, destroyed));
    StepFrames(2);
    EXPECT_THAT(out, ElementsAre(1, 2));
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    EXPECT_FALSE(h.running());
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
