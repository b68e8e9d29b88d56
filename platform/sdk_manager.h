#pragma once
// SdkManager: the component on the application's main object through which the game reaches the
// publisher's login and payment SDK. Outgoing operations call methods of the running activity by
// name (the engine player's "currentActivity", fetched for every call); results come back as text
// messages to this component's methods "initCallback", "loginCallback", "payCallback",
// "exitCallback" and "maintenanceCallback".
//
// Contract (main thread only):
//   1. Instance operations that call Java do nothing (no call, no log) while EnableSdkLogin is
//      false; the two static reporting operations test the project configuration's SdkLogin
//      (GameMainValues::projectConfigData; none read counts as false).
//   2. A failing Java call is caught and logged here; it never reaches the caller.
//   3. Logs carry result codes and the fields needed to follow a session, never login tokens or
//      payment payloads (callback info, custom parameters, whole result texts).
//   4. A result text that is not a JSON object with an integer "resultCode" is logged and dropped
//      before any callback.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/device/java_bridge.h"

namespace QM {

class SdkManager : public engine::Component, public engine::JavaMessageReceiver {
  public:
    static constexpr int Type_Init_Fail = 1;
    static constexpr int Type_Init_Success = 2;
    static constexpr int Type_Login_Fail = 3;
    static constexpr int Type_Login_Success = 4;
    static constexpr int Type_Logout = 5;
    static constexpr int Type_Pay_Fail = 6;
    static constexpr int Type_Pay_Success = 7;
    static constexpr int Type_Exit_Channel = 8;
    static constexpr int Type_Exit_Game = 9;
    static constexpr int Type_GetServers_Success = 10;
    static constexpr int Type_GetServers_Fail = 11;
    static constexpr int Type_SelectServer_Success = 12;
    static constexpr int Type_SelectServer_Fail = 13;
    static constexpr int Type_SendBI_Result = 14;
    static constexpr int Type_Maintenace = 15;

    static constexpr const char* ACTION_ENTER_SERVER = "1";
    static constexpr const char* ACTION_LEVEL_UP = "2";
    static constexpr const char* ACTION_CREATE_ROLE = "3";
    static constexpr const char* ACTION = "ACTION";
    static constexpr const char* PHYLUM = "PHYLUM";
    static constexpr const char* CLASSFIELD = "CLASSFIELD";
    static constexpr const char* ROLE_ID = "ROLE_ID";
    static constexpr const char* ROLE_NAME = "ROLE_NAME";
    static constexpr const char* ROLE_LEVEL = "ROLE_LEVEL";
    static constexpr const char* ZONE_ID = "ZONE_ID";
    static constexpr const char* ZONE_NAME = "ZONE_NAME";
    static constexpr const char* BALANCE = "BALANCE";
    static constexpr const char* VIP = "VIP";
    static constexpr const char* PARTYNAME = "PARTY_NAME";
    static constexpr const char* APP_VERSION = "app_version";
    static constexpr const char* APP_RES_VERSION = "app_res_version";

    using ResultCallback = std::function<void(int resultCode, const std::string& result)>;
    using TextCallback = std::function<void(const std::string& msg)>;

    ResultCallback onInitCallback;
    ResultCallback onLoginCallback;
    ResultCallback onPayCallback;
    ResultCallback onExitCallback;
    TextCallback onMaintenanceCallback;

    bool EnableSdkLogin() const { return _enableSdkLogin; }
    void SetEnableSdkLogin(bool v) { _enableSdkLogin = v; }
    bool IsLogin() const { return _isLogin; }

    // Outgoing (Java method in brackets).
    void Init();                                   // "initSdk"(object name, "loginCallback", "payCallback")
    void Login(const std::string& customParams);   // "sdkLogin"()
    void Logout(const std::string& customParams);  // "sdkLogout"()
    void Pay(const std::string& serverId, const std::string& serverName, const std::string& roleId,
             const std::string& roleName, float amount, const std::string& itemId,
             const std::string& itemDesc, const std::string& currency, const std::string& callbackInfo,
             const std::string& customParams);
    void SelectGameServer(const std::string& serverId, const std::string& serverName);
    void CreateGameRole(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                        const std::string& roleName, const std::string& profession);
    void RoleLevelUpgrade(const std::string& serverId, const std::string& serverName,
                          const std::string& roleId, const std::string& roleName, const std::string& level);
    void RoleLevel(const std::string& profession, const std::string& serverId, const std::string& serverName,
                   const std::string& roleId, const std::string& roleName, int level);
    void RequestPermission(const std::string& permission, const std::string& desc);
    static void OnGameResLoading(const std::string& resName, const std::string& resVersion,
                                 std::int64_t totalSize, std::int64_t currentSize, float speed);
    static void OnGameResLoadError(const std::string& error);
    void Exit();
    void SetExtData(const std::string&) {}
    // An empty hook; virtual so that start-up tests can watch the order of the reports.
    virtual void SetData(const std::string&, const std::string&, const std::string&) {}
    void ReleaseResource() {}
    static std::string GetSDKName() { return "ORVA"; }

    // Incoming results (the Java side's messages).
    void initCallback(const std::string& result);
    void loginCallback(const std::string& result);
    void payCallback(const std::string& result);
    void exitCallback(const std::string& result);
    void maintenanceCallback(const std::string& msg);
    bool OnJavaMessage(std::string_view method, const std::string& text) override;

    void Update() override;

  private:
    // Calls an activity method; failures are logged, never thrown.
    static void CallActivity(const char* method, std::vector<engine::JavaValue> args);

    bool _enableSdkLogin = false;
    bool _isLogin = false;
};

// Registers the folder's component types by full name ("QM.SdkManager") for templates.
void RegisterPlatformComponents();

}  // namespace QM
