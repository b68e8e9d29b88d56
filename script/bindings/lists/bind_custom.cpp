// BindCustom: the system's own classes, in the order of the own list. An entry whose class does
// not exist yet is left out; the ones present keep their relative order.

#include "script/bindings/bind_lists.h"
#include "script/bindings/custom/custom_classes.h"

namespace QM::Lua {

// Lists the classes in a fixed table and lets BuildList turn it into the registration list. Both
// arrays are function statics, built on the first call and reused by later ones.
RegActionList BindCustom::GetBindList() {
    // The array's length is deduced from the entries, so adding one needs no count, but the macros
    // must all produce the same type. A trailing number is a place in the own list, not an index
    // here: Lua_QM_Net_Error is 16 there but has index 8 in this array. Numbers may jump, as from
    // 3 to 7, where classes are left out. A new entry goes where its number falls, so 160 would
    // stand between Lua_olvex_ActionUpdateBetween (159) and Lua_Clipboard (162).
    static const std::array kEntries = {
        QM_REG_ENTRY(Lua_QM_Easing),                      // 2
        QM_REG_ENTRY(Lua_QM_Setting),                     // 3
        QM_REG_ENTRY(Lua_QM_ObjectsPooler),               // 7
        QM_REG_ENTRY(Lua_QM_PositionStabilizerParameter),
        QM_REG_ENTRY(Lua_QM_PositionStabilizer),
        QM_REG_ENTRY(Lua_QM_PositionSyncMgr),
        QM_REG_ENTRY(Lua_Game),                           // 14
        QM_REG_HOST_ENTRY(Lua_QM_GameMain),               // 15
        QM_REG_ENTRY(Lua_QM_Net_Error),                   // 16
        QM_REG_ENTRY(Lua_QM_Net_ClientSocketManager),     // 17
        QM_REG_ENTRY(Lua_QM_Net_ClientSocket),            // 18
        QM_REG_ENTRY(Lua_QM_NetworkDispatcher),           // 19
        QM_REG_ENTRY(Lua_QM_HeroInputController),
        QM_REG_ENTRY(Lua_QM_HeroInputController_OnJoystickMoveStartHandler),
        QM_REG_ENTRY(Lua_QM_HeroInputController_OnJoystickMoveEndHandler),
        QM_REG_ENTRY(Lua_QM_HeroInputController_OnClickMountHandler),
        QM_REG_ENTRY(Lua_QM_JumpParameters),
        QM_REG_ENTRY(Lua_QM_LookOnModelController),
        QM_REG_ENTRY(Lua_QM_MovingStatusChangeData),
        QM_REG_ENTRY(Lua_QM_MoveController),
        QM_REG_ENTRY(Lua_QM_MoveControllerWithAgent),
        QM_REG_ENTRY(Lua_QM_PlayerController),
        QM_REG_ENTRY(Lua_QM_PlayFightJoystick),
        QM_REG_ENTRY(Lua_QM_PlayFightJoystickController),
        QM_REG_ENTRY(Lua_QM_AnimExtension),
        QM_REG_ENTRY(Lua_QM_LandingIndicator),
        QM_REG_ENTRY(Lua_QM_LineLink),
        QM_REG_ENTRY(Lua_QM_MoveTowardsTarget),
        QM_REG_ENTRY(Lua_QM_PoolObject),                  // 77
        QM_REG_ENTRY(Lua_QM_NestedPrefab),
        QM_REG_ENTRY(Lua_QM_PostUpdateBehaviour),         // 127
        QM_REG_ENTRY(Lua_QM_PreUpdateBehaviour),          // 128
        QM_REG_ENTRY(Lua_QM_UpdateBehaviousMgr),          // 129
        QM_REG_ENTRY(Lua_QM_CodeManager),                 // 130
        QM_REG_ENTRY(Lua_QM_DeviceCheckASTC),             // 131
        QM_REG_ENTRY(Lua_QM_SdkManager),                  // 133
        QM_REG_ENTRY(Lua_QM_Utils),                       // 135
        QM_REG_ENTRY(Lua_QM_ABTools_AssetBundleManager),  // 137
        QM_REG_ENTRY(Lua_QM_ProjectConfigData),           // 138
        QM_REG_ENTRY(Lua_QM_ABTools_DlcManager),          // 139
        QM_REG_ENTRY(Lua_QM_ABTools_ResourcesManager),    // 140
        QM_REG_ENTRY(Lua_olvex_ActionBezierAbs),          // 141
        QM_REG_ENTRY(Lua_olvex_ActionDelay),              // 142
        QM_REG_ENTRY(Lua_olvex_ActionFadeBy),             // 143
        QM_REG_ENTRY(Lua_olvex_ActionFadeTo),             // 144
        QM_REG_ENTRY(Lua_olvex_ActionFadeIn),             // 145
        QM_REG_ENTRY(Lua_olvex_ActionFadeOut),            // 146
        QM_REG_ENTRY(Lua_olvex_MoveMethod),               // 147
        QM_REG_ENTRY(Lua_olvex_ActionMoveBy),             // 148
        QM_REG_ENTRY(Lua_olvex_ActionMoveTo),             // 149
        QM_REG_ENTRY(Lua_olvex_ActionParallel),           // 150
        QM_REG_ENTRY(Lua_olvex_ActionRotateBy),           // 151
        QM_REG_ENTRY(Lua_olvex_ActionRotateTo),           // 152
        QM_REG_ENTRY(Lua_olvex_ActionScaleBy),            // 153
        QM_REG_ENTRY(Lua_olvex_ActionScaleTo),            // 154
        QM_REG_ENTRY(Lua_olvex_ActionSendMessage),        // 155
        QM_REG_ENTRY(Lua_olvex_ActionSequence),           // 156
        QM_REG_ENTRY(Lua_olvex_ActionTintBy),             // 157
        QM_REG_ENTRY(Lua_olvex_ActionTintTo),             // 158
        QM_REG_ENTRY(Lua_olvex_ActionUpdateBetween),      // 159
        QM_REG_ENTRY(Lua_Clipboard),                      // 162
        QM_REG_ENTRY(Lua_ListInt),                        // 163
        QM_REG_ENTRY(Lua_DictIntStr),                     // 164
    };
    // One owning slot for each entry, sized from kEntries so the two arrays cannot drift apart
    // when the list changes. Being static, the slots keep their RegAction objects alive after this
    // function returns.
    static std::array<std::unique_ptr<RegAction>, kEntries.size()> slots;
    // BuildList gets the entries together with the storage for their actions. Since both outlive
    // the call, the returned list can refer to them; with local arrays such references would
    // dangle as soon as it returned.
    return detail::BuildList(kEntries, slots);
}

}  // namespace QM::Lua
