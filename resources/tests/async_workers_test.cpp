/*
 * Exercises two background workers: one hashes a file and compares the result with an expected
 * digest, the other unpacks an LZMA file to an output path. Both begin when constructed, and a
 * test then either polls until they are done and reads the result, or aborts them. Where a
 * temporary folder is used it is declared before the worker, so the worker is destroyed first and
 * the folder outlives it.
 */
#include "resources/async_workers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "host/lzma_tools.h"
#include "resources/steady_time.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"

namespace {

using QM::ABTools::AsyncDecompress;
using QM::ABTools::AsyncHash;

// The assertion leaves this helper but not the calling test, so after a failed wait the caller's
// own checks still run.
template <class W>
void WaitDone(const W& w) {
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return w.IsDone(); }));
}

// An upper-case expected digest matches, while the computed one is reported in lower case. The
// wrong digest has the proper length, so its mismatch comes from the digits.
TEST(AsyncHash, KnownAnswersAndCaseInsensitiveMatch) {
    qmtest::TempDir dir;
    auto empty = dir.Write("empty", "");
    auto abc = dir.Write("abc", "abc");
    AsyncHash e(empty.string(), "d41d8cd98f00b204e9800998ecf8427e");
    AsyncHash upper(abc.string(), "900150983CD24FB0D6963F7D28E17F72");
    AsyncHash wrong(abc.string(), "00000000000000000000000000000000");
    WaitDone(e);
    WaitDone(upper);
    WaitDone(wrong);
    EXPECT_TRUE(e.IsSame());
    EXPECT_TRUE(upper.IsSame());
    EXPECT_EQ(upper.CaclHash(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_FALSE(wrong.IsSame());
}

// A file that cannot be opened must still end as done, or a caller polling for the end would wait
// forever.
TEST(AsyncHash, MissingFileIsDoneAndNotSame) {
    AsyncHash h("/nonexistent/file", "d41d8cd98f00b204e9800998ecf8427e");
    WaitDone(h);
    EXPECT_FALSE(h.IsSame());
}

TEST(AsyncHash, TimeoutAtThirtySecondsOnTheSteadyClock) {
    double now = 10;
    // Replaced before the worker is built, because its start time is taken from this clock: it
    // starts at 10, has not timed out at 39.9, and has at 40, so exactly 30 seconds already
    // counts.
    QM::ABTools::SetSteadyTimeSource([&] { return now; });
    qmtest::TempDir dir;
    AsyncHash h(dir.Write("f", "x").string(), "");
    now += 29.9;
    EXPECT_FALSE(h.IsTimeout());
    now += 0.1;
    EXPECT_TRUE(h.IsTimeout());
    h.Abort();
    // The clock source refers to a local variable, so it is reset before that variable goes out of
    // scope.
    QM::ABTools::SetSteadyTimeSource(nullptr);
}

TEST(AsyncHash, AbortWhileReadingClosesTheFileAndEndsTheThread) {
    qmtest::TempDir dir;
    // At 32 MiB the hashing is likely still under way when the abort arrives.
    std::string big(32 << 20, 'q');
    auto path = dir.Write("big", big);
    AsyncHash h(path.string(), "");
    h.Abort();  // joins: the worker is gone and its file closed when this returns
    EXPECT_FALSE(h.IsFileOpen());
    std::filesystem::remove(path);  // nothing holds or recreates it
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AsyncDecompress, UnpacksToTheOutputFile) {
    qmtest::TempDir dir;
    std::vector<std::uint8_t> data(200000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 / 7);
    auto in = (dir.path() / "f.download").string();
    QM::LZMAtools::CompressByteArrayToLZMAFile(data, in);
    AsyncDecompress d(in, in + ".decompress");
    WaitDone(d);
    EXPECT_TRUE(d.IsSuccess());
    EXPECT_EQ(std::filesystem::file_size(in + ".decompress"), data.size());
}

// Bad input ends the worker normally, with the failure reported through IsSuccess.
TEST(AsyncDecompress, DamagedInputFails) {
    qmtest::TempDir dir;
    auto in = dir.Write("f.download", "not an lzma container at all").string();
    AsyncDecompress d(in, in + ".decompress");
    WaitDone(d);
    EXPECT_FALSE(d.IsSuccess());
}

TEST(AsyncDecompress, AbortLeavesNoOutputBehind) {
    qmtest::TempDir dir;
    // Large, irregular data keeps the unpacking busy long enough for the abort to have a chance of
    // interrupting it.
    std::vector<std::uint8_t> data(8 << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    auto in = (dir.path() / "f.download").string();
    QM::LZMAtools::CompressByteArrayToLZMAFile(data, in, QM::LZMAtools::LZMADictionarySize::Dict256KiB);
    AsyncDecompress d(in, in + ".decompress");
    d.Abort();
    ASSERT_TRUE(d.IsDone());
    // The abort races with the worker, so both endings are accepted: finished with the complete 8
    // MiB file, or stopped with no output. A partial file is the outcome ruled out.
    if (d.IsSuccess()) {
        EXPECT_EQ(std::filesystem::file_size(in + ".decompress"), data.size());
    } else {
        EXPECT_FALSE(std::filesystem::exists(in + ".decompress"));
    }
}

}  // namespace
