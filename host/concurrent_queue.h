#pragma once
// ConcurrentQueue<T>: the first-in-first-out queue through which data crosses threads.
//
// Thread safety:
//   - Enqueue may run on any number of threads at once; it never waits for a lock. Its node comes
//     from the queue's own node pool: each of the first kStripes threads that enqueue holds a
//     stripe of the pool (later threads share one more), takes nodes from the stripe's private
//     list with plain loads and stores, and refills it with one exchange of the nodes handed
//     back to it. Only when the pool is empty does it make new nodes (a few thousand at most at a
//     time, under a mutex that the steady state never touches). A thread's stripes go back to the queues
//     still alive when the thread ends.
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
//      stale node reference may still read it. Every shared link (head_, tail_, each Next, also
//      while it links a node in a pool, and each pool's top) is a node index with a version that
//      each change bumps, so a CAS made on a stale reading fails instead of linking a recycled
//      node (no ABA).
//   4. head_ and tail_ move one node per successful CAS, so their versions are chain positions
//      on one numbering: Count is their difference, and a tail position seen once is a bound
//      the tail never falls below (the consumer reads tail_ only when the head reaches it).
//   5. A node goes back to the pool only when the head has passed it and its value has been
//      moved out. The nodes the head has passed stay linked in chain order, so one reclaimer at
//      a time walks them from the oldest and hands back, in one push per stripe, every node up to
//      the first whose value is still being moved out. A producer never writes a value a
//      consumer is still moving out.
//   6. The value of a dequeued node is moved out, so the node does not keep the item alive.
//   7. A stripe's private list is touched only by the thread holding the stripe; a thread that
//      ends leaves the list to the stripe's next holder (new threads claim the lowest free
//      stripe first).
// The pool keeps the most nodes the queue ever held at once until Clear or destruction; a
// stripe whose thread is idle keeps its nodes (another producer takes from it only once no
// thread holds it).

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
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

// How long a producer waits after losing the link CAS, kept from call to call. Each loss
// doubles the wait; a long run of enqueues without a loss halves it. Losers that wait long
// leave the tail's line to the winner, which then links a run of items with the line in its
// own cache instead of every producer moving the line to itself for each item.
struct Contention {
    int spins = 1;
    int quiet = 0;
};

class CasBackoff {
  public:
    explicit CasBackoff(Contention& level) : level_(level) {}
    void Pause() {
        for (int i = 0; i < level_.spins; ++i) CpuRelax();
        if (level_.spins < kMaxSpins) level_.spins *= 2;
        lost_ = true;
    }
    void Linked() {
        if (lost_) {
            level_.quiet = 0;
        } else if (level_.spins > 1 && ++level_.quiet == kQuietRun) {
            level_.quiet = 0;
            level_.spins /= 2;
        }
    }

  private:
    static constexpr int kMaxSpins = 1024;
    static constexpr int kQuietRun = 256;
    Contention& level_;
    bool lost_ = false;
};

// The queue a thread enqueued into last and the node stripe it holds there. Queue serials are
// never reused, so an entry naming a queue that has since died simply never matches again.
struct LastQueue {
    std::uint64_t serial = 0;
    int stripe = 0;
};
constinit inline thread_local LastQueue tLastQueue;

// Which queues are alive, so a thread that ends can give its stripes back to the queues that
// still exist (and touch none that are gone). Only a queue's construction, Clear and
// destruction and a thread's end wait for the lock.
struct QueueRegistry {
    std::mutex lock;
    std::vector<std::uint64_t> live;
    std::atomic<std::uint64_t> nextSerial{1};
    std::atomic<std::uint64_t> nextToken{1};

    bool Alive(std::uint64_t serial) const {
        for (std::uint64_t s : live)
            if (s == serial) return true;
        return false;
    }
    void Drop(std::uint64_t serial) {
        for (auto& s : live)
            if (s == serial) {
                s = live.back();
                live.pop_back();
                return;
            }
    }
};
// Never destroyed: threads that outlive static destruction (an I/O service's) still use it.
inline QueueRegistry& Registry() {
    static QueueRegistry* const registry = new QueueRegistry;
    return *registry;
}

// The stripes a thread holds in queues; at the thread's end each one still alive gets its
// stripe back (with the nodes the thread kept).
class HeldStripes {
  public:
    using Release = void (*)(void* queue, int stripe);
    struct Held {
        std::uint64_t serial;
        void* queue;
        int stripe;
        Release release;
    };

    std::uint64_t Token() {
        if (token_ == 0) token_ = Registry().nextToken.fetch_add(1, std::memory_order_relaxed);
        return token_;
    }
    // Entries of queues that have died are dropped now and then, when the lock is free at once
    // (so claiming a stripe never waits).
    void Add(const Held& h) {
        if (held_.size() >= 8 && (held_.size() & (held_.size() - 1)) == 0) {
            QueueRegistry& r = Registry();
            if (r.lock.try_lock()) {
                std::erase_if(held_, [&r](const Held& e) { return !r.Alive(e.serial); });
                r.lock.unlock();
            }
        }
        held_.push_back(h);
    }
    ~HeldStripes() {
        if (held_.empty()) return;
        QueueRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const Held& h : held_)
            if (r.Alive(h.serial)) h.release(h.queue, h.stripe);
    }

  private:
    std::uint64_t token_ = 0;
    std::vector<Held> held_;
};
inline HeldStripes& ThisThreadsStripes() {
    thread_local HeldStripes held;
    return held;
}
}  // namespace detail

template <class T>
class ConcurrentQueue {
    // A link: node index in the low half, version in the high half.
    using Link = std::uint64_t;
    static constexpr std::uint32_t kNil = 0xFFFFFFFFu;
    static constexpr std::uint32_t IndexOf(Link l) { return static_cast<std::uint32_t>(l); }
    static constexpr std::uint32_t Position(Link l) { return static_cast<std::uint32_t>(l >> 32); }
    static constexpr Link Bumped(Link old, std::uint32_t index) {
        return (old | 0xFFFFFFFFu) + 1 + index;  // the version wraps without touching the index
    }

    struct Node {
        // In the chain: the following node. In a pool: the node below it there.
        std::atomic<Link> Next{kNil};
        // Its value was moved out (or it never held one): set once by the consumer that claimed it.
        std::atomic<std::uint8_t> Taken{0};
        std::uint8_t Home = 0;  // the stripe it goes back to
        T Value{};
    };

    // Each producer thread holds a stripe of its own (kStripes of them; later threads share the
    // last one): it takes nodes from a private list with plain loads and stores, and refills the
    // list with one exchange of the stripe's returns. The reclaimer hands each node back to the
    // stripe of the thread that took it, so a producer keeps reusing the same memory.
    static constexpr int kStripes = 8;
    static constexpr int kShared = kStripes;
    struct alignas(64) Stripe {
        std::atomic<Link> PoolTop{kNil};        // nodes handed back; any thread pushes or pops
        std::atomic<std::uint64_t> Owner{0};    // token of the thread holding it; 0: none
        std::uint32_t Private = kNil;           // only the owner reads or writes it
        detail::Contention Level;                // only the owner reads or writes it
    };

    // Dequeued nodes go back in batches: one walk and one push per stripe for this many.
    static constexpr std::uint32_t kReclaimBatch = 32;

    // Blocks double in size: block k holds kFirstBlock << k nodes, so an index maps to its node
    // with one bit scan and the block table never moves. The first blocks (up to about 16 MiB of
    // nodes) lie back to back in one range taken at construction and filled as the queue grows,
    // so the indices a queue mostly uses map to a node with one multiply-add: every step of the
    // protocol goes through that mapping between its atomic steps.
    static constexpr std::uint32_t kFirstBlock = 64;
    static constexpr int kMaxBlocks = 26;  // 64 * (2^26 - 1) nodes: far past any queue here
    static constexpr int FlatBlocks() {
        int k = 1;
        while (k < 14 && kFirstBlock * ((2u << k) - 1) * sizeof(Node) <= (16u << 20)) ++k;
        return k;
    }
    static constexpr int kFlatBlocks = FlatBlocks();
    static constexpr std::uint32_t kGrowMost = 4096;
    static constexpr std::uint32_t kAhead = sizeof(Node) >= 512 ? 1 : 512 / sizeof(Node);
    static constexpr std::uint32_t kFlatNodes = kFirstBlock * ((1u << kFlatBlocks) - 1);

    // The consumers' line: producers read it only when their pool is empty.
    alignas(64) std::atomic<Link> head_{kNil};
    std::atomic<std::uint32_t> tailSeen_{0};  // a position the tail has reached (invariant 4)
    std::atomic<bool> reclaiming_{false};
    std::uint32_t reclaimFrom_ = kNil;  // the oldest node not handed back; guarded by reclaiming_
    // The producers' line: consumers read it only when the head reaches tailSeen_.
    alignas(64) std::atomic<Link> tail_{kNil};
    const std::uint64_t serial_ = detail::Registry().nextSerial.fetch_add(1, std::memory_order_relaxed);
    std::array<Stripe, kStripes + 1> stripes_{};
    // The range of the first blocks: raw memory, its nodes made block by block.
    Node* const flat_ = static_cast<Node*>(::operator new(kFlatNodes * sizeof(Node), std::align_val_t{64}));
    // Each later block's address less its first index's offset: a node is one load and one add away.
    alignas(64) std::array<std::atomic<std::uintptr_t>, kMaxBlocks> bases_{};
    std::array<std::atomic<Node*>, kMaxBlocks> blocks_{};  // the later blocks' memory
    std::uint32_t made_ = 0;  // nodes made so far, all at indices below this; guarded by growLock_
    std::mutex growLock_;

  public:
    ConcurrentQueue() {
        {
            detail::QueueRegistry& r = detail::Registry();
            std::lock_guard<std::mutex> guard(r.lock);
            r.live.push_back(serial_);
        }
        ResetChain();
    }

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

    virtual ~ConcurrentQueue() {
        detail::QueueRegistry& r = detail::Registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.Drop(serial_);
        FreeBlocks();
        ::operator delete(flat_, std::align_val_t{64});
    }

    // Appends the item; never fails (short of memory for new nodes).
    void Enqueue(T item) {
        const Fresh fresh = Take();
        fresh.node->Value = std::move(item);
        detail::Contention shared;
        detail::CasBackoff backoff(fresh.home == kShared ? shared : stripes_[fresh.home].Level);
        Link t = tail_.load();
        for (;;) {
            Node& last = At(IndexOf(t));
            Link next = last.Next.load();
            // t was the tail throughout, so its Next was read while it was in the chain.
            if (const Link now = tail_.load(); now != t) {
                t = now;
                continue;
            }
            if (IndexOf(next) != kNil) {
                tail_.compare_exchange_strong(t, Bumped(t, IndexOf(next)));  // help a lagging tail
                t = tail_.load();
                continue;
            }
            if (last.Next.compare_exchange_strong(next, Bumped(next, fresh.index))) {
                tail_.compare_exchange_strong(t, Bumped(t, fresh.index));  // failure: already moved
                backoff.Linked();
                return;
            }
            backoff.Pause();
            t = tail_.load();
        }
    }

    // True and the front item in `value`, or false and `value` = `nullValue` exactly as passed.
    bool TryDequeue(T& value, const T& nullValue) {
        Link h = head_.load();
        for (;;) {
            const Link next = At(IndexOf(h)).Next.load();
            if (const Link now = head_.load(); now != h) {
                h = now;
                continue;
            }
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
                    h = head_.load();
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
        std::lock_guard<std::mutex> guard(detail::Registry().lock);  // a thread ending meanwhile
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
        if (index < kFlatNodes) [[likely]]
            return flat_[index];
        const int block = std::bit_width(index / kFirstBlock + 1) - 1;
        return *reinterpret_cast<Node*>(bases_[block].load(std::memory_order_relaxed) +
                                        std::uintptr_t{index} * sizeof(Node));
    }

    struct Fresh {
        std::uint32_t index;
        Node* node;
        int home;
        Link link;  // its Next as it was in the pool
    };

    // A node fresh for linking at the end of the chain, from this thread's stripe.
    Fresh Take() {
        const int home = detail::tLastQueue.serial == serial_ ? detail::tLastQueue.stripe : ClaimStripe();
        Fresh fresh = home == kShared ? TakeShared() : TakeOwn(stripes_[home]);
        fresh.home = home;
        Node& node = *fresh.node;
        node.Taken.store(0, std::memory_order_relaxed);
        node.Home = static_cast<std::uint8_t>(home);
        // Not yet reachable by anyone: the CAS that links it publishes these stores.
        node.Next.store(Bumped(fresh.link, kNil), std::memory_order_relaxed);
        return fresh;
    }

    // From the private list; refilled from the stripe's returns, then from the nodes the head
    // has passed, then from stripes no thread holds, then from new nodes.
    Fresh TakeOwn(Stripe& s) {
        for (;;) {
            const std::uint32_t x = s.Private;
            if (x != kNil) {
                Node& node = At(x);
                const Link link = node.Next.load(std::memory_order_relaxed);
                const std::uint32_t below = IndexOf(link);
                s.Private = below;
                if (below != kNil) __builtin_prefetch(&At(below), 1);
                // The list mostly runs through consecutive nodes: ask for the line a few ahead
                // too, so the stores into a node a consumer touched last do not hold up the CAS
                // that links it.
                if (x + kAhead < kFlatNodes) __builtin_prefetch(&flat_[x + kAhead], 1);
                return {x, &node, 0, link};
            }
            if ((s.Private = GrabAll(s.PoolTop)) != kNil) continue;
            if (Reclaim() != 0 && (s.Private = GrabAll(s.PoolTop)) != kNil) continue;
            for (Stripe& other : stripes_) {
                if (&other == &s || other.Owner.load(std::memory_order_relaxed) != 0) continue;
                if ((s.Private = GrabAll(other.PoolTop)) != kNil) break;
            }
            if (s.Private == kNil) s.Private = NewNodes().first;
        }
    }

    // Threads without a stripe of their own share the last one, one pop at a time.
    Fresh TakeShared() {
        std::atomic<Link>& top = stripes_[kShared].PoolTop;
        for (;;) {
            Link t = top.load(std::memory_order_acquire);
            while (IndexOf(t) != kNil) {
                const std::uint32_t below = IndexOf(At(IndexOf(t)).Next.load(std::memory_order_relaxed));
                if (top.compare_exchange_weak(t, Bumped(t, below), std::memory_order_acq_rel))
                    return {IndexOf(t), &At(IndexOf(t)), kShared, At(IndexOf(t)).Next.load(std::memory_order_relaxed)};
            }
            if (Reclaim() != 0) continue;
            const Chain fresh = NewNodes();
            Push(top, fresh.first, fresh.last);
        }
    }

    // The first stripe this thread already holds or can claim in this queue, else the shared one.
    int ClaimStripe() {
        detail::HeldStripes& held = detail::ThisThreadsStripes();
        const std::uint64_t token = held.Token();
        int stripe = kShared;
        for (int i = 0; i < kStripes && stripe == kShared; ++i)
            if (stripes_[i].Owner.load(std::memory_order_relaxed) == token) stripe = i;
        for (int i = 0; i < kStripes && stripe == kShared; ++i) {
            std::uint64_t none = 0;
            if (stripes_[i].Owner.compare_exchange_strong(none, token, std::memory_order_acquire)) {
                held.Add({serial_, this, i, &ReleaseStripe});
                stripe = i;
            }
        }
        detail::tLastQueue = {serial_, stripe};
        return stripe;
    }

    // At a holding thread's end the stripe is free for another thread, which takes over the
    // private list as it is. REQUIRES: the registry's lock; the queue alive.
    static void ReleaseStripe(void* queue, int stripe) {
        static_cast<ConcurrentQueue*>(queue)->stripes_[stripe].Owner.store(0, std::memory_order_release);
    }

    // The whole of a stripe's returns, as a list linked by Next; kNil when there are none.
    std::uint32_t GrabAll(std::atomic<Link>& top) {
        Link t = top.load(std::memory_order_acquire);
        while (IndexOf(t) != kNil)
            if (top.compare_exchange_weak(t, Bumped(t, kNil), std::memory_order_acq_rel)) return IndexOf(t);
        return kNil;
    }

    // Pushes the list first..last (linked by Next) onto a stripe's returns. Each pool link bumps
    // the node's version, so a producer's CAS made on the node's old Next fails.
    void Push(std::atomic<Link>& top, std::uint32_t first, std::uint32_t last) {
        std::atomic<Link>& tail = At(last).Next;
        const Link old = tail.load(std::memory_order_relaxed);
        Link t = top.load(std::memory_order_relaxed);
        do {
            tail.store(Bumped(old, IndexOf(t)), std::memory_order_relaxed);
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
        std::array<std::uint32_t, kStripes + 1> first, last;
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
                LinkInPool(last[s], x);
            last[s] = x;
            x = after;
            ++count;
        }
        reclaimFrom_ = x;
        reclaiming_.store(false, std::memory_order_release);
        for (int s = 0; s <= kStripes; ++s)
            if (first[s] != kNil) Push(stripes_[s].PoolTop, first[s], last[s]);
        return count;
    }

    // Links a node out of the chain to the one below it in a pool, bumping its version (so a
    // producer's CAS made on the node's old Next fails).
    void LinkInPool(std::uint32_t x, std::uint32_t below) {
        std::atomic<Link>& next = At(x).Next;
        next.store(Bumped(next.load(std::memory_order_relaxed), below), std::memory_order_relaxed);
    }

    struct Chain {
        std::uint32_t first, last;
    };
    // The next nodes never used yet, as one list linked by Next: up to kGrowMost at a time (as
    // many as the queue made so far, at least kFirstBlock), so a producer takes them while they
    // are still in its cache. A later block's memory is taken when the first of them is in it.
    Chain NewNodes() {
        std::lock_guard<std::mutex> lock(growLock_);
        const std::uint32_t from = made_;
        const int block = std::bit_width(from / kFirstBlock + 1) - 1;
        if (block == kMaxBlocks) throw std::bad_alloc();
        const std::uint32_t blockFirst = kFirstBlock * ((1u << block) - 1);
        const std::uint32_t blockEnd = blockFirst + (kFirstBlock << block);
        if (block >= kFlatBlocks && from == blockFirst) {
            void* memory = ::operator new(std::size_t{kFirstBlock << block} * sizeof(Node), std::align_val_t{64});
            blocks_[block].store(static_cast<Node*>(memory), std::memory_order_relaxed);
            // Any thread that learns of an index in this block does so through an acquiring read
            // of a link stored after this.
            bases_[block].store(reinterpret_cast<std::uintptr_t>(memory) - std::uintptr_t{blockFirst} * sizeof(Node),
                                std::memory_order_release);
        }
        const std::uint32_t count = std::min({blockEnd - from, std::max(from, kFirstBlock), kGrowMost});
        for (std::uint32_t i = from; i < from + count; ++i) {
            Node* node = ::new (static_cast<void*>(&At(i))) Node();
            node->Next.store(i + 1 < from + count ? i + 1 : kNil, std::memory_order_relaxed);
        }
        made_ = from + count;
        return {from, from + count - 1};
    }

    // The sentinel is the first node of the first block; the rest of it waits on the shared
    // stripe, where the first producers find it.
    void ResetChain() {
        const Chain fresh = NewNodes();
        const std::uint32_t sentinel = fresh.first;
        Node& node = At(sentinel);
        Push(stripes_[kShared].PoolTop, IndexOf(node.Next.load(std::memory_order_relaxed)), fresh.last);
        node.Taken.store(1);  // it never held an item
        node.Home = kShared;
        node.Next.store(Bumped(0, kNil));
        const Link start = sentinel;  // position 0
        tailSeen_.store(0);
        reclaimFrom_ = sentinel;
        head_.store(start);
        tail_.store(start);
    }

    void FreeBlocks() {
        std::destroy_n(flat_, std::min(made_, kFlatNodes));
        for (int b = kFlatBlocks; b < kMaxBlocks; ++b) {
            Node* nodes = blocks_[b].exchange(nullptr);
            if (nodes == nullptr) break;
            const std::uint32_t first = kFirstBlock * ((1u << b) - 1);
            std::destroy_n(nodes, std::min(made_ - first, kFirstBlock << b));
            ::operator delete(nodes, std::align_val_t{64});
            bases_[b].store(0);
        }
        made_ = 0;
        reclaimFrom_ = kNil;
        for (Stripe& st : stripes_) {
            st.PoolTop.store(Bumped(st.PoolTop.load(), kNil));
            st.Private = kNil;
        }
    }

    struct SyncRootObject {
    } syncRoot_;
};

}  // namespace QM
