#pragma once
// VoiceManager: the component through which the scripts record, send and play short voice
// messages over the voice SDK (engine/device/voice_sdk.h). It initialises the SDK when it
// starts, logs the player in on demand, keeps at most one operation waiting for the login to
// finish and turns the SDK's results into four callbacks.
//
// Contract (main thread only; the SDK's results arrive on it from the SDK's per-frame pump):
//   1. Without an account (SetLoginAccount) every operation returns false and nothing reaches
//      the SDK.
//   2. An operation made while logged out starts a login and returns false; once the SDK
//      reports a successful login the pending operation (the latest one asked for) runs.
//   3. Audio files are read and written only inside the SDK's audio cache folder: a path from
//      the scripts or the SDK that leads outside it is refused with a log line.
//   4. The application key and secret (settings, never in source) and login tokens never reach
//      the log.
//   5. Callbacks are raised only when set; SDK failures are non-zero codes, logged and
//      answered as false, never raised to the scripts.

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "engine/core/component.h"
#include "engine/device/voice_sdk.h"

namespace QM {

class VoiceManager final : public engine::Component, private engine::VoiceSdkListener {
  public:
    enum class PendingAction : std::int32_t { None = 0, AudioSpeech = 1, PlayAudioByUrl = 2, PlayAudio = 3 };

    using OnStopAudioSpeech = std::function<void(bool result, const std::string& requestId,
                                                 const std::string& downloadUrl, int duration,
                                                 const std::string& localPath, const std::string& text)>;
    using OnPlayAudioStart = std::function<void(const std::string& url)>;
    using OnPlayAudioEnd = std::function<void(bool isCompletion, const std::string& path)>;
    using OnRecordVolumeChangeDelegate = std::function<void(float volume)>;

    OnStopAudioSpeech onStopAudioSpeech;
    OnPlayAudioStart onPlayAudioStart;
    OnPlayAudioEnd onPlayAudioEnd;
    OnRecordVolumeChangeDelegate onRecordVolumeChange;

    // Settings (from the scene or the start-up's configuration, not from source).
    std::string appKey;
    std::string appSecret;
    int serverZone = 1;

    static constexpr const char* kTalkFileName = "talk.wav";

    void Start() override;
    void OnDestroy() override;

    void SetLoginAccount(const std::string& account) { _loginAccount = account; }
    void Login(PendingAction pendingAction, const std::string& strParam, bool boolParam);
    bool CheckLogin(PendingAction pendingAction) { return CheckLogin(pendingAction, "", false); }
    bool CheckLogin(PendingAction pendingAction, const std::string& strParam) {
        return CheckLogin(pendingAction, strParam, false);
    }
    bool CheckLogin(PendingAction pendingAction, const std::string& strParam, bool boolParam);
    bool Logout();
    bool StartAudioSpeech(bool translate);
    bool StopAudioSpeech();
    bool CancleAudioMessage();
    bool PlayAudioByUrl(const std::string& url);
    bool StartPlayAudio(const std::string& path);
    bool StopPlayAudio();
    bool IsPlaying();
    void SetVolume(float volume);

    bool isLogin() const { return _isLogin; }
    PendingAction pendingAction() const { return _pendingAction; }

  private:
    // VoiceSdkListener
    void OnLogin(int code, const std::string& userId) override;
    void OnLogout() override;
    void OnKickOff() override;
    void OnStopAudioSpeechStatus(int code, std::uint64_t requestId, const std::string& downloadUrl, int duration,
                                 std::int64_t fileSize, const std::string& localPath, const std::string& text) override;
    void OnRecordVolume(float level) override;
    void OnPlayCompletion(int code, const std::string& path) override;
    void OnDownloadFile(int code, const std::string& url, const std::string& savePath) override;

    // True when logged in; otherwise starts a login for this operation.
    bool EnsureLogin(PendingAction action, const std::string& strParam, bool boolParam);
    // True when path names a file inside the SDK's audio cache folder.
    bool InsideAudioCache(const std::string& path) const;
    engine::VoiceSdk& Sdk();

    engine::VoiceSdk* _instance = nullptr;
    std::string _loginAccount;
    bool _isLogin = false;
    PendingAction _pendingAction = PendingAction::None;
    std::string _strParam;
    bool _boolParam = false;
    std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace QM
