/*
 * Describes GameMain to Lua as the class QM.GameMain and puts that registration function under its
 * name in the host list; nothing reaches a Lua state until the list's actions are run on one.
 */
#include "app/startup/game_main_binding.h"

#include "app/startup/game_main.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/callback_member.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {

// No constructor is declared, so calling QM.GameMain() from Lua raises an error. The two data
// properties are named through GameMainValues, the base that holds them.
void Lua_QM_GameMain::reg(lua_State* L) {
    Class<GameMain>(L, "QM.GameMain")
        .Base<engine::Component>()
        .Property<&GameMainValues::projectConfigData>("projectConfigData")
        .Property<&GameMainValues::versionDataString>("versionDataString")
        .Method<&GameMain::SetTitle>("SetTitle")
        .Hidden("resVariant")
        .Hidden("downloadUrl")
        // The four events: write-only callback properties (replace, "+=" add, "-=" remove).
        .Callback<&GameMain::onApplicationPause, Custom::GameMain_Event_OnApplicationPause>("onApplicationPause")
        .Callback<&GameMain::onApplicationFocus, Custom::GameMain_Event_OnApplicationFocus>("onApplicationFocus")
        .Callback<&GameMain::onApplicationQuit, Custom::GameMain_Event_OnApplicationQuit>("onApplicationQuit")
        .Callback<&GameMain::onLowMemory, Custom::GameMain_Event_OnLowMemory>("onLowMemory")
        .Finish();
}

void AddGameMainToOwnList() {
    FillHostEntry("Lua_QM_GameMain", &Lua_QM_GameMain::reg);
}

}  // namespace QM::Lua
