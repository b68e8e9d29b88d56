/*
 * Runs scene loads and unloads as polled routines and passes engine scene events and input taps on
 * to handlers held in static members. LoadScene and UnloadScene pack their arguments into a
 * context that the routine owns, and each co_return follows a Finish call. OnEnable registers the
 * listeners and looks for the tap source; OnDisable undoes this with the ids kept in between. The
 * tap source is held as a checked component handle and as a plain interface pointer, which may be
 * used only while the handle is live.
 */
#include "world/scene_util.h"

#include "engine/core/game_object.h"
#include "engine/loop/routine.h"
#include "resources/resources_manager.h"

namespace QM {
namespace {

// An empty std::function throws when called, so a missing onFinish is filtered out here.
void Finish(const SceneUtil::OnFinish& onFinish, bool success) {
    if (onFinish) onFinish(success);
}

}  // namespace

SceneTapSource* SceneUtil::heroInputController() const {
    return heroInputObject_ ? heroInputController_ : nullptr;
}

void SceneUtil::LoadScene(const std::string& sceneName, engine::LoadSceneMode loadMode, OnFinish onFinish,
                          float stepInterval, OnStep onStep, std::int32_t priority) {
    LoadContext ctx;
    ctx.stepInterval = stepInterval;
    ctx.onStep = std::move(onStep);
    ctx.onFinish = std::move(onFinish);
    ctx.priority = priority;
    ctx.sceneName = sceneName;
    ctx.loadMode = loadMode;
    StartRoutine(LoadSceneCo(std::move(ctx)));
}

void SceneUtil::UnloadScene(const engine::Scene& scene, OnFinish onFinish, float stepInterval, OnStep onStep,
                            std::int32_t priority) {
    UnloadContext ctx;
    ctx.stepInterval = stepInterval;
    ctx.onStep = std::move(onStep);
    ctx.onFinish = std::move(onFinish);
    ctx.priority = priority;
    ctx.scene = scene;
    StartRoutine(UnloadSceneCo(std::move(ctx)));
}

// ctx is taken by value so that the name and callbacks live in the routine's frame across the
// waits; a reference would dangle once LoadScene returns.
engine::Routine SceneUtil::LoadSceneCo(LoadContext ctx) {
    auto op = ABTools::SceneResourcesManager::LoadSceneAsync(ctx.sceneName, ctx.loadMode);
    if (!op) {
        Finish(ctx.onFinish, false);
        co_return;
    }
    op->SetPriority(ctx.priority);
    op->SetAllowSceneActivation(false);
    float lastProgress = -1;
    if (op->isDone()) {
        Finish(ctx.onFinish, true);
        co_return;
    }
    // Waiting before the loop keeps onStep out of the LoadScene call itself: with stepInterval 0.5
    // the first report comes about half a second later.
    co_await engine::WaitForSecondsRealtime{ctx.stepInterval};
    while (true) {
        // While activation is forbidden the progress holds, so onStep hears the same value at
        // every step until it lets the scene in; after that only changes are reported.
        if (op->progress() != lastProgress || !op->allowSceneActivation()) {
            lastProgress = op->progress();
            // Activation is only ever switched on in this loop, so a later false from onStep does
            // not take back an earlier true.
            if (!ctx.onStep) {
                op->SetAllowSceneActivation(true);
            } else if (ctx.onStep(lastProgress)) {
                op->SetAllowSceneActivation(true);
            }
        }
        if (op->isDone()) {
            Finish(ctx.onFinish, true);
            co_return;
        }
        co_await engine::WaitForSecondsRealtime{ctx.stepInterval};
    }
}

engine::Routine SceneUtil::UnloadSceneCo(UnloadContext ctx) {
    auto op = engine::SceneManager::UnloadSceneAsync(ctx.scene);
    if (!op) {
        // The scene is not loaded: there is nothing to wait for and nothing was unloaded.
        Finish(ctx.onFinish, false);
        co_return;
    }
    op->SetPriority(ctx.priority);
    op->SetAllowSceneActivation(true);
    // Lies outside the usual 0 to 1 range, so the first pass reports even a progress of 0.
    float lastProgress = -1;
    if (op->isDone()) {
        Finish(ctx.onFinish, true);
        co_return;
    }
    co_await engine::WaitForSecondsRealtime{ctx.stepInterval};
    while (true) {
        if (op->progress() != lastProgress) {
            lastProgress = op->progress();
            // The answer is ignored, since an unload has no activation to hold back.
            if (ctx.onStep) ctx.onStep(lastProgress);
        }
        if (op->isDone()) {
            Finish(ctx.onFinish, true);
            co_return;
        }
        co_await engine::WaitForSecondsRealtime{ctx.stepInterval};
    }
}

void SceneUtil::OnSceneLoaded(const engine::Scene& scene, engine::LoadSceneMode mode) {
    // Each handler runs through a copy: it may set another one while it runs.
    if (const SceneLoaded handler = sceneLoaded) handler(scene, mode);
}

void SceneUtil::OnSceneUnloaded(const engine::Scene& scene) {
    if (const SceneUnloaded handler = sceneUnloaded) handler(scene);
}

void SceneUtil::OnActiveSceneChanged(const engine::Scene& a, const engine::Scene& b) {
    if (const ActiveSceneChanged handler = activeSceneChanged) handler(a, b);
}

void SceneUtil::Start() {
    // A wait time set before Start runs is overwritten.
    _unloadWaitTime = 0;
}

void SceneUtil::OnEnable() {
    loadedId_ = engine::SceneManager::AddSceneLoaded(&SceneUtil::OnSceneLoaded);
    unloadedId_ = engine::SceneManager::AddSceneUnloaded(&SceneUtil::OnSceneUnloaded);
    activeId_ = engine::SceneManager::AddActiveSceneChanged(&SceneUtil::OnActiveSceneChanged);
    // Cleared first, so that the early return below leaves no controller from a former enable.
    heroInputObject_.reset();
    heroInputController_ = nullptr;
    engine::GameObject* canvas = engine::GameObject::Find(kTouchInputCanvasName);
    if (!canvas) return;
    for (const auto& c : canvas->components()) {
        auto* source = dynamic_cast<SceneTapSource*>(c.get());
        if (!source || !c->alive()) continue;
        heroInputObject_ = c.get();
        heroInputController_ = source;
        // The handler is looked up at each tap, so scripts may set or replace it after this
        // registration.
        tapListener_ = source->AddSceneTapListener([](engine::Vector2 pos) {
            if (const OnSceneTap handler = onSceneTap) handler(pos);
        });
        break;
    }
}

void SceneUtil::OnDisable() {
    engine::SceneManager::RemoveListener(loadedId_);
    engine::SceneManager::RemoveListener(unloadedId_);
    engine::SceneManager::RemoveListener(activeId_);
    loadedId_ = unloadedId_ = activeId_ = 0;
    // Goes through the checked accessor, because the controller may have been destroyed before
    // this component is disabled.
    if (SceneTapSource* source = heroInputController()) source->RemoveSceneTapListener(tapListener_);
    heroInputObject_.reset();
    heroInputController_ = nullptr;
    tapListener_ = 0;
}

}  // namespace QM
