// Tile streaming and tile material levels on a real store (bundles built by the packer, loaded
// through the bundle manager and resource facade):
//  - a centre check that finds the same tile: time and allocations (expected: none);
//  - a move across one tile border with the default 11 x 11 square, templates of the entering
//    column loaded and merged, the leaving column unloaded: time and allocations per move;
//  - 10,000 tile objects switching material level under the 5 ms per-frame budget: objects per
//    frame at the budget, the longest switching work of a frame, frames per switch (materials come from the caches
//    after the first switch, as in play).
// bench/alloc_counter.h counts every allocation.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "bench/alloc_counter.h"
#include "engine/app/application.h"
#include "engine/assets/package_files.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"
#include "engine/render/renderer.h"
#include "engine/scenes/scene_manager.h"
#include "host/code_manager.h"
#include "host/game_main_values.h"
#include "resources/asset_bundle_manager.h"
#include "resources/resources_manager.h"
#include "resources/store_builder.h"
#include "testing/temp_dir.h"
#include "world/tile_manager.h"
#include "world/tile_material_manager.h"
#include "world/world_components.h"

namespace {

constexpr const char* kScene = "Assets/Res/Scenes/Tiles.scene";

// A fresh engine with a packed store: tile templates for an n x n grid (two objects each) and
// the level materials "rock", "rock_mid", "rock_far"; the scene "Tiles" is active.
struct Store {
    qmtest::TempDir root;
    explicit Store(int n) {
        engine::Loop::Reset(std::make_unique<engine::ManualClock>());
        engine::Log::SetConsoleEnabled(false);
        engine::Application::SetWritableDataPath((root.path() / "persistent").string());
        engine::Application::SetPackagePath((root.path() / "streaming").string());
        engine::Application::SetTemporaryCachePath((root.path() / "cache").string());
        engine::Application::SetDataPath((root.path() / "app/Data").string());
        engine::PackageFiles::SetRoot("");
        QM::GameMainValues::resVariant = "HD";
        QM::CodeManager::ResetStatics();
        QM::RegisterWorldComponents();
        root.Write("src/" + std::string(kScene), R"({"objects":[{"name":"scene"}]})");
        for (const char* m : {"rock", "rock_mid", "rock_far"})
            root.Write(std::string("src/Assets/Res/Materials/") + m + ".mat", R"({"shader":"Scene/Tile"})");
        for (int k = 0; k < n * n; ++k) {
            nlohmann::json tpl = {
                {"name", std::to_string(k)},
                {"children",
                 {{{"name", "a"}, {"components", {{{"type", "QM.TileInfo"}, {"fields", {{"RadiusCoverNumber", 0}}}}}}},
                  {{"name", "b"},
                   {"components",
                    {{{"type", "QM.TileInfo"}, {"fields", {{"RadiusCoverNumber", 1}}}},
                     {{"type", "Engine.MeshRenderer"}},
                     {{"type", "QM.LightmapInfo"}, {"fields", {{"LightmapIndex", 1}}}}}}}}}};
            root.Write("src/Assets/Res/Scenes/Prefabs/Tiles/" + std::to_string(k) + ".prefab", tpl.dump());
        }
        std::string error;
        const nlohmann::json description = {
            {"main",
             {{"version", 1},
              {"variants", {"HD"}},
              {"bundles",
               {{{"name", "tiles.ab"}, {"assets", {"Assets/Res/Scenes/Prefabs"}}},
                {{"name", "mats.ab"}, {"assets", {"Assets/Res/Materials"}}},
                {{"name", "scene.ab"}, {"assets", {kScene}}}}}}},
            {"sub", {{"version", 1}}}};
        QM::ABTools::StoreBuilder::Build((root.path() / "src").string(), description,
                                         (root.path() / "streaming/AssetBundle").string(), &error);
        auto* m = QM::ABTools::AssetBundleManager::GetInstance();
        for (int i = 0; i < 50 && !m->WaitForLaunch(); ++i) engine::Loop::Step(1.0 / 30);
        auto op = QM::ABTools::SceneResourcesManager::LoadSceneAsync(kScene, engine::LoadSceneMode::Single);
        for (int i = 0; op && i < 50 && !op->isDone(); ++i) engine::Loop::Step(1.0 / 30);
    }
    ~Store() {
        engine::Loop::Reset(std::make_unique<engine::ManualClock>());
        QM::CodeManager::ResetStatics();
    }
};

// An n x n grid of tile nodes, one permanent object each; nodes have templates when templated.
QM::TileManager* Grid(int n, bool templated, engine::GameObject*& rootOut) {
    auto* root = engine::GameObject::Create("tile_root");
    for (int k = 0; k < n * n; ++k) {
        auto* node = engine::GameObject::Create(std::to_string(k));
        node->transform()->SetParent(root->transform());
        node->AddComponent<QM::TileNodeInfo>()->HasChild = templated;
        auto* perm = engine::GameObject::Create("p");
        perm->transform()->SetParent(node->transform());
        auto* info = perm->AddComponent<QM::TileInfo>();
        info->IsPermanent = true;
    }
    auto* mgr = root->AddComponent<QM::TileManager>();
    mgr->Span = 1;
    mgr->MaxNumX = n;
    mgr->MaxNumZ = n;
    engine::Loop::Step(1.0 / 30);
    rootOut = root;
    return mgr;
}

engine::Vector3 At(int x, int z) {
    return {x + 0.5f, 0, z + 0.5f};
}

bool Loading(QM::TileManager* mgr, int n) {
    for (int k = 0; k < n * n; ++k)
        if (mgr->IsLoading(k)) return true;
    return false;
}

void BM_TileSameTileCheck(benchmark::State& state) {
    Store store(21);
    engine::GameObject* root = nullptr;
    QM::TileManager* mgr = Grid(21, true, root);
    mgr->ResetCenterPosition(At(10, 10), false);
    const std::int64_t before = qmbench::Allocations();
    std::int64_t checks = 0;
    for (auto _ : state) {
        mgr->ChangeCenterPosition(At(10, 10) + engine::Vector3(0.25f, 0, 0.25f));
        ++checks;
    }
    state.counters["allocs/check"] =
        static_cast<double>(qmbench::Allocations() - before) / static_cast<double>(std::max<std::int64_t>(checks, 1));
}
BENCHMARK(BM_TileSameTileCheck);

void BM_TileMoveAcrossOneBorder(benchmark::State& state) {
    constexpr int n = 21;
    Store store(n);
    engine::GameObject* root = nullptr;
    QM::TileManager* mgr = Grid(n, true, root);
    mgr->ResetCenterPosition(At(10, 10), false);
    std::int64_t allocs = 0, moves = 0, frames = 0;
    int x = 10;
    for (auto _ : state) {
        x = x == 10 ? 11 : 10;
        const std::int64_t before = qmbench::Allocations();
        mgr->ChangeCenterPosition(At(x, 10));
        while (Loading(mgr, n)) {
            engine::Loop::Step(1.0 / 30);
            ++frames;
        }
        allocs += qmbench::Allocations() - before;
        ++moves;
    }
    state.counters["allocs/move"] = static_cast<double>(allocs) / static_cast<double>(std::max<std::int64_t>(moves, 1));
    state.counters["frames/move"] = static_cast<double>(frames) / static_cast<double>(std::max<std::int64_t>(moves, 1));
    state.counters["shown"] = static_cast<double>(mgr->showingCount());
}
BENCHMARK(BM_TileMoveAcrossOneBorder)->Unit(benchmark::kMicrosecond);

void BM_TileMaterialLevels10k(benchmark::State& state) {
    constexpr int n = 100;  // 10,000 permanent tile objects with a renderer each
    Store store(1);
    engine::GameObject* root = nullptr;
    QM::TileManager* mgr = Grid(n, false, root);
    auto rock = std::make_shared<engine::Material>("rock");
    for (int k = 0; k < n * n; ++k) {
        auto* go = mgr->TileNode(k)->transform()->GetChild(0)->gameObject();
        go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(rock);
    }
    auto* table = root->AddComponent<QM::TileMaterialInfo>();
    table->_keys = {"rock", "rock_mid", "rock_far"};
    table->_mats = {"Assets/Res/Materials/rock.mat", "Assets/Res/Materials/rock_mid.mat",
                    "Assets/Res/Materials/rock_far.mat"};
    auto* tmm = root->AddComponent<QM::TileMaterialManager>();
    engine::Loop::Step(1.0 / 30);
    // Near within 50 tiles, far beyond: moving the centre across the grid flips most objects.
    tmm->SetRange({50});
    // The manager's own stopwatch tells the budgeted work of each frame: its first and last read.
    double firstRead = -1, lastRead = 0;
    tmm->SetStopwatchClock([&] {
        const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        if (firstRead < 0) firstRead = t;
        lastRead = t;
        return t;
    });
    // The first swaps load and cache the materials.
    auto swap = [&](int x) {
        mgr->ResetCenterPosition(At(x, 50), false);
        engine::Loop::Step(1.0 / 30);  // the frame that builds the job list
        const auto queued = static_cast<std::int64_t>(tmm->jobContext().items.size());
        double longest = 0;
        std::int64_t frames = 0;
        while (tmm->jobContext().nextItemIdx < static_cast<int>(tmm->jobContext().items.size())) {
            firstRead = -1;
            engine::Loop::Step(1.0 / 30);  // switching; load completions arrive through the frame
            if (firstRead >= 0) longest = std::max(longest, lastRead - firstRead);
            ++frames;
        }
        for (int i = 0; i < 5; ++i) engine::Loop::Step(1.0 / 30);
        return std::make_tuple(longest, frames, queued);
    };
    for (int i = 0; i < 4; ++i) swap(i % 2 == 0 ? 5 : 94);
    double longest = 0;
    std::int64_t frames = 0, items = 0, swaps = 0;
    int x = 94;  // where the warm-up left the centre
    for (auto _ : state) {
        x = x == 5 ? 94 : 5;
        const auto [l, f, q] = swap(x);
        items += q;
        longest = std::max(longest, l);
        frames += f;
        ++swaps;
    }
    state.counters["objects/swap"] = static_cast<double>(items) / static_cast<double>(std::max<std::int64_t>(swaps, 1));
    state.counters["frames/swap"] = static_cast<double>(frames) / static_cast<double>(std::max<std::int64_t>(swaps, 1));
    state.counters["objects/frame"] = static_cast<double>(items) / static_cast<double>(std::max<std::int64_t>(frames, 1));
    state.counters["longest_switching_ms"] = longest;
}
BENCHMARK(BM_TileMaterialLevels10k)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
