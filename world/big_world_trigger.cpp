/*
 * Turns crossings of a border shape into requests to the streaming manager. Start subscribes to
 * the TriggerReceiver on the same object and registers the object with the trigger manager; the
 * receiver's events then reach TriggerEnter and TriggerExit, which pass on the fields filled by
 * ImportOwn. OnDestroy undoes both registrations.
 */
#include "world/big_world_trigger.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/scenes/scene_manager.h"

namespace QM {
namespace {

// Finds the path by comparing handles over the scenes the scene manager lists; an unlisted scene
// gives an empty path.
std::string PathOfScene(engine::SceneHandle handle) {
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        engine::Scene s = engine::SceneManager::GetSceneAt(i);
        if (s.handle == handle) return s.path;
    }
    return {};
}

}  // namespace

// Reads the same nine keys with the same types as ImportOwn and drops the values, so a bad table
// shows up before a field changes. A key added to one list must go into the other.
void BigWorldTrigger::CheckOwn(TableReader& r) const {
    r.Text("outsideScene");
    r.Int("outsideDungeon");
    r.Text("middleScene");
    r.Text("insideScene");
    r.Int("insideDungeon");
    r.Float("switchTime");
    r.Int("skyboxChangeType");
    r.Float("skyboxEndTransparent");
    r.Float("skyboxOffsetY");
}

void BigWorldTrigger::ImportOwn(TableReader& r) {
    OutsideSceneName = r.Text("outsideScene");
    OutsideDungeonXid = r.Int("outsideDungeon");
    MiddleSceneName = r.Text("middleScene");
    InsideSceneName = r.Text("insideScene");
    InsideDungeonXid = r.Int("insideDungeon");
    SwitchTime = r.Float("switchTime");
    SkyboxChangeType = r.Int("skyboxChangeType");
    SkyboxEndTransparent = r.Float("skyboxEndTransparent");
    SkyboxOffsetY = r.Float("skyboxOffsetY");
}

bool BigWorldTrigger::IsInMiddleScene() const {
    return SameScenePath(PathOfScene(gameObject()->scene()), MiddleSceneName);
}

void BigWorldTrigger::Start() {
    _receiver = GetComponent<TriggerReceiver>();
    const char* missing = !_mgr ? "BigWorldMgr" : !_triggerMgr ? "TriggerManager" : !_receiver ? "TriggerReceiver" : nullptr;
    if (missing) {
        engine::Log::Errorf("[BigWorldTrigger] {} starts without its {}; it stays inert", gameObject()->name(),
                            missing);
        // Cleared so that OnDestroy does not try to remove handlers that were never added.
        _receiver.reset();
        return;
    }
    enterId_ = _receiver->OnEnterTrigger.Add([this](engine::Vector3 p) { TriggerEnter(p); });
    exitId_ = _receiver->OnExitTrigger.Add([this](engine::Vector3 p) { TriggerExit(p); });
    registered_ = _triggerMgr->AddTrigger(gameObject());
}

void BigWorldTrigger::OnDestroy() {
    if (registered_ && _triggerMgr) _triggerMgr->RemoveTrigger(gameObject());
    if (_receiver) {
        _receiver->OnEnterTrigger.Remove(enterId_);
        _receiver->OnExitTrigger.Remove(exitId_);
    }
    _receiver.reset();
    registered_ = false;
}

bool BigWorldTrigger::Ready(const char* what) {
    if (_mgr) return true;
    engine::Log::Errorf("[BigWorldTrigger] {} got an {} notice without its BigWorldMgr", gameObject()->name(), what);
    return false;
}

void BigWorldTrigger::TriggerEnter(engine::Vector3) {
    if (!Ready("enter") || !_mgr->EnableBigWorld()) return;
    _mgr->LoadMiddleScene(MiddleSceneName, gameObject(), InsideSceneName, InsideDungeonXid, OutsideDungeonXid);
}

void BigWorldTrigger::TriggerExit(engine::Vector3 position) {
    if (!Ready("exit") || !_mgr->EnableBigWorld()) return;
    // The angle to forward is at most 90 degrees exactly when the dot product is not negative;
    // the sign is exact on the perpendicular, where acos rounding is not. A point at the
    // trigger's own position counts as the inside side.
    const float dot = engine::Vector3::Dot(transform()->forward(), position - transform()->position());
    // With forward (0, 0, 1) and the trigger at z = 10, leaving at z = 12 gives 2 and unloads,
    // while leaving at z = 7 gives -3 and goes on to the switch.
    if (dot >= 0.0f) {
        _mgr->UnloadMiddleScene(MiddleSceneName, gameObject(), InsideSceneName, InsideDungeonXid, OutsideDungeonXid);
        return;
    }
    if (!SameScenePath(engine::SceneManager::GetActiveScene().path, InsideSceneName)) return;
    // The switch runs from inside to outside. SkyboxEndTransparent travels in the Offset field,
    // and nullopt makes ToDungeonId null for the scripts where the default would be an empty
    // string.
    _mgr->TrySwitchScene(BigWorldTriggerData(InsideDungeonXid, InsideSceneName, OutsideDungeonXid, OutsideSceneName,
                                             MiddleSceneName, SwitchTime, SkyboxChangeType, SkyboxEndTransparent,
                                             std::nullopt));
}

}  // namespace QM
