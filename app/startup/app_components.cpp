/*
 * Gathers component registration in one call: it runs each subsystem's own register function in
 * turn, then registers the two start-up components itself. Nothing is returned or kept here.
 */
#include "app/startup/app_components.h"

#include "actions/action_components.h"
#include "actors/small_behaviours.h"
#include "app/startup/game_main.h"
#include "app/startup/update_ui.h"
#include "engine/core/template.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "host/host_components.h"
#include "net/network_dispatcher.h"
#include "platform/sdk_manager.h"
#include "resources/resources_components.h"
#include "tools/tool_components.h"
#include "ui/ui_widgets.h"
#include "world/weather.h"
#include "world/world_components.h"

namespace QM {

void RegisterAppComponents() {
    RegisterHostComponents();
    ABTools::RegisterResourcesComponents();
    RegisterUiWidgets();
    RegisterPlatformComponents();
    RegisterNetComponents();
    // Level scenes out of the bundles carry colliders, navigation markers and character parts.
    engine::RegisterPhysicsComponents();
    engine::RegisterNavComponents();
    RegisterActorComponents();
    RegisterWorldComponents();
    RegisterWeatherComponents();
    RegisterActionComponents();
    RegisterToolComponents();
    engine::RegisterComponent<GameMain>("QM.GameMain");
    // The string is the name the field is registered under, tied to the member by pointer;
    // renaming the member alone leaves that name unchanged, while changing the string breaks data
    // that uses it.
    engine::RegisterComponent<UpdateUI>("QM.UpdateUI")
        .Field("isEnabledDebugPanel", &UpdateUI::isEnabledDebugPanel);
}

}  // namespace QM
