#pragma once
// The component classes the four registration lists give the scripts, and a boot snippet that
// adds each of them once through GameObject:AddComponent, as a game's script would.

#include <string>
#include <typeindex>
#include <vector>

#include "engine/lua/state.h"
#include "script/bindings/bind_lists.h"

namespace qmtest {

struct ComponentClass {
    std::string luaName;
    std::string notCreatable;  // the refusal's reason; empty when scripts may add it
    std::type_index type;
};

// Runs the four lists' registrations alone (no runtime start, so nothing the start fills
// once per run is touched) on a throwaway state and reads its registry, in registration order.
inline std::vector<ComponentClass> RegisteredComponentClasses() {
    QM::Lua::RegisterBindLists();
    engine::lua::LuaState state;
    for (const QM::Lua::RegAction* action : QM::Lua::CollectBindLists()) (*action)(state.L());
    lua_settop(state.L(), 0);
    std::vector<ComponentClass> out;
    for (const engine::lua::ClassInfo* c : state.registrationOrder())
        if (c->isComponent) out.push_back({c->luaName, c->notCreatable ? c->notCreatable : "", c->type});
    return out;
}

// Lua that adds each class to a fresh object of its own and leaves one line per class in the
// global `report`: "added NAME" (the component came back and GetComponent finds it) or
// "refused NAME: MESSAGE" (the message from its "AddComponent: " on).
inline std::string AddEachComponentSnippet(const std::vector<ComponentClass>& classes) {
    std::string names;
    for (const auto& c : classes) names += "'" + c.luaName + "',";
    return "local names = {" + names + R"(}
local lines = {}
for _, name in ipairs(names) do
    local cls = _G
    for part in string.gmatch(name, '[^.]+') do cls = cls[part] end
    local go = engine.GameObject(name)
    local ok, made = pcall(go.AddComponent, go, cls)
    if ok and made ~= nil and go:GetComponent(cls) == made then
        lines[#lines + 1] = 'added ' .. name
    else
        local message = tostring(made)
        lines[#lines + 1] = 'refused ' .. name .. ': ' .. (message:match('AddComponent: .*') or message)
    end
end
report = table.concat(lines, '\n')
)";
}

// The lines the snippet should leave: every class added but the refused ones, which carry their
// reason after the AddComponent prefix.
inline std::string ExpectedReport(const std::vector<ComponentClass>& classes) {
    std::string out;
    for (const auto& c : classes) {
        if (!out.empty()) out += '\n';
        out += c.notCreatable.empty() ? "added " + c.luaName
                                      : "refused " + c.luaName + ": AddComponent: " + c.luaName + " " + c.notCreatable;
    }
    return out;
}

}  // namespace qmtest
