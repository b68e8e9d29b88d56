/*
 * Each test builds a FileLogger on a fixed clock and reads back the log folder. The clock decides
 * the file name and which old files count as stale, so both are known in advance. The fixture
 * points the engine's writable data path at a temporary folder, which has to happen before a
 * logger is built, because the constructor opens the file and removes old ones. The tests cover
 * the name and record layout, two loggers sharing one file, use as an engine log sink, a folder
 * that cannot be used, and the rule for deleting by date.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "host/file_logger.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using namespace std::chrono;
using QM::FileLogger;
using QM::LocalDateTime;

// The time defaults to noon, so a case that only cares about the day leaves it out.
LocalDateTime At(int y, unsigned mo, unsigned d, int h = 12, int mi = 0, int s = 0) {
    return {year_month_day{year{y}, month{mo}, day{d}}, h, mi, s};
}

// The clock gives the same time on every call, so two loggers built from one clock get the same
// file name.
FileLogger::LocalClock Fixed(LocalDateTime t) {
    return [t] { return t; };
}

// The stack is one string in which each frame ends with a newline, not a list of frames.
engine::LogRecord Record(std::string message, std::string stack = "") {
    engine::LogRecord r;
    r.message = std::move(message);
    r.stackTrace = std::move(stack);
    return r;
}

// An empty line in the middle is kept and the final newline adds nothing: "a\n\nb\n" gives "a",
// "", "b". Whether the text ended in a newline can't be seen from the result.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class FileLoggerTest : public ::testing::Test {
  protected:
    // The data path is global engine state, so TearDown puts it back for the tests that follow.
    void SetUp() override { engine::Application::SetWritableDataPath(dir.str()); }
    void TearDown() override { engine::Application::ResetToDefaults(); }
    std::string LogText(const std::string& name) const { return dir.Read("log/" + name); }
    // GoogleTest builds a new fixture for each test, so no test sees another's log files.
    qmtest::TempDir dir;
};

TEST_F(FileLoggerTest, NamesTheFileFromTheLocalTimeAtCreation) {
    EXPECT_EQ(FileLogger::GetLogFolder(), dir.str() + "/log");
    // The capture must exist before the logger, because the message is logged during construction.
    qmtest::LogCapture cap;
    FileLogger logger(true, Fixed(At(2026, 12, 18, 9, 5, 7)));
    // Single digits are padded with zeros: 9:05:07 becomes 090507.
    const std::string path = dir.str() + "/log/qm01.20261218090507.log";
    EXPECT_EQ(logger.FilePath(), path);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Info, "Initialising file logging to " + path));
    EXPECT_EQ(FileLogger::FileNameFor(At(2027, 1, 2, 23, 59, 0)), "qm01.20270102235900.log");
}

TEST_F(FileLoggerTest, WritesMessageThenFramesThenAnEmptyLine) {
    FileLogger with(true, Fixed(At(2026, 12, 18, 1)));
    with.Log(Record("three frames", "a() at a.cpp\nb() at b.cpp\nc() at c.cpp\n"));
    with.Log(Record("no frames"));
    with.Log(Record("multi\nline"));
    // The file is read while the logger is still alive, so records must reach it without waiting
    // for the destructor. Only a record with frames is closed by an empty line; "no frames" is
    // followed directly by the next message, and a newline inside a message is written as it is.
    EXPECT_EQ(Lines(LogText("qm01.20261218010000.log")),
              (std::vector<std::string>{"three frames", "a() at a.cpp", "b() at b.cpp", "c() at c.cpp", "",
                                        "no frames", "multi", "line"}));

    // Another hour gives another file name, which keeps this text apart from the first logger's.
    FileLogger without(false, Fixed(At(2026, 12, 18, 2)));
    EXPECT_FALSE(without.IncludeCallStacks());
    // With call stacks off, both the frames and the closing empty line are left out.
    without.Log(Record("three frames", "a\nb\nc\n"));
    EXPECT_EQ(LogText("qm01.20261218020000.log"), "three frames\n");
}

// Two starts within one second share the file name: the second run appends instead of losing
// its records.
TEST_F(FileLoggerTest, SecondStartInTheSameSecondAppends) {
    auto clock = Fixed(At(2026, 12, 18, 3));
    {
        // The inner scope destroys the first logger before the second opens the same file.
        FileLogger first(false, clock);
        first.Log(Record("first run"));
    }
    FileLogger second(false, clock);
    // An empty path is how a logger shows that it could not open its file.
    ASSERT_FALSE(second.FilePath().empty());
    second.Log(Record("second run"));
    EXPECT_EQ(LogText("qm01.20261218030000.log"), "first run\nsecond run\n");
}

// Two loggers on one file (two runs in one second), each fed from several threads at once:
// every record arrives whole, none lost.
TEST_F(FileLoggerTest, TwoWritersAtOnceKeepRecordsWhole) {
    auto clock = Fixed(At(2026, 12, 18, 4));
    FileLogger a(true, clock);
    FileLogger b(true, clock);
    ASSERT_EQ(a.FilePath(), b.FilePath());
    constexpr int kThreads = 4;
    constexpr int kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 write through a, threads 1 and 3 through b. Records must therefore
            // stay whole between threads of one logger and also between the two loggers.
            FileLogger& logger = t % 2 == 0 ? a : b;
            for (int i = 0; i < kRecords; ++i) {
                std::string id = std::to_string(t) + ":" + std::to_string(i);
                // The id is repeated on each line of the record, so lines mixed from two records
                // show up as different ids.
                logger.Log(Record("msg " + id, "frame1 " + id + "\nframe2 " + id + "\n"));
            }
        });
    }
    for (auto& th : threads) th.join();

    std::vector<std::string> lines = Lines(LogText("qm01.20261218040000.log"));
    // A record takes four lines: the message, two frames and the empty line, so 4 * 300 * 4 =
    // 4800. This has to stop the test on failure, because the loop below reads up to lines[i + 3].
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kRecords * 4));
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < lines.size(); i += 4) {
        // rfind with position 0 can only match at the start, so this is a "starts with" test.
        ASSERT_EQ(lines[i].rfind("msg ", 0), 0u) << i;
        std::string id = lines[i].substr(4);
        EXPECT_EQ(lines[i + 1], "frame1 " + id);
        EXPECT_EQ(lines[i + 2], "frame2 " + id);
        EXPECT_EQ(lines[i + 3], "");
        ++seen[id];
    }
    // 4800 lines make 1200 records, and 1200 different ids among them mean that none is missing or
    // written twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kRecords));
}

// As the start-up uses it: a sink of the engine log, fed from several threads.
TEST_F(FileLoggerTest, EngineLogSinkFromManyThreads) {
    auto logger = std::make_shared<FileLogger>(false, Fixed(At(2026, 12, 18, 5)));
    // The lambda holds its own share of the logger, so the logger lives at least as long as the
    // sink.
    auto id = engine::Log::AddSink([logger](const engine::LogRecord& r) { logger->Log(r); }, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) engine::Log::Infof("[FileLoggerTest] {} {}", t, i);
        });
    // Joining comes before RemoveSink, otherwise late records would miss the file.
    for (auto& th : threads) th.join();
    engine::Log::RemoveSink(id);
    int count = 0;
    // Only lines with the test's own prefix count, since a sink on the engine log may also get
    // messages from elsewhere.
    for (const std::string& line : Lines(LogText("qm01.20261218050000.log")))
        if (line.rfind("[FileLoggerTest] ", 0) == 0) ++count;
    EXPECT_EQ(count, 300);
}

TEST_F(FileLoggerTest, UnusableFolderDropsRecords) {
    // A plain file named "log" stops the folder from being created.
    dir.Write("log", "a file where the folder should be");
    qmtest::LogCapture cap;
    FileLogger logger(true, Fixed(At(2026, 12, 18, 6)));
    EXPECT_TRUE(logger.FilePath().empty());
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "Initialising logging file failed" + dir.str() +
                                                          "/log/qm01.20261218060000.log"));
    // Logging without an open file must do nothing, and the blocking file must keep its content.
    logger.Log(Record("dropped"));
    EXPECT_EQ(dir.Read("log"), "a file where the folder should be");
}

// One file placed in the log folder before the logger starts, and whether the start should remove
// it.
struct DeleteCase {
    const char* name;
    LocalDateTime today;
    std::string file;  // below the log folder
    bool deleted;
};
// GoogleTest finds this through the namespace of DeleteCase and prints the name instead of raw
// bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class FileLoggerDeletion : public FileLoggerTest, public ::testing::WithParamInterface<DeleteCase> {};

// A file stays when its date is yesterday, today or tomorrow, and goes when it is further away in
// either direction. Names that don't parse as a log file stay whatever their age.
TEST_P(FileLoggerDeletion, ComparesWholeCalendarDates) {
    const DeleteCase& c = GetParam();
    // Both files must be there before the logger is built, because the constructor does the
    // deleting.
    dir.Write("log/" + c.file, "x");
    dir.Write("log/keep.txt", "x");
    qmtest::LogCapture cap;
    FileLogger logger(false, Fixed(c.today));
    const std::string path = dir.str() + "/log/" + c.file;
    EXPECT_EQ(!std::filesystem::exists(path), c.deleted);
    // The message is expected exactly when the file goes, so a kept file must not be reported as
    // deleted.
    EXPECT_EQ(cap.Contains(engine::LogLevel::Info, "Delete old log file:" + path), c.deleted);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "log/keep.txt"));
    // The new run's own file is never a victim.
    EXPECT_TRUE(std::filesystem::exists(logger.FilePath()));
}

// The date decides, not the hours passed: with today the 18th, 23:59:59 on the 16th goes while
// 00:00:00 on the 17th, one second later, stays. The 2028 cases need real calendar arithmetic, as
// the day before 1 March is 29 February. The bad stamps have 13 digits, month 13, 30 February or
// hour 24.
INSTANTIATE_TEST_SUITE_P(
    Dates, FileLoggerDeletion,
    ::testing::Values(DeleteCase{"TwoDaysBefore", At(2026, 12, 18), "qm01.20261216235959.log", true},
                      DeleteCase{"Yesterday", At(2026, 12, 18), "qm01.20261217000000.log", false},
                      DeleteCase{"EarlierToday", At(2026, 12, 18), "qm01.20261218000001.log", false},
                      DeleteCase{"Tomorrow", At(2026, 12, 18), "qm01.20261219000000.log", false},
                      DeleteCase{"TwoDaysAfter", At(2026, 12, 18), "qm01.20261220000000.log", true},
                      // Same day of another year: a year old, so it goes.
                      DeleteCase{"SameDayLastYear", At(2026, 12, 18), "qm01.20251218120000.log", true},
                      DeleteCase{"NextToDayOfYearLastYear", At(2026, 12, 18), "qm01.20251217120000.log",
                                 true},
                      // Across the new year yesterday is still yesterday.
                      DeleteCase{"NewYearKeepsNewYearsEve", At(2027, 1, 1), "qm01.20261231235959.log", false},
                      DeleteCase{"NewYearDropsTheThirtieth", At(2027, 1, 1), "qm01.20261230000000.log", true},
                      DeleteCase{"NewYearDropsLastNewYear", At(2027, 1, 1), "qm01.20260101000000.log", true},
                      DeleteCase{"LeapDayIsYesterday", At(2028, 3, 1), "qm01.20280229000000.log", false},
                      DeleteCase{"BeforeLeapDay", At(2028, 3, 1), "qm01.20280228000000.log", true},
                      DeleteCase{"InASubfolder", At(2026, 12, 18), "old/qm01.20261201000000.log", true},
                      DeleteCase{"OtherPrefixCounts", At(2026, 12, 18), "crash.20261201000000.log", true},
                      // Names of other shapes are left alone.
                      DeleteCase{"TwoParts", At(2026, 12, 18), "qm01.log", false},
                      DeleteCase{"FourParts", At(2026, 12, 18), "x.qm01.20261201000000.log", false},
                      DeleteCase{"ShortStamp", At(2026, 12, 18), "qm01.2026120100000.log", false},
                      DeleteCase{"NoSuchMonth", At(2026, 12, 18), "qm01.20261301000000.log", false},
                      DeleteCase{"NoSuchDay", At(2026, 12, 18), "qm01.20260230000000.log", false},
                      DeleteCase{"NoSuchHour", At(2026, 12, 18), "qm01.20261201240000.log", false},
                      DeleteCase{"NotALogFile", At(2026, 12, 18), "qm01.20261201000000.txt", false}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

}  // namespace
