#pragma once
// Actor: the component that runs actions on its object, keeps the object's alpha through its
// interaction group and receives the messages that message actions send.
//
// Contract (main thread only):
//  1. AttachAction starts the action at once; a timed action that is still running joins the
//     stepped list in this frame's late pass and is first stepped in the next frame.
//  2. Update steps every listed running action with the frame time (unless paused) and
//     collects the ones that are no longer running; LateUpdate (also while paused) adds the
//     pending ones and removes the collected ones. The list being iterated is never changed
//     during the iteration, so actions may attach, stop or remove actions from inside a step.
//     The frame loop calls LateUpdate only in the frames that gave it something to add or
//     remove (the actor asks for it), in its usual place in the frame order.
//  3. An action instance stands at most once in the stepped list, however often it is attached.
//  4. Messages go to the named-callback cache first, then to the handlers that the object's
//     components registered for that name (engine message dispatch); nothing is looked up by
//     reflection.

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actions/action.h"
#include "engine/core/component.h"
#include "engine/core/messages.h"

namespace engine {
class CanvasGroup;
class InterfaceText;
}  // namespace engine

namespace olvex {

// A callback that travels with the name of the function it wraps, as the by-function cache
// keys it.
template <class F>
struct NamedCallback {
    std::string name;
    std::function<F> fn;
};

class MethodHolder {
  public:
    MethodHolder() = default;
    explicit MethodHolder(NamedCallback<void()> cb)
        : method(std::move(cb.fn)), methodName(std::move(cb.name)) {}
    virtual ~MethodHolder() = default;

    // Calls the callback, if any; the parameter is ignored.
    virtual void Run(const std::any& param = {});
    const std::string& name() const { return methodName; }

  protected:
    std::function<void()> method;
    std::string methodName;
};

template <class T>
class TypedMethodHolder : public MethodHolder {
  public:
    explicit TypedMethodHolder(NamedCallback<void(T)> cb) : methodParam(std::move(cb.fn)) {
        methodName = std::move(cb.name);
    }
    // Calls the callback with the parameter as a T; none passes as a default T; any other type
    // raises ActionError (invalid conversion) and the message goes no further.
    void Run(const std::any& param = {}) override {
        if (!methodParam) return;
        if (!param.has_value()) {
            methodParam(T{});
            return;
        }
        const T* v = std::any_cast<T>(&param);
        if (!v) throw ActionError("Invalid cast: the message parameter is not of the callback's type");
        methodParam(*v);
    }

  private:
    std::function<void(T)> methodParam;
};

class Actor : public engine::Component {
  protected:
    // Declared first, right after the component's own fields: these are what the per-frame
    // passes read, so they sit together.
  private:
    bool paused = false;
    bool running = false;

  protected:
    std::vector<ActionPtr> actions;

  protected:
    std::vector<ActionPtr> actionsToDelete;
    std::vector<ActionPtr> actionsToAdd;

  public:
    Actor();
    ~Actor() override;

    void AttachAction(const ActionPtr& targetAction);
    void RemoveAction(const ActionPtr& targetAction);
    void StopAllActions();
    void PauseActions() { paused = true; }
    void UnpauseActions() { paused = false; }
    void SetTimeScale(float ts);

    // Keyed by the callback's own function name; a name already cached raises ActionError.
    void AddMethodToCache(NamedCallback<void()> cb);
    template <class T>
    void AddMethodToCache(NamedCallback<void(T)> cb) {
        std::string key = cb.name;
        InsertUnique(key, std::make_unique<TypedMethodHolder<T>>(std::move(cb)));
    }
    // Stores the callback under `name`, replacing an entry of that name.
    void AddMethodToCacheByName(const std::string& name, std::function<void()> fn);
    // Raises "Method <key> not found in cache." for an absent key.
    void RemoveMethodFromCache(const std::string& key);
    void ReceiveMessage(const std::string& key, const std::any& param = {},
                        engine::SendMessageOptions options = engine::SendMessageOptions::DontRequireReceiver);

    bool hasRunningActions() const { return running; }
    float GetAlpha() const;
    void SetAlpha(float alpha);

    // The image element's colour (0-to-1 scale, unclamped), for the tint actions.
    bool HasImageColor() const;
    engine::Vector4 GetImageColor() const;
    void SetImageColor(const engine::Vector4& c);

    // Runs the template `name` on this actor; false when no such template exists.
    bool RunActionTemplate(const std::string& name);

    engine::Ref<engine::Transform> transformCached;
    engine::Ref<engine::Renderer> rendererCached;
    engine::Ref<engine::Image> imgCached;
    engine::Ref<engine::InterfaceText> textLabelCached;  // the text kit's interface label

    std::string animationName;
    bool cacheAction = false;
    engine::Ref<engine::Object> aniamtionFile;  // not used here; scripts read and write it
    bool playAnimationOnStart = false;

    // For tests and tools: the stepped list after the last late pass.
    const std::vector<ActionPtr>& listedActions() const { return actions; }

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

  protected:
    std::map<std::string, std::unique_ptr<MethodHolder>, std::less<>> methodsCache;
    engine::Ref<engine::CanvasGroup> mInteractionGroup;

  private:
    // Takes the interface parts (image, label, interaction group, adding the group if missing).
    void TakeInterfaceComponents();
    void InsertUnique(const std::string& key, std::unique_ptr<MethodHolder> holder);

    ActionPtr cachedAction;
};

}  // namespace olvex
