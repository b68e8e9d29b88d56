/*
 * Runs SceneUtil's scene loads and unloads frame by frame and checks when its callbacks fire, with
 * which values, and which scene events and taps it passes on. A test starts an operation on the
 * fixture's util, steps frames so the work can advance, then compares what the callbacks recorded
 * in its locals. A load can hold back activation through its step callback, while an unload only
 * reports progress to it. The event handlers are statics shared by all SceneUtil objects, so the
 * fixture clears them after each test.
 */
#include "world/scene_util.h"

#include <gtest/gtest.h>

#include "actors/scene_layer.h"
#include "engine/loop/time.h"
#include "testing/log_capture.h"
#include "world/tests/world_fixture.h"

namespace {

using engine::LoadSceneMode;
using engine::SceneManager;
using QM::SceneUtil;

TEST(SceneLayerTest, BlockMaskIsGroundAndWallLayers) {
    EXPECT_EQ(QM::SceneLayer::BLOCK_LAYER_MASK, (1 << 11) | (1 << 12) | (1 << 15));
    // The three bits are 0x800, 0x1000 and 0x8000, which add up to 0x9800; the literal catches a
    // change that the shifted form alone could hide.
    EXPECT_EQ(QM::SceneLayer::BLOCK_LAYER_MASK, 0x9800);
}

class SceneUtilTest : public qmtest::WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        util = engine::GameObject::Create("scene_util")->AddComponent<SceneUtil>();
        // Scene changes must not destroy this object, or util would dangle in the middle of a
        // test.
        engine::Object::KeepAcrossSceneLoads(util->gameObject());
    }
    void TearDown() override {
        // Handlers capture test locals by reference, so they have to go before the base teardown
        // or a later test can raise a scene event.
        SceneUtil::sceneLoaded = nullptr;
        SceneUtil::sceneUnloaded = nullptr;
        SceneUtil::activeSceneChanged = nullptr;
        SceneUtil::onSceneTap = nullptr;
        WorldTest::TearDown();
    }
    SceneUtil* util = nullptr;
};

// How onStep answers, and what the load then reports.
struct StepCase {
    const char* name;
    // Number of refusals before the first true. With 3, the counter reads 0, 1 and 2 on the
    // refused calls and 3 on the fourth, which is allowed.
    int falseAnswers;  // -1: no onStep at all; 99: never answers true
    std::vector<float> expectedSteps;
    int finishFrame;  // -1: never finishes within the frames run
};

class SceneUtilStepTest : public SceneUtilTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SceneUtilStepTest, OnStepGatesActivation) {
    const StepCase& c = GetParam();
    std::vector<float> steps;
    int finishedAt = -1, finishes = 0;
    bool success = false;
    int frame = 0;
    int answered = 0;
    SceneUtil::OnStep onStep;
    // For -1 the callback stays empty, which is the ungated load.
    if (c.falseAnswers >= 0) {
        onStep = [&](float p) {
            steps.push_back(p);
            return answered++ >= c.falseAnswers;
        };
    }
    // The 0 before onStep is the wait between steps, so a step runs in every frame.
    util->LoadScene(qmtest::kTownScene, LoadSceneMode::Additive,
                    [&](bool ok) {
                        ++finishes;
                        success = ok;
                        finishedAt = frame;
                    },
                    0, onStep);
    EXPECT_EQ(finishes, 0) << "a bundle scene never loads inside the call";
    // The loop counts in the captured variable; a loop-local counter would leave finishedAt at 0.
    // Eight frames go past the latest finish, frame 5, so a second completion would be counted.
    for (frame = 1; frame <= 8; ++frame) StepFrames(1);
    EXPECT_EQ(steps, c.expectedSteps);
    EXPECT_EQ(finishedAt, c.finishFrame);
    if (c.finishFrame > 0) {
        EXPECT_EQ(finishes, 1);
        EXPECT_TRUE(success);
        EXPECT_TRUE(engine::GameObject::Find("town_root/well"));
    } else {
        EXPECT_EQ(finishes, 0);
        EXPECT_FALSE(engine::GameObject::Find("town_root")) << "activation stays held";
    }
}

// Frame 1: the load reaches its pre-activation progress and the first step sees it; activation
// allowed at step k builds the scene in frame k + 1, where that step sees the progress change to
// 1 (reported to onStep, whose answer no longer matters) and the completion.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneUtilStepTest,
    ::testing::Values(StepCase{"NoOnStepActivatesAtFirstStep", -1, {}, 2},
                      StepCase{"ThreeRefusalsThenTrue", 3, {0.9f, 0.9f, 0.9f, 0.9f, 1.0f}, 5},
                      StepCase{"AlwaysFalseHoldsForever", 99, std::vector<float>(8, 0.9f), -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneUtilTest, StepsAreSpacedInRealTime) {
    // Scaled time stands still, so only a wait measured in real time can reach the steps below.
    engine::Time::SetTimeScale(0.0f);
    int steps = 0;
    bool done = false;
    util->LoadScene(qmtest::kTownScene, LoadSceneMode::Additive, [&](bool) { done = true; }, 0.5f,
                    [&](float) { return ++steps >= 2; });
    StepFrames(14);  // 0.47 s of real time: no step yet, though the load is ready to activate
    EXPECT_EQ(steps, 0);
    // A frame is 1/30 s, so 16 frames make 0.53 s and pass the first 0.5 s wait.
    StepFrames(2);
    EXPECT_EQ(steps, 1);
    // At 31 frames, 1.03 s, the second step runs and its answer is the first true.
    StepFrames(15);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(done) << "activation was allowed at this step; the scene builds next frame";
    // Another full interval passes, so the completion is seen even if it is only noticed at a
    // step.
    StepFrames(15);
    EXPECT_TRUE(done);
}

TEST_F(SceneUtilTest, MissingSceneFailsInsideTheCall) {
    int finishes = 0;
    // Starts as true so that the false checked below must come from the callback.
    bool success = true;
    util->LoadScene("Assets/Res/Scenes/Nowhere.scene", LoadSceneMode::Additive, [&](bool ok) {
        ++finishes;
        success = ok;
    });
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(success);
    StepFrames(3);
    EXPECT_EQ(finishes, 1) << "no routine remains";
}

// Covers a null onFinish on three paths: a load that fails at once, a load that completes and an
// unload.
TEST_F(SceneUtilTest, MissingOnFinishIsANoOp) {
    qmtest::LogCapture logs;
    util->LoadScene("Assets/Res/Scenes/Nowhere.scene", LoadSceneMode::Additive, nullptr);
    util->LoadScene(qmtest::kTownScene, LoadSceneMode::Additive, nullptr);
    StepFrames(3);
    EXPECT_TRUE(Loaded(qmtest::kTownScene));
    util->UnloadScene(SceneManager::GetSceneByPath(qmtest::kTownScene), nullptr);
    StepFrames(3);
    EXPECT_FALSE(Loaded(qmtest::kTownScene));
    // A failing routine need not disturb the scene state checked above, so the log is searched as
    // well.
    EXPECT_FALSE(logs.Contains("routine failed"));
}

TEST_F(SceneUtilTest, UnloadOfASceneNotLoadedAnswersFalse) {
    engine::Scene town = LoadNow(qmtest::kTownScene, LoadSceneMode::Additive);
    LoadNow(qmtest::kFieldScene, LoadSceneMode::Additive);
    // Unloads behind SceneUtil's back, which leaves town as a handle to a scene that is gone.
    ASSERT_TRUE(SceneManager::UnloadSceneAsync(town));
    StepFrames(1);
    std::vector<bool> answers;
    util->UnloadScene(town, [&](bool ok) { answers.push_back(ok); });
    util->UnloadScene(engine::Scene{}, [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, (std::vector<bool>{false, false})) << "answered inside the calls";
}

TEST_F(SceneUtilTest, UnloadReportsOnlyChangesAndEndsTrue) {
    engine::Scene town = LoadNow(qmtest::kTownScene, LoadSceneMode::Additive);
    LoadNow(qmtest::kFieldScene, LoadSceneMode::Additive);
    std::vector<float> steps;
    std::vector<bool> answers;
    util->UnloadScene(town, [&](bool ok) { answers.push_back(ok); }, 0, [&](float p) {
        steps.push_back(p);
        return false;  // ignored by unloads
    });
    // More frames than the unload needs, so a repeated progress report or a second answer would
    // show up as an extra entry.
    StepFrames(4);
    EXPECT_EQ(answers, (std::vector<bool>{true}));
    EXPECT_EQ(steps, (std::vector<float>{1.0f})) << "one change: from not started to done";
    EXPECT_FALSE(Loaded(qmtest::kTownScene));
    EXPECT_FALSE(engine::GameObject::Find("town_root"));
}

// Tap source whose listener list is public, so a test can see whether SceneUtil is registered.
class TapPad : public engine::Component, public QM::SceneTapSource {
  public:
    TapListenerId AddSceneTapListener(TapHandler h) override {
        // Ids start at 1 and are not reused after a removal.
        handlers.emplace_back(++next, std::move(h));
        return next;
    }
    void RemoveSceneTapListener(TapListenerId id) override {
        std::erase_if(handlers, [&](const auto& p) { return p.first == id; });
    }
    void Tap(engine::Vector2 p) {
        // Iterates over a copy, so a handler may add or remove listeners during the tap.
        auto copy = handlers;
        for (auto& [id, h] : copy) h(p);
    }
    std::vector<std::pair<TapListenerId, TapHandler>> handlers;
    TapListenerId next = 0;
};

TEST_F(SceneUtilTest, ForwardsSceneEventsAndTapsWhileEnabled) {
    std::vector<std::string> events;
    SceneUtil::sceneLoaded = [&](const engine::Scene& s, LoadSceneMode m) {
        events.push_back("loaded:" + s.name + (m == LoadSceneMode::Additive ? "+" : ""));
    };
    SceneUtil::sceneUnloaded = [&](const engine::Scene& s) { events.push_back("unloaded:" + s.name); };
    SceneUtil::activeSceneChanged = [&](const engine::Scene&, const engine::Scene& b) {
        events.push_back("active:" + b.name);
    };
    std::vector<engine::Vector2> taps;
    SceneUtil::onSceneTap = [&](engine::Vector2 p) { taps.push_back(p); };

    // Without the canvas the component works and forwards no taps.
    engine::Scene town = LoadNow(qmtest::kTownScene, LoadSceneMode::Additive);
    EXPECT_EQ(util->heroInputController(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded:town+"}));

    auto* canvas = engine::GameObject::Create(SceneUtil::kTouchInputCanvasName);
    auto* pad = canvas->AddComponent<TapPad>();
    // The canvas came after util was enabled; switching it off and on makes it look for the tap
    // source again.
    util->SetEnabled(false);
    EXPECT_TRUE(pad->handlers.empty());
    util->SetEnabled(true);
    EXPECT_EQ(util->heroInputController(), pad);
    pad->Tap({3, 4});
    EXPECT_EQ(taps, (std::vector<engine::Vector2>{{3, 4}}));
    SceneManager::SetActiveScene(town);
    EXPECT_EQ(events.back(), "active:town");

    util->SetEnabled(false);
    EXPECT_TRUE(pad->handlers.empty()) << "the tap listener is removed";
    pad->Tap({5, 6});
    SceneManager::UnloadSceneAsync(town);
    StepFrames(1);
    EXPECT_EQ(taps.size(), 1u);
    EXPECT_EQ(events.size(), 2u) << "nothing forwarded while disabled";
    // The statics replay into the scripts' handlers.
    SceneUtil::OnSceneUnloaded(town);
    // A direct call to the static reaches the handler although util is disabled: disabling stops
    // the engine's events, not the static entry points.
    EXPECT_EQ(events.back(), "unloaded:town");
}

TEST_F(SceneUtilTest, StartResetsUnloadWaitTime) {
    auto* other = engine::GameObject::Create("other")->AddComponent<SceneUtil>();
    // Set before the first frame, so the component's start in that frame overwrites it with 0; the
    // 2 set later stays because start runs once.
    other->SetUnloadWaitTime(3);
    StepFrames(1);
    EXPECT_EQ(other->UnloadWaitTime(), 0.0f);
    other->SetUnloadWaitTime(2);
    StepFrames(1);
    EXPECT_EQ(other->UnloadWaitTime(), 2.0f);
}

}  // namespace
