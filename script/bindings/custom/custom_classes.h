/*
 * Declares one stateless struct per class shown to Lua, each with a single static reg that takes
 * the Lua state. The wrapper source files define those functions, and each one builds the
 * script-side type through a chained declaration such as Class, naming its base, methods,
 * properties and callbacks. The structs carry no data and are not meant to be instantiated; they
 * only give each registration a distinct name that a list can refer to. This header pulls in only
 * the Lua headers, so including it does not bring in the host classes being wrapped.
 */
#pragma once
// Wrappers of the system's own classes (the own list, BindCustom), one reg per class.

#include <lua.hpp>

namespace QM::Lua {

// Lua_Game, for example, becomes a struct with one declared reg, which host_wrappers.cpp defines
// as Lua_Game::reg. The closing semicolon is part of the macro, so the uses below carry none. A
// name added here without a matching definition still compiles, and fails at link time once
// something refers to its reg.
#define QM_LUA_WRAPPER(Name)           \
    struct Name {                      \
        static void reg(lua_State* L); \
    };

// Application host and core services.
QM_LUA_WRAPPER(Lua_QM_Setting)
QM_LUA_WRAPPER(Lua_QM_ObjectsPooler)
QM_LUA_WRAPPER(Lua_Game)
QM_LUA_WRAPPER(Lua_QM_PoolObject)
QM_LUA_WRAPPER(Lua_QM_PostUpdateBehaviour)
QM_LUA_WRAPPER(Lua_QM_PreUpdateBehaviour)
QM_LUA_WRAPPER(Lua_QM_UpdateBehaviousMgr)
QM_LUA_WRAPPER(Lua_QM_CodeManager)
QM_LUA_WRAPPER(Lua_QM_Utils)
QM_LUA_WRAPPER(Lua_QM_ProjectConfigData)
// Resources and hot update.
QM_LUA_WRAPPER(Lua_QM_DeviceCheckASTC)
QM_LUA_WRAPPER(Lua_QM_ABTools_AssetBundleManager)
QM_LUA_WRAPPER(Lua_QM_ABTools_DlcManager)
QM_LUA_WRAPPER(Lua_QM_ABTools_ResourcesManager)
// Network client and platform services.
QM_LUA_WRAPPER(Lua_QM_Net_Error)
QM_LUA_WRAPPER(Lua_QM_Net_ClientSocketManager)
QM_LUA_WRAPPER(Lua_QM_Net_ClientSocket)
QM_LUA_WRAPPER(Lua_QM_NetworkDispatcher)
QM_LUA_WRAPPER(Lua_QM_SdkManager)

// Actions and easing.
QM_LUA_WRAPPER(Lua_QM_Easing)
QM_LUA_WRAPPER(Lua_olvex_ActionBezierAbs)
QM_LUA_WRAPPER(Lua_olvex_ActionDelay)
QM_LUA_WRAPPER(Lua_olvex_ActionFadeBy)
QM_LUA_WRAPPER(Lua_olvex_ActionFadeTo)
QM_LUA_WRAPPER(Lua_olvex_ActionFadeIn)
QM_LUA_WRAPPER(Lua_olvex_ActionFadeOut)
QM_LUA_WRAPPER(Lua_olvex_MoveMethod)
QM_LUA_WRAPPER(Lua_olvex_ActionMoveBy)
QM_LUA_WRAPPER(Lua_olvex_ActionMoveTo)
QM_LUA_WRAPPER(Lua_olvex_ActionParallel)
QM_LUA_WRAPPER(Lua_olvex_ActionRotateBy)
QM_LUA_WRAPPER(Lua_olvex_ActionRotateTo)
QM_LUA_WRAPPER(Lua_olvex_ActionScaleBy)
QM_LUA_WRAPPER(Lua_olvex_ActionScaleTo)
QM_LUA_WRAPPER(Lua_olvex_ActionSendMessage)
QM_LUA_WRAPPER(Lua_olvex_ActionSequence)
QM_LUA_WRAPPER(Lua_olvex_ActionTintBy)
QM_LUA_WRAPPER(Lua_olvex_ActionTintTo)
QM_LUA_WRAPPER(Lua_olvex_ActionUpdateBetween)
// Characters, movement and input.
QM_LUA_WRAPPER(Lua_QM_PositionStabilizerParameter)
QM_LUA_WRAPPER(Lua_QM_PositionStabilizer)
QM_LUA_WRAPPER(Lua_QM_PositionSyncMgr)
QM_LUA_WRAPPER(Lua_QM_HeroInputController)
QM_LUA_WRAPPER(Lua_QM_HeroInputController_OnJoystickMoveStartHandler)
QM_LUA_WRAPPER(Lua_QM_HeroInputController_OnJoystickMoveEndHandler)
QM_LUA_WRAPPER(Lua_QM_HeroInputController_OnClickMountHandler)
QM_LUA_WRAPPER(Lua_QM_JumpParameters)
QM_LUA_WRAPPER(Lua_QM_LookOnModelController)
QM_LUA_WRAPPER(Lua_QM_MovingStatusChangeData)
QM_LUA_WRAPPER(Lua_QM_MoveController)
QM_LUA_WRAPPER(Lua_QM_MoveControllerWithAgent)
QM_LUA_WRAPPER(Lua_QM_PlayerController)
QM_LUA_WRAPPER(Lua_QM_PlayFightJoystick)
QM_LUA_WRAPPER(Lua_QM_PlayFightJoystickController)
QM_LUA_WRAPPER(Lua_QM_AnimExtension)
QM_LUA_WRAPPER(Lua_QM_LandingIndicator)
QM_LUA_WRAPPER(Lua_QM_LineLink)
QM_LUA_WRAPPER(Lua_QM_MoveTowardsTarget)
QM_LUA_WRAPPER(Lua_QM_NestedPrefab)
// Class-library entries.
QM_LUA_WRAPPER(Lua_Clipboard)
QM_LUA_WRAPPER(Lua_ListInt)
QM_LUA_WRAPPER(Lua_DictIntStr)

#undef QM_LUA_WRAPPER

}  // namespace QM::Lua
