/*
 * Loads and unloads a middle scene beside the current one and switches from one scene to another
 * through it. Requests enter two small stacks: middleOpStack_ is worked off by RequestMiddle,
 * StartMiddle and FinishMiddle, while TrySwitchScene only announces a switch, which begins when
 * SwitchScene is called. The work runs in routines that set a passing _status, raise a start
 * event, wait for the engine and then raise an end event. After each event a routine goes on only
 * if the object lives and its run is current; OnDisable ends the runs and settles the shared
 * state.
 */
#include "world/big_world_manager.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "resources/resources_manager.h"
#include "world/scene_setting_manager.h"

namespace QM {
namespace {

using engine::SceneManager;

// Gives an empty scene for a path that is known but not loaded yet, so callers need only test
// IsValid.
engine::Scene LoadedScene(const std::string& path) {
    engine::Scene s = SceneManager::GetSceneByPath(path);
    return SceneManager::IsLoaded(s) ? s : engine::Scene{};
}

// Raises a script-set event through a copy, since its handler may replace the field (and so free
// the closure that runs); true when `self` lived through it.
template <class F, class... A>
bool Raise(const engine::Object* self, const F& event, const A&... args) {
    if (!event) return true;
    const F call = event;
    return engine::CallOut(self, [&] { call(args...); });
}

// The same for a routine's run: true only while `self` lives and the run is still current.
template <class F, class... A>
bool Raise(const engine::Object* self, const engine::RunSerial& serial, engine::RunSerial::Ticket run,
           const F& event, const A&... args) {
    if (!event) return engine::IsAlive(self) && serial.Current(run);
    const F call = event;
    return engine::CallOut(self, serial, run, [&] { call(args...); });
}

}  // namespace

// Ignores the case of ASCII letters, so "Maps/City" equals "maps/city". The duplicate and reverse
// checks on the switch stack rely on this.
bool SameScenePath(const std::string& a, const std::string& b) {
    return engine::ToLowerAscii(a) == engine::ToLowerAscii(b);
}

// ---- middle-scene requests ----

void BigWorldManager::LoadMiddleScene(const std::string& sceneName, engine::GameObject* ob,
                                      const std::string& insideSceneName, std::int32_t insideDungeon,
                                      std::int32_t outsideDungeon) {
    RequestMiddle(MiddleOp::Load, {sceneName, ob, insideSceneName, insideDungeon, outsideDungeon});
}

void BigWorldManager::UnloadMiddleScene(const std::string& sceneName, engine::GameObject* ob,
                                        const std::string& insideSceneName, std::int32_t insideDungeon,
                                        std::int32_t outsideDungeon) {
    RequestMiddle(MiddleOp::Unload, {sceneName, ob, insideSceneName, insideDungeon, outsideDungeon});
}

// Keeps at most two entries: the running operation and one opposite behind it. While a load runs,
// a second load is ignored, an unload is queued, and a further load removes that unload again, so
// the running load stands alone.
void BigWorldManager::RequestMiddle(MiddleOp op, MiddleArgs args) {
    auto& stack = middleOpStack_;
    if (stack.empty()) {
        // A first request must fit the settled status: a load needs SingleScene, an unload
        // TwoScenes. A passing status matches neither, so a first request made during a switch is
        // dropped.
        const std::int32_t startsIn = op == MiddleOp::Load ? SceneStatus::SingleScene : SceneStatus::TwoScenes;
        if (_status != startsIn) return;  // dropped: nothing queued, nothing raised
        stack.push_back({op, std::move(args)});
        StartMiddle(stack.back());
        return;
    }
    if (stack.back().op == op) return;
    if (stack.size() == 1) {
        // Queued behind the running routine, with its own arguments.
        stack.push_back({op, std::move(args)});
        return;
    }
    stack.pop_back();  // cancels the queued opposite; the new request is not queued either
}

void BigWorldManager::StartMiddle(const MiddleEntry& entry) {
    // The routine gets its own arguments, so a stack that grows or loses the entry cannot leave it
    // with dangling ones.
    MiddleArgs args = entry.args;
    if (entry.op == MiddleOp::Load) {
        StartRoutine(LoadMiddleSceneCo(std::move(args)));
    } else {
        StartRoutine(UnloadMiddleSceneCo(std::move(args)));
    }
}

void BigWorldManager::FinishMiddle() {
    // The finished entry stayed at the front until now, which is what made later requests queue.
    // At most one opposite entry is left, and its routine tests for itself whether there is work:
    // an unload queued behind a failed load finds no scene and ends at once, without events.
    if (!middleOpStack_.empty()) middleOpStack_.erase(middleOpStack_.begin());
    if (!middleOpStack_.empty()) StartMiddle(middleOpStack_.back());
}

std::vector<BigWorldManager::MiddleOp> BigWorldManager::middleOpStack() const {
    std::vector<MiddleOp> out;
    for (const auto& e : middleOpStack_) out.push_back(e.op);
    return out;
}

engine::Routine BigWorldManager::LoadMiddleSceneCo(MiddleArgs a) {
    if (LoadedScene(a.sceneName).IsValid()) {
        FinishMiddle();
        co_return;
    }
    const engine::RunSerial::Ticket run = middleRun_.Begin();
    const std::int32_t before = _status;
    SetRunStatus(SceneStatus::LoadingMiddleScene, before);
    // A false result means that the object is gone or this run is no longer current. The routine
    // then leaves without FinishMiddle, since OnDisable has already emptied the stack.
    if (!Raise(this, middleRun_, run, middleSceneLoadStart, a.sceneName)) co_return;
    auto op = ABTools::SceneResourcesManager::LoadSceneAsync(a.sceneName, engine::LoadSceneMode::Additive);
    if (op) {
        statusAfterStop_ = SceneStatus::TwoScenes;  // the engine finishes the load without us
        while (!op->isDone()) co_await engine::NextFrame{};
    }
    // Success is judged by the scene itself, which also covers a load that returned no operation.
    engine::Scene middle = LoadedScene(a.sceneName);
    if (!middle.IsValid()) {
        engine::Log::Errorf("[BigWorldManager] middle scene {} could not be loaded", a.sceneName);
        SetRunStatus(before);
        if (!Raise(this, middleRun_, run, middleSceneLoadEnd, a.sceneName, false)) co_return;
        FinishMiddle();
        co_return;
    }
    SetDungeonRootsActive(a.sceneName, a.insideDungeon, a.outsideDungeon, false);
    MoveTrigger(a.ob.get(), a.sceneName);
    SetRunStatus(SceneStatus::TwoScenes);
    if (!Raise(this, middleRun_, run, middleSceneLoadEnd, a.sceneName, true)) co_return;
    FinishMiddle();
}

engine::Routine BigWorldManager::UnloadMiddleSceneCo(MiddleArgs a) {
    engine::Scene middle = LoadedScene(a.sceneName);
    if (!middle.IsValid()) {
        FinishMiddle();
        co_return;
    }
    const engine::RunSerial::Ticket run = middleRun_.Begin();
    const std::int32_t before = _status;
    SetRunStatus(SceneStatus::UnloadingMiddleScene, before);
    if (!Raise(this, middleRun_, run, middleSceneUnloadStart, a.sceneName)) co_return;
    // Back into the inside scene; when that is gone (after a switch) it stays and goes with the
    // middle scene.
    MoveTrigger(a.ob.get(), a.insideSceneName);
    auto op = SceneManager::UnloadSceneAsync(middle);
    if (!op) {
        engine::Log::Errorf("[BigWorldManager] middle scene {} could not be unloaded", a.sceneName);
        SetRunStatus(before);
        if (!Raise(this, middleRun_, run, middleSceneUnloadEnd, a.sceneName, false)) co_return;
        FinishMiddle();
        co_return;
    }
    statusAfterStop_ = SceneStatus::SingleScene;
    while (!op->isDone()) co_await engine::NextFrame{};
    SetRunStatus(SceneStatus::SingleScene);
    if (!Raise(this, middleRun_, run, middleSceneUnloadEnd, a.sceneName, true)) co_return;
    FinishMiddle();
}

// ---- switches ----

void BigWorldManager::TrySwitchScene(const BigWorldTriggerData& data) {
    if (SameScenePath(SceneManager::GetActiveScene().path, data.ToScene)) return;
    auto& stack = switchOpStack_;
    if (stack.empty()) {
        // Recorded before the event, so that a handler that repeats the request finds the entry
        // and the repeat is dropped.
        stack.push_back(data.FromScene);
        (void)Raise(this, onTryToSwitchScene, data);
        return;
    }
    // The top entry is the start scene of the newest request, so an equal one is a repeat. For a
    // switch from A to B the stack is [A]; a request from B to A makes it [A, B], and a new one
    // from A to B takes B off again.
    if (SameScenePath(stack.back(), data.FromScene)) return;
    if (stack.size() == 1) {
        stack.push_back(data.FromScene);  // a reverse request, queued behind the pending switch
        return;
    }
    if (SameScenePath(stack.back(), data.ToScene)) stack.pop_back();
}

void BigWorldManager::SwitchScene(const BigWorldTriggerData& data) {
    // One switch runs and one waits in pendingSwitch_; a third is refused with a warning.
    // EndSwitch starts the waiting one.
    if (switchRunning_) {
        if (pendingSwitch_) {
            engine::Log::Warningf("[BigWorldManager] a scene switch is running and another is queued; "
                                  "the switch to {} is refused",
                                  data.ToScene);
            return;
        }
        pendingSwitch_ = data;
        return;
    }
    switchRunning_ = true;
    runningSwitchFrom_ = data.FromScene;
    StartRoutine(SwitchSceneCo(data));
}

engine::Routine BigWorldManager::SwitchSceneCo(BigWorldTriggerData data) {
    const engine::RunSerial::Ticket run = switchRun_.Begin();
    if (_status == SceneStatus::SwitchingScene) co_await engine::NextFrame{};
    // A status still at SwitchingScene after the one-frame wait is not a state to return to, so
    // TwoScenes is taken in its place.
    const std::int32_t before = _status == SceneStatus::SwitchingScene ? SceneStatus::TwoScenes : _status;
    SetRunStatus(SceneStatus::SwitchingScene, before);
    if (!Raise(this, switchRun_, run, switchSceneStart, data)) co_return;
    engine::Ref<engine::GameObject> weather;
    if (weatherSource) {
        const WeatherSource source = weatherSource;
        if (!engine::CallOut(this, switchRun_, run, [&] { weather = source(); })) co_return;
    } else {
        weather = SceneSettingManager::GetCurrentWeatherGameObject();
    }
    // The weather object moves before the start scene unloads, as it would otherwise be destroyed
    // with that scene if it lives there.
    MoveToMiddleScene(weather.get(), data.MiddleScene);
    // The two dungeon roots are shown and the middle scene becomes active before the start scene
    // goes, so that something remains while neither end is loaded.
    SetDungeonRootsActive(data.MiddleScene, data.FromDungeon, data.ToDungeon, true);
    SetSceneActive(data.MiddleScene);
    statusAfterStop_ = SceneStatus::TwoScenes;  // the middle scene stays, beside what else is in
    if (auto unload = SceneManager::UnloadSceneAsync(LoadedScene(data.FromScene))) {
        while (!unload->isDone()) co_await engine::NextFrame{};
    }
    auto load = ABTools::SceneResourcesManager::LoadSceneAsync(data.ToScene, engine::LoadSceneMode::Additive);
    if (load) {
        while (!load->isDone()) co_await engine::NextFrame{};
    }
    if (!LoadedScene(data.ToScene).IsValid()) {
        // The player stays in the middle scene, whose dungeon roots stay shown to stand on.
        engine::Log::Errorf("[BigWorldManager] scene {} could not be loaded; the switch from {} ends in {}",
                            data.ToScene, data.FromScene, data.MiddleScene);
        SetRunStatus(before);
        if (!Raise(this, switchRun_, run, switchSceneEnd, data, weather.get(), false)) co_return;
        EndSwitch(data, false);
        co_return;
    }
    SetDungeonRootsActive(data.MiddleScene, data.FromDungeon, data.ToDungeon, false);
    SetSceneActive(data.ToScene);
    SetRunStatus(SceneStatus::TwoScenes);
    if (!Raise(this, switchRun_, run, switchSceneEnd, data, weather.get(), true)) co_return;
    EndSwitch(data, true);
}

// Ends the bookkeeping of a switch and tells whether a reverse request was waiting. For a switch
// from A, [A, B] is cleared and gives true, [A] is cleared and gives false. With another scene at
// the bottom only the top entry goes, and the result is false.
bool BigWorldManager::DropSwitchEntry(const std::string& fromScene) {
    auto& stack = switchOpStack_;
    bool reverseQueued = false;
    if (!stack.empty() && SameScenePath(stack.front(), fromScene)) {
        // The finished switch's own entry is at the bottom; anything above it is a reverse request
        // that arrived meanwhile. Both go, so that the reissued request finds an empty stack.
        reverseQueued = stack.size() >= 2;
        stack.clear();
    } else if (!stack.empty()) {
        stack.pop_back();
    }
    switchRunning_ = false;
    return reverseQueued;
}

void BigWorldManager::EndSwitch(const BigWorldTriggerData& data, bool success) {
    const bool reverseQueued = DropSwitchEntry(data.FromScene);
    // A reverse request would start in data.ToScene, so it is passed on only when that scene has
    // loaded. After going from dungeon 1 in A to dungeon 2 in B, it runs from 2 in B to 1 in A,
    // through the same middle scene.
    if (success && reverseQueued) {
        const BigWorldTriggerData reverse(data.ToDungeon, data.ToScene, data.FromDungeon, data.FromScene,
                                          data.MiddleScene, data.SwitchTime, data.SkyboxChangeType, data.Offset,
                                          std::nullopt);
        if (!engine::CallOut(this, [&] { TrySwitchScene(reverse); })) return;
    }
    if (pendingSwitch_) {
        BigWorldTriggerData next = std::move(*pendingSwitch_);
        // Emptied before the call: if the reverse request has already started a switch,
        // SwitchScene puts this one back in the slot instead of refusing it.
        pendingSwitch_.reset();
        SwitchScene(next);
    }
}

// With afterStop the status is a passing one: runStatus_ marks it, and statusAfterStop_ is what
// OnDisable puts in its place. Without it the status is final and the mark goes. A middle load
// begun in SingleScene returns there if stopped before the engine was asked, and ends at TwoScenes
// if stopped later.
void BigWorldManager::SetRunStatus(std::int32_t status, std::optional<std::int32_t> afterStop) {
    _status = status;
    if (afterStop) {
        runStatus_ = status;
        statusAfterStop_ = *afterStop;
    } else {
        runStatus_.reset();
    }
}

void BigWorldManager::OnDisable() {
    // Routines end with the component's activity: nothing may stay marked as running, and the
    // passing status a stopped routine set would drop every later request. The engine finishes
    // a started load or unload without the routine, so the status becomes the one the routine
    // was heading for once it asked the engine, and the one before it until then.
    middleRun_.Invalidate();
    switchRun_.Invalidate();
    if (runStatus_ && _status == *runStatus_) _status = statusAfterStop_;
    runStatus_.reset();
    // Unlike the middle requests, switch entries are dropped only for a running switch; one
    // announced but not yet started keeps its entry.
    if (switchRunning_) DropSwitchEntry(runningSwitchFrom_);
    switchRunning_ = false;
    pendingSwitch_.reset();
    middleOpStack_.clear();
}

// ---- scene helpers ----

bool BigWorldManager::MoveTrigger(engine::GameObject* trigger, const std::string& middleScene) {
    engine::Scene scene = LoadedScene(middleScene);
    if (!scene.IsValid() || !engine::IsAlive(trigger)) return false;
    // Only roots move between scenes.
    if (trigger->transform()->parent()) trigger->transform()->SetParent(nullptr);
    return SceneManager::MoveGameObjectToScene(trigger, scene);
}

bool BigWorldManager::SetSceneActive(const std::string& sceneName) {
    engine::Scene scene = LoadedScene(sceneName);
    if (!scene.IsValid()) return false;
    if (SceneManager::GetActiveScene() == scene) return true;
    return SceneManager::SetActiveScene(scene);
}

// Looks at root objects only, compares names exactly and returns the first match, or null.
engine::GameObject* BigWorldManager::FindGameObjectInSceneRoot(const engine::Scene& scene, const std::string& name) {
    for (engine::GameObject* go : SceneManager::GetRootGameObjects(scene))
        if (go->name() == name) return go;
    return nullptr;
}

void BigWorldManager::MoveToMiddleScene(engine::GameObject* go, const std::string& middleScenePath) {
    if (!engine::IsAlive(go)) return;
    go->transform()->SetParent(nullptr);
    SceneManager::MoveGameObjectToScene(go, LoadedScene(middleScenePath));
}

void BigWorldManager::SetDungeonRootsActive(const std::string& middleScene, std::int32_t a, std::int32_t b,
                                            bool active) {
    engine::Scene scene = LoadedScene(middleScene);
    if (!scene.IsValid()) return;
    // Dungeons 3 and 7 mean the roots named by SceneMiddleGameObject followed by _3 and _7; a root
    // that is absent is passed over.
    for (std::int32_t dungeon : {a, b}) {
        if (auto* root = FindGameObjectInSceneRoot(scene, SceneMiddleGameObject + "_" + std::to_string(dungeon)))
            root->SetActive(active);
    }
}

}  // namespace QM
