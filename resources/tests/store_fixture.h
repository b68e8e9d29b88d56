#pragma once
// A fresh engine and application folders per test, with stores built by the packer itself.

#include <string>

#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/assets/package_files.h"
#include "host/code_manager.h"
#include "host/game_main_values.h"
#include "resources/asset_bundle_manager.h"
#include "resources/resources_manager.h"
#include "resources/store_builder.h"
#include "testing/engine_test.h"
#include "testing/temp_dir.h"

namespace qmtest {

class StoreTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Application::SetWritableDataPath((root.path() / "persistent").string());
        engine::Application::SetPackagePath((root.path() / "streaming").string());
        engine::Application::SetTemporaryCachePath((root.path() / "cache").string());
        engine::Application::SetDataPath((root.path() / "app/Data").string());
        engine::PackageFiles::SetRoot("");
        QM::GameMainValues::resVariant = "HD";
        QM::CodeManager::ResetStatics();
    }
    void TearDown() override {
        QM::CodeManager::ResetStatics();
        EngineTest::TearDown();
    }

    std::string Source(const std::string& rel) const { return (root.path() / "src" / rel).string(); }
    void WriteSource(const std::string& rel, const std::string& content) const {
        root.Write("src/" + rel, content);
    }
    std::string Packed() const { return (root.path() / "streaming/AssetBundle").string(); }
    std::string Writable() const { return (root.path() / "persistent/AssetBundle").string(); }

    // Packs the source folder into the package's store (or another folder).
    void Pack(const nlohmann::json& description, const std::string& out = {}) {
        std::string error;
        ASSERT_TRUE(QM::ABTools::StoreBuilder::Build((root.path() / "src").string(), description,
                                                     out.empty() ? Packed() : out, &error))
            << error;
    }

    // Creates the manager and runs its launch to the end.
    QM::ABTools::AssetBundleManager* LaunchManager() {
        auto* m = QM::ABTools::AssetBundleManager::GetInstance();
        // Callback time is frozen unless a test drives it: delivery never depends on machine load.
        m->SetStopwatchClock([] { return 0.0; });
        for (int i = 0; i < 20 && !m->WaitForLaunch(); ++i) StepFrames(1);
        EXPECT_TRUE(m->WaitForLaunch());
        return m;
    }

    // Loads a scene through the facade and runs frames until it is in.
    engine::Scene LoadNow(const std::string& path, engine::LoadSceneMode mode) {
        auto op = QM::ABTools::SceneResourcesManager::LoadSceneAsync(path, mode);
        EXPECT_TRUE(op) << path;
        if (!op) return {};
        for (int i = 0; i < 20 && !op->isDone(); ++i) StepFrames(1);
        EXPECT_TRUE(op->isDone()) << path;
        return op->scene();
    }

    TempDir root;
};

}  // namespace qmtest
