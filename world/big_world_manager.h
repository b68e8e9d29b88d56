#pragma once
// BigWorldManager: streams the open world through middle scenes. A middle scene joins two
// neighbouring scenes; it is loaded additively when the player walks into a border trigger,
// unloaded when the player turns back, and carries the player's world across during a scene
// switch (unload the scene being left, load the neighbour, keep the middle scene).
//
// Contract (main thread only):
//  1. Requests (LoadMiddleScene, UnloadMiddleScene, TrySwitchScene) follow the stack rules of
//     the world streaming design: at most one middle-scene routine runs, with at most one queued
//     opposite operation, which keeps its own five arguments; a request and its opposite cancel.
//  2. A routine's first step runs inside the call that starts it: the status and the start event
//     change before the call returns.
//  3. Every routine that starts ends in a defined state: when a load gives no operation (the
//     scene is not in the manifest, its bundle fails, the bundle manager is not ready) the status
//     goes back to what it was, the routine's stack entry is popped, the end event is raised with
//     success = false and an error is logged.
//  4. One switch routine at a time: a SwitchScene while one runs is queued (one deep) and runs
//     when the first ends; a further one is refused with a warning. When a reverse request was
//     queued during a switch, the finished switch clears its own entry first, so the reissued
//     reverse request reaches the scripts through onTryToSwitchScene.
//  5. Scenes are named by their paths (case-insensitive, as the engine knows them).
//  6. Any event's handler may destroy the manager, deactivate it or make new requests: a routine
//     goes on after an event only while the manager lives and its run was not stopped. A
//     deactivation that stops a routine replaces the passing status it set: by the one before
//     it when the engine was not asked yet, else by the one it was heading for (load:
//     TwoScenes, unload: SingleScene, switch: TwoScenes), and drops that switch's stack
//     entries, so later requests are heard.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/call_out.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"
#include "engine/scenes/scene_manager.h"

namespace QM {

// Whether two scene paths name the same scene (the engine knows paths lower-cased).
bool SameScenePath(const std::string& a, const std::string& b);

// Manager states; static fields the scripts may read and write.
class SceneStatus {
  public:
    static inline std::int32_t SingleScene = 0;
    static inline std::int32_t LoadingMiddleScene = 1;
    static inline std::int32_t UnloadingMiddleScene = 2;
    static inline std::int32_t TwoScenes = 3;
    static inline std::int32_t SwitchingScene = 4;
};

// One scene switch, built by a streaming trigger and handed through the switch events.
struct BigWorldTriggerData {
    BigWorldTriggerData() = default;
    BigWorldTriggerData(std::int32_t fromDungeon, std::string fromScene, std::int32_t toDungeon,
                        std::string toScene, std::string middleScene, float switchTime,
                        std::int32_t skyboxChangeType, float offset,
                        std::optional<std::string> toDungeonId = std::string())
        : FromDungeon(fromDungeon), FromScene(std::move(fromScene)), ToDungeon(toDungeon),
          ToScene(std::move(toScene)), MiddleScene(std::move(middleScene)), SwitchTime(switchTime),
          SkyboxChangeType(skyboxChangeType), Offset(offset), ToDungeonId(std::move(toDungeonId)) {}

    std::int32_t FromDungeon = 0;
    std::string FromScene;
    std::int32_t ToDungeon = 0;
    std::string ToScene;
    std::string MiddleScene;
    float SwitchTime = 0;
    std::int32_t SkyboxChangeType = 0;
    float Offset = 0;
    std::optional<std::string> ToDungeonId = std::string();  // nullopt: null for the scripts
};

class BigWorldManager : public engine::Component {
  public:
    enum class MiddleOp { Load = 0, Unload = 1 };

    // The end events carry success last: false when the routine could not do its work.
    using MiddleSceneLoadStart = std::function<void(const std::string& scenePath)>;
    using MiddleSceneLoadEnd = std::function<void(const std::string& scenePath, bool success)>;
    using MiddleSceneUnloadStart = std::function<void(const std::string& scenePath)>;
    using MiddleSceneUnloadEnd = std::function<void(const std::string& scenePath, bool success)>;
    using SwitchSceneStart = std::function<void(const BigWorldTriggerData&)>;
    using SwitchSceneEnd =
        std::function<void(const BigWorldTriggerData&, engine::GameObject* weatherGo, bool success)>;
    using OnTryToSwitchScene = std::function<void(const BigWorldTriggerData&)>;
    // Where the current weather object comes from; unset, the scene settings' current weather.
    using WeatherSource = std::function<engine::GameObject*()>;

    std::string SceneSettingName = "SceneSettings";
    std::string SceneMiddleGameObject = "scene_middle";

    MiddleSceneLoadStart middleSceneLoadStart;
    MiddleSceneLoadEnd middleSceneLoadEnd;
    MiddleSceneUnloadStart middleSceneUnloadStart;
    MiddleSceneUnloadEnd middleSceneUnloadEnd;
    SwitchSceneStart switchSceneStart;
    SwitchSceneEnd switchSceneEnd;
    OnTryToSwitchScene onTryToSwitchScene;
    WeatherSource weatherSource;

    bool EnableBigWorld() const { return _enableBigWorld; }
    void SetEnableBigWorld(bool enable) { _enableBigWorld = enable; }
    std::int32_t Status() const { return _status; }
    void SetStatus(std::int32_t status) { _status = status; }

    void LoadMiddleScene(const std::string& sceneName, engine::GameObject* ob, const std::string& insideSceneName,
                         std::int32_t insideDungeon, std::int32_t outsideDungeon);
    void UnloadMiddleScene(const std::string& sceneName, engine::GameObject* ob,
                           const std::string& insideSceneName, std::int32_t insideDungeon,
                           std::int32_t outsideDungeon);
    void TrySwitchScene(const BigWorldTriggerData& data);
    void SwitchScene(const BigWorldTriggerData& data);

    // Moves the object (detached from its parent first) into the loaded scene of that path;
    // false, and nothing moved, when no loaded scene has it.
    bool MoveTrigger(engine::GameObject* trigger, const std::string& middleScene);
    // False when no loaded scene has the path; true when it is (or now became) the active one.
    bool SetSceneActive(const std::string& sceneName);
    // The first root of the scene, in root order, named exactly so; null when none.
    static engine::GameObject* FindGameObjectInSceneRoot(const engine::Scene& scene, const std::string& name);

    // Views of the request stacks, bottom first.
    std::vector<MiddleOp> middleOpStack() const;
    const std::vector<std::string>& switchOpStack() const { return switchOpStack_; }

    void OnDisable() override;

  private:
    struct MiddleArgs {
        std::string sceneName;
        engine::Ref<engine::GameObject> ob;
        std::string insideSceneName;
        std::int32_t insideDungeon = 0;
        std::int32_t outsideDungeon = 0;
    };
    struct MiddleEntry {
        MiddleOp op;
        MiddleArgs args;
    };

    void RequestMiddle(MiddleOp op, MiddleArgs args);
    void StartMiddle(const MiddleEntry& entry);
    // Pops the finished routine's entry and starts the queued operation with its own arguments.
    void FinishMiddle();
    engine::Routine LoadMiddleSceneCo(MiddleArgs a);
    engine::Routine UnloadMiddleSceneCo(MiddleArgs a);
    engine::Routine SwitchSceneCo(BigWorldTriggerData data);
    void EndSwitch(const BigWorldTriggerData& data, bool success);
    // Takes the ended switch's entries off the switch stack; true when a reverse request waited.
    bool DropSwitchEntry(const std::string& fromScene);
    // A routine's status; with `afterStop`, a passing one that a stop of the routine replaces.
    void SetRunStatus(std::int32_t status, std::optional<std::int32_t> afterStop = std::nullopt);
    void MoveToMiddleScene(engine::GameObject* go, const std::string& middleScenePath);
    void SetDungeonRootsActive(const std::string& middleScene, std::int32_t a, std::int32_t b, bool active);

    bool _enableBigWorld = true;
    std::int32_t _status = SceneStatus::SingleScene;
    std::vector<MiddleEntry> middleOpStack_;
    std::vector<std::string> switchOpStack_;
    bool switchRunning_ = false;
    std::string runningSwitchFrom_;
    std::optional<BigWorldTriggerData> pendingSwitch_;
    // A listener may stop (deactivate) or destroy the manager from inside any event.
    engine::RunSerial middleRun_, switchRun_;
    std::optional<std::int32_t> runStatus_;
    std::int32_t statusAfterStop_ = SceneStatus::SingleScene;
};

}  // namespace QM
