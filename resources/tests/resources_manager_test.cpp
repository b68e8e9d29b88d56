/*
 * Runs the static resource facades against a small packed store and checks what callers get before
 * the bundle manager is up, while it lives and after it is destroyed. The fixture packs a main and
 * a sub manifest for each test, LaunchManager brings the manager up, and StepFrames advances the
 * frames on which asynchronous loads finish. Tests that read packed assets must launch first;
 * those for built-in resources, plain files and path cutting do without it.
 */
#include "resources/resources_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/host_assets.h"
#include "resources/tests/store_fixture.h"
#include "testing/log_capture.h"

namespace {

using QM::ABTools::ResourcesManager;
using QM::ABTools::SceneResourcesManager;

class FacadeTest : public qmtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The picture source is a JSON size, not pixels; the sprite test reads the width 8 back.
        WriteSource("Assets/Res/UI/icon.png", R"({"width":8,"height":8})");
        WriteSource("Assets/Res/UI/note.txt", "note");
        WriteSource("Assets/Res/Scenes/Field.scene", R"({"objects":[{"name":"field_root"}]})");
        // Versions 4 (main) and 2 (sub) come back joined as "4.2" from VersionStr.
        Pack({{"main",
               {{"version", 4},
                {"variants", {"HD"}},
                {"bundles",
                 {{{"name", "ui.ab"}, {"assets", {"Assets/Res/UI"}}, {"tag", "ui"}},
                  {{"name", "scenes.ab"}, {"assets", {"Assets/Res/Scenes"}}}}}}},
              {"sub", {{"version", 2}}}});
    }
};

TEST_F(FacadeTest, LoadBeforeReadyGivesNoneWithoutWaiting) {
    EXPECT_FALSE(ResourcesManager::Load("Assets/Res/UI/note.txt"));
    EXPECT_FALSE(ResourcesManager::IsAssetExist("Assets/Res/UI/note.txt"));
    LaunchManager();
    // The file was written as note.txt, so this also shows that the facade ignores case.
    EXPECT_TRUE(ResourcesManager::Load<engine::TextAsset>("Assets/Res/UI/Note.txt"));
    EXPECT_TRUE(ResourcesManager::IsAssetExist("Assets/Res/UI/note.txt"));
    EXPECT_EQ(ResourcesManager::VersionStr(), "4.2");
    // A negative value must reach the manager unchanged, neither refused nor clamped.
    ResourcesManager::SetMaxTicksOnUpdate(-1);
    EXPECT_EQ(QM::ABTools::AssetBundleManager::GetInstance()->MaxTicksOnUpdate(), -1);
}

TEST_F(FacadeTest, SpriteAsyncTurnsAnImageTextureIntoItsSprite) {
    LaunchManager();
    std::shared_ptr<engine::Sprite> sprite;
    bool imageDone = false, textDone = false, missingDone = false;
    // The callbacks capture locals by reference, so the pending loads must finish before the test
    // returns; the single stepped frame below sees to that.
    ResourcesManager::LoadSpriteAsync("Assets/Res/UI/icon.png", [&](std::shared_ptr<engine::Sprite> s) {
        imageDone = true;
        sprite = s;
    });
    // The asset exists but is no picture: the callback still runs, with a null sprite.
    ResourcesManager::LoadSpriteAsync("Assets/Res/UI/note.txt", [&](std::shared_ptr<engine::Sprite> s) {
        textDone = true;
        EXPECT_FALSE(s);
    });
    ResourcesManager::LoadSpriteAsync("Assets/Res/UI/none.png", [&](std::shared_ptr<engine::Sprite> s) {
        missingDone = true;
        EXPECT_FALSE(s);
    });
    EXPECT_TRUE(missingDone) << "an unknown asset answers before the call returns";
    EXPECT_FALSE(imageDone);
    StepFrames(1);
    EXPECT_TRUE(imageDone);
    EXPECT_TRUE(textDone);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture()->width(), 8);
}

TEST_F(FacadeTest, ScenePathAndLevelNameAskForTheSameScene) {
    LaunchManager();
    // The level name is the file name without folder and extension, in the case given.
    EXPECT_EQ(SceneResourcesManager::LevelName("Assets/Res/Scenes/Field.scene"), "Field");
    std::shared_ptr<engine::SceneLoadOperation> ao;
    bool called = false;
    // The return value tells whether the load started; the operation itself comes back through the
    // first argument.
    ASSERT_TRUE(SceneResourcesManager::LoadSceneAsync(
        ao, "Assets/Res/Scenes/Field.scene", [&](const std::string&) { called = true; },
        engine::LoadSceneMode::Additive));
    ASSERT_TRUE(ao);
    StepFrames(1);
    EXPECT_TRUE(ao->isDone());
    // The packed scene carries a lower-case name because the store builder lower-cases asset
    // paths, although the request said "Field".
    EXPECT_EQ(ao->scene().name, "field");
    auto again = SceneResourcesManager::LoadSceneAsync("Field", engine::LoadSceneMode::Additive);
    ASSERT_TRUE(again);
    StepFrames(1);
    EXPECT_EQ(again->scene().path, ao->scene().path);
    EXPECT_FALSE(called) << "the callback argument is never called";
    // A scene in no bundle is refused at once, without an operation to wait for.
    EXPECT_FALSE(SceneResourcesManager::LoadSceneAsync("Assets/Res/Scenes/None.scene", nullptr,
                                                       engine::LoadSceneMode::Single));
}

struct PathCase {
    const char* in;
    const char* out;
};
// Found by GoogleTest through argument lookup, so a failing case prints its input path and not raw
// bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << '"' << c.in << '"';
}

class ResourcesPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResourcesPathTest, CutsAsSpecified) {
    EXPECT_EQ(ResourcesManager::ResourcesPath(GetParam().in), GetParam().out);
}

// The rules shown by the cases: backslashes become slashes, the cut comes after the last
// "Assets/Resources/", and a path without that folder is kept from its start. The text from the
// dot on is dropped even when the dot is in a folder name, so "a.b/c" gives "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourcesPathTest,
    ::testing::Values(PathCase{"Assets/Resources/Common/prefab/ui_background.prefab",
                               "Common/prefab/ui_background"},
                      PathCase{"Common/prefab/ui_test_menu", "Common/prefab/ui_test_menu"},
                      PathCase{"x\\Assets\\Resources\\a\\b.txt", "a/b"},
                      PathCase{"Assets/Resources/x/Assets/Resources/y.txt", "y"}, PathCase{"a.b/c", "a"}));

TEST_F(FacadeTest, BuiltInResourcesAndPlainFiles) {
    // The request below loses its "Assets/Resources/" start and its extension, which leaves
    // Common/prefab/ui_test_menu to be found under this root.
    root.Write("builtin/Common/prefab/ui_test_menu.prefab", R"({"name":"menu"})");
    engine::Resources::SetRoot((root.path() / "builtin").string());
    auto menu = ResourcesManager::LoadResources<engine::TemplateAsset>(
        "Assets/Resources/Common/prefab/ui_test_menu.prefab");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->tree()["name"], "menu");
    EXPECT_FALSE(ResourcesManager::LoadResources("Assets/Resources/none.prefab"));
    // The root is set by a static call and would outlive this fixture, so it is put back here.
    engine::Resources::SetRoot("");

    auto file = root.Write("persistent/plain/a.txt", "plain text");
    EXPECT_EQ(ResourcesManager::LoadTextFile(file.string()), "plain text");
    EXPECT_EQ(ResourcesManager::LoadByteFile(file.string())->size(), 10u);
    qmtest::LogCapture log;
    EXPECT_EQ(ResourcesManager::LoadTextFile(""), std::nullopt);
    EXPECT_EQ(ResourcesManager::LoadTextFile((root.path() / "persistent/plain/none.txt").string()), std::nullopt);
    EXPECT_TRUE(log.Messages().empty()) << "empty and missing names log nothing";
    // A folder exists but cannot be read as a file, so unlike a missing name it is logged as an
    // error.
    EXPECT_EQ(ResourcesManager::LoadTextFile((root.path() / "persistent/plain").string()), std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Could not read"));
}

// The scripts name these files: a file outside the game's folders is not read.
TEST_F(FacadeTest, PlainFilesOutsideTheGameFoldersAreRefused) {
    auto outside = root.Write("outside/secret.txt", "secret");
    std::filesystem::create_directories(root.path() / "persistent");
    std::filesystem::create_symlink(root.path() / "outside", root.path() / "persistent/link");
    // The last two names begin with the persistent folder as text and leave it only through ".."
    // or the link, so comparing the start of the string is not enough: the path has to be resolved
    // first.
    const std::string refused[] = {"/etc/passwd", outside.string(),
                                   (root.path() / "persistent/../outside/secret.txt").string(),
                                   (root.path() / "persistent/link/secret.txt").string()};
    for (const std::string& name : refused) {
        // A fresh capture for each name, so a message about an earlier name cannot satisfy the
        // check.
        qmtest::LogCapture log;
        EXPECT_EQ(ResourcesManager::LoadTextFile(name), std::nullopt) << name;
        EXPECT_EQ(ResourcesManager::LoadByteFile(name), std::nullopt) << name;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 "Could not read " + name + ": '" + name + "' is outside the game's folders"))
            << name;
    }
}

}  // namespace

namespace {

TEST_F(FacadeTest, HostLayerLoadsThroughTheFacadeWhileTheManagerLives) {
    EXPECT_FALSE(QM::HostAssets::Load("Assets/Res/UI/note.txt"));
    LaunchManager();
    EXPECT_TRUE(QM::HostAssets::Load("Assets/Res/UI/note.txt"));
    // The manager is gone when this call returns; no frame has to pass before the host layer
    // answers with nothing again.
    engine::Object::DestroyImmediate(QM::ABTools::AssetBundleManager::Existing()->gameObject());
    EXPECT_FALSE(QM::HostAssets::Load("Assets/Res/UI/note.txt"));
}

}  // namespace
