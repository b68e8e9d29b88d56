/*
 * Registers a sink with the engine log for the object's lifetime and stores the records it
 * receives; the mutex lets logging and queries run on different threads.
 */
#include "testing/log_capture.h"

namespace qmtest {

LogCapture::LogCapture() {
    // The sink holds this object's address, so the destructor must remove it by id.
    id_ = engine::Log::AddSink(
        [this](const engine::LogRecord& r) {
            std::lock_guard lock(mutex_);
            records_.push_back(r);
        },
        false);
}

LogCapture::~LogCapture() { engine::Log::RemoveSink(id_); }

// Returns a copy, which stays valid while logging goes on.
std::vector<engine::LogRecord> LogCapture::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> LogCapture::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : records_) out.push_back(r.message);
    return out;
}

bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    // An empty text matches any record, but still gives false when none was captured.
    for (const auto& r : records_)
        if (r.message.find(text) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(engine::LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& r : records_)
        if (r.level == level && r.message.find(text) != std::string::npos) return true;
    return false;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace qmtest
