/*
 * These tests pack data with LZMAtools and unpack it again through its array, file and stream
 * forms. They also pin the exact bytes of the 13-byte header and check the format from outside,
 * with liblzma's raw decoder and the xz tool. Failures follow two patterns: compressing a missing
 * file throws, while decompressing returns false, with one logged error for bad data and none for
 * a missing file.
 */
#include "host/lzma_tools.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using QM::LZMAtools;
using Bytes = LZMAtools::Bytes;
using Dict = LZMAtools::LZMADictionarySize;

// Text-like data with long-range repeats, so larger dictionaries matter.
Bytes SampleData(std::size_t n, unsigned seed = 1) {
    // The generator's sequence is fixed by the C++ standard, so a given seed yields the same bytes
    // on each run.
    std::mt19937 rng(seed);
    const std::string words[] = {"bundle", "manifest", "Assets/Res/ui/", ".ab", "\"Size\":", "1024", "\n"};
    Bytes out;
    while (out.size() < n) {
        // The 7 must match the number of words above, or the index would run past the array or
        // leave words out.
        const std::string& w = words[rng() % 7];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
    }
    // The loop overshoots by up to a word, so the last one is cut to give exactly n bytes.
    out.resize(n);
    return out;
}

Bytes ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so callers can open the file straight away.
void WriteAll(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int ErrorCount(const qmtest::LogCapture& log) {
    int n = 0;
    for (const auto& r : log.Records())
        if (r.level == engine::LogLevel::Error) ++n;
    return n;
}

class LZMAtoolsDictTest : public ::testing::TestWithParam<Dict> {};

TEST_P(LZMAtoolsDictTest, RoundTripsAndWritesExactHeader) {
    // 600 KiB is more than the two smallest dictionaries can cover and less than the three
    // largest.
    Bytes data = SampleData(600 * 1024);
    Bytes packed = LZMAtools::CompressByteArrayToLZMAByteArray(data, GetParam());
    // Guards the fixed header offsets read below.
    ASSERT_GE(packed.size(), LZMAtools::kHeaderSize);
    // The first byte packs the coder settings as (pb * 5 + lp) * 9 + lc. With pb 2, lp 0 and lc 3
    // that is 93, or 0x5D.
    EXPECT_EQ(packed[0], 0x5D);
    std::uint32_t dict = 0;
    // Bytes 1 to 4 hold the dictionary size, lowest byte first: 256 KiB is 0x00040000, stored as
    // 00 00 04 00.
    for (int i = 0; i < 4; ++i) dict |= std::uint32_t{packed[1 + i]} << (8 * i);
    EXPECT_EQ(dict, static_cast<std::uint32_t>(GetParam()));
    std::uint64_t size = 0;
    // Bytes 5 to 12 hold the unpacked size as 64 bits, again lowest byte first.
    for (int i = 0; i < 8; ++i) size |= std::uint64_t{packed[5 + i]} << (8 * i);
    EXPECT_EQ(size, data.size());
    Bytes back;
    EXPECT_TRUE(LZMAtools::DecompressLZMAByteArrayToByteArray(packed, back));
    EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, LZMAtoolsDictTest,
                         ::testing::Values(Dict::Dict256KiB, Dict::Dict512KiB, Dict::Dict1MiB, Dict::Dict2MiB,
                                           Dict::Dict4MiB),
                         [](const auto& info) {
                             // The enum values are sizes in bytes, so the smallest case is named
                             // Dict262144.
                             return "Dict" + std::to_string(static_cast<unsigned>(info.param));
                         });

TEST(LZMAtools, ManifestHeaderBytesAreExact) {
    qmtest::TempDir dir;
    Bytes data(300, 'x');
    auto file = dir.path() / "MainRes.cfg";
    LZMAtools::CompressByteArrayToLZMAFile(data, file.string(), Dict::Dict256KiB);
    Bytes packed = ReadAll(file);
    // 300 is 0x012C, so the size field starts 2C 01 and the other six bytes are zero.
    Bytes expected{0x5D, 0x00, 0x00, 0x04, 0x00, 0x2C, 0x01, 0, 0, 0, 0, 0, 0};
    ASSERT_GE(packed.size(), 13u);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 13), expected);
    // Without a size the default dictionary is 4 MiB.
    Bytes def = LZMAtools::CompressByteArrayToLZMAByteArray(data);
    // 4 MiB is 0x00400000, which gives 00 00 40 00.
    EXPECT_EQ(Bytes(def.begin() + 1, def.begin() + 5), (Bytes{0x00, 0x00, 0x40, 0x00}));
}

TEST(LZMAtools, StreamHasNoEndMarker) {
    Bytes data = SampleData(5000);
    Bytes packed = LZMAtools::CompressByteArrayToLZMAByteArray(data, Dict::Dict256KiB);
    // The strict raw decoder (end marker not allowed) must accept the payload at the exact size.
    lzma_options_lzma opt{};
    // The preset fills in the whole struct; the lines after it set the values that must agree with
    // the header, since a raw decoder never sees one.
    lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT);
    opt.dict_size = 262144;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.ext_flags = 0;
    // Without an end marker, the size is the only thing that tells the decoder where the data
    // stops.
    lzma_set_ext_size(opt, data.size());
    // liblzma finds the end of the filter chain by the LZMA_VLI_UNKNOWN entry.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_raw_decoder(&s, filters), LZMA_OK);
    // The 16 spare bytes leave room for output beyond the expected size, so too much data would
    // show in the comparison.
    Bytes out(data.size() + 16);
    // The raw decoder takes the bare payload, so the 13 header bytes are skipped.
    s.next_in = packed.data() + 13;
    s.avail_in = packed.size() - 13;
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret r = lzma_code(&s, LZMA_FINISH);
    EXPECT_EQ(r, LZMA_STREAM_END);
    EXPECT_EQ(s.avail_in, 0u);  // nothing left over: no marker after the data
    // avail_out is the unused part of the buffer, so this leaves just the decoded bytes.
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    EXPECT_EQ(out, data);
}

TEST(LZMAtools, ZeroBytesRoundTrip) {
    Bytes packed = LZMAtools::CompressByteArrayToLZMAByteArray({}, Dict::Dict256KiB);
    EXPECT_EQ(packed.size() >= 13, true);
    // The output starts with content to show that a successful call replaces it, even with
    // nothing.
    Bytes back{1, 2, 3};
    EXPECT_TRUE(LZMAtools::DecompressLZMAByteArrayToByteArray(packed, back));
    EXPECT_TRUE(back.empty());
}

TEST(LZMAtools, FileAndStreamFormsRoundTrip) {
    qmtest::TempDir dir;
    Bytes data = SampleData(100000, 7);
    WriteAll(dir.path() / "in.bin", data);
    auto in = (dir.path() / "in.bin").string(), packed = (dir.path() / "in.7z").string(),
         out = (dir.path() / "sub-out.bin").string();
    LZMAtools::CompressFileToLZMAFile(in, packed, Dict::Dict1MiB);
    EXPECT_TRUE(LZMAtools::DecompressLZMAFileToFile(packed, out));
    EXPECT_EQ(ReadAll(out), data);
    Bytes viaFile;
    EXPECT_TRUE(LZMAtools::DecompressLMZAFileToByteArray(packed, viaFile));
    EXPECT_EQ(viaFile, data);
    EXPECT_TRUE(LZMAtools::DecompressLZMAByteArrayToFile(ReadAll(packed), out));
    EXPECT_EQ(ReadAll(out), data);

    // A stringstream keeps separate read and write positions, so mid can be read from its start
    // right after being written.
    std::stringstream src(std::string(data.begin(), data.end())), mid, dst;
    LZMAtools::Compress(src, mid);
    EXPECT_TRUE(LZMAtools::Decompress(mid, dst));
    EXPECT_EQ(dst.str(), std::string(data.begin(), data.end()));
}

TEST(LZMAtools, CompressingMissingFileRaises) {
    qmtest::TempDir dir;
    EXPECT_THROW(
        LZMAtools::CompressFileToLZMAFile((dir.path() / "none").string(), (dir.path() / "o").string()),
        std::runtime_error);
}

// A missing file is reported by the return value alone, so callers may probe for files without
// filling the log.
TEST(LZMAtools, MissingInputFileGivesFalseWithoutLog) {
    qmtest::TempDir dir;
    qmtest::LogCapture log;
    Bytes out;
    EXPECT_FALSE(LZMAtools::DecompressLMZAFileToByteArray((dir.path() / "none.7z").string(), out));
    EXPECT_FALSE(
        LZMAtools::DecompressLZMAFileToFile((dir.path() / "none.7z").string(), (dir.path() / "o").string()));
    EXPECT_EQ(ErrorCount(log), 0);
}

// make turns a correctly packed array into a broken one, so each case differs from good input in
// one known way.
struct BadCase {
    const char* name;
    Bytes (*make)(const Bytes& good);
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// The header stays whole and still claims the full size, but half of the bytes are gone.
Bytes Truncated(const Bytes& g) {
    return Bytes(g.begin(), g.begin() + static_cast<long>(g.size() / 2));
}
// Seven bytes end inside the size field, which starts at byte 5.
Bytes HeaderOnlyPart(const Bytes& g) {
    return Bytes(g.begin(), g.begin() + 7);
}
Bytes Empty(const Bytes&) {
    return {};
}
// Starting at 20 leaves the header and the first payload bytes intact, so the error comes up
// during decoding. XOR with a nonzero value changes each byte it touches.
Bytes Garbled(const Bytes& g) {
    Bytes b = g;
    for (std::size_t i = 20; i < b.size(); i += 7) b[i] ^= 0x5A;
    return b;
}
// The field now reads 0xFFFFFFFF, one byte short of 4 GiB.
Bytes HugeDictionary(const Bytes& g) {
    Bytes b = g;
    b[1] = b[2] = b[3] = b[4] = 0xFF;
    return b;
}
Bytes HugeSize(const Bytes& g) {  // claims 2^62 bytes: must not be reserved up front
    Bytes b = g;
    for (int i = 5; i < 13; ++i) b[i] = 0;
    // Byte 12 is the highest of the size field, so 0x40 there is 0x40 << 56, which is 2^62.
    b[12] = 0x40;
    return b;
}
// The largest valid settings byte is (4 * 5 + 4) * 9 + 8 = 224, so 255 can't be a real
// combination.
Bytes BadProperties(const Bytes& g) {
    Bytes b = g;
    b[0] = 0xFF;
    return b;
}

class LZMAtoolsBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(LZMAtoolsBadInputTest, GivesFalseAndLogsOnce) {
    Bytes data = SampleData(200000, 3);
    Bytes bad = GetParam().make(LZMAtools::CompressByteArrayToLZMAByteArray(data, Dict::Dict256KiB));
    // Capturing starts after the packing above, so only the decompression's messages are counted.
    qmtest::LogCapture log;
    Bytes out;
    EXPECT_FALSE(LZMAtools::DecompressLZMAByteArrayToByteArray(bad, out));
    EXPECT_EQ(ErrorCount(log), 1);
    // Part of the data may have been unpacked before the failure, but never more than there was.
    EXPECT_LE(out.size(), data.size());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[LZMAtools] Decompress failed: "));
}

INSTANTIATE_TEST_SUITE_P(Cases, LZMAtoolsBadInputTest,
                         ::testing::Values(BadCase{"Truncated", Truncated},
                                           BadCase{"ShortHeader", HeaderOnlyPart}, BadCase{"Empty", Empty},
                                           BadCase{"Garbled", Garbled},
                                           BadCase{"HugeDictionary", HugeDictionary},
                                           BadCase{"HugeSize", HugeSize},
                                           BadCase{"BadProperties", BadProperties}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LZMAtools, TruncatedOutputKeepsWhatWasDecoded) {
    Bytes data = SampleData(300000, 5);
    Bytes packed = LZMAtools::CompressByteArrayToLZMAByteArray(data, Dict::Dict256KiB);
    // Three quarters keep the header and enough payload for some output before the input runs out.
    packed.resize(packed.size() * 3 / 4);
    Bytes out;
    qmtest::LogCapture log;
    EXPECT_FALSE(LZMAtools::DecompressLZMAByteArrayToByteArray(packed, out));
    ASSERT_GT(out.size(), 0u);
    // This form of std::equal reads out.size() bytes from data, so the output must not be longer
    // than the data. It must be an unchanged beginning of it.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

// The xz tool of the distribution reads our files, and its files read with ours (its header says
// "size unknown" and its stream ends with a marker).
TEST(LZMAtools, CrossChecksWithXzTool) {
    // A machine without xz skips the test instead of failing it.
    if (std::system("xz --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xz not installed";
    qmtest::TempDir dir;
    Bytes data = SampleData(400000, 9);
    auto ours = dir.path() / "ours.7z";
    LZMAtools::CompressByteArrayToLZMAFile(data, ours.string(), Dict::Dict256KiB);
    // The format is named because these files are in the older .lzma container, not .xz. -c writes
    // to standard output, hence the redirection.
    std::string cmd =
        "xz --format=lzma -dc '" + ours.string() + "' > '" + (dir.path() / "xz-out").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadAll(dir.path() / "xz-out"), data);

    WriteAll(dir.path() / "plain", data);
    cmd = "xz --format=lzma -kc '" + (dir.path() / "plain").string() + "' > '" +
          (dir.path() / "theirs.lzma").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Bytes back;
    EXPECT_TRUE(LZMAtools::DecompressLMZAFileToByteArray((dir.path() / "theirs.lzma").string(), back));
    EXPECT_EQ(back, data);
}

}  // namespace
