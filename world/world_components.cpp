#include "world/world_components.h"

#include "engine/core/template.h"
#include "world/big_world_manager.h"
#include "world/scene_util.h"
#include "world/trigger.h"

namespace QM {

void RegisterWorldComponents() {
    engine::RegisterComponent<BigWorldManager>("QM.BigWorldManager");
    engine::RegisterComponent<SceneUtil>("QM.SceneUtil");
    engine::RegisterComponent<TriggerReceiver>("QM.TriggerReceiver");
}

}  // namespace QM
