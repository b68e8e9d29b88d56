#include "resources/store_builder.h"

#include <filesystem>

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
    ASSERT_TRUE(hd.Load(Packed() + "/MainRes.cfgHD"));
    ASSERT_TRUE(sd.Load(Packed() + "/MainRes.cfgSD"));
    EXPECT_EQ(hd.Data.Version, 12u);
    EXPECT_TRUE(hd.Find("hd.ab"));
    EXPECT_FALSE(sd.Find("hd.ab")) << "variant-only bundles stay out of other variants";
    EXPECT_EQ(hd.GetAssetBundleName("assets/res/ui/panel.prefab"), "ui.ab") << "asset names lower-cased";
    EXPECT_EQ(hd.GetAssetBundleNameBySceneLevelName("Town"), "ui.ab");
    EXPECT_EQ(hd.GetAssetNameByOriginAsset("assets/res/video/intro.mp4"), "intro.mp4");
    EXPECT_EQ(*hd.GetAllDependencies("ui.ab"), std::vector<std::string>{"common.ab"});
    EXPECT_EQ(*hd.Data.DefaultDlc.Find(16777216), "a");

    const auto* ui = hd.Find("ui.ab");
    ASSERT_TRUE(ui);
    auto file = Packed() + "/ui.ab";
    EXPECT_EQ(ui->Size, static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_EQ(ui->Hash, QM::FileHelper::GetFileMd5Hash(file));
    EXPECT_EQ(*ui->Hash, engine::ToLowerAscii(*ui->Hash));
    EXPECT_TRUE(ui->IsCompress);
    EXPECT_EQ(ui->CompressSize, static_cast<std::int64_t>(std::filesystem::file_size(file + ".7z")));
    std::vector<std::uint8_t> unpacked;
    ASSERT_TRUE(QM::LZMAtools::DecompressLMZAFileToByteArray(file + ".7z", unpacked));
    EXPECT_EQ(static_cast<std::int64_t>(unpacked.size()), ui->Size);
    EXPECT_EQ(root.Read("streaming/AssetBundle/intro.mp4"), "raw video bytes");

    auto bundle = engine::AssetBundle::LoadFromFile(file);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->LoadAsset<engine::Sprite>("assets/res/ui/icon.png"));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"assets/res/scenes/town.scene"});
    bundle->Unload(true);
}

TEST_F(StoreBuilderTest, ScriptBundlesAreConstantDatabasesInsideBundles) {
    WriteSource("lua9/game/main.lua", "print('nine')");
    WriteSource("keys/scramble.key", std::string(126, 'k'));
    Pack({{"scrambleKey", "keys/scramble.key"},
          {"sub",
           {{"version", 3},
            {"scripts",
             {{{"bundle", "script9.ab"}, {"index", 9}, {"folder", "lua9"}, {"scramble", true}}}}}}});
    ResourcesManifest sub;
    ASSERT_TRUE(sub.Load(Packed() + "/SubRes.cfg"));
    EXPECT_EQ(sub.Data.Version, 3u);
    EXPECT_EQ(sub.GetAssetBundleName("assets/tovel/script/script9.bytes"), "script9.ab");
    auto bundle = engine::AssetBundle::LoadFromFile(Packed() + "/script9.ab");
    ASSERT_TRUE(bundle);
    auto db = bundle->LoadAsset<engine::TextAsset>("assets/tovel/script/script9.bytes");
    ASSERT_TRUE(db);
    auto path = root.Write("db.cdb", db->text()).string();
    QM::CdbReader reader(path);
    auto data = reader.Find(std::string_view("game/main.lua"));
    ASSERT_TRUE(data);
    std::string expected = "print('nine')";
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>(expected[i] ^ 'k');
    EXPECT_EQ(std::string(data->begin(), data->end()), expected);
    bundle->Unload(true);
}

TEST_F(StoreBuilderTest, BadDescriptionsFailWithAMessage) {
    WriteSource("a.txt", "a");
    std::string error;
    auto src = (root.path() / "src").string();
    EXPECT_FALSE(QM::ABTools::StoreBuilder::Build(
        src, {{"main", {{"bundles", {{{"name", "x.ab"}, {"assets", {"missing"}}}}}}}}, Packed(), &error));
    EXPECT_NE(error.find("no such asset: missing"), std::string::npos) << error;
    EXPECT_FALSE(QM::ABTools::StoreBuilder::Build(
        src, {{"main", {{"bundles", {{{"name", "../x.ab"}, {"assets", {"a.txt"}}}}}}}}, Packed(), &error));
    EXPECT_NE(error.find("bad bundle name"), std::string::npos) << error;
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
    ASSERT_TRUE(named.Load(out + "/server/MainRes.cfg-Android-t1-HD-12"));
    EXPECT_TRUE(named.Find("a.ab"));
    EXPECT_TRUE(std::filesystem::exists(out + "/server/SubRes.cfg-Android-t1-3"));
    EXPECT_FALSE(QM::ABTools::StoreBuilder::BuildProject(Source("missing"), out, &error));
    EXPECT_NE(error.find("pack.json"), std::string::npos);
}

}  // namespace
