#pragma once
// Animator and particle system stand-ins: they record what game code asks of them (trigger
// states, plays) so behaviour can be checked headless. Main thread only.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

class Animator final : public Component {
  public:
    std::shared_ptr<RuntimeAnimatorController> runtimeAnimatorController;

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
    std::set<std::string> triggers_;
    std::vector<std::string> calls_;
};

class ParticleSystem final : public Component {
  public:
    void Play() {
        playing_ = true;
        ++playCount_;
    }
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int playCount() const { return playCount_; }
    // Playback time in seconds (set by timeline players to scrub the effect).
    float time = 0.0f;

  private:
    bool playing_ = false;
    int playCount_ = 0;
};

}  // namespace engine
