#pragma once
// SceneUtil: stepwise scene loads and unloads for the scripts, and the forwarding of the engine's
// scene events and the input controller's scene taps to handlers the scripts set.
//
// Contract (main thread only):
//  1. LoadScene/UnloadScene start a routine of this component whose first step runs inside the
//     call; onFinish is called exactly once per operation that starts (a missing onFinish is a
//     no-op). A load or unload that cannot start answers onFinish(false) before the call returns.
//  2. A load keeps scene activation forbidden until onStep answers true (or at the first later
//     step when there is no onStep). There is no time-out: a load whose onStep never answers true
//     keeps its routine and its half-loaded scene until the component goes away.
//  3. Steps are spaced stepInterval seconds of real time (0: every frame).
//  4. The static handlers outlive the component; the forwarding exists while it is enabled.

#include <cstdint>
#include <functional>
#include <string>

#include "actors/scene_tap_source.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/scenes/scene_manager.h"

namespace QM {

class SceneUtil : public engine::Component {
  public:
    // The object that carries the input controller on the touch-input canvas.
    static constexpr const char* kTouchInputCanvasName = QM::kTouchInputCanvasName;

    using OnFinish = std::function<void(bool success)>;
    using OnStep = std::function<bool(float progress)>;
    using SceneLoaded = std::function<void(const engine::Scene&, engine::LoadSceneMode)>;
    using SceneUnloaded = std::function<void(const engine::Scene&)>;
    using ActiveSceneChanged = std::function<void(const engine::Scene& a, const engine::Scene& b)>;
    using OnSceneTap = std::function<void(engine::Vector2)>;

    struct Context {
        float stepInterval = 0;
        OnStep onStep;
        OnFinish onFinish;
        std::int32_t priority = 0;
    };
    struct LoadContext : Context {
        std::string sceneName;
        engine::LoadSceneMode loadMode = engine::LoadSceneMode::Single;
    };
    struct UnloadContext : Context {
        engine::Scene scene;
    };

    // Script handlers, one set for the program; each is raised only when set.
    static inline SceneLoaded sceneLoaded;
    static inline SceneUnloaded sceneUnloaded;
    static inline ActiveSceneChanged activeSceneChanged;
    static inline OnSceneTap onSceneTap;

    float UnloadWaitTime() const { return _unloadWaitTime; }
    void SetUnloadWaitTime(float t) { _unloadWaitTime = t; }
    // The controller whose taps are forwarded while enabled (null when the canvas is missing).
    SceneTapSource* heroInputController() const;

    void LoadScene(const std::string& sceneName, engine::LoadSceneMode loadMode, OnFinish onFinish,
                   float stepInterval = 0, OnStep onStep = nullptr, std::int32_t priority = 0);
    void UnloadScene(const engine::Scene& scene, OnFinish onFinish, float stepInterval = 0,
                     OnStep onStep = nullptr, std::int32_t priority = 0);

    // Raise the scripts' handlers, so that the scripts can replay an event.
    static void OnSceneLoaded(const engine::Scene& scene, engine::LoadSceneMode mode);
    static void OnSceneUnloaded(const engine::Scene& scene);
    static void OnActiveSceneChanged(const engine::Scene& a, const engine::Scene& b);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine LoadSceneCo(LoadContext ctx);
    engine::Routine UnloadSceneCo(UnloadContext ctx);

    float _unloadWaitTime = 0;
    engine::Ref<engine::Component> heroInputObject_;  // the controller, as a component
    SceneTapSource* heroInputController_ = nullptr;   // valid while heroInputObject_ is
    SceneTapSource::TapListenerId tapListener_ = 0;
    engine::SceneManager::ListenerId loadedId_ = 0, unloadedId_ = 0, activeId_ = 0;
};

}  // namespace QM
