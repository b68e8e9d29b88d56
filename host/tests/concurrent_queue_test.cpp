#include "host/concurrent_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using QM::ConcurrentQueue;

TEST(ConcurrentQueue, EmptyDequeueGivesTheNullValueExactlyAsPassed) {
    ConcurrentQueue<std::string> q;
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
    v.reset();
    EXPECT_EQ(item.use_count(), 1);
}

// A node's value is default-made once, when the node's block is, so counting default-made items
// counts the nodes a queue has allocated.
struct CountedItem {
    static inline int made = 0;
    CountedItem() { ++made; }
    explicit CountedItem(int v) : value(v) {}
    int value = 0;
};

// Dequeued nodes go back to the pool: bursts no longer than an earlier one allocate no nodes.
TEST(ConcurrentQueue, DequeuedNodesAreReusedNotAllocatedAgain) {
    ConcurrentQueue<CountedItem> q;
    auto burst = [&q](int n) {
        for (int i = 0; i < n; ++i) q.Enqueue(CountedItem(i));
        CountedItem v(0);
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(q.TryDequeue(v, CountedItem(-1)));
            ASSERT_EQ(v.value, i);
        }
        ASSERT_FALSE(q.TryDequeue(v, CountedItem(-1)));
    };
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
    f.Dispose();
    EXPECT_FALSE(f.MoveNext());
    EXPECT_TRUE(q.IsSynchronized());
    EXPECT_NE(q.SyncRoot(), nullptr);
}

// Four producers and one consumer: nothing lost or doubled, and each producer's items come out in
// the order that producer enqueued them.
TEST(ConcurrentQueue, FourProducersOneConsumerLoseNothing) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 50000;
    ConcurrentQueue<std::pair<int, int>> q;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&q, p] {
            for (int i = 0; i < kPerProducer; ++i) q.Enqueue({p, i});
        });
    }
    std::array<int, kProducers> next{};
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
    for (int n : next) EXPECT_EQ(n, kPerProducer);
    EXPECT_FALSE(q.TryDequeue(v, {-1, -1}));
    EXPECT_EQ(q.Count(), 0);
}

// Two consumers share the items between them without duplicates while producers run.
TEST(ConcurrentQueue, TwoConsumersShareItemsWithoutDuplicates) {
    constexpr int kItems = 40000;
    ConcurrentQueue<int> q;
    std::vector<std::atomic<int>> seen(kItems);
    std::atomic<int> taken{0};
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) q.Enqueue(i);
    });
    auto consume = [&] {
        int v = 0;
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
