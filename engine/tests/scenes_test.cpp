/*
 * Scene loading seen from the outside: a bundle holding two small scenes is written to a temporary
 * directory and opened, and scenes are then asked for by path or by short name. Loads and unloads
 * only hand back an operation; the work is done while frames are stepped, so the tests step before
 * they look at the outcome. Looking objects up by name then shows what a load brought in, kept or
 * removed.
 */
#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "engine/core/world.h"
#include "engine/scenes/scene_manager.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using engine::LoadSceneMode;
using engine::SceneManager;

class ScenesTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::BundleWriter w;
        w.Add("assets/res/scenes/town.scene", engine::AssetKind::Scene,
              R"({"objects":[{"name":"town_root","children":[{"name":"well"}]},{"name":"town_light"}]})");
        w.Add("assets/res/scenes/dungeon.scene", engine::AssetKind::Scene,
              R"({"objects":[{"name":"dungeon_root"}]})");
        auto path = (dir.path() / "scenes.ab").string();
        // The file must be written before LoadFromFile opens the same path.
        w.Write(path);
        bundle = engine::AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(bundle);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when the ASSERT in SetUp has failed, so bundle can be null
        // here.
        if (bundle) bundle->Unload(true);
        EngineTest::TearDown();
    }

    qmtest::TempDir dir;
    std::shared_ptr<engine::AssetBundle> bundle;
};

TEST_F(ScenesTest, SingleLoadReplacesScenesAndRaisesEventsInOrder) {
    auto* keeper = engine::GameObject::Create("keeper");
    // Both objects are created the same way, so this mark alone explains why keeper outlives the
    // Single load and boot_object does not.
    engine::Object::KeepAcrossSceneLoads(keeper);
    engine::GameObject::Create("boot_object");
    std::vector<std::string> events;
    SceneManager::AddSceneUnloaded([&](const engine::Scene& s) { events.push_back("unloaded:" + s.name); });
    SceneManager::AddSceneLoaded(
        [&](const engine::Scene& s, LoadSceneMode) { events.push_back("loaded:" + s.name); });
    SceneManager::AddActiveSceneChanged(
        [&](const engine::Scene&, const engine::Scene& now) { events.push_back("active:" + now.name); });

    // "Town" finds town.scene: the short name is enough and letter case is ignored.
    auto op = SceneManager::LoadSceneAsync("Town", LoadSceneMode::Single);
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone());
    EXPECT_FALSE(engine::GameObject::Find("town_root")) << "nothing happens inside the call";
    StepFrames(1);
    ASSERT_TRUE(op->isDone());
    // The start scene has an empty name, hence the bare "unloaded:". The old scene goes first,
    // then the new one is reported as loaded, and only then as active.
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded:", "loaded:town", "active:town"}));
    EXPECT_EQ(SceneManager::GetActiveScene().name, "town");
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    ASSERT_TRUE(engine::GameObject::Find("town_root/well"));
    EXPECT_EQ(engine::GameObject::Find("town_root")->scene(), op->scene().handle);
    EXPECT_FALSE(engine::GameObject::Find("boot_object")) << "the old scene's objects are gone";
    EXPECT_TRUE(engine::GameObject::Find("keeper")) << "objects kept across loads stay";
}

TEST_F(ScenesTest, ActivationHoldKeepsTheLoadAtNinetyPercent) {
    engine::LoadOperations::SetFramesToComplete(3);
    auto op = SceneManager::LoadSceneAsync("assets/res/scenes/dungeon.scene", LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    op->SetAllowSceneActivation(false);
    StepFrames(1);
    // Loading fills the first 0.9 of the progress, so one frame of three gives 0.9 / 3 = 0.3.
    EXPECT_NEAR(op->progress(), 0.3f, 1e-5);
    // Six frames have now passed, twice what the load needs, yet the hold keeps it at 0.9 with no
    // objects created.
    StepFrames(5);
    EXPECT_FALSE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(engine::GameObject::Find("dungeon_root"));
    op->SetAllowSceneActivation(true);
    StepFrames(1);
    EXPECT_TRUE(op->isDone());
    ASSERT_TRUE(engine::GameObject::Find("dungeon_root"));
    EXPECT_EQ(SceneManager::sceneCount(), 2) << "additive keeps the start scene";
    EXPECT_EQ(SceneManager::GetActiveScene().handle, 0) << "additive leaves the active scene";
}

TEST_F(ScenesTest, MoveUnloadAndActiveScene) {
    auto op = SceneManager::LoadSceneAsync("dungeon", LoadSceneMode::Additive);
    StepFrames(1);
    ASSERT_TRUE(op->isDone());
    auto dungeon = SceneManager::GetSceneByName("Dungeon");
    ASSERT_TRUE(dungeon.IsValid());
    // hero starts outside the dungeon scene, so its later loss with that scene proves that the
    // move changed its owner.
    auto* hero = engine::GameObject::Create("hero");
    EXPECT_TRUE(SceneManager::MoveGameObjectToScene(hero, dungeon));
    EXPECT_EQ(hero->scene(), dungeon.handle);
    EXPECT_TRUE(SceneManager::SetActiveScene(dungeon));
    EXPECT_EQ(SceneManager::GetActiveScene(), dungeon);

    auto unload = SceneManager::UnloadSceneAsync(dungeon);
    ASSERT_TRUE(unload);
    StepFrames(1);
    EXPECT_TRUE(unload->isDone());
    EXPECT_FALSE(engine::GameObject::Find("hero"));
    EXPECT_FALSE(SceneManager::GetSceneByName("dungeon").IsValid());
    // The Scene value outlives the scene it refers to, and using it again yields a null operation.
    EXPECT_FALSE(SceneManager::UnloadSceneAsync(dungeon)) << "not loaded any more";
}

TEST_F(ScenesTest, UnknownSceneGivesNullAndAnError) {
    qmtest::LogCapture log;
    EXPECT_FALSE(SceneManager::LoadSceneAsync("nowhere", LoadSceneMode::Single));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Scene 'nowhere' couldn't be loaded"));
}

}  // namespace
