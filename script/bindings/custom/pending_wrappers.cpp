// Placeholders of the own list: classes whose scripting surface is not declared yet. Each
// registers its type table and parent link only, so the list keeps its order and its bases and
// the golden surface files read "missing" for it. Whoever declares a class's surface deletes its
// line here and defines the wrapper's reg in their own wrapper file. Classes not built yet stand
// here as empty types of the right kind.

#include "actions/actor.h"
#include "actions/story_timeline_util.h"
#include "actions/tween_params_forwarder.h"
#include "actors/anim_extension.h"
#include "actors/hero_input_controller.h"
#include "actors/look_on_model_controller.h"
#include "actors/move_controller.h"
#include "actors/move_controller_with_agent.h"
#include "actors/moving_status.h"
#include "actors/play_fight_joystick.h"
#include "actors/player_controller.h"
#include "actors/position_stabilizer.h"
#include "actors/small_behaviours.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_behaviour.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"
#include "ui/ext_button.h"
#include "ui/ext_input_field.h"
#include "ui/grid_layout_group.h"
#include "ui/layer.h"
#include "ui/localization_mananger.h"
#include "ui/loop_scroll_rect.h"
#include "ui/progress_bar_9sprite.h"
#include "ui/qm_selectable.h"
#include "ui/radio_button.h"
#include "ui/rich_text.h"
#include "ui/scalable_scroll_rect.h"
#include "ui/screen_fit.h"
#include "world/audio_object.h"
#include "world/big_world_manager.h"
#include "world/big_world_trigger.h"
#include "world/scene_util.h"
#include "world/trigger.h"

namespace QM::Lua {
namespace {
// Classes not built yet.
struct Pending_QM_UIPlayAudio : engine::Component {};
struct Pending_QM_UICamera : engine::Component {};
struct Pending_QM_MaterialQueueSetter : engine::Component {};
struct Pending_QM_RadiasBlurEffects : engine::Component {};
struct Pending_QM_RainFX : engine::Component {};
struct Pending_QM_TakePhoto : engine::Component {};
struct Pending_QM_TakePhoto_SavePhotoEvent : engine::UIEvent<bool> {};
struct Pending_QM_TakePhoto_CameraDistanceChange : engine::UIEvent<float> {};
struct Pending_QM_CameraController : engine::Component {};
struct Pending_QM_CameraControllerParameters {};
struct Pending_QM_CameraDepthController : engine::Component {};
struct Pending_QM_CameraZoomParameters {};
struct Pending_QM_HeadFollow : engine::Component {};
struct Pending_QM_ShaderLODController : engine::Component {};
struct Pending_QM_ShadowMapCamera : engine::Component {};
struct Pending_QM_ToolController : engine::Component {};
struct Pending_QM_VirtualLightFollow : engine::Component {};
struct Pending_QM_MonsterController : engine::Component {};
struct Pending_QM_DepthOfFieldParam {};
struct Pending_QM_DynamicResolutionBehaviour : engine::Component {};
struct Pending_QM_SceneSettingManager : engine::Component {};
struct Pending_QM_SceneTest : engine::Component {};
struct Pending_QM_TileInfo : engine::Component {};
struct Pending_QM_TileManager : engine::Component {};
struct Pending_QM_TileMaterialManager : engine::Component {};
struct Pending_QM_TileNodeInfo : engine::Component {};
struct Pending_QM_UIMaterialProducer : engine::Component {};
struct Pending_QM_WeatherController : engine::Component {};
struct Pending_QM_BillBoard : engine::Component {};
struct Pending_QM_ScaleTrajectory : engine::Component {};
struct Pending_QM_AppointCheck : engine::Component {};
struct Pending_QM_Test_LightProbeTest : engine::Component {};
struct Pending_QM_MaterialChangeTest : engine::Component {};
struct Pending_QM_ModelCheck : engine::Component {};
struct Pending_QM_ModelEffectCheck : engine::Component {};
struct Pending_QM_HeadObjectBase : engine::Component {};
struct Pending_QM_HeadObjectBillboard : Pending_QM_HeadObjectBase {};
struct Pending_QM_HeadObjectSyncPos : Pending_QM_HeadObjectBase {};
struct Pending_QM_RenderTarget : engine::Component {};
struct Pending_QM_DrawingBoard : engine::UIBehaviour {};
struct Pending_QM_DrawingBoard_DrawPointEvent : engine::UIEvent<engine::Vector2> {};
struct Pending_QM_UIPolygon : engine::Graphic {};
struct Pending_QM_UIMaskGauss : engine::Component {};
struct Pending_QM_ImagePicker : engine::Component {};
struct Pending_QM_MemoryInfo {};
struct Pending_QM_SetApplication {};
struct Pending_QM_VoiceManager : engine::Component {};
struct Pending_engine_TweenAnimation : engine::Component {};
struct Pending_String {};
struct Pending_TextKit_TextBase : engine::Graphic {};
struct Pending_SceneText : Pending_TextKit_TextBase {};
struct Pending_InterfaceText : Pending_TextKit_TextBase {};
struct Pending_TextColorGradient {};
struct Pending_CameraRig_RigBrain : engine::Component {};
struct Pending_CameraRig_VirtualCameraBase : engine::Component {};
struct Pending_VideoDisplayGraphic : engine::Graphic {};
struct Pending_VideoMediaPlayer : engine::Component {};
struct Pending_MediaPlayerEvent {};
enum class Pending_MediaPlayerEvent_EventType {};

// One shared registration per placeholder: no surface, no constructor, just the type table and
// the parent link (so a placeholder costs a declaration, not a wrapper).
void RegisterPending(lua_State* L, std::string_view luaName, engine::lua::ClassInfo& cls,
                     const engine::lua::ClassInfo* base) {
    engine::lua::ClassDecl d;
    d.luaName = luaName;
    d.cls = &cls;
    d.base = base;
    d.pending = true;
    engine::lua::RegisterClass(L, d);
}
}  // namespace

#define QM_PENDING(Wrapper, Type, LuaName, BaseType)                                        \
    void Wrapper::reg(lua_State* L) {                                                      \
        engine::lua::DeclareBase<Type, BaseType>();                                        \
        RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), &engine::lua::ClassOf<BaseType>()); \
    }
#define QM_PENDING_ROOT(Wrapper, Type, LuaName) \
    void Wrapper::reg(lua_State* L) { RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), nullptr); }
#define QM_PENDING_VALUE(Wrapper, Type, LuaName)                                  \
    void Wrapper::reg(lua_State* L) {                                              \
        engine::lua::ClassOf<Type>().isValueType = true;                           \
        RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), nullptr);        \
    }
#define QM_PENDING_EVENT(Wrapper, Type, LuaName, ...) \
    void Wrapper::reg(lua_State* L) {                 \
        LuaEvent<__VA_ARGS__>::reg(L);                \
        QM_PENDING_BASE(Type, LuaName, engine::UIEvent<__VA_ARGS__>) \
    }
#define QM_PENDING_BASE(Type, LuaName, ...)                                                \
    engine::lua::DeclareBase<Type, __VA_ARGS__>();                                         \
    RegisterPending(L, LuaName, engine::lua::ClassOf<Type>(), &engine::lua::ClassOf<__VA_ARGS__>());
#define QM_PENDING_ENUM(Wrapper, Type, LuaName) \
    void Wrapper::reg(lua_State* L) { Enum<Type>(L, LuaName); }

// clang-format off
QM_PENDING(Lua_QM_UIPlayAudio, Pending_QM_UIPlayAudio, "QM.UIPlayAudio", engine::Component)
QM_PENDING(Lua_QM_UICamera, Pending_QM_UICamera, "QM.UICamera", engine::Component)
QM_PENDING(Lua_QM_UIRoot, QM::UIRoot, "QM.UIRoot", engine::Component)
QM_PENDING_EVENT(Lua_QM_UIRoot_OnTouchEvent, QM::UIRoot::OnTouchEvent, "QM.UIRoot.OnTouchEvent", engine::Vector3)
QM_PENDING(Lua_QM_MaterialQueueSetter, Pending_QM_MaterialQueueSetter, "QM.MaterialQueueSetter", engine::Component)
QM_PENDING(Lua_QM_RadiasBlurEffects, Pending_QM_RadiasBlurEffects, "QM.RadiasBlurEffects", engine::Component)
QM_PENDING(Lua_QM_RainFX, Pending_QM_RainFX, "QM.RainFX", engine::Component)
QM_PENDING(Lua_QM_TakePhoto, Pending_QM_TakePhoto, "QM.TakePhoto", engine::Component)
QM_PENDING_EVENT(Lua_QM_TakePhoto_SavePhotoEvent, Pending_QM_TakePhoto_SavePhotoEvent, "QM.TakePhoto.SavePhotoEvent", bool)
QM_PENDING_EVENT(Lua_QM_TakePhoto_CameraDistanceChange, Pending_QM_TakePhoto_CameraDistanceChange, "QM.TakePhoto.CameraDistanceChange", float)
QM_PENDING(Lua_QM_CameraController, Pending_QM_CameraController, "QM.CameraController", engine::Component)
QM_PENDING_VALUE(Lua_QM_CameraControllerParameters, Pending_QM_CameraControllerParameters, "QM.CameraControllerParameters")
QM_PENDING(Lua_QM_CameraDepthController, Pending_QM_CameraDepthController, "QM.CameraDepthController", engine::Component)
QM_PENDING_VALUE(Lua_QM_CameraZoomParameters, Pending_QM_CameraZoomParameters, "QM.CameraZoomParameters")
QM_PENDING(Lua_QM_HeadFollow, Pending_QM_HeadFollow, "QM.HeadFollow", engine::Component)
QM_PENDING(Lua_QM_ShaderLODController, Pending_QM_ShaderLODController, "QM.ShaderLODController", engine::Component)
QM_PENDING(Lua_QM_ShadowMapCamera, Pending_QM_ShadowMapCamera, "QM.ShadowMapCamera", engine::Component)
QM_PENDING(Lua_QM_ToolController, Pending_QM_ToolController, "QM.ToolController", engine::Component)
QM_PENDING(Lua_QM_VirtualLightFollow, Pending_QM_VirtualLightFollow, "QM.VirtualLightFollow", engine::Component)
QM_PENDING(Lua_QM_MonsterController, Pending_QM_MonsterController, "QM.MonsterController", engine::Component)
QM_PENDING_VALUE(Lua_QM_DepthOfFieldParam, Pending_QM_DepthOfFieldParam, "QM.DepthOfFieldParam")
QM_PENDING(Lua_QM_DynamicResolutionBehaviour, Pending_QM_DynamicResolutionBehaviour, "QM.DynamicResolutionBehaviour", engine::Component)
QM_PENDING(Lua_QM_SceneSettingManager, Pending_QM_SceneSettingManager, "QM.SceneSettingManager", engine::Component)
QM_PENDING(Lua_QM_SceneTest, Pending_QM_SceneTest, "QM.SceneTest", engine::Component)
QM_PENDING(Lua_QM_TileInfo, Pending_QM_TileInfo, "QM.TileInfo", engine::Component)
QM_PENDING(Lua_QM_TileManager, Pending_QM_TileManager, "QM.TileManager", engine::Component)
QM_PENDING(Lua_QM_TileMaterialManager, Pending_QM_TileMaterialManager, "QM.TileMaterialManager", engine::Component)
QM_PENDING(Lua_QM_TileNodeInfo, Pending_QM_TileNodeInfo, "QM.TileNodeInfo", engine::Component)
QM_PENDING(Lua_QM_UIMaterialProducer, Pending_QM_UIMaterialProducer, "QM.UIMaterialProducer", engine::Component)
QM_PENDING(Lua_QM_WeatherController, Pending_QM_WeatherController, "QM.WeatherController", engine::Component)
QM_PENDING(Lua_QM_BillBoard, Pending_QM_BillBoard, "QM.BillBoard", engine::Component)
QM_PENDING(Lua_QM_ScaleTrajectory, Pending_QM_ScaleTrajectory, "QM.ScaleTrajectory", engine::Component)
QM_PENDING(Lua_QM_AppointCheck, Pending_QM_AppointCheck, "QM.AppointCheck", engine::Component)
QM_PENDING(Lua_QM_Test_LightProbeTest, Pending_QM_Test_LightProbeTest, "QM.Test.LightProbeTest", engine::Component)
QM_PENDING(Lua_QM_MaterialChangeTest, Pending_QM_MaterialChangeTest, "QM.MaterialChangeTest", engine::Component)
QM_PENDING(Lua_QM_ModelCheck, Pending_QM_ModelCheck, "QM.ModelCheck", engine::Component)
QM_PENDING(Lua_QM_ModelEffectCheck, Pending_QM_ModelEffectCheck, "QM.ModelEffectCheck", engine::Component)
QM_PENDING(Lua_QM_ContentSizeFitterExt, QM::ContentSizeFitterExt, "QM.ContentSizeFitterExt", engine::UIBehaviour)
QM_PENDING(Lua_QM_HeadObjectBase, Pending_QM_HeadObjectBase, "QM.HeadObjectBase", engine::Component)
QM_PENDING(Lua_QM_HeadObjectBillboard, Pending_QM_HeadObjectBillboard, "QM.HeadObjectBillboard", Pending_QM_HeadObjectBase)
QM_PENDING(Lua_QM_HeadObjectSyncPos, Pending_QM_HeadObjectSyncPos, "QM.HeadObjectSyncPos", Pending_QM_HeadObjectBase)
QM_PENDING(Lua_QM_Layer, QM::Layer, "QM.Layer", engine::Selectable)
QM_PENDING_ROOT(Lua_QM_LocalizationMananger, QM::LocalizationMananger, "QM.LocalizationMananger")
QM_PENDING_ROOT(Lua_QM_LoopScrollPrefabSource, QM::LoopScrollPrefabSource, "QM.LoopScrollPrefabSource")
QM_PENDING(Lua_QM_RenderTarget, Pending_QM_RenderTarget, "QM.RenderTarget", engine::Component)
QM_PENDING(Lua_QM_ScreenAutoFitBorder, QM::ScreenAutoFitBorder, "QM.ScreenAutoFitBorder", engine::Component)
QM_PENDING(Lua_QM_ScreenAutoFitBase, QM::ScreenAutoFitBase, "QM.ScreenAutoFitBase", engine::Component)
QM_PENDING_ENUM(Lua_QM_ScreenAutoFitType, QM::ScreenAutoFitType, "QM.ScreenAutoFitType")
QM_PENDING(Lua_QM_ScreenAutoFitByType, QM::ScreenAutoFitByType, "QM.ScreenAutoFitByType", QM::ScreenAutoFitBase)
QM_PENDING(Lua_QM_QMSelectable, QM::QMSelectable, "QM.QMSelectable", engine::UIBehaviour)
QM_PENDING(Lua_QM_CanvasScaler, QM::CanvasScaler, "QM.CanvasScaler", engine::UIBehaviour)
QM_PENDING(Lua_QM_DrawingBoard, Pending_QM_DrawingBoard, "QM.DrawingBoard", engine::UIBehaviour)
QM_PENDING_EVENT(Lua_QM_DrawingBoard_DrawPointEvent, Pending_QM_DrawingBoard_DrawPointEvent, "QM.DrawingBoard.DrawPointEvent", engine::Vector2)
QM_PENDING(Lua_QM_ExtButton, QM::ExtButton, "QM.ExtButton", QM::QMSelectable)
QM_PENDING(Lua_QM_ExtButton_ButtonClickedEvent, QM::ExtButton::ButtonClickedEvent, "QM.ExtButton.ButtonClickedEvent", engine::UIEvent<>)
QM_PENDING_EVENT(Lua_QM_ExtButton_ButtonClickedTouchEventData, QM::ExtButton::ButtonClickedTouchEventData, "QM.ExtButton.ButtonClickedTouchEventData", engine::Vector3)
QM_PENDING(Lua_QM_ExtButton_LongClickEvent, QM::ExtButton::LongClickEvent, "QM.ExtButton.LongClickEvent", engine::UIEvent<>)
QM_PENDING(Lua_QM_ExtButton_LongClickStartEvent, QM::ExtButton::LongClickStartEvent, "QM.ExtButton.LongClickStartEvent", engine::UIEvent<>)
QM_PENDING(Lua_QM_ExtButton_DoubleClickedEvent, QM::ExtButton::DoubleClickedEvent, "QM.ExtButton.DoubleClickedEvent", engine::UIEvent<>)
QM_PENDING(Lua_QM_ExtButton_PointerExitEvent, QM::ExtButton::PointerExitEvent, "QM.ExtButton.PointerExitEvent", engine::UIEvent<>)
QM_PENDING_EVENT(Lua_QM_ExtButton_PointUpEvent, QM::ExtButton::PointUpEvent, "QM.ExtButton.PointUpEvent", engine::Vector3)
QM_PENDING_EVENT(Lua_QM_ExtButton_ButtonPointDownEvent, QM::ExtButton::ButtonPointDownEvent, "QM.ExtButton.ButtonPointDownEvent", engine::Vector3)
QM_PENDING(Lua_QM_ExtDragButton, QM::ExtDragButton, "QM.ExtDragButton", QM::ExtButton)
QM_PENDING_EVENT(Lua_QM_ExtDragButton_ButtonOnDragEventData, QM::ExtDragButton::ButtonOnDragEventData, "QM.ExtDragButton.ButtonOnDragEventData", engine::PointerEventData&)
QM_PENDING(Lua_QM_ExtInputField, QM::ExtInputField, "QM.ExtInputField", engine::Selectable)
QM_PENDING_EVENT(Lua_QM_ExtInputField_SubmitEvent, QM::ExtInputField::SubmitEvent, "QM.ExtInputField.SubmitEvent", std::u16string)
QM_PENDING_EVENT(Lua_QM_ExtInputField_OnChangeEvent, QM::ExtInputField::OnChangeEvent, "QM.ExtInputField.OnChangeEvent", std::u16string)
QM_PENDING(Lua_QM_ExtText, QM::ExtText, "QM.ExtText", engine::Text)
QM_PENDING(Lua_QM_LoopScrollRect, QM::LoopScrollRect, "QM.LoopScrollRect", engine::UIBehaviour)
QM_PENDING(Lua_QM_LoopHorizontalScrollRect, QM::LoopHorizontalScrollRect, "QM.LoopHorizontalScrollRect", QM::LoopScrollRect)
QM_PENDING_ENUM(Lua_QM_ScrollDirection, QM::LoopScrollRect::ScrollDirection, "QM.ScrollDirection")
QM_PENDING(Lua_QM_LoopScrollRect_ScrollClickedEvent, QM::LoopScrollRect::ScrollClickedEvent, "QM.LoopScrollRect.ScrollClickedEvent", engine::UIEvent<>)
QM_PENDING(Lua_QM_LoopScrollRect_ScrollMoveEndEvent, QM::LoopScrollRect::ScrollMoveEndEvent, "QM.LoopScrollRect.ScrollMoveEndEvent", engine::UIEvent<>)
QM_PENDING(Lua_QM_LoopVerticalScrollRect, QM::LoopVerticalScrollRect, "QM.LoopVerticalScrollRect", QM::LoopScrollRect)
QM_PENDING(Lua_QM_ProgressBar9Sprite, QM::ProgressBar9Sprite, "QM.ProgressBar9Sprite", engine::Component)
QM_PENDING_EVENT(Lua_QM_ProgressBar9Sprite_ProgessUpdatePercentEventData, QM::ProgressBar9Sprite::ProgessUpdatePercentEventData, "QM.ProgressBar9Sprite.ProgessUpdatePercentEventData", float)
QM_PENDING(Lua_QM_RadioButton, QM::RadioButton, "QM.RadioButton", engine::Component)
QM_PENDING(Lua_QM_RadioButton_RadioButtonClickEvent, QM::RadioButton::RadioButtonClickEvent, "QM.RadioButton.RadioButtonClickEvent", engine::UIEvent<>)
QM_PENDING(Lua_QM_RawSizeImage, QM::RawSizeImage, "QM.RawSizeImage", engine::Image)
QM_PENDING(Lua_QM_RichText, QM::RichText, "QM.RichText", QM::ExtText)
QM_PENDING(Lua_QM_ScalableScrollRect, QM::ScalableScrollRect, "QM.ScalableScrollRect", QM::LoopScrollRect)
QM_PENDING_EVENT(Lua_QM_ScalableScrollRect_ScrollDragEvent, QM::ScalableScrollRect::ScrollDragEvent, "QM.ScalableScrollRect.ScrollDragEvent", engine::PointerEventData&)
QM_PENDING_EVENT(Lua_QM_ScalableScrollRect_ScrollDragEndEvent, QM::ScalableScrollRect::ScrollDragEndEvent, "QM.ScalableScrollRect.ScrollDragEndEvent", engine::PointerEventData&)
QM_PENDING(Lua_QM_UIPolygon, Pending_QM_UIPolygon, "QM.UIPolygon", engine::Graphic)
QM_PENDING(Lua_QM_UIMaskGauss, Pending_QM_UIMaskGauss, "QM.UIMaskGauss", engine::Component)
QM_PENDING(Lua_QM_ImagePicker, Pending_QM_ImagePicker, "QM.ImagePicker", engine::Component)
QM_PENDING_ROOT(Lua_QM_MemoryInfo, Pending_QM_MemoryInfo, "QM.MemoryInfo")
QM_PENDING_ROOT(Lua_QM_SetApplication, Pending_QM_SetApplication, "QM.SetApplication")
QM_PENDING(Lua_QM_VoiceManager, Pending_QM_VoiceManager, "QM.VoiceManager", engine::Component)
QM_PENDING(Lua_engine_TweenAnimation, Pending_engine_TweenAnimation, "engine.TweenAnimation", engine::Component)
QM_PENDING_ROOT(Lua_String, Pending_String, "String")
QM_PENDING(Lua_TextKit_TextBase, Pending_TextKit_TextBase, "TextKit.TextBase", engine::Graphic)
QM_PENDING(Lua_SceneText, Pending_SceneText, "SceneText", Pending_TextKit_TextBase)
QM_PENDING(Lua_InterfaceText, Pending_InterfaceText, "InterfaceText", Pending_TextKit_TextBase)
QM_PENDING_ROOT(Lua_TextColorGradient, Pending_TextColorGradient, "TextColorGradient")
QM_PENDING(Lua_CameraRig_RigBrain, Pending_CameraRig_RigBrain, "CameraRig.RigBrain", engine::Component)
QM_PENDING(Lua_CameraRig_VirtualCameraBase, Pending_CameraRig_VirtualCameraBase, "CameraRig.VirtualCameraBase", engine::Component)
QM_PENDING(Lua_VideoDisplayGraphic, Pending_VideoDisplayGraphic, "VideoDisplayGraphic", engine::Graphic)
QM_PENDING(Lua_VideoMediaPlayer, Pending_VideoMediaPlayer, "VideoMediaPlayer", engine::Component)
QM_PENDING_ROOT(Lua_MediaPlayerEvent, Pending_MediaPlayerEvent, "MediaPlayerEvent")
QM_PENDING_ENUM(Lua_MediaPlayerEvent_EventType, Pending_MediaPlayerEvent_EventType, "MediaPlayerEvent.EventType")
// clang-format on

}  // namespace QM::Lua
