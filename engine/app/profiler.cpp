#include "engine/app/profiler.h"

#include <malloc.h>

#include "engine/lua/state.h"

namespace engine {

std::int64_t Profiler::GetTotalAllocatedMemoryLong() {
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<std::int64_t>(mi.uordblks) + static_cast<std::int64_t>(mi.hblkhd);
}

std::int64_t GC::GetTotalMemory() {
    return static_cast<std::int64_t>(lua::LuaState::TotalHeapBytes());
}

}  // namespace engine
