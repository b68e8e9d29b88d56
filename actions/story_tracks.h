#pragma once
// Story timeline tracks: speech bubbles, subtitles, moving subtitles, object visibility,
// particles, screen shake and story-script clips, each a track, a clip with its behaviour
// record (copied per graph) and a mixer the timeline player calls once per frame.
//
// Contract (main thread only):
//  1. The active input is the lowest-index input whose weight passes the track's test
//     (strictly greater than 0.5 or 0); later inputs are not looked at.
//  2. A missing or wrongly typed binding makes a mixer do nothing that frame.
//  3. A text clip sets its text once while it stays active; its flag clears at graph start
//     and when it stops being the active input, so a clip entered again shows its text again.
//  4. At graph stop every mixer puts back what it changed (containers shown, texts emptied,
//     scales restored, noise zeroed, an open script clip ended).

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/timeline/timeline.h"

namespace engine {
class GameObject;
class Text;
class RectTransform;
}  // namespace engine
namespace QM {
class RichText;
}

// ---- clip behaviour records ----
struct StoryBubbleTextBehaviour : engine::PlayableBehaviour {
    std::string text, textId;
    bool isSet = false;
    void OnGraphStart() override { isSet = false; }
};
struct StoryObjectVisibleBehaviour : engine::PlayableBehaviour {};
struct StoryParticleBehaviour : engine::PlayableBehaviour {};
struct StoryScreenShakeBehaviour : engine::PlayableBehaviour {
    float amplitudeGain = 0.0f, frequencyGain = 0.0f;
};
struct StoryScriptBehaviour : engine::PlayableBehaviour {
    int scriptType = 0;
    std::vector<std::string> scriptData;
};
struct StoryTextBehaviour : engine::PlayableBehaviour {
    std::string text, textId;
    bool isTextSet = false;
    void OnGraphStart() override { isTextSet = false; }
};
struct StoryTextTransitBehaviour : engine::PlayableBehaviour {
    std::string text, textId;
    bool isTextSet = false;
    engine::Vector2 startPercent{}, endPercent{};
    void OnGraphStart() override { isTextSet = false; }
};

// A clip holding one record as its template; every graph plays a copy.
template <class B>
class StoryClip : public engine::PlayableAsset {
  public:
    B template_{};
    B& templateRecord() { return template_; }
    std::unique_ptr<engine::PlayableBehaviour> CreatePlayable() override { return std::make_unique<B>(template_); }
};
using StoryBubbleTextClip = StoryClip<StoryBubbleTextBehaviour>;
using StoryObjectVisibleClip = StoryClip<StoryObjectVisibleBehaviour>;
using StoryParticleClip = StoryClip<StoryParticleBehaviour>;
using StoryScreenShakeClip = StoryClip<StoryScreenShakeBehaviour>;
using StoryScriptClip = StoryClip<StoryScriptBehaviour>;
using StoryTextClip = StoryClip<StoryTextBehaviour>;
using StoryTextTransitClip = StoryClip<StoryTextTransitBehaviour>;

// ---- mixers ----
class StoryBubbleTextMixerBehaviour final : public engine::MixerBehaviour {
  public:
    void ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) override;
    void OnGraphStop() override;

  private:
    engine::Ref<engine::GameObject> m_TrackBinding;
    bool m_FirstFrameHappened = false;
    bool broken_ = false;  // a child was missing: drive nothing for the rest of the run
    engine::Ref<engine::GameObject> m_container, m_bg, m_text;
};

class StoryObjectVisibleMixerBehaviour final : public engine::MixerBehaviour {
  public:
    void ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) override;
    void OnGraphStop() override;
    bool isVisible() const { return m_isVisible; }

  private:
    bool m_FirstFrameHappened = false;
    engine::Ref<engine::GameObject> m_container;
    engine::Vector3 m_localScale{};
    bool m_isVisible = true;
};

class StoryParticleMixerBehaviour final : public engine::MixerBehaviour {
  public:
    void ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) override;
};

class StoryScreenShakeMixerBehaviour final : public engine::MixerBehaviour {
  public:
    void ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) override;
    void OnGraphStop() override;

  private:
    engine::Ref<engine::GameObject> activeCameraObject;
    float m_amplitudeGain = 0.0f, m_frequencyGain = 0.0f;
};

class StoryScriptMixerBehaviour final : public engine::MixerBehaviour {
  public:
    void ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) override;
    void OnGraphStop() override { EndActive(); }
    std::string trackName;

  private:
    void EndActive();
    int m_inputIdx = -1;
    int m_scriptType = -1;
    std::vector<std::string> m_scriptData;
};

class StoryTextMixerBehaviour final : public engine::MixerBehaviour {
  public:
    void ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) override;
    void OnGraphStop() override;

  private:
    engine::Ref<QM::RichText> m_TrackBinding;
    bool m_FirstFrameHappened = false;
    engine::Ref<engine::GameObject> m_container;
};

class StoryTextTransitMixerBehaviour final : public engine::MixerBehaviour {
  public:
    void ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) override;
    void OnGraphStop() override;

  private:
    engine::Ref<QM::RichText> m_TrackBinding;
    bool m_FirstFrameHappened = false;
    engine::Ref<engine::GameObject> m_container;
    engine::Ref<engine::RectTransform> m_containerTrans;
};

// ---- tracks ----
namespace QM {

template <class M>
class StoryTrack : public engine::TrackAsset {
  public:
    std::unique_ptr<engine::MixerBehaviour> CreateTrackMixer(int) override { return std::make_unique<M>(); }
};
using StoryBubbleTextTrack = StoryTrack<StoryBubbleTextMixerBehaviour>;
using StoryObjectVisibleTrack = StoryTrack<StoryObjectVisibleMixerBehaviour>;
using StoryParticleTrack = StoryTrack<StoryParticleMixerBehaviour>;
using StoryScreenShakeTrack = StoryTrack<StoryScreenShakeMixerBehaviour>;
using StoryTextTrack = StoryTrack<StoryTextMixerBehaviour>;
using StoryTextTransitTrack = StoryTrack<StoryTextTransitMixerBehaviour>;

class StoryScriptTrack final : public engine::TrackAsset {
  public:
    std::unique_ptr<engine::MixerBehaviour> CreateTrackMixer(int) override;
};

}  // namespace QM
