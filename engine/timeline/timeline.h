#pragma once
// Timeline player stand-in: tracks of clips, one mixer per track, driven by a playback graph.
//
// Contract (main thread only):
//  1. A track creates its mixer with one input per clip (in clip order); each clip creates its
//     own playback behaviour per graph, so two graphs never share a clip's run state.
//  2. PlayableGraph::Play creates the behaviours and tells every clip behaviour the graph
//     started; Evaluate(time) computes each clip's weight and local time and calls every
//     mixer once with its track's bound object; Stop tells every mixer the graph stopped and
//     drops the behaviours. A bound object that is gone reads as null.
//  3. Weights: 1 inside a clip, ramping linearly over its blend-in and blend-out lengths,
//     0 outside. A weight set with SetWeightOverride replaces the computed one for that clip
//     until cleared (scripted weight schedules).

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class GameObject;
struct AnimationClip;

// The per-clip behaviour of one graph.
class PlayableBehaviour {
  public:
    virtual ~PlayableBehaviour() = default;
    virtual void OnGraphStart() {}
};

// One input of a mixer for one frame.
struct MixerInput {
    float weight = 0.0f;
    PlayableBehaviour* behaviour = nullptr;
    double time = 0.0;      // local time in the clip
    double duration = 0.0;  // the clip's duration
};

class MixerBehaviour {
  public:
    virtual ~MixerBehaviour() = default;
    // Once per frame with the track's bound object (null when none or gone).
    virtual void ProcessFrame(Object* binding, std::span<const MixerInput> inputs) = 0;
    virtual void OnGraphStop() {}
};

// What a clip plays.
class PlayableAsset {
  public:
    virtual ~PlayableAsset() = default;
    virtual std::unique_ptr<PlayableBehaviour> CreatePlayable() { return std::make_unique<PlayableBehaviour>(); }
};

struct TimelineClip {
    double start = 0.0;
    double duration = 1.0;
    double blendIn = 0.0;
    double blendOut = 0.0;
    std::shared_ptr<PlayableAsset> asset;
    double end() const { return start + duration; }
};

class TrackAsset {
  public:
    virtual ~TrackAsset() = default;
    std::string name;
    std::vector<TimelineClip> clips;
    virtual std::unique_ptr<MixerBehaviour> CreateTrackMixer(int inputCount) = 0;
};

// A clip that plays an animation.
class AnimationPlayableAsset final : public PlayableAsset {
  public:
    std::shared_ptr<AnimationClip> clip;
};
class AnimationTrack final : public TrackAsset {
  public:
    std::unique_ptr<MixerBehaviour> CreateTrackMixer(int) override;
};

// A clip that activates or drives another object: the fallback object is used when the graph
// has no binding of its own for the clip's reference.
class ControlPlayableAsset final : public PlayableAsset {
  public:
    Ref<GameObject> sourceGameObjectDefault;
};
class ControlTrack final : public TrackAsset {
  public:
    std::unique_ptr<MixerBehaviour> CreateTrackMixer(int) override;
};

class PlayableGraph {
  public:
    ~PlayableGraph() { Stop(); }
    // Adds a track with its bound object (may be null).
    void AddTrack(std::shared_ptr<TrackAsset> track, Object* binding);
    void SetBinding(int track, Object* binding);
    void Play();
    void Evaluate(double time);
    void Stop();
    bool playing() const { return playing_; }
    void SetWeightOverride(int track, int clip, std::optional<float> weight);
    MixerBehaviour* mixer(int track) const;
    PlayableBehaviour* behaviour(int track, int clip) const;

  private:
    struct Track {
        std::shared_ptr<TrackAsset> asset;
        Ref<Object> binding;
        std::unique_ptr<MixerBehaviour> mixer;
        std::vector<std::unique_ptr<PlayableBehaviour>> behaviours;
        std::map<int, float> overrides;
        std::vector<MixerInput> inputs;
    };
    std::vector<Track> tracks_;
    bool playing_ = false;
};

}  // namespace engine
