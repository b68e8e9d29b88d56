// A blocking asset load from a bundle of 1,000 assets against reading the same bytes from 1,000
// plain files. Goal: the bundle load within 2x of the plain read.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/bundle_file.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kAssets = 1000;
constexpr std::size_t kSize = 4096;

struct Fixture {
    qmtest::TempDir dir;
    std::shared_ptr<engine::AssetBundle> bundle;
    std::vector<std::string> names;
    std::vector<std::string> files;

    Fixture() {
        engine::BundleWriter w;
        std::string payload(kSize, 'x');
        for (int i = 0; i < kAssets; ++i) {
            auto name = "assets/res/bench/item" + std::to_string(i) + ".bytes";
            payload[0] = static_cast<char>(i);
            w.Add(name, engine::AssetKind::Bytes, payload);
            names.push_back(name);
            files.push_back(dir.Write("plain/item" + std::to_string(i) + ".bytes", payload).string());
        }
        auto path = (dir.path() / "bench.ab").string();
        w.Write(path);
        bundle = engine::AssetBundle::LoadFromFile(path);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Each iteration loads a different asset; the bundle is unloaded (objects kept) and reloaded every
// 1,000 loads so decoded objects are never served from the bundle's cache.
void BM_BundleBlockingLoad(benchmark::State& state) {
    auto& f = F();
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        if (i == f.names.size()) {
            state.PauseTiming();
            auto path = f.bundle->path();
            f.bundle->Unload(false);
            f.bundle = engine::AssetBundle::LoadFromFile(path);
            i = 0;
            state.ResumeTiming();
        }
        auto asset = f.bundle->LoadAsset<engine::TextAsset>(f.names[i++]);
        bytes += asset->bytes().size();
        benchmark::DoNotOptimize(asset);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BundleBlockingLoad);

void BM_PlainFileRead(benchmark::State& state) {
    auto& f = F();
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        if (i == f.files.size()) i = 0;
        std::ifstream in(f.files[i++], std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        bytes += data.size();
        benchmark::DoNotOptimize(data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PlainFileRead);

}  // namespace
