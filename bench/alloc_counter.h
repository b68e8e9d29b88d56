#pragma once
// Counts every allocation of the process (and of the calling thread) by replacing the global
// allocator, so a benchmark can show that a steady-state loop allocates nothing. Include it in
// exactly one source file of a benchmark executable.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qmbench {

inline std::atomic<std::int64_t> gAllocations{0};
inline thread_local std::int64_t tAllocations = 0;

// Allocations so far in the whole process.
inline std::int64_t Allocations() {
    return gAllocations.load(std::memory_order_relaxed);
}
// Allocations so far on the calling thread.
inline std::int64_t ThreadAllocations() {
    return tAllocations;
}

}  // namespace qmbench

// The replacements pair malloc with free; g++ cannot see that they belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    qmbench::gAllocations.fetch_add(1, std::memory_order_relaxed);
    ++qmbench::tAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Over-aligned types (line-aligned actions) take the aligned forms: counted the same way.
void* operator new(std::size_t n, std::align_val_t a) {
    qmbench::gAllocations.fetch_add(1, std::memory_order_relaxed);
    ++qmbench::tAllocations;
    const std::size_t align = static_cast<std::size_t>(a);
    const std::size_t size = (n ? n + align - 1 : align) / align * align;  // aligned_alloc wants a multiple
    if (void* p = std::aligned_alloc(align, size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
