#pragma once
// AudioObject: plays one sound at a time on its audio source for the scripts: at once, after a
// delay or cross-faded from the sound playing; stops at once or with a fade-out; pauses and
// resumes; follows a moving transform at a coarse interval; tells the scripts when a sound it
// started has run out by itself.
//
// Contract (main thread only):
//  1. Every play and stop call first stops all routines of the component (the finish watch, a
//     fade, a follow), so OnFinish reports only a sound that ended by itself.
//  2. A paused sound is not finished: the finish watch waits through a pause.
//  3. Fades follow elapsed game time: the volume moves linearly over the fade time, checked every
//     ShortWaitSeconds, and lands on its end value when the fade time is reached.
//  4. audioSource must be set before any call; calls without one do nothing.

#include <functional>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"

namespace QM {

class AudioObject : public engine::Component {
  public:
    using FinishHandler = std::function<void()>;

    // Shared waits, game time.
    static inline float LongWaitSeconds = 0.5f;
    static inline float ShortWaitSeconds = 0.1f;

    engine::Ref<engine::AudioSource> audioSource;
    // Kept for the scripts; fades follow elapsed time instead (contract 3).
    float fadeSpeed = 0.05f;
    FinishHandler OnFinish;
    std::shared_ptr<engine::AudioClip> m_clip;

    bool mute() const { return audioSource && audioSource->mute(); }
    void SetMute(bool m) {
        if (audioSource) audioSource->SetMute(m);
    }

    void Play(std::shared_ptr<engine::AudioClip> clip);
    void PlayWithDelay(std::shared_ptr<engine::AudioClip> clip, float delayTime);
    void PlayWithFade(std::shared_ptr<engine::AudioClip> clip, float fadeTime = 0);
    void Stop();
    void Stop(float fadeTime);
    void Pause();
    void Resume();
    void BindTransform(engine::Transform* t);
    void UnbindTransform();

  private:
    void _Play();
    void _PlayWithDelay(float delayTime);
    void _Stop();
    engine::Routine WaitFinish();
    engine::Routine Fade(bool fadeIn, float fadeTime);
    engine::Routine FadeAndPlay(float fadeOutTime);
    engine::Routine FadeOutAndStop(float fadeTime);
    engine::Routine BindTransformCo(engine::Ref<engine::Transform> t);

    bool paused_ = false;
    engine::RoutineHandle follow_;
};

}  // namespace QM
