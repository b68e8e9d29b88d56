#pragma once
// The voice and instant-messaging SDK, as the stand-in platform gives it: one instance whose
// operations answer with an error code (0 success) and whose results reach the registered
// listeners later, on the main thread, from the SDK's own per-frame pump.
//
// Thread safety: operations, listener registration and the simulation's set-up run on the main
// thread. The Post* results may come from any thread; they are queued and delivered at the start
// of the next frame (or by Pump), in the order posted.
// Invariants:
//   1. Every operation is recorded (method and arguments as text) before it is answered.
//   2. The simulated side never invents answers: an operation returns what the handler set for
//      it returns, or kNotSimulated when none is set. Results arrive only when posted.
//   3. A listener removed (or never added) receives nothing; removing one inside a delivery is
//      safe.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Results of the SDK; every notice has an empty default, so a listener takes only what it uses.
class VoiceSdkListener {
  public:
    virtual ~VoiceSdkListener() = default;
    // Login listener.
    virtual void OnLogin(int /*code*/, const std::string& /*userId*/) {}
    virtual void OnLogout() {}
    virtual void OnKickOff() {}
    // Message listener.
    virtual void OnStopAudioSpeechStatus(int /*code*/, std::uint64_t /*requestId*/, const std::string& /*downloadUrl*/,
                                         int /*duration*/, std::int64_t /*fileSize*/,
                                         const std::string& /*localPath*/, const std::string& /*text*/) {}
    virtual void OnRecordVolume(float /*level*/) {}
    virtual void OnReceiveMessage(const std::string& /*fromUser*/, const std::string& /*content*/) {}
    // Audio playback listener.
    virtual void OnPlayCompletion(int /*code*/, const std::string& /*path*/) {}
    // Download listener.
    virtual void OnDownloadFile(int /*code*/, const std::string& /*url*/, const std::string& /*savePath*/) {}
};

class VoiceSdk {
  public:
    static constexpr int kSuccess = 0;
    static constexpr int kAlreadyLogin = 7;
    // The answer of an operation the simulation has no handler for.
    static constexpr int kNotSimulated = -1;

    struct Call {
        std::string method;
        std::vector<std::string> args;
    };
    using Handler = std::function<int(const Call&)>;

    static VoiceSdk& Instance();

    void AddListener(VoiceSdkListener* listener);
    void RemoveListener(VoiceSdkListener* listener);

    int Init(const std::string& appKey, const std::string& appSecret, int serverZone);
    int Login(const std::string& userId, const std::string& password, const std::string& token);
    int Logout();
    // requestId is in and out: the caller's number, which the SDK may replace.
    int StartAudioSpeech(std::uint64_t& requestId, bool translate);
    int StopAudioSpeech();
    int CancleAudioMessage();
    int DownloadFile(const std::string& url, const std::string& savePath);
    // The folder the SDK keeps its audio files in, ending with "/".
    std::string GetAudioCachePath() const;
    int StartPlayAudio(const std::string& path);
    int StopPlayAudio();
    // True between a successful StartPlayAudio and the end of that playback (a successful
    // StopPlayAudio or a posted completion).
    bool IsPlaying() const { return playing_; }
    int SetVolume(float volume);

    // ---- the simulation (tests and the demo) ----
    // The answer of one operation by its method name ("Login", "StartPlayAudio", ...).
    void SetHandler(const std::string& method, Handler handler);
    // Answers this code from now on.
    void SetResult(const std::string& method, int code);
    // The request number StartAudioSpeech hands back (none: the caller's stays).
    void ReplaceRequestId(std::uint64_t id) { replaceRequestId_ = id, hasReplacement_ = true; }
    void SetAudioCachePath(std::string folder);
    float volume() const { return volume_; }
    const std::vector<Call>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    void PostLogin(int code, std::string userId);
    void PostLogout();
    void PostKickOff();
    void PostStopAudioSpeech(int code, std::uint64_t requestId, std::string url, int duration, std::int64_t fileSize,
                             std::string localPath, std::string text);
    void PostRecordVolume(float level);
    void PostReceiveMessage(std::string fromUser, std::string content);
    void PostPlayCompletion(int code, std::string path);
    void PostDownloadFile(int code, std::string url, std::string savePath);

    // Delivers the queued results now (the frame loop does so at each frame's start).
    void Pump();
    // Back to the start: no listeners, handlers, calls or queued results.
    void Reset();

  private:
    VoiceSdk() = default;
    int Answer(std::string method, std::vector<std::string> args);
    void Post(std::function<void(VoiceSdkListener&)> deliver, std::function<void()> before = {});

    std::vector<VoiceSdkListener*> listeners_;
    std::vector<Call> calls_;
    std::vector<std::pair<std::string, Handler>> handlers_;
    std::string cachePath_;
    bool playing_ = false;
    float volume_ = 1.0f;
    std::uint64_t replaceRequestId_ = 0;
    bool hasReplacement_ = false;
};

}  // namespace engine
