/*
 * Checks how the project config is read, then the JSON reader and writer and the path clean-up.
 * The parameterised test puts each ConfigCase on disk, reads it through ReadProjectConfig and
 * compares the error, the record and the log. The data path, package path and package reader root
 * are process-wide, so the fixture points them into a temporary folder before a case and resets
 * them afterwards. The JSON tests go through Rec, whose from_json and to_json functions do the
 * field work for the reader and writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/app/application.h"
#include "engine/assets/package_files.h"
#include "host/platform_path.h"
#include "host/project_config.h"
#include "host/simple_json.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using QM::ProjectConfigData;

// Differs from kValidB in the URLs, Tag and SdkLogin, so the record shows which of the two files
// was read.
constexpr const char* kValidA = R"({"VersionUrls":["http://a/"],"Tag":"ta","SdkLogin":true})";
constexpr const char* kValidB = R"({"VersionUrls":["http://b/","http://c/"],"Tag":"tb"})";

struct ConfigCase {
    const char* name;
    std::optional<std::string> writable;  // content of <data>/config, none = no file
    std::optional<std::string> packed;    // content of the packed "config" (the package reader's)
    std::string error;                    // "" = success; "{W}" stands for the writable path
    // No value and an empty string are different results: MissingTag expects no value, EmptyTag
    // expects "".
    std::optional<std::string> tag;       // Tag of the record afterwards
    bool sdkLogin = false;
};
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

class ProjectConfigRead : public ::testing::TestWithParam<ConfigCase> {
  protected:
    // Creates the folders but no config in them, so a case that gives no content tests a file that
    // is really absent.
    void SetUp() override {
        engine::Application::SetWritableDataPath(dir.str() + "/data");
        engine::Application::SetPackagePath(dir.str() + "/package");
        std::filesystem::create_directories(dir.path() / "data");
        std::filesystem::create_directories(dir.path() / "package");
        // The package reader has a root of its own: the packed file is read through it, never
        // from the package folder by path.
        engine::PackageFiles::SetRoot(dir.str() + "/reader");
    }
    // Undoes the process-wide settings, so that later tests do not look inside this test's folder.
    void TearDown() override {
        engine::PackageFiles::SetRoot("");
        engine::Application::ResetToDefaults();
    }
    qmtest::TempDir dir;
};

TEST_P(ProjectConfigRead, Case) {
    const ConfigCase& c = GetParam();
    // An empty string still creates a file. WritableEmptyFile relies on this: a zero-length file
    // is an error, while no file at all lets the packed copy be read.
    if (c.writable) dir.Write("data/config", *c.writable);
    if (c.packed) dir.Write("reader/config", *c.packed);
    std::string expected = c.error;
    // The path is known only after SetUp, so the table carries a three-character marker. Failures
    // of the packed file name it plainly as "config" and need no replacement.
    if (auto at = expected.find("{W}"); at != std::string::npos)
        expected.replace(at, 3, QM::Platform::PERSISTENT_DATA_PATH() + "/config");

    qmtest::LogCapture cap;
    std::shared_ptr<ProjectConfigData> record;
    std::string error = QM::ReadProjectConfig(record);

    EXPECT_EQ(error, expected);
    // A failed read still hands back a record, even when neither file exists. The lines below
    // dereference it, so the test has to stop here if it is null.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Tag, c.tag);
    EXPECT_EQ(record->SdkLogin, c.sdkLogin);
    if (expected.empty()) {
        // The writable text wins when both are given, and a successful case gives at least one.
        // The text is compared unchanged: in ByteOrderMarkAccepted the three mark bytes must still
        // be in SourceText and in the log line.
        std::string text = c.writable ? *c.writable : *c.packed;
        EXPECT_TRUE(record->IsValid());
        EXPECT_EQ(record->SourceText, text);
        EXPECT_TRUE(cap.Contains(engine::LogLevel::Info, "[Updater] project cfg: " + text));
    } else {
        // SourceText is set only for an accepted config. WritableEmptyUrlsStopsStart keeps Tag
        // "tw" from the parsed record, yet has no SourceText.
        EXPECT_FALSE(record->SourceText.has_value());
        EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, expected));
        EXPECT_FALSE(cap.Contains("[Updater] project cfg: "));
    }
}

// The error text tells how far the read got. "json file not valid" means the text could not be
// turned into a record, so nothing of it is kept: UrlsNotAList has Tag "t" in the text but expects
// none. "project cfg file not valid" means it was converted but failed the validity check, so the
// fields that were read stay, as in NullUrls. The name function at the end feeds gtest, which
// needs unique names made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectConfigRead,
    ::testing::Values(
        ConfigCase{"WritableWins", kValidA, kValidB, "", "ta", true},
        ConfigCase{"PackedWhenNoWritable", std::nullopt, kValidB, "", "tb", false},
        ConfigCase{"MissingSdkLoginIsFalse", std::nullopt, R"({"VersionUrls":["u"],"Tag":"t"})", "", "t",
                   false},
        ConfigCase{"ByteOrderMarkAccepted", std::nullopt, "\xEF\xBB\xBF" + std::string(kValidB), "", "tb",
                   false},
        ConfigCase{"UnknownKeysIgnored", std::nullopt, R"({"VersionUrls":["u"],"Tag":"t","Extra":[1]})", "",
                   "t"},
        // Parsed but invalid: the packed copy is not tried and the parsed record is kept.
        ConfigCase{"WritableEmptyUrlsStopsStart", R"({"VersionUrls":[],"Tag":"tw"})", kValidB,
                   "project cfg file not valid:{W}", "tw", false},
        ConfigCase{"WritableBrokenStopsStart", "{\"VersionUrls\":", kValidB, "json file not valid:{W}",
                   std::nullopt},
        ConfigCase{"WritableEmptyFile", "", kValidB, "json file not valid:{W}", std::nullopt},
        ConfigCase{"PackedNotJson", std::nullopt, "not json", "json file not valid:config", std::nullopt},
        ConfigCase{"PackedBadUtf8", std::nullopt, "{\"VersionUrls\":[\"u\"],\"Tag\":\"\xFF\"}",
                   "json file not valid:config", std::nullopt},
        ConfigCase{"NeitherFile", std::nullopt, std::nullopt, "load readonly cfg file failed", std::nullopt},
        ConfigCase{"JsonNull", std::nullopt, "null", "project cfg file not valid:config", std::nullopt},
        ConfigCase{"EmptyTag", std::nullopt, R"({"VersionUrls":["u"],"Tag":""})",
                   "project cfg file not valid:config", ""},
        ConfigCase{"MissingTag", std::nullopt, R"({"VersionUrls":["u"],"SdkLogin":true})",
                   "project cfg file not valid:config", std::nullopt, true},
        ConfigCase{"NullUrls", std::nullopt, R"({"VersionUrls":null,"Tag":"t"})",
                   "project cfg file not valid:config", "t"},
        ConfigCase{"UrlsNotAList", std::nullopt, R"({"VersionUrls":"u","Tag":"t"})",
                   "json file not valid:config", std::nullopt},
        ConfigCase{"SdkLoginNull", std::nullopt, R"({"VersionUrls":["u"],"Tag":"t","SdkLogin":null})",
                   "json file not valid:config", std::nullopt},
        ConfigCase{"TopLevelArray", std::nullopt, "[1,2]", "json file not valid:config", std::nullopt}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// One optional and one plain field, enough to show the difference between an absent value and a
// default. The two functions below must stay in the same namespace as Rec, because the JSON
// library finds them by argument type.
struct Rec {
    std::optional<std::string> Name;
    int Count = 0;
};
void from_json(const QM::Json& j, Rec& r) {
    // Refuses arrays and plain values before any field is looked up.
    QM::JsonFields::RequireObject(j, "Rec");
    QM::JsonFields::Read(j, "Name", r.Name);
    QM::JsonFields::ReadValue(j, "Count", r.Count);
}
void to_json(QM::Json& j, const Rec& r) {
    j = QM::Json::object();
    QM::JsonFields::Write(j, "Name", r.Name);
    QM::JsonFields::Write(j, "Count", r.Count);
}

// A failed read must not change the caller's record, and a successful one must replace all of it.
TEST(SimpleJson, ReadFailuresLeaveTheTargetAlone) {
    Rec r{"keep", 5};
    {
        qmtest::LogCapture cap;
        // Empty text is a quiet failure: false with no log entry, unlike the broken text below.
        EXPECT_FALSE(QM::SimpleJsonReader::ReadFromString(r, ""));
        EXPECT_TRUE(cap.Messages().empty());
    }
    qmtest::LogCapture cap;
    EXPECT_FALSE(QM::SimpleJsonReader::ReadFromString(r, "{\"Name\":"));
    // Name comes before Count in from_json, so "x" has already been read when "three" fails. Name
    // can still be "keep" only if the reader fills a separate Rec and hands it over on success.
    EXPECT_FALSE(QM::SimpleJsonReader::ReadFromString(r, R"({"Name":"x","Count":"three"})"));
    EXPECT_EQ(r.Name, "keep");
    EXPECT_EQ(r.Count, 5);
    ASSERT_EQ(cap.Records().size(), 2u);
    EXPECT_EQ(cap.Records()[0].level, engine::LogLevel::Error);
    EXPECT_NE(cap.Records()[0].message.find("parse error"), std::string::npos);
    EXPECT_NE(cap.Records()[1].message.find("type must be number"), std::string::npos);
    EXPECT_TRUE(QM::SimpleJsonReader::ReadFromString(r, R"({"Count":2})"));
    // The text has no Name, and the old "keep" does not survive: a good read does not merge into
    // the previous values.
    EXPECT_EQ(r.Name, std::nullopt);
    EXPECT_EQ(r.Count, 2);
}

TEST(SimpleJson, WriteToFileRoundTrips) {
    qmtest::TempDir dir;
    // The folders a and b do not exist yet; the writer has to create them.
    std::string file = dir.str() + "/a/b/rec.json";
    std::string text;
    ASSERT_TRUE(QM::SimpleJsonWriter::WriteToString(Rec{"n\xC3\xA9", 3}, text));
    // Count comes first although to_json writes Name first, because the keys are sorted. The two
    // UTF-8 bytes of the accented letter are written as they are, not as an escape.
    EXPECT_EQ(text, "{\"Count\":3,\"Name\":\"n\xC3\xA9\"}");
    ASSERT_TRUE(QM::SimpleJsonWriter::WriteToFile(Rec{std::nullopt, 1}, file));
    // Writing to the same path again replaces the content instead of adding to it.
    ASSERT_TRUE(QM::SimpleJsonWriter::WriteToFile(Rec{"again", 4}, file));
    EXPECT_EQ(dir.Read("a/b/rec.json"), "{\"Count\":4,\"Name\":\"again\"}");
    Rec back;
    ASSERT_TRUE(QM::SimpleJsonReader::ReadFromFile(back, file));
    EXPECT_EQ(back.Name, "again");
    EXPECT_EQ(back.Count, 4);
    // Starts after the good writes. A missing file and an empty path log nothing, so the two
    // records counted below come from the two failed writes.
    qmtest::LogCapture cap;
    EXPECT_FALSE(QM::SimpleJsonReader::ReadFromFile(back, dir.str() + "/missing.json"));
    EXPECT_FALSE(QM::SimpleJsonReader::ReadFromFile(back, ""));
    EXPECT_TRUE(cap.Messages().empty());
    // Text that is not UTF-8 cannot be written: logged, false, nothing left behind.
    EXPECT_FALSE(QM::SimpleJsonWriter::WriteToString(Rec{"\xFF", 0}, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(QM::SimpleJsonWriter::WriteToFile(Rec{"\xFF", 0}, file));
    EXPECT_EQ(cap.Records().size(), 2u);
    // The failed write must leave the earlier file whole, so the text has to be built before the
    // file is touched.
    EXPECT_EQ(dir.Read("a/b/rec.json"), "{\"Count\":4,\"Name\":\"again\"}");
}

// With a shared pointer as the target, "null" is a successful read that clears the pointer. The
// next read starts from that null pointer and has to create the record itself.
TEST(SimpleJson, NullGivesAnAbsentRecord) {
    auto r = std::make_shared<Rec>();
    ASSERT_TRUE(QM::SimpleJsonReader::ReadFromString(r, "null"));
    EXPECT_EQ(r, nullptr);
    ASSERT_TRUE(QM::SimpleJsonReader::ReadFromString(r, R"({"Count":9})"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Count, 9);
}

// The relative input gains the current folder, "b\.." cancels out and the closing slash is kept.
// The test creates none of these folders, so the result cannot depend on their existence.
TEST(PathUtil, NPIsAbsoluteWithForwardSlashes) {
    std::string p = QM::PathUtil::NP("a\\b\\..\\c\\");
    EXPECT_EQ(p.find('\\'), std::string::npos);
    EXPECT_TRUE(std::filesystem::path(p).is_absolute());
    EXPECT_EQ(p, std::filesystem::current_path().generic_string() + "/a/c/");
    EXPECT_EQ(QM::PathUtil::NP("/x/data/../AuxLuaScripts/"), "/x/AuxLuaScripts/");
}

}  // namespace
