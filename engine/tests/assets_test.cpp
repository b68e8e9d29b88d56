/*
 * Checks asset bundles from writing to unloading, together with the package reader and the
 * built-in resources. The bundle tests write a small sample file into a temporary folder, load it
 * and compare the objects that come out; asynchronous loads move on as frames are stepped. A
 * parameterized test damages the bytes of a valid bundle one way at a time and expects both the
 * index parser and the loader to refuse it. The package and resource roots are static, so the
 * tests that set them replace them again at the end.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/builtin_resources.h"
#include "engine/assets/bundle_file.h"
#include "engine/assets/package_files.h"
#include "engine/loop/routine.h"
#include "engine/loop/time.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using engine::AssetBundle;
using engine::AssetKind;
using engine::BundleFile;
using engine::BundleWriter;

class AssetBundleTest : public qmtest::EngineTest {
  protected:
    // Writes one entry for each of seven kinds and returns the path, so a test can load the file,
    // or load it a second time. The first name is given in mixed case on purpose: the tests expect
    // it back lower-cased.
    std::string WriteSample(const std::string& file = "sample.ab") {
        BundleWriter w;
        w.Add("Assets/Res/Text/Hello.txt", AssetKind::Text, "hello world");
        w.Add("assets/res/ui/panel.prefab", AssetKind::Template, R"({"name":"panel","children":[]})");
        w.Add("assets/res/ui/icon.png", AssetKind::Sprite, R"({"width":64,"height":32})");
        w.Add("assets/res/env/cube.exr", AssetKind::Texture, R"({"width":8,"height":8})");
        w.Add("assets/res/mat/stone.mat", AssetKind::Material,
              R"({"shader":"k7/stone","properties":{"_Gloss":0.5}})");
        w.Add("assets/res/font/main.ttf", AssetKind::Font, R"({"referenceSize":20})");
        w.Add("assets/res/scenes/town.scene", AssetKind::Scene, R"({"objects":[]})");
        auto path = (dir.path() / file).string();
        w.Write(path);
        return path;
    }

    qmtest::TempDir dir;
};

TEST_F(AssetBundleTest, TypedLoadsReturnTheStoredObjects) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    auto text = bundle->LoadAsset<engine::TextAsset>("assets/res/text/hello.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "hello world");
    EXPECT_EQ(text->name(), "hello");
    // Compares the pointers, so a second load has to return the object already decoded and not an
    // equal copy.
    EXPECT_EQ(bundle->LoadAsset("ASSETS/RES/TEXT/HELLO.TXT"), text)
        << "names match lower-cased, decoded once";

    auto tmpl = bundle->LoadAsset<engine::TemplateAsset>("assets/res/ui/panel.prefab");
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(tmpl->tree()["name"], "panel");

    // An image imported as a sprite: its main object is the texture; a typed load gives the sprite.
    auto main = bundle->LoadAsset("assets/res/ui/icon.png");
    ASSERT_TRUE(main);
    EXPECT_NE(dynamic_cast<engine::Texture*>(main.get()), nullptr);
    auto sprite = bundle->LoadAsset<engine::Sprite>("assets/res/ui/icon.png");
    ASSERT_TRUE(sprite);
    // The sprite refers to the very texture that the untyped load returned.
    EXPECT_EQ(sprite->texture(), main);
    EXPECT_EQ(sprite->rect().width, 64);
    EXPECT_FALSE(bundle->LoadAsset<engine::Sprite>("assets/res/env/cube.exr"))
        << "a plain texture has no sprite";

    auto mat = bundle->LoadAsset<engine::Material>("assets/res/mat/stone.mat");
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->shader(), "k7/stone");
    auto font = bundle->LoadAsset<engine::FontAsset>("assets/res/font/main.ttf");
    ASSERT_TRUE(font);
    // A character counts as present after it was requested: b is in "abc", z is not.
    font->RequestCharactersInTexture("abc");
    EXPECT_TRUE(font->HasCharacterInTexture(U'b'));
    EXPECT_FALSE(font->HasCharacterInTexture(U'z'));

    // The entry exists, but a template does not become a text asset, so the typed load gives null.
    EXPECT_FALSE(bundle->LoadAsset<engine::TextAsset>("assets/res/ui/panel.prefab")) << "wrong type";
    EXPECT_FALSE(bundle->LoadAsset("assets/res/scenes/town.scene")) << "scenes are not assets";
    EXPECT_FALSE(bundle->LoadAsset("assets/none.txt"));
}

TEST_F(AssetBundleTest, NamesListAssetsAndScenesApart) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    auto names = bundle->GetAllAssetNames();
    // The sample has seven entries; the scene is listed by GetAllScenePaths, which leaves six
    // here.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "assets/res/text/hello.txt");
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"assets/res/scenes/town.scene"});
    ASSERT_TRUE(bundle->FindSceneByLevelName("town"));
    // An asset's file name must not match as a level name, even though hello exists in the bundle.
    EXPECT_FALSE(bundle->FindSceneByLevelName("hello"));
}

TEST_F(AssetBundleTest, AsyncLoadCompletesAfterAFrame) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    auto request = bundle->LoadAssetAsync<engine::TextAsset>("Assets/Res/Text/Hello.txt");
    EXPECT_FALSE(request->isDone());
    // Until the request is done its asset reads as null, so callers have to wait for isDone.
    EXPECT_FALSE(request->asset());
    StepFrames(1);
    ASSERT_TRUE(request->isDone());
    ASSERT_TRUE(request->asset());
    EXPECT_EQ(engine::LoadOperations::PendingCount(), 0u);

    // From here a load takes three frame steps: still pending after two, done after the third. The
    // setting also holds for the missing asset below, hence its three steps.
    engine::LoadOperations::SetFramesToComplete(3);
    auto slow = bundle->LoadAssetAsync("assets/res/ui/panel.prefab");
    StepFrames(1);
    StepFrames(1);
    EXPECT_FALSE(slow->isDone());
    StepFrames(1);
    EXPECT_TRUE(slow->isDone());
    EXPECT_TRUE(slow->asset());

    // An unknown name still yields a request. It completes like the others, with a null asset, so
    // waiting code does not hang.
    auto missing = bundle->LoadAssetAsync("assets/none.txt");
    StepFrames(1);
    StepFrames(1);
    StepFrames(1);
    EXPECT_TRUE(missing->isDone());
    EXPECT_FALSE(missing->asset());
}

// The request is taken by value, so the coroutine keeps its own reference while suspended. The two
// pointers are written after the wait, so what they point to must outlive the routine.
engine::Routine AwaitLoad(std::shared_ptr<engine::AssetBundleRequest> request, int* frame, bool* loaded) {
    co_await request;
    *frame = engine::Time::frameCount();
    *loaded = request->asset() != nullptr;
}

TEST_F(AssetBundleTest, RoutinesAwaitRequestsToTheFrameTheyComplete) {
    auto bundle = AssetBundle::LoadFromFile(WriteSample());
    ASSERT_TRUE(bundle);
    StepFrames(1);
    int started = engine::Time::frameCount(), frame = 0;
    bool loaded = false;
    engine::StartGlobalRoutine(
        AwaitLoad(bundle->LoadAssetAsync("assets/res/ui/panel.prefab"), &frame, &loaded));
    // The routine has stopped at its await, so nothing has been written to frame yet.
    EXPECT_EQ(frame, 0);
    StepFrames(1);
    EXPECT_EQ(frame, started + 1) << "done in the next frame's load pump, resumed in that frame";
    EXPECT_TRUE(loaded);
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysLoadedObjects) {
    auto path = WriteSample();
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    auto kept = bundle->LoadAsset("assets/res/text/hello.txt");
    // Requested before the unload and not yet pumped, so the unload meets a load in flight.
    auto pending = bundle->LoadAssetAsync("assets/res/ui/panel.prefab");
    bundle->Unload(false);
    // Unload(false) closes the bundle for further loads but leaves objects already handed out
    // alive.
    EXPECT_TRUE(engine::IsAlive(kept));
    EXPECT_FALSE(bundle->LoadAsset("assets/res/text/hello.txt"));
    StepFrames(1);
    EXPECT_TRUE(pending->isDone());
    EXPECT_FALSE(pending->asset()) << "a request of an unloaded bundle completes empty";

    auto again = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(again) << "an unloaded file can be loaded again";
    auto destroyed = again->LoadAsset("assets/res/text/hello.txt");
    again->Unload(true);
    // The pointer is still held here, but Unload(true) destroys the object behind it, so IsAlive
    // is the test to use and not a null check.
    EXPECT_FALSE(engine::IsAlive(destroyed));
}

TEST_F(AssetBundleTest, LoadingTheSameFileTwiceFails) {
    // The first bundle stays loaded during the second attempt; after an unload the same path would
    // be accepted.
    auto path = WriteSample();
    auto first = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(first);
    qmtest::LogCapture log;
    EXPECT_FALSE(AssetBundle::LoadFromFile(path));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "already loaded"));
}

TEST_F(AssetBundleTest, PackageReaderServesBundlesAndRejectsEscapingNames) {
    WriteSample("AssetBundle/packed.ab");
    dir.Write("outside.txt", "secret");
    engine::PackageFiles::SetRoot(dir.str());
    EXPECT_TRUE(engine::PackageFiles::Exists("AssetBundle/packed.ab"));
    auto bundle = AssetBundle::LoadFromPackage("AssetBundle/packed.ab");
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->Contains("assets/res/ui/panel.prefab"));
    // The names cover a parent step, an absolute path, a backslash and an empty name. The
    // backslash one is refused although the same file is found with a forward slash.
    for (const char* bad : {"AssetBundle/../outside.txt", "/etc/passwd", "AssetBundle\\packed.ab", ""})
        EXPECT_FALSE(engine::PackageFiles::Exists(bad)) << bad;
    EXPECT_FALSE(engine::PackageFiles::ReadAllBytes("AssetBundle/../outside.txt"));
    // The same file can be read by its plain name, so the refusal above comes from the form of the
    // name and not from a missing file.
    ASSERT_TRUE(engine::PackageFiles::ReadAllBytes("outside.txt"));
    engine::PackageFiles::SetRoot("");
}

// Damaged bundle files are refused with a reason, never read out of bounds.
struct Damage {
    const char* name;
    std::size_t at;  // byte to overwrite (or truncate to, when truncate is set)
    // Ignored when truncate is set.
    std::uint8_t value;
    bool truncate;
    // Part of the expected error text, matched as a substring.
    const char* reason;
};

class BundleDamageTest : public ::testing::TestWithParam<Damage> {};

// Starts from a valid bundle of two entries and applies one damage, so the reported reason can
// come from that change alone. The same bytes are then written to disk to check that the loader
// refuses them as well.
TEST_P(BundleDamageTest, IsRefused) {
    BundleWriter w;
    w.Add("a.txt", AssetKind::Text, "alpha");
    w.Add("b.txt", AssetKind::Text, "beta");
    auto bytes = w.Serialize();
    // Index: entry "a.txt" at 24: kind, len(2), name(5), offset(8) at 32, size(8) at 40.
    const auto& d = GetParam();
    if (d.truncate)
        bytes.resize(d.at);
    else
        bytes[d.at] = d.value;
    std::vector<engine::BundleEntry> entries;
    std::string error;
    EXPECT_EQ(BundleFile::ParseIndex(bytes, entries, &error), BundleFile::Status::Corrupt);
    EXPECT_NE(error.find(d.reason), std::string::npos) << error;

    qmtest::TempDir tmp;
    auto path = tmp.path() / "bad.ab";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    qmtest::LogCapture log;
    EXPECT_FALSE(AssetBundle::LoadFromFile(path.string()));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unable to open archive file"));
}

// Numbers are little-endian. NameLength sets the high byte of a length of 5, giving 0x4005 =
// 16389. OffsetPastEnd sets the top byte of the offset, while SizePastEnd turns size 5 into 255,
// more than the file holds. Both index entries take 24 bytes (1 + 2 + 5 + 8 + 8) from byte 24, so
// the index ends at 72: cutting at 75 keeps it whole but loses entry data.
INSTANTIATE_TEST_SUITE_P(
    Cases, BundleDamageTest,
    ::testing::Values(Damage{"Magic", 0, 'X', false, "magic"}, Damage{"Format", 4, 9, false, "format"},
                      Damage{"Count", 8, 200, false, "entry count"},
                      Damage{"IndexSize", 23, 0x7f, false, "index"},
                      Damage{"Kind", 24, 0, false, "unknown kind"},
                      Damage{"NameLength", 26, 0x40, false, "name length"},
                      Damage{"OffsetPastEnd", 39, 0x01, false, "outside the file"},
                      Damage{"SizePastEnd", 40, 0xff, false, "outside the file"},
                      Damage{"Truncated", 75, 0, true, "outside the file"},
                      Damage{"ShortHeader", 10, 0, true, "shorter than the bundle header"}),
    [](const auto& info) { return std::string(info.param.name); });

// Missing has its own status, so a caller can tell an absent file from a damaged one. The error
// pointer may be null.
TEST(BundleFileTest, MissingFileIsNotCorrupt) {
    std::vector<engine::BundleEntry> entries;
    EXPECT_EQ(BundleFile::ReadIndex("/nonexistent/x.ab", entries, nullptr), BundleFile::Status::Missing);
}

// Paths are relative to the root and leave out the extension; the requested type decides what
// comes back. The png loads as a sprite, while asking for a font at the prefab's path gives null.
TEST(BuiltinResourcesTest, LoadsByPathWithoutExtension) {
    qmtest::TempDir dir;
    dir.Write("Common/prefab/ui_background.prefab", R"({"name":"ui_background"})");
    dir.Write("lua/boot.lua", "function main() end");
    dir.Write("Common/tex/logo.png", R"({"width":4,"height":4})");
    engine::Resources::SetRoot(dir.str());
    auto t = engine::Resources::Load<engine::TemplateAsset>("Common/prefab/ui_background");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tree()["name"], "ui_background");
    EXPECT_EQ(engine::Resources::LoadText("lua/boot"), "function main() end");
    EXPECT_TRUE(engine::Resources::Load<engine::Sprite>("Common/tex/logo"));
    EXPECT_FALSE(engine::Resources::Load("Common/prefab/none"));
    EXPECT_FALSE(engine::Resources::Load<engine::FontAsset>("Common/prefab/ui_background"));
    // A path that climbs above the root gives null as well.
    EXPECT_FALSE(engine::Resources::Load("../x"));
    // The root is static and would otherwise still name the temporary folder after it is gone.
    engine::Resources::SetRoot("");
}

}  // namespace
