#include "net/bytes.h"

#include <algorithm>

namespace QM::Net {

Bytes Bytes::Copy(std::span<const std::uint8_t> bytes) {
    auto* b = new detail::BytesBlock();
    b->data.assign(bytes.begin(), bytes.end());
    return Bytes(b);
}

Bytes Bytes::Copy(std::string_view text) {
    return Copy(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes Bytes::Adopt(std::vector<std::uint8_t>&& bytes) {
    auto* b = new detail::BytesBlock();
    b->data = std::move(bytes);
    return Bytes(b);
}

void Bytes::Drop() noexcept {
    if (!b_) return;
    // A handle that reads a count of 1 is the only one left: nobody can copy or drop the array
    // meanwhile, so the atomic step is skipped (the count stays 1 for the array's next use).
    if (b_->refs.load(std::memory_order_acquire) == 1 || b_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (b_->pool) {
            b_->pool->GiveBack(b_);
        } else {
            delete b_;
        }
    }
    b_ = nullptr;
}

BytesPool::BytesPool(int maxCached, std::size_t maxCachedBytes)
    : maxCached_(static_cast<std::uint64_t>(std::clamp(maxCached, 0, (1 << 23) - 1))),
      maxCachedBytes_(std::min<std::uint64_t>(maxCachedBytes, kBytesMask / 2)) {}

BytesPool* BytesPool::Create(int maxCached, std::size_t maxCachedBytes) {
    return new BytesPool(maxCached, maxCachedBytes);
}

BytesPool::~BytesPool() {
    for (detail::BytesBlock* b : {private_, returned_.exchange(nullptr)}) {
        while (b) {
            detail::BytesBlock* next = b->nextFree;
            delete b;
            b = next;
        }
    }
}

Bytes BytesPool::Take(std::size_t size) {
    if (!private_) {
        private_ = returned_.exchange(nullptr, std::memory_order_acquire);
        Settle();
    }
    detail::BytesBlock* b = private_;
    if (b) {
        private_ = b->nextFree;
        untallied_ += (std::uint64_t{1} << kCountShift) | b->data.capacity();
        if (!private_ || (untallied_ >> kCountShift) >= kBatch) Settle();
        b->nextFree = nullptr;
        b->refs.store(1, std::memory_order_relaxed);
    } else {
        b = new detail::BytesBlock();
        b->pool = this;
    }
    if (reserved_ == 0) {  // every array out holds the pool
        refs_.fetch_add(kBatch, std::memory_order_relaxed);
        reserved_ = kBatch;
    }
    --reserved_;
    b->data.resize(size);  // no allocation once the array has held this many bytes
    return Bytes(b);
}

void BytesPool::Settle() noexcept {
    if (untallied_ == 0) return;
    idle_.fetch_sub(untallied_, std::memory_order_relaxed);
    untallied_ = 0;
}

void BytesPool::GiveBack(detail::BytesBlock* b) noexcept {
    const std::uint64_t bytes = b->data.capacity();
    const std::uint64_t idle = idle_.load(std::memory_order_relaxed);
    if ((idle >> kCountShift) >= maxCached_ || (idle & kBytesMask) + bytes > maxCachedBytes_) {
        delete b;
        Unref();
        return;
    }
    idle_.fetch_add((std::uint64_t{1} << kCountShift) | bytes, std::memory_order_relaxed);
    detail::BytesBlock* top = returned_.load(std::memory_order_relaxed);
    do {
        b->nextFree = top;
    } while (!returned_.compare_exchange_weak(top, b, std::memory_order_release, std::memory_order_relaxed));
    // The owner may have let go while this array was out: the cached arrays then go with the pool.
    Unref();
}

void BytesPool::GiveBackChain(detail::BytesBlock* first, detail::BytesBlock* last, int count,
                              std::uint64_t bytes) noexcept {
    const std::uint64_t idle = idle_.load(std::memory_order_relaxed);
    if ((idle >> kCountShift) + static_cast<std::uint64_t>(count) > maxCached_ ||
        (idle & kBytesMask) + bytes > maxCachedBytes_) {
        // Near the limit: one at a time, so the cache fills up to it and the rest is freed.
        while (first) {
            detail::BytesBlock* next = first->nextFree;
            GiveBack(first);
            first = next;
        }
        return;
    }
    idle_.fetch_add((static_cast<std::uint64_t>(count) << kCountShift) | bytes, std::memory_order_relaxed);
    detail::BytesBlock* top = returned_.load(std::memory_order_relaxed);
    do {
        last->nextFree = top;
    } while (!returned_.compare_exchange_weak(top, first, std::memory_order_release, std::memory_order_relaxed));
    Unref(count);
}

void BytesReturns::Drop(Bytes& b) noexcept {
    detail::BytesBlock* blk = b.b_;
    if (!blk || !blk->pool || blk->refs.load(std::memory_order_acquire) != 1) {
        b = Bytes();
        return;
    }
    b.b_ = nullptr;  // the last handle: the array is this object's now
    if (blk->pool != pool_) {
        Flush();
        pool_ = blk->pool;
    }
    blk->nextFree = first_;
    first_ = blk;
    if (!last_) last_ = blk;
    ++count_;
    bytes_ += blk->data.capacity();
    if (count_ == kMost) Flush();
}

void BytesReturns::Flush() noexcept {
    if (count_ == 0) return;
    pool_->GiveBackChain(first_, last_, count_, bytes_);
    first_ = last_ = nullptr;
    count_ = 0;
    bytes_ = 0;
}

void BytesPool::Unref(int n) noexcept {
    if (refs_.fetch_sub(n, std::memory_order_acq_rel) == n) delete this;
}

void BytesPool::Release() {
    const int n = 1 + reserved_;  // the owner's reference and the unused reserve
    reserved_ = 0;
    Unref(n);
}

}  // namespace QM::Net
