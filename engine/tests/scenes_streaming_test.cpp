// Scene loads spread over frames, and the live scene queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/core/world.h"
#include "engine/scenes/scene_manager.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using engine::GameObject;
using engine::LoadSceneMode;
using engine::SceneManager;

class SceneStreamingTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::BundleWriter w;
        // Five roots of 1, 3, 1, 1 and 2 objects.
        w.Add("assets/res/scenes/field.scene", engine::AssetKind::Scene,
              R"({"objects":[{"name":"a"},{"name":"b","children":[{"name":"b1"},{"name":"b2"}]},
                             {"name":"c"},{"name":"d"},{"name":"e","children":[{"name":"e1"}]}]})");
        auto path = (dir.path() / "field.ab").string();
        w.Write(path);
        bundle = engine::AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(bundle);
    }
    void TearDown() override {
        if (bundle) bundle->Unload(true);
        EngineTest::TearDown();
    }
    // Turns objects into names, keeping their order, because the tests compare order as well as
    // content.
    static std::vector<std::string> Names(const std::vector<GameObject*>& v) {
        std::vector<std::string> out;
        for (auto* go : v) out.push_back(go->name());
        return out;
    }

    qmtest::TempDir dir;
    std::shared_ptr<engine::AssetBundle> bundle;
};

TEST_F(SceneStreamingTest, ActivationBuildsWithinTheBudgetPerFrame) {
    // The budget counts objects, children included, not roots.
    SceneManager::SetActivationBudget(3);
    int loadedEvents = 0;
    SceneManager::AddSceneLoaded([&](const engine::Scene&, LoadSceneMode) { ++loadedEvents; });
    auto op = SceneManager::LoadSceneAsync("field", LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    // Holds running totals since the load was asked for, not the number built in each frame: 1, 4,
    // 6, 8 means frames of 1, 3, 2 and 2 objects.
    std::vector<std::size_t> objectsPerFrame;
    const std::size_t before = engine::World::AllObjects().size();
    // The limit of 6 makes a stuck load fail the test instead of looping for ever.
    for (int i = 0; i < 6 && !op->isDone(); ++i) {
        StepFrames(1);
        objectsPerFrame.push_back(engine::World::AllObjects().size() - before);
        if (!op->isDone()) {
            EXPECT_FALSE(SceneManager::IsLoaded(op->scene())) << "a scene being built is not loaded";
            EXPECT_EQ(loadedEvents, 0);
        }
    }
    ASSERT_TRUE(op->isDone());
    // Roots are never split: "a" fits, "b" (3) would overflow; "b" alone; "c", "d" and then "e"
    // (2) would overflow; "e" last. Each step builds at least one root.
    EXPECT_EQ(objectsPerFrame, (std::vector<std::size_t>{1, 4, 6, 8}));
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_TRUE(SceneManager::IsLoaded(op->scene()));
    EXPECT_EQ(Names(SceneManager::GetRootGameObjects(op->scene())),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // An additive load does not take over as active scene, and no object may pass through the
    // active scene on its way to the new one.
    EXPECT_EQ(SceneManager::GetActiveScene().handle, 0) << "objects were built in the new scene only";
    EXPECT_EQ(SceneManager::rootCount(SceneManager::GetActiveScene()), 0);
}

TEST_F(SceneStreamingTest, ProgressClimbsFromNinetyWhileBuilding) {
    // With a budget of 1 each frame builds exactly one root; "b" with its 3 objects is over the
    // budget but still goes in whole.
    SceneManager::SetActivationBudget(1);
    auto op = SceneManager::LoadSceneAsync("field", LoadSceneMode::Additive);
    StepFrames(1);
    // Building covers the last tenth of the progress and counts roots, not objects: 1 of 5 gives
    // 0.92 and 4 of 5 gives 0.98.
    EXPECT_NEAR(op->progress(), 0.9f + 0.1f * 1 / 5, 1e-5);
    StepFrames(3);
    EXPECT_NEAR(op->progress(), 0.9f + 0.1f * 4 / 5, 1e-5);
    EXPECT_FALSE(op->isDone());
    StepFrames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(SceneManager::rootCount(op->scene()), 5);
}

TEST_F(SceneStreamingTest, ContentIsReadInTheFrameStepNotInTheCall) {
    qmtest::LogCapture log;
    auto op = SceneManager::LoadSceneAsync("field", LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    bundle->Unload(true);  // the bundle goes away before the first frame step
    // Dropping the pointer also keeps TearDown from unloading the bundle a second time.
    bundle.reset();
    StepFrames(1);
    // A failed load still finishes, so whoever waits on it does not wait for ever; the invalid
    // scene tells failure from success.
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->scene().IsValid()) << "nothing could be read, so no scene was made";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "could not be read from its bundle"));
    EXPECT_FALSE(GameObject::Find("a"));
    // The one scene left is the one that was there before the load.
    EXPECT_EQ(SceneManager::sceneCount(), 1);
}

TEST_F(SceneStreamingTest, LiveQueriesFollowUnloadsAndReparenting) {
    auto op = SceneManager::LoadSceneAsync("field", LoadSceneMode::Additive);
    StepFrames(1);
    // A copy of the scene's values, taken while it is loaded. Later queries use it to find the
    // live state, but its own fields do not follow.
    engine::Scene field = op->scene();
    ASSERT_TRUE(SceneManager::IsLoaded(field));
    auto* c = GameObject::Find("c");
    auto* b = GameObject::Find("b");
    // A root under another object stops being a root, although it stays in the same scene.
    c->transform()->SetParent(b->transform());
    EXPECT_EQ(Names(SceneManager::GetRootGameObjects(field)), (std::vector<std::string>{"a", "b", "d", "e"}));
    c->transform()->SetParent(nullptr);
    EXPECT_EQ(Names(SceneManager::GetRootGameObjects(field)), (std::vector<std::string>{"a", "b", "d", "e", "c"}))
        << "a child made a root again joins the end of its scene's roots";
    auto* hero = GameObject::Create("hero");
    // The object starts in the active scene, so that scene's count must fall back to 0 as the
    // field's rises from 5 to 6.
    EXPECT_TRUE(SceneManager::MoveGameObjectToScene(hero, field));
    EXPECT_EQ(SceneManager::rootCount(field), 6);
    EXPECT_EQ(SceneManager::rootCount(SceneManager::GetActiveScene()), 0);
    engine::Object::DestroyImmediate(GameObject::Find("a"));
    EXPECT_EQ(SceneManager::rootCount(field), 5);

    ASSERT_TRUE(SceneManager::UnloadSceneAsync(field));
    StepFrames(1);
    EXPECT_TRUE(field.isLoaded) << "the value is a snapshot";
    EXPECT_FALSE(SceneManager::IsLoaded(field)) << "the query is live";
    EXPECT_TRUE(SceneManager::GetRootGameObjects(field).empty());
    EXPECT_EQ(SceneManager::rootCount(field), 0);
    // An object moved into the scene is unloaded with it, just like those it was built from.
    EXPECT_FALSE(GameObject::Find("hero"));
}

TEST_F(SceneStreamingTest, SingleLoadOverFramesUnloadsFirstAndRaisesEventsAtTheEnd) {
    // With 4 objects a frame the roots split into a + b (1 + 3) and c + d + e (1 + 1 + 2), so
    // building takes two frames.
    SceneManager::SetActivationBudget(4);
    GameObject::Create("boot_object");
    std::vector<std::string> events;
    SceneManager::AddSceneUnloaded([&](const engine::Scene&) { events.push_back("unloaded"); });
    SceneManager::AddSceneLoaded([&](const engine::Scene& s, LoadSceneMode) { events.push_back("loaded:" + s.name); });
    SceneManager::AddActiveSceneChanged(
        [&](const engine::Scene&, const engine::Scene& now) { events.push_back("active:" + now.name); });
    auto op = SceneManager::LoadSceneAsync("field", LoadSceneMode::Single);
    StepFrames(1);
    // Only the unload has been reported; the loaded and active events wait until the last root is
    // built.
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded"}));
    EXPECT_FALSE(GameObject::Find("boot_object"));
    EXPECT_FALSE(op->isDone());
    // Two more steps are enough for both building frames, whether or not the first step already
    // built one of them.
    StepFrames(2);
    ASSERT_TRUE(op->isDone());
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded", "loaded:field", "active:field"}));
    EXPECT_EQ(SceneManager::rootCount(SceneManager::GetActiveScene()), 5);
}

// Loads that build together share the frame's budget: with every root within the budget, no
// frame builds more than the budget, however many loads run.
TEST_F(SceneStreamingTest, LoadsBuildingTogetherShareTheBudgetOfTheFrame) {
    SceneManager::SetActivationBudget(3);
    std::vector<std::shared_ptr<engine::SceneLoadOperation>> ops;
    // Three loads of 8 objects make 24, so at 3 a frame they need at least 8 frames; the loop
    // below allows 40.
    for (int i = 0; i < 3; ++i) ops.push_back(SceneManager::LoadSceneAsync("field", LoadSceneMode::Additive));
    const auto allDone = [&] {
        return std::all_of(ops.begin(), ops.end(), [](const auto& op) { return op->isDone(); });
    };
    std::size_t before = engine::World::AllObjects().size();
    std::size_t most = 0;
    for (int i = 0; i < 40 && !allDone(); ++i) {
        StepFrames(1);
        const std::size_t now = engine::World::AllObjects().size();
        // The largest growth in a single frame. Additive loads unload nothing, so the count does
        // not shrink and the unsigned difference cannot wrap.
        most = std::max(most, now - before);
        before = now;
    }
    ASSERT_TRUE(allDone());
    // The biggest root has exactly 3 objects, so building it whole does not break the budget. A
    // budget counted per load would allow up to 9.
    EXPECT_LE(most, 3u);
    for (const auto& op : ops) EXPECT_EQ(SceneManager::rootCount(op->scene()), 5);
}

// Single loads that overlap leave one scene, the last to begin: a scene still being built when
// another single load begins does not escape its unload.
struct OverlapCase {
    const char* name;
    int budget;
    // With 0 both loads are asked for before any frame has run.
    int framesBetween;  // frames between the two loads
    bool secondAdditiveFirst;  // an additive load building too
};

class SceneOverlapTest : public SceneStreamingTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(SceneOverlapTest, SingleLoadsLeaveOneScene) {
    SceneManager::SetActivationBudget(GetParam().budget);
    std::vector<std::string> events;
    SceneManager::AddSceneUnloaded([&](const engine::Scene& s) { events.push_back("unloaded:" + s.name); });
    SceneManager::AddSceneLoaded([&](const engine::Scene& s, LoadSceneMode) { events.push_back("loaded:" + s.name); });
    std::shared_ptr<engine::SceneLoadOperation> additive;
    if (GetParam().secondAdditiveFirst) additive = SceneManager::LoadSceneAsync("field", LoadSceneMode::Additive);
    auto first = SceneManager::LoadSceneAsync("field", LoadSceneMode::Single);
    // In the case with budget 2 and 2 frames, "a" is built first and then "b" alone, so the second
    // load arrives with three roots of the first still to build.
    StepFrames(GetParam().framesBetween);
    auto second = SceneManager::LoadSceneAsync("field", LoadSceneMode::Single);
    // Waits for the additive load as well, since a scene finishing late could otherwise appear
    // after the checks.
    for (int i = 0; i < 60 && !(first->isDone() && second->isDone() && (!additive || additive->isDone())); ++i)
        StepFrames(1);
    ASSERT_TRUE(first->isDone());
    ASSERT_TRUE(second->isDone());
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_TRUE(SceneManager::IsLoaded(second->scene()));
    // The first operation is done and yet its scene is gone: done means the load has finished, not
    // that its scene is still there.
    EXPECT_FALSE(SceneManager::IsLoaded(first->scene()));
    EXPECT_EQ(SceneManager::GetActiveScene().handle, second->scene().handle);
    EXPECT_EQ(Names(SceneManager::GetRootGameObjects(second->scene())),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    std::size_t copies = 0;
    // Searches all objects rather than the scene's roots, which would not show leftovers that
    // belong to a removed scene.
    for (GameObject* go : engine::World::AllObjects())
        if (go->name() == "b") ++copies;
    EXPECT_EQ(copies, 1u) << "no roots of the first scene are left";
    // A load overtaken by a later single load still reports its scene as loaded, so there is one
    // event per request: two, or three with the additive one.
    EXPECT_EQ(std::count(events.begin(), events.end(), "loaded:field"), GetParam().secondAdditiveFirst ? 3 : 2);
}

// The budgets range from one root a frame to 256, which takes a whole scene of 8 objects in one
// frame, so overlaps are tried both during building and with none spread over frames.
INSTANTIATE_TEST_SUITE_P(Cases, SceneOverlapTest,
                         ::testing::Values(OverlapCase{"StartedTogether", 1, 0, false},
                                           OverlapCase{"SecondWhileTheFirstBuilds", 2, 2, false},
                                           OverlapCase{"WholeBudget", 256, 0, false},
                                           OverlapCase{"AnAdditiveBuildingToo", 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
