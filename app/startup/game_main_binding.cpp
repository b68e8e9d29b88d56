#include "app/startup/game_main_binding.h"

#include <cstring>

#include "app/startup/game_main.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {

void Lua_QM_GameMain::reg(lua_State* L) {
    Class<GameMain>(L, "QM.GameMain")
        .Base<engine::Component>()
        .Property<&GameMainValues::projectConfigData>("projectConfigData")
        .Property<&GameMainValues::versionDataString>("versionDataString")
        .Method<&GameMain::SetTitle>("SetTitle")
        .Finish();
}

namespace {

RegActionList OwnListWithGameMain() {
    static const RegAction gameMain(&Lua_QM_GameMain::reg, "Lua_QM_GameMain");
    RegActionList list = BindCustom::GetBindList();
    auto at = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (std::strcmp((*it)->name(), "Lua_Game") == 0) at = std::next(it);
    list.insert(at, &gameMain);
    return list;
}

}  // namespace

void AddGameMainToOwnList() {
    RegisterBindList("BindCustom", &OwnListWithGameMain);
}

}  // namespace QM::Lua
