// Engine objects in the object cache: the userdata watches the object's control block, so it
// reads as null from the moment the object is destroyed, however long Lua keeps it.

#include "engine/core/object.h"
#include "engine/lua/values.h"

namespace engine::lua {
namespace {
bool ControlAlive(const void* keep) {
    return static_cast<const engine::detail::ObjectControl*>(keep)->alive;
}
}  // namespace

void PushEngineObject(lua_State* L, engine::Object* obj, void* ptr, const ClassInfo* cls) {
    if (!engine::IsAlive(obj)) {
        lua_pushnil(L);
        return;
    }
    detail::StateOf(L).PushObject(L, ptr, cls, obj->control(), &ControlAlive);
}

void PushInsideEngineObject(lua_State* L, const engine::Object* owner, void* ptr, const ClassInfo* cls) {
    if (!engine::IsAlive(owner)) {
        lua_pushnil(L);
        return;
    }
    detail::StateOf(L).PushObject(L, ptr, cls, owner->control(), &ControlAlive);
}

}  // namespace engine::lua
