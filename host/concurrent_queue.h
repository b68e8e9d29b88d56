#pragma once
// ConcurrentQueue<T>: the first-in-first-out queue through which data crosses threads.
//
// Thread safety:
//   - Enqueue may run on any number of threads at once; it never takes a lock and allocates
//     exactly one node.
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
//      falls behind head_ (a dequeue that finds head_ == tail_ reports empty instead).
//   3. A node stops being reachable from head_/tail_ only when head_ moves past it. Such a node
//      is retired, and freed only once no operation that began before its retirement is still
//      in flight (a count of operations in flight; see Leave()).
//   4. The value of a dequeued node is moved out to the consumer, so the node that becomes the
//      sentinel does not keep the item alive.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QM {

template <class T>
class ConcurrentQueue {
    struct Node {
        T Value{};
        std::atomic<Node*> Next{nullptr};
        Node* RetiredNext = nullptr;  // chain of the retired list; Next stays readable meanwhile

        Node() = default;
        explicit Node(T v) : Value(std::move(v)) {}
    };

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

    virtual ~ConcurrentQueue() {
        FreeChain(head_.load());
        FreeRetired(retired_.exchange(nullptr));
    }

    // Appends the item; never fails.
    void Enqueue(T item) {
        Node* node = new Node(std::move(item));
        Enter();
        Node* t = nullptr;
        for (;;) {
            t = tail_.load();
            Node* next = t->Next.load();
            if (next != nullptr) {
                tail_.compare_exchange_strong(t, next);  // help a lagging tail forward
                continue;
            }
            Node* expected = nullptr;
            if (t->Next.compare_exchange_strong(expected, node)) break;
        }
        tail_.compare_exchange_strong(t, node);  // failure: another thread already moved it
        count_.fetch_add(1);
        Leave();
    }

    // True and the front item in `value`, or false and `value` = `nullValue` exactly as passed.
    // While a producer is between linking its node and moving the tail the queue reports empty;
    // the item is delivered by a later call.
    bool TryDequeue(T& value, const T& nullValue) {
        Enter();
        for (;;) {
            Node* h = head_.load();
            Node* n = h->Next.load();
            Node* t = tail_.load();
            if (h == t) {
                if (n != nullptr) tail_.compare_exchange_strong(t, n);  // help the producer
                Leave();
                value = nullValue;
                return false;
            }
            if (n == nullptr) {
                Leave();
                value = nullValue;
                return false;
            }
            // Claim the node before touching its value: losers of the CAS never read it, so the
            // winner may move the value out without copying (no allocation on dequeue).
            if (head_.compare_exchange_strong(h, n)) {
                value = std::move(n->Value);
                count_.fetch_sub(1);
                Retire(h);
                Leave();
                return true;
            }
        }
    }

    // Convenience for item types with a natural "nothing" (the default value).
    bool TryDequeue(T& value) { return TryDequeue(value, T{}); }

    // True and a copy of the front item without removing it, or false and the default value.
    bool TryPeek(T& value) {
        Enter();
        bool found = false;
        if (count_.load() != 0) {
            Node* n = head_.load()->Next.load();
            if (n != nullptr) {
                value = n->Value;
                found = true;
            }
        }
        Leave();
        if (!found) value = T{};
        return found;
    }

    // Empties the queue. REQUIRES: no other thread uses the queue during the call.
    void Clear() {
        count_.store(0);
        Node* old = head_.load();
        ResetChain();
        FreeChain(old);
        FreeRetired(retired_.exchange(nullptr));
    }

    int Count() const { return count_.load(); }
    bool IsEmpty() const { return count_.load() == 0; }
    bool IsSynchronized() const { return true; }
    // Handed out only; the queue itself never locks.
    const void* SyncRoot() const { return &syncRoot_; }

    // A walk over the chain from the head current at its first step. Items linked before the walk
    // reaches the end are seen. Holds off node reclamation while alive.
    // REQUIRES: no dequeue on another thread while the walk is alive.
    class Enumerator {
      public:
        explicit Enumerator(ConcurrentQueue& q) : q_(&q) { q_->Enter(); }
        ~Enumerator() { Dispose(); }
        Enumerator(const Enumerator&) = delete;
        Enumerator& operator=(const Enumerator&) = delete;

        bool MoveNext() {
            if (q_ == nullptr) return false;
            Node* next = started_ ? (node_ ? node_->Next.load() : nullptr) : q_->head_.load()->Next.load();
            started_ = true;
            node_ = next;
            return node_ != nullptr;
        }
        const T& Current() const { return node_->Value; }
        [[noreturn]] void Reset() { throw std::logic_error("Reset is not supported"); }
        // After Dispose the next step ends the walk.
        void Dispose() {
            if (q_ == nullptr) return;
            q_->Leave();
            q_ = nullptr;
            node_ = nullptr;
        }

      private:
        ConcurrentQueue* q_;
        Node* node_ = nullptr;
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
    void ResetChain() {
        Node* sentinel = new Node();
        head_.store(sentinel);
        tail_.store(sentinel);
    }

    static void FreeChain(Node* n) {
        while (n != nullptr) {
            Node* next = n->Next.load();
            delete n;
            n = next;
        }
    }

    static void FreeRetired(Node* n) {
        while (n != nullptr) {
            Node* next = n->RetiredNext;
            delete n;
            n = next;
        }
    }

    void Enter() { inFlight_.fetch_add(1); }

    void Retire(Node* n) {
        Node* top = retired_.load();
        do {
            n->RetiredNext = top;
        } while (!retired_.compare_exchange_weak(top, n));
    }

    void RetireChain(Node* first) {
        Node* last = first;
        while (last->RetiredNext != nullptr) last = last->RetiredNext;
        Node* top = retired_.load();
        do {
            last->RetiredNext = top;
        } while (!retired_.compare_exchange_weak(top, first));
    }

    // Every node on the retired list was unreachable when it was pushed. A thread that could still
    // read it entered before that moment. So if, after taking the list, this thread is the only
    // one in flight, every such reader has left and the taken nodes can be freed; otherwise they
    // go back for a later Leave.
    void Leave() {
        if (inFlight_.load() == 1 && retired_.load() != nullptr) {
            Node* taken = retired_.exchange(nullptr);
            if (inFlight_.fetch_sub(1) == 1) {
                FreeRetired(taken);
            } else if (taken != nullptr) {
                RetireChain(taken);
            }
            return;
        }
        inFlight_.fetch_sub(1);
    }

    std::atomic<Node*> head_{nullptr};
    std::atomic<Node*> tail_{nullptr};
    std::atomic<std::int32_t> count_{0};
    std::atomic<Node*> retired_{nullptr};
    std::atomic<std::int32_t> inFlight_{0};
    struct SyncRootObject {
    } syncRoot_;
};

}  // namespace QM
