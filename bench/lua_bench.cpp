// The binding runtime against the raw Lua C API doing the same work, in one run:
// a static function call, an instance method call, a property read, an inherited method
// call (depth 3, beside depth 0) and a callback raised into Lua.

#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/lua/callback.h"
#include "engine/lua/state.h"
#include "script/bindings/wrap.h"

namespace {

struct BenchBase {
    virtual ~BenchBase() = default;
    int value = 1;
    int Get() const { return value; }
    static int Inc(int x) { return x + 1; }
};
struct D1 : BenchBase {};
struct D2 : D1 {};
struct D3 : D2 {};

constexpr int kCalls = 1000;

// --- the raw C API ---
int RawInc(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 1) + 1);
    return 1;
}
BenchBase* RawSelf(lua_State* L) {
    return *static_cast<BenchBase**>(luaL_checkudata(L, 1, "RawBench"));
}
int RawGet(lua_State* L) {
    lua_pushinteger(L, RawSelf(L)->Get());
    return 1;
}
void RegisterRaw(lua_State* L, BenchBase* obj) {
    // The static function sits as deep as the binding's dotted class name ("B.Base"), so both
    // sides of the static call look up the same number of names.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, RawInc);
    lua_setfield(L, -2, "Inc");
    lua_setfield(L, -2, "Base");
    lua_setglobal(L, "RawB");
    // Method object: __index is the methods table.
    *static_cast<BenchBase**>(lua_newuserdata(L, sizeof(BenchBase*))) = obj;
    luaL_newmetatable(L, "RawBench");
    lua_newtable(L);
    lua_pushcfunction(L, RawGet);
    lua_setfield(L, -2, "Get");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawObj");
}

// Property object: __index is a C function comparing the key (the usual hand-written form).
int RawPropIndex(lua_State* L) {
    auto* o = *static_cast<BenchBase**>(lua_touserdata(L, 1));
    const char* k = lua_tostring(L, 2);
    if (k != nullptr && std::strcmp(k, "value") == 0) {
        lua_pushinteger(L, o->value);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

void RegisterRawProperty(lua_State* L, BenchBase* obj) {
    *static_cast<BenchBase**>(lua_newuserdata(L, sizeof(BenchBase*))) = obj;
    lua_newtable(L);
    lua_pushcfunction(L, RawPropIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "rawProp");
}

// --- the binding runtime ---
void RegisterOurs(lua_State* L) {
    using namespace QM::Lua;
    Class<BenchBase>(L, "B.Base")
        .Method<&BenchBase::Get>("Get")
        .Method<&BenchBase::Inc>("Inc")
        .Property<&BenchBase::value>("value")
        .Finish();
    Class<D1>(L, "B.D1").Base<BenchBase>().Finish();
    Class<D2>(L, "B.D2").Base<D1>().Finish();
    Class<D3>(L, "B.D3").Base<D2>().Finish();
}

struct Fixture {
    engine::lua::LuaState state;
    BenchBase base;
    D3 d3;
    std::shared_ptr<BenchBase> shared = std::make_shared<BenchBase>();
    std::shared_ptr<D3> sharedD3 = std::make_shared<D3>();
    Fixture() {
        lua_State* L = state.L();
        RegisterRaw(L, &base);
        RegisterRawProperty(L, &base);
        RegisterOurs(L);
        engine::lua::PushShared(L, shared);
        lua_setglobal(L, "obj");
        engine::lua::PushShared(L, sharedD3);
        lua_setglobal(L, "obj3");
    }
    // Compiles `body` (using i) into a loop function and returns its registry reference.
    int Loop(const char* body) {
        std::string code =
            std::string("return function(n) local x = 0 for i = 1, n do ") + body + " end return x end";
        luaL_loadstring(state.L(), code.c_str());
        lua_call(state.L(), 0, 1);
        return luaL_ref(state.L(), LUA_REGISTRYINDEX);
    }
    // Out of line, so an instruction counter can take one loop run as its unit
    // (valgrind --tool=callgrind --toggle-collect='*Fixture::Call*').
    [[gnu::noinline]] void Call(int ref) {
        lua_State* L = state.L();
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, kCalls);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
};

void RunLoop(benchmark::State& st, const char* body) {
    Fixture f;
    int ref = f.Loop(body);
    for (auto _ : st) f.Call(ref);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_StaticCall_Raw(benchmark::State& st) {
    RunLoop(st, "x = RawB.Base.Inc(i)");
}
void BM_StaticCall_Ours(benchmark::State& st) {
    RunLoop(st, "x = B.Base.Inc(i)");
}
void BM_MethodCall_Raw(benchmark::State& st) {
    RunLoop(st, "x = rawObj:Get()");
}
void BM_MethodCall_Ours(benchmark::State& st) {
    RunLoop(st, "x = obj:Get()");
}
void BM_PropertyRead_Raw(benchmark::State& st) {
    RunLoop(st, "x = rawProp.value");
}
void BM_PropertyRead_Ours(benchmark::State& st) {
    RunLoop(st, "x = obj.value");
}
void BM_InheritedDepth3_Ours(benchmark::State& st) {
    RunLoop(st, "x = obj3:Get()");
}
void BM_EmptyLoop(benchmark::State& st) {
    RunLoop(st, "x = i");
}

// One loop run of kCalls callbacks, out of line like Fixture::Call
// (valgrind --tool=callgrind --toggle-collect='*RaiseLoop*').
[[gnu::noinline]] void RaiseLoopRaw(lua_State* L, int handler, int fn) {
    for (int i = 0; i < kCalls; ++i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
        int h = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_pushinteger(L, 1);
        lua_pcall(L, 1, LUA_MULTRET, h);
        lua_settop(L, h - 1);
    }
}
template <class CB>
[[gnu::noinline]] void RaiseLoopOurs(const CB& cb) {
    for (int i = 0; i < kCalls; ++i) cb(1);
}

void BM_Callback_Raw(benchmark::State& st) {
    Fixture f;
    lua_State* L = f.state.L();
    luaL_dostring(L, "sum = 0; return function(v) sum = sum + v end");
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, engine::lua::ErrorHandler);
    int handler = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : st) RaiseLoopRaw(L, handler, fn);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_Callback_Ours(benchmark::State& st) {
    using CB = engine::lua::Callback<struct BenchCbTag, void(int)>;
    Fixture f;
    lua_State* L = f.state.L();
    luaL_dostring(L, "sum = 0; return function(v) sum = sum + v end");
    auto cb = engine::lua::CachedCallback<CB>(L, -1);
    lua_settop(L, 0);
    for (auto _ : st) RaiseLoopOurs(*cb);
    st.SetItemsProcessed(st.iterations() * kCalls);
}

BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_StaticCall_Raw);
BENCHMARK(BM_StaticCall_Ours);
BENCHMARK(BM_MethodCall_Raw);
BENCHMARK(BM_MethodCall_Ours);
BENCHMARK(BM_PropertyRead_Raw);
BENCHMARK(BM_PropertyRead_Ours);
BENCHMARK(BM_InheritedDepth3_Ours);
BENCHMARK(BM_Callback_Raw);
BENCHMARK(BM_Callback_Ours);

}  // namespace
