#pragma once

namespace QM {

// Template names of the world's components ("QM.BigWorldManager", "QM.SceneUtil",
// "QM.TriggerReceiver"), so that level scenes and scripts can add them by type.
void RegisterWorldComponents();

}  // namespace QM
