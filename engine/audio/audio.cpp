/*
 * Moves a play position through a clip by frame time. Play and Stop reset the state that Update
 * then advances: it spends the delay first, adds the rest of the frame to the position, and wraps
 * or stops at the end.
 */
#include "engine/audio/audio.h"

#include <algorithm>

#include "engine/loop/time.h"

namespace engine {

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
}

void AudioSource::Play() {
    PlayDelayed(0);
}

void AudioSource::PlayDelayed(float delaySeconds) {
    paused_ = false;
    time_ = 0;
    if (!clip_) {
        playing_ = false;
        return;
    }
    playing_ = true;
    delay_ = std::max(0.0f, delaySeconds);
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    delay_ = 0;
    time_ = 0;
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::SetTime(float t) {
    if (!clip_) return;
    time_ = std::clamp(t, 0.0f, clip_->length());
}

void AudioSource::Update() {
    if (!playing_ || paused_ || !clip_) return;
    float dt = Time::unscaledDeltaTime();
    if (delay_ > 0) {
        // With 0.1 s of delay left and a 0.25 s frame, 0.15 s still goes to the clip.
        float used = std::min(delay_, dt);
        delay_ -= used;
        dt -= used;
        if (dt <= 0) return;
    }
    time_ += dt;
    const float length = clip_->length();
    if (time_ < length) return;
    // The length test keeps a zero-length clip out of the loop below, which would never end.
    if (loop_ && length > 0) {
        while (time_ >= length) time_ -= length;
        return;
    }
    playing_ = false;
    time_ = 0;
}

}  // namespace engine
