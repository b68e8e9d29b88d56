/*
 * Turns each message into one record, echoes it to stderr when its level passes the console
 * setting, hands it to the sinks and keeps it in a bounded history. Everything shares one lazily
 * made state object. Its mutex covers the sinks, the history and the id counter, while the console
 * and stack trace switches are atomics, so changing them never waits for a sink to return.
 */
#include "engine/log/log.h"

#include <execinfo.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct SinkEntry {
    Log::SinkId id;
    Log::Sink sink;
};

// The level and the on/off switch are separate results: "none" clears enabled yet still returns
// Warning, so enabling the console later resumes at Warning. Matching is case-sensitive, and an
// unset or unknown value also gives Warning.
LogLevel ConsoleLevelFromEnv(bool& enabled) {
    enabled = true;
    const char* v = std::getenv("QM_LOG");
    if (!v) return LogLevel::Warning;
    std::string_view s(v);
    if (s == "debug") return LogLevel::Debug;
    if (s == "info") return LogLevel::Info;
    if (s == "error") return LogLevel::Error;
    if (s == "none") enabled = false;
    return LogLevel::Warning;
}

struct LogState {
    std::mutex mutex;
    std::vector<SinkEntry> sinks;
    std::deque<LogRecord> history;
    Log::SinkId nextId = 1;
    // Indexed by the integer value of LogLevel, so a new level needs another slot and start value
    // here.
    std::array<std::atomic<bool>, 5> stackTrace{true, true, true, true, true};
    std::atomic<bool> consoleEnabled{true};
    std::atomic<LogLevel> consoleLevel{LogLevel::Warning};

    LogState() {
        bool enabled = true;
        consoleLevel = ConsoleLevelFromEnv(enabled);
        consoleEnabled = enabled;
    }
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: threads may log during exit
    return *state;
}

// The two skipped frames assume a direct call from Write. With 10 frames captured, 8 lines come
// out.
std::string CaptureStackTrace() {
    void* frames[32];
    int n = ::backtrace(frames, 32);
    char** names = ::backtrace_symbols(frames, n);
    std::string out;
    if (!names) return out;
    for (int i = 2; i < n; ++i) {  // skip Write and this function
        out += names[i];
        out += '\n';
    }
    // backtrace_symbols puts the array and its strings in one block, so the names must not be
    // freed singly.
    std::free(names);
    return out;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "Debug";
        case LogLevel::Info: return "Info";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
        case LogLevel::Exception: return "Exception";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    LogRecord rec;
    rec.level = level;
    rec.message.assign(message);
    rec.time = std::chrono::system_clock::now();
    rec.thread = std::this_thread::get_id();
    // Taken before the lock, so the slow symbol lookup doesn't hold up other threads.
    if (s.stackTrace[static_cast<int>(level)].load(std::memory_order_relaxed)) rec.stackTrace = CaptureStackTrace();

    std::lock_guard lock(s.mutex);
    if (s.consoleEnabled.load(std::memory_order_relaxed) && level >= s.consoleLevel.load(std::memory_order_relaxed)) {
        // A string_view need not end in a null byte, so the precision bounds the read.
        std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(message.size()), message.data());
    }
    // Sinks must run before the record is moved into the history, which would leave them an
    // emptied one.
    for (const SinkEntry& e : s.sinks) e.sink(rec);
    if (s.history.size() == kHistory) s.history.pop_front();
    s.history.push_back(std::move(rec));
}

void Log::SetStackTraceEnabled(LogLevel level, bool enabled) {
    State().stackTrace[static_cast<int>(level)].store(enabled);
}

bool Log::StackTraceEnabled(LogLevel level) { return State().stackTrace[static_cast<int>(level)].load(); }

void Log::SetConsoleLevel(LogLevel level) { State().consoleLevel.store(level); }

void Log::SetConsoleEnabled(bool enabled) { State().consoleEnabled.store(enabled); }

Log::SinkId Log::AddSink(Sink sink, bool replay) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Replaying and registering under one lock keeps a concurrent Write from landing between the
    // two.
    if (replay) {
        for (const LogRecord& r : s.history) sink(r);
    }
    SinkId id = s.nextId++;
    s.sinks.push_back({id, std::move(sink)});
    return id;
}

void Log::RemoveSink(SinkId id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](const SinkEntry& e) { return e.id == id; });
}

}  // namespace engine
