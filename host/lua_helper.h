#pragma once
// The helper table "Tovel": general functions the class bindings do not give the scripts.
//
// Helper::Register fills the Lua global table "Tovel" (the one Tovel.ByteArray created, if it
// exists) in this order: CreateAction, CreateClass, GetClass, iter, ToString, As, IsNull,
// IsEngineObject, MakeArray, ToBytes, BufToBytes, UnlinkObject, the read-only properties out
// and version, then the Lua-side class builder "Class". Every function answers status first
// (true + results or false + message; the runtime gives scripts plain results or a Lua error).
// Main thread only; the runtime calls Register once while it starts.

#include <lua.hpp>

#include "engine/lua/class_info.h"

namespace QM {

class Helper {
  public:
    static void Register(lua_State* L);
    // The class handle's class (Tovel.LuaClassObject), registered before Tovel.ByteArray.
    static void RegisterClassHandle(lua_State* L);
    // The out marker's address: the light userdata Tovel.out stands for.
    static void* OutMarker();
    static constexpr lua_Integer kVersion = 4609;
};

// The class handle Tovel.GetClass returns; accepted wherever the scripts pass a type.
class LuaClassObject {
  public:
    explicit LuaClassObject(const engine::lua::ClassInfo* cls) : cls_(cls) {}
    const engine::lua::ClassInfo* GetClsType() const { return cls_; }

  private:
    const engine::lua::ClassInfo* cls_;
};

}  // namespace QM
