/*
 * Checks how bundle names resolve against two folders on disk, a writable one under persistent/
 * and a packed one under streaming/, and what comes back when a file is absent, short or
 * malformed. The cases write files through the fixture's root and then call the static Common
 * functions, so the disk carries the state from step to step. A parameterised suite then passes
 * path-like names to the lookups, a load and a delete, and expects each to refuse them.
 */
#include "resources/common.h"

#include <gtest/gtest.h>

#include "resources/tests/store_fixture.h"
#include "testing/log_capture.h"

namespace {

using QM::ABTools::Common;

class CommonTest : public qmtest::StoreTest {};

TEST_F(CommonTest, WritableCopyWinsAndSizesDecidePresence) {
    root.Write("streaming/AssetBundle/a.ab", "packed-bytes");
    root.Write("persistent/AssetBundle/a.ab", "12345");
    root.Write("streaming/AssetBundle/b.ab", "anything");
    EXPECT_EQ(Common::GetFullNameFromSaveOrReadOnly("a.ab"), Common::AB_SAVE_PATH() + "/a.ab");
    EXPECT_EQ(Common::GetFullNameFromSaveOrReadOnly("b.ab"), "AssetBundle/b.ab")
        << "packed names are package-relative";
    EXPECT_EQ(Common::GetFullNameFromSaveOrReadOnly("c.ab"), std::nullopt);
    // The writable a.ab holds 5 bytes, so 5 matches and 6 does not, even though a packed a.ab
    // exists too. For b.ab, found in the package alone, 999 is accepted although the file holds 8
    // bytes.
    EXPECT_TRUE(Common::IsFileMatchInSaveOrReadOnly("a.ab", 5));
    EXPECT_FALSE(Common::IsFileMatchInSaveOrReadOnly("a.ab", 6)) << "a short writable copy counts as missing";
    EXPECT_TRUE(Common::IsFileMatchInSaveOrReadOnly("b.ab", 999)) << "packed copies are trusted";
    EXPECT_FALSE(Common::IsFileMatchInSaveOrReadOnly("c.ab", 0));
    EXPECT_EQ(Common::GetReadOnlyFullNameInStreamingAsset("b.ab"), Common::AB_READONLY_PATH() + "/b.ab");

    qmtest::LogCapture log;
    Common::DeleteFileInSave("a.ab");
    EXPECT_TRUE(log.Contains("Delete save file:a.ab"));
    EXPECT_FALSE(Common::IsSaveFileExist("a.ab"));
    log.Clear();
    Common::DeleteFileInSave("a.ab");
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(CommonTest, ManifestLoadsGiveNoneOrEmpty) {
    root.Write("persistent/AssetBundle/MainRes.cfg", "not a manifest");
    auto broken = Common::LoadMainResCfgInSave();
    ASSERT_TRUE(broken) << "a present file gives a manifest";
    EXPECT_FALSE(broken->IsBuild);
    EXPECT_EQ(broken->Data.Version, 0u);
    EXPECT_FALSE(Common::LoadSubResCfgInSave()) << "a missing file gives none";
    EXPECT_FALSE(Common::LoadMainResCfgInCache());
}

// Names from downloaded manifests never leave the store.
class UnsafeNameTest : public qmtest::StoreTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnsafeNameTest, IsRejectedEverywhere) {
    // Both files sit one level above the AssetBundle folders, where ../secret.ab would land, so a
    // lookup that followed the name would find something.
    root.Write("persistent/secret.ab", "x");
    root.Write("streaming/secret.ab", "x");
    qmtest::LogCapture log;
    const std::string& name = GetParam();
    EXPECT_EQ(Common::GetSaveFileFullName(name), "");
    EXPECT_EQ(Common::GetCacheFileFullName(name), "");
    EXPECT_EQ(Common::GetReadOnlyFileFullName(name), "");
    EXPECT_EQ(Common::GetFullNameFromSaveOrReadOnly(name), std::nullopt);
    EXPECT_FALSE(Common::IsFileExistInSaveOrReadOnly(name));
    EXPECT_FALSE(Common::IsFileMatchInSaveOrReadOnly(name, 1));
    EXPECT_FALSE(Common::LoadResCfgInSave(name));
    Common::DeleteFileInSave(name);
    EXPECT_TRUE(std::filesystem::exists(root.path() / "persistent/secret.ab"));
    if (!name.empty()) {
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[AssetBundle] unsafe file name rejected"));
    }
}

// The explicit length 3 keeps the NUL byte inside the name; built from the bare literal, the
// string would end before it and be just "a".
INSTANTIATE_TEST_SUITE_P(Names, UnsafeNameTest,
                         ::testing::Values("../secret.ab", "/etc/passwd", "sub\\..\\secret.ab",
                                           std::string("a\0b", 3), "..", ""));

}  // namespace
