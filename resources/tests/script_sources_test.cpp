// Script lookups through the bundle manager: bundles 9 down to 0, cache files, the scramble.
#include <filesystem>

#include <gtest/gtest.h>

#include "host/code_manager.h"
#include "resources/tests/store_fixture.h"
#include "testing/log_capture.h"

namespace {

using QM::CodeManager;
namespace fs = std::filesystem;

// Packs two script bundles scrambled with a known key and gives CodeManager the same key, so that
// lookups can be compared with the plain sources.
class ScriptSourcesTest : public qmtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::string key(CodeManager::kCryptKeyLength, '\0');
        // The key runs through A to Z and starts again, so byte 26 is 'A' like byte 0.
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>('A' + i % 26);
        // The packer reads the key from this file and CodeManager gets it below; both must hold
        // the same bytes or the scripts come back garbled.
        WriteSource("keys/test.key", key);
        // main.lua is in both folders with different text, so the result shows which bundle
        // answered; only3.lua can come from bundle 3 alone.
        WriteSource("lua9/game/main.lua", "return 'nine'");
        WriteSource("lua3/game/main.lua", "return 'three'");
        WriteSource("lua3/game/only3.lua", "return 'only three'");
        CodeManager::SetCryptKey(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    }

    // Bundle 3 is listed before 9, so the description's order cannot be what makes 9 win.
    void PackScripts() {
        Pack({{"scrambleKey", "keys/test.key"},
              {"sub",
               {{"version", 1},
                {"scripts",
                 {{{"bundle", "script3.ab"}, {"index", 3}, {"folder", "lua3"}, {"scramble", true}},
                  {{"bundle", "script9.ab"}, {"index", 9}, {"folder", "lua9"}, {"scramble", true}}}}}}});
    }

    // The loader returns the bytes still scrambled, and they are decrypted in place here. No value
    // means the script was not found, which stays distinct from an empty script.
    static std::optional<std::string> Script(const std::string& path) {
        auto bytes = CodeManager::LoadLuaScriptFileData(path);
        if (!bytes) return std::nullopt;
        CodeManager::DecryptInplace(*bytes);
        return std::string(bytes->begin(), bytes->end());
    }

    std::vector<fs::path> CacheFiles() const {
        std::vector<fs::path> out;
        // With an error code the iterator does not throw when the cache folder is missing; the
        // loop then sees no entries and the list is empty.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root.path() / "cache", ec))
            if (e.path().string().ends_with("._")) out.push_back(e.path());
        return out;
    }
};

TEST_F(ScriptSourcesTest, HigherBundlesWinAndBytesUnscramble) {
    PackScripts();
    LaunchManager();
    EXPECT_EQ(Script("game/main.lua"), "return 'nine'") << "bundle 9 before bundle 3";
    EXPECT_EQ(Script("game/only3.lua"), "return 'only three'");
    EXPECT_EQ(Script("game/missing.lua"), std::nullopt);
    auto raw = CodeManager::LoadLuaScriptFileData("game/main.lua");
    ASSERT_TRUE(raw);
    EXPECT_NE(std::string(raw->begin(), raw->end()), "return 'nine'") << "stored scrambled";
    ASSERT_TRUE(CodeManager::luaScriptBundleStack());
    // Only the bundles that the manifest holds are on the stack, highest index first.
    ASSERT_EQ(CodeManager::luaScriptBundleStack()->size(), 2u);
    EXPECT_EQ(CodeManager::luaScriptBundleStack()->front().assetPath, "assets/tovel/script/script9.bytes");
}

TEST_F(ScriptSourcesTest, LookupBeforeTheManifestDoesNotEmptyTheListForTheRun) {
    PackScripts();
    EXPECT_EQ(Script("game/main.lua"), std::nullopt) << "no manager yet";
    auto* m = QM::ABTools::AssetBundleManager::GetInstance();
    EXPECT_EQ(Script("game/main.lua"), std::nullopt) << "launch still running";
    // Null means not built yet, so a later lookup tries again. An empty list would count as built
    // and stay empty.
    EXPECT_EQ(CodeManager::luaScriptBundleStack(), nullptr);
    // Bounded to ten frames, so a launch that never gets ready fails the check below and does not
    // hang the test.
    for (int i = 0; i < 10 && !m->IsReady(); ++i) StepFrames(1);
    EXPECT_EQ(Script("game/main.lua"), "return 'nine'")
        << "built on the first lookup that finds the manifest";
}

TEST_F(ScriptSourcesTest, CacheFilesAreDeletedWhenReadersCloseAndSweptAtStart) {
    PackScripts();
    LaunchManager();
    ASSERT_TRUE(Script("game/main.lua"));
    auto files = CacheFiles();
    // One lookup opens both bundles, although bundle 9 alone answers it, and each has its own
    // cache file.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string().size(), 34u) << "32 hex digits and \"._\"";
    CodeManager::CloseScriptBundles();
    EXPECT_TRUE(CacheFiles().empty());

    // This name has the form of a cache file but no reader has it open, as if left by an earlier
    // run.
    root.Write("cache/0123456789abcdef0123456789abcdef._", "stale");
    root.Write("cache/keep.txt", "not ours");
    ASSERT_TRUE(Script("game/main.lua"));  // two live cache files again
    auto* go = engine::GameObject::Create("code");
    go->AddComponent<CodeManager>();
    // The sweep has run after this frame. It removes "._" files that no open reader uses and
    // leaves other names alone.
    StepFrames(1);
    EXPECT_FALSE(fs::exists(root.path() / "cache/0123456789abcdef0123456789abcdef._"));
    EXPECT_TRUE(fs::exists(root.path() / "cache/keep.txt"));
    EXPECT_EQ(CacheFiles().size(), 2u) << "open readers keep their files";
    EXPECT_EQ(Script("game/main.lua"), "return 'nine'");
}

// The cache folder cannot be written: every bundle is skipped with an error, the lookup neither
// throws nor leaves a half-built list, and the run goes on without script bundles.
TEST_F(ScriptSourcesTest, CacheFileThatCannotBeWrittenSkipsItsBundle) {
    PackScripts();
    LaunchManager();
    // Must come before the first lookup, since that is what writes the cache files; a plain file
    // of this name keeps the folder from being created.
    root.Write("cache", "a file where the cache folder should be");
    qmtest::LogCapture log;
    std::optional<std::string> found;
    EXPECT_NO_THROW(found = Script("game/main.lua"));
    EXPECT_EQ(found, std::nullopt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[CodeManager] cannot write script bundle cache"));
    // The list is built but empty, not null: the failure is settled, and the next lookup finds
    // nothing without throwing.
    ASSERT_TRUE(CodeManager::luaScriptBundleStack());
    EXPECT_TRUE(CodeManager::luaScriptBundleStack()->empty());
    EXPECT_NO_THROW(found = Script("game/only3.lua"));
    EXPECT_EQ(found, std::nullopt);
}

}  // namespace
