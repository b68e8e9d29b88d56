/*
 * Tracks a state name, its elapsed time and the remaining fade for each layer. Play, CrossFade and
 * Stop reach a layer through LayerAt, which creates it on demand, while the const queries check
 * the index and never grow the list. Update advances the playing layers by the frame's delta time.
 */
#include "engine/anim/animator.h"

#include "engine/loop/time.h"

namespace engine {

Animator::Layer& Animator::LayerAt(int layer) {
    const auto i = static_cast<std::size_t>(layer < 0 ? 0 : layer);
    // Growing can move the layers, so references obtained earlier must not be kept across this
    // call.
    if (i >= layers_.size()) layers_.resize(i + 1);
    return layers_[i];
}

void Animator::Play(std::string_view state, int layer) {
    Layer& l = LayerAt(layer);
    l.state.name.assign(state);
    l.state.time = 0.0f;
    l.playing = true;
    l.fadeLeft = 0.0f;
}

void Animator::CrossFade(std::string_view state, float fadeSeconds, int layer) {
    Play(state, layer);
    // Set after Play, which clears fadeLeft; a fade of zero or less acts like a plain Play.
    LayerAt(layer).fadeLeft = fadeSeconds > 0.0f ? fadeSeconds : 0.0f;
}

void Animator::Stop(int layer) {
    Layer& l = LayerAt(layer);
    l.state = AnimatorStateInfo{};
    l.playing = false;
    l.fadeLeft = 0.0f;
}

const AnimatorStateInfo& Animator::GetCurrentAnimatorStateInfo(int layer) const {
    static const AnimatorStateInfo kNone{};
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return kNone;
    return layers_[static_cast<std::size_t>(layer)].state;
}

bool Animator::IsInTransition(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return false;
    return layers_[static_cast<std::size_t>(layer)].fadeLeft > 0.0f;
}

int Animator::GetCurrentAnimatorClipInfoCount(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size()) return 0;
    return layers_[static_cast<std::size_t>(layer)].playing ? 1 : 0;
}

void Animator::Update() {
    const float dt = Time::deltaTime();
    for (auto& l : layers_) {
        if (!l.playing) continue;
        l.state.time += dt;
        // Stops at exactly 0 so that IsInTransition turns false.
        if (l.fadeLeft > 0.0f) l.fadeLeft = l.fadeLeft > dt ? l.fadeLeft - dt : 0.0f;
    }
}

}  // namespace engine
