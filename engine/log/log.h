#pragma once
// The engine log and the logging package behind it.
//
// Thread safety: Write and every level helper may be called from any thread. Records are
// delivered to every sink in the order they were written; sinks are called with the log's
// lock held, so a sink must not write to the log itself and must be quick.
// A sink added with replay first receives the retained history (the last kHistory records),
// then every new record, with nothing lost or doubled in between.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

namespace engine {

enum class LogLevel : std::uint8_t { Debug, Info, Warning, Error, Exception };

const char* LogLevelName(LogLevel level);

struct LogRecord {
    LogLevel level = LogLevel::Info;
    std::string message;
    std::string stackTrace;  // empty unless stack traces are on for the level
    std::chrono::system_clock::time_point time;
    std::thread::id thread;
};

class Log {
public:
    using Sink = std::function<void(const LogRecord&)>;
    using SinkId = std::uint64_t;
    static constexpr std::size_t kHistory = 1024;

    static void Write(LogLevel level, std::string_view message);
    static void Debug(std::string_view m) { Write(LogLevel::Debug, m); }
    static void Info(std::string_view m) { Write(LogLevel::Info, m); }
    static void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
    static void Error(std::string_view m) { Write(LogLevel::Error, m); }
    static void Exception(std::string_view m) { Write(LogLevel::Exception, m); }

    // Formatting forms: Log::Infof("[Tag] {} of {}", a, b).
    template <class... A>
    static void Debugf(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...)); }
    template <class... A>
    static void Infof(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...)); }
    template <class... A>
    static void Warningf(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...)); }
    template <class... A>
    static void Errorf(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }

    // Whether records of a level carry a stack trace (on for every level at start).
    static void SetStackTraceEnabled(LogLevel level, bool enabled);
    static bool StackTraceEnabled(LogLevel level);

    // Records at or above this level are echoed to stderr (Warning at start; QM_LOG=debug|info|
    // warning|error|none in the environment overrides the start value).
    static void SetConsoleLevel(LogLevel level);
    static void SetConsoleEnabled(bool enabled);

    static SinkId AddSink(Sink sink, bool replay);
    static void RemoveSink(SinkId id);
};

}  // namespace engine
