#pragma once
// Callback adapters: a Lua value at one stack slot -> a typed host callback and a member
// operation (0 replace, 1 add, 2 remove).
//
// Every adapter follows one protocol (CheckDelegate below):
//   nil -> op 0, no callback; a host callback userdata -> op 0, that very object (its class must
//   be exactly the adapter's type, else an invalid cast; a userdata the object cache does not
//   know gives no callback); a function -> op 0; a table -> op 1 when its raw element 1 is "+=",
//   else op 2, with the function at raw element 2 (not a function: the standard Lua argument
//   error); anything else -> the host failure "expect valid Delegate".
// A Lua function stands for one callback at a time whatever its type (the FunctionRef's slot),
// so handing the same function over again gives the identical object and removal finds it.
// The adapter catches nothing and fails before the wrapper touches the member; the stack is as
// it found it. Main thread only.
//
// The three families of the registration lists (own, tweening library, engine) are named
// overload sets over the same protocol: LuaDelegation::checkDelegateCustom/Dll/Engine.

#include <memory>

#include "engine/lua/callback.h"

namespace QM::Lua {

// Function extraction: the member operation for the value at p, leaving the Lua function (or
// element 2 of a table) on top of the stack for function and table values.
int ExtractFunction(lua_State* L, int p);

template <class CB>
int CheckDelegate(lua_State* L, int p, std::shared_ptr<CB>& ua) {
    int op = ExtractFunction(L, p);
    int t = lua_type(L, p);
    if (t == LUA_TNIL) {
        ua = nullptr;
        return op;
    }
    if (t == LUA_TUSERDATA) {
        engine::lua::Box* box = engine::lua::ToBox(L, p);
        if (box == nullptr || !box->Alive()) {
            ua = nullptr;
            return op;
        }
        if (box->cls != &engine::lua::ClassOf<CB>()) throw engine::lua::InvalidCast();
        ua = std::shared_ptr<CB>(box->keep, static_cast<CB*>(box->ptr));
        return op;
    }
    // A function, or a table whose element 2 is on top now. The lookup refuses a value that is
    // not a function with a Lua error, whose object must stay on top: only host errors (a
    // callback of another type) and the normal path pop the value.
    int below = lua_gettop(L) - 1;
    try {
        ua = engine::lua::CachedCallback<CB>(L, -1);
    } catch (const std::exception&) {
        lua_settop(L, below);
        throw;
    }
    lua_settop(L, below);
    return op;
}

struct LuaDelegation {
    template <class CB>
    static int checkDelegateCustom(lua_State* L, int p, std::shared_ptr<CB>& ua) {
        return CheckDelegate<CB>(L, p, ua);
    }
    template <class CB>
    static int checkDelegateDll(lua_State* L, int p, std::shared_ptr<CB>& ua) {
        return CheckDelegate<CB>(L, p, ua);
    }
    template <class CB>
    static int checkDelegateEngine(lua_State* L, int p, std::shared_ptr<CB>& ua) {
        return CheckDelegate<CB>(L, p, ua);
    }
};

}  // namespace QM::Lua

namespace engine::lua {
template <class CB>
struct CallbackAdapter {
    static int Check(lua_State* L, int p, std::shared_ptr<CB>& ua) {
        return QM::Lua::CheckDelegate<CB>(L, p, ua);
    }
};
}  // namespace engine::lua
