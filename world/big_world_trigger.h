#pragma once
// BigWorldTrigger: the level object on the border between two neighbouring scenes. Its forward
// axis points into the inside scene. When the player's test point enters its shape it asks the
// world streaming manager for the middle scene; when the point leaves, the side it left on
// decides: the inside half-space (angle to forward at most 90 degrees) unloads the middle scene,
// the outside one asks for a switch to the outside scene while the inside scene is active.
//
// Contract (main thread only):
//  1. The scripts set BigWorldMgr and TriggerManager and import a table with a trigger shape
//     before the trigger starts. A trigger that starts without its manager, trigger manager or
//     receiver logs an error and stays inert (registers nothing, reacts to nothing).
//  2. The import checks every key before anything changes (see SandboxBase); all nine own keys
//     are required.
//  3. Destroyed, it removes itself from the trigger manager and its handlers from the receiver.

#include <cstdint>
#include <string>

#include "engine/core/object.h"
#include "world/big_world_manager.h"
#include "world/sandbox.h"
#include "world/trigger.h"

namespace QM {

class BigWorldTrigger : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "BigWorldTrigger";

    std::string OutsideSceneName;
    std::string MiddleSceneName;
    std::string InsideSceneName;
    std::int32_t OutsideDungeonXid = 0;
    std::int32_t InsideDungeonXid = 0;
    float SwitchTime = 2;
    float SkyboxEndTransparent = 0;
    float SkyboxOffsetY = 30;  // kept for the scripts
    std::int32_t SkyboxChangeType = 0;

    void SetBigWorldMgr(BigWorldManager* mgr) { _mgr = mgr; }
    void SetTriggerManager(TriggerManager* mgr) { _triggerMgr = mgr; }

    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    // The scene holding this object is the middle scene.
    bool IsInMiddleScene() const;
    void TriggerEnter(engine::Vector3 position);
    void TriggerExit(engine::Vector3 position);

    void Start() override;
    void OnDestroy() override;

  protected:
    void CheckOwn(TableReader& r) const override;
    void ImportOwn(TableReader& r) override;

  private:
    bool Ready(const char* what);

    engine::Ref<BigWorldManager> _mgr;
    engine::Ref<TriggerReceiver> _receiver;
    engine::Ref<TriggerManager> _triggerMgr;
    TriggerReceiver::EnterTriggerHandle::Id enterId_ = 0, exitId_ = 0;
    bool registered_ = false;
};

}  // namespace QM
