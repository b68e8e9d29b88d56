// The scripts' start with every list: from creating the Lua state to "main" of "lua/boot"
// (the four registration lists, the runtime's initialisation, the boot module and its main), as
// the client runs it. Counters: classes registered, the Lua heap after the start (KiB) and the
// process's resident growth over the first start (KiB). Goal: under 20 ms, under 8 MiB of heap.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/startup/game_main_binding.h"
#include "engine/loop/clock.h"
#include "engine/loop/loop.h"
#include "engine/lua/state.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/lua_start.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void BM_StartWithEveryList(benchmark::State& st) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    QM::Lua::RegisterBindLists();
    QM::Lua::AddGameMainToOwnList();
    QM::Lua::LuaStartOptions options;
    options.attachToScene = false;
    options.moduleSource = [](const std::string& path) -> std::optional<std::string> {
        if (path == "lua/boot") return std::string("function main() started = true end");
        return std::nullopt;
    };
    double heapKiB = 0, classes = 0;
    // The process's growth over the very first start (later runs reuse what it allocated).
    static long rssBefore = ResidentKiB(), rssAfterFirst = 0;
    for (auto _ : st) {
        auto state = std::make_unique<engine::lua::LuaState>();
        bool mainRan = false;
        options.onComplete = [&] { mainRan = QM::Lua::RunMainModule(*state); };
        if (!QM::Lua::StartLuaRuntime(*state, options) || !mainRan) {
            st.SkipWithError("the start failed");
            break;
        }
        st.PauseTiming();
        heapKiB = lua_gc(state->L(), LUA_GCCOUNT, 0) + lua_gc(state->L(), LUA_GCCOUNTB, 0) / 1024.0;
        classes = static_cast<double>(state->registrationOrder().size());
        if (rssAfterFirst == 0) rssAfterFirst = ResidentKiB();
        state.reset();
        st.ResumeTiming();
    }
    st.counters["classes"] = classes;
    st.counters["lua_heap_KiB"] = heapKiB;
    st.counters["rss_first_start_KiB"] = static_cast<double>(rssAfterFirst - rssBefore);
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
}
BENCHMARK(BM_StartWithEveryList)->Unit(benchmark::kMillisecond);

}  // namespace
