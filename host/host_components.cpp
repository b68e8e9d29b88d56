/*
 * Binds the host component classes to the type names that templates and scenes use, with the few
 * values that can be set on them.
 */
#include "host/host_components.h"

#include "engine/core/template.h"
#include "host/code_manager.h"
#include "host/object_pools.h"
#include "host/update_behavious_mgr.h"
#include "host/utils.h"

namespace QM {

void RegisterHostComponents() {
    engine::RegisterComponent<UpdateBehaviousMgr>("QM.UpdateBehaviousMgr");
    engine::RegisterComponent<CodeManager>("QM.CodeManager");
    engine::RegisterComponent<Game>("Game");
    engine::RegisterComponent<PreUpdateBehaviour>("QM.PreUpdateBehaviour");
    engine::RegisterComponent<PostUpdateBehaviour>("QM.PostUpdateBehaviour");
    engine::RegisterComponent<UpdateBehaviour>("QM.UpdateBehaviour");
    engine::RegisterComponent<PoolObject>("QM.PoolObject")
        .Field("mPoolName", &PoolObject::mPoolName)
        .Field("isPooled", &PoolObject::isPooled);
    // A setter, not a field: the JSON value goes through SetClearUnusedObjectSpan. A JSON string
    // there makes get<float> throw.
    engine::RegisterComponent<ObjectsPooler>("QM.ObjectsPooler")
        .Setter("clearUnusedObjectSpan", [](ObjectsPooler& p, const nlohmann::json& v) {
            p.SetClearUnusedObjectSpan(v.get<float>());
            return true;
        });
}

}  // namespace QM
