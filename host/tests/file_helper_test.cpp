/*
 * Runs FileHelper's path, copy, delete, size, hash and write helpers on real files in temporary
 * folders, and EncodeHelpers' big-endian reads on streams in memory. The last tests run the
 * packed-file copy and read inside engine routines, with the package root pointed at a folder of
 * the test's own. Much of the checking is about how a failure comes back: as false, zero or empty
 * data, as an exception, or as false together with a logged error.
 */
#include "host/file_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "engine/assets/package_files.h"
#include "engine/loop/routine.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using QM::EncodeHelpers;
using QM::FileAttributes;
using QM::FileHelper;

struct PathCase {
    const char* input;
    const char* expected;
};
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class PathWithoutExtensionTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathWithoutExtensionTest, CutsAtLastDot) {
    EXPECT_EQ(FileHelper::GetPathWithoutExtension(GetParam().input), GetParam().expected);
}

// Only the last dot counts, wherever it stands: in a.b/c it lies in the folder name, so the cut
// leaves a. Without a dot the path comes back whole.
INSTANTIATE_TEST_SUITE_P(Cases, PathWithoutExtensionTest,
                         ::testing::Values(PathCase{"a.b/c", "a"},
                                           PathCase{"Assets/Res/ui/x.bytes", "Assets/Res/ui/x"},
                                           PathCase{"noext", "noext"}, PathCase{"a.tar.gz", "a.tar"}));

struct RelativeCase {
    const char* root;
    const char* path;
    const char* expected;
};
void PrintTo(const RelativeCase& c, std::ostream* os) {
    *os << '"' << c.path << "\" in \"" << c.root << '"';
}

class AbsoluteToRelativeTest : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(AbsoluteToRelativeTest, StripsLastRootOccurrence) {
    EXPECT_EQ(FileHelper::AbsoluteToRelativePath(GetParam().root, GetParam().path), GetParam().expected);
}

// Backslashes are turned into slashes even when the root is not found. The root is searched from
// the end: in r/x/r/y the last r is at index 4, so y remains and not x/r/y.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbsoluteToRelativeTest,
    ::testing::Values(RelativeCase{"Assets/Resources", "C:\\p\\Assets\\Resources\\ui\\a", "ui/a"},
                      RelativeCase{"Assets/Resources", "C:\\other\\ui\\a", "C:/other/ui/a"},
                      RelativeCase{"Assets/Resources", "Assets/Resources", ""},
                      RelativeCase{"r", "r/x/r/y", "y"}));

TEST(FileHelper, CopyFileCreatesFoldersAndHonoursOverwrite) {
    qmtest::TempDir dir;
    auto src = dir.Write("src.txt", "one");
    auto dest = (dir.path() / "a/b/dest.txt").string();
    // The source is checked first, so a missing one gives false and leaves no empty folders
    // behind.
    EXPECT_FALSE(FileHelper::CopyFile((dir.path() / "missing").string(), dest));
    EXPECT_FALSE(fs::exists(dir.path() / "a"));
    EXPECT_TRUE(FileHelper::CopyFile(src.string(), dest));
    EXPECT_EQ(dir.Read("a/b/dest.txt"), "one");
    dir.Write("src.txt", "two");
    // An existing target without the overwrite flag is an error thrown to the caller, unlike the
    // missing source, which is only a false.
    EXPECT_THROW(FileHelper::CopyFile(src.string(), dest), fs::filesystem_error);
    EXPECT_TRUE(FileHelper::CopyFile(src.string(), dest, true));
    EXPECT_EQ(dir.Read("a/b/dest.txt"), "two");
}

TEST(FileHelper, DeleteAllChildKeepsFilteredEntries) {
    qmtest::TempDir dir;
    dir.Write("store/plain.txt", "x");
    dir.Write("store/.hidden", "x");
    dir.Write("store/sub/deep/file", "x");
    dir.Write("store/.keepdir/inner", "x");
    // An entry with one of the given attributes is kept, a folder with all it holds: inner is not
    // hidden itself but survives through .keepdir. A leading dot is what makes an entry hidden
    // here.
    FileHelper::DeleteAllChild((dir.path() / "store").string(),
                               FileAttributes::Hidden | FileAttributes::System);
    EXPECT_FALSE(fs::exists(dir.path() / "store/plain.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "store/sub"));
    EXPECT_TRUE(fs::exists(dir.path() / "store/.hidden"));
    EXPECT_TRUE(fs::exists(dir.path() / "store/.keepdir/inner"));
    FileHelper::DeleteAllChild((dir.path() / "nothing").string(),
                               FileAttributes::Hidden);  // no effect, no error
}

TEST(FileHelper, SizesOfFilesAndFolders) {
    qmtest::TempDir dir;
    dir.Write("f/a", std::string(1023, 'a'));
    dir.Write("f/sub/b", std::string(2048, 'b'));
    // The folder total is in KiB, rounded down: 1023 + 2048 = 3071 bytes is one short of 3072 and
    // gives 2. GetFileSize below gives plain bytes.
    EXPECT_EQ(FileHelper::GetAllFileSize((dir.path() / "f").string()), 2);
    EXPECT_EQ(FileHelper::GetAllFileSize((dir.path() / "none").string()), 0);
    EXPECT_EQ(FileHelper::GetFileSize((dir.path() / "f/a").string()), 1023);
    EXPECT_EQ(FileHelper::GetFileSize((dir.path() / "f/none").string()), 0);
}

TEST(FileHelper, Md5IsLowerCaseHex) {
    qmtest::TempDir dir;
    EXPECT_EQ(FileHelper::GetFileMd5Hash(dir.Write("empty", "").string()),
              "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileHelper::GetFileMd5Hash(dir.Write("abc", "abc").string()),
              "900150983cd24fb0d6963f7d28e17f72");
    std::string big(300000, 'q');
    auto bigFile = dir.Write("big", big);
    EXPECT_EQ(FileHelper::GetFileMd5Hash(bigFile.string()).size(), 32u);
    // A missing file throws, so it cannot be mistaken for an empty one, whose digest is valid.
    EXPECT_THROW(FileHelper::GetFileMd5Hash((dir.path() / "missing").string()), std::runtime_error);
}

TEST(FileHelper, VerifyMd5IgnoresCaseAndRejectsEmpty) {
    EXPECT_TRUE(
        FileHelper::VerifyMd5Hash("d41d8cd98f00b204e9800998ecf8427e", "D495655882F9D46F63A4F23FEACB0C09"));
    EXPECT_FALSE(FileHelper::VerifyMd5Hash("", "anything"));
    EXPECT_FALSE(FileHelper::VerifyMd5Hash("abc", ""));
    EXPECT_FALSE(FileHelper::VerifyMd5Hash("abc", "abd"));
}

TEST(FileHelper, IgnoreRules) {
    EXPECT_TRUE(FileHelper::IsIgnoreFile("dir/x.meta", {".meta"}));
    // The extension runs from the last dot of the file name, so a file called just .meta counts as
    // having it, unlike in std::filesystem, where such a name has no extension.
    EXPECT_TRUE(FileHelper::IsIgnoreFile("dir/.meta", {".meta"}));
    EXPECT_FALSE(FileHelper::IsIgnoreFile("dir/x.meta", {}));
    EXPECT_FALSE(FileHelper::IsIgnoreFile("dir/x.Meta", {".meta"}));
    EXPECT_TRUE(FileHelper::IsIgnoreFile("a.b/noext", {""}));
    EXPECT_TRUE(FileHelper::IsIgnoreFolder("a/b/Editor", {"Editor"}));
    // A trailing slash is ignored, and only the last folder of the path is compared, so Editor
    // higher up does not match.
    EXPECT_TRUE(FileHelper::IsIgnoreFolder("a/b/Editor/", {"Editor"}));
    EXPECT_FALSE(FileHelper::IsIgnoreFolder("a/Editor/b", {"Editor"}));
    EXPECT_FALSE(FileHelper::IsIgnoreFolder("a/Editor", {}));
}

TEST(FileHelper, CopyDirectoryHonoursIgnoreListsAndCover) {
    qmtest::TempDir dir;
    dir.Write("src/a.txt", "a");
    dir.Write("src/a.txt.meta", "m");
    dir.Write("src/sub/b.txt", "b");
    dir.Write("src/sub/Editor/e.txt", "e");
    dir.Write("src/Editor/e.txt", "e");
    dir.Write("src/emptyish/nested/c.txt", "c");
    dir.Write("dst/a.txt", "old");
    std::vector<std::string> notified;
    auto dst = (dir.path() / "dst").string();
    EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren((dir.path() / "src").string(), dst, {".meta"},
                                                     {"Editor"}, false,
                                                     [&](const std::string& p) { notified.push_back(p); }));
    EXPECT_EQ(dir.Read("dst/a.txt"), "old");  // existing target skipped without is_cover
    EXPECT_FALSE(fs::exists(dir.path() / "dst/a.txt.meta"));
    EXPECT_EQ(dir.Read("dst/sub/b.txt"), "b");
    EXPECT_FALSE(fs::exists(dir.path() / "dst/sub/Editor"));
    EXPECT_FALSE(fs::exists(dir.path() / "dst/Editor"));
    EXPECT_FALSE(fs::exists(dir.path() / "dst/emptyish/c.txt"));
    EXPECT_EQ(dir.Read("dst/emptyish/nested/c.txt"), "c");
    // Just sub/b.txt and emptyish/nested/c.txt were copied; the skipped a.txt, the ignored files
    // and the folders are not notified.
    EXPECT_EQ(notified.size(), 2u);

    EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren((dir.path() / "src").string(), dst, {}, {}, true));
    EXPECT_EQ(dir.Read("dst/a.txt"), "a");
    // The starting folder itself is ignored by name too.
    EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren((dir.path() / "src/Editor").string(),
                                                     (dir.path() / "out").string(), {}, {"Editor"}));
    // Ignoring the starting folder counts as success, yet not even the target folder is made.
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST(FileHelper, CopyDirectoryReportsFailure) {
    qmtest::TempDir dir;
    dir.Write("src/a.txt", "a");
    dir.Write("src/sub/b.txt", "b");
    // A plain file where the destination folder should be: creating it fails.
    dir.Write("dst/sub", "blocking file");
    qmtest::LogCapture log;
    EXPECT_FALSE(
        FileHelper::CopyDirectoryAllChildren((dir.path() / "src").string(), (dir.path() / "dst").string()));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[FileHelper] CopyDirectoryAllChildren: "));
    EXPECT_EQ(dir.Read("dst/a.txt"), "a");  // what could be copied was copied
}

TEST(FileHelper, WritersCreateFoldersAndTruncate) {
    qmtest::TempDir dir;
    auto path = (dir.path() / "w/x/t.txt").string();
    FileHelper::WriteTextToFile(path, "h\xC3\xA9llo");
    EXPECT_EQ(dir.Read("w/x/t.txt"), "h\xC3\xA9llo");
    std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    // The count limits how much is taken, here 2 of 4 bytes, and the longer old text must not show
    // behind them.
    FileHelper::WriteBytesToFile(path, bytes, 2);
    EXPECT_EQ(dir.Read("w/x/t.txt"), std::string("\x01\x02", 2));
    // With no data the count of 5 is not held against it and the file is just emptied; the same
    // count with 4 bytes throws.
    FileHelper::WriteBytesToFile(path, {}, 5);
    EXPECT_EQ(FileHelper::GetFileSize(path), 0);
    EXPECT_THROW(FileHelper::WriteBytesToFile(path, bytes, 5), std::out_of_range);
}

TEST(FileHelper, AttributesOnThisPlatform) {
    qmtest::TempDir dir;
    auto f = dir.Write("ro", "x");
    // Taking away the owner's write permission is enough to be reported as read-only. The results
    // are flag sets, so the checks ask for one flag and do not compare the whole value.
    fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(QM::HasAny(FileHelper::GetAttributes(f.string()), FileAttributes::ReadOnly));
    EXPECT_TRUE(QM::HasAny(FileHelper::GetAttributes(dir.Write(".h", "x").string()), FileAttributes::Hidden));
    EXPECT_TRUE(QM::HasAny(FileHelper::GetAttributes(dir.str()), FileAttributes::Directory));
    EXPECT_FALSE(QM::HasAny(FileHelper::GetAttributes(dir.str()), FileAttributes::System));
}

TEST(EncodeHelpers, BigEndianReads) {
    // The length is given because the data holds zero bytes, at which a plain literal would end.
    // The reads take 2 + 2 + 4 + 4 = 12 bytes in turn: 01 02 is 1 x 256 + 2 = 258, FF FE is 65534,
    // or -2 when signed, and 80 00 00 00 is the lowest 32-bit value.
    std::istringstream in(std::string("\x01\x02\xFF\xFE\x00\x00\x01\x00\x80\x00\x00\x00", 12));
    EXPECT_EQ(EncodeHelpers::ReadUInt16BE(in), 258);
    EXPECT_EQ(EncodeHelpers::ReadInt16BE(in), -2);
    EXPECT_EQ(EncodeHelpers::ReadUInt32BE(in), 256u);
    EXPECT_EQ(EncodeHelpers::ReadInt32BE(in), INT32_MIN);
    std::vector<std::uint8_t> b{1, 2, 3};
    EXPECT_EQ(EncodeHelpers::Reverse(b), (std::vector<std::uint8_t>{3, 2, 1}));
}

TEST(EncodeHelpers, ShortReadFailsWithCounts) {
    std::istringstream in(std::string("\x01", 1));
    try {
        EncodeHelpers::ReadUInt16BE(in);
        FAIL() << "no error";
    } catch (const QM::EndOfStreamError& e) {
        EXPECT_STREQ(e.what(), "2 bytes required from stream, but only 1 returned.");
    }
}

}  // namespace

namespace {

// Packed files come from a package folder of the test's own.
class PackedFileTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The root is static, so the old one is kept and put back in TearDown, while dir_ still
        // exists.
        oldRoot_ = engine::PackageFiles::Root();
        engine::PackageFiles::SetRoot((dir_.path() / "package").string());
        dir_.Write("package/Res/MainRes.cfg", std::string(5000, 'm'));
    }
    void TearDown() override {
        engine::PackageFiles::SetRoot(oldRoot_);
        EngineTest::TearDown();
    }
    qmtest::TempDir dir_;
    std::string oldRoot_;
};

// Wraps the awaitable so that a plain test can start it. The optional stays unset until the copy
// has finished, which keeps unfinished apart from false; it must outlive the routine. The paths
// are taken by value so that the coroutine frame holds its own copies.
engine::Routine CopyInRoutine(std::string src, std::string dest, std::optional<bool>* result) {
    bool ok = co_await QM::FileHelper::CopyFileDirectOrWWW(std::move(src), std::move(dest));
    *result = ok;
}

engine::Routine ReadInRoutine(std::string path, std::optional<QM::FileHelper::Bytes>* result) {
    auto bytes = co_await QM::FileHelper::ReadTextDirectOrWWW(std::move(path));
    *result = std::move(bytes);
}

TEST_F(PackedFileTest, CopyReplacesOldCopyAndCreatesFolders) {
    auto dest = (dir_.path() / "data/a/b/MainRes.cfg").string();
    // The target already exists, and unlike CopyFile without its flag, this copy replaces it.
    dir_.Write("data/a/b/MainRes.cfg", "old copy that is longer than nothing");
    std::optional<bool> result;
    engine::StartGlobalRoutine(CopyInRoutine("Res/MainRes.cfg", dest, &result));
    ASSERT_TRUE(result.has_value());  // completes in its first step
    EXPECT_TRUE(*result);
    EXPECT_EQ(dir_.Read("data/a/b/MainRes.cfg"), std::string(5000, 'm'));
}

TEST_F(PackedFileTest, MissingPackedFileCreatesNothing) {
    auto dest = (dir_.path() / "data/x/none.cfg").string();
    std::optional<bool> result;
    engine::StartGlobalRoutine(CopyInRoutine("Res/none.cfg", dest, &result));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_FALSE(fs::exists(dir_.path() / "data"));
    // A path that climbs out of the package folder gives false as well.
    EXPECT_FALSE(QM::FileHelper::CopyPackedFile("../outside", dest));
}

TEST_F(PackedFileTest, ReadGivesBytesOrEmptyArray) {
    std::optional<QM::FileHelper::Bytes> bytes;
    engine::StartGlobalRoutine(ReadInRoutine("Res/MainRes.cfg", &bytes));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 5000u);
    std::optional<QM::FileHelper::Bytes> none;
    engine::StartGlobalRoutine(ReadInRoutine("Res/none", &none));
    ASSERT_TRUE(none.has_value());
    // A missing file still finishes with a value, an empty array, so the caller cannot tell it
    // from a packed file of no bytes.
    EXPECT_TRUE(none->empty());
}

}  // namespace
