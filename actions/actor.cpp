/*
 * Runs a list of actions on one object in two passes per frame. AttachAction starts an action at
 * once but parks it in a pending list; Update steps the live list and notes what has ended;
 * LateUpdate adds the pending actions and drops the ended ones. Since only the late pass changes
 * the live list, callbacks may attach or stop actions while Update walks it. Code that fills
 * either pending list must also request the late pass.
 */
#include "actions/actor.h"

#include <algorithm>

#include "actions/action_factory.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/loop/time.h"
#include "engine/render/renderer.h"

namespace olvex {

// The message's parameter is dropped, and an empty callback does nothing.
void MethodHolder::Run(const std::any&) {
    if (method) method();
}

Actor::Actor() {
    // The late pass has work only in frames that attached an action or saw one end.
    SetLateUpdateOnRequest();
}

Actor::~Actor() = default;

void Actor::Awake() {
    transformCached = transform();
    rendererCached = GetComponent<engine::Renderer>();
    TakeInterfaceComponents();
    // Comes last because starting an action copies the cached handles out of this actor.
    if (playAnimationOnStart && !animationName.empty()) RunActionTemplate(animationName);
}

void Actor::AttachAction(const ActionPtr& targetAction) {
    if (!targetAction) throw ActionError("AttachAction: no action to attach");
    // The target must be set first, as Start raises without one.
    targetAction->SetActor(this);
    targetAction->Start();
    // An action that is not running after Start has already finished and is never listed.
    if (targetAction->running()) {
        actionsToAdd.push_back(targetAction);
        RequestLateUpdate();
    }
}

// Only stops the action; the next unpaused Update finds it stopped and has the late pass drop it.
void Actor::RemoveAction(const ActionPtr& targetAction) {
    if (targetAction && targetAction->running()) targetAction->Stop();
}

void Actor::StopAllActions() {
    // Index loop: a stopped action's callbacks may not change this list (only the late pass
    // does), but keep the walk safe against that all the same.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // The copied pointer keeps the action alive through its own Stop.
        ActionPtr a = actions[i];
        if (a->running() && !a->unstopable) a->Stop();
    }
}

// The cast relies on IsInterval being true just for classes derived from ActionInterval.
void Actor::SetTimeScale(float ts) {
    for (auto& a : actions)
        if (a->IsInterval()) static_cast<ActionInterval&>(*a).SetTimeScale(ts);
}

void Actor::InsertUnique(const std::string& key, std::unique_ptr<MethodHolder> holder) {
    if (methodsCache.count(key))
        throw ActionError("An item with the same key has already been added. Key: " + key);
    methodsCache.emplace(key, std::move(holder));
}

void Actor::AddMethodToCache(NamedCallback<void()> cb) {
    // Copied before the callback, name included, is moved into the holder.
    std::string key = cb.name;
    InsertUnique(key, std::make_unique<MethodHolder>(std::move(cb)));
}

void Actor::AddMethodToCacheByName(const std::string& name, std::function<void()> fn) {
    // Replaces a callback already stored under the name, where AddMethodToCache raises.
    methodsCache[name] = std::make_unique<MethodHolder>(NamedCallback<void()>{name, std::move(fn)});
}

void Actor::RemoveMethodFromCache(const std::string& key) {
    auto it = methodsCache.find(key);
    if (it == methodsCache.end()) throw ActionError("Method " + key + " not found in cache.");
    methodsCache.erase(it);
}

void Actor::ReceiveMessage(const std::string& key, const std::any& param,
                           engine::SendMessageOptions options) {
    auto it = methodsCache.find(key);
    if (it != methodsCache.end()) {
        // A cached callback consumes the message; it is not sent on to the object.
        it->second->Run(param);
        return;
    }
    engine::SendMessage(gameObject(), key, param, options);
}

void Actor::Update() {
    if (paused) return;
    const float dt = engine::Time::deltaTime();
    const std::size_t n = actions.size();
    for (std::size_t i = 0; i < n; ++i) {
        ActionInstant& a = *actions[i];
        if (a.running()) a.StepTimer(dt);
        // Tested again after the step, so an action that ends in it is noted in the same frame.
        if (!a.running()) {
            actionsToDelete.push_back(actions[i]);
            RequestLateUpdate();
        }
    }
}

void Actor::LateUpdate() {
    for (auto& a : actionsToAdd) {
        // An instance attached again while listed stands once, so it is stepped once a frame.
        if (a->running() && std::find(actions.begin(), actions.end(), a) == actions.end())
            actions.push_back(a);
    }
    for (auto& a : actionsToDelete) {
        // It was started again after Update noted it, so it keeps its place.
        if (a->running()) continue;
        auto it = std::find(actions.begin(), actions.end(), a);
        if (it != actions.end()) actions.erase(it);
    }
    actionsToDelete.clear();
    actionsToAdd.clear();
    running = !actions.empty();
}

bool Actor::RunActionTemplate(const std::string& name) {
    // The cached tree is one shared instance: running it again while it plays restarts it.
    if (name == animationName && cachedAction) {
        AttachAction(cachedAction);
        return true;
    }
    ActionPtr tree = ActionFactory::CreateActionByName(name);
    if (!tree) return false;
    AttachAction(tree);
    if (name == animationName && cacheAction) cachedAction = tree;
    return true;
}

}  // namespace olvex
