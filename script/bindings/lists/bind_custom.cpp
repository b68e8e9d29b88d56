// BindCustom: the system's own classes, in the order of the own list (added as each subsystem binds its
// classes).

#include "script/bindings/bind_lists.h"

namespace QM::Lua {

RegActionList BindCustom::GetBindList() {
    static const std::array<RegEntry, 0> kEntries = {};
    static std::array<std::unique_ptr<RegAction>, kEntries.size()> slots;
    return detail::BuildList(kEntries, slots);
}

}  // namespace QM::Lua
