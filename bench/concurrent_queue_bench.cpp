// The lock-free queue against the reference concurrent queue (moodycamel, plain enqueue and
// try_dequeue, the calls that match ours): each run moves kItems from P producers to one
// consumer. Items per second over the whole transfer.

#include <benchmark/benchmark.h>
#include <concurrentqueue.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/concurrent_queue.h"

namespace {

constexpr int kItems = 200000;

template <class Push, class Pop>
void Transfer(int producers, Push push, Pop pop) {
    std::vector<std::thread> threads;
    const int per = kItems / producers;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < per; ++i) push(p * per + i);
        });
    int got = 0, v = 0;
    while (got < per * producers) {
        if (pop(v))
            ++got;
        else
            std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
}

void BM_QMConcurrentQueue(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QM::ConcurrentQueue<int> q;
        Transfer(
            producers, [&](int v) { q.Enqueue(v); }, [&](int& v) { return q.TryDequeue(v, -1); });
    }
    state.SetItemsProcessed(state.iterations() * (kItems / producers) * producers);
}
BENCHMARK(BM_QMConcurrentQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MoodycamelConcurrentQueue(benchmark::State& state) {
    const int producers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        moodycamel::ConcurrentQueue<int> q;
        Transfer(
            producers, [&](int v) { q.enqueue(v); }, [&](int& v) { return q.try_dequeue(v); });
    }
    state.SetItemsProcessed(state.iterations() * (kItems / producers) * producers);
}
BENCHMARK(BM_MoodycamelConcurrentQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// One thread, enqueue then dequeue: the cost of one node allocation and two CAS rounds.
void BM_QMQueueSingleThreadRoundTrip(benchmark::State& state) {
    QM::ConcurrentQueue<int> q;
    int v = 0;
    for (auto _ : state) {
        q.Enqueue(1);
        q.TryDequeue(v, -1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QMQueueSingleThreadRoundTrip);

void BM_MoodycamelSingleThreadRoundTrip(benchmark::State& state) {
    moodycamel::ConcurrentQueue<int> q;
    int v = 0;
    for (auto _ : state) {
        q.enqueue(1);
        q.try_dequeue(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoodycamelSingleThreadRoundTrip);

}  // namespace
