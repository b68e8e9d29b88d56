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
//     counts after linking and a dequeue after moving the head, so Count may for an instant
//     differ from the chain, even below zero.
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
//   4. A node goes back to the pool only when both the head has moved past it and its value has
//      been moved out to the consumer that claimed it; whichever of the two comes second returns
//      it. So a producer never writes a value a consumer is still moving out.
//   5. The value of a dequeued node is moved out, so the node does not keep the item alive.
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

template <class T>
class ConcurrentQueue {
    // A link: node index in the low half, version in the high half.
    using Link = std::uint64_t;
    static constexpr std::uint32_t kNil = 0xFFFFFFFFu;
    static constexpr std::uint32_t IndexOf(Link l) { return static_cast<std::uint32_t>(l); }
    static constexpr Link Bumped(Link old, std::uint32_t index) {
        return ((old >> 32) + 1) << 32 | index;
    }

    static constexpr std::uint8_t kUnlinked = 1;    // the head has moved past the node
    static constexpr std::uint8_t kValueTaken = 2;  // its value was moved out (or never held one)

    struct Node {
        T Value{};
        std::atomic<Link> Next{kNil};
        std::atomic<std::uint32_t> PoolNext{kNil};
        std::atomic<std::uint8_t> State{0};
        std::uint8_t Home = 0;  // the pool stripe it goes back to
    };

    // Producers on different threads take nodes from, and count into, stripes of their own, so
    // they do not all meet on one pool top and one counter; the consumer hands each node back to
    // the stripe it came from.
    static constexpr int kStripes = 8;
    struct alignas(64) Stripe {
        std::atomic<Link> PoolTop{kNil};
        std::atomic<std::uint32_t> Enqueued{0};
    };
    static int ThreadStripe() {
        static std::atomic<int> next{0};
        thread_local const int stripe = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
        return stripe;
    }

    // Blocks double in size: block k holds kFirstBlock << k nodes, so an index maps to its node
    // with one bit scan and the block table never moves.
    static constexpr std::uint32_t kFirstBlock = 64;
    static constexpr int kMaxBlocks = 26;  // 64 * (2^26 - 1) nodes: far past any queue here

    alignas(64) std::atomic<Link> head_{kNil};
    alignas(64) std::atomic<Link> tail_{kNil};
    // Counted apart so producers and the consumer do not share one line; unsigned so they wrap.
    alignas(64) std::atomic<std::uint32_t> dequeued_{0};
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
        Node& node = At(index);
        node.Value = std::move(item);
        // Read before the link: once linked, the node may be dequeued, given back and taken by
        // another producer, which rewrites its stripe.
        const std::uint8_t home = node.Home;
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
                break;
            }
        }
        stripes_[home].Enqueued.fetch_add(1, std::memory_order_release);
    }

    // True and the front item in `value`, or false and `value` = `nullValue` exactly as passed.
    bool TryDequeue(T& value, const T& nullValue) {
        for (;;) {
            Link h = head_.load();
            Link t = tail_.load();
            Link next = At(IndexOf(h)).Next.load();
            if (h != head_.load()) continue;
            const std::uint32_t n = IndexOf(next);
            if (IndexOf(h) == IndexOf(t)) {
                if (n == kNil) {
                    value = nullValue;
                    return false;
                }
                tail_.compare_exchange_strong(t, Bumped(t, n));  // help the producer, then retry
                continue;
            }
            if (n == kNil) continue;  // a stale reading; the head has moved on
            // Claim the node before touching its value: losers of the CAS never read it, so the
            // winner may move the value out without copying (no allocation on dequeue).
            if (head_.compare_exchange_strong(h, Bumped(h, n))) {
                value = std::move(At(n).Value);
                dequeued_.fetch_add(1);
                Mark(n, kValueTaken);
                // Only this thread unlinks h; if its value was taken already, whoever took it saw
                // no unlink mark and left the hand-back to us, so a plain load suffices.
                Node& old = At(IndexOf(h));
                if (old.State.load(std::memory_order_acquire) & kValueTaken)
                    Give(IndexOf(h));
                else
                    Mark(IndexOf(h), kUnlinked);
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
        std::uint32_t enqueued = 0;
        for (const Stripe& s : stripes_) enqueued += s.Enqueued.load(std::memory_order_acquire);
        return static_cast<std::int32_t>(enqueued - dequeued_.load());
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
    // else from any other, else from a new block.
    std::uint32_t Take() {
        const int home = ThreadStripe();
        for (;;) {
            for (int k = 0; k < kStripes; ++k) {
                const int s = (home + k) % kStripes;
                const std::uint32_t index = Pop(stripes_[s].PoolTop);
                if (index == kNil) continue;
                Node& node = At(index);
                node.State.store(0, std::memory_order_relaxed);
                node.Home = static_cast<std::uint8_t>(home);
                // Not yet reachable by anyone: the CAS that links it publishes these stores.
                node.Next.store(Bumped(node.Next.load(std::memory_order_relaxed), kNil), std::memory_order_relaxed);
                return index;
            }
            Grow(home);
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

    void Give(std::uint32_t index) { Push(stripes_[At(index).Home].PoolTop, index, index); }

    // Whichever of "unlinked" and "value taken" comes second hands the node back.
    void Mark(std::uint32_t index, std::uint8_t flag) {
        if ((At(index).State.fetch_or(flag) | flag) == (kUnlinked | kValueTaken)) Give(index);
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
        for (Stripe& st : stripes_) st.Enqueued.store(0);
        dequeued_.store(0);
        const std::uint32_t sentinel = Take();
        At(sentinel).State.store(kValueTaken);  // the first sentinel never held an item
        head_.store(Bumped(head_.load(), sentinel));
        tail_.store(Bumped(tail_.load(), sentinel));
    }

    void FreeBlocks() {
        const int count = blockCount_.load();
        for (int b = 0; b < count; ++b) delete[] blocks_[b].exchange(nullptr);
        blockCount_.store(0);
        for (Stripe& st : stripes_) st.PoolTop.store(Bumped(st.PoolTop.load(), kNil));
    }

    struct SyncRootObject {
    } syncRoot_;
};

}  // namespace QM
