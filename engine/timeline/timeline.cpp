/*
 * Runs a timeline: Play builds one mixer per track and one behaviour per clip, Evaluate turns a
 * time into weights and local times for the mixers, and Stop drops both again. A clip's index ties
 * together its entries in clips, behaviours, inputs and overrides, so the clip list must not
 * shrink while the graph plays. Evaluate and Stop do nothing unless Play came first.
 */
#include "engine/timeline/timeline.h"

#include <algorithm>

namespace engine {

namespace {
// Animation and control tracks are only adapted by game code here; they mix nothing.
class NullMixer final : public MixerBehaviour {
  public:
    void ProcessFrame(Object*, std::span<const MixerInput>) override {}
};

// Both ends count as inside, and the smaller ramp wins where the blends overlap. With start 2,
// duration 4, blendIn 1 and blendOut 2, time 2.5 gives 0.5 and time 5 gives (6 - 5) / 2 = 0.5.
float ClipWeight(const TimelineClip& c, double t) {
    if (t < c.start || t > c.end()) return 0.0f;
    double w = 1.0;
    if (c.blendIn > 0.0) w = std::min(w, (t - c.start) / c.blendIn);
    if (c.blendOut > 0.0) w = std::min(w, (c.end() - t) / c.blendOut);
    return static_cast<float>(std::clamp(w, 0.0, 1.0));
}
}  // namespace

std::unique_ptr<MixerBehaviour> AnimationTrack::CreateTrackMixer(int) { return std::make_unique<NullMixer>(); }
std::unique_ptr<MixerBehaviour> ControlTrack::CreateTrackMixer(int) { return std::make_unique<NullMixer>(); }

void PlayableGraph::AddTrack(std::shared_ptr<TrackAsset> track, Object* binding) {
    Track t;
    t.asset = std::move(track);
    t.binding = binding;
    tracks_.push_back(std::move(t));
}

void PlayableGraph::SetBinding(int track, Object* binding) {
    if (track >= 0 && track < static_cast<int>(tracks_.size())) tracks_[track].binding = binding;
}

void PlayableGraph::Play() {
    if (playing_) return;
    for (auto& t : tracks_) {
        t.mixer = t.asset->CreateTrackMixer(static_cast<int>(t.asset->clips.size()));
        t.behaviours.clear();
        // A clip without an asset still gets a plain behaviour, so behaviour indices match clip
        // indices.
        for (auto& c : t.asset->clips)
            t.behaviours.push_back(c.asset ? c.asset->CreatePlayable() : std::make_unique<PlayableBehaviour>());
        t.inputs.assign(t.asset->clips.size(), MixerInput{});
    }
    // Set before the second pass, so OnGraphStart sees a playing graph whose tracks all have their
    // behaviours.
    playing_ = true;
    for (auto& t : tracks_)
        for (auto& b : t.behaviours) b->OnGraphStart();
}

void PlayableGraph::Evaluate(double time) {
    if (!playing_) return;
    for (auto& t : tracks_) {
        for (size_t i = 0; i < t.inputs.size(); ++i) {
            const TimelineClip& c = t.asset->clips[i];
            auto o = t.overrides.find(static_cast<int>(i));
            MixerInput& in = t.inputs[i];
            // An override also counts outside the clip and is not clamped.
            in.weight = o != t.overrides.end() ? o->second : ClipWeight(c, time);
            in.behaviour = t.behaviours[i].get();
            in.duration = c.duration;
            in.time = std::clamp(time - c.start, 0.0, c.duration);
        }
        t.mixer->ProcessFrame(t.binding.get(), t.inputs);
    }
}

void PlayableGraph::Stop() {
    if (!playing_) return;
    playing_ = false;
    for (auto& t : tracks_) {
        if (t.mixer) t.mixer->OnGraphStop();
    }
    // A separate pass, so the behaviours of all tracks still exist while the mixers handle
    // OnGraphStop.
    for (auto& t : tracks_) {
        t.mixer.reset();
        t.behaviours.clear();
    }
}

void PlayableGraph::SetWeightOverride(int track, int clip, std::optional<float> weight) {
    if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
    if (weight) tracks_[track].overrides[clip] = *weight;
    else tracks_[track].overrides.erase(clip);
}

MixerBehaviour* PlayableGraph::mixer(int track) const {
    return track >= 0 && track < static_cast<int>(tracks_.size()) ? tracks_[track].mixer.get() : nullptr;
}

PlayableBehaviour* PlayableGraph::behaviour(int track, int clip) const {
    if (track < 0 || track >= static_cast<int>(tracks_.size())) return nullptr;
    auto& b = tracks_[track].behaviours;
    return clip >= 0 && clip < static_cast<int>(b.size()) ? b[clip].get() : nullptr;
}

}  // namespace engine
