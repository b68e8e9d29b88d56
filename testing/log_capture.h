#pragma once
// Collects the engine log's records while alive, so tests can assert exact message texts.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/log.h"

namespace qmtest {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<engine::LogRecord> Records() const;
    std::vector<std::string> Messages() const;
    // True when some record contains the text (at the given level, if one is given).
    bool Contains(std::string_view text) const;
    bool Contains(engine::LogLevel level, std::string_view text) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<engine::LogRecord> records_;
    engine::Log::SinkId id_;
};

}  // namespace qmtest
