// Action stepping and template building. Stepping must allocate nothing in the steady state;
// bench/alloc_counter.h counts every allocation of the process.

#include <benchmark/benchmark.h>

#include "actions/action_factory.h"
#include "actions/actor.h"
#include "actions/appearance_actions.h"
#include "actions/composite_actions.h"
#include "actions/transform_actions.h"
#include "bench/alloc_counter.h"
#include "engine/core/game_object.h"
#include "engine/loop/clock.h"
#include "engine/loop/loop.h"
#include "engine/ui/rect_transform.h"

namespace {

using namespace olvex;

// 10,000 interface actors, each running an endless sequence of move, fade and scale; every
// frame steps one leaf action per actor (plus the repeat and sequence around it).
void BM_StepActors(benchmark::State& state) {
    const int actors = static_cast<int>(state.range(0));
    // The manual clock: every frame is 1/60 s of game time whatever the machine's load, so a slow
    // frame does not bring extra fixed steps into the next one.
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    std::vector<Actor*> list;
    for (int i = 0; i < actors; ++i) {
        auto* go = engine::GameObject::Create("a");
        go->AddComponent<engine::RectTransform>();
        auto* a = go->AddComponent<Actor>();
        auto seq = std::make_shared<ActionSequence>(
            ActionList{std::make_shared<ActionMoveBy>(engine::Vector3(10, 0, 0), 0.5f),
                       std::make_shared<ActionFadeTo>(0.5f, 0.5f),
                       std::make_shared<ActionScaleBy>(engine::Vector3(1.1f, 1.1f, 1), 0.5f)});
        a->AttachAction(std::make_shared<ActionRepeat>(seq));
        list.push_back(a);
    }
    engine::Loop::Step(1.0 / 60);  // lists the attached actions
    engine::Loop::Step(1.0 / 60);
    long before = qmbench::Allocations();
    for (auto _ : state) engine::Loop::Step(1.0 / 60);
    long allocs = qmbench::Allocations() - before;
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
    state.SetItemsProcessed(state.iterations() * actors);
    state.counters["leaf_actions_per_ms"] = benchmark::Counter(
        static_cast<double>(state.iterations() * actors) / 1000.0, benchmark::Counter::kIsRate);
    engine::Loop::Reset();
}
BENCHMARK(BM_StepActors)->Arg(10000)->Unit(benchmark::kMillisecond);

// The actions alone, stepped directly (no frame loop around them).
void BM_StepActionsDirect(benchmark::State& state) {
    engine::Loop::Reset();
    auto* go = engine::GameObject::Create("a");
    go->AddComponent<engine::RectTransform>();
    auto* a = go->AddComponent<Actor>();
    std::vector<ActionPtr> actions;
    for (int i = 0; i < 10000; ++i) {
        auto seq = std::make_shared<ActionSequence>(
            ActionList{std::make_shared<ActionScaleBy>(engine::Vector3(1.1f, 1.1f, 1), 0.5f),
                       std::make_shared<ActionFadeTo>(0.5f, 0.5f)});
        auto rep = std::make_shared<ActionRepeat>(seq);
        rep->SetActor(a);
        rep->Start();
        actions.push_back(rep);
    }
    long before = qmbench::Allocations();
    for (auto _ : state)
        for (auto& act : actions) act->StepTimer(1.0f / 60);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(qmbench::Allocations() - before));
    state.counters["leaf_actions_per_ms"] = benchmark::Counter(
        static_cast<double>(state.iterations() * actions.size()) / 1000.0, benchmark::Counter::kIsRate);
    engine::Loop::Reset();
}
BENCHMARK(BM_StepActionsDirect)->Unit(benchmark::kMillisecond);

// Parsing and building a 20-node template tree.
void BM_BuildTemplate(benchmark::State& state) {
    std::string json = R"({"actionType":"ActionSequenceNode","children":[)";
    for (int i = 0; i < 19; ++i) {
        if (i) json += ",";
        json +=
            i % 2 ? R"({"actionType":"ActionFadeToNode","alpha":0.5,"duration":0.2})"
                  : R"({"actionType":"ActionMoveByNode","moveX":10,"moveY":5,"duration":0.3,"moveMethod":2})";
    }
    json += "]}";
    ActionFactory::Init(true);
    for (auto _ : state) benchmark::DoNotOptimize(ActionFactory::DeSerializeObject(std::string_view(json)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
