#pragma once
// Bytes: a shared, reference-counted byte array, or none. Copying a Bytes shares the array (a
// message owns "its" array without a copy); a null Bytes is "no data", distinct from an empty
// array.
//
// BytesPool recycles arrays so the receive path allocates nothing once warm: an array taken from
// a pool returns to it when its last Bytes goes away, on whatever thread that happens.
//
// Thread safety: a Bytes handle is used by one thread at a time, but copies of it may live and
// die on different threads (the count is atomic). The array's content is written only by its
// maker before it is shared. BytesPool::Take is called by one thread at a time (the decoder's
// receive chain, each call ordered after the one before); arrays may come back from any thread.
// Invariants:
//   1. Arrays come back onto a shared stack that only ever gains nodes one at a time and loses
//      them all at once (no ABA); the taking thread moves the whole stack to a private one and
//      takes from that without atomic steps.
//   2. The pool lives while its owner or any array out of it does. The taking side reserves
//      these references in batches, and counts what it takes off the idle tally in batches, so
//      the tally may overstate the idle arrays by less than one batch (the cache then keeps a
//      little less than its limit, never more).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace QM::Net {

class BytesPool;

namespace detail {
struct BytesBlock {
    std::atomic<int> refs{1};
    BytesPool* pool = nullptr;  // null: freed when the last handle goes
    BytesBlock* nextFree = nullptr;
    std::vector<std::uint8_t> data;
};
}  // namespace detail

class Bytes {
  public:
    Bytes() = default;
    Bytes(const Bytes& o) noexcept : b_(o.b_) {
        if (b_) b_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Bytes(Bytes&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    Bytes& operator=(const Bytes& o) noexcept {
        Bytes(o).swap(*this);
        return *this;
    }
    Bytes& operator=(Bytes&& o) noexcept {
        Bytes(std::move(o)).swap(*this);
        return *this;
    }
    ~Bytes() { Drop(); }
    void swap(Bytes& o) noexcept { std::swap(b_, o.b_); }

    // A new array holding a copy of the bytes.
    static Bytes Copy(std::span<const std::uint8_t> bytes);
    static Bytes Copy(std::string_view text);
    // A new array taking over the vector's storage (no copy of the bytes).
    static Bytes Adopt(std::vector<std::uint8_t>&& bytes);

    bool IsNull() const { return b_ == nullptr; }
    explicit operator bool() const { return b_ != nullptr; }
    std::size_t size() const { return b_ ? b_->data.size() : 0; }
    bool empty() const { return size() == 0; }
    const std::uint8_t* data() const { return b_ ? b_->data.data() : nullptr; }
    std::uint8_t* mutable_data() { return b_ ? b_->data.data() : nullptr; }
    std::span<const std::uint8_t> span() const { return {data(), size()}; }
    std::string_view str() const { return {reinterpret_cast<const char*>(data()), size()}; }
    // Handles sharing this array (diagnostics and tests).
    int use_count() const { return b_ ? b_->refs.load() : 0; }

  private:
    friend class BytesPool;
    friend class BytesReturns;
    explicit Bytes(detail::BytesBlock* b) : b_(b) {}
    void Drop() noexcept;
    detail::BytesBlock* b_ = nullptr;
};

// Gathers the arrays whose last handles one thread drops in a row and gives them back to their
// pool together: one step on the pool's shared words for up to kMost arrays instead of three per
// array. Arrays wait here at most until Flush, which the owner calls before it stops for a while.
// Thread safety: one thread.
class BytesReturns {
  public:
    BytesReturns() = default;
    BytesReturns(const BytesReturns&) = delete;
    BytesReturns& operator=(const BytesReturns&) = delete;
    ~BytesReturns() { Flush(); }
    // Drops the handle; its array is kept for the next Flush when that was its last handle and it
    // belongs to a pool, else it goes as any dropped handle does.
    void Drop(Bytes& b) noexcept;
    void Flush() noexcept;

  private:
    static constexpr int kMost = 64;
    BytesPool* pool_ = nullptr;
    detail::BytesBlock* first_ = nullptr;
    detail::BytesBlock* last_ = nullptr;
    int count_ = 0;
    std::uint64_t bytes_ = 0;
};

class BytesPool {
  public:
    // Keeps at most maxCached idle arrays holding at most maxCachedBytes in all; arrays coming
    // back beyond that are freed. The defaults cover a full receive ring's worth of payloads.
    static BytesPool* Create(int maxCached = 16384, std::size_t maxCachedBytes = 2u << 20);
    // An array of `size` bytes (content unspecified), reusing an idle one when there is one.
    // REQUIRES: one thread at a time.
    Bytes Take(std::size_t size);
    // The owner lets go; the pool goes away once every array taken from it has come back.
    // REQUIRES: ordered after the last Take.
    void Release();
    // Idle arrays. REQUIRES: on the taking side (ordered after the last Take).
    int cached() const {
        return static_cast<int>((idle_.load() >> kCountShift) - (untallied_ >> kCountShift));
    }

  private:
    friend class Bytes;
    friend class BytesReturns;
    BytesPool(int maxCached, std::size_t maxCachedBytes);
    ~BytesPool();
    void GiveBack(detail::BytesBlock* b) noexcept;
    // The chain first..last (linked by nextFree) of `count` arrays holding `bytes` in all.
    void GiveBackChain(detail::BytesBlock* first, detail::BytesBlock* last, int count, std::uint64_t bytes) noexcept;
    void Unref(int n = 1) noexcept;
    void Settle() noexcept;

    static constexpr int kCountShift = 40;
    static constexpr std::uint64_t kBytesMask = (std::uint64_t{1} << kCountShift) - 1;
    static constexpr int kBatch = 64;  // references reserved, and takes tallied, at a time

    // The giving-back side (invariant 1): written by whoever drops an array's last handle.
    alignas(64) std::atomic<detail::BytesBlock*> returned_{nullptr};
    // Idle arrays and their bytes in one word (count above kCountShift, bytes below).
    std::atomic<std::uint64_t> idle_{0};
    std::atomic<int> refs_{1};  // the owner, the taking side's reserve and every array out
    // The taking side: one thread at a time.
    alignas(64) detail::BytesBlock* private_ = nullptr;
    std::uint64_t untallied_ = 0;  // taken off private_, not yet off idle_ (same word layout)
    int reserved_ = 0;             // references held for arrays still to hand out
    std::uint64_t maxCached_;
    std::uint64_t maxCachedBytes_;
};

}  // namespace QM::Net
