/*
 * Runs Lua snippets for tests and brings results back as C++ values. Try loads and calls a chunk
 * with Traceback as the message handler, and the handler passes the traceback to Try through a
 * registry field. Run builds on Try and turns an error into a test failure. The global readers
 * push one value, copy it out and pop it, so the stack keeps the height that StopLua checks.
 * StartLua must come before everything that uses L().
 */
#include "testing/lua_fixture.h"

namespace qmtest {
namespace {
// Keeps the error value as it is and stores message + traceback in the registry.
int Traceback(lua_State* L) {
    // luaL_tolstring pushes a text form of the error first, then the traceback lands on top.
    // setfield pops the traceback and the pop drops the text, which leaves the original error
    // value to return.
    luaL_traceback(L, L, luaL_tolstring(L, 1, nullptr), 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "qmtest.traceback");
    lua_pop(L, 1);
    return 1;
}
}  // namespace

void LuaHarness::StartLua() {
    state_.reset();
    state_ = std::make_unique<engine::lua::LuaState>();
}

void LuaHarness::StopLua() {
    if (state_) {
        // Checked before the reset, because L() needs the live state.
        EXPECT_EQ(lua_gettop(state_->L()), 0) << "a test left values on the Lua stack";
    }
    state_.reset();
}

std::pair<bool, std::string> LuaHarness::Try(std::string_view code) {
    lua_State* l = L();
    int top = lua_gettop(l);
    lua_pushcfunction(l, Traceback);
    if (luaL_loadbuffer(l, code.data(), code.size(), "=snippet") != LUA_OK) {
        std::string msg = lua_tostring(l, -1);
        traceback_ = msg;
        lua_settop(l, top);
        return {false, msg};
    }
    // The handler sits at top + 1, just below the chunk, so its index holds for any starting
    // height.
    int rc = lua_pcall(l, 0, 0, top + 1);
    if (rc != LUA_OK) {
        std::size_t n = 0;
        // Error values may be tables or nil, so this converts them to text. The length keeps
        // embedded zero bytes.
        const char* s = luaL_tolstring(l, -1, &n);
        std::string msg(s, n);
        lua_getfield(l, LUA_REGISTRYINDEX, "qmtest.traceback");
        traceback_ = lua_isstring(l, -1) ? lua_tostring(l, -1) : msg;
        lua_settop(l, top);
        return {false, msg};
    }
    lua_settop(l, top);
    return {true, ""};
}

bool LuaHarness::Run(std::string_view code) {
    auto [ok, msg] = Try(code);
    if (!ok) ADD_FAILURE() << "Lua error: " << traceback_;
    return ok;
}

double LuaHarness::Number(const char* g) {
    lua_getglobal(L(), g);
    // A missing or non-numeric global reads as 0; use Type to tell it from a real 0.
    double v = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    return v;
}

long long LuaHarness::Integer(const char* g) {
    lua_getglobal(L(), g);
    long long v = lua_tointeger(L(), -1);
    lua_pop(L(), 1);
    return v;
}

std::string LuaHarness::String(const char* g) {
    lua_getglobal(L(), g);
    std::size_t n = 0;
    const char* s = lua_tolstring(L(), -1, &n);
    // Copied before the pop, since Lua guarantees the pointer only while the value is on the
    // stack. A value that is neither string nor number gives "".
    std::string v = s ? std::string(s, n) : std::string();
    lua_pop(L(), 1);
    return v;
}

bool LuaHarness::Bool(const char* g) {
    lua_getglobal(L(), g);
    // Lua truth applies: only nil and false are false, so a global holding 0 reads as true.
    bool v = lua_toboolean(L(), -1) != 0;
    lua_pop(L(), 1);
    return v;
}

std::string LuaHarness::Type(const char* g) {
    lua_getglobal(L(), g);
    std::string v = luaL_typename(L(), -1);
    lua_pop(L(), 1);
    return v;
}

void LuaHarness::Collect() {
    lua_gc(L(), LUA_GCCOLLECT, 0);
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

}  // namespace qmtest
