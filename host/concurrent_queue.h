#pragma once
// ConcurrentQueue<T>: the first-in-first-out queue through which data crosses threads.
//
// Thread safety:
//   - Enqueue may run on any number of threads at once; it never takes a lock. Its node comes
//     from the queue's own node pool; only when the pool is empty does it allocate (a block of
//     nodes at a time, under a mutex that the steady state never touches).
//   - TryDequeue is correct with several consumers (a CAS on the head decides between them);
//     every queue in the system has exactly one consumer thread. TryDequeue, TryPeek and Count
//     never block and allocate nothing.
//   - TryPeek is exact only on the consumer thread. Count and IsEmpty are snapshots: an enqueue
//     counts once the tail has moved onto its node (after linking) and a dequeue once the head
//     has moved, so Count may for an instant differ from the chain by the operations in flight.
//   - Clear, enumeration, CopyTo and ToArray take no part in the lock-free protocol: call them
//     only where no other thread dequeues (Clear: where no other thread uses the queue at all).
//
// Invariants:
//   1. head_ is never null; it is a sentinel whose value is not part of the queue. The items are
//      the values of the nodes after head_, in chain order.
//   2. tail_ is the last node of the chain or, for an instant, the node before it; it never
//      falls behind head_.
//   3. Nodes are never freed while the queue lives (type-stable memory), so a thread holding a
//      stale node reference may still read it. Every shared link (head_, tail_, each Next and the
//      pool's top) is a node index with a version that each successful change bumps, so a CAS
//      made on a stale reading fails instead of linking a recycled node (no ABA).
//   4. head_ and tail_ move one node per successful CAS, so their versions are chain positions
//      on one numbering: Count is their difference, and a tail position seen once is a bound
//      the tail never falls below (the consumer reads tail_ only when the head reaches it).
//   5. A node goes back to the pool only when the head has passed it and its value has been
//      moved out. The nodes the head has passed stay linked in chain order, so one reclaimer at
//      a time walks them from the oldest and hands back, in one push per stripe, every node up to
//      the first whose value is still being moved out. A producer never writes a value a
//      consumer is still moving out.
//   6. The value of a dequeued node is moved out, so the node does not keep the item alive.
// The pool keeps the most nodes the queue ever held at once until Clear or destruction.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QM {

namespace detail {
// One short pause of a spinning thread, so a lost CAS does not immediately hit the same line again.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// Exponential backoff after a lost CAS on a contended link: the winner's line settles before
// the losers read it again.
class CasBackoff {
  public:
    void Pause() {
        for (int i = 0; i < spins_; ++i) CpuRelax();
        if (spins_ < kMaxSpins) spins_ *= 2;
    }

  private:
    static constexpr int kMaxSpins = 64;
    int spins_ = 1;
};
}  // namespace detail

template <class T>
class ConcurrentQueue {
    // A link: node index in the low half, version in the high half.
    using Link = std::uint64_t;
    static constexpr std::uint32_t kNil = 0xFFFFFFFFu;
    static constexpr std::uint32_t IndexOf(Link l) { return static_cast<std::uint32_t>(l); }
    static constexpr std::uint32_t Position(Link l) { return static_cast<std::uint32_t>(l >> 32); }
    static constexpr Link Bumped(Link old, std::uint32_t index) {
        return ((old >> 32) + 1) << 32 | index;
    }

    struct Node {
        T Value{};
        std::atomic<Link> Next{kNil};
        std::atomic<std::uint32_t> PoolNext{kNil};
        // Its value was moved out (or it never held one): set once by the consumer that claimed it.
        std::atomic<std::uint8_t> Taken{0};
        std::uint8_t Home = 0;  // the pool stripe it goes back to
    };

    // Producers on different threads take nodes from stripes of their own, so they do not all
    // meet on one pool top; the reclaimer hands each node back to the stripe it came from.
    static constexpr int kStripes = 8;
    struct alignas(64) Stripe {
        std::atomic<Link> PoolTop{kNil};
    };
    static int ThreadStripe() {
        static std::atomic<int> next{0};
        thread_local const int stripe = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
        return stripe;
    }

    // Dequeued nodes go back in batches: one walk and one push per stripe for this many.
    static constexpr std::uint32_t kReclaimBatch = 32;

    // Blocks double in size: block k holds kFirstBlock << k nodes, so an index maps to its node
    // with one bit scan and the block table never moves.
    static constexpr std::uint32_t kFirstBlock = 64;
    static constexpr int kMaxBlocks = 26;  // 64 * (2^26 - 1) nodes: far past any queue here

    // The consumers' line: producers read it only when their pool is empty.
    alignas(64) std::atomic<Link> head_{kNil};
    std::atomic<std::uint32_t> tailSeen_{0};  // a position the tail has reached (invariant 4)
    std::atomic<bool> reclaiming_{false};
    std::uint32_t reclaimFrom_ = kNil;  // the oldest node not handed back; guarded by reclaiming_
    // The producers' line: consumers read it only when the head reaches tailSeen_.
    alignas(64) std::atomic<Link> tail_{kNil};
    std::array<Stripe, kStripes> stripes_{};
    alignas(64) std::array<std::atomic<Node*>, kMaxBlocks> blocks_{};
    std::atomic<int> blockCount_{0};
    std::mutex growLock_;

  public:
    ConcurrentQueue() { ResetChain(); }

    // Enqueues every item of the sequence in order.
    template <class Range>
    explicit ConcurrentQueue(const Range& items) : ConcurrentQueue() {
        for (const auto& item : items) Enqueue(item);
    }
    ConcurrentQueue(std::initializer_list<T> items) : ConcurrentQueue() {
        for (const auto& item : items) Enqueue(item);
    }

    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    virtual ~ConcurrentQueue() { FreeBlocks(); }

    // Appends the item; never fails (short of memory for a new block of nodes).
    void Enqueue(T item) {
        const std::uint32_t index = Take();
        At(index).Value = std::move(item);
        detail::CasBackoff backoff;
        for (;;) {
            Link t = tail_.load();
            Node& last = At(IndexOf(t));
            Link next = last.Next.load();
            if (t != tail_.load()) continue;
            if (IndexOf(next) != kNil) {
                tail_.compare_exchange_strong(t, Bumped(t, IndexOf(next)));  // help a lagging tail
                continue;
            }
            if (last.Next.compare_exchange_strong(next, Bumped(next, index))) {
                tail_.compare_exchange_strong(t, Bumped(t, index));  // failure: already moved
                return;
            }
            backoff.Pause();
        }
    }

    // True and the front item in `value`, or false and `value` = `nullValue` exactly as passed.
    bool TryDequeue(T& value, const T& nullValue) {
        for (;;) {
            Link h = head_.load();
            const Link next = At(IndexOf(h)).Next.load();
            if (h != head_.load()) continue;
            const std::uint32_t n = IndexOf(next);
            if (n == kNil) {  // h was the head throughout and had no successor
                value = nullValue;
                return false;
            }
            // The head must not pass the tail (the tail would name a node handed back). Only when
            // the head has reached the last tail position seen is the producers' line read.
            if (static_cast<std::int32_t>(tailSeen_.load(std::memory_order_relaxed) - Position(h)) <= 0) {
                Link t = tail_.load();
                if (Position(t) == Position(h)) {
                    tail_.compare_exchange_strong(t, Bumped(t, n));  // help the producer, then retry
                    continue;
                }
                tailSeen_.store(Position(t), std::memory_order_relaxed);
            }
            // Claim the node before touching its value: losers of the CAS never read it, so the
            // winner may move the value out without copying (no allocation on dequeue).
            if (head_.compare_exchange_strong(h, Bumped(h, n))) {
                Node& node = At(n);
                value = std::move(node.Value);
                node.Taken.store(1, std::memory_order_release);
                if ((Position(h) + 1) % kReclaimBatch == 0) Reclaim();
                return true;
            }
        }
    }

    // Convenience for item types with a natural "nothing" (the default value).
    bool TryDequeue(T& value) { return TryDequeue(value, T{}); }

    // True and a copy of the front item without removing it, or false and the default value.
    bool TryPeek(T& value) {
        if (Count() != 0) {
            const std::uint32_t n = IndexOf(At(IndexOf(head_.load())).Next.load());
            if (n != kNil) {
                value = At(n).Value;
                return true;
            }
        }
        value = T{};
        return false;
    }

    // Empties the queue and gives its nodes' memory back. REQUIRES: no other thread uses the
    // queue during the call.
    void Clear() {
        FreeBlocks();
        ResetChain();
    }

    int Count() const {
        const Link h = head_.load();
        const Link t = tail_.load();
        return static_cast<std::int32_t>(Position(t) - Position(h));
    }
    bool IsEmpty() const { return Count() == 0; }
    bool IsSynchronized() const { return true; }
    // Handed out only; the queue itself never locks.
    const void* SyncRoot() const { return &syncRoot_; }

    // A walk over the chain from the head current at its first step. Items linked before the walk
    // reaches the end are seen.
    // REQUIRES: no dequeue on another thread while the walk is alive.
    class Enumerator {
      public:
        explicit Enumerator(ConcurrentQueue& q) : q_(&q) {}
        ~Enumerator() { Dispose(); }
        Enumerator(const Enumerator&) = delete;
        Enumerator& operator=(const Enumerator&) = delete;

        bool MoveNext() {
            if (q_ == nullptr) return false;
            const std::uint32_t from = started_ ? node_ : IndexOf(q_->head_.load());
            started_ = true;
            node_ = from == kNil ? kNil : IndexOf(q_->At(from).Next.load());
            return node_ != kNil;
        }
        const T& Current() const { return q_->At(node_).Value; }
        [[noreturn]] void Reset() { throw std::logic_error("Reset is not supported"); }
        // After Dispose the next step ends the walk.
        void Dispose() {
            q_ = nullptr;
            node_ = kNil;
        }

      private:
        ConcurrentQueue* q_;
        std::uint32_t node_ = kNil;
        bool started_ = false;
    };

    Enumerator GetEnumerator() { return Enumerator(*this); }

    // Copies the items in order into dest from index on; when index reaches dest's length the
    // copy stops with std::out_of_range (the items already stored stay).
    void CopyTo(std::span<T> dest, std::size_t index) {
        Enumerator e(*this);
        while (e.MoveNext()) {
            if (index >= dest.size()) throw std::out_of_range("Index was outside the bounds of the array.");
            dest[index++] = e.Current();
        }
    }

    // A new array of Count elements filled by CopyTo from index 0.
    std::vector<T> ToArray() {
        int n = Count();
        std::vector<T> out(static_cast<std::size_t>(n < 0 ? 0 : n));
        CopyTo(std::span<T>(out), 0);
        return out;
    }

  private:
    Node& At(std::uint32_t index) const {
        const std::uint32_t j = index / kFirstBlock + 1;
        const int block = std::bit_width(j) - 1;
        const std::uint32_t first = kFirstBlock * ((1u << block) - 1);
        return blocks_[block].load(std::memory_order_acquire)[index - first];
    }

    // A node from the pool, fresh for linking at the end of the chain: from this thread's stripe,
    // else from any other, else from the nodes the head has passed, else from a new block.
    std::uint32_t Take() {
        const int home = ThreadStripe();
        for (;;) {
            for (int k = 0; k < kStripes; ++k) {
                const int s = (home + k) % kStripes;
                const std::uint32_t index = Pop(stripes_[s].PoolTop);
                if (index == kNil) continue;
                Node& node = At(index);
                node.Taken.store(0, std::memory_order_relaxed);
                node.Home = static_cast<std::uint8_t>(home);
                // Not yet reachable by anyone: the CAS that links it publishes these stores.
                node.Next.store(Bumped(node.Next.load(std::memory_order_relaxed), kNil), std::memory_order_relaxed);
                return index;
            }
            if (Reclaim() == 0) Grow(home);
        }
    }

    std::uint32_t Pop(std::atomic<Link>& top) {
        Link t = top.load(std::memory_order_acquire);
        while (IndexOf(t) != kNil) {
            const std::uint32_t below = At(IndexOf(t)).PoolNext.load(std::memory_order_relaxed);
            if (top.compare_exchange_weak(t, Bumped(t, below), std::memory_order_acq_rel)) return IndexOf(t);
        }
        return kNil;
    }

    // Pushes the chain first..last (linked by PoolNext) onto a stripe's pool.
    void Push(std::atomic<Link>& top, std::uint32_t first, std::uint32_t last) {
        Link t = top.load(std::memory_order_relaxed);
        do {
            At(last).PoolNext.store(IndexOf(t), std::memory_order_relaxed);
        } while (!top.compare_exchange_weak(t, Bumped(t, first), std::memory_order_acq_rel));
    }

    // Hands back, oldest first, the nodes the head has passed up to the first whose value is
    // still being moved out (invariant 5); returns how many. Another reclaimer at work: none.
    std::uint32_t Reclaim() {
        if (reclaiming_.exchange(true, std::memory_order_acquire)) return 0;
        std::uint32_t x = reclaimFrom_;
        if (x == kNil) {  // no chain yet (being reset)
            reclaiming_.store(false, std::memory_order_release);
            return 0;
        }
        // Nodes before this head are out of the chain and, until handed back here, never reused:
        // their Next links stay as they were.
        const std::uint32_t stop = IndexOf(head_.load(std::memory_order_acquire));
        std::array<std::uint32_t, kStripes> first, last;
        first.fill(kNil);
        std::uint32_t count = 0;
        while (x != stop) {
            Node& node = At(x);
            if (node.Taken.load(std::memory_order_acquire) == 0) break;
            const std::uint32_t after = IndexOf(node.Next.load(std::memory_order_acquire));
            const int s = node.Home;
            if (first[s] == kNil)
                first[s] = x;
            else
                At(last[s]).PoolNext.store(x, std::memory_order_relaxed);
            last[s] = x;
            x = after;
            ++count;
        }
        reclaimFrom_ = x;
        reclaiming_.store(false, std::memory_order_release);
        for (int s = 0; s < kStripes; ++s)
            if (first[s] != kNil) Push(stripes_[s].PoolTop, first[s], last[s]);
        return count;
    }

    // Adds a block of nodes to a stripe's pool; a thread that finds the stripe refilled meanwhile
    // adds none.
    void Grow(int stripe) {
        std::lock_guard<std::mutex> lock(growLock_);
        if (IndexOf(stripes_[stripe].PoolTop.load()) != kNil) return;
        const int block = blockCount_.load();
        if (block == kMaxBlocks) throw std::bad_alloc();
        const std::uint32_t size = kFirstBlock << block;
        const std::uint32_t first = kFirstBlock * ((1u << block) - 1);
        Node* nodes = new Node[size];
        for (std::uint32_t i = 0; i + 1 < size; ++i) nodes[i].PoolNext.store(first + i + 1, std::memory_order_relaxed);
        blocks_[block].store(nodes, std::memory_order_release);
        blockCount_.store(block + 1);
        Push(stripes_[stripe].PoolTop, first, first + size - 1);
    }

    void ResetChain() {
        const std::uint32_t sentinel = Take();
        At(sentinel).Taken.store(1);  // the first sentinel never held an item
        const Link start = sentinel;   // position 0
        tailSeen_.store(0);
        reclaimFrom_ = sentinel;
        head_.store(start);
        tail_.store(start);
    }

    void FreeBlocks() {
        const int count = blockCount_.load();
        for (int b = 0; b < count; ++b) delete[] blocks_[b].exchange(nullptr);
        blockCount_.store(0);
        reclaimFrom_ = kNil;
        for (Stripe& st : stripes_) st.PoolTop.store(Bumped(st.PoolTop.load(), kNil));
    }

    struct SyncRootObject {
    } syncRoot_;
};

}  // namespace QM
