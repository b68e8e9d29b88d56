// A blocking asset load from a bundle of 1,000 assets against reading the same bytes from 1,000
// plain files. Goal: the bundle load within 2x of the plain read.
//
// The bundle manager's callback delivery: one frame with 10,000 callbacks waiting for finished
// loads, each callback doing about a microsecond of work. Goal: a frame costs the budget
// (MaxTicksOnUpdate, argument in ms) plus at most one callback, whatever the number waiting.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/bundle_file.h"
#include "engine/app/application.h"
#include "engine/assets/package_files.h"
#include "engine/loop/loop.h"
#include "host/game_main_values.h"
#include "resources/asset_bundle_manager.h"
#include "resources/store_builder.h"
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

// ---- callback delivery ---------------------------------------------------------------------------

constexpr int kWaiting = 10000;
constexpr const char* kAsset = "assets/res/bench/item.txt";

struct ManagerFixture {
    qmtest::TempDir dir;
    QM::ABTools::AssetBundleManager* manager = nullptr;
    std::size_t waiting = 0;

    ManagerFixture() {
        engine::Loop::Reset(std::make_unique<engine::ManualClock>());
        engine::Application::SetWritableDataPath((dir.path() / "persistent").string());
        engine::Application::SetPackagePath((dir.path() / "streaming").string());
        engine::Application::SetTemporaryCachePath((dir.path() / "cache").string());
        engine::PackageFiles::SetRoot("");
        QM::GameMainValues::resVariant = "HD";
        dir.Write("src/Assets/Res/Bench/item.txt", "item");
        nlohmann::json description = {
            {"main", {{"version", 1}, {"variants", {"HD"}}, {"bundles", {{{"name", "bench.ab"}, {"assets", {"Assets/Res/Bench"}}}}}}}};
        std::string error;
        if (!QM::ABTools::StoreBuilder::Build((dir.path() / "src").string(), description,
                                              (dir.path() / "streaming/AssetBundle").string(), &error))
            throw std::runtime_error(error);
        manager = QM::ABTools::AssetBundleManager::GetInstance();
        for (int i = 0; i < 20 && !manager->WaitForLaunch(); ++i) engine::Loop::Step(1.0 / 30);
        if (!manager->IsAssetExist(kAsset)) throw std::runtime_error("the bench store lacks its asset");
    }
    ~ManagerFixture() { engine::Loop::Reset(std::make_unique<engine::ManualClock>()); }

    // Tops the asset's waiting list up to kWaiting callbacks.
    void TopUp() {
        for (; waiting < kWaiting; ++waiting)
            manager->LoadAssetAsync(kAsset, [this](engine::AssetPtr) {
                --waiting;
                auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1);
                while (std::chrono::steady_clock::now() < until) {
                }
            });
    }
};

void BM_ManagerDeliveryFrame(benchmark::State& state) {
    ManagerFixture f;
    f.manager->SetMaxTicksOnUpdate(state.range(0));
    f.TopUp();
    engine::Loop::Step(1.0 / 30);  // the request finishes; from now on every frame delivers
    std::size_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.TopUp();
        state.ResumeTiming();
        engine::Loop::Step(1.0 / 30);
        delivered += kWaiting - f.waiting;
    }
    state.counters["callbacks/frame"] =
        benchmark::Counter(static_cast<double>(delivered) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ManagerDeliveryFrame)->Arg(5)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
