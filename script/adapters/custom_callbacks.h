/*
 * Gives each script callback its own C++ type by pairing a signature with a tag, and lists the
 * names in one macro; nothing here runs. Code that needs the whole family passes
 * QM_CUSTOM_CALLBACKS a macro of one argument, which is expanded once per name in the listed
 * order. A new family member therefore takes two edits, an alias and an X entry: an alias without
 * an entry compiles but is passed over by each expansion, as Easing_EasingFunc is. The listed
 * names are unqualified, so the macro passed in must qualify them or be expanded where the names
 * of QM::Lua::Custom are visible.
 */
#pragma once
// Callback types of the own list's members (the checkDelegateCustom family): one distinct type
// per owner and nested name, even where two share a signature, so a Lua function held as one of
// them is refused by the others. Signatures follow the owners' handlers (arguments by value where
// the owner passes a reference: the invocation pushes a copy either way). The adapter of every
// type here is LuaDelegation::checkDelegateCustom (delegation.h); its callbacks call back on the
// main Lua state. QM_CUSTOM_CALLBACKS lists the family in its order, one line per type.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/device/video_player.h"
#include "engine/lua/arrays.h"
#include "engine/lua/callback.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/scenes/scene_manager.h"
#include "engine/ui/event_system.h"

namespace engine {
// GameObject appears in the signatures below only as a raw pointer, for which an incomplete type
// is enough, so its definition is not pulled in here. Other engine types need their include:
// MediaPlayer::EventType and MediaPlayer::ErrorCode, for example, are nested names and can be
// looked up only in a complete class. A source file that reaches a member through the pointer must
// include the definition itself. The pointer carries no ownership and its type allows null, unlike
// the shared_ptr used for Sprite and Texture, which keeps its object alive, so holding on to the
// pointer does not keep the GameObject alive.
class GameObject;
}  // namespace engine

namespace QM {
// This declaration has to stand in QM itself: the aliases write QM::BigWorldTriggerData, a
// qualified name that must already be declared, and a declaration inside QM::Lua::Custom would
// make a different type. The three callbacks that use it take a const reference, so its size is
// not needed here. BigWorldManager_OnTryToSwitchScene and BigWorldManager_SwitchSceneStart have
// exactly the same signature and differ by tag alone. Keep the keyword struct in step with the
// definition, because the common Windows ABI encodes struct and class differently in symbol names,
// and a mismatch can end in a link error.
struct BigWorldTriggerData;
// Used only inside a shared_ptr, in MoveController_StatusChangedHandler. A shared_ptr may be
// named, copied and destroyed while its class is incomplete, because the way to delete the object
// is fixed when the first pointer takes it over; a unique_ptr with the default deleter would need
// the full class wherever it is destroyed. The parameter is taken by value, so it shares ownership
// and the record lives at least until the call ends, even if the other owners let go of it
// meanwhile. A raw pointer or a reference in its place would lose that. The type also allows an
// empty pointer.
class MovingStatusChangeData;
// Used only by TileManager_ForeachGameObjectFunc, as a plain pointer next to the tile index and
// the GameObject. The signature passes the address of the caller's record and not a copy, and the
// pointer is not const, so the type lets the receiving side change the record in place. It does
// not extend the record's life, so the caller must keep the record valid for the whole call.
// Changing the parameter to a value would need the complete definition wherever the callback is
// called, and this declaration would no longer be enough there.
class TileInfo;
}  // namespace QM

namespace QM::Lua::Custom {

// Writing struct SomeTag in the argument list declares that tag on the spot, in this namespace;
// the tags get no body here, as they serve to tell types apart. Parameter names are not part of
// Sig: void(bool isSuccess) of DlcManager_Event_OnDownloadFinish and void(bool success) of
// SceneUtil_OnFinish are both void(bool), and only the tags make them two types. A tag must
// therefore not be reused: the same tag with the same signature compiles and gives one type under
// two names. Action does not go through Cb; it is another name for engine::lua::Action and makes
// no new type.
template <class Tag, class Sig>
using Cb = engine::lua::Callback<Tag, Sig>;

// QM.ABTools.DlcManager
using DlcManager_Event_OnDownloadFinish = Cb<struct DlcManagerOnDownloadFinishTag, void(bool isSuccess)>;
using DlcManager_Event_OnDownloadStart = Cb<struct DlcManagerOnDownloadStartTag, void(int code)>;
// QM.ABTools.ResourcesManager
using ResourcesManager_OnAsyncFinish = Cb<struct ResourcesManagerOnAsyncFinishTag, void(engine::AssetPtr o)>;
using ResourcesManager_OnLoadSpriteAsyncFinish =
    Cb<struct ResourcesManagerOnLoadSpriteAsyncFinishTag, void(std::shared_ptr<engine::Sprite> o)>;
// QM.AudioObject
using AudioObject_FinishHandler = Cb<struct AudioObjectFinishTag, void()>;
// QM.BigWorldManager
using BigWorldManager_MiddleSceneLoadEnd = Cb<struct BigWorldMiddleLoadEndTag, void(std::string scenePath)>;
using BigWorldManager_MiddleSceneLoadStart = Cb<struct BigWorldMiddleLoadStartTag, void(std::string scenePath)>;
using BigWorldManager_MiddleSceneUnloadEnd = Cb<struct BigWorldMiddleUnloadEndTag, void(std::string scenePath)>;
using BigWorldManager_MiddleSceneUnloadStart = Cb<struct BigWorldMiddleUnloadStartTag, void(std::string scenePath)>;
using BigWorldManager_OnTryToSwitchScene =
    Cb<struct BigWorldTryToSwitchTag, void(const QM::BigWorldTriggerData& data)>;
using BigWorldManager_SwitchSceneEnd =
    Cb<struct BigWorldSwitchEndTag, void(const QM::BigWorldTriggerData& data, engine::GameObject* weatherGo)>;
using BigWorldManager_SwitchSceneStart = Cb<struct BigWorldSwitchStartTag, void(const QM::BigWorldTriggerData& data)>;
// QM.CameraController
using CameraController_CameraZoomedHandler = Cb<struct CameraZoomedTag, void(float distanceToCenter)>;
using CameraController_MoveHandler = Cb<struct CameraMoveTag, void()>;
// QM.CodeManager
using CodeManager_OnHttpResponse =
    Cb<struct CodeManagerOnHttpResponseTag,
       void(std::string url, std::string content, std::optional<std::string> etag)>;
using CodeManager_OnLuaFileChanged = Cb<struct CodeManagerOnLuaFileChangedTag, void(std::string path)>;
// QM.ExtInputField
using ExtInputField_DelegateParseRichText = Cb<struct ParseRichTextTag, std::u16string(std::u16string luaRichStr)>;
using ExtInputField_OnValidateInput =
    Cb<struct ValidateInputTag, char16_t(std::u16string text, int charIndex, char16_t addedChar)>;
// QM.GameMain
using GameMain_Event_OnApplicationFocus = Cb<struct GameMainFocusTag, void(bool hasFocus)>;
using GameMain_Event_OnApplicationPause = Cb<struct GameMainPauseTag, void(bool isPause)>;
using GameMain_Event_OnApplicationQuit = Cb<struct GameMainQuitTag, void()>;
using GameMain_Event_OnLowMemory = Cb<struct GameMainLowMemoryTag, void()>;
// QM.ImagePicker
using ImagePicker_OnLoadCompleteCb = Cb<struct ImagePickerLoadCompleteTag, void(std::shared_ptr<engine::Texture> tex)>;
// QM.Layer (its four touch members)
using Layer_LayerTouchEvent = Cb<struct LayerTouchEventTag, void(engine::PointerEventData& eventData)>;
// QM.LoopScrollRect
using LoopScrollRect_DelegateUpdateItem = Cb<struct LoopUpdateItemTag, void(engine::GameObject* itemUI, int index)>;
// QM.MoveController
using MoveController_AutoPathingEndHandler = Cb<struct MoveAutoPathingEndTag, void()>;
using MoveController_AutoPathingStartHandler = Cb<struct MoveAutoPathingStartTag, void()>;
using MoveController_AutoPathingStartRushHandler = Cb<struct MoveAutoPathingStartRushTag, void()>;
using MoveController_ChangeToSwimHandler = Cb<struct MoveChangeToSwimTag, void(float currentWaterHeight)>;
using MoveController_ExitCurrentStatusHandler =
    Cb<struct MoveExitCurrentStatusTag, void(int currentStatus, bool isFromServer, bool ignorePosition)>;
using MoveController_MovingCoroutineEndHandler = Cb<struct MoveMovingCoroutineEndTag, void(float usedTime)>;
using MoveController_StatusChangedHandler =
    Cb<struct MoveStatusChangedTag, void(std::shared_ptr<QM::MovingStatusChangeData> data)>;
// QM.MoveTowardsTarget
using MoveTowardsTarget_FirstTouchHandler = Cb<struct MoveTowardsFirstTouchTag, void()>;
// QM.Net.ClientSocket
using ClientSocket_OnMessage =
    Cb<struct ClientSocketOnMessageTag,
       void(std::int32_t socketId, std::string typ, std::shared_ptr<engine::lua::ByteArray> data)>;
// QM.PlayerController
using PlayerController_ChangeToSwimHandler = Cb<struct PlayerChangeToSwimTag, void(float currentWaterHeight)>;
using PlayerController_DropToEdgeHandler = Cb<struct PlayerDropToEdgeTag, void(engine::Vector3 position)>;
using PlayerController_PositionChangedHandler =
    Cb<struct PlayerPositionChangedTag,
       void(engine::Vector3 newPos, engine::Vector3 oldPos, float direction, float during)>;
using PlayerController_StartRushHandler = Cb<struct PlayerStartRushTag, void()>;
// QM.RadioButton
using RadioButton_ValidateCheckable = Cb<struct RadioValidateTag, bool(bool bCheck)>;
// QM.RichText
using RichText_DelegateHrefOnClick = Cb<struct RichTextHrefTag, void(std::string hrefString)>;
// QM.SceneSettingManager
using SceneSettingManager_OnWeatherLoad = Cb<struct WeatherLoadTag, void(engine::GameObject* weatherGo)>;
// QM.SceneUtil
using SceneUtil_ActiveSceneChanged = Cb<struct SceneActiveChangedTag, void(engine::Scene a, engine::Scene b)>;
using SceneUtil_OnFinish = Cb<struct SceneOnFinishTag, void(bool success)>;
using SceneUtil_OnSceneTap = Cb<struct SceneTapTag, void(engine::Vector2 position)>;
using SceneUtil_OnStep = Cb<struct SceneOnStepTag, bool(float progress)>;
using SceneUtil_SceneLoaded = Cb<struct SceneLoadedTag, void(engine::Scene scene, engine::LoadSceneMode loadMode)>;
using SceneUtil_SceneUnloaded = Cb<struct SceneUnloadedTag, void(engine::Scene scene)>;
// QM.ScreenAutoFitByType
using ScreenAutoFitByType_DelegateAutoFitCompleted = Cb<struct AutoFitCompletedTag, void()>;
// QM.SdkManager
using SdkManager_OnExitCallback = Cb<struct SdkManagerOnExitTag, void(int resultCode, std::string result)>;
using SdkManager_OnInitCallback = Cb<struct SdkManagerOnInitTag, void(int resultCode, std::string result)>;
using SdkManager_OnLoginCallback = Cb<struct SdkManagerOnLoginTag, void(int resultCode, std::string result)>;
using SdkManager_OnMaintenanceCallback = Cb<struct SdkManagerOnMaintenanceTag, void(std::string msg)>;
using SdkManager_OnPayCallback = Cb<struct SdkManagerOnPayTag, void(int resultCode, std::string result)>;
// QM.StoryTimelineUtil
using StoryTimelineUtil_GetStoryText = Cb<struct GetStoryTextTag, std::string(std::string text, std::string textId)>;
using StoryTimelineUtil_OnStoryScriptBegin =
    Cb<struct StoryScriptBeginTag, void(std::string trackName, int scriptType, std::vector<std::string> data)>;
using StoryTimelineUtil_OnStoryScriptEnd =
    Cb<struct StoryScriptEndTag, void(std::string trackName, int scriptType, std::vector<std::string> data)>;
// QM.TileManager
using TileManager_ForeachGameObjectFunc =
    Cb<struct TileForeachTag, void(int tileIdx, int lv, engine::GameObject* go, QM::TileInfo* tileInfo)>;
using TileManager_OnCenterPointChange = Cb<struct TileCenterPointTag, void(int x, int z)>;
using TileManager_OnShowingTileChange = Cb<struct TileShowingChangeTag, void()>;
using TileManager_OnTileLoaded = Cb<struct TileLoadedTag, void(engine::GameObject* tileNode)>;
// QM.TriggerReceiver
using TriggerReceiver_EnterTriggerHandle = Cb<struct TriggerEnterTag, void(engine::Vector3 position)>;
using TriggerReceiver_ExitTriggerHandle = Cb<struct TriggerExitTag, void(engine::Vector3 position)>;
// QM.UIMaskGauss
using UIMaskGauss_DelegateEnableGauss = Cb<struct EnableGaussTag, void()>;
// QM.UpdateBehaviousMgr
using UpdateBehaviousMgr_OnUpdateFinished = Cb<struct UpdateBehaviousMgrOnUpdateFinishedTag, void(double dt)>;
// QM.VoiceManager
using VoiceManager_OnPlayAudioEnd = Cb<struct VoicePlayEndTag, void(bool isCompletion, std::string path)>;
using VoiceManager_OnPlayAudioStart = Cb<struct VoicePlayStartTag, void(std::string url)>;
using VoiceManager_OnRecordVolumeChangeDelegate = Cb<struct VoiceRecordVolumeTag, void(float volume)>;
using VoiceManager_OnStopAudioSpeech =
    Cb<struct VoiceStopSpeechTag, void(bool result, std::string requestId, std::string downloadUrl, int duration,
                                       std::string localPath, std::string text)>;

// General and package types.
// The tweening library's ease function and parameterless callback (also in the Dll family).
using Tween_EaseFunction = Cb<struct TweenEaseFunctionTag, float(float time, float duration, float overshoot, float period)>;
using Tween_Callback = Cb<struct TweenCallbackTag, void()>;
// The video package's extracted-frame handler.
using Video_ExtractFrameHandler = Cb<struct VideoExtractFrameTag, void(std::shared_ptr<engine::Texture> frame)>;
// The base library's parameterless action (Tovel.CreateAction makes one from a Lua function).
using Action = engine::lua::Action;
// The engine video player's event handler (no member takes it; also in the Engine family).
using VideoPlayer_EventHandler = Cb<struct VideoPlayerEventHandlerTag, void(engine::MediaPlayer* source)>;
// The base library's action of one float (olvex.ActionUpdateBetween).
using Action_Float = Cb<struct ActionFloatTag, void(float v)>;
// The base library's action of one int, comparison of two ints and predicate of an int
// ("ListInt" ForEach, Sort and the searches).
using Action_Int = Cb<struct ActionIntTag, void(std::int32_t v)>;
// The base library's action of one engine object (the bundle manager's asynchronous load).
using Action_Object = Cb<struct ActionObjectTag, void(engine::AssetPtr o)>;
using Action_Int_DictIntObject =
    Cb<struct ActionIntDictTag, void(std::int32_t a, std::map<std::int32_t, engine::AssetPtr> b)>;
using Action_Int_String = Cb<struct ActionIntStringTag, void(std::int32_t a, std::string b)>;
using Comparison_Int = Cb<struct ComparisonIntTag, std::int32_t(std::int32_t a, std::int32_t b)>;
using Func_Int = Cb<struct FuncIntTag, std::int32_t()>;
using Predicate_Int = Cb<struct PredicateIntTag, bool(std::int32_t v)>;
// The engine's three-argument action over the media player, event type and error code (the
// media-player event's listeners).
using Video_MediaPlayerEventAction = Cb<struct MediaPlayerEventActionTag, 
       void(engine::MediaPlayer* player, engine::MediaPlayer::EventType type, engine::MediaPlayer::ErrorCode code)>;

// QM.Easing (the easing helper's function objects: not a member of the family, see the note in
// the wrappers).
using Easing_EasingFunc = Cb<struct EasingEasingFuncTag, float(float x)>;

}  // namespace QM::Lua::Custom

// The family in its order: X(name) per callback type.
#define QM_CUSTOM_CALLBACKS(X)                                                                              \
    X(DlcManager_Event_OnDownloadFinish) X(DlcManager_Event_OnDownloadStart) X(ResourcesManager_OnAsyncFinish) \
    X(ResourcesManager_OnLoadSpriteAsyncFinish) X(AudioObject_FinishHandler) X(BigWorldManager_MiddleSceneLoadEnd) \
    X(BigWorldManager_MiddleSceneLoadStart) X(BigWorldManager_MiddleSceneUnloadEnd)                        \
    X(BigWorldManager_MiddleSceneUnloadStart) X(BigWorldManager_OnTryToSwitchScene)                       \
    X(BigWorldManager_SwitchSceneEnd) X(BigWorldManager_SwitchSceneStart)                                 \
    X(CameraController_CameraZoomedHandler) X(CameraController_MoveHandler) X(CodeManager_OnHttpResponse)  \
    X(CodeManager_OnLuaFileChanged) X(ExtInputField_DelegateParseRichText) X(ExtInputField_OnValidateInput) \
    X(GameMain_Event_OnApplicationFocus) X(GameMain_Event_OnApplicationPause)                             \
    X(GameMain_Event_OnApplicationQuit) X(GameMain_Event_OnLowMemory) X(ImagePicker_OnLoadCompleteCb)      \
    X(Layer_LayerTouchEvent) X(LoopScrollRect_DelegateUpdateItem) X(MoveController_AutoPathingEndHandler)  \
    X(MoveController_AutoPathingStartHandler) X(MoveController_AutoPathingStartRushHandler)               \
    X(MoveController_ChangeToSwimHandler) X(MoveController_ExitCurrentStatusHandler)                      \
    X(MoveController_MovingCoroutineEndHandler) X(MoveController_StatusChangedHandler)                    \
    X(MoveTowardsTarget_FirstTouchHandler) X(ClientSocket_OnMessage) X(PlayerController_ChangeToSwimHandler) \
    X(PlayerController_DropToEdgeHandler) X(PlayerController_PositionChangedHandler)                      \
    X(PlayerController_StartRushHandler) X(RadioButton_ValidateCheckable) X(RichText_DelegateHrefOnClick)  \
    X(SceneSettingManager_OnWeatherLoad) X(SceneUtil_ActiveSceneChanged) X(SceneUtil_OnFinish)             \
    X(SceneUtil_OnSceneTap) X(SceneUtil_OnStep) X(SceneUtil_SceneLoaded) X(SceneUtil_SceneUnloaded)        \
    X(ScreenAutoFitByType_DelegateAutoFitCompleted) X(SdkManager_OnExitCallback) X(SdkManager_OnInitCallback) \
    X(SdkManager_OnLoginCallback) X(SdkManager_OnMaintenanceCallback) X(SdkManager_OnPayCallback)          \
    X(StoryTimelineUtil_GetStoryText) X(StoryTimelineUtil_OnStoryScriptBegin)                             \
    X(StoryTimelineUtil_OnStoryScriptEnd) X(TileManager_ForeachGameObjectFunc)                            \
    X(TileManager_OnCenterPointChange) X(TileManager_OnShowingTileChange) X(TileManager_OnTileLoaded)      \
    X(TriggerReceiver_EnterTriggerHandle) X(TriggerReceiver_ExitTriggerHandle)                            \
    X(UIMaskGauss_DelegateEnableGauss) X(UpdateBehaviousMgr_OnUpdateFinished) X(VoiceManager_OnPlayAudioEnd) \
    X(VoiceManager_OnPlayAudioStart) X(VoiceManager_OnRecordVolumeChangeDelegate)                         \
    X(VoiceManager_OnStopAudioSpeech) X(Tween_EaseFunction) X(Tween_Callback) X(Video_ExtractFrameHandler) \
    X(Action) X(VideoPlayer_EventHandler) X(Action_Float) X(Action_Int) X(Action_Object)                  \
    X(Action_Int_DictIntObject) X(Action_Int_String) X(Comparison_Int) X(Func_Int) X(Predicate_Int)        \
    X(Video_MediaPlayerEventAction)
