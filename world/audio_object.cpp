/*
 * Splits playback into public calls that clear old routines and private steps that do the work.
 * Play, PlayWithDelay and PlayWithFade store the clip and end in _PlayWithDelay, which sets up the
 * source and starts WaitFinish; the fades are routines that call the same private steps once the
 * volume is down. Those steps must not stop routines, because they can run inside one. The flag
 * paused_ is shared by Pause, Resume and WaitFinish, and is cleared when a sound starts or stops.
 */
#include "world/audio_object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"

namespace QM {

void AudioObject::Play(std::shared_ptr<engine::AudioClip> clip) {
    StopAllRoutines();
    m_clip = std::move(clip);
    _Play();
}

void AudioObject::PlayWithDelay(std::shared_ptr<engine::AudioClip> clip, float delayTime) {
    StopAllRoutines();
    m_clip = std::move(clip);
    _PlayWithDelay(delayTime);
}

void AudioObject::PlayWithFade(std::shared_ptr<engine::AudioClip> clip, float fadeTime) {
    StopAllRoutines();
    m_clip = std::move(clip);
    if (fadeTime == 0) {
        _Play();
        return;
    }
    // The fade-out gets half the fade time, but no more than the old sound has left. With a fade
    // of 4 and a ten-second clip at second 9 it is 1; at second 3 it is 2. With nothing playing it
    // stays 0.
    float fadeOutTime = 0;
    if (audioSource && audioSource->isPlaying() && audioSource->clip()) {
        float left = std::max(audioSource->clip()->length() - audioSource->time(), 0.0f);
        fadeOutTime = std::min(left, fadeTime * 0.5f);
    }
    StartRoutine(FadeAndPlay(fadeOutTime));
}

void AudioObject::Stop() {
    StopAllRoutines();
    _Stop();
}

void AudioObject::Stop(float fadeTime) {
    StopAllRoutines();
    if (fadeTime == 0) {
        _Stop();
        return;
    }
    if (std::isnan(fadeTime)) engine::Log::Warning("[AudioObject] Stop: the fade time is not a number; no fade");
    StartRoutine(FadeOutAndStop(fadeTime));
}

void AudioObject::Pause() {
    if (!audioSource) return;
    paused_ = true;
    audioSource->Pause();
}

void AudioObject::Resume() {
    if (!audioSource) return;
    paused_ = false;
    audioSource->UnPause();
}

void AudioObject::BindTransform(engine::Transform* t) {
    // Ends the earlier follow so that two routines do not move this object in turn.
    StopRoutine(follow_);
    follow_ = StartRoutine(BindTransformCo(t));
}

void AudioObject::UnbindTransform() {
    StopRoutine(follow_);
    follow_ = {};
}

void AudioObject::_Play() {
    _PlayWithDelay(0);
}

void AudioObject::_PlayWithDelay(float delayTime) {
    if (!audioSource) return;
    paused_ = false;
    // Undoes the volume that an earlier fade may have left.
    audioSource->SetVolume(1);
    audioSource->SetClip(m_clip);
    if (delayTime > 0) {
        audioSource->PlayDelayed(delayTime);
    } else {
        audioSource->Play();
    }
    StartRoutine(WaitFinish());
}

void AudioObject::_Stop() {
    paused_ = false;
    if (audioSource) audioSource->Stop();
}

engine::Routine AudioObject::WaitFinish() {
    // A source reports a pause as not playing; a paused sound has not finished.
    while (audioSource && (audioSource->isPlaying() || paused_)) co_await engine::WaitForSeconds{LongWaitSeconds};
    co_await engine::NextFrame{};
    // A copy: the handler may set another one (or destroy this object) while it runs.
    if (const FinishHandler handler = OnFinish) handler();
}

engine::Routine AudioObject::Fade(bool fadeIn, float fadeTime) {
    if (!audioSource) co_return;
    if (fadeIn) audioSource->SetVolume(0);
    // A fade-out begins at the current volume. From 1 over 2 seconds, the volume after 0.5 seconds
    // is 1 + (0 - 1) * 0.25 = 0.75; a fade time of 0 leaves the loop at once and lands on the end
    // value.
    const float from = audioSource->volume();
    const float to = fadeIn ? 1.0f : 0.0f;
    const double start = engine::Time::timeAsDouble();
    while (true) {
        const double elapsed = engine::Time::timeAsDouble() - start;
        // Written so that a fade time that is not a number counts as reached: such a fade would
        // otherwise never end and leave the source playing at a volume that is not a number.
        if (!(elapsed < fadeTime)) break;
        if (audioSource) audioSource->SetVolume(from + (to - from) * static_cast<float>(elapsed / fadeTime));
        co_await engine::WaitForSeconds{ShortWaitSeconds};
    }
    if (audioSource) audioSource->SetVolume(to);
    co_await engine::NextFrame{};
}

engine::Routine AudioObject::FadeAndPlay(float fadeOutTime) {
    if (fadeOutTime != 0) co_await Fade(false, fadeOutTime);
    _Play();
    // The fade-in sets the volume to 0 again after _Play set it to 1. It takes as long as the
    // fade-out did, so with 0 the new sound starts at full volume.
    co_await Fade(true, fadeOutTime);
}

engine::Routine AudioObject::FadeOutAndStop(float fadeTime) {
    co_await Fade(false, fadeTime);
    _Stop();
}

engine::Routine AudioObject::BindTransformCo(engine::Ref<engine::Transform> t) {
    while (t) {
        transform()->SetPosition(t->position());
        co_await engine::WaitForSeconds{LongWaitSeconds};
    }
}

}  // namespace QM
