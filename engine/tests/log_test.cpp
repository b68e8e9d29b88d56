/*
 * Checks the process-wide Log through sinks: replay of history, the stack trace switch for a
 * level, and writing from several threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/log/log.h"
#include "testing/log_capture.h"

namespace {

using engine::Log;
using engine::LogLevel;

TEST(Log, SinkWithReplayGetsHistoryThenNewRecordsOnce) {
    Log::Info("[LogTest] before the sink");
    std::vector<std::string> seen;
    auto id = Log::AddSink([&](const engine::LogRecord& r) { seen.push_back(r.message); }, true);
    Log::Info("[LogTest] after the sink");
    Log::RemoveSink(id);
    Log::Info("[LogTest] after removal");
    // History may hold records of earlier tests, so only the last two are compared.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], "[LogTest] before the sink");
    EXPECT_EQ(seen.back(), "[LogTest] after the sink");
}

TEST(Log, StackTraceSwitchPerLevel) {
    qmtest::LogCapture cap;
    Log::SetStackTraceEnabled(LogLevel::Info, false);
    Log::Info("no trace");
    Log::SetStackTraceEnabled(LogLevel::Info, true);
    Log::Info("with trace");
    auto recs = cap.Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_TRUE(recs[0].stackTrace.empty());
    EXPECT_FALSE(recs[1].stackTrace.empty());
}

TEST(Log, RecordsFromManyThreadsAllArrive) {
    qmtest::LogCapture cap;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) Log::Debugf("t{} i{}", t, i);
        });
    for (auto& th : threads) th.join();
    // 4 threads with 100 records each; only the count is checked, as their order is not fixed.
    EXPECT_EQ(cap.Records().size(), 400u);
}

}  // namespace
