/*
 * Checks that the resource manifest reads LZMA-packed JSON in both stored dictionary forms,
 * answers lookups from it and writes it back without loss. Each JSON text goes through Pack into
 * LoadByBytes, which fills Data and derives AssetTable and DlcTagTable from it. A load that fails
 * must leave Data alone and IsBuild false, so callers can tell it from a manifest that is merely
 * empty.
 */
#include "resources/resources_manifest.h"

#include <gtest/gtest.h>

#include "host/lzma_tools.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using QM::ABTools::ResourcesManifest;
using QM::ABTools::ResourcesManifestData;

// Views the text as bytes without copying it and returns the compressed bytes as a vector of their
// own, so the view need not outlive the call.
std::vector<std::uint8_t> Pack(std::string_view json) {
    return QM::LZMAtools::CompressByteArrayToLZMAByteArray(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

// The stored form with dictionaries as Key/Value arrays.
constexpr const char* kArrayForm = R"({
  "DependenceDict": [{"Key": "ui.ab", "Value": ["common.ab"]}],
  "Version": 12,
  "AssetBundles": [
    {"Key": "common.ab", "Value": {"Assets": ["assets/res/common/a.prefab", "assets/res/shared.txt"], "Scenes": [],
      "OriginAsset": null, "Size": 100, "CompressSize": 40, "IsCompress": true, "Hash": "ABCDEF", "tag": "common",
      "dlcType": 16777216, "dlcTag": "a"}},
    {"Key": "ui.ab", "Value": {"Assets": ["assets/res/ui/b.prefab", "assets/res/shared.txt"],
      "Scenes": ["Assets/Res/Scenes/Town.scene"], "dlcType": 16777216, "dlcTag": "a"}},
    {"Key": "intro.mp4", "Value": {"OriginAsset": "assets/res/video/intro.mp4", "Size": 7, "dlcType": 5, "dlcTag": "b"}}
  ],
  "Scenes": [{"Key": "Town", "Value": {"SceneLevelName": "Town", "ScenePath": "Assets/Res/Scenes/Town.scene"}},
             {"Key": "Lost", "Value": {"SceneLevelName": "Lost", "ScenePath": "Assets/Res/Scenes/Lost.scene"}}],
  "DefaultDlc": [{"Key": 16777216, "Value": "a"}]
})";

// The same dictionaries as plain objects (text keys only).
constexpr const char* kObjectForm = R"({
  "DependenceDict": {"ui.ab": ["common.ab"]},
  "Version": 12,
  "AssetBundles": {
    "common.ab": {"Assets": ["assets/res/common/a.prefab", "assets/res/shared.txt"], "Scenes": [],
      "OriginAsset": null, "Size": 100, "CompressSize": 40, "IsCompress": true, "Hash": "ABCDEF", "tag": "common",
      "dlcType": 16777216, "dlcTag": "a"},
    "ui.ab": {"Assets": ["assets/res/ui/b.prefab", "assets/res/shared.txt"],
      "Scenes": ["Assets/Res/Scenes/Town.scene"], "dlcType": 16777216, "dlcTag": "a"},
    "intro.mp4": {"OriginAsset": "assets/res/video/intro.mp4", "Size": 7, "dlcType": 5, "dlcTag": "b"}
  },
  "Scenes": {"Town": {"SceneLevelName": "Town", "ScenePath": "Assets/Res/Scenes/Town.scene"},
             "Lost": {"SceneLevelName": "Lost", "ScenePath": "Assets/Res/Scenes/Lost.scene"}},
  "DefaultDlc": [{"Key": 16777216, "Value": "a"}]
})";

// The parameter is the JSON text. Both forms run through the same checks, so they must give the
// same records.
class ManifestFormTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ManifestFormTest, LoadsWithFirstOwnerLookups) {
    // The capture has to exist before the load, because the duplicate warning is logged while the
    // tables are built.
    qmtest::LogCapture log;
    ResourcesManifest m;
    ASSERT_TRUE(m.LoadByBytes(Pack(GetParam())));
    EXPECT_TRUE(m.IsBuild);
    EXPECT_EQ(m.Data.Version, 12u);
    EXPECT_EQ(m.GetAssetBundleName("assets/res/shared.txt"), "common.ab") << "first in file order owns it";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Asset duplicate name:assets/res/shared.txt, abName:ui.ab, correct:common.ab"));
    EXPECT_EQ(m.GetAssetBundleName("assets/res/ui/b.prefab"), "ui.ab");
    EXPECT_EQ(m.GetAssetBundleName("Assets/Res/UI/b.prefab"), std::nullopt) << "lookups keep the case given";
    // The lookup takes two steps: "Town" gives the path Assets/Res/Scenes/Town.scene, and the
    // bundle listing that path is the answer. "Lost" fails at the second step.
    EXPECT_EQ(m.GetAssetBundleNameBySceneLevelName("Town"), "ui.ab");
    EXPECT_EQ(m.GetAssetBundleNameBySceneLevelName("Lost"), std::nullopt) << "scene path in no bundle";
    // A raw file lists no assets; its OriginAsset path leads back to the bundle name.
    EXPECT_EQ(m.GetAssetNameByOriginAsset("assets/res/video/intro.mp4"), "intro.mp4");
    ASSERT_TRUE(m.GetAllDependencies("ui.ab"));
    EXPECT_EQ(*m.GetAllDependencies("ui.ab"), std::vector<std::string>{"common.ab"});
    EXPECT_EQ(m.GetAssetBundleSize("common.ab"), 100);
    EXPECT_EQ(m.GetAssetBundleCompressSize("common.ab"), 40);
    // An unknown bundle gives 0, the same as a known one without a Size, so a size of 0 does not
    // tell whether the bundle exists.
    EXPECT_EQ(m.GetAssetBundleSize("none.ab"), 0);
    // 0x1000000 is the 16777216 of the JSON. Two bundles carry that type with tag "a", yet the tag
    // is listed once.
    ASSERT_TRUE(m.GetDlcTagList(0x1000000));
    EXPECT_EQ(*m.GetDlcTagList(0x1000000), std::vector<std::string>{"a"}) << "tags are distinct";
    EXPECT_TRUE(m.CheckDlcTagValid(0x1000000, "a"));
    EXPECT_FALSE(m.CheckDlcTagValid(0x1000000, ""));
    // A tag counts only under its own type: "a" exists, but type 7 has no list.
    EXPECT_FALSE(m.CheckDlcTagValid(7, "a"));
    const auto* ui = m.Find("ui.ab");
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->Size, 0) << "missing keys take defaults";
    EXPECT_FALSE(ui->tag.has_value());
    EXPECT_EQ(m.Data.DefaultDlc.Find(0x1000000) ? *m.Data.DefaultDlc.Find(0x1000000) : "", "a");
    std::map<std::string, bool> whitelist;
    // The map starts empty and ends with three entries, as many as the manifest has bundles.
    m.MarkResWhitelist(whitelist);
    EXPECT_EQ(whitelist.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Forms, ManifestFormTest, ::testing::Values(kArrayForm, kObjectForm),
                         [](const auto& info) {
                             // Relies on the order of the values above: index 0 must stay the
                             // array form.
                             return info.index == 0 ? "KeyValueArrays" : "PlainObjects";
                         });

TEST(ResourcesManifestTest, SaveAndLoadRoundTrip) {
    qmtest::TempDir dir;
    ResourcesManifest a;
    ASSERT_TRUE(a.LoadByBytes(Pack(kArrayForm)));
    auto path = (dir.path() / "MainRes.cfg").string();
    ASSERT_TRUE(a.Save(path));
    ResourcesManifest b;
    ASSERT_TRUE(b.Load(path));
    EXPECT_EQ(a.Data, b.Data);
    // The two tables are not keys of the JSON; loading derives them again, so equality here shows
    // that the saved records are enough to rebuild them.
    EXPECT_EQ(a.AssetTable, b.AssetTable);
    EXPECT_EQ(a.DlcTagTable, b.DlcTagTable);
    // Written with a 256 KiB dictionary; "DefaultDlc" always as a Key/Value array.
    std::vector<std::uint8_t> raw;
    // Unpacks the file without the manifest class, to check the JSON text itself.
    ASSERT_TRUE(QM::LZMAtools::DecompressLMZAFileToByteArray(path, raw));
    std::string json(raw.begin(), raw.end());
    // JSON object keys can only be text, so the numeric keys survive only in the Key/Value form.
    EXPECT_NE(json.find(R"("DefaultDlc":[{"Key":16777216,"Value":"a"}])"), std::string::npos) << json;
    // Position 2 comes right after the opening brace and quote, so this is the first key;
    // alphabetical order would put "AssetBundles" there.
    EXPECT_EQ(json.find("DependenceDict"), 2u) << "keys in record order";
    auto bytes = a.SaveToBytes();
    ASSERT_GE(bytes.size(), 5u);
    // An LZMA header starts with one byte for lc, lp and pb: (2 * 5 + 0) * 9 + 3 = 93 = 0x5D. The
    // next four bytes are the dictionary size, so index 3 is its third byte: 4 * 65536 = 262144.
    EXPECT_EQ(bytes[0], 0x5D);
    EXPECT_EQ(bytes[3], 0x04);  // 262144 little-endian: 00 00 04 00
}

TEST(ResourcesManifestTest, EmptyBundlesBuildEmptyTables) {
    ResourcesManifest m;
    ASSERT_TRUE(m.LoadByBytes(Pack(R"({"Version": 3, "AssetBundles": []})")));
    // Empty tables still count as built; IsBuild, not the table size, tells whether a load worked.
    EXPECT_TRUE(m.IsBuild);
    EXPECT_TRUE(m.AssetTable.empty());
    EXPECT_TRUE(m.DlcTagTable.empty());
}

// Files that must not load: Data stays as it was and IsBuild false.
class BadManifestTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(BadManifestTest, FailsAndKeepsData) {
    qmtest::LogCapture log;
    ResourcesManifest m;
    // A marker value: if a failed load reset or partly filled Data, 77 would be gone.
    m.Data.Version = 77;
    auto [json, expected] = GetParam();
    // "<not lzma>" is a signal and not JSON: it selects three raw bytes that fail at
    // decompression. The other texts are packed properly, so they fail later, at the JSON.
    std::vector<std::uint8_t> bytes =
        std::string_view(json) == "<not lzma>" ? std::vector<std::uint8_t>{1, 2, 3} : Pack(json);
    EXPECT_FALSE(m.LoadByBytes(bytes));
    EXPECT_FALSE(m.IsBuild);
    EXPECT_EQ(m.Data.Version, 77u);
    // An empty expectation means the case does not check the log.
    if (*expected) {
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, expected)) << json;
    }
}

// Version is refused at -1 and at 4294967296, one past the largest 32-bit unsigned value.
// DefaultDlc is refused as a plain object, though the other dictionaries accept that form, and an
// entry without "Key" is an error, while other missing keys take defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadManifestTest,
    ::testing::Values(std::pair{"<not lzma>", ""}, std::pair{"", ""},
                      std::pair{"{not json", "not valid JSON"}, std::pair{"[1,2]", "must be a JSON object"},
                      std::pair{R"({"Version": -1})", "Version"},
                      std::pair{R"({"Version": 4294967296})", "Version"},
                      std::pair{R"({"AssetBundles": [{"Key": "a", "Value": {"Size": -5}}]})", "Size"},
                      std::pair{R"({"AssetBundles": [{"Key": "a", "Value": {"Assets": "x"}}]})", "Assets"},
                      std::pair{R"({"DefaultDlc": {"1": "a"}})", "DefaultDlc"},
                      std::pair{R"({"AssetBundles": [{"Value": {}}]})", "Key"}));

}  // namespace
