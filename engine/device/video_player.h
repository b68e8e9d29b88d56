#pragma once
// The video package's media player, as the stand-in platform gives it: a component that opens a
// media file, plays it on the frame clock and reports what happens through one event of three
// arguments (the player, what happened, an error code), and a display graphic showing a player.
//
// A media file of the stand-in is a small JSON description of the video it stands for:
//   {"duration": 2.5, "width": 320, "height": 180}
// There are no pixels: the player keeps time and answers frame extractions with textures of the
// video's size, so scripts and tests see the same events and timings a device gives.
//
// Main thread only. Contract:
//  1. OpenMedia raises MetaDataReady then ReadyToPlay (and Started when auto-play is asked) at
//     once, or Error with LoadFailed (file missing) or DecodeFailed (not a description) and
//     returns false; the player is then closed.
//  2. While playing, each frame advances the position by the frame's scaled time; at the end it
//     raises FinishedPlaying once and stops (or starts again from 0 when looping).
//  3. CloseMedia raises Closing when something was open. Listeners may close or destroy the
//     player from inside the event (the event's own iteration rules hold).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_event.h"

namespace engine {

class MediaPlayer : public Component {
  public:
    enum class EventType {
        MetaDataReady = 0,
        ReadyToPlay = 1,
        Started = 2,
        FirstFrameReady = 3,
        FinishedPlaying = 4,
        Closing = 5,
        Error = 6,
    };
    enum class ErrorCode { None = 0, LoadFailed = 100, DecodeFailed = 200 };
    class Event : public UIEvent<MediaPlayer*, EventType, ErrorCode> {};
    using FrameHandler = std::function<void(std::shared_ptr<Texture>)>;

    Event& events() { return *events_; }
    // The event as the scripts hold it (it outlives the player while they do).
    std::shared_ptr<Event> sharedEvents() const { return events_; }

    bool OpenMedia(const std::string& path, bool autoPlay);
    void CloseMedia();
    void Play();
    void Pause();
    void Stop();
    void Rewind(bool pause);
    void Seek(double seconds);
    // Hands a texture of the video's size for the frame at `seconds` to `done` on the next frame
    // (false when nothing is open).
    bool ExtractFrameAsync(double seconds, FrameHandler done);

    bool isOpen() const { return open_; }
    bool isPlaying() const { return playing_; }
    bool isFinished() const { return finished_; }
    double currentTime() const { return time_; }
    double duration() const { return duration_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& mediaPath() const { return path_; }
    bool loop = false;

    void Update() override;
    void OnDestroy() override;

  private:
    void Raise(EventType type, ErrorCode code = ErrorCode::None);
    // Shared, so a listener that destroys the player leaves the raising event alive.
    std::shared_ptr<Event> events_ = std::make_shared<Event>();
    std::string path_;
    bool open_ = false, playing_ = false, finished_ = false, firstFrame_ = false;
    double time_ = 0, duration_ = 0;
    int width_ = 0, height_ = 0;
    struct Extraction {
        double seconds;
        FrameHandler done;
    };
    std::vector<Extraction> extractions_;
};

// The package's display graphic: shows the current frame of its player (recorded, no pixels).
class DisplayGraphic : public Graphic {
  public:
    MediaPlayer* player() const { return player_.get(); }
    void SetPlayer(MediaPlayer* p) { player_ = Ref<MediaPlayer>(p); }
    std::shared_ptr<Texture> mainTexture() const override;
    bool noDefaultDisplay = true;

  private:
    Ref<MediaPlayer> player_;
};

// Registers the player and the display graphic as component types ("VideoMediaPlayer",
// "VideoDisplayGraphic"), so scenes and scripts can add them by type. Idempotent.
void RegisterVideoComponents();

}  // namespace engine
