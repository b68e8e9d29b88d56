#include "resources/resources_components.h"

#include "engine/core/template.h"
#include "resources/dlc_manager.h"

namespace QM::ABTools {

void RegisterResourcesComponents() {
    // Its fields are taken from the game's start values when it is created, not from the scene.
    engine::RegisterComponent<DlcManager>(DlcManager::kTypeName);
}

}  // namespace QM::ABTools
