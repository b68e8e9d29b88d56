/*
 * Applies the weighted clips of story timeline tracks to the scene: bubble and subtitle text,
 * visibility, particles, camera shake and script notices. On each frame a mixer picks one active
 * input by weight and acts on its clip's data. Mixers that cache scene objects do so on the first
 * frame of a run; OnGraphStop restores what they changed and re-arms that setup. Text and script
 * mixers call the hooks synchronously, and a hook may re-enter ProcessFrame, so flags and indices
 * are updated before the call.
 */
#include "actions/story_tracks.h"

#include "actions/story_timeline_util.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/timeline/camera_rig.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "ui/rich_text.h"

namespace {

// The lowest-index input whose weight is strictly above the threshold, or -1.
int ActiveInput(std::span<const engine::MixerInput> inputs, float threshold) {
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].weight > threshold) return static_cast<int>(i);
    return -1;
}

// Gives null both for index -1 and for a behaviour of another type, so callers need a single check
// for "no usable clip".
template <class B>
B* Record(std::span<const engine::MixerInput> inputs, int i) {
    return i < 0 ? nullptr : dynamic_cast<B*>(inputs[i].behaviour);
}

// Clears the once-per-clip text flag of every clip but the active one, so a clip entered again
// shows its text again.
template <class B, bool B::*Flag>
void ClearInactive(std::span<const engine::MixerInput> inputs, int active) {
    // With active at -1 no index matches, so every flag is cleared.
    for (size_t i = 0; i < inputs.size(); ++i)
        if (static_cast<int>(i) != active)
            if (auto* b = dynamic_cast<B*>(inputs[i].behaviour)) b->*Flag = false;
}

// The hooks are scripts: they may set another hook while they run (so each is called through a
// copy), destroy the track's objects, or evaluate the graph again. The mixers mark a clip's text
// as set before asking for it and look their objects up again afterwards.
std::string StoryText(const std::string& text, const std::string& textId) {
    const auto hook = QM::StoryTimelineUtil::onGetStoryText;
    return hook ? hook(text, textId) : text;
}

// Looks one level down only and returns the first child of that name, or null; parent must not be
// null.
engine::GameObject* DirectChild(engine::GameObject* parent, std::string_view name) {
    engine::Transform* t = parent->transform();
    for (int i = 0; i < t->childCount(); ++i)
        if (t->GetChild(i)->gameObject()->name() == name) return t->GetChild(i)->gameObject();
    return nullptr;
}

void ApplyNoise(engine::GameObject* cam, float amplitude, float frequency) {
    if (!cam) return;
    auto* vc = cam->GetComponent<engine::VirtualCamera>();
    if (!vc || !vc->noise) return;
    vc->noise->amplitudeGain = amplitude;
    vc->noise->frequencyGain = frequency;
}

}  // namespace

// ---- speech bubble ----
void StoryBubbleTextMixerBehaviour::ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) {
    auto* go = dynamic_cast<engine::GameObject*>(binding);
    if (!engine::IsAlive(go)) return;
    // The child lookup runs once per run. A failed lookup leaves broken_ set, so the warning is
    // logged once and later frames return early until OnGraphStop re-arms the setup.
    if (!m_FirstFrameHappened) {
        m_FirstFrameHappened = true;
        m_TrackBinding = go;
        broken_ = false;
        engine::GameObject* container = DirectChild(go, "container");
        engine::GameObject* bg = container ? DirectChild(container, "text_bg") : nullptr;
        engine::GameObject* text = bg ? DirectChild(bg, "text") : nullptr;
        if (!container) {
            engine::Log::Warningf("child not exist: container ({})", go->name());
            broken_ = true;
        } else if (!bg || !text) {
            engine::Log::Warningf("child not exist: text or text_bg ({})", go->name());
            broken_ = true;
        }
        m_container = container;
        m_bg = bg;
        m_text = text;
    }
    if (broken_) return;
    engine::GameObject* container = m_container.get();
    if (!container) return;
    // Strictly above one half: weights 0.4 and 0.6 pick input 1, while 0.5 and 0.5 pick none and
    // the bubble is hidden.
    const int active = ActiveInput(inputs, 0.5f);
    // Must come before the returns below, so that flags are also reset on frames without an active
    // clip.
    ClearInactive<StoryBubbleTextBehaviour, &StoryBubbleTextBehaviour::isSet>(inputs, active);
    auto* clip = Record<StoryBubbleTextBehaviour>(inputs, active);
    if (!clip) {
        container->SetActive(false);
        return;
    }
    if (clip->isSet) return;
    clip->isSet = true;
    const std::string shown = StoryText(clip->text, clip->textId);
    container = m_container.get();
    if (!container) return;
    // An empty text hides the whole bubble, and the label then keeps its old content.
    container->SetActive(!shown.empty());
    if (!shown.empty())
        if (engine::GameObject* t = m_text.get())
            if (auto* label = t->GetComponent<engine::Text>()) label->SetText(engine::Utf8ToUtf16(shown));
}

// Leaves the container active, whatever the last clip did to it, and drops the references so the
// next run looks the children up again.
void StoryBubbleTextMixerBehaviour::OnGraphStop() {
    m_FirstFrameHappened = false;
    if (m_TrackBinding) {
        if (engine::GameObject* c = m_container.get()) c->SetActive(true);
        m_TrackBinding = nullptr;
        m_container = nullptr;
        m_bg = nullptr;
        m_text = nullptr;
    }
}

// ---- object visibility ----
void StoryObjectVisibleMixerBehaviour::ProcessFrame(engine::Object* binding,
                                                    std::span<const engine::MixerInput> inputs) {
    auto* go = dynamic_cast<engine::GameObject*>(binding);
    if (!engine::IsAlive(go)) return;
    if (!m_FirstFrameHappened) {
        m_FirstFrameHappened = true;
        m_container = go;
        // Taken before this run first writes a scale, since hiding overwrites it with zero and
        // both showing and stopping need it back.
        m_localScale = go->transform()->localScale();
    }
    // Any positive weight counts as visible, so the object stays shown through the whole of a
    // fade.
    const bool wanted = ActiveInput(inputs, 0.0f) >= 0;
    // The scale is written only when the state flips; in between, a scale set elsewhere is left as
    // it is. Hiding uses zero scale, so the object itself stays active.
    if (wanted == m_isVisible) return;
    m_isVisible = wanted;
    if (engine::GameObject* c = m_container.get())
        c->transform()->SetLocalScale(wanted ? m_localScale : engine::Vector3());
}

void StoryObjectVisibleMixerBehaviour::OnGraphStop() {
    m_FirstFrameHappened = false;
    if (engine::GameObject* c = m_container.get()) {
        c->transform()->SetLocalScale(m_localScale);
        m_container = nullptr;
    }
    // The scale is back, so the state the next run compares against is "visible" again.
    m_isVisible = true;
}

// ---- particles ----
void StoryParticleMixerBehaviour::ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) {
    auto* go = dynamic_cast<engine::GameObject*>(binding);
    if (!engine::IsAlive(go)) return;
    auto* ps = go->GetComponent<engine::ParticleSystem>();
    if (!ps) return;
    const int active = ActiveInput(inputs, 0.5f);
    if (active >= 0) {
        // Play and Stop are called only on a change of state, whereas the time is overwritten on
        // every active frame so that the particles follow the clip when the timeline jumps.
        if (!ps->isPlaying()) ps->Play();
        ps->time = static_cast<float>(inputs[active].time);
    } else if (ps->isPlaying()) {
        ps->Stop();
    }
}

// ---- screen shake ----
void StoryScreenShakeMixerBehaviour::ProcessFrame(engine::Object* binding,
                                                  std::span<const engine::MixerInput> inputs) {
    auto* brain = dynamic_cast<engine::CameraBrain*>(binding);
    if (!engine::IsAlive(brain)) return;
    // Without an active clip the gains stay zero, so the end of a shake goes through the same
    // update path as its start.
    float amp = 0.0f, freq = 0.0f;
    if (auto* clip = Record<StoryScreenShakeBehaviour>(inputs, ActiveInput(inputs, 0.5f))) {
        amp = clip->amplitudeGain;
        freq = clip->frequencyGain;
    }
    engine::VirtualCamera* vc = brain->ActiveVirtualCamera();
    // Leaves the remembered camera and gains untouched, so the next frame with a live camera
    // compares against what was last applied.
    if (!vc) return;
    engine::GameObject* cam = vc->gameObject();
    engine::GameObject* previous = activeCameraObject.get();
    activeCameraObject = cam;
    // When the live camera changes from A to B during a 2/1 shake, A is set to 0/0 and B to 2/1.
    // If the last gains were zero, A is already still and is skipped.
    if (previous && previous != cam) {
        if (m_amplitudeGain != 0.0f || m_frequencyGain != 0.0f) ApplyNoise(previous, 0.0f, 0.0f);
        ApplyNoise(cam, amp, freq);
    } else if (previous != cam || amp != m_amplitudeGain || freq != m_frequencyGain) {
        ApplyNoise(cam, amp, freq);
    }
    m_amplitudeGain = amp;
    m_frequencyGain = freq;
}

// Silences the last shaken camera and zeroes the remembered gains to match, so a later run starts
// from a true picture.
void StoryScreenShakeMixerBehaviour::OnGraphStop() {
    if (engine::GameObject* cam = activeCameraObject.get()) ApplyNoise(cam, 0.0f, 0.0f);
    activeCameraObject = nullptr;
    m_amplitudeGain = 0.0f;
    m_frequencyGain = 0.0f;
}

// ---- story script ----
void StoryScriptMixerBehaviour::ProcessFrame(engine::Object*, std::span<const engine::MixerInput> inputs) {
    // The lowest index with any weight wins: at weights 0.2 and 0.8 input 0 is still the running
    // script, and input 1 begins once input 0 drops to zero.
    int idx = ActiveInput(inputs, 0.0f);
    auto* clip = Record<StoryScriptBehaviour>(inputs, idx);
    // A behaviour of another type counts as no clip, which ends the running script.
    if (!clip) idx = -1;
    if (idx == m_inputIdx) return;
    // The old clip's end is reported before the new clip's begin, and before the fields it reads
    // are overwritten.
    EndActive();
    // The end hook may have evaluated the graph again, which began this clip already.
    if (idx == -1 || idx == m_inputIdx) return;
    // Recorded before the begin hook runs, so an evaluation from inside the hook finds this clip
    // already running and does not begin it twice. The type and data are kept here because
    // EndActive reports them without access to the clip.
    m_inputIdx = idx;
    m_scriptType = clip->scriptType;
    m_scriptData = clip->scriptData;
    if (const auto hook = QM::StoryTimelineUtil::onStoryScriptBegin) {
        // The hook gets local copies because a nested evaluation may end this clip, and EndActive
        // moves m_scriptData away.
        const int type = m_scriptType;
        const std::vector<std::string> data = m_scriptData;
        hook(trackName, type, data);
    }
}

void StoryScriptMixerBehaviour::EndActive() {
    if (m_inputIdx == -1) return;
    // The state is taken into locals and reset before the hook is called, so a nested call returns
    // at the check above and the end is reported once.
    const int type = m_scriptType;
    const std::vector<std::string> data = std::move(m_scriptData);
    m_inputIdx = -1;
    m_scriptType = -1;
    m_scriptData.clear();
    if (const auto hook = QM::StoryTimelineUtil::onStoryScriptEnd) hook(trackName, type, data);
}

// ---- subtitle ----
void StoryTextMixerBehaviour::ProcessFrame(engine::Object* binding, std::span<const engine::MixerInput> inputs) {
    auto* label = dynamic_cast<QM::RichText*>(binding);
    if (!engine::IsAlive(label)) return;
    if (!m_FirstFrameHappened) {
        m_FirstFrameHappened = true;
        m_TrackBinding = label;
        engine::Transform* parent = label->transform()->parent();
        // The container is the label's parent, so hiding it also hides the label's siblings; a
        // label without a parent has only its text changed.
        m_container = parent ? parent->gameObject() : nullptr;
    }
    const int active = ActiveInput(inputs, 0.5f);
    ClearInactive<StoryTextBehaviour, &StoryTextBehaviour::isTextSet>(inputs, active);
    if (auto* clip = Record<StoryTextBehaviour>(inputs, active)) {
        if (clip->isTextSet) return;
        clip->isTextSet = true;
        if (engine::GameObject* c = m_container.get()) c->SetActive(true);
        const std::u16string text = engine::Utf8ToUtf16(StoryText(clip->text, clip->textId));
        if (m_TrackBinding.get() == label) label->SetText(text);  // the hook may have destroyed it
    } else {
        // Runs on every frame without an active clip, since nothing here remembers that the
        // subtitle is already hidden.
        if (engine::GameObject* c = m_container.get()) c->SetActive(false);
        label->SetText(u"");
    }
}

void StoryTextMixerBehaviour::OnGraphStop() {
    m_FirstFrameHappened = false;
    if (QM::RichText* label = m_TrackBinding.get()) {
        label->SetText(u"");
        m_TrackBinding = nullptr;
    }
    // Tested apart from the label, so the container is shown again even if the label is gone.
    if (engine::GameObject* c = m_container.get()) {
        c->SetActive(true);
        m_container = nullptr;
    }
}

// ---- moving subtitle ----
void StoryTextTransitMixerBehaviour::ProcessFrame(engine::Object* binding,
                                                  std::span<const engine::MixerInput> inputs) {
    auto* label = dynamic_cast<QM::RichText*>(binding);
    if (!engine::IsAlive(label)) return;
    if (!m_FirstFrameHappened) {
        m_FirstFrameHappened = true;
        m_TrackBinding = label;
        // Here the container is the label's own object, not its parent as in the plain subtitle.
        m_container = label->gameObject();
        m_containerTrans = label->rectTransform();
    }
    // The threshold is zero because the weight becomes the label's alpha below: a clip fading in
    // at weight 0.25 has to be drawn at alpha 0.25.
    const int active = ActiveInput(inputs, 0.0f);
    ClearInactive<StoryTextTransitBehaviour, &StoryTextTransitBehaviour::isTextSet>(inputs, active);
    auto* clip = Record<StoryTextTransitBehaviour>(inputs, active);
    if (!clip) {
        if (engine::GameObject* c = m_container.get()) c->SetActive(false);
        label->SetText(u"");
        return;
    }
    engine::Color col = label->color();
    col.a = inputs[active].weight;
    label->SetColor(col);
    const double dur = inputs[active].duration;
    // At time 1 of a 4 second clip p is 0.25, so a move from x = 0.2 to x = 1.0 stands at 0.4. A
    // clip of zero duration stays at its start point.
    const float p = dur > 0.0 ? static_cast<float>(inputs[active].time / dur) : 0.0f;
    const engine::Vector2 a = clip->startPercent + (clip->endPercent - clip->startPercent) * p;
    if (engine::RectTransform* rt = m_containerTrans.get()) {
        // Both anchors go to the same point, a fraction of the parent's size. The anchored offset
        // is zeroed last so that the label ends up on that point.
        rt->SetAnchorMin(a);
        rt->SetAnchorMax(a);
        rt->transform()->SetLocalPosition(engine::Vector3());
        rt->SetAnchoredPosition(engine::Vector2());
    }
    // Colour and position follow the clip on each frame, but the text is asked for once per entry
    // into the clip.
    if (!clip->isTextSet) {
        clip->isTextSet = true;
        if (engine::GameObject* c = m_container.get()) c->SetActive(true);
        const std::u16string text = engine::Utf8ToUtf16(StoryText(clip->text, clip->textId));
        if (m_TrackBinding.get() == label) label->SetText(text);  // the hook may have destroyed it
    }
}

// Clears the text but leaves the object active; the alpha and anchors stay as the last clip set
// them.
void StoryTextTransitMixerBehaviour::OnGraphStop() {
    m_FirstFrameHappened = false;
    if (QM::RichText* label = m_TrackBinding.get()) {
        label->SetText(u"");
        m_TrackBinding = nullptr;
    }
    if (engine::GameObject* c = m_container.get()) {
        c->SetActive(true);
        m_container = nullptr;
    }
    m_containerTrans = nullptr;
}

namespace QM {

std::unique_ptr<engine::MixerBehaviour> StoryScriptTrack::CreateTrackMixer(int) {
    auto m = std::make_unique<StoryScriptMixerBehaviour>();
    // The name is copied when the mixer is made, and the begin and end hooks receive this copy.
    m->trackName = name;
    return m;
}

}  // namespace QM
