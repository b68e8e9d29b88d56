// Scene events and unloads under destruction inside callbacks, the active scene after an unload,
// and where objects created during an unload go.

#include <gtest/gtest.h>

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
using engine::Object;
using engine::Ref;
using engine::SceneManager;

class ScenesContractTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        // The engine must be up before the bundle is loaded; the scenes inside are later loaded by
        // their short file names.
        EngineTest::SetUp();
        engine::BundleWriter w;
        w.Add("assets/res/scenes/town.scene", engine::AssetKind::Scene, R"({"objects":[{"name":"town_root"}]})");
        w.Add("assets/res/scenes/dungeon.scene", engine::AssetKind::Scene,
              R"({"objects":[{"name":"dungeon_root"}]})");
        auto path = (dir.path() / "scenes.ab").string();
        w.Write(path);
        bundle = engine::AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(bundle);
    }
    void TearDown() override {
        // SetUp may have stopped before the bundle was loaded, and TearDown still runs then. The
        // bundle is unloaded while the engine is still up.
        if (bundle) bundle->Unload(true);
        EngineTest::TearDown();
    }
    // Starts a load and steps one frame, which is enough because each of these scenes has a single
    // root. It uses EXPECT since fatal assertions need a void function, and returns an empty scene
    // on failure so that the calling test can go on.
    engine::Scene Load(const char* name, LoadSceneMode mode) {
        auto op = SceneManager::LoadSceneAsync(name, mode);
        EXPECT_TRUE(op);
        StepFrames(1);
        EXPECT_TRUE(op && op->isDone());
        return op ? op->scene() : engine::Scene{};
    }

    // Declared before the bundle, so the bundle is released before the directory that holds its
    // file.
    qmtest::TempDir dir;
    std::shared_ptr<engine::AssetBundle> bundle;
};

// Listens to scene loads while alive and unsubscribes in OnDestroy, as a game component does.
class SceneWatcher : public engine::Component {
  public:
    std::vector<std::string>* seen = nullptr;
    std::string label = "watcher";
    SceneManager::ListenerId id = 0;
    void Subscribe() {
        // The listener captures this, so it must be gone before the component is; OnDestroy
        // removes it by the id kept here.
        id = SceneManager::AddSceneLoaded(
            [this](const engine::Scene& s, LoadSceneMode) { seen->push_back(label + ":" + s.name); });
    }
    void OnDestroy() override { SceneManager::RemoveListener(id); }
};

TEST_F(ScenesContractTest, ListenerRemovedByAnEarlierListenerIsNotCalled) {
    std::vector<std::string> seen;
    auto* holder = GameObject::Create("holder");
    // A single load removes the objects of the old scene before it raises the event, so without
    // this the watcher would be gone before the first listener ran.
    Object::KeepAcrossSceneLoads(holder);
    auto* watcher = holder->AddComponent<SceneWatcher>();
    watcher->seen = &seen;
    // The first listener destroys the watcher's object at once; the watcher unsubscribes.
    SceneManager::AddSceneLoaded([&](const engine::Scene& s, LoadSceneMode) {
        seen.push_back("first:" + s.name);
        Object::DestroyImmediate(holder);
    });
    // Subscribed second, so its turn comes after the listener that destroys it. Calling it anyway
    // would go through a destroyed component.
    watcher->Subscribe();
    SceneManager::AddSceneLoaded([&](const engine::Scene& s, LoadSceneMode) { seen.push_back("last:" + s.name); });
    Load("town", LoadSceneMode::Single);
    // The last entry shows that the walk over the listeners goes on past the removed one.
    EXPECT_EQ(seen, (std::vector<std::string>{"first:town", "last:town"}));
}

}  // namespace

namespace {

// Creates an object from its OnDestroy, as a game's teardown sometimes does.
class Spawner : public engine::Component {
  public:
    // This runs while the component's own scene is being taken down, so the new object cannot stay
    // in that scene. The tests look up "orphan" to see where it went.
    void OnDestroy() override { GameObject::Create("orphan"); }
};

TEST_F(ScenesContractTest, UnloadingTheActiveSceneMakesTheNextLoadedSceneActive) {
    auto town = Load("town", LoadSceneMode::Single);
    auto dungeon = Load("dungeon", LoadSceneMode::Additive);
    // An additive load leaves the active scene as it was, and with two scenes loaded the active
    // one may be unloaded.
    ASSERT_EQ(SceneManager::GetActiveScene(), town);
    std::vector<std::string> events;
    // Subscribed after both loads, so only the events of the unload are recorded.
    SceneManager::AddSceneUnloaded([&](const engine::Scene& s) { events.push_back("unloaded:" + s.name); });
    SceneManager::AddActiveSceneChanged([&](const engine::Scene& was, const engine::Scene& now) {
        events.push_back("active:" + was.name + "->" + now.name);
    });
    GameObject::Find("town_root")->AddComponent<Spawner>();
    ASSERT_TRUE(SceneManager::UnloadSceneAsync(town));
    StepFrames(1);
    // The order is part of the contract: the unload is reported first, then the change of active
    // scene.
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded:town", "active:town->dungeon"}));
    EXPECT_EQ(SceneManager::GetActiveScene(), dungeon);
    GameObject* orphan = GameObject::Find("orphan");
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->scene(), dungeon.handle) << "made during the unload: goes to the scene that stays";
    EXPECT_EQ(GameObject::Create("later")->scene(), dungeon.handle);
    // A later single load takes both away.
    Load("town", LoadSceneMode::Single);
    EXPECT_FALSE(GameObject::Find("orphan"));
    EXPECT_FALSE(GameObject::Find("later"));
}

TEST_F(ScenesContractTest, ObjectMadeDuringASingleLoadsUnloadLandsInTheNewScene) {
    GameObject::Create("boot")->AddComponent<Spawner>();
    auto town = Load("town", LoadSceneMode::Single);
    GameObject* orphan = GameObject::Find("orphan");
    ASSERT_TRUE(orphan);
    // The old scene goes before the new one is filled, so an object made in between must be given
    // to the incoming scene.
    EXPECT_EQ(orphan->scene(), town.handle);
    Load("dungeon", LoadSceneMode::Single);
    // It belongs to that scene like any other object and does not outlive it.
    EXPECT_FALSE(GameObject::Find("orphan")) << "unloaded with the scene it landed in";
}

TEST_F(ScenesContractTest, ListenerOfAGoneOwnerIsSkippedAndForgotten) {
    auto* owner = GameObject::Create("o")->AddComponent<Spawner>();
    std::vector<std::string> calls;
    // Passing an owner ties the listener to that component's lifetime without an explicit removal.
    // The callback reads the owner, so calling it after the destruction would touch a dead object.
    SceneManager::AddSceneLoaded(owner, [owner, &calls](const engine::Scene& s, LoadSceneMode) {
        calls.push_back("owned:" + s.name + (owner->enabled() ? "" : "?"));  // reads the owner
    });
    SceneManager::AddSceneLoaded([&calls](const engine::Scene& s, LoadSceneMode) { calls.push_back("free:" + s.name); });
    // Additive loads keep the owner's scene, so the owner disappears only through the explicit
    // destroy below.
    Load("dungeon", LoadSceneMode::Additive);
    Object::DestroyImmediate(owner->gameObject());
    Load("town", LoadSceneMode::Additive);
    EXPECT_EQ(calls, (std::vector<std::string>{"owned:dungeon", "free:dungeon", "free:town"}));
}

TEST_F(ScenesContractTest, TheLastLoadedSceneCannotBeUnloaded) {
    // Must exist before the unload is asked for, or the message would not be caught.
    qmtest::LogCapture logs;
    auto town = Load("town", LoadSceneMode::Single);
    // The refusal shows at once as an empty operation, so no frame has to be stepped.
    EXPECT_FALSE(SceneManager::UnloadSceneAsync(town));
    EXPECT_TRUE(logs.Contains("[Engine] the last loaded scene cannot be unloaded; it stays"));
    EXPECT_EQ(SceneManager::GetActiveScene(), town);
    EXPECT_TRUE(GameObject::Find("town_root"));
}

}  // namespace
