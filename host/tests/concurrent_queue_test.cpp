/*
 * Checks ConcurrentQueue on one thread for what its calls give back on an empty, null or cleared
 * queue, and for how copying and walking see its items. Other tests run producers and consumers
 * side by side and pass running numbers through the queue, so that a loss, a duplicate or a swap
 * shows in the values received. Reuse of nodes is seen from outside, by counting default
 * constructions. Nodes are pooled in stripes that a thread holds while it lives, so some tests end
 * threads and queues in unusual orders.
 */
#include "host/concurrent_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using QM::ConcurrentQueue;

TEST(ConcurrentQueue, EmptyDequeueGivesTheNullValueExactlyAsPassed) {
    ConcurrentQueue<std::string> q;
    // The stale text makes visible that a failed call still writes its output: TryDequeue stores
    // the null value it was given, TryPeek a default-made one.
    std::string value = "left over";
    EXPECT_FALSE(q.TryDequeue(value, "<none>"));
    EXPECT_EQ(value, "<none>");
    value = "left over";
    EXPECT_FALSE(q.TryPeek(value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.Count(), 0);
}

TEST(ConcurrentQueue, OneItemComesOutOnceThenEmpty) {
    ConcurrentQueue<std::string> q;
    q.Enqueue("a");
    std::string v;
    EXPECT_TRUE(q.TryPeek(v));
    EXPECT_EQ(v, "a");
    EXPECT_EQ(q.Count(), 1);
    EXPECT_TRUE(q.TryDequeue(v, "none"));
    EXPECT_EQ(v, "a");
    EXPECT_FALSE(q.TryDequeue(v, "none"));
    EXPECT_EQ(v, "none");
    EXPECT_EQ(q.Count(), 0);
}

TEST(ConcurrentQueue, NullItemIsQueuedLikeAnyOther) {
    // Success is told by the return value alone: a queued null comes out with true, while an empty
    // queue gives false and the marker.
    ConcurrentQueue<std::shared_ptr<int>> q;
    auto marker = std::make_shared<int>(7);
    q.Enqueue(nullptr);
    std::shared_ptr<int> v = std::make_shared<int>(1);
    EXPECT_TRUE(q.TryDequeue(v, marker));
    EXPECT_EQ(v, nullptr);
    EXPECT_FALSE(q.TryDequeue(v, marker));
    EXPECT_EQ(v, marker);
}

TEST(ConcurrentQueue, DequeuedItemIsNotKeptAliveByTheQueue) {
    ConcurrentQueue<std::shared_ptr<int>> q;
    auto item = std::make_shared<int>(3);
    q.Enqueue(item);
    std::shared_ptr<int> v;
    ASSERT_TRUE(q.TryDequeue(v, nullptr));
    // With v gone the local pointer must be the sole owner. A pooled node that still held its copy
    // would make the count 2.
    v.reset();
    EXPECT_EQ(item.use_count(), 1);
}

// A node's value is default-made once, when the node's block is, so counting default-made items
// counts the nodes a queue has allocated.
struct CountedItem {
    // Shared by the tests that use this type, so they compare with a reading taken after a first
    // round and not with zero.
    static inline int made = 0;
    CountedItem() { ++made; }
    // Does not count, and neither do copies, so the items a test passes in leave the reading
    // alone.
    explicit CountedItem(int v) : value(v) {}
    int value = 0;
};

// Dequeued nodes go back to the pool: bursts no longer than an earlier one allocate no nodes.
TEST(ConcurrentQueue, DequeuedNodesAreReusedNotAllocatedAgain) {
    ConcurrentQueue<CountedItem> q;
    // Fills with n items, drains them in order and checks that the queue is empty. The value
    // constructor is used throughout, since a default-made item here would be counted as a node.
    auto burst = [&q](int n) {
        for (int i = 0; i < n; ++i) q.Enqueue(CountedItem(i));
        CountedItem v(0);
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(q.TryDequeue(v, CountedItem(-1)));
            ASSERT_EQ(v.value, i);
        }
        ASSERT_FALSE(q.TryDequeue(v, CountedItem(-1)));
    };
    // Sets the high-water mark of 300 items at once. The rounds after it queue 1000 + 20 x 300 =
    // 7000 more, and not one may need a new node.
    burst(300);
    const int made = CountedItem::made;
    for (int round = 0; round < 1000; ++round) burst(1);
    for (int round = 0; round < 20; ++round) burst(300);
    EXPECT_EQ(CountedItem::made, made);
    EXPECT_EQ(q.Count(), 0);
}

TEST(ConcurrentQueue, ClearEmptiesAndQueueStaysUsable) {
    ConcurrentQueue<int> q{1, 2, 3};
    EXPECT_EQ(q.Count(), 3);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    int v = 0;
    EXPECT_FALSE(q.TryDequeue(v, -1));
    q.Enqueue(4);
    EXPECT_TRUE(q.TryDequeue(v, -1));
    EXPECT_EQ(v, 4);
}

TEST(ConcurrentQueue, ConstructFromSequenceKeepsOrder) {
    std::vector<int> items{5, 6, 7};
    ConcurrentQueue<int> q(items);
    EXPECT_EQ(q.ToArray(), items);
}

TEST(ConcurrentQueue, ToArrayGivesQueueOrderAndLeavesQueueUnchanged) {
    ConcurrentQueue<std::string> q{"x", "y", "z"};
    EXPECT_EQ(q.ToArray(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(q.Count(), 3);
    std::string v;
    ASSERT_TRUE(q.TryDequeue(v, ""));
    EXPECT_EQ(v, "x");
    EXPECT_EQ(q.ToArray(), (std::vector<std::string>{"y", "z"}));
}

TEST(ConcurrentQueue, CopyToShortArrayStoresWhatFitsThenFails) {
    ConcurrentQueue<int> q{1, 2, 3};
    std::array<int, 2> dest{0, 0};
    // Items are stored one by one until the span is full, so the throw leaves the first two in
    // place and not an untouched target.
    EXPECT_THROW(q.CopyTo(std::span<int>(dest), 0), std::out_of_range);
    EXPECT_EQ(dest, (std::array<int, 2>{1, 2}));
    std::array<int, 4> wide{9, 9, 9, 9};
    q.CopyTo(std::span<int>(wide), 1);
    EXPECT_EQ(wide, (std::array<int, 4>{9, 1, 2, 3}));
}

TEST(ConcurrentQueue, EnumeratorWalksChainAndEndsAfterDispose) {
    ConcurrentQueue<int> q{1, 2};
    auto e = q.GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current(), 1);
    q.Enqueue(3);  // linked before the walk reaches the end: seen
    ASSERT_TRUE(e.MoveNext());
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current(), 3);
    EXPECT_FALSE(e.MoveNext());
    EXPECT_THROW(e.Reset(), std::logic_error);
    auto f = q.GetEnumerator();
    // Dispose ends the walk even though the queue still holds three items.
    f.Dispose();
    EXPECT_FALSE(f.MoveNext());
    EXPECT_TRUE(q.IsSynchronized());
    EXPECT_NE(q.SyncRoot(), nullptr);
}

// Producers and one consumer: nothing lost or doubled, and each producer's items come out in the
// order that producer enqueued them. More producers than the pool has stripes share the last one.
struct ProducerCase {
    // Becomes the test's name suffix through the generator below, so it must be unique and valid
    // in a test name.
    const char* name;
    int producers;
    int perProducer;
};

class ConcurrentQueueProducers : public ::testing::TestWithParam<ProducerCase> {};

TEST_P(ConcurrentQueueProducers, OneConsumerLosesNothing) {
    const int kProducers = GetParam().producers;
    const int kPerProducer = GetParam().perProducer;
    ConcurrentQueue<std::pair<int, int>> q;
    std::atomic<int> ready{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&q, &ready, p, kProducers, kPerProducer] {
            ready.fetch_add(1);
            while (ready.load() < kProducers) std::this_thread::yield();  // all enqueue at once
            for (int i = 0; i < kPerProducer; ++i) q.Enqueue({p, i});
        });
    }
    // For each producer, the number its next item must carry. If item 7 were lost, 8 would arrive
    // where 7 is expected and clear the flag; a duplicate does the same.
    std::vector<int> next(static_cast<std::size_t>(kProducers), 0);
    int received = 0;
    bool ordered = true;
    std::pair<int, int> v;
    while (received < kProducers * kPerProducer) {
        if (!q.TryDequeue(v, {-1, -1})) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GE(v.first, 0);
        ASSERT_LT(v.first, kProducers);
        if (v.second != next[v.first]) ordered = false;
        next[v.first] = v.second + 1;
        ++received;
    }
    for (auto& t : producers) t.join();
    EXPECT_TRUE(ordered);
    // In-order arrival plus a final count of kPerProducer proves that each item came exactly once.
    for (int n : next) EXPECT_EQ(n, kPerProducer);
    EXPECT_FALSE(q.TryDequeue(v, {-1, -1}));
    EXPECT_EQ(q.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(ConcurrentQueue, ConcurrentQueueProducers,
                         ::testing::Values(ProducerCase{"FourProducers", 4, 50000},
                                           ProducerCase{"MoreProducersThanStripes", 12, 20000}),
                         [](const ::testing::TestParamInfo<ProducerCase>& info) { return info.param.name; });

// A thread that ends gives its stripe and the nodes it kept back: the next threads reuse them.
TEST(ConcurrentQueue, NodesOfThreadsThatEndedAreReused) {
    ConcurrentQueue<CountedItem> q;
    auto round = [&q] {
        std::thread producer([&q] {
            for (int i = 0; i < 300; ++i) q.Enqueue(CountedItem(i));
        });
        // The producer has ended before draining begins, so the 300 nodes freed below must be
        // within reach of a later thread.
        producer.join();
        CountedItem v(0);
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(q.TryDequeue(v, CountedItem(-1)));
            ASSERT_EQ(v.value, i);
        }
    };
    round();
    const int made = CountedItem::made;
    for (int r = 0; r < 20; ++r) round();
    EXPECT_EQ(CountedItem::made, made);
}

// Two threads enqueue into two queues in turn, each starting on a different one: each thread
// takes nodes only from the stripe it holds in the queue at hand.
TEST(ConcurrentQueue, TwoThreadsEnqueuingIntoTwoQueuesInTurnLoseNothing) {
    constexpr int kPerThread = 20000;
    std::array<ConcurrentQueue<std::pair<int, int>>, 2> queues;
    std::atomic<int> ready{0};
    auto produce = [&queues, &ready](int thread) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        // Thread 0 visits queues 0, 1, 0 and so on, thread 1 the reverse, so queue 0 gets even
        // numbers from thread 0 and odd ones from thread 1.
        for (int i = 0; i < kPerThread; ++i) queues[(thread + i) % 2].Enqueue({thread, i});
    };
    std::thread first(produce, 0), second(produce, 1);
    std::array<std::array<int, 2>, 2> next{{{0, 1}, {1, 0}}};  // [queue][thread]: the next item expected
    int received = 0;
    std::pair<int, int> v;
    while (received < 2 * kPerThread) {
        bool any = false;
        for (int q = 0; q < 2; ++q) {
            if (!queues[q].TryDequeue(v, {-1, -1})) continue;
            any = true;
            ASSERT_TRUE(v.first == 0 || v.first == 1);
            // The sum names the queue: item 3 of thread 1 gives 4 % 2 = 0, so it belongs in queue
            // 0.
            ASSERT_EQ((v.first + v.second) % 2, q);
            ASSERT_EQ(v.second, next[q][v.first]);
            next[q][v.first] = v.second + 2;
            ++received;
        }
        if (!any) std::this_thread::yield();
    }
    first.join();
    second.join();
    for (auto& q : queues) EXPECT_FALSE(q.TryDequeue(v, {-1, -1}));
}

// A thread that ends after the queue it enqueued into has died leaves the dead queue alone.
TEST(ConcurrentQueue, AThreadEndingAfterItsQueueDiedLeavesItAlone) {
    auto q = std::make_unique<ConcurrentQueue<int>>();
    std::mutex m;
    std::condition_variable cv;
    bool enqueued = false, queueGone = false;
    std::thread producer([&] {
        q->Enqueue(1);
        std::unique_lock<std::mutex> lock(m);
        enqueued = true;
        cv.notify_all();
        // Keeps the thread alive past the queue's death; the predicate covers a notice sent before
        // the wait began and spurious wakeups.
        cv.wait(lock, [&] { return queueGone; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return enqueued; });
    }
    // The queue dies here while the producer, which has enqueued into it, still runs; the thread's
    // own cleanup comes later, before the join returns.
    q.reset();
    {
        std::lock_guard<std::mutex> lock(m);
        queueGone = true;
    }
    cv.notify_all();
    producer.join();
    ConcurrentQueue<int> after;  // the queues that live on still work
    after.Enqueue(2);
    int v = 0;
    EXPECT_TRUE(after.TryDequeue(v, -1));
    EXPECT_EQ(v, 2);
}

// Items far past the first blocks (here over 16 MiB of nodes) keep their values and order.
struct BigItem {
    int value = 0;
    // Pads an item to about 4004 bytes, so 5000 of them take some 20 million bytes, beyond the
    // 16,777,216 of 16 MiB.
    std::array<char, 4000> pad{};
};

TEST(ConcurrentQueue, ItemsBeyondTheFirstBlocksKeepTheirOrder) {
    constexpr int kItems = 5000;
    auto q = std::make_unique<ConcurrentQueue<BigItem>>();
    for (int i = 0; i < kItems; ++i) q->Enqueue(BigItem{i, {}});
    EXPECT_EQ(q->Count(), kItems);
    BigItem v;
    for (int i = 0; i < kItems; ++i) {
        ASSERT_TRUE(q->TryDequeue(v));
        ASSERT_EQ(v.value, i);
    }
    EXPECT_FALSE(q->TryDequeue(v));
}

// Two consumers share the items between them without duplicates while producers run.
TEST(ConcurrentQueue, TwoConsumersShareItemsWithoutDuplicates) {
    constexpr int kItems = 40000;
    ConcurrentQueue<int> q;
    // One counter for each value, so an item handed to both consumers would show as 2.
    std::vector<std::atomic<int>> seen(kItems);
    std::atomic<int> taken{0};
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) q.Enqueue(i);
    });
    auto consume = [&] {
        int v = 0;
        // The shared total ends both loops: a consumer that finds the queue empty cannot know
        // whether the producer is done, so it yields and looks again.
        while (taken.load() < kItems) {
            if (q.TryDequeue(v, -1)) {
                seen[v].fetch_add(1);
                taken.fetch_add(1);
            } else {
                std::this_thread::yield();
            }
        }
    };
    std::thread c1(consume), c2(consume);
    producer.join();
    c1.join();
    c2.join();
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(seen[i].load(), 1) << i;
}

}  // namespace
