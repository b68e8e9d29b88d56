#pragma once
// FileLogger: a sink of the engine log that writes every record into one text file per run,
// "<writable data folder>/log/qm01.yyyyMMddHHmmss.log", and deletes the log files of other days
// when it is made.
//
// Thread safety: Log may be called from any thread; each call holds the logger's lock for the
// whole record and hands the record to the file in one append, so the lines of one record stay
// together even when two loggers (two runs started within the same second) share the file.
// Construction and DeleteOldLogs run on the main thread during start-up.
// Lines end in "\n"; the file is opened for appending and never truncated.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "engine/log/log.h"

namespace QM {

// A local calendar date and time of day.
struct LocalDateTime {
    std::chrono::year_month_day date;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // The local date and time now, from the system clock.
    static LocalDateTime Now();
};

class FileLogger {
  public:
    using LocalClock = std::function<LocalDateTime()>;
    static constexpr const char* LOG_TIME_PATTEN = "yyyyMMddHHmmss";
    static constexpr const char* LOG_EXTENSION = ".log";

    // Deletes old log files, then opens (or, after a start within the same second, reopens for
    // appending) the file named from clock's time. Without a usable file every record is dropped.
    explicit FileLogger(bool includeCallStacks, LocalClock clock = &LocalDateTime::Now);
    ~FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // Writes the record's message as one line and, with call stacks on and at least one frame,
    // each frame as a line followed by one empty line.
    void Log(const engine::LogRecord& record);

    // The full path of the open file, empty when none is open.
    const std::string& FilePath() const { return path_; }
    bool IncludeCallStacks() const { return includeCallStacks_; }

    // The writable data folder followed by "/log".
    static std::string GetLogFolder();
    // The file name for a creation time: "qm01." + yyyyMMddHHmmss + ".log".
    static std::string FileNameFor(const LocalDateTime& t);
    // Deletes every "*.log" file below the log folder whose name is <part>.<yyyyMMddHHmmss>.<part>
    // and whose date lies more than one calendar day before or after today.
    static void DeleteOldLogs(std::chrono::year_month_day today);
    static void DeleteOldLogs() { DeleteOldLogs(LocalDateTime::Now().date); }

  private:
    std::mutex mutex_;
    int fd_ = -1;
    bool includeCallStacks_;
    bool writeFailed_ = false;
    std::string path_;
};

}  // namespace QM
