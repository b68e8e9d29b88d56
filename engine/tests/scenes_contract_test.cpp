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
        if (bundle) bundle->Unload(true);
        EngineTest::TearDown();
    }
    engine::Scene Load(const char* name, LoadSceneMode mode) {
        auto op = SceneManager::LoadSceneAsync(name, mode);
        EXPECT_TRUE(op);
        StepFrames(1);
        EXPECT_TRUE(op && op->isDone());
        return op ? op->scene() : engine::Scene{};
    }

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
        id = SceneManager::AddSceneLoaded(
            [this](const engine::Scene& s, LoadSceneMode) { seen->push_back(label + ":" + s.name); });
    }
    void OnDestroy() override { SceneManager::RemoveListener(id); }
};

TEST_F(ScenesContractTest, ListenerRemovedByAnEarlierListenerIsNotCalled) {
    std::vector<std::string> seen;
    auto* holder = GameObject::Create("holder");
    Object::KeepAcrossSceneLoads(holder);
    auto* watcher = holder->AddComponent<SceneWatcher>();
    watcher->seen = &seen;
    // The first listener destroys the watcher's object at once; the watcher unsubscribes.
    SceneManager::AddSceneLoaded([&](const engine::Scene& s, LoadSceneMode) {
        seen.push_back("first:" + s.name);
        Object::DestroyImmediate(holder);
    });
    watcher->Subscribe();
    SceneManager::AddSceneLoaded([&](const engine::Scene& s, LoadSceneMode) { seen.push_back("last:" + s.name); });
    Load("town", LoadSceneMode::Single);
    EXPECT_EQ(seen, (std::vector<std::string>{"first:town", "last:town"}));
}

}  // namespace
