// Wrappers of the platform services: the publisher SDK bridge and the texture-format check.

#include "platform/sdk_manager.h"
#include "resources/device_check_astc.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/callback_member.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
// An instance member for the scripts, a static one in the host.
std::string GetSDKName(SdkManager*) {
    // The instance parameter is unnamed because it is never used: its only purpose is to give the
    // function the receiver that Extension binds. The name returned is therefore the same
    // whichever manager object a script calls it on.
    return SdkManager::GetSDKName();
}
}  // namespace

// Scripts start work through methods such as Init, Login and Pay, and take results through the
// callback members bound at the end of the chain. The ACTION, ROLE, ZONE and Type_ entries expose
// the host's own members, so scripts can refer to them by name instead of repeating their values.
void Lua_QM_SdkManager::reg(lua_State* L) {
    using S = SdkManager;
    // The quoted names are what scripts look up, so they have to stay exactly as spelled,
    // Type_Maintenace included; correcting a string here would break each script that uses the
    // present spelling. IsLogin is read-only, while EnableSdkLogin is written through its setter.
    // Each Callback line joins a host member to its own script callback type, and a change to that
    // member's signature needs a matching change in the adapter type.
    Class<S>(L, "QM.SdkManager")
        .Base<engine::Component>()
        .Method<&S::OnGameResLoading>("OnGameResLoading")
        .Method<&S::OnGameResLoadError>("OnGameResLoadError")
        .Extension<&GetSDKName>("GetSDKName")
        .Method<&S::Init>("Init")
        .Method<&S::Login>("Login")
        .Method<&S::Pay>("Pay")
        .Method<&S::Logout>("Logout")
        .Method<&S::Exit>("Exit")
        .Method<&S::SelectGameServer>("SelectGameServer")
        .Method<&S::CreateGameRole>("CreateGameRole")
        .Method<&S::RoleLevelUpgrade>("RoleLevelUpgrade")
        .Method<&S::RoleLevel>("RoleLevel")
        .Method<&S::RequestPermission>("RequestPermission")
        .Method<&S::SetExtData>("SetExtData")
        .Method<&S::SetData>("SetData")
        .Method<&S::ReleaseResource>("ReleaseResource")
        .ReadOnly<&S::IsLogin>("IsLogin")
        .Property<&S::EnableSdkLogin, &S::SetEnableSdkLogin>("EnableSdkLogin")
        .Property<&S::ACTION_ENTER_SERVER>("ACTION_ENTER_SERVER")
        .Property<&S::ACTION_LEVEL_UP>("ACTION_LEVEL_UP")
        .Property<&S::ACTION_CREATE_ROLE>("ACTION_CREATE_ROLE")
        .Property<&S::ACTION>("ACTION")
        .Property<&S::PHYLUM>("PHYLUM")
        .Property<&S::CLASSFIELD>("CLASSFIELD")
        .Property<&S::ROLE_ID>("ROLE_ID")
        .Property<&S::ROLE_NAME>("ROLE_NAME")
        .Property<&S::ROLE_LEVEL>("ROLE_LEVEL")
        .Property<&S::ZONE_ID>("ZONE_ID")
        .Property<&S::ZONE_NAME>("ZONE_NAME")
        .Property<&S::BALANCE>("BALANCE")
        .Property<&S::VIP>("VIP")
        .Property<&S::PARTYNAME>("PARTYNAME")
        .Property<&S::APP_VERSION>("APP_VERSION")
        .Property<&S::APP_RES_VERSION>("APP_RES_VERSION")
        .Property<&S::Type_Init_Fail>("Type_Init_Fail")
        .Property<&S::Type_Init_Success>("Type_Init_Success")
        .Property<&S::Type_Login_Fail>("Type_Login_Fail")
        .Property<&S::Type_Login_Success>("Type_Login_Success")
        .Property<&S::Type_Logout>("Type_Logout")
        .Property<&S::Type_Pay_Fail>("Type_Pay_Fail")
        .Property<&S::Type_Pay_Success>("Type_Pay_Success")
        .Property<&S::Type_Exit_Channel>("Type_Exit_Channel")
        .Property<&S::Type_Exit_Game>("Type_Exit_Game")
        .Property<&S::Type_GetServers_Success>("Type_GetServers_Success")
        .Property<&S::Type_GetServers_Fail>("Type_GetServers_Fail")
        .Property<&S::Type_SelectServer_Success>("Type_SelectServer_Success")
        .Property<&S::Type_SelectServer_Fail>("Type_SelectServer_Fail")
        .Property<&S::Type_SendBI_Result>("Type_SendBI_Result")
        .Property<&S::Type_Maintenace>("Type_Maintenace")
        .Callback<&S::onInitCallback, Custom::SdkManager_OnInitCallback>("onInitCallback")
        .Callback<&S::onLoginCallback, Custom::SdkManager_OnLoginCallback>("onLoginCallback")
        .Callback<&S::onPayCallback, Custom::SdkManager_OnPayCallback>("onPayCallback")
        .Callback<&S::onMaintenanceCallback, Custom::SdkManager_OnMaintenanceCallback>("onMaintenanceCallback")
        .Callback<&S::onExitCallback, Custom::SdkManager_OnExitCallback>("onExitCallback")
        .Finish();
}

// Creatable from scripts through the default constructor. Both methods bind directly to the host
// class with no adapter, so a change to their parameters or return types changes what scripts must
// pass and receive.
void Lua_QM_DeviceCheckASTC::reg(lua_State* L) {
    Class<DeviceCheckASTC>(L, "QM.DeviceCheckASTC")
        .Ctor<>()
        .Method<&DeviceCheckASTC::CheckCanUseASTC>("CheckCanUseASTC")
        .Method<&DeviceCheckASTC::SetForceUsingSDDeviceList>("SetForceUsingSDDeviceList")
        .Finish();
}

}  // namespace QM::Lua
