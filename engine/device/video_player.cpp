/*
 * Keeps time for one clip and reports each change through a shared event. OpenMedia reads the
 * description and Play starts the clock; Update then answers the waiting frame extractions and
 * moves the position by the frame's delta time. A listener may close, pause or destroy the player
 * from inside an event, so state is written before the event is raised and checked again after it.
 * DisplayGraphic reads the same player for its texture's name and size.
 */
#include "engine/device/video_player.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/lua/script_env.h"

namespace engine {

bool MediaPlayer::OpenMedia(const std::string& path, bool autoPlay) {
    // Closing first means that a refused or failed open leaves the player closed.
    CloseMedia();
    // Scripts name the clip: it must be one of the files they may read.
    std::string refusal;
    if (!lua::ConfineScriptPath(path, lua::ScriptAccess::Read, refusal)) {
        Log::Warningf("[MediaPlayer] cannot open \"{}\": {}", path, refusal);
        Raise(EventType::Error, ErrorCode::LoadFailed);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Warningf("[MediaPlayer] cannot open \"{}\"", path);
        Raise(EventType::Error, ErrorCode::LoadFailed);
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions turned off, broken JSON yields a discarded value, which is_object() then
    // rejects.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    // A duration of 0 passes, but a missing width or height reads as 0 and is refused.
    const bool sound = j.is_object() && j.contains("duration") && j["duration"].is_number() &&
                       j["duration"].get<double>() >= 0 && j.value("width", 0) > 0 && j.value("height", 0) > 0;
    if (!sound) {
        Log::Warningf("[MediaPlayer] \"{}\" is not a media description", path);
        Raise(EventType::Error, ErrorCode::DecodeFailed);
        return false;
    }
    path_ = path;
    duration_ = j["duration"].get<double>();
    width_ = j["width"].get<int>();
    height_ = j["height"].get<int>();
    open_ = true;
    time_ = 0;
    finished_ = false;
    firstFrame_ = false;
    Ref<MediaPlayer> self(this);
    Raise(EventType::MetaDataReady);
    if (self) Raise(EventType::ReadyToPlay);
    // self is tested first, because open_ must not be read once a listener has destroyed the
    // player.
    if (self && open_ && autoPlay) Play();
    return self && open_;
}

void MediaPlayer::CloseMedia() {
    if (!open_) return;
    open_ = playing_ = finished_ = false;
    // Waiting extractions are dropped without calling their handlers.
    extractions_.clear();
    Raise(EventType::Closing);
}

void MediaPlayer::Play() {
    if (!open_ || playing_) return;
    // A finished clip starts over from 0, while a paused one goes on from its position.
    if (finished_) {
        time_ = 0;
        finished_ = false;
    }
    playing_ = true;
    Raise(EventType::Started);
}

void MediaPlayer::Pause() {
    playing_ = false;
}

void MediaPlayer::Stop() {
    playing_ = false;
}

void MediaPlayer::Rewind(bool pause) {
    Seek(0);
    if (pause) playing_ = false;
}

void MediaPlayer::Seek(double seconds) {
    if (!open_) return;
    // With a duration of 2.5, seeking to -1 gives 0 and to 9 gives 2.5.
    time_ = seconds < 0 ? 0 : (seconds > duration_ ? duration_ : seconds);
    finished_ = false;
}

bool MediaPlayer::ExtractFrameAsync(double seconds, FrameHandler done) {
    if (!open_ || !done) return false;
    extractions_.push_back(Extraction{seconds, std::move(done)});
    return true;
}

void MediaPlayer::Update() {
    Ref<MediaPlayer> self(this);
    if (!extractions_.empty()) {
        // Moved out first, so a handler that asks for another frame queues it for the next Update
        // and leaves this walk intact.
        auto pending = std::move(extractions_);
        extractions_.clear();
        for (auto& e : pending) {
            auto tex = std::make_shared<Texture>(path_ + "@" + std::to_string(e.seconds), width_, height_);
            e.done(std::move(tex));
            if (!self) return;
        }
    }
    if (!open_ || !playing_) return;
    if (!firstFrame_) {
        // Only OpenMedia clears this flag, so rewinding or looping does not raise the event again.
        firstFrame_ = true;
        Raise(EventType::FirstFrameReady);
        if (!self || !playing_) return;
    }
    time_ += Time::deltaTime();
    if (time_ < duration_) return;
    if (loop) {
        // Keeps the overshoot: at 5.6 with a duration of 2.5, two whole rounds come off and 0.6
        // remains. A zero duration must not reach the division.
        time_ = duration_ > 0 ? time_ - duration_ * static_cast<long long>(time_ / duration_) : 0;
        return;
    }
    time_ = duration_;
    playing_ = false;
    finished_ = true;
    Raise(EventType::FinishedPlaying);
}

void MediaPlayer::OnDestroy() {
    // Destruction raises no Closing event.
    open_ = playing_ = false;
    extractions_.clear();
}

void MediaPlayer::Raise(EventType type, ErrorCode code) {
    std::shared_ptr<Event> keep = events_;
    keep->Invoke(this, type, code);
}

std::shared_ptr<Texture> DisplayGraphic::mainTexture() const {
    MediaPlayer* p = player_.get();
    if (p == nullptr || !p->isOpen()) return nullptr;
    return std::make_shared<Texture>(p->mediaPath(), p->width(), p->height());
}

void RegisterVideoComponents() {
    static const bool done = [] {
        RegisterComponent<MediaPlayer>("VideoMediaPlayer").Field("loop", &MediaPlayer::loop);
        RegisterComponent<DisplayGraphic>("VideoDisplayGraphic");
        return true;
    }();
    (void)done;
}

}  // namespace engine
