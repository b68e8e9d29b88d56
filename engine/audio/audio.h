#pragma once
// Audio: clips and the sources that play them, headless. Nothing is heard; a source keeps the
// state a player would see (clip, volume, mute, playing, paused, play position) and advances it
// with the frame loop.
//
// Contract (main thread only):
//  1. A playing source's position advances by the frame's unscaled time in its Update (sound
//     does not follow the game's time scale). At the clip's end it stops by itself (isPlaying
//     false, position back to 0), or wraps when it loops.
//  2. PlayDelayed counts its delay down the same way; the source reports playing meanwhile.
//  3. Pause keeps the position and reports not playing (isPaused true); UnPause goes on from
//     there. Play and Stop end a pause. Stop rewinds to 0.
//  4. A source without a clip never plays. A disabled source does not advance.

#include <memory>
#include <string>

#include "engine/core/component.h"

namespace engine {

class AudioClip {
  public:
    AudioClip(std::string name, float length) : name_(std::move(name)), length_(length < 0 ? 0 : length) {}
    static std::shared_ptr<AudioClip> Create(std::string name, float lengthSeconds) {
        return std::make_shared<AudioClip>(std::move(name), lengthSeconds);
    }
    const std::string& name() const { return name_; }
    // Seconds.
    float length() const { return length_; }

  private:
    std::string name_;
    float length_;
};

class AudioSource final : public Component {
  public:
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops the old one.
    void SetClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    void SetVolume(float v);  // clamped to 0..1
    bool mute() const { return mute_; }
    void SetMute(bool m) { mute_ = m; }
    bool loop() const { return loop_; }
    void SetLoop(bool l) { loop_ = l; }

    void Play();
    void PlayDelayed(float delaySeconds);
    void Stop();
    void Pause();
    void UnPause();

    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    // Play position in seconds.
    float time() const { return time_; }
    void SetTime(float t);

    void Update() override;

  private:
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    bool mute_ = false;
    bool loop_ = false;
    bool playing_ = false;
    bool paused_ = false;
    float delay_ = 0;
    float time_ = 0;
};

}  // namespace engine
