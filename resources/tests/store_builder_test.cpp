/*
 * Checks that the store builder turns a JSON description and a source folder into manifests and
 * bundles the runtime classes can load, and that a refused build leaves the disk as it was. Tests
 * write sources under src, build from a JSON value, a description file or a whole project, and
 * read the results back through ResourcesManifest, AssetBundle or CdbReader. The refusal tests
 * fill the output folder first, take a snapshot, run the build and compare, so that order has to
 * be kept.
 */
#include "resources/store_builder.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "engine/assets/asset_bundle.h"
#include "host/file_helper.h"
#include "host/lzma_tools.h"
#include "resources/tests/store_fixture.h"

namespace {

using QM::ABTools::ResourcesManifest;

class StoreBuilderTest : public qmtest::StoreTest {};

TEST_F(StoreBuilderTest, ManifestsItWritesLoadWithSizesHashesAndVariants) {
    WriteSource("Assets/Res/UI/Panel.prefab", R"({"name":"panel"})");
    WriteSource("Assets/Res/UI/icon.png", R"({"width":2,"height":2})");
    WriteSource("Assets/Res/Common/shared.txt", "shared");
    WriteSource("Assets/Res/Scenes/Town.scene", R"({"objects":[]})");
    WriteSource("Assets/Res/Video/intro.mp4", "raw video bytes");
    WriteSource("Assets/Res/HD/big.txt", "hd only");
    // One description covers the bundle kinds: ui.ab mixes a folder with a single scene file and
    // has a dependency, a compressed copy and a DLC tag; hd.ab belongs to one variant only;
    // intro.mp4 names an origin file and no assets.
    Pack({{"main",
           {{"version", 12},
            {"variants", {"HD", "SD"}},
            {"defaultDlc", {{{"Key", 16777216}, {"Value", "a"}}}},
            {"bundles",
             {{{"name", "common.ab"}, {"assets", {"Assets/Res/Common"}}, {"tag", "common"}},
              {{"name", "ui.ab"},
               {"assets", {"Assets/Res/UI", "Assets/Res/Scenes/Town.scene"}},
               {"deps", {"common.ab"}},
               {"compress", true},
               {"dlcType", 16777216},
               {"dlcTag", "a"}},
              {{"name", "hd.ab"}, {"assets", {"Assets/Res/HD"}}, {"variants", {"HD"}}},
              {{"name", "intro.mp4"}, {"origin", "Assets/Res/Video/intro.mp4"}}}}}}});

    ResourcesManifest hd, sd;
    // Each variant gets its own manifest, with the variant name put straight after "MainRes.cfg".
    ASSERT_TRUE(hd.Load(Packed() + "/MainRes.cfgHD"));
    ASSERT_TRUE(sd.Load(Packed() + "/MainRes.cfgSD"));
    EXPECT_EQ(hd.Data.Version, 12u);
    EXPECT_TRUE(hd.Find("hd.ab"));
    EXPECT_FALSE(sd.Find("hd.ab")) << "variant-only bundles stay out of other variants";
    EXPECT_EQ(hd.GetAssetBundleName("assets/res/ui/panel.prefab"), "ui.ab") << "asset names lower-cased";
    // The level name keeps its capital although the scene's path is stored in lower case, as the
    // bundle's scene list below shows.
    EXPECT_EQ(hd.GetAssetBundleNameBySceneLevelName("Town"), "ui.ab");
    EXPECT_EQ(hd.GetAssetNameByOriginAsset("assets/res/video/intro.mp4"), "intro.mp4");
    EXPECT_EQ(*hd.GetAllDependencies("ui.ab"), std::vector<std::string>{"common.ab"});
    EXPECT_EQ(*hd.Data.DefaultDlc.Find(16777216), "a");

    const auto* ui = hd.Find("ui.ab");
    ASSERT_TRUE(ui);
    auto file = Packed() + "/ui.ab";
    // Size and Hash describe the plain bundle, while CompressSize describes the ".7z" copy beside
    // it. Mixing them up would break checks on one file or the other.
    EXPECT_EQ(ui->Size, static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_EQ(ui->Hash, QM::FileHelper::GetFileMd5Hash(file));
    // The hash is stored in lower-case hex, so it can be compared as plain text with a computed
    // one.
    EXPECT_EQ(*ui->Hash, engine::ToLowerAscii(*ui->Hash));
    EXPECT_TRUE(ui->IsCompress);
    EXPECT_EQ(ui->CompressSize, static_cast<std::int64_t>(std::filesystem::file_size(file + ".7z")));
    std::vector<std::uint8_t> unpacked;
    // Despite its ".7z" ending the copy is read by the LZMA tools; unpacked, it must have the
    // length given by Size.
    ASSERT_TRUE(QM::LZMAtools::DecompressLMZAFileToByteArray(file + ".7z", unpacked));
    EXPECT_EQ(static_cast<std::int64_t>(unpacked.size()), ui->Size);
    // An origin file is copied byte for byte under the bundle's name, not wrapped in a bundle.
    EXPECT_EQ(root.Read("streaming/AssetBundle/intro.mp4"), "raw video bytes");

    auto bundle = engine::AssetBundle::LoadFromFile(file);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->LoadAsset<engine::Sprite>("assets/res/ui/icon.png"));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"assets/res/scenes/town.scene"});
    bundle->Unload(true);
}

TEST_F(StoreBuilderTest, ScriptBundlesAreConstantDatabasesInsideBundles) {
    WriteSource("lua9/game/main.lua", "print('nine')");
    // All 126 key bytes are the same, so the expected bytes below do not depend on which key
    // position meets which script byte.
    WriteSource("keys/scramble.key", std::string(126, 'k'));
    Pack({{"scrambleKey", "keys/scramble.key"},
          {"sub",
           {{"version", 3},
            {"scripts",
             {{{"bundle", "script9.ab"}, {"index", 9}, {"folder", "lua9"}, {"scramble", true}}}}}}});
    ResourcesManifest sub;
    ASSERT_TRUE(sub.Load(Packed() + "/SubRes.cfg"));
    EXPECT_EQ(sub.Data.Version, 3u);
    // The asset name inside the bundle follows from the index, 9 giving script9.bytes; the
    // bundle's own name comes from the description.
    EXPECT_EQ(sub.GetAssetBundleName("assets/tovel/script/script9.bytes"), "script9.ab");
    auto bundle = engine::AssetBundle::LoadFromFile(Packed() + "/script9.ab");
    ASSERT_TRUE(bundle);
    auto db = bundle->LoadAsset<engine::TextAsset>("assets/tovel/script/script9.bytes");
    ASSERT_TRUE(db);
    // CdbReader opens a file by path, so the database held in the text asset is written to disk
    // first.
    auto path = root.Write("db.cdb", db->text()).string();
    QM::CdbReader reader(path);
    // Keys are paths relative to the script folder: "game/main.lua", without the leading "lua9/".
    auto data = reader.Find(std::string_view("game/main.lua"));
    ASSERT_TRUE(data);
    std::string expected = "print('nine')";
    // Scrambling is a byte-wise XOR with the key: 'p' (0x70) with 'k' (0x6B) is stored as 0x1B. A
    // second XOR with the same key gives the plain byte back.
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>(expected[i] ^ 'k');
    EXPECT_EQ(std::string(data->begin(), data->end()), expected);
    bundle->Unload(true);
}

TEST_F(StoreBuilderTest, BadDescriptionsFailWithAMessage) {
    WriteSource("a.txt", "a");
    std::string error;
    auto src = (root.path() / "src").string();
    // A listed asset that is neither a file nor a folder in the source fails the build; it is not
    // skipped.
    EXPECT_FALSE(QM::ABTools::StoreBuilder::Build(
        src, {{"main", {{"bundles", {{{"name", "x.ab"}, {"assets", {"missing"}}}}}}}}, Packed(), &error));
    EXPECT_NE(error.find("no such asset: missing"), std::string::npos) << error;
    // A bundle name is used as a file name in the output, so one with ".." would be written
    // outside that folder.
    EXPECT_FALSE(QM::ABTools::StoreBuilder::Build(
        src, {{"main", {{"bundles", {{{"name", "../x.ab"}, {"assets", {"a.txt"}}}}}}}}, Packed(), &error));
    EXPECT_NE(error.find("bad bundle name"), std::string::npos) << error;
    // Scrambling is asked for without any scrambleKey, and the error states the key length that is
    // needed.
    EXPECT_FALSE(QM::ABTools::StoreBuilder::Build(
        src,
        {{"sub", {{"scripts", {{{"bundle", "s.ab"}, {"index", 1}, {"folder", "."}, {"scramble", true}}}}}}},
        Packed(), &error));
    EXPECT_NE(error.find("126-byte"), std::string::npos) << error;
}

}  // namespace

namespace {

TEST_F(StoreBuilderTest, ProjectsWriteEveryOutputWithDownloadNames) {
    WriteSource("package/config", "{}");
    WriteSource("v2/Assets/Res/a.txt", "a");
    // The first output copies a folder and puts its store in a subfolder of the copy. The second
    // takes its sources from v2 instead of the project folder and asks for download names.
    WriteSource("pack.json", R"({"outputs": [
        {"folder": "package", "copy": "package", "store": "AssetBundle",
         "description": {"main": {"version": 1}}},
        {"folder": "server", "source": "v2", "downloadNames": {"platform": "Android", "tag": "t1"},
         "description": {"main": {"version": 12, "variants": ["HD"],
                                  "bundles": [{"name": "a.ab", "assets": ["Assets/Res/a.txt"]}]},
                         "sub": {"version": 3}}}]})");
    std::string error;
    auto out = (root.path() / "out").string();
    ASSERT_TRUE(QM::ABTools::StoreBuilder::BuildProject(Source(""), out, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(out + "/package/config"));
    EXPECT_TRUE(std::filesystem::exists(out + "/package/AssetBundle/MainRes.cfg"));
    ResourcesManifest named;
    // The download name adds platform, tag, variant and version in that order; the sub manifest
    // below has no variant, so its name goes from the tag straight to the version.
    ASSERT_TRUE(named.Load(out + "/server/MainRes.cfg-Android-t1-HD-12"));
    EXPECT_TRUE(named.Find("a.ab"));
    EXPECT_TRUE(std::filesystem::exists(out + "/server/SubRes.cfg-Android-t1-3"));
    // A folder without a project file fails, and the error names the file that was looked for.
    EXPECT_FALSE(QM::ABTools::StoreBuilder::BuildProject(Source("missing"), out, &error));
    EXPECT_NE(error.find("pack.json"), std::string::npos);
}

}  // namespace

namespace {

using Json = nlohmann::json;
using QM::ABTools::ResourcesManifest;

// Descriptions that would give a broken store or lose a setting: each is refused with an error
// naming the description file and the key, and the output keeps what it held.
struct RefusalCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    const char* description;  // JSON
    const char* expected;     // part of the error, after "<file>: "
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// StoreTest already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class StoreRefusalTest : public qmtest::StoreTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StoreRefusalTest, IsRefusedNamingTheFileAndKey) {
    // These sources exist for every case, so a refusal comes from the description and not from a
    // file the test forgot to write.
    WriteSource("Assets/Res/a.txt", "a");
    WriteSource("Assets/Res/b.txt", "b");
    WriteSource("lua/x.lua", "return 1");
    WriteSource("keys/k.key", std::string(126, 'k'));
    const std::string file = (root.path() / "desc.json").string();
    root.Write("desc.json", GetParam().description);
    const std::string out = (root.path() / "out").string();
    // A good store goes into the output first, so that a refused build has something it could
    // damage.
    Pack({{"main", {{"bundles", {{{"name", "old.ab"}, {"assets", {"Assets/Res/a.txt"}}}}}}}}, out);
    const auto before = qmtest::TreeSnapshot(out);
    std::string error;
    EXPECT_FALSE(QM::ABTools::StoreBuilder::BuildFromFile(Source(""), file, out, &error));
    // rfind from position 0 is a starts-with test: the message must begin with the description's
    // path, not merely contain it.
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(out + "/old.ab")) << "the old output stays whole";
    EXPECT_EQ(qmtest::TreeSnapshot(out), before);
    // The new store is put together in a folder beside the output; a refused build must not leave
    // that folder behind.
    EXPECT_FALSE(std::filesystem::exists(out + ".qm-pack-new"));
}

// Indexes in the messages count from 0, so bundles[1] is the second entry. Some names clash only
// indirectly: "compress" on a.ab also writes a.ab.7z, MainRes.cfgHD is a manifest name because the
// variant HD is declared, and ".QM-pack-output" matches the record's name although the case
// differs. In TypeErrorMidBuild the first bundle is good, so the error shows up only at the
// second.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, StoreRefusalTest,
    ::testing::Values(
        RefusalCase{"TwoBundlesOfOneName",
                    R"({"main": {"bundles": [{"name": "a.ab", "assets": ["Assets/Res/a.txt"]},
                                             {"name": "a.ab", "assets": ["Assets/Res/b.txt"]}]}})",
                    "main.bundles[1]: \"a.ab\" is written twice (also by main.bundles[0])"},
        RefusalCase{"BundleAndScriptBundleOfOneName",
                    R"({"main": {"bundles": [{"name": "s.ab", "assets": ["Assets/Res/a.txt"]}]},
                        "sub": {"scripts": [{"bundle": "s.ab", "index": 9, "folder": "lua"}]}})",
                    "sub.scripts[0]: \"s.ab\" is written twice (also by main.bundles[0])"},
        RefusalCase{"CompressedCopyOverAnotherBundle",
                    R"({"main": {"bundles": [{"name": "a.ab", "assets": ["Assets/Res/a.txt"], "compress": true},
                                             {"name": "a.ab.7z", "assets": ["Assets/Res/b.txt"]}]}})",
                    "main.bundles[1]: \"a.ab.7z\" is written twice"},
        RefusalCase{"BundleNamedLikeAManifest",
                    R"({"main": {"variants": ["HD"], "bundles": [{"name": "MainRes.cfgHD", "assets": ["Assets/Res/a.txt"]}]}})",
                    "main.bundles[0]: bundle \"MainRes.cfgHD\" is named like a manifest"},
        RefusalCase{"BundleNamedLikeTheRecordOfTheOutput",
                    R"({"main": {"bundles": [{"name": ".QM-pack-output", "assets": ["Assets/Res/a.txt"]}]}})",
                    "main.bundles[0]: bundle \".QM-pack-output\" is named like qm-pack's record of its output"},
        RefusalCase{"NoOutputs", R"({"scrambleKey": "keys/k.key"})", "top level: describes no output"},
        RefusalCase{"MisspeltKey",
                    R"({"main": {"bundles": [{"name": "a.ab", "asets": ["Assets/Res/a.txt"]}]}})",
                    "main.bundles[0].asets: unknown key"},
        RefusalCase{"MisspeltTopKey", R"({"mian": {"version": 1}})", "mian: unknown key"},
        RefusalCase{"TypeErrorMidBuild",
                    R"({"main": {"bundles": [{"name": "a.ab", "assets": ["Assets/Res/a.txt"]},
                                             {"name": 5, "assets": ["Assets/Res/b.txt"]}]}})",
                    "main.bundles[1].name: must be a text, not a number"},
        RefusalCase{"VersionNotAWholeNumber", R"({"main": {"version": -1}})",
                    "main.version: must be a whole number"},
        RefusalCase{"UnsafeVariantName", R"({"main": {"variants": ["../x"]}})",
                    "main.variants[0]: bad variant name \"../x\""},
        RefusalCase{"VariantWithAFolder", R"({"main": {"variants": ["HD/x"]}})",
                    "main.variants[0]: bad variant name"},
        RefusalCase{"ScrambleKeyOutsideTheSource", R"({"scrambleKey": "../k.key", "main": {}})",
                    "scrambleKey: leaves the source folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreBuilderTest, MissingSourceFolderIsNamedByItsPath) {
    std::string error;
    const auto missing = (root.path() / "nothere").string();
    // The description is minimal but has an output, so the missing folder is what gets refused and
    // not an empty description.
    EXPECT_FALSE(QM::ABTools::StoreBuilder::Build(missing, {{"main", Json::object()}}, Packed(), &error));
    EXPECT_NE(error.find("source folder " + missing + " does not exist"), std::string::npos) << error;
}

// A rebuild replaces the output whole: files of the older build go; a rebuild that fails part-way
// (the second bundle has a type error) leaves the old store as it was, manifest and bundles.
TEST_F(StoreBuilderTest, RebuildReplacesTheStoreWholeOrNotAtAll) {
    WriteSource("Assets/Res/a.txt", "a");
    WriteSource("Assets/Res/b.txt", "b");
    const std::string out = (root.path() / "out").string();
    Pack({{"main", {{"version", 1}, {"bundles", {{{"name", "old.ab"}, {"assets", {"Assets/Res/a.txt"}}}}}}}}, out);
    Pack({{"main", {{"version", 2}, {"bundles", {{{"name", "new.ab"}, {"assets", {"Assets/Res/a.txt"}}}}}}}}, out);
    EXPECT_FALSE(std::filesystem::exists(out + "/old.ab")) << "nothing of the older build stays";
    ResourcesManifest m;
    ASSERT_TRUE(m.Load(out + "/MainRes.cfg"));
    EXPECT_EQ(m.Data.Version, 2u);
    // The write time also catches a bundle that was rewritten with the same content, which
    // comparing bytes would miss.
    const auto before = std::filesystem::last_write_time(out + "/new.ab");

    std::string error;
    // The first bundle is valid and would put b.txt into new.ab; the second gives "assets" as a
    // text where an array is needed. Version 3 must therefore never reach the output.
    Json broken = {{"main",
                    {{"version", 3},
                     {"bundles",
                      {{{"name", "new.ab"}, {"assets", {"Assets/Res/b.txt"}}},
                       {{"name", "c.ab"}, {"assets", "Assets/Res/b.txt"}}}}}}};
    EXPECT_FALSE(QM::ABTools::StoreBuilder::Build(Source(""), broken, out, &error));
    EXPECT_NE(error.find("main.bundles[1].assets: must be an array"), std::string::npos) << error;
    // The manifest is loaded again into the same object. A failed load keeps the old Data, so
    // without this assertion the version check could pass on the 2 read earlier.
    ASSERT_TRUE(m.Load(out + "/MainRes.cfg"));
    EXPECT_EQ(m.Data.Version, 2u) << "the old manifest stays";
    EXPECT_EQ(std::filesystem::last_write_time(out + "/new.ab"), before) << "the old bundle stays";
    EXPECT_FALSE(std::filesystem::exists(out + "/c.ab"));
    EXPECT_FALSE(std::filesystem::exists(out + ".qm-pack-new"));

    // A temporary folder left by a build that was stopped part-way (it carries the record from
    // its start) is cleared by the next one.
    root.Write("out.qm-pack-new/.qm-pack-output", R"({"writtenBy": "qm-pack", "files": []})");
    root.Write("out.qm-pack-new/stale.ab", "stale");
    Pack({{"main", {{"version", 4}}}}, out);
    EXPECT_FALSE(std::filesystem::exists(out + ".qm-pack-new"));
    EXPECT_FALSE(std::filesystem::exists(out + "/stale.ab"));
    ASSERT_TRUE(m.Load(out + "/MainRes.cfg"));
    EXPECT_EQ(m.Data.Version, 4u);
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// What the output folder holds before a build: the build writes only into a folder that is
// missing, empty or wholly its own (every entry listed in the record an earlier build left);
// anything else is refused with a message naming a foreign entry, and nothing is changed: the
// folder, the work folders beside it and what a link points at.
struct OutputCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; the folder and
    // the way to make an earlier output are passed in as arguments.
    void (*arrange)(const qmtest::TempDir& root, const std::function<void()>& packOld);
    const char* refusal;  // part of the error; null when the build must succeed
};
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreOutputTest : public qmtest::StoreTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(StoreOutputTest, OnlyAFolderQmPackWroteIsReplaced) {
    WriteSource("Assets/Res/a.txt", "a");
    WriteSource("package/config", "{}");
    // The store goes into package/AssetBundle, so the output has nested folders and the record has
    // to cover paths inside them.
    WriteSource("pack.json", R"({"outputs": [
        {"folder": "package", "copy": "package", "store": "AssetBundle",
         "description": {"main": {"version": 2, "bundles": [{"name": "new.ab", "assets": ["Assets/Res/a.txt"]}]}}}]})");
    const std::string out = (root.path() / "out").string();
    // Makes an earlier output with old.ab in it. ASSERT_TRUE leaves only this lambda when it
    // fails; the test body goes on.
    auto packOld = [&] {
        std::string error;
        ASSERT_TRUE(QM::ABTools::StoreBuilder::Build(
            Source(""), {{"main", {{"bundles", {{{"name", "old.ab"}, {"assets", {"Assets/Res/a.txt"}}}}}}}}, out,
            &error))
            << error;
    };
    GetParam().arrange(root, packOld);
    // Taken after the folder is arranged and before the build. It covers the whole root except the
    // sources, so it also sees the work folders beside the output and the folder a link points at.
    const auto before = qmtest::TreeSnapshot(root.path(), {"src"});
    std::string error;
    const bool built = QM::ABTools::StoreBuilder::BuildProject(Source(""), out, &error);
    // A null refusal marks the cases that must build; they return here and never reach the refusal
    // checks below.
    if (!GetParam().refusal) {
        ASSERT_TRUE(built) << error;
        EXPECT_TRUE(fs::exists(out + "/package/AssetBundle/new.ab"));
        EXPECT_FALSE(fs::exists(out + "/old.ab")) << "the older build's files go";
        // The new output is again one a later build may replace.
        ASSERT_TRUE(QM::ABTools::StoreBuilder::BuildProject(Source(""), out, &error)) << error;
        return;
    }
    EXPECT_FALSE(built);
    EXPECT_NE(error.find(GetParam().refusal), std::string::npos) << error;
    EXPECT_EQ(qmtest::TreeSnapshot(root.path(), {"src"}), before) << "a refused build changes nothing";
}

// The first three cases may be replaced: a missing folder, an empty one and an untouched earlier
// output. Each of the others has one thing qm-pack did not write, or something in the way that is
// not a folder of its own, and must be refused.
INSTANTIATE_TEST_SUITE_P(
    Folders, StoreOutputTest,
    ::testing::Values(
        OutputCase{"Missing", [](const qmtest::TempDir&, const std::function<void()>&) {}, nullptr},
        OutputCase{"Empty", [](const qmtest::TempDir& root, const std::function<void()>&) {
                       fs::create_directories(root.path() / "out");
                   }, nullptr},
        OutputCase{"EarlierOutput", [](const qmtest::TempDir&, const std::function<void()>& packOld) { packOld(); },
                   nullptr},
        OutputCase{"NotesAndASavedGame",
                   [](const qmtest::TempDir& root, const std::function<void()>&) {
                       // No record at all: whatever the folder holds counts as foreign, at the top
                       // and in subfolders.
                       root.Write("out/notes.txt", "my notes");
                       root.Write("out/saves/slot1.sav", "level 40");
                   },
                   "which qm-pack did not write; nothing was changed"},
        OutputCase{"EarlierOutputWithAFileAdded",
                   [](const qmtest::TempDir& root, const std::function<void()>& packOld) {
                       // A single unlisted file is enough to refuse the whole folder, even though
                       // the rest is an earlier output that could be replaced.
                       packOld();
                       root.Write("out/notes.txt", "my notes");
                   },
                   "holds \"notes.txt\", which qm-pack did not write; nothing was changed"},
        OutputCase{"EarlierOutputWithAFileAddedInItsFolder",
                   [](const qmtest::TempDir& root, const std::function<void()>&) {
                       // packOld writes its files flat, so the project is built here instead to
                       // get a package folder. The added file is inside a folder qm-pack made, so
                       // the check has to go down to single files.
                       std::string error;
                       ASSERT_TRUE(QM::ABTools::StoreBuilder::BuildProject((root.path() / "src").string(),
                                                                          (root.path() / "out").string(), &error))
                           << error;
                       root.Write("out/package/notes.txt", "my notes");
                   },
                   "holds \"package/notes.txt\""},
        OutputCase{"RecordOfAnotherWriter",
                   [](const qmtest::TempDir& root, const std::function<void()>&) {
                       // The record lists notes.txt, but its "writtenBy" is someone else, so the
                       // list does not make the file qm-pack's own.
                       root.Write("out/.qm-pack-output", R"({"writtenBy": "someone", "files": ["notes.txt"]})");
                       root.Write("out/notes.txt", "my notes");
                   },
                   "holds \"notes.txt\""},
        OutputCase{"LinkToAFolder",
                   [](const qmtest::TempDir& root, const std::function<void()>&) {
                       // The link is refused for being a link, before it matters what its target
                       // holds; the snapshot also proves that the target was left alone.
                       root.Write("elsewhere/notes.txt", "my notes");
                       fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "out");
                   },
                   "is a symbolic link: name the folder itself"},
        OutputCase{"APlainFile",
                   [](const qmtest::TempDir& root, const std::function<void()>&) { root.Write("out", "text"); },
                   "exists and is not a folder"},
        OutputCase{"AForeignFolderWhereTheWorkFolderGoes",
                   [](const qmtest::TempDir& root, const std::function<void()>& packOld) {
                       // The output itself could be replaced here, so only the work folder can
                       // cause the refusal: it holds a file but no record.
                       packOld();
                       root.Write("out.qm-pack-new/notes.txt", "my notes");
                   },
                   "out.qm-pack-new is in the way of qm-pack's work folder and qm-pack did not write it"},
        OutputCase{"AForeignFolderWhereTheOldOutputGoes",
                   [](const qmtest::TempDir& root, const std::function<void()>&) {
                       // There is no output folder in this case, so nothing would have to be moved
                       // aside, yet the foreign folder at that place is still refused.
                       root.Write("out.qm-pack-old/notes.txt", "my notes");
                   },
                   "out.qm-pack-old is in the way"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
