/*
 * Keeps one append-only text log per run and clears out old ones. Construction reads the clock
 * once, removes files whose names carry a distant date, creates the folder and opens the new file;
 * after that, records are turned into text and written to that descriptor under a mutex. The
 * 14-digit time in the name ties the halves together: the name builder writes it and the clean-up
 * parses it back. After a failed open or write, later records are dropped.
 */
#include "host/file_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "host/platform_path.h"

namespace QM {

namespace fs = std::filesystem;
using namespace std::chrono;

LocalDateTime LocalDateTime::Now() {
    std::time_t t = system_clock::to_time_t(system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalDateTime r;
    // tm counts years from 1900 and months from 0: 124 and 2 stand for March 2024.
    r.date = year_month_day{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                            day{static_cast<unsigned>(tm.tm_mday)}};
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = tm.tm_sec;
    return r;
}

namespace {

// The exact form yyyyMMddHHmmss: 14 digits naming a real date and time of day.
std::optional<year_month_day> ParseLogTime(std::string_view s) {
    if (s.size() != 14) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    year_month_day d{year{num(0, 4)}, month{static_cast<unsigned>(num(4, 2))},
                     day{static_cast<unsigned>(num(6, 2))}};
    // ok() knows month lengths and leap years, so 20240229 passes and 20230229 does not; a file
    // whose name fails here is left alone.
    if (!d.ok() || num(8, 2) > 23 || num(10, 2) > 59 || num(12, 2) > 59) return std::nullopt;
    return d;
}

// The parts are views into name, which must outlive them. Empty parts are kept, so "a..log" gives
// three.
std::vector<std::string_view> SplitDots(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = name.find('.', start);
        parts.push_back(
            name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

}  // namespace

std::string FileLogger::GetLogFolder() {
    return Platform::PERSISTENT_DATA_PATH() + "/log";
}

std::string FileLogger::FileNameFor(const LocalDateTime& t) {
    // Zero padding keeps the time at the 14 digits ParseLogTime requires: 1 March 2024, 09:05:07
    // gives "qm01.20240301090507.log".
    return fmt::format("qm01.{:04}{:02}{:02}{:02}{:02}{:02}{}", static_cast<int>(t.date.year()),
                       static_cast<unsigned>(t.date.month()), static_cast<unsigned>(t.date.day()), t.hour,
                       t.minute, t.second, LOG_EXTENSION);
}

void FileLogger::DeleteOldLogs(year_month_day today) {
    const std::string folder = GetLogFolder();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    const sys_days todayDays{today};
    // Files are collected first and removed after the walk, so the directory does not change under
    // the iterator.
    std::vector<fs::path> doomed;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != LOG_EXTENSION) continue;
        std::string name = it->path().filename().string();
        std::vector<std::string_view> parts = SplitDots(name);
        if (parts.size() != 3) continue;
        std::optional<year_month_day> stamped = ParseLogTime(parts[1]);
        if (!stamped) continue;
        // Whole calendar dates: today, yesterday and tomorrow stay, whatever the year boundary.
        auto apart = (sys_days{*stamped} - todayDays).count();
        // With today at 2024-03-01, a file of 02-29 is -1 away and stays, while one of 02-28 is -2
        // away and goes.
        if (apart > 1 || apart < -1) doomed.push_back(it->path());
    }
    for (const fs::path& p : doomed) {
        engine::Log::Info("Delete old log file:" + p.generic_string());
        // remove also returns false without an error when the file is already gone; only a real
        // error is logged.
        if (!fs::remove(p, ec) && ec)
            engine::Log::Errorf("Delete old log file failed:{} ({})", p.generic_string(), ec.message());
    }
}

FileLogger::FileLogger(bool includeCallStacks, LocalClock clock) : includeCallStacks_(includeCallStacks) {
    // One reading serves both the clean-up and the file name, so they agree even around midnight.
    LocalDateTime now = clock();
    DeleteOldLogs(now.date);
    const std::string folder = GetLogFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = folder + "/" + FileNameFor(now);
    // A second start within the same second gets the same name: append to the file rather than
    // lose this run's records.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        engine::Log::Errorf("Initialising logging file failed{} ({})", path, std::strerror(errno));
        return;
    }
    path_ = path;
    engine::Log::Info("Initialising file logging to " + path);
}

FileLogger::~FileLogger() {
    // No lock is taken, so no Log call may still be running or come later.
    if (fd_ >= 0) ::close(fd_);
}

void FileLogger::Log(const engine::LogRecord& record) {
    // The text is built before the lock is taken, so threads wait for each other only during the
    // write.
    std::string text = record.message;
    text += '\n';
    if (includeCallStacks_ && !record.stackTrace.empty()) {
        bool anyFrame = false;
        std::string_view frames = record.stackTrace;
        // Empty lines in the trace are skipped: "a\n\nb" is written as "a", "b" and one closing
        // empty line.
        while (!frames.empty()) {
            std::size_t nl = frames.find('\n');
            std::string_view frame = frames.substr(0, nl);
            if (!frame.empty()) {
                text.append(frame);
                text += '\n';
                anyFrame = true;
            }
            frames = nl == std::string_view::npos ? std::string_view{} : frames.substr(nl + 1);
        }
        if (anyFrame) text += '\n';
    }

    std::lock_guard lock(mutex_);
    if (fd_ < 0 || writeFailed_) return;
    // One append per record (O_APPEND makes each write land whole at the end of the file).
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The engine log holds its lock while calling sinks, so the failure cannot go back
            // into the log; say it once on stderr and stop writing.
            writeFailed_ = true;
            std::fprintf(stderr, "[FileLogger] writing %s failed (%s); file logging stopped\n", path_.c_str(),
                         std::strerror(errno));
            return;
        }
        // write may accept fewer bytes than asked; the loop goes on with the rest.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace QM
