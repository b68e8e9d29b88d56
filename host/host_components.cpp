#include "host/host_components.h"

#include "engine/core/template.h"
#include "host/update_behavious_mgr.h"

namespace QM {

void RegisterHostComponents() {
    engine::RegisterComponent<UpdateBehaviousMgr>("QM.UpdateBehaviousMgr");
    engine::RegisterComponent<PreUpdateBehaviour>("QM.PreUpdateBehaviour");
    engine::RegisterComponent<PostUpdateBehaviour>("QM.PostUpdateBehaviour");
    engine::RegisterComponent<UpdateBehaviour>("QM.UpdateBehaviour");
}

}  // namespace QM
