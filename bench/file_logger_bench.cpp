// The rolling log file's cost per record (the hot path under heavy logging: one lock and one
// unbuffered append per record), against a bare append of the same bytes as the floor.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/app/application.h"
#include "host/file_logger.h"
#include "testing/temp_dir.h"

namespace {

// Times the same record written through a FileLogger and by direct write calls on an append-mode
// descriptor. Record builds the message, with stack frames when the benchmark argument is nonzero,
// and Stamp gives the logger a clock that stands still. In the logger benchmark, thread 0 creates
// the folder and logger that all threads share and tears them down after the loop.
QM::LocalDateTime Stamp() {
    using namespace std::chrono;
    return {year_month_day{year{2026}, month{12}, day{18}}, 12, 0, 0};
}

engine::LogRecord Record(bool frames) {
    engine::LogRecord r;
    r.message = "[Download][12:00:00 ] download report : name = bundle_0042, totalsize = 1048576";
    if (frames)
        r.stackTrace =
            "QM::Downloader::Report() at downloader.cpp:120\nQM::Downloader::Tick() at downloader.cpp:88\n"
            "engine::Loop::Step() at loop.cpp:200\n";
    return r;
}

void BM_FileLoggerLog(benchmark::State& state) {
    // Static because every benchmark thread runs this function and must reach the same logger.
    static qmtest::TempDir* dir = nullptr;
    static std::unique_ptr<QM::FileLogger> logger;
    // The other threads cannot use the logger too early: the benchmark loop starts only once all
    // threads have reached it, and likewise ends for all before the teardown below.
    if (state.thread_index() == 0) {
        dir = new qmtest::TempDir();
        engine::Application::SetWritableDataPath(dir->str());
        logger = std::make_unique<QM::FileLogger>(true, [] { return Stamp(); });
    }
    engine::LogRecord r = Record(state.range(0) != 0);
    for (auto _ : state) logger->Log(r);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        // The logger goes before the folder it was set up to write in.
        logger.reset();
        delete dir;
        dir = nullptr;
    }
}
BENCHMARK(BM_FileLoggerLog)->Arg(0)->Arg(1)->ArgName("frames")->Threads(1)->Threads(4)->UseRealTime();

void BM_RawAppend(benchmark::State& state) {
    qmtest::TempDir dir;
    int fd = ::open((dir.str() + "/raw.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    engine::LogRecord r = Record(state.range(0) != 0);
    std::string text = r.message + "\n" + r.stackTrace + (r.stackTrace.empty() ? "" : "\n");
    for (auto _ : state) benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawAppend)->Arg(0)->Arg(1)->ArgName("frames");

}  // namespace
