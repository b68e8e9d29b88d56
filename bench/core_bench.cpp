// Engine core: the cost of one frame step with many components and routines, of reading a
// handle, and of a component query; and whether the steady-state frame allocates.

#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include "engine/core/core.h"

namespace {

// Times three engine operations, each on objects made through GameObject::Create. Every benchmark
// resets the loop with a new ManualClock before building its objects and again after timing, so
// none inherits the clock of the one before. Spinner gives the frame step an Update and a
// LateUpdate to run, and Ticker adds routines that resume on later frames.
struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += engine::Time::deltaTime(); }
    void LateUpdate() override { angle *= 0.999f; }
};

struct Other : engine::Component {};

// The coroutine keeps a reference to the caller's counter, so that int must outlive every resume.
// It never finishes, so a started routine still has work in each measured frame.
engine::Routine Ticker(int& ticks) {
    while (true) {
        co_await engine::NextFrame{};
        ++ticks;
    }
}

void BM_FrameStep(benchmark::State& state) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    int ticks = 0;
    for (int i = 0; i < state.range(0); ++i) {
        auto* s = engine::GameObject::Create("o")->AddComponent<Spinner>();
        // One object in ten gets a routine: with 1000 objects, i = 0, 10, ... 990 start 100 of
        // them.
        if (i % 10 == 0) s->StartRoutine(Ticker(ticks));
    }
    engine::Loop::Step(1.0 / 30);  // Starts and merges happen here, outside the measurement
    // Read after the warm-up step, so setup allocations stay out of the per-frame figure.
    long before = qmbench::Allocations();
    for (auto _ : state) engine::Loop::Step(1.0 / 30);
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(qmbench::Allocations() - before) /
                                                        static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
BENCHMARK(BM_FrameStep)->Arg(100)->Arg(1000)->Arg(10000);

void BM_RefGet(benchmark::State& state) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    engine::Ref<Spinner> ref(engine::GameObject::Create("o")->AddComponent<Spinner>());
    for (auto _ : state) benchmark::DoNotOptimize(ref.get());
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
BENCHMARK(BM_RefGet);

void BM_GetComponent(benchmark::State& state) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    auto* go = engine::GameObject::Create("o");
    // Added first, so the Spinner queried below is not the object's first component.
    go->AddComponent<Other>();
    go->AddComponent<Spinner>();
    for (auto _ : state) benchmark::DoNotOptimize(go->GetComponent<Spinner>());
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
BENCHMARK(BM_GetComponent);

}  // namespace
