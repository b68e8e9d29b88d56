/*
 * Answers voice operations from handlers set in advance and delivers posted results to listeners.
 * Each operation goes through Answer, which logs the call and returns the handler's code; that
 * code posts nothing, so results come only from the Post functions. Posts wait in a queue, the
 * only state behind a lock, until Pump takes them out on the main thread. Instance ties the object
 * to the frame loop on first use, and Reset empties it and adds the frame hook again.
 */
#include "engine/device/voice_sdk.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "engine/app/application.h"
#include "engine/loop/loop.h"

namespace engine {

namespace {

// One posted result: before runs once, even with no listeners, and deliver runs once for each
// listener.
struct Queued {
    std::function<void()> before;  // the SDK's own state change, on the main thread
    std::function<void(VoiceSdkListener&)> deliver;
};

// Built on first use, which C++ makes thread-safe, so a Post from another thread finds a ready
// mutex.
std::mutex& QueueLock() {
    static std::mutex m;
    return m;
}
std::deque<Queued>& Queue() {
    static std::deque<Queued> q;
    return q;
}

void InstallPump() {
    Loop::AddHook(FramePhase::EarlyUpdate, [] { VoiceSdk::Instance().Pump(); });
}

}  // namespace

VoiceSdk& VoiceSdk::Instance() {
    // The object is never deleted, so hooks that reach it through Instance() find it for as long
    // as the process runs.
    static VoiceSdk* sdk = [] {
        auto* s = new VoiceSdk();
        // Loop::Reset drops every hook: start again from a clean SDK delivering each frame.
        Loop::AddResetHook([] { VoiceSdk::Instance().Reset(); });
        InstallPump();
        return s;
    }();
    return *sdk;
}

void VoiceSdk::AddListener(VoiceSdkListener* listener) {
    // Null and repeated listeners are ignored, so nobody gets the same result twice.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void VoiceSdk::RemoveListener(VoiceSdkListener* listener) {
    // The slot is set to null instead of erased, so the indexes of a walk going on in Pump stay
    // right; Pump erases the nulls at its end.
    std::replace(listeners_.begin(), listeners_.end(), listener, static_cast<VoiceSdkListener*>(nullptr));
}

int VoiceSdk::Answer(std::string method, std::vector<std::string> args) {
    calls_.push_back(Call{std::move(method), std::move(args)});
    const Call& call = calls_.back();
    // An empty handler counts as none: both give kNotSimulated.
    for (const auto& [name, handler] : handlers_)
        if (name == call.method) return handler ? handler(call) : kNotSimulated;
    return kNotSimulated;
}

int VoiceSdk::Init(const std::string& appKey, const std::string& appSecret, int serverZone) {
    return Answer("Init", {appKey, appSecret, std::to_string(serverZone)});
}

int VoiceSdk::Login(const std::string& userId, const std::string& password, const std::string& token) {
    return Answer("Login", {userId, password, token});
}

int VoiceSdk::Logout() {
    return Answer("Logout", {});
}

int VoiceSdk::StartAudioSpeech(std::uint64_t& requestId, bool translate) {
    const int code = Answer("StartAudioSpeech", {std::to_string(requestId), translate ? "true" : "false"});
    // The replacement comes after the call is recorded and whatever the code: with 5 passed in and
    // 9 set, the log shows "5" and the caller gets 9.
    if (hasReplacement_) requestId = replaceRequestId_;
    return code;
}

int VoiceSdk::StopAudioSpeech() {
    return Answer("StopAudioSpeech", {});
}

int VoiceSdk::CancleAudioMessage() {
    return Answer("CancleAudioMessage", {});
}

int VoiceSdk::DownloadFile(const std::string& url, const std::string& savePath) {
    return Answer("DownloadFile", {url, savePath});
}

std::string VoiceSdk::GetAudioCachePath() const {
    // Without a set folder, a base of "/tmp/app" gives "/tmp/app/voice/". Setting an empty folder
    // brings this default back.
    if (!cachePath_.empty()) return cachePath_;
    std::string base = Application::temporaryCachePath();
    if (!base.empty() && base.back() != '/') base += '/';
    return base + "voice/";
}

void VoiceSdk::SetAudioCachePath(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    cachePath_ = std::move(folder);
}

int VoiceSdk::StartPlayAudio(const std::string& path) {
    const int code = Answer("StartPlayAudio", {path});
    // Any other code, kNotSimulated included, leaves the playing state as it was.
    if (code == kSuccess) playing_ = true;
    return code;
}

int VoiceSdk::StopPlayAudio() {
    const int code = Answer("StopPlayAudio", {});
    if (code == kSuccess) playing_ = false;
    return code;
}

int VoiceSdk::SetVolume(float volume) {
    // The log holds std::to_string's six decimals, so 0.5 is recorded as "0.500000".
    const int code = Answer("SetVolume", {std::to_string(volume)});
    if (code == kSuccess) volume_ = volume;
    return code;
}

void VoiceSdk::SetHandler(const std::string& method, Handler handler) {
    // Replacing in place keeps one entry per name, so Answer can stop at the first match.
    for (auto& [name, h] : handlers_) {
        if (name == method) {
            h = std::move(handler);
            return;
        }
    }
    handlers_.emplace_back(method, std::move(handler));
}

void VoiceSdk::SetResult(const std::string& method, int code) {
    SetHandler(method, [code](const Call&) { return code; });
}

void VoiceSdk::Post(std::function<void(VoiceSdkListener&)> deliver, std::function<void()> before) {
    std::lock_guard lock(QueueLock());
    Queue().push_back(Queued{std::move(before), std::move(deliver)});
}

void VoiceSdk::PostLogin(int code, std::string userId) {
    Post([code, id = std::move(userId)](VoiceSdkListener& l) { l.OnLogin(code, id); });
}
void VoiceSdk::PostLogout() {
    Post([](VoiceSdkListener& l) { l.OnLogout(); });
}
void VoiceSdk::PostKickOff() {
    Post([](VoiceSdkListener& l) { l.OnKickOff(); });
}
void VoiceSdk::PostStopAudioSpeech(int code, std::uint64_t requestId, std::string url, int duration,
                                   std::int64_t fileSize, std::string localPath, std::string text) {
    // Everything is captured by copy, because delivery happens after this call has returned.
    Post([=](VoiceSdkListener& l) { l.OnStopAudioSpeechStatus(code, requestId, url, duration, fileSize, localPath, text); });
}
void VoiceSdk::PostRecordVolume(float level) {
    Post([level](VoiceSdkListener& l) { l.OnRecordVolume(level); });
}
void VoiceSdk::PostReceiveMessage(std::string fromUser, std::string content) {
    Post([=](VoiceSdkListener& l) { l.OnReceiveMessage(fromUser, content); });
}
void VoiceSdk::PostPlayCompletion(int code, std::string path) {
    // The flag is cleared ahead of the listeners, so they see IsPlaying() as false, and one that
    // starts the next clip from this notice does not have its new state wiped.
    Post([code, path](VoiceSdkListener& l) { l.OnPlayCompletion(code, path); }, [this] { playing_ = false; });
}
void VoiceSdk::PostDownloadFile(int code, std::string url, std::string savePath) {
    Post([=](VoiceSdkListener& l) { l.OnDownloadFile(code, url, savePath); });
}

void VoiceSdk::Pump() {
    std::deque<Queued> batch;
    {
        std::lock_guard lock(QueueLock());
        // The lock is held just for the swap, so a listener may post during delivery without
        // deadlock; its result waits for the next Pump.
        batch.swap(Queue());
    }
    for (auto& q : batch) {
        if (q.before) q.before();
        // Index walk: listeners may be added or removed (set to null) by a delivery.
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (VoiceSdkListener* l = listeners_[i]) q.deliver(*l);
    }
    // Removed slots are erased only here, once no walk depends on their positions.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
}

void VoiceSdk::Reset() {
    {
        std::lock_guard lock(QueueLock());
        Queue().clear();
    }
    listeners_.clear();
    calls_.clear();
    handlers_.clear();
    cachePath_.clear();
    playing_ = false;
    volume_ = 1.0f;
    replaceRequestId_ = 0;
    hasReplacement_ = false;
    InstallPump();
}

}  // namespace engine
