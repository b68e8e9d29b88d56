// BindDll: the tweening library's classes bases before derived classes.

#include "script/bindings/bind_lists.h"
#include "script/bindings/engine/engine_classes.h"

namespace QM::Lua {

// Gives the registration entries for the tweening classes from a function-local table, paired with
// equally long static storage for the action objects. Both outlive the call.
RegActionList BindDll::GetBindList() {
    static const std::array kEntries = {
        QM_REG_ENTRY(Lua_engine_Ease),        QM_REG_ENTRY(Lua_engine_PathType),
        QM_REG_ENTRY(Lua_engine_PathMode),    QM_REG_ENTRY(Lua_engine_Tween),
        QM_REG_ENTRY(Lua_engine_Tweener),     QM_REG_ENTRY(Lua_engine_Sequence),
        QM_REG_ENTRY(Lua_engine_PathTweener), QM_REG_ENTRY(Lua_engine_TweenParams),
        QM_REG_ENTRY(Lua_engine_TweenShortcuts), QM_REG_ENTRY(Lua_engine_TweenAnimationComponentBase),
    };
    // The length comes from kEntries, so a new entry needs no second edit here.
    static std::array<std::unique_ptr<RegAction>, kEntries.size()> slots;
    return detail::BuildList(kEntries, slots);
}

}  // namespace QM::Lua
