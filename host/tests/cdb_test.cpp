/*
 * Checks the constant database code from the hash up: file layout, lookup, enumeration, damaged
 * files, import from text dumps and agreement with the external cdb tool. Most tests write a small
 * database with Build in their own temporary folder, then either look it up through CdbReader or
 * compare raw bytes through ReadFile and U32At. The damage tests patch those bytes with Put before
 * opening the reader. Tests that need the cdb tool skip themselves when it is not installed.
 */
#include "host/cdb.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using QM::CdbBytes;
using QM::CdbError;
using QM::CdbReader;
using QM::CdbUtils;
using QM::CdbWriter;

// The span borrows the characters, so the string behind it must outlive its use. The length comes
// from the view, which keeps embedded zero bytes.
std::span<const std::uint8_t> B(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string S(const std::optional<CdbBytes>& b) {
    return b ? std::string(b->begin(), b->end()) : "<none>";
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a reader opens it. Existing content is truncated.
void WriteFile(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}
// Decodes four little-endian bytes: 04 03 02 01 gives 0x01020304. The cast to uint8_t comes first
// because a signed char above 0x7F would otherwise spread its sign into the higher bytes. The
// caller must keep pos + 3 inside f.
std::uint32_t U32At(const std::string& f, std::size_t pos) {
    return std::uint32_t(std::uint8_t(f[pos])) | std::uint32_t(std::uint8_t(f[pos + 1])) << 8 |
           std::uint32_t(std::uint8_t(f[pos + 2])) << 16 | std::uint32_t(std::uint8_t(f[pos + 3])) << 24;
}

// Records are stored in the order given, which the tests on duplicates and offsets rely on. The
// name must be new in dir, since CdbWriter refuses an existing file, and Finish must run before
// the path is read.
fs::path Build(const qmtest::TempDir& dir, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& records) {
    auto path = dir.path() / name;
    CdbWriter w(path.string());
    for (const auto& [k, v] : records) w.Add(k, v);
    w.Finish();
    return path;
}

struct HashCase {
    std::string key;
    std::uint32_t hash;
};
// googletest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its messages.
void PrintTo(const HashCase& c, std::ostream* os) {
    *os << '"' << c.key << '"';
}

class CdbHashTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(CdbHashTest, KnownConstants) {
    EXPECT_EQ(CdbUtils::Hash(B(GetParam().key)), GetParam().hash);
}

// For "a", 5381 * 33 = 0x2B5A5, and xor with 0x61 gives 0x2B5C4. The last key shows that bytes
// count as unsigned and that a zero byte still takes part; its explicit length keeps that zero in
// the string.
INSTANTIATE_TEST_SUITE_P(Keys, CdbHashTest,
                         ::testing::Values(HashCase{"", 5381}, HashCase{"a", 0x0002B5C4},
                                           HashCase{"abc", 0x0B873285}, HashCase{"lua/boot", 0x713D7044},
                                           HashCase{std::string("\xFF\x00", 2), 0x0059609A}));

// Covers a negative value too: -2 is 0xFFFFFFFE and is stored as FE FF FF FF. Once both integers
// are consumed, a third read must throw instead of returning a made-up number.
TEST(CdbUtils, LittleEndianIntegers) {
    std::stringstream s;
    CdbUtils::WriteLittleEndianInt32(s, 0x01020304);
    CdbUtils::WriteLittleEndianInt32(s, -2);
    EXPECT_EQ(s.str(), std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF", 8));
    EXPECT_EQ(CdbUtils::ReadLittleEndianInt32(s), 0x01020304);
    EXPECT_EQ(CdbUtils::ReadLittleEndianInt32(s), -2);
    EXPECT_THROW(CdbUtils::ReadLittleEndianInt32(s), CdbError);
}

TEST(Cdb, EmptyDatabaseHasOnlyHeader) {
    qmtest::TempDir dir;
    auto path = Build(dir, "empty.cdb", {});
    std::string f = ReadFile(path);
    // The header is 256 entries of 8 bytes, a table position and a slot count, so 2048 bytes. With
    // no records, every table begins right at the header's end and has zero slots.
    ASSERT_EQ(f.size(), 2048u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(U32At(f, 8 * i), 2048u);
        EXPECT_EQ(U32At(f, 8 * i + 4), 0u);
    }
    CdbReader r(path.string());
    // The empty string is a legal key, so it has to be looked up like another key and not be found
    // here.
    EXPECT_FALSE(r.Find(""));
    EXPECT_FALSE(r.Find("x"));
    auto e = CdbReader::Entries(path.string());
    EXPECT_FALSE(e.MoveNext());
}

// The empty key hashes to 5381 = 0x1505: the low byte 5 picks the bucket, and the rest, 21, picks
// the start slot. The record takes 8 bytes of lengths, no key and 1 byte of data, so the table
// starts at 2057.
TEST(Cdb, EmptyKeyFallsIntoBucketFiveWithTwoSlots) {
    qmtest::TempDir dir;
    auto path = Build(dir, "k.cdb", {{"", "v"}});
    std::string f = ReadFile(path);
    // One record of 9 bytes at 2048; bucket 5's table right after it, two slots.
    EXPECT_EQ(U32At(f, 8 * 5), 2048u + 9);
    EXPECT_EQ(U32At(f, 8 * 5 + 4), 2u);
    EXPECT_EQ(U32At(f, 8 * 6), 2048u + 9 + 16);  // empty buckets still record where they begin
    // 21 % 2 = 1, so the hash and record position sit in the second slot. The first stays all
    // zero, which marks it as unused: position 0 lies in the header and cannot be a record.
    std::size_t start = (5381 >> 8) % 2;
    EXPECT_EQ(U32At(f, 2057 + 8 * start), 5381u);
    EXPECT_EQ(U32At(f, 2057 + 8 * start + 4), 2048u);
    EXPECT_EQ(U32At(f, 2057 + 8 * (1 - start)), 0u);
    EXPECT_EQ(U32At(f, 2057 + 8 * (1 - start) + 4), 0u);
    CdbReader r(path.string());
    EXPECT_EQ(S(r.Find("")), "v");
}

// The reader keeps the state of one search: Find begins it and returns the first match, and
// FindNext continues from there. The unrelated key in between must not show up among the matches.
TEST(Cdb, RepeatedKeysComeNewestFirst) {
    qmtest::TempDir dir;
    auto path = Build(dir, "r.cdb", {{"k", "A"}, {"other", "x"}, {"k", "B"}, {"k", "C"}});
    CdbReader r(path.string());
    EXPECT_EQ(S(r.Find("k")), "C");
    EXPECT_EQ(S(r.FindNext("k")), "B");
    EXPECT_EQ(S(r.FindNext("k")), "A");
    EXPECT_EQ(S(r.FindNext("k")), "<none>");
    EXPECT_EQ(S(r.Find("k")), "C");  // Find starts over
    // FindStart only rewinds the search, so the following FindNext returns the newest record
    // again, not the second one.
    r.FindStart(B("k"));
    EXPECT_EQ(S(r.FindNext("k")), "C");
    EXPECT_EQ(S(r.Find("other")), "x");
    EXPECT_EQ(S(r.Find("missing")), "<none>");
    r.Close();
    // A closed reader answers as if the key were absent; it does not throw.
    EXPECT_FALSE(r.Find("k"));
}

// Two records in one bucket give a table of four slots. Both keys want slot 3, so one of them has
// to continue at slot 0, for the writer when placing and for the reader when probing.
TEST(Cdb, PlacementWrapsFromLastSlotToFirst) {
    // Two keys of one bucket whose start slot is the last of the bucket's four.
    std::vector<std::string> keys;
    std::uint32_t bucket = 0;
    // The upper limit ends the search even if no pair turns up; the assertion after the loop then
    // reports it.
    for (int i = 0; keys.size() < 2 && i < 1000000; ++i) {
        std::string k = "k" + std::to_string(i);
        std::uint32_t h = CdbUtils::Hash(B(k));
        if ((h >> 8) % 4 != 3) continue;
        // The first suitable key fixes the bucket and so passes the next test itself; later keys
        // must match it.
        if (keys.empty()) bucket = h & 255;
        if ((h & 255) == bucket) keys.push_back(k);
    }
    ASSERT_EQ(keys.size(), 2u);
    qmtest::TempDir dir;
    auto path = Build(dir, "w.cdb", {{keys[0], "first"}, {keys[1], "second"}});
    std::string f = ReadFile(path);
    std::uint32_t table = U32At(f, 8 * bucket);
    ASSERT_EQ(U32At(f, 8 * bucket + 4), 4u);
    // The second record follows the first: 8 bytes of lengths, the key and the 5 bytes of "first".
    // A four-character key would put it at 2048 + 8 + 4 + 5 = 2065.
    std::uint32_t firstPos = 2048, secondPos = 2048 + 8 + static_cast<std::uint32_t>(keys[0].size()) + 5;
    EXPECT_EQ(U32At(f, table + 8 * 3 + 4), secondPos);  // last added enters first
    EXPECT_EQ(U32At(f, table + 8 * 0 + 4), firstPos);   // and the earlier one wraps around
    CdbReader r(path.string());
    EXPECT_EQ(S(r.Find(keys[0])), "first");
    EXPECT_EQ(S(r.Find(keys[1])), "second");
}

// Enumeration walks the records themselves, not the hash tables, so repeated keys appear in the
// order they were added and empty data is still an entry.
TEST(Cdb, EntriesInFileOrderAndReset) {
    qmtest::TempDir dir;
    auto path = Build(dir, "e.cdb", {{"a", "1"}, {"b", ""}, {"a", "3"}});
    auto e = CdbReader::Entries(path.string());
    std::vector<std::string> seen;
    while (e.MoveNext()) seen.push_back(S(e.Current().Key) + "=" + S(e.Current().Data));
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=", "a=3"}));
    // Reset goes back to the first record even after the end was reached, whereas Close ends the
    // enumeration for good.
    e.Reset();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(S(e.Current().Key), "a");
    e.Close();
    EXPECT_FALSE(e.MoveNext());
}

TEST(Cdb, EntriesOfCutRecordIsInvalidFormat) {
    qmtest::TempDir dir;
    auto path = Build(dir, "e.cdb", {{"key", "value"}});
    std::string f = ReadFile(path);
    // Only the low byte of the length changes, from 3 to 100. The key would then end at 2048 + 8 +
    // 100 = 2156, while the file has 2080 bytes.
    f[2048] = 100;  // key length now runs past the end of the file
    WriteFile(path, f);
    auto e = CdbReader::Entries(path.string());
    try {
        e.MoveNext();
        FAIL() << "no error";
    } catch (const CdbError& err) {
        EXPECT_STREQ(err.what(), "invalid cdb format");
    }
}

TEST(Cdb, WriterRefusesExistingFileAndReaderMissingFile) {
    qmtest::TempDir dir;
    auto path = dir.Write("exists.cdb", "x");
    EXPECT_THROW(CdbWriter w(path.string()), std::system_error);
    // The refusal must come before any truncation, so the old content has to be intact.
    EXPECT_EQ(ReadFile(path), "x");
    EXPECT_THROW(CdbReader r((dir.path() / "missing.cdb").string()), std::system_error);
}

TEST(Cdb, WriterRejectsFileBeyondTwoGiB) {
    qmtest::TempDir dir;
    CdbWriter w((dir.path() / "big.cdb").string());
    w.Add("small", "record");
    constexpr std::size_t kHuge = std::size_t{1} << 31;
    // Reserves 2 GiB of readable addresses without committing memory for them, so the oversized
    // data costs the test almost nothing.
    void* m = ::mmap(nullptr, kHuge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    try {
        w.Add(B("k"), std::span(static_cast<const std::uint8_t*>(m), kHuge));
        // Records the failure without leaving the test, as FAIL would, so the mapping is still
        // released below.
        ADD_FAILURE() << "no error";
    } catch (const CdbError& e) {
        EXPECT_STREQ(e.what(), "CDB file is too big.");
    }
    ::munmap(m, kHuge);
    // A rejected record must not spoil the writer: finishing afterwards still yields a database
    // with the earlier record.
    w.Finish();
    CdbReader r((dir.path() / "big.cdb").string());
    EXPECT_EQ(S(r.Find("small")), "record");
}

// ---- corrupt files ----

struct CorruptCase {
    const char* name;
    // A plain function pointer, so the lambdas in the case list cannot capture anything. Each
    // edits the file's bytes in place.
    void (*damage)(std::string& file);
};
void PrintTo(const CorruptCase& c, std::ostream* os) {
    *os << c.name;
}

// The test database holds one record "key" -> "value" in bucket (hash("key") & 255).
std::uint32_t KeyBucket() {
    return CdbUtils::Hash(B("key")) & 255;
}
// The reverse of U32At. It overwrites four existing bytes and never grows the string, so pos + 3
// must be inside it.
void Put(std::string& f, std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[pos + i] = static_cast<char>(v >> (8 * i));
}
// Position of the slot that holds the only record. One record means two slots and no collision, so
// it is in its start slot; the record position is 4 bytes further on. Reads the bucket's table
// position from f, which must still be undamaged.
std::size_t SlotOf(const std::string& f) {
    std::uint32_t table = U32At(f, 8 * KeyBucket());
    std::uint32_t start = (CdbUtils::Hash(B("key")) >> 8) % 2;
    return table + 8 * start;
}

class CdbCorruptTest : public ::testing::TestWithParam<CorruptCase> {};

// Damage has to look like a missing key to the caller, not raise an exception. FindNext is tried
// as well, because it would continue the search that Find left behind.
TEST_P(CdbCorruptTest, FindsNothingAndNeverReadsPastEnd) {
    qmtest::TempDir dir;
    auto path = Build(dir, "c.cdb", {{"key", "value"}});
    std::string f = ReadFile(path);
    GetParam().damage(f);
    fs::remove(path);
    WriteFile(path, f);
    CdbReader r(path.string());
    EXPECT_FALSE(r.Find("key"));
    EXPECT_FALSE(r.FindNext("key"));
}

// The intact file has 2080 bytes: the record at 2048, its data at 2059 and the table at 2064.
// RecordAtLastBytes therefore leaves 4 bytes where the two lengths need 8, and CutTables leaves 7
// bytes of the table. HugeDataLength would wrap in 32-bit arithmetic, since 2059 + 0xFFFFFFF0
// becomes 2043, and so pass a careless end check. The final lambda names the tests after their
// cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, CdbCorruptTest,
    ::testing::Values(
        CorruptCase{"TablePastEnd", [](std::string& f) { Put(f, 8 * KeyBucket(), 0x7FFFFF00); }},
        CorruptCase{"HugeSlotCount", [](std::string& f) { Put(f, 8 * KeyBucket() + 4, 0xFFFFFFFF); }},
        CorruptCase{"RecordPastEnd", [](std::string& f) { Put(f, SlotOf(f) + 4, 0x7FFFFFF0); }},
        CorruptCase{"RecordAtLastBytes",
                    [](std::string& f) { Put(f, SlotOf(f) + 4, static_cast<std::uint32_t>(f.size() - 4)); }},
        CorruptCase{"HugeDataLength", [](std::string& f) { Put(f, 2048 + 4, 0xFFFFFFF0); }},
        CorruptCase{"DataPastEnd",
                    [](std::string& f) { Put(f, 2048 + 4, static_cast<std::uint32_t>(f.size())); }},
        CorruptCase{"ShortHeader", [](std::string& f) { f.resize(100); }},
        CorruptCase{"Empty", [](std::string& f) { f.clear(); }},
        CorruptCase{"CutTables", [](std::string& f) { f.resize(f.size() - 9); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cdb, CorruptIsToldFromNotFound) {
    qmtest::TempDir dir;
    auto path = Build(dir, "c.cdb", {{"key", "value"}});
    std::string f = ReadFile(path);
    Put(f, 2048 + 4, 0xFFFFFFF0);
    fs::remove(path);
    WriteFile(path, f);
    CdbReader r(path.string());
    // This search does not run into the damaged record, so it is an ordinary miss and leaves the
    // flag unset. Only the lookup of the damaged key sets it.
    EXPECT_FALSE(r.Find("nothing"));
    EXPECT_FALSE(r.Corrupt());
    EXPECT_FALSE(r.Find("key"));
    EXPECT_TRUE(r.Corrupt());
}

// ---- importer ----

TEST(CdbMake, OneRecordDump) {
    qmtest::TempDir dir;
    auto dump = dir.Write("d.txt", "+3,5:abc->hello\n\n");
    auto db = (dir.path() / "out.cdb").string(), tmp = (dir.path() / "out.tmp").string();
    CdbWriter::Make(dump.string(), db, tmp);
    EXPECT_FALSE(fs::exists(tmp));
    CdbReader r(db);
    EXPECT_EQ(S(r.Find("abc")), "hello");
    auto e = CdbReader::Entries(db);
    ASSERT_TRUE(e.MoveNext());
    EXPECT_FALSE(e.MoveNext());
}

// The lengths decide where key and data end, so both may contain newlines, zero bytes and a plus
// sign. The count 13 keeps the zero byte in the literal. The input then simply stops after a
// record with empty key and data, which is accepted as the end.
TEST(CdbMake, BinaryBytesAndEndWithoutBlankLine) {
    qmtest::TempDir dir;
    std::istringstream in(std::string("+2,3:\n\0->\xFF\n+\n", 13) + "+0,0:->\n");
    auto db = (dir.path() / "out.cdb").string();
    CdbWriter::Make(in, db, (dir.path() / "t").string());
    CdbReader r(db);
    EXPECT_EQ(S(r.Find(std::string("\n\0", 2))), std::string("\xFF\n+", 3));
    EXPECT_EQ(S(r.Find("")), "");
}

struct DumpCase {
    const char* name;
    std::string dump;
    const char* error;
};
void PrintTo(const DumpCase& c, std::ostream* os) {
    *os << c.name;
}

class CdbMakeErrorTest : public ::testing::TestWithParam<DumpCase> {};

// The exact message is part of what is checked, and the final database name must not exist after a
// failed import.
TEST_P(CdbMakeErrorTest, RejectsWithTextAndMovesNothing) {
    qmtest::TempDir dir;
    std::istringstream in(GetParam().dump);
    auto db = (dir.path() / "out.cdb").string(), tmp = (dir.path() / "out.tmp").string();
    try {
        CdbWriter::Make(in, db, tmp);
        FAIL() << "no error";
    } catch (const CdbError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
    EXPECT_FALSE(fs::exists(db));
}

// Input that ends inside a length is a format error; input that ends inside a key or its data is a
// truncation. The TooBig lengths have the prefix 429496721, one above the last that may take
// another digit. 4000000000 is within the limit, so it fails only when the data runs out after
// three bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CdbMakeErrorTest,
    ::testing::Values(DumpCase{"KeyLengthNotDigit", "+12a,1:k->v\n\n", "input file not in correct format"},
                      DumpCase{"DataLengthNotDigit", "+1,x:k->v\n\n", "input file not in correct format"},
                      DumpCase{"NoPlus", "-1,1:k->v\n", "input file not in correct format"},
                      DumpCase{"NoArrow", "+1,1:k=>v\n", "input file not in correct format"},
                      DumpCase{"NoNewline", "+1,1:k->vv\n", "input file not in correct format"},
                      DumpCase{"EndInLength", "+1", "input file not in correct format"},
                      DumpCase{"KeyTooBig", "+4294967210,1:", "key length is too big"},
                      DumpCase{"DataTooBig", "+1,4294967210:", "data length is too big"},
                      DumpCase{"TruncatedKey", "+5,1:ab", "input file is truncated"},
                      DumpCase{"TruncatedData", "+1,4000000000:k->abc", "input file is truncated"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CdbMake, LargestLengthStillAccepted) {
    // 429496720 is the last value that may take a further digit.
    std::istringstream in("+4294967209,0:");
    qmtest::TempDir dir;
    try {
        CdbWriter::Make(in, (dir.path() / "o").string(), (dir.path() / "t").string());
        FAIL();
    } catch (const CdbError& e) {
        // This message, and not the one about a big key, shows that 4294967209 was accepted as a
        // length and that the import went on to look for the key.
        EXPECT_STREQ(e.what(), "input file is truncated");
    }
}

// The data of each dump record is looked up as a key in the ignore database. Record a is dropped
// because its data is skip-me, although its own key is not listed.
TEST(CdbMake, IgnoreDatabaseDropsRecordsByData) {
    qmtest::TempDir dir;
    auto ignorePath = Build(dir, "ignore.cdb", {{"skip-me", "1"}});
    CdbReader ignore(ignorePath.string());
    std::istringstream in("+1,7:a->skip-me\n+1,4:b->keep\n\n");
    auto db = (dir.path() / "out.cdb").string();
    CdbWriter::Make(in, db, (dir.path() / "t").string(), &ignore);
    CdbReader r(db);
    EXPECT_FALSE(r.Find("a"));
    EXPECT_EQ(S(r.Find("b")), "keep");
}

// ---- the cdb tool of the distribution ----

bool HaveCdbTool() {
    return std::system("command -v cdb >/dev/null 2>&1") == 0;
}

// Returns the command's exit code, or -1 when it did not exit normally, so a killed command cannot
// pass for success.
int Shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(CdbCrossCheck, ToolReadsOurFile) {
    if (!HaveCdbTool()) GTEST_SKIP() << "cdb tool not installed";
    qmtest::TempDir dir;
    auto path = Build(dir, "ours.cdb", {{"alpha", "1"}, {"k", "old"}, {"beta", "two"}, {"k", "new"}});
    std::string p = path.string(), out = (dir.path() / "out").string();
    ASSERT_EQ(Shell("cdb -d '" + p + "' > '" + out + "'"), 0);
    EXPECT_EQ(ReadFile(out), "+5,1:alpha->1\n+1,3:k->old\n+4,3:beta->two\n+1,3:k->new\n\n");
    // With -m the tool prints all matches, one per line; without it, as for beta below, it prints
    // just the first and adds no newline.
    ASSERT_EQ(Shell("cdb -q -m '" + p + "' k > '" + out + "'"), 0);
    EXPECT_EQ(ReadFile(out), "new\nold\n");  // our newest-first order, as laid out in our tables
    ASSERT_EQ(Shell("cdb -q '" + p + "' beta > '" + out + "'"), 0);
    EXPECT_EQ(ReadFile(out), "two");
    // The tool reports a missing key with exit code 100.
    EXPECT_EQ(Shell("cdb -q '" + p + "' missing > /dev/null"), 100);
}

TEST(CdbCrossCheck, WeReadToolFileAndLayoutIsByteExact) {
    if (!HaveCdbTool()) GTEST_SKIP() << "cdb tool not installed";
    qmtest::TempDir dir;
    // Keys whose buckets differ, so probe order cannot tell two writers apart.
    std::vector<std::pair<std::string, std::string>> records;
    std::set<std::uint32_t> buckets;
    std::string dump;
    for (int i = 0; records.size() < 40; ++i) {
        std::string k = "lua/module" + std::to_string(i);
        // insert returns false in second when the bucket is already taken, and such a key is
        // skipped. Each bucket used thus holds one record.
        if (!buckets.insert(CdbUtils::Hash(B(k)) & 255).second) continue;
        // Lengths run from 0 to 16, so empty data is covered too: i = 0 gives an empty value and i
        // = 20 gives "uuu".
        std::string v(static_cast<std::size_t>(i % 17), static_cast<char>('a' + i % 26));
        records.emplace_back(k, v);
        dump += "+" + std::to_string(k.size()) + "," + std::to_string(v.size()) + ":" + k + "->" + v + "\n";
    }
    dump += "\n";
    auto dumpPath = dir.Write("dump.txt", dump);
    auto theirs = (dir.path() / "theirs.cdb").string();
    ASSERT_EQ(Shell("cdb -c '" + theirs + "' < '" + dumpPath.string() + "'"), 0);
    CdbReader r(theirs);
    for (const auto& [k, v] : records) EXPECT_EQ(S(r.Find(k)), v) << k;
    auto ours = Build(dir, "ours.cdb", records);
    // Equality of the whole files covers header, records and tables at once. The import of the
    // same dump below must give those bytes as well.
    EXPECT_EQ(ReadFile(ours), ReadFile(theirs));
    auto imported = (dir.path() / "imported.cdb").string();
    CdbWriter::Make(dumpPath.string(), imported, (dir.path() / "imp.tmp").string());
    EXPECT_EQ(ReadFile(imported), ReadFile(theirs));
}

// The counterpart of RepeatedKeysComeNewestFirst: the order of duplicates belongs to the file's
// tables, so the same reader returns them the other way round here.
TEST(CdbCrossCheck, ToolDuplicatesReadOldestFirstFromItsLayout) {
    if (!HaveCdbTool()) GTEST_SKIP() << "cdb tool not installed";
    qmtest::TempDir dir;
    auto dumpPath = dir.Write("dump.txt", "+1,1:a->1\n+1,1:a->2\n+1,1:a->3\n\n");
    auto theirs = (dir.path() / "theirs.cdb").string();
    ASSERT_EQ(Shell("cdb -c '" + theirs + "' < '" + dumpPath.string() + "'"), 0);
    CdbReader r(theirs);
    // The reader follows the table order; that tool lays duplicates out oldest first.
    EXPECT_EQ(S(r.Find("a")), "1");
    EXPECT_EQ(S(r.FindNext("a")), "2");
    EXPECT_EQ(S(r.FindNext("a")), "3");
    EXPECT_FALSE(r.FindNext("a"));
}

}  // namespace
