/*
 * Carries game operations to the publisher's SDK on the running activity and brings its answers
 * back. Outgoing operations test a login switch, then go through CallActivity, which turns
 * failures into log lines. Answers arrive as text: OnJavaMessage picks the handler by name,
 * ParseResult extracts the code, and the handler passes the code with the untouched text to the
 * callback field. Instance operations use the component's own switch, while the two download
 * reports are static and read the project configuration instead.
 */
#include "platform/sdk_manager.h"

#include <nlohmann/json.hpp>

#include "engine/core/call_out.h"
#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/device/image_picker.h"
#include "host/game_main_values.h"
#include "platform/device_services.h"
#include "platform/take_photo.h"
#include "platform/voice_manager.h"
#include "resources/download_manager.h"

namespace QM {
namespace {

// The download engine sits below this library and reports through hooks: route them here
// wherever the bridge is linked in.
const bool kDownloadReportsRouted = [] {
    // Each accessor returns a reference, so the assignment replaces the function stored behind it.
    // This runs during static initialisation, when neither a configuration nor a component can be
    // relied on; the routed functions test the configuration when they are called.
    ABTools::DownloadReports::OnGameResLoading() = &SdkManager::OnGameResLoading;
    ABTools::DownloadReports::OnGameResLoadError() = &SdkManager::OnGameResLoadError;
    return true;
}();

using engine::JavaValue;
using engine::Log;

// The pointer is tested first because no configuration may have been read yet. Asking anew on each
// call lets one read later switch the reports on.
bool SdkLoginConfigured() {
    const auto& cfg = GameMainValues::projectConfigData;
    return cfg && cfg->SdkLogin;
}

// The result code of a result text, or false (logged) when the text is not a JSON object with an
// integer "resultCode".
bool ParseResult(const char* handler, const std::string& text, nlohmann::json& out, int& code) {
    // With exceptions turned off, malformed text yields a discarded value instead of a throw, so
    // the next test covers both bad syntax and valid JSON that is no object, such as [4].
    out = nlohmann::json::parse(text, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        Log::Errorf("SdkManager: {} result is not a JSON object ({} bytes)", handler, text.size());
        return false;
    }
    auto it = out.find("resultCode");
    // The code must be a JSON integer: 4 passes, while "4" and 4.0 are refused.
    if (it == out.end() || !it->is_number_integer()) {
        Log::Errorf("SdkManager: {} result has no integer resultCode", handler);
        return false;
    }
    // Read wide first, then narrowed: 2147483648 would not fit an int and is dropped here rather
    // than turned into another code.
    std::int64_t c = it->get<std::int64_t>();
    if (c < INT32_MIN || c > INT32_MAX) {
        Log::Errorf("SdkManager: {} resultCode out of range", handler);
        return false;
    }
    code = static_cast<int>(c);
    return true;
}

// What of a result text the log may keep: its code only (the rest can hold login tokens and
// order data).
std::string Redacted(int code) {
    return fmt::format("{{\"resultCode\":{}}}", code);
}

// For log lines: a missing or null field gives an empty text, a string comes without its quotes,
// and other values come as JSON, so the number 12 gives 12.
std::string FieldText(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

void RegisterPlatformComponents() {
    engine::RegisterComponent<SdkManager>("QM.SdkManager");
    // The voice service's key and secret come with the scene, not with the source.
    engine::RegisterComponent<VoiceManager>("QM.VoiceManager")
        .Field("appKey", &VoiceManager::appKey)
        .Field("appSecret", &VoiceManager::appSecret)
        .Field("serverZone", &VoiceManager::serverZone);
    engine::RegisterComponent<ImagePicker>("QM.ImagePicker").Field("imagePicker", &ImagePicker::imagePicker);
    engine::RegisterComponent<TakePhoto>("QM.TakePhoto").Field("NowDistance", &TakePhoto::NowDistance);
}

// The activity lookup sits inside the try as well, so a failure there also ends as a log line.
// That line carries the method name and the error text, not the arguments.
void SdkManager::CallActivity(const char* method, std::vector<JavaValue> args) {
    try {
        auto activity =
            engine::JavaClass(engine::SimulatedActivity::kPlayerClass).GetStaticObject("currentActivity");
        if (!activity) {
            Log::Errorf("SdkManager: java call {} failed: no current activity", method);
            return;
        }
        activity->Call(method, std::move(args));
    } catch (const std::exception& e) {
        Log::Errorf("SdkManager: java call {} failed: {}", method, e.what());
    }
}

// ---- outgoing ---------------------------------------------------------------------------------

void SdkManager::Init() {
    if (!_enableSdkLogin) return;
    Log::Info("SdkManger Init");
    // These names tell the Java side where to send results; the two method names must match what
    // OnJavaMessage compares against. Without a game object the first goes out empty.
    std::string objectName = gameObject() ? gameObject()->name() : std::string();
    CallActivity("initSdk", {objectName, std::string("loginCallback"), std::string("payCallback")});
}

void SdkManager::Login(const std::string&) {
    if (!_enableSdkLogin) return;
    Log::Info("SdkManger Login");
    CallActivity("sdkLogin", {});
}

void SdkManager::Logout(const std::string&) {
    if (!_enableSdkLogin) return;
    Log::Info("SdkManger Logout");
    CallActivity("sdkLogout", {});
}

void SdkManager::Pay(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                     const std::string& roleName, float amount, const std::string& itemId,
                     const std::string& itemDesc, const std::string& currency,
                     const std::string& callbackInfo, const std::string& customParams) {
    if (!_enableSdkLogin) return;
    // The order's callback info and the custom parameters are payment payloads: not logged.
    Log::Infof(
        "SdkManger Pay: serverId = {}, serverName = {}, roleId = {}, roleName = {}, amount = {}, itemId = "
        "{}, "
        "itemDesc = {}, currency = {}, callbackInfo = [redacted], customParams = [redacted]",
        serverId, serverName, roleId, roleName, amount, itemId, itemDesc, currency);
    (void)customParams;
    // The Java method takes its arguments in another order than this one: amount follows itemDesc
    // instead of standing before itemId.
    CallActivity("paymentDefault",
                 {serverId, serverName, roleId, roleName, itemId, itemDesc, amount, currency, callbackInfo});
}

void SdkManager::SelectGameServer(const std::string& serverId, const std::string& serverName) {
    if (!_enableSdkLogin) return;
    Log::Infof("SdkManger SelectGameServer: serverId = {}, serverName = {}", serverId, serverName);
    CallActivity("selectGameServer", {serverId, serverName});
}

void SdkManager::CreateGameRole(const std::string& serverId, const std::string& serverName,
                                const std::string& roleId, const std::string& roleName,
                                const std::string& profession) {
    if (!_enableSdkLogin) return;
    Log::Infof("SdkManger CreateGameRole: serverId = {}, roleId = {}", serverId, roleId);
    CallActivity("createGameRole", {serverId, serverName, roleId, roleName, profession});
}

void SdkManager::RoleLevelUpgrade(const std::string& serverId, const std::string& serverName,
                                  const std::string& roleId, const std::string& roleName,
                                  const std::string& level) {
    if (!_enableSdkLogin) return;
    Log::Infof("SdkManger RoleLevelUpgrade: serverId = {}, roleId = {}, level = {}", serverId, roleId, level);
    CallActivity("roleLevelUpgrade", {serverId, serverName, roleId, roleName, level});
}

void SdkManager::RoleLevel(const std::string& profession, const std::string& serverId,
                           const std::string& serverName, const std::string& roleId,
                           const std::string& roleName, int level) {
    if (!_enableSdkLogin) return;
    Log::Infof("SdkManger RoleLevel: serverId = {}, roleId = {}, level = {}, profession = {}", serverId,
               roleId, level, profession);
    // Here profession leads and the level goes as a 32-bit integer, while roleLevelUpgrade takes
    // it as text. The cast fixes which kind of JavaValue is built.
    CallActivity("roleLevel",
                 {profession, serverId, serverName, roleId, roleName, static_cast<std::int32_t>(level)});
}

void SdkManager::RequestPermission(const std::string& permission, const std::string& desc) {
    if (!_enableSdkLogin) return;
    CallActivity("requestPermission", {permission, desc});
}

// Static, so there is no _enableSdkLogin to ask. The sizes stay 64-bit, which lets a download over
// 2 GiB be reported, and a successful progress report adds no log line here.
void SdkManager::OnGameResLoading(const std::string& resName, const std::string& resVersion,
                                  std::int64_t totalSize, std::int64_t currentSize, float speed) {
    if (!SdkLoginConfigured()) return;
    CallActivity("onGameResLoading", {resName, resVersion, totalSize, currentSize, speed});
}

void SdkManager::OnGameResLoadError(const std::string& error) {
    if (!SdkLoginConfigured()) return;
    CallActivity("onGameResLoadError", {error});
}

void SdkManager::Exit() {
    if (!_enableSdkLogin) return;
    Log::Info("SdkManger Exit");
}

void SdkManager::Update() {
    if (engine::Input::GetKeyUp(engine::KeyCode::Escape)) Exit();
}

// ---- incoming ---------------------------------------------------------------------------------

bool SdkManager::OnJavaMessage(std::string_view method, const std::string& text) {
    // Exact, case-sensitive match. True means the name is known, even when the handler then drops
    // its text; false tells the caller that no method here takes the message.
    if (method == "initCallback") {
        initCallback(text);
    } else if (method == "loginCallback") {
        loginCallback(text);
    } else if (method == "payCallback") {
        payCallback(text);
    } else if (method == "exitCallback") {
        exitCallback(text);
    } else if (method == "maintenanceCallback") {
        maintenanceCallback(text);
    } else {
        return false;
    }
    return true;
}

void SdkManager::initCallback(const std::string& result) {
    nlohmann::json j;
    int code = 0;
    if (!ParseResult("initCallback", result, j, code)) return;
    Log::Info("SdkManager: initCallback result:" + Redacted(code));
    if (code == Type_Init_Success) {
        // The data field is itself JSON packed in a string, so it is parsed a second time; a plain
        // nested object is refused. On either bad form the method returns early, and
        // onInitCallback is not called for that success.
        auto it = j.find("data");
        if (it == j.end() || !it->is_string()) {
            Log::Error("SdkManager: init success without a data text");
            return;
        }
        nlohmann::json data = nlohmann::json::parse(it->get<std::string>(), nullptr, false);
        if (data.is_discarded() || !data.is_object()) {
            Log::Error("SdkManager: init data is not a JSON object");
            return;
        }
        Log::Info("SdkManager: init success:" + data.dump());
        Log::Info("SdkManager: channel=" + FieldText(data, "channel") +
                  " biChannel=" + FieldText(data, "biChannel"));
    } else {
        // Every code other than Type_Init_Success lands here, yet the callback below still gets it
        // and can tell the cases apart.
        Log::Info("SdkManager: init fail");
    }
    engine::CallField(onInitCallback, code, result);
}

void SdkManager::loginCallback(const std::string& result) {
    nlohmann::json j;
    int code = 0;
    if (!ParseResult("loginCallback", result, j, code)) return;
    Log::Info("SdkManager: loginCallback result:" + Redacted(code));
    // Set before the callback so that a listener asking IsLogin sees the new state. Any accepted
    // code but 4 clears the flag, among them 3 and 5 (Type_Logout); a dropped text leaves it as it
    // was.
    _isLogin = code == Type_Login_Success;
    engine::CallField(onLoginCallback, code, result);
}

void SdkManager::payCallback(const std::string& result) {
    nlohmann::json j;
    int code = 0;
    if (!ParseResult("payCallback", result, j, code)) return;
    Log::Info("SdkManager: payCallback result:" + Redacted(code));
    Log::Info(code == Type_Pay_Success ? "SdkManager: pay success" : "SdkManager: pay fail");
    engine::CallField(onPayCallback, code, result);
}

void SdkManager::exitCallback(const std::string& result) {
    nlohmann::json j;
    int code = 0;
    if (!ParseResult("exitCallback", result, j, code)) return;
    Log::Info("SdkManager: exitCallback result:" + Redacted(code));
    Log::Info(code == Type_Exit_Channel ? "SdkManager: onChannelExit" : "SdkManager: onGameExit");
    engine::CallField(onExitCallback, code, result);
}

void SdkManager::maintenanceCallback(const std::string& msg) {
    // Unlike the other results this text is neither parsed nor checked: it goes to the callback as
    // received, empty or not, and the log notes just the event.
    Log::Info("SdkManager: maintenace callback");
    engine::CallField(onMaintenanceCallback, msg);
}

}  // namespace QM
