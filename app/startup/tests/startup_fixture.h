#pragma once
// A start-up world: a package folder (config, built-in resources with the screen templates and a
// "lua/boot" that counts its main() calls) and a writable data folder, on the manual clock.

#include <filesystem>
#include <string>

#include "app/startup/app_components.h"
#include "engine/app/application.h"
#include "engine/assets/builtin_resources.h"
#include "engine/assets/package_files.h"
#include "host/game_main_values.h"
#include "resources/store_builder.h"
#include "testing/engine_test.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"

namespace qmtest {

inline constexpr const char* kStartupConfig = R"({"VersionUrls":["http://127.0.0.1:9/"],"Tag":"t"})";
inline constexpr const char* kCountingBoot = R"(
boot_loaded = (boot_loaded or 0) + 1
function main()
  main_calls = (main_calls or 0) + 1
  tovel_at_main = type(Tovel)
  version_at_main = QM.GameMain.versionDataString
  tag_at_main = QM.GameMain.projectConfigData.Tag
end
)";

class StartupTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        QM::RegisterAppComponents();
        QM::GameMainValues::ResetValues();
        engine::Application::SetWritableDataPath(dir.str() + "/data");
        engine::Application::SetPackagePath(dir.str() + "/package");
        std::filesystem::create_directories(dir.path() / "data");
        engine::PackageFiles::SetRoot(dir.str() + "/package");
        engine::Resources::SetRoot(dir.str() + "/package/Resources");
        dir.Write("package/config", kStartupConfig);
        dir.Write("package/Resources/lua/boot.lua", kCountingBoot);
        dir.Write("package/Resources/Common/prefab/ui_background.prefab", R"({"name":"ui_background"})");
        dir.Write("package/Resources/Common/prefab/ui_update_default.prefab",
                  R"({"name":"ui_update_default","children":[{"name":"version_text"}]})");
    }
    void TearDown() override {
        EngineTest::TearDown();
        server.reset();
        engine::Resources::SetRoot("");
        engine::PackageFiles::SetRoot("");
        engine::Application::ResetToDefaults();
        QM::GameMainValues::ResetValues();
    }

    // Puts the demo's screen templates (with their widgets) into the test package.
    void UseDemoScreen() {
        namespace fs = std::filesystem;
        fs::path from = fs::path(QM_SOURCE_DIR) / "demo/package/Resources/Common/prefab";
        fs::path to = dir.path() / "package/Resources/Common/prefab";
        fs::copy(from, to, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        engine::Resources::SetRoot(dir.str() + "/package/Resources");
    }

    // Packs the demo project (qm-pack's project mode) and makes its package the application's:
    // the package store holds version 1, dir/built/server the store of version 2.
    void UseDemoStores() {
        std::string error;
        ASSERT_TRUE(QM::ABTools::StoreBuilder::BuildProject(std::string(QM_SOURCE_DIR) + "/demo",
                                                            dir.str() + "/built", &error))
            << error;
        package_ = "built/package";
        std::string package = dir.str() + "/" + package_;
        engine::Application::SetPackagePath(package);
        engine::PackageFiles::SetRoot(package);
        engine::Resources::SetRoot(package + "/Resources");
    }
    // The demo stores, served by a loopback version and resource server that offers version 2.
    void ServeDemoUpdate() {
        UseDemoStores();
        server = std::make_unique<HttpServer>();
        server->ServeFolder(dir.path() / "built");
        std::string answer =
            R"({"MainCfgVersion":2,"SubCfgVersion":2,"Url":")" + server->BaseUrl() + R"(server/"})";
        for (const char* v : {"old", "SD", "HD"})
            server->SetBody(std::string("version-Android-demo-") + v, answer);
        WriteConfigFor(server->Port());
    }
    // Writes a file into the package in use (and forgets cached built-in resources).
    void WritePackage(const std::string& relative, const std::string& content) {
        dir.Write(package_ + "/" + relative, content);
        engine::Resources::SetRoot(dir.str() + "/" + package_ + "/Resources");
    }
    std::filesystem::path ServerStore() const { return dir.path() / "built/server"; }
    // Points the writable configuration at a version server.
    void WriteConfigFor(int port) {
        dir.Write("data/config",
                  R"({"VersionUrls":["http://127.0.0.1:)" + std::to_string(port) + R"(/"],"Tag":"demo"})");
    }

    TempDir dir;
    std::string package_ = "package";
    std::unique_ptr<HttpServer> server;
};

}  // namespace qmtest
