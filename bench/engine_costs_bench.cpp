// The engine costs later subsystems lean on: destroying a large scene, reading a deep world pose,
// component queries, building a 50-node object from a template or a live original, and one
// pointer move over a crowded interface. Each figure has a goal in the closing notes of the
// engine work; allocations are counted where the goal is "none".

#include <benchmark/benchmark.h>

#include <string>

#include "bench/alloc_counter.h"

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_components.h"
#include "testing/ui_scene.h"

namespace {

void FreshWorld() {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}

struct Tick : engine::Component {
    float v = 0;
    void Update() override { v += 1; }
};
template <int N>
struct Slot : engine::Component {};

// 20,000 objects (2,000 roots with 9 children each, one component apiece) in one scene.
void BM_DestroyScene20k(benchmark::State& state) {
    FreshWorld();
    for (auto _ : state) {
        state.PauseTiming();
        engine::SceneHandle scene = engine::World::NewSceneHandle();
        engine::World::SetActiveScene(scene);
        for (int r = 0; r < 2000; ++r) {
            auto* root = engine::GameObject::Create("root");
            root->AddComponent<Tick>();
            for (int c = 0; c < 9; ++c) {
                auto* child = engine::GameObject::Create("child");
                child->transform()->SetParent(root->transform(), false);
                child->AddComponent<Tick>();
            }
        }
        engine::World::SetActiveScene(0);
        engine::Loop::Step(1.0 / 30);
        state.ResumeTiming();
        engine::World::DestroyScene(scene);
    }
    FreshWorld();
}
BENCHMARK(BM_DestroyScene20k)->Unit(benchmark::kMillisecond)->Iterations(3);

// World position of the leaf of a chain of the given depth (rotated, scaled, offset links).
void BM_WorldPositionAtDepth(benchmark::State& state) {
    FreshWorld();
    engine::Transform* t = nullptr;
    for (int i = 0; i < state.range(0); ++i) {
        auto* go = engine::GameObject::Create("link");
        if (t) go->transform()->SetParent(t, false);
        t = go->transform();
        t->SetLocalPosition(engine::Vector3(1, 0.5f, 0.25f));
        t->SetLocalEulerAngles(engine::Vector3(5, 10, 15));
        t->SetLocalScale(engine::Vector3(1.01f, 1, 0.99f));
    }
    for (auto _ : state) benchmark::DoNotOptimize(t->position());
    FreshWorld();
}
BENCHMARK(BM_WorldPositionAtDepth)->Arg(16)->Arg(32);

// GetComponent over nine components: the eighth kind, and a kind the object lacks.
void BM_GetComponentOfNine(benchmark::State& state) {
    FreshWorld();
    auto* go = engine::GameObject::Create("o");
    go->AddComponent<Slot<1>>();
    go->AddComponent<Slot<2>>();
    go->AddComponent<Slot<3>>();
    go->AddComponent<Slot<4>>();
    go->AddComponent<Slot<5>>();
    go->AddComponent<Slot<6>>();
    go->AddComponent<Slot<7>>();
    go->AddComponent<Slot<8>>();
    if (state.range(0) == 0) {
        for (auto _ : state) benchmark::DoNotOptimize(go->GetComponent<Slot<7>>());
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(go->GetComponent<Slot<9>>());
    }
    FreshWorld();
}
BENCHMARK(BM_GetComponentOfNine)->ArgName("absent")->Arg(0)->Arg(1);

// A 50-node interface template: every node a rectangle, half of them images.
nlohmann::json FiftyNodeTemplate() {
    auto node = [](int i) {
        nlohmann::json n = {{"name", "n" + std::to_string(i)},
                            {"position", {i, 0, 0}},
                            {"components", nlohmann::json::array()}};
        n["components"].push_back({{"type", "UI.RectTransform"},
                                   {"fields", {{"sizeDelta", {40, 20}}, {"anchoredPosition", {i, 2}}}}});
        if (i % 2 == 0) n["components"].push_back({{"type", "UI.Image"}, {"fields", {{"color", {1, 0, 0, 1}}}}});
        return n;
    };
    nlohmann::json root = node(0);
    int next = 1;
    for (int a = 0; a < 7; ++a) {
        nlohmann::json mid = node(next++);
        for (int b = 0; b < 6; ++b) mid["children"].push_back(node(next++));
        root["children"].push_back(mid);
    }
    return root;  // 1 + 7 * 7 = 50 nodes
}

// Times build() (its result destroyed outside the timing) and counts its allocations.
template <class F>
void MeasureBuilds(benchmark::State& state, F build) {
    long allocs = 0;
    for (auto _ : state) {
        long before = qmbench::Allocations();
        engine::GameObject* go = build();
        allocs += qmbench::Allocations() - before;
        state.PauseTiming();
        engine::Object::DestroyImmediate(go);
        state.ResumeTiming();
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}

void BM_InstantiateTemplate50(benchmark::State& state) {
    FreshWorld();
    engine::RegisterUiComponents();
    const nlohmann::json tree = FiftyNodeTemplate();
    MeasureBuilds(state, [&] { return engine::Instantiate(tree); });
    FreshWorld();
}
BENCHMARK(BM_InstantiateTemplate50)->Unit(benchmark::kMicrosecond);

// A 50-node tree of plain game components with serialized fields (numbers, a string, a
// reference to another node): built from its template, and cloned from a live copy.
struct Mover : engine::Component {
    float speed = 0;
    engine::Vector3 target;
    std::string label;
    engine::Ref<engine::GameObject> follow;
};
struct Health : engine::Component {
    int hp = 0;
    int maxHp = 0;
};

void RegisterPlain() {
    engine::RegisterComponent<Mover>("Bench.Mover")
        .Field("speed", &Mover::speed)
        .Field("target", &Mover::target)
        .Field("label", &Mover::label)
        .Field("follow", &Mover::follow);
    engine::RegisterComponent<Health>("Bench.Health").Field("hp", &Health::hp).Field("maxHp", &Health::maxHp);
}

nlohmann::json FiftyPlainNodes() {
    auto node = [](int i, const std::string& follow) {
        nlohmann::json n = {{"name", "n" + std::to_string(i)}, {"position", {i, 0, 0}}};
        n["components"].push_back({{"type", "Bench.Mover"},
                                   {"fields",
                                    {{"speed", 1.5 * i}, {"target", {i, 1, 2}}, {"label", "node"}, {"follow", follow}}}});
        n["components"].push_back({{"type", "Bench.Health"}, {"fields", {{"hp", 10}, {"maxHp", 20}}}});
        return n;
    };
    nlohmann::json root = node(0, "");
    int next = 1;
    for (int a = 0; a < 7; ++a) {
        nlohmann::json mid = node(next++, "");
        for (int b = 0; b < 6; ++b) mid["children"].push_back(node(next++, ""));
        root["children"].push_back(mid);
    }
    return root;
}

void BM_Plain50(benchmark::State& state) {
    FreshWorld();
    RegisterPlain();
    const nlohmann::json tree = FiftyPlainNodes();
    engine::GameObject* original = engine::Instantiate(tree);
    const bool clone = state.range(0) == 1;
    MeasureBuilds(state, [&] {
        return clone ? engine::Instantiate(static_cast<const engine::GameObject*>(original)) : engine::Instantiate(tree);
    });
    FreshWorld();
}
BENCHMARK(BM_Plain50)->ArgName("clone")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1,500 images at depth 8 under one overlay canvas; the pointer moves between two points over
// the same image, so the cost is the raycast and hover bookkeeping, not handler calls.
void BM_PointerMove1500(benchmark::State& state) {
    FreshWorld();
    auto scene = qmtest::UiScene::Create();
    for (int chain = 0; chain < 150; ++chain) {
        engine::GameObject* parent = scene.canvasObject;
        for (int d = 0; d < 7; ++d) {
            parent = scene.Element("g", engine::Vector2(1280, 720), engine::Vector2(), parent)->gameObject();
        }
        for (int leaf = 0; leaf < 10; ++leaf) {
            auto* r = scene.Element("img", engine::Vector2(60, 40),
                                    engine::Vector2(-600.0f + 8.0f * static_cast<float>(chain % 150),
                                                    -300.0f + 60.0f * static_cast<float>(leaf)),
                                    parent);
            r->gameObject()->AddComponent<engine::Image>();
        }
    }
    engine::Loop::Step(1.0 / 30);
    scene.events->PointerMove(engine::Vector2(640, 360));
    bool flip = false;
    long before = qmbench::Allocations();
    for (auto _ : state) {
        flip = !flip;
        scene.events->PointerMove(engine::Vector2(flip ? 641.0f : 640.0f, 360));
    }
    state.counters["allocs/move"] = benchmark::Counter(static_cast<double>(qmbench::Allocations() - before) /
                                                       static_cast<double>(state.iterations()));
    FreshWorld();
}
BENCHMARK(BM_PointerMove1500)->Unit(benchmark::kMillisecond);

}  // namespace
