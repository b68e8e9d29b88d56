// Decoding a 1 MiB manifest stored with the 256 KiB dictionary: ours, raw liblzma on the same
// bytes (the floor), and the xz tool on the same file (includes starting the process).

#include <lzma.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/lzma_tools.h"
#include "testing/temp_dir.h"

namespace {

// Times LZMA decoding and encoding of one generated manifest. The Fixture builds the text, packs
// it and stores the packed bytes in a temporary file, so the in-memory, file and command-line
// benchmarks all work from the same data. Shared builds it once, on first use and before the timed
// loop, and the benchmarks only read it. Every throughput figure counts unpacked bytes, which
// makes the decoders directly comparable.
struct Fixture {
    qmtest::TempDir dir;
    std::vector<std::uint8_t> plain, packed;
    std::string file;
    Fixture() {
        // A fixed seed gives the same manifest, and so the same packed bytes, in each run with the
        // same encoder.
        std::mt19937 rng(3);
        std::string text;
        while (text.size() < (1u << 20)) {
            text += "{\"name\":\"assets/res/ui/panel_" + std::to_string(rng() % 5000) +
                    ".ab\",\"Size\":" + std::to_string(rng() % 900000) + ",\"MD5\":\"" +
                    std::to_string(rng()) + std::to_string(rng()) + "\"},\n";
        }
        // The loop stops at the first entry that reaches 1,048,576 bytes; cutting the excess makes
        // the size exact, usually in the middle of an entry.
        text.resize(1u << 20);
        plain.assign(text.begin(), text.end());
        packed = QM::LZMAtools::CompressByteArrayToLZMAByteArray(
            plain, QM::LZMAtools::LZMADictionarySize::Dict256KiB);
        file = (dir.path() / "MainRes.cfg").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a decoder opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_LZMAtoolsDecodeBytes(benchmark::State& state) {
    auto& f = Shared();
    // Kept outside the loop, so later iterations can reuse its capacity.
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        bool ok = QM::LZMAtools::DecompressLZMAByteArrayToByteArray(f.packed, out);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.plain.size()));
}
BENCHMARK(BM_LZMAtoolsDecodeBytes)->Unit(benchmark::kMillisecond);

void BM_LZMAtoolsDecodeFileToFile(benchmark::State& state) {
    auto& f = Shared();
    std::string out = (f.dir.path() / "out.bin").string();
    for (auto _ : state) benchmark::DoNotOptimize(QM::LZMAtools::DecompressLZMAFileToFile(f.file, out));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.plain.size()));
}
BENCHMARK(BM_LZMAtoolsDecodeFileToFile)->Unit(benchmark::kMillisecond);

void BM_LiblzmaAloneDecodeBytes(benchmark::State& state) {
    auto& f = Shared();
    // Sized to the known unpacked length up front, so the floor includes no growth of the output
    // buffer.
    std::vector<std::uint8_t> out(f.plain.size());
    for (auto _ : state) {
        lzma_stream s = LZMA_STREAM_INIT;
        // UINT64_MAX lifts the decoder's memory limit. The stream is set up anew in each iteration
        // because a finished one cannot decode again.
        if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) state.SkipWithError("decoder");
        s.next_in = f.packed.data();
        s.avail_in = f.packed.size();
        s.next_out = out.data();
        s.avail_out = out.size();
        // All input is present and the output has room for the whole result, so a single call can
        // decode everything.
        benchmark::DoNotOptimize(lzma_code(&s, LZMA_FINISH));
        lzma_end(&s);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.plain.size()));
}
BENCHMARK(BM_LiblzmaAloneDecodeBytes)->Unit(benchmark::kMillisecond);

void BM_XzToolDecodeFile(benchmark::State& state) {
    auto& f = Shared();
    std::string cmd = "xz --format=lzma -dc '" + f.file + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("xz failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.plain.size()));
}
// Wall time is needed here: the decoding runs in a child process, whose CPU time is not counted in
// this thread's.
BENCHMARK(BM_XzToolDecodeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LZMAtoolsEncodeManifest(benchmark::State& state) {
    auto& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(QM::LZMAtools::CompressByteArrayToLZMAByteArray(
            f.plain, QM::LZMAtools::LZMADictionarySize::Dict256KiB));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.plain.size()));
}
BENCHMARK(BM_LZMAtoolsEncodeManifest)->Unit(benchmark::kMillisecond);

}  // namespace
