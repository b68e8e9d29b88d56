// Recycling scroll list: a vertical list of 100,000 entries showing 20 rows, flung again and again
// (a fresh fling every 100 frames, 300 frames a round). One benchmark iteration is one frame at
// 30 frames per second: the late update's inertia, the bounds update that recycles rows through
// the pools, the layout of the content and the scripts' fill callback. The pools are warm (one
// round is run before measuring). Counters: allocations and item rebinds per frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "engine/core/core.h"
#include "engine/core/template.h"
#include "engine/loop/loop.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_components.h"
#include "host/host_assets.h"
#include "ui/loop_scroll_rect.h"

namespace {

constexpr int kTotal = 100000;
constexpr float kRow = 30.0f;
constexpr int kFrameEveryFling = 100;
constexpr float kFling = 1500.0f;  // units per second

void Run(benchmark::State& state, float fling) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    engine::RegisterUiComponents();
    auto row = std::make_shared<engine::TemplateAsset>(
        "row", nlohmann::json::parse(R"({"name": "row", "components": [
            {"type": "UI.RectTransform", "fields": {"sizeDelta": [300, 30]}}]})"));
    QM::HostAssets::SetLoader([row](const std::string&) -> engine::AssetPtr { return row; });

    engine::GameObject* canvasObj = engine::GameObject::Create("Canvas");
    canvasObj->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(1280, 720));
    canvasObj->AddComponent<engine::Canvas>();
    engine::GameObject* listObj = engine::GameObject::Create("list");
    listObj->SetActive(false);
    listObj->transform()->SetParent(canvasObj->transform(), false);
    listObj->AddComponent<engine::RectTransform>()->SetSizeDelta(engine::Vector2(300, 20 * kRow));
    engine::GameObject* contentObj = engine::GameObject::Create("content");
    contentObj->transform()->SetParent(listObj->transform(), false);
    auto* content = contentObj->AddComponent<engine::RectTransform>();
    content->SetSizeDelta(engine::Vector2(300, 0));
    content->SetAnchors(engine::Vector2(0.5f, 1));
    content->SetPivot(engine::Vector2(0.5f, 1));
    content->SetAnchoredPosition(engine::Vector2());
    contentObj->AddComponent<engine::VerticalLayoutGroup>();
    contentObj->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::ContentSizeFitter::FitMode::PreferredSize);
    auto* list = listObj->AddComponent<QM::LoopVerticalScrollRect>();
    list->SetContent(content);
    list->SetHorizontal(false);
    list->prefabPool.prefabName = "Assets/Res/UI/row.prefab";
    list->prefabPool.prefabObj = row;
    list->totalCount = kTotal;
    long long filled = 0;
    list->OnUpdateItemForDelegate = [&filled](engine::GameObject*, int index) { filled += index; };
    listObj->SetActive(true);

    int frame = 0;
    auto step = [&] {
        if (frame % kFrameEveryFling == 0) list->SetVelocity(engine::Vector2(0, fling));
        engine::Loop::Step(1.0 / 30.0);
        ++frame;
    };
    for (int i = 0; i < 300; ++i) step();  // warm: the pools reach their working size

    const long long rebinds0 = list->rebindCount();
    const std::int64_t allocs0 = qmbench::Allocations();
    for (auto _ : state) step();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(qmbench::Allocations() - allocs0) / frames;
    state.counters["rebinds_per_frame"] = static_cast<double>(list->rebindCount() - rebinds0) / frames;
    state.counters["rows_present"] = static_cast<double>(content->transform()->childCount());
    state.counters["first_entry"] = list->itemTypeStart;
    benchmark::DoNotOptimize(filled);
    QM::HostAssets::SetLoader({});
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
void BM_LoopListFling(benchmark::State& state) {
    Run(state, kFling);
}
// The same list at rest: what a frame costs when nothing moves.
void BM_LoopListIdle(benchmark::State& state) {
    Run(state, 0);
}
BENCHMARK(BM_LoopListIdle)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_LoopListFling)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
