// BindDll: the tweening library's classes (none bound yet).

#include "script/bindings/bind_lists.h"

namespace QM::Lua {

RegActionList BindDll::GetBindList() {
    static const std::array<RegEntry, 0> kEntries = {};
    static std::array<std::unique_ptr<RegAction>, kEntries.size()> slots;
    return detail::BuildList(kEntries, slots);
}

}  // namespace QM::Lua
