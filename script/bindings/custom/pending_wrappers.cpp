// Placeholders of the own list: classes whose scripting surface is not declared yet. Each
// registers its type table and parent link only, so the list keeps its order and its bases and
// the golden surface files read "missing" for it. Whoever declares a class's surface deletes its
// line here and defines the wrapper's reg in their own wrapper file. Classes not built yet stand
// here as empty types of the right kind.

#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_behaviour.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {

// One shared registration per placeholder: no surface, no constructor, just the type table and
// the parent link (so a placeholder costs a declaration, not a wrapper). Every own class has its
// surface now, so nothing may call it.
[[maybe_unused]] void RegisterPending(lua_State* L, std::string_view luaName, engine::lua::ClassInfo& cls,
                                      const engine::lua::ClassInfo* base) {
    engine::lua::ClassDecl d;
    d.luaName = luaName;
    d.cls = &cls;
    d.base = base;
    d.pending = true;
    engine::lua::RegisterClass(L, d);
}
}  // namespace

#define QM_PENDING(Wrapper, Type, LuaName, BaseType)                                        \
    void Wrapper::reg(lua_State* L) {                                                      \
        engine::lua::DeclareBase<Type, BaseType>();                                        \
        RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), &engine::lua::ClassOf<BaseType>()); \
    }
#define QM_PENDING_ROOT(Wrapper, Type, LuaName) \
    void Wrapper::reg(lua_State* L) { RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), nullptr); }
#define QM_PENDING_VALUE(Wrapper, Type, LuaName)                                  \
    void Wrapper::reg(lua_State* L) {                                              \
        engine::lua::ClassOf<Type>().isValueType = true;                           \
        RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), nullptr);        \
    }
#define QM_PENDING_EVENT(Wrapper, Type, LuaName, ...) \
    void Wrapper::reg(lua_State* L) {                 \
        LuaEvent<__VA_ARGS__>::reg(L);                \
        QM_PENDING_BASE(Type, LuaName, engine::UIEvent<__VA_ARGS__>) \
    }
#define QM_PENDING_BASE(Type, LuaName, ...)                                                \
    engine::lua::DeclareBase<Type, __VA_ARGS__>();                                         \
    RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), &engine::lua::ClassOf<__VA_ARGS__>());
#define QM_PENDING_ENUM(Wrapper, Type, LuaName) \
    void Wrapper::reg(lua_State* L) { Enum<Type>(L, LuaName); }

// clang-format off
// clang-format on

}  // namespace QM::Lua
