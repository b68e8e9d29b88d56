#pragma once
// Animator stand-in (particle systems: particles.h): it records what game code asks of it
// (trigger states, plays) so behaviour can be checked headless. Main thread only.
// The animator has one state per layer, entered by Play (at once) or CrossFade (through a
// transition that lasts the fade time of scaled frame time, counted by the animator's own
// per-frame step); a layer without a state plays no clip.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/particles.h"
#include "engine/core/component.h"

namespace engine {

// An animation asset; only its name matters here.
struct AnimationClip {
    std::string name;
};

// An animation controller asset: its name and the animations it uses, in its own order.
struct RuntimeAnimatorController {
    std::string name;
    std::vector<std::shared_ptr<AnimationClip>> animationClips{};
};

// What a layer plays now: the state's name and the seconds since it was entered.
struct AnimatorStateInfo {
    std::string name;
    float time = 0.0f;
    bool IsName(std::string_view n) const { return name == n; }
};

// Whether an animator keeps animating while its renderers are off-screen.
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

class Animator final : public Component {
  public:
    std::shared_ptr<RuntimeAnimatorController> runtimeAnimatorController;
    AnimatorCullingMode cullingMode = AnimatorCullingMode::CullUpdateTransforms;

    // Enters `state` on `layer` at once (no transition).
    void Play(std::string_view state, int layer = 0);
    // Enters `state` on `layer` through a transition of `fadeSeconds`.
    void CrossFade(std::string_view state, float fadeSeconds, int layer = 0);
    // Leaves every state: the layer plays no clip.
    void Stop(int layer = 0);
    // The current state of a layer (an empty name when it plays nothing).
    const AnimatorStateInfo& GetCurrentAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    // Clips the current state of a layer plays: 1 while it is in a state, else 0.
    int GetCurrentAnimatorClipInfoCount(int layer) const;
    int layerCount() const { return static_cast<int>(layers_.size()); }

    void Update() override;

    void SetTrigger(std::string_view name) {
        triggers_.emplace(name);
        calls_.push_back("set:" + std::string(name));
    }
    void ResetTrigger(std::string_view name) {
        triggers_.erase(std::string(name));
        calls_.push_back("reset:" + std::string(name));
    }
    bool IsTriggerSet(std::string_view name) const { return triggers_.count(std::string(name)) > 0; }
    // Every SetTrigger / ResetTrigger in call order, as "set:<name>" / "reset:<name>".
    const std::vector<std::string>& calls() const { return calls_; }

  private:
    struct Layer {
        AnimatorStateInfo state;
        bool playing = false;
        float fadeLeft = 0.0f;
    };
    Layer& LayerAt(int layer);

    std::set<std::string> triggers_;
    std::vector<std::string> calls_;
    std::vector<Layer> layers_;
};

}  // namespace engine
