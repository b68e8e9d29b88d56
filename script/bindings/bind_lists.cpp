/*
 * Keeps two process-wide tables, one from list name to the function that builds the list, one from
 * wrapper name to a registration supplied by the host, and joins the lists into one sequence. Both
 * must be filled before CollectBindLists runs, since an absent list or host entry is skipped
 * silently.
 */
#include "script/bindings/bind_lists.h"

#include <map>
#include <string>

namespace QM::Lua {
namespace {
// Built on first use, so callers need no initialisation order; std::less<> lets find take a
// string_view without building a string.
std::map<std::string, GetBindListFn, std::less<>>& Table() {
    static std::map<std::string, GetBindListFn, std::less<>> table;
    return table;
}
std::map<std::string, RegFn, std::less<>>& HostEntries() {
    static std::map<std::string, RegFn, std::less<>> entries;
    return entries;
}
}  // namespace

void FillHostEntry(std::string_view name, RegFn fn) {
    HostEntries()[std::string(name)] = fn;
}

RegFn HostEntry(std::string_view name) {
    auto it = HostEntries().find(name);
    return it == HostEntries().end() ? nullptr : it->second;
}

void RegisterBindList(std::string_view name, GetBindListFn fn) {
    // A name already present gets the new function.
    Table()[std::string(name)] = fn;
}

void UnregisterBindList(std::string_view name) {
    auto it = Table().find(name);
    if (it != Table().end()) Table().erase(it);
}

GetBindListFn FindBindList(std::string_view name) {
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : it->second;
}

void RegisterBindLists() {
    RegisterBindList("BindEngine", &BindEngine::GetBindList);
    RegisterBindList("BindEngineUI", &BindEngineUI::GetBindList);
    RegisterBindList("BindDll", &BindDll::GetBindList);
    RegisterBindList("BindCustom", &BindCustom::GetBindList);
}

RegActionList CollectBindLists() {
    RegActionList all;
    for (const char* name : kBindListNames) {
        GetBindListFn fn = FindBindList(name);
        if (fn == nullptr) continue;  // a missing list counts as empty
        RegActionList part = fn();
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace QM::Lua
