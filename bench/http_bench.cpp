// Hot-update download throughput over loopback: the download engine fetching 200 bundles of
// 256 KiB (half of them ".7z", unpacked and checked against their MD5) against the reference,
// `curl --parallel --parallel-max 8` fetching the same files followed by `md5sum` over them.
// Goal: the engine takes at most the reference's time ("ratio" of BM_HotUpdateRatio <= 1.0).
// The same run over 200 plain bundles (nothing to unpack) shows what the engine costs beyond the
// unpacking, which the reference does not do ("ratio" of BM_HotUpdatePlainRatio).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/lzma_tools.h"
#include "resources/async_workers.h"
#include "resources/download_manager.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using QM::ABTools::DownloadData;
using QM::ABTools::DownloadManager;

constexpr int kFiles = 200;
constexpr std::size_t kSize = 256 * 1024;

struct Store {
    qmtest::TempDir remote;
    qmtest::HttpServer server;
    DownloadData data;
    std::vector<std::string> served;  // names as the server holds them

    explicit Store(bool packHalf) {
        server.ServeFolder(remote.path());
        std::uint32_t x = 12345;
        for (int i = 0; i < kFiles; ++i) {
            std::string content(kSize, '\0');
            // Half random, half repetitive: realistic bundles compress somewhat.
            for (std::size_t k = 0; k < kSize; ++k) {
                x = x * 1664525u + 1013904223u;
                content[k] = k % 2 ? static_cast<char>(x >> 24) : static_cast<char>('a' + k % 13);
            }
            const std::string name = "bundle" + std::to_string(i) + ".ab";
            auto plain = remote.Write(name, content);
            DownloadData::Content c;
            c.Size = static_cast<std::int64_t>(kSize);
            c.Hash = QM::ABTools::FileMd5Hex(plain.string());
            if (packHalf && i % 2) {
                std::vector<std::uint8_t> bytes(content.begin(), content.end());
                auto packed = QM::LZMAtools::CompressByteArrayToLZMAByteArray(bytes);
                remote.Write(name + ".7z", std::string(packed.begin(), packed.end()));
                fs::remove(plain);
                c.IsCompress = true;
                c.CompressSize = static_cast<std::int64_t>(packed.size());
                served.push_back(name + ".7z");
            } else {
                served.push_back(name);
            }
            data.Add(name, c);
        }
    }
};

Store& S() {
    static Store s(true);
    return s;
}

Store& SPlain() {
    static Store s(false);
    return s;
}

double g_engine = 0, g_reference = 0, g_enginePlain = 0, g_referencePlain = 0;

double RunEngine(benchmark::State& state, Store& s) {
    double seconds = 0;
    for (auto _ : state) {
        qmtest::TempDir local;
        const auto start = std::chrono::steady_clock::now();
        DownloadManager m(s.server.BaseUrl(), "HD", local.str(), s.data);
        m.OnStartDownload();
        // An unpaced frame loop, as the frame loop's hook does it: pump the client without
        // waiting, then the engine's per-frame checks.
        while (!m.IsDone()) {
            engine::HttpClient::Instance().Pump();
            m.Update();
        }
        if (m.IsFailed() || m.CompleteDownloads().size() != static_cast<std::size_t>(kFiles))
            state.SkipWithError("download failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kSize));
    // A failed run has no time to compare.
    return state.error_occurred() ? 0 : seconds / static_cast<double>(state.iterations());
}

double RunReference(benchmark::State& state, Store& s) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qmtest::TempDir local;
        const auto config = (local.path() / "curl.cfg").string();
        {
            std::ofstream cfg(config);
            for (const auto& n : s.served)
                cfg << "url = \"" << s.server.BaseUrl() << n << "\"\noutput = \""
                    << (local.path() / n).string() << "\"\n";
        }
        const std::string fetch =
            "curl --silent --no-progress-meter --fail --parallel --parallel-max 8 -K " + config;
        const std::string hash = "cd " + local.str() + " && md5sum bundle* > /dev/null";
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(fetch.c_str()) != 0 || std::system(hash.c_str()) != 0)
            state.SkipWithError("curl failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * static_cast<std::int64_t>(kSize));
    // A failed run has no time to compare.
    return state.error_occurred() ? 0 : seconds / static_cast<double>(state.iterations());
}

void BM_DownloadEngine(benchmark::State& state) {
    g_engine = RunEngine(state, S());
}
void BM_CurlParallelMd5sum(benchmark::State& state) {
    g_reference = RunReference(state, S());
}
void BM_DownloadEnginePlain(benchmark::State& state) {
    g_enginePlain = RunEngine(state, SPlain());
}
void BM_CurlParallelMd5sumPlain(benchmark::State& state) {
    g_referencePlain = RunReference(state, SPlain());
}

void ReportRatio(benchmark::State& state, double engine, double reference) {
    // Run alone (a filter that leaves out the two runs it compares) it has nothing to report.
    if (!(engine > 0) || !(reference > 0)) {
        state.SkipWithError("the two download runs it compares did not both run and succeed before it");
        return;
    }
    for (auto _ : state) {
    }
    state.counters["engine_s"] = engine;
    state.counters["reference_s"] = reference;
    state.counters["ratio"] = engine / reference;
}
void BM_HotUpdateRatio(benchmark::State& state) {
    ReportRatio(state, g_engine, g_reference);
}
void BM_HotUpdatePlainRatio(benchmark::State& state) {
    ReportRatio(state, g_enginePlain, g_referencePlain);
}

}  // namespace

BENCHMARK(BM_DownloadEngine)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlParallelMd5sum)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HotUpdateRatio)->Iterations(1);
BENCHMARK(BM_DownloadEnginePlain)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlParallelMd5sumPlain)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HotUpdatePlainRatio)->Iterations(1);
