// Constant-database lookups: our reader against tinycdb (the reference implementation of the
// format) on the same file, same keys, each copying the value out. Goal: at least as fast.

#include <cdb.h>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/cdb.h"
#include "testing/temp_dir.h"

namespace {

// Writes one database of 100,000 records and times four lookups on it: hits and misses, each
// through our reader and through tinycdb. The file and its shuffled key list are built once and
// shared, while each benchmark opens its own reader. Both sides walk the same key sequence, so
// their times compare directly.
constexpr int kRecords = 100000;

struct Fixture {
    qmtest::TempDir dir;
    std::string path;
    std::vector<std::string> keys;  // lookup order, shuffled
    Fixture() {
        path = (dir.path() / "bench.cdb").string();
        QM::CdbWriter w(path);
        for (int i = 0; i < kRecords; ++i) {
            std::string k = "lua/module/part" + std::to_string(i);
            // Lengths run from 64 to 575 bytes: record 600 gets 64 + 88 = 152 bytes of 'c'.
            w.Add(k, std::string(64 + i % 512, static_cast<char>('a' + i % 26)));
            keys.push_back(k);
        }
        // Must come before any reader opens the file, since a cdb's header can be filled in only
        // once all records are known.
        w.Finish();
        // The fixed seed repeats the same order from run to run.
        std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_CdbReaderFind(benchmark::State& state) {
    auto& f = Shared();
    QM::CdbReader reader(f.path);
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        auto v = reader.Find(f.keys[i++ % f.keys.size()]);
        // Dereferenced without a check: each key in the list was added to the file.
        bytes += v->size();
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_CdbReaderFind);

void BM_TinyCdbFind(benchmark::State& state) {
    auto& f = Shared();
    int fd = ::open(f.path.c_str(), O_RDONLY);
    struct cdb c;
    cdb_init(&c, fd);
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const std::string& k = f.keys[i++ % f.keys.size()];
        if (cdb_find(&c, k.data(), static_cast<unsigned>(k.size())) > 0) {
            const auto* p = static_cast<const std::uint8_t*>(cdb_getdata(&c));
            // tinycdb hands back a pointer into its mapping; the copy matches the work our reader
            // does.
            std::vector<std::uint8_t> v(p, p + cdb_datalen(&c));
            bytes += v.size();
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(bytes);
    // Releases the mapping but leaves the descriptor open, hence the separate close.
    cdb_free(&c);
    ::close(fd);
}
BENCHMARK(BM_TinyCdbFind);

void BM_CdbReaderMiss(benchmark::State& state) {
    auto& f = Shared();
    QM::CdbReader reader(f.path);
    std::size_t i = 0;
    // Cycles through 1,024 keys whose prefix no stored record has.
    for (auto _ : state) benchmark::DoNotOptimize(reader.Find("missing/" + std::to_string(i++ & 1023)));
}
BENCHMARK(BM_CdbReaderMiss);

void BM_TinyCdbMiss(benchmark::State& state) {
    auto& f = Shared();
    int fd = ::open(f.path.c_str(), O_RDONLY);
    struct cdb c;
    cdb_init(&c, fd);
    std::size_t i = 0;
    for (auto _ : state) {
        // The key is built inside the timed loop here too, so both miss benchmarks carry that
        // cost.
        std::string k = "missing/" + std::to_string(i++ & 1023);
        benchmark::DoNotOptimize(cdb_find(&c, k.data(), static_cast<unsigned>(k.size())));
    }
    cdb_free(&c);
    ::close(fd);
}
BENCHMARK(BM_TinyCdbMiss);

}  // namespace
