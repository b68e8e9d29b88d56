#include "net/bytes.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "host/concurrent_queue.h"

namespace {

using QM::Net::Bytes;
using QM::Net::BytesPool;

TEST(BytesPool, DroppedArrayIsTakenAgain) {
    BytesPool* pool = BytesPool::Create();
    const std::uint8_t* first = nullptr;
    {
        Bytes a = pool->Take(16);
        first = a.data();
        Bytes shared = a;  // a copy shares the array: it comes back only when both are gone
        a = Bytes();
        EXPECT_EQ(pool->cached(), 0);
    }
    EXPECT_EQ(pool->cached(), 1);
    Bytes b = pool->Take(8);
    EXPECT_EQ(b.data(), first);
    EXPECT_EQ(b.size(), 8u);
    EXPECT_EQ(pool->cached(), 0);
    pool->Release();  // b still holds the pool; dropping it frees both (the leak check sees it)
}

TEST(BytesPool, KeepsNoMoreIdleArraysThanItsLimit) {
    BytesPool* pool = BytesPool::Create(2, 1024);
    {
        std::vector<Bytes> out;
        for (int i = 0; i < 4; ++i) out.push_back(pool->Take(100));
    }
    EXPECT_EQ(pool->cached(), 2);
    {
        std::vector<Bytes> out;
        for (int i = 0; i < 3; ++i) out.push_back(pool->Take(600));  // 2 x 600 would pass 1024 bytes
    }
    EXPECT_EQ(pool->cached(), 1);
    pool->Release();
}

// Arrays taken on one thread and dropped on another come back to the taker, over several rounds
// and past the pool's batches of references; arrays still out when the owner lets go keep the
// pool alive until the other thread drops them.
TEST(BytesPool, ArraysDroppedOnAnotherThreadComeBack) {
    constexpr int kArrays = 150;
    BytesPool* pool = BytesPool::Create();
    std::set<const std::uint8_t*> made;
    for (int round = 0; round < 4; ++round) {
        QM::ConcurrentQueue<Bytes> handOver;
        for (int i = 0; i < kArrays; ++i) {
            Bytes b = pool->Take(64);
            if (round == 0)
                made.insert(b.data());
            else
                EXPECT_TRUE(made.count(b.data())) << "round " << round << " array " << i;
            handOver.Enqueue(std::move(b));
        }
        std::thread dropper([&handOver] {
            Bytes b;
            while (handOver.TryDequeue(b)) b = Bytes();
        });
        dropper.join();
        EXPECT_EQ(pool->cached(), kArrays);
    }
    std::vector<Bytes> stillOut;
    for (int i = 0; i < 70; ++i) stillOut.push_back(pool->Take(64));
    pool->Release();
    std::thread([out = std::move(stillOut)]() mutable { out.clear(); }).join();
}

// Arrays gathered for one give-back reach their pool at Flush (and not before), within its limit;
// an array still shared, or one of no pool, goes as a plain drop.
TEST(BytesReturns, GivesGatheredArraysBackAtFlush) {
    BytesPool* pool = BytesPool::Create(3, 1 << 20);
    QM::Net::BytesReturns returns;
    std::vector<Bytes> out;
    for (int i = 0; i < 5; ++i) out.push_back(pool->Take(32));
    Bytes kept = out[4];
    for (Bytes& b : out) returns.Drop(b);
    for (const Bytes& b : out) EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(pool->cached(), 0);
    returns.Flush();
    EXPECT_EQ(pool->cached(), 3) << "four gathered, the limit keeps three";
    Bytes plain = Bytes::Copy(std::string_view("no pool"));
    returns.Drop(plain);
    EXPECT_TRUE(plain.IsNull());
    pool->Release();
    returns.Drop(kept);  // the last array out: its pool goes with the next flush
    returns.Flush();

    BytesPool* roomy = BytesPool::Create();
    for (int i = 0; i < 3; ++i) {
        Bytes b = roomy->Take(32);
        returns.Drop(b);
    }
    returns.Flush();
    EXPECT_EQ(roomy->cached(), 3);
    roomy->Release();  // nothing out: gone now (the leak check sees it otherwise)
}

}  // namespace
