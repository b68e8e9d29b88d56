// The skip list against std::multiset (a balanced tree): insert n random values, then look each up.

#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <vector>

#include "host/skip_list.h"

namespace {

std::vector<int> Values(std::size_t n) {
    // The fixed seed gives both containers the same values in the same order for a given n, so
    // their timings compare like with like.
    std::mt19937 rng(11);
    std::vector<int> v(n);
    for (auto& x : v) x = static_cast<int>(rng());
    return v;
}

void BM_SkipListInsert(benchmark::State& state) {
    auto values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh list per iteration keeps each insertion run starting from empty; its
        // construction and destruction are therefore timed along with the n insertions.
        QM::SkipList<int> l;
        for (int v : values) l.Add(v);
        benchmark::DoNotOptimize(l.Levels());
    }
    // Counts insertions, not lists: 3 iterations at n = 1000 report 3000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SkipListInsert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_MultisetInsert(benchmark::State& state) {
    auto values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A multiset keeps repeated values, so s always ends with n elements.
        std::multiset<int> s;
        for (int v : values) s.insert(v);
        benchmark::DoNotOptimize(s.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MultisetInsert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SkipListContains(benchmark::State& state) {
    auto values = Values(static_cast<std::size_t>(state.range(0)));
    QM::SkipList<int> l;
    for (int v : values) l.Add(v);
    std::size_t i = 0;
    // Lookups follow insertion order and wrap, so with n = 1000 the 1001st reads values[0] again;
    // every one searches for a value that was added, and misses are not measured.
    for (auto _ : state) benchmark::DoNotOptimize(l.Contains(values[i++ % values.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkipListContains)->Arg(1000)->Arg(100000);

void BM_MultisetContains(benchmark::State& state) {
    auto values = Values(static_cast<std::size_t>(state.range(0)));
    // Filled before the loop, so only lookups are timed.
    std::multiset<int> s(values.begin(), values.end());
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(s.count(values[i++ % values.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MultisetContains)->Arg(1000)->Arg(100000);

}  // namespace
