/*
 * Reads allocator totals through glibc's mallinfo2, and the garbage-collected total through a
 * registered function pointer that may be null.
 */
#include "engine/app/profiler.h"

#include <malloc.h>

namespace engine {

std::int64_t Profiler::GetTotalAllocatedMemoryLong() {
    const struct mallinfo2 mi = mallinfo2();
    // hblkhd adds the mmapped blocks, which uordblks leaves out.
    return static_cast<std::int64_t>(mi.uordblks) + static_cast<std::int64_t>(mi.hblkhd);
}

namespace {
std::int64_t (*gHeapSource)() = nullptr;
}  // namespace

std::int64_t GC::GetTotalMemory() {
    return gHeapSource != nullptr ? gHeapSource() : 0;
}

void GC::SetHeapSource(std::int64_t (*source)()) {
    gHeapSource = source;
}

}  // namespace engine
