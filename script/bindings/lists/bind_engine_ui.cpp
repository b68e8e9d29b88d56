// BindEngineUI: the stand-in interface toolkit's classes (none bound yet).

#include "script/bindings/bind_lists.h"

namespace QM::Lua {

RegActionList BindEngineUI::GetBindList() {
    static const std::array<RegEntry, 0> kEntries = {};
    static std::array<std::unique_ptr<RegAction>, kEntries.size()> slots;
    return detail::BuildList(kEntries, slots);
}

}  // namespace QM::Lua
