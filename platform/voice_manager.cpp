/*
 * Drives the voice SDK on behalf of the scripts: it logs in on demand, forwards record, download
 * and play requests, and turns the SDK's later results into callbacks. An operation asked for
 * while logged out is only remembered, and OnLogin replays it after a successful login. Playing
 * from a url takes two steps, a download first and the playback in OnDownloadFile. These paths
 * share _isLogin and the pending action with its two parameters, and InsideAudioCache checks file
 * paths before they are handed to the SDK.
 */
#include "platform/voice_manager.h"

#include <filesystem>

#include "engine/core/call_out.h"
#include "engine/log/log.h"

namespace QM {

using engine::Log;
using engine::VoiceSdk;

namespace {
// The code only picks the log level; the caller builds the whole line and so decides what may
// appear in the log.
void LogCode(int code, const std::string& line) {
    if (code == VoiceSdk::kSuccess) {
        Log::Info(line);
    } else {
        Log::Error(line);
    }
}
}  // namespace

engine::VoiceSdk& VoiceManager::Sdk() {
    if (!_instance) _instance = &VoiceSdk::Instance();
    return *_instance;
}

// The listener is registered before Init so that results reported from Init onwards have a
// receiver. A failed Init is logged and leaves the component registered.
void VoiceManager::Start() {
    _instance = &VoiceSdk::Instance();
    _instance->AddListener(this);
    const int code = _instance->Init(appKey, appSecret, serverZone);
    if (code != VoiceSdk::kSuccess) Log::Error("Voice Manager: Init, errorcode = " + std::to_string(code));
}

// The SDK was given a raw pointer to this object, so it must be taken back before the object goes
// away. If no SDK was ever fetched there is nothing to undo.
void VoiceManager::OnDestroy() {
    if (_instance) _instance->RemoveListener(this);
}

void VoiceManager::Login(PendingAction pendingAction, const std::string& strParam, bool boolParam) {
    if (_loginAccount.empty()) return;
    // The voice service signs players in with their account id; the token stays empty.
    const int code = Sdk().Login(_loginAccount, _loginAccount, "");
    // An account that is already logged in counts as accepted, which is why LogCode, with its
    // single success code, is not used here.
    const bool accepted = code == VoiceSdk::kSuccess || code == VoiceSdk::kAlreadyLogin;
    const std::string line = fmt::format("Voice Manager: login, errorcode = {0}", code);
    if (accepted) {
        Log::Info(line);
    } else {
        Log::Error(line);
    }
    // A refused login leaves the earlier pending operation untouched, while an accepted one
    // replaces it: PlayAudio followed by AudioSpeech leaves only AudioSpeech waiting.
    if (accepted) {
        _pendingAction = pendingAction;
        _strParam = strParam;
        _boolParam = boolParam;
    }
}

bool VoiceManager::CheckLogin(PendingAction pendingAction, const std::string& strParam, bool boolParam) {
    if (_isLogin) return true;
    Login(pendingAction, strParam, boolParam);
    return _isLogin;
}

bool VoiceManager::EnsureLogin(PendingAction action, const std::string& strParam, bool boolParam) {
    if (_isLogin) return true;
    Login(action, strParam, boolParam);
    // The SDK reports the outcome later through OnLogin, so right after Login this is normally
    // still false and the caller gives up for now.
    return _isLogin;
}

// Local state is cleared first and stays cleared whatever the SDK answers, so a later login does
// not replay an old operation. The account is kept, so the next operation logs in again.
bool VoiceManager::Logout() {
    _isLogin = false;
    _pendingAction = PendingAction::None;
    const int code = Sdk().Logout();
    LogCode(code, fmt::format("Voice Manager: logout, errorcode = {0}", code));
    return code == VoiceSdk::kSuccess;
}

bool VoiceManager::StartAudioSpeech(bool translate) {
    if (!EnsureLogin(PendingAction::AudioSpeech, "", translate)) return false;
    std::uniform_int_distribution<std::uint64_t> draw(0, 2147483646);
    // Each factor is at most 2147483646, so the product stays below 2^62 and cannot overflow the
    // 64-bit id.
    std::uint64_t requestId = draw(random_) * draw(random_);
    const int code = Sdk().StartAudioSpeech(requestId, translate);
    LogCode(code, fmt::format("Voice Manager: StarAudioSpeech, errorcode = {0}", code));
    return code == VoiceSdk::kSuccess;
}

bool VoiceManager::StopAudioSpeech() {
    // With None the login still starts, but nothing is replayed after it, and any operation that
    // was waiting is replaced.
    if (!EnsureLogin(PendingAction::None, "", false)) return false;
    const int code = Sdk().StopAudioSpeech();
    LogCode(code, fmt::format("Voice Manager: StopAudioSpeech, errorcode = {0}", code));
    return code == VoiceSdk::kSuccess;
}

bool VoiceManager::CancleAudioMessage() {
    if (!EnsureLogin(PendingAction::None, "", false)) return false;
    const int code = Sdk().CancleAudioMessage();
    LogCode(code, fmt::format("Voice Manager: CancleAudioMessage, errorcode = {0}", code));
    return code == VoiceSdk::kSuccess;
}

bool VoiceManager::PlayAudioByUrl(const std::string& url) {
    if (!EnsureLogin(PendingAction::PlayAudioByUrl, url, false)) return false;
    // The two strings are joined as they are, so the cache path must end in a separator:
    // "/data/audio" would give "/data/audiotalk.wav", which the next check refuses. Every download
    // uses this one file name.
    const std::string savePath = Sdk().GetAudioCachePath() + kTalkFileName;
    if (!InsideAudioCache(savePath)) {
        Log::Error("Voice Manager: PlayAudioByUrl, the audio cache folder is unusable: " + savePath);
        return false;
    }
    const int code = Sdk().DownloadFile(url, savePath);
    LogCode(code, fmt::format("Voice Manager: PlayAudioByUrl, errorcode = {0}, savePath = {1}", code, savePath));
    return code == VoiceSdk::kSuccess;
}

bool VoiceManager::StartPlayAudio(const std::string& path) {
    // A path from the scripts is checked before anything is sent or remembered.
    if (!InsideAudioCache(path)) {
        Log::Error("Voice Manager: StartPlayAudio, path outside the audio cache folder: " + path);
        return false;
    }
    if (!EnsureLogin(PendingAction::PlayAudio, path, false)) return false;
    const int code = Sdk().StartPlayAudio(path);
    LogCode(code, fmt::format("Voice Manager: StartPlayAudio, errorcode = {0}, path = {1}", code, path));
    return code == VoiceSdk::kSuccess;
}

bool VoiceManager::StopPlayAudio() {
    if (!EnsureLogin(PendingAction::None, "", false)) return false;
    const int code = Sdk().StopPlayAudio();
    LogCode(code, fmt::format("Voice Manager: StopPlayAudio, errorcode = {0}", code));
    return code == VoiceSdk::kSuccess;
}

bool VoiceManager::IsPlaying() {
    if (!EnsureLogin(PendingAction::None, "", false)) return false;
    return Sdk().IsPlaying();
}

void VoiceManager::SetVolume(float volume) {
    if (!EnsureLogin(PendingAction::None, "", false)) return;
    Sdk().SetVolume(volume);
}

// Both paths are made absolute, with links and dots resolved, before they are compared; the file
// itself need not exist yet. For the folder /data/audio, the file /data/audio/talk.wav becomes
// "talk.wav" and passes, while /data/audio2/x.wav becomes "../audio2/x.wav" and fails, though a
// plain prefix test would accept it.
bool VoiceManager::InsideAudioCache(const std::string& path) const {
    namespace fs = std::filesystem;
    const std::string cache = VoiceSdk::Instance().GetAudioCachePath();
    if (cache.empty() || path.empty()) return false;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::absolute(fs::path(cache), ec), ec);
    if (ec) return false;
    if (root.filename().empty()) root = root.parent_path();  // "a/b/" names the folder b
    const fs::path file = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
    if (ec) return false;
    const fs::path rel = file.lexically_relative(root);
    // An empty result means no relative path exists between the two, and "." is the cache folder
    // itself, not a file in it.
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

void VoiceManager::OnLogin(int code, const std::string& userId) {
    LogCode(code, "Voice Manager: OnLogin, errorcode = " + std::to_string(code) + " contact = " + userId);
    // The pending action is taken and cleared before anything runs, so it is replayed at most
    // once, and a failed login drops it.
    const PendingAction pending = _pendingAction;
    _pendingAction = PendingAction::None;
    if (code != VoiceSdk::kSuccess) {
        _isLogin = false;
        return;
    }
    // This must be set before the replay, or EnsureLogin would start another login instead of
    // letting the operation through.
    _isLogin = true;
    switch (pending) {
        case PendingAction::PlayAudio: StartPlayAudio(_strParam); break;
        case PendingAction::PlayAudioByUrl: PlayAudioByUrl(_strParam); break;
        case PendingAction::AudioSpeech: StartAudioSpeech(_boolParam); break;
        case PendingAction::None: break;
    }
}

void VoiceManager::OnLogout() {
    Log::Info("Voice Manager: OnLogout");
}

void VoiceManager::OnKickOff() {
    Log::Info("Voice Manager: OnKickOff");
}

void VoiceManager::OnStopAudioSpeechStatus(int code, std::uint64_t requestId, const std::string& downloadUrl,
                                           int duration, std::int64_t fileSize, const std::string& localPath,
                                           const std::string& text) {
    LogCode(code, fmt::format("Voice Manager: OnStopAudioSpeechStatus, errorcode = {0}, requestId = {1}, url = {2}, "
                              "duration = {3}, localPath = {4}, text = {5}, filesize = {6}",
                              code, requestId, downloadUrl, duration, localPath, text, fileSize));
    std::string path = localPath;
    if (!path.empty() && !InsideAudioCache(path)) {
        Log::Error("Voice Manager: OnStopAudioSpeechStatus, recording outside the audio cache folder: " + path);
        // Only the path is withheld; the callback below still runs and its result still follows
        // the SDK's code.
        path.clear();
    }
    engine::CallField(onStopAudioSpeech, code == VoiceSdk::kSuccess, std::to_string(requestId), downloadUrl, duration,
                      path, text);
}

void VoiceManager::OnRecordVolume(float level) {
    engine::CallField(onRecordVolumeChange, level);
}

void VoiceManager::OnPlayCompletion(int code, const std::string& path) {
    LogCode(code, fmt::format("Voice Manager : OnPlayCompletion, errorcode = {0}", code));
    engine::CallField(onPlayAudioEnd, code == VoiceSdk::kSuccess, path);
}

void VoiceManager::OnDownloadFile(int code, const std::string& url, const std::string& savePath) {
    LogCode(code, fmt::format("Voice Manager: download finished. errorcode={0}, savepath = {1}", code, savePath));
    // Played whatever the code, as the scripts expect the start notice after every download.
    if (InsideAudioCache(savePath)) {
        Sdk().StartPlayAudio(savePath);
    } else {
        Log::Error("Voice Manager: download finished outside the audio cache folder: " + savePath);
    }
    engine::CallField(onPlayAudioStart, url);
}

}  // namespace QM
