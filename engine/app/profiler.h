#pragma once
// Memory figures that developer overlays show.
//
// "Allocated" is what the process's allocator reports as handed out and not yet freed (the C
// heap's in-use bytes, large mapped blocks included); "managed heap" is the garbage-collected
// memory, here the Lua heaps of every live script state. Main thread only.

#include <cstdint>

namespace engine {

class Profiler {
  public:
    // Bytes the allocator has handed out and not taken back.
    static std::int64_t GetTotalAllocatedMemoryLong();
};

class GC {
  public:
    // Bytes held by the garbage-collected heaps (the live Lua states), read without collecting;
    // 0 until the script runtime hands its source over.
    static std::int64_t GetTotalMemory();
    // Set by the script runtime (engine/lua), which sits above this area.
    static void SetHeapSource(std::int64_t (*source)());
};

}  // namespace engine
