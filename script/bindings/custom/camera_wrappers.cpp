// Wrappers of the follow camera, its parameter records, the water culling, the overhead plates
// and the device bridges. Components link to the engine's component class and have no
// constructor; the two records are values the scripts make and hand over whole. The close-up
// callbacks are script callbacks (set them instead of calling the Set...Event methods); the
// camera's zoom and move notices are native listener lists, so they stay hidden.

#include "actors/camera_controller.h"
#include "actors/camera_depth_controller.h"
#include "actors/head_object.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "platform/device_services.h"
#include "platform/take_photo.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"
#include "ui/head_object_sync_pos.h"

namespace QM::Lua {
namespace {
using engine::Component;
using CloseUpCallback = CallbackOf<struct CameraCloseUpTag, std::function<void()>>;

// The scripts add zoom entries one at a time; a record made by a script starts without a list.
void AddZoomEntry(CameraControllerParameters& p, const CameraZoomParameters& e) { p.AddCameraZoomParameters(e); }
int ZoomEntryCount(const CameraControllerParameters& p) {
    return p.cameraZoomParams ? static_cast<int>(p.cameraZoomParams->size()) : 0;
}
}  // namespace

void Lua_QM_TakePhoto::reg(lua_State* L) {
    using T = TakePhoto;
    // Photo, CreateFile and SavePhoto take a texture or a rectangle, which no list registers.
    Class<T>(L, "QM.TakePhoto")
        .Base<Component>()
        .Method<&T::CheckPath>("CheckPath")
        .Method<&T::SetDistance>("SetDistance")
        .Property<&T::NowDistance>("NowDistance")
        .Property<&T::onSavePhotoEvent>("onSavePhotoEvent")
        .Property<&T::onCameraDistanceChange>("onCameraDistanceChange")
        .Property<&T::filepath>("filepath")
        .Property<&T::path_save>("path_save")
        .Property<&T::destination>("destination")
        .Hidden("Photo")
        .Hidden("CreateFile")
        .Hidden("SavePhoto")
        .Hidden("OnDistanceSetting")
        .Finish();
}

void Lua_QM_CameraZoomParameters::reg(lua_State* L) {
    using P = CameraZoomParameters;
    ValueClass<P>(L, "QM.CameraZoomParameters")
        .Ctor<>()
        .Property<&P::type>("type")
        .Property<&P::centreY>("centreY")
        .Property<&P::centreYPercent>("centreYPercent")
        .Property<&P::switchDistance>("switchDistance")
        .Property<&P::zoomSpeed>("zoomSpeed")
        .Property<&P::zoomDuration>("zoomDuration")
        .Property<&P::zoomEndInterval>("zoomEndInterval")
        .Property<&P::zoomPower>("zoomPower")
        .Property<&P::fov>("fov")
        .Property<&P::isToFront>("isToFront")
        .Property<&P::frontXZAngle>("frontXZAngle")
        .Property<&P::frontYAngle>("frontYAngle")
        .Property<&P::quitDefDistance>("quitDefDistance")
        .Property<&P::quitDefTime>("quitDefTime")
        .Property<&P::usingNewAutoZoomAlgo>("usingNewAutoZoomAlgo")
        .Finish();
}

void Lua_QM_CameraControllerParameters::reg(lua_State* L) {
    using P = CameraControllerParameters;
    ValueClass<P>(L, "QM.CameraControllerParameters")
        .Ctor<>()
        .Extension<&AddZoomEntry>("AddCameraZoomParameters")
        .Extension<&ZoomEntryCount>("GetCameraZoomParametersCount")
        .Property<&P::horizontalMoveSpeed>("horizontalMoveSpeed")
        .Property<&P::verticalMoveSpeed>("verticalMoveSpeed")
        .Property<&P::startAccelerate>("startAccelerate")
        .Property<&P::endAccelerate>("endAccelerate")
        .Property<&P::upAngle>("upAngle")
        .Property<&P::downAngle>("downAngle")
        .Property<&P::defaultAngle>("defaultAngle")
        .Property<&P::defaultXZAngle>("defaultXZAngle")
        .Property<&P::defaultDistance>("defaultDistance")
        .Property<&P::minDistance>("minDistance")
        .Property<&P::maxDistance>("maxDistance")
        .Property<&P::defaultFoV>("defaultFoV")
        .Property<&P::forwardSpeed>("forwardSpeed")
        .Property<&P::backSpeed>("backSpeed")
        .Property<&P::adjustSpeed>("adjustSpeed")
        .Property<&P::adjustLimitAngle>("adjustLimitAngle")
        .Property<&P::toDefaultTime>("toDefaultTime")
        .Property<&P::lookAtFollow>("lookAtFollow")
        .Property<&P::coefficient>("coefficient")
        .Property<&P::followMinSpeed>("followMinSpeed")
        .Property<&P::followAccelerateMax>("followAccelerateMax")
        .Property<&P::reserverDistance>("reserverDistance")
        .Property<&P::farClipPlane>("farClipPlane")
        .Property<&P::skyboxFarClipPlane>("skyboxFarClipPlane")
        .Property<&P::nearClipPlane>("nearClipPlane")
        .Property<&P::flyZoomMaxDistance>("flyZoomMaxDistance")
        .Property<&P::flyZoomMinDistance>("flyZoomMinDistance")
        .Property<&P::flySwitchTime>("flySwitchTime")
        .Property<&P::cameraVirtualWidth>("cameraVirtualWidth")
        .Property<&P::cameraVirtualHeight>("cameraVirtualHeight")
        .Property<&P::groundDistance>("groundDistance")
        .Finish();
}

void Lua_QM_CameraController::reg(lua_State* L) {
    using C = CameraController;
    Class<C>(L, "QM.CameraController")
        .Base<Component>()
        .Method<&C::BindPlayer>("BindPlayer")
        .Method<&C::UnbindPlayer>("UnbindPlayer")
        .Method<&C::GetPlayer>("GetPlayer")
        .Method<&C::IsBindPlayer>("IsBindPlayer")
        .Method<&C::SetControllerParameters>("SetControllerParameters")
        .Method<&C::GetControllerParameters>("GetControllerParameters")
        .Method<&C::GetDistanceToCenter>("GetDistanceToCenter")
        .Method<&C::SetClipPlane>("SetClipPlane")
        .Method<&C::SetCameraFOV>("SetCameraFOV")
        .Method<&C::RefreshCameraZoomCentreY>("RefreshCameraZoomCentreY")
        .Method<&C::StopCameraTween>("StopCameraTween")
        .Method<&C::FollowPlayerImmidiate>("FollowPlayerImmidiate")
        .Method<&C::AdjustCameraWithPlayer>("AdjustCameraWithPlayer")
        .Method<&C::RotateCameraInXZ>("RotateCameraInXZ")
        .Method<&C::MoveCameraToBack>("MoveCameraToBack")
        .Method<&C::MoveCameraToForward>("MoveCameraToForward")
        .Method<&C::ChangeCameraOffset>("ChangeCameraOffset")
        .Method<&C::GetCurXZAngle>("GetCurXZAngle")
        .Method<&C::HidePlayer>("HidePlayer")
        .Method<&C::ShowPlayer>("ShowPlayer")
        .Method<&C::StartAutoRotate>("StartAutoRotate")
        .Method<&C::StopAutoRotate>("StopAutoRotate")
        .Method<&C::QuitZoomMode>("QuitZoomMode")
        .Method<&C::TransferToFlyMode>("TransferToFlyMode")
        .Method<&C::MoveToZoom>("MoveToZoom")
        .Method<&C::StartAutoZoom>("StartAutoZoom")
        .Method<&C::StopAutoZoom>("StopAutoZoom")
        .Method<&C::ResetMoveValue>("ResetMoveValue")
        .Method<&C::AddListenTakephoto>("AddListenTakephoto")
        .Method<&C::RemoveListenTakephoto>("RemoveListenTakephoto")
        .Method<&C::SetDistanceToSure>("SetDistanceToSure")
        .ReadOnly<&C::MainCamera>("MainCamera")
        .Property<&C::MoveEnabled, &C::SetMoveEnabled>("MoveEnabled")
        .Property<&C::PinchEnabled, &C::SetPinchEnabled>("PinchEnabled")
        .Property<&C::FollowEnabled, &C::SetFollowEnabled>("FollowEnabled")
        .Property<&C::IsFollowImmidiate, &C::SetIsFollowImmidiate>("IsFollowImmidiate")
        .Property<&C::IsLockRotate, &C::SetIsLockRotate>("IsLockRotate")
        .Property<&C::LockVertical, &C::SetLockVertical>("LockVertical")
        .Property<&C::MaxDeltaTime, &C::SetMaxDeltaTime>("MaxDeltaTime")
        .Property<&C::EnableEnsureGround, &C::SetEnableEnsureGround>("EnableEnsureGround")
        .Property<&C::HitGroundDistance, &C::SetHitGroundDistance>("HitGroundDistance")
        .Property<&C::MinGroundHeight, &C::SetMinGroundHeight>("MinGroundHeight")
        .Property<&C::MinDistance, &C::SetMinDistance>("MinDistance")
        .Property<&C::HideDistance, &C::SetHideDistance>("HideDistance")
        .Property<&C::PhotoMoveScale, &C::SetPhotoMoveScale>("PhotoMoveScale")
        .Property<&C::IsPhotoMode, &C::SetIsPhotoMode>("IsPhotoMode")
        .Property<&C::AdjustToBack, &C::SetAdjustToBack>("AdjustToBack")
        .Property<&C::AdjustToBackEaseInTime, &C::SetAdjustToBackEaseInTime>("AdjustToBackEaseInTime")
        .Property<&C::AdjustToBackEaseInFuncType, &C::SetAdjustToBackEaseInFuncType>("AdjustToBackEaseInFuncType")
        .Property<&C::AdjustToBackEaseOutFuncType, &C::SetAdjustToBackEaseOutFuncType>("AdjustToBackEaseOutFuncType")
        .Property<&C::AdjustToBackEaseOutAngle, &C::SetAdjustToBackEaseOutAngle>("AdjustToBackEaseOutAngle")
        .Property<&C::deltaDecrease>("deltaDecrease")
        .Callback<&C::inCloseUpModeEvent, CloseUpCallback>("inCloseUpModeEvent")
        .Callback<&C::outCloseUpModeEvent, CloseUpCallback>("outCloseUpModeEvent")
        .Hidden("OnCameraZoomed")
        .Hidden("OnMove")
        .Finish();
}

void Lua_QM_CameraDepthController::reg(lua_State* L) {
    using D = CameraDepthController;
    Class<D>(L, "QM.CameraDepthController")
        .Base<Component>()
        .Method<&D::ResetWater>("ResetWater")
        .Method<&D::ClearWater>("ClearWater")
        .Method<&D::InitCamera>("InitCamera")
        .Property<&D::CullDistance>("CullDistance")
        .Finish();
}

void Lua_QM_HeadObjectBase::reg(lua_State* L) {
    using H = HeadObjectBase;
    Class<H>(L, "QM.HeadObjectBase")
        .Base<Component>()
        .Method<&H::UpdateHeadObject>("UpdateHeadObject")
        .Method<&H::HeadObjectAddUpdateList>("HeadObjectAddUpdateList")
        .Method<&H::HeadObjectRemoveUpdateList>("HeadObjectRemoveUpdateList")
        .Method<&H::SetVisible>("SetVisible")
        .Method<&H::GetFollowPosition>("GetFollowPosition")
        .Method<&H::InitCanvasGroup>("InitCanvasGroup")
        .Method<&H::SetChildEnable>("SetChildEnable")
        .Property<&H::position, &H::SetPosition>("position")
        .ReadOnly<&H::mCamera>("mCamera")
        .Property<&H::followGameObject>("followGameObject")
        .Property<&H::initPosition>("initPosition")
        .Property<&H::enableActive>("enableActive")
        .Property<&H::isVisible>("isVisible")
        .Property<&H::headObjectId>("headObjectId")
        .Property<&H::offset>("offset")
        .Finish();
}

void Lua_QM_HeadObjectBillboard::reg(lua_State* L) {
    using B = HeadObjectBillboard;
    Class<B>(L, "QM.HeadObjectBillboard")
        .Base<HeadObjectBase>()
        .Property<&B::newScale>("newScale")
        .Property<&B::farScale>("farScale")
        .Property<&B::nearScale>("nearScale")
        .Property<&B::farDist>("farDist")
        .Property<&B::nearDist>("nearDist")
        .Property<&B::farOffsetY>("farOffsetY")
        .Property<&B::nearOffsetY>("nearOffsetY")
        .Finish();
}

void Lua_QM_HeadObjectSyncPos::reg(lua_State* L) {
    using S = HeadObjectSyncPos;
    Class<S>(L, "QM.HeadObjectSyncPos").Base<HeadObjectBase>().Method<&S::CheckIsInCameraView>("CheckIsInCameraView").Finish();
}

void Lua_QM_ImagePicker::reg(lua_State* L) {
    using P = ImagePicker;
    Class<P>(L, "QM.ImagePicker").Base<Component>().Method<&P::Show>("Show").Method<&P::Load>("Load").Finish();
}

void Lua_QM_MemoryInfo::reg(lua_State* L) {
    using M = MemoryInfo;
    Class<M>(L, "QM.MemoryInfo")
        .Method<&M::GetAvalibleMemorySize>("GetAvalibleMemorySize")
        .Method<&M::GetUsedMemorySize>("GetUsedMemorySize")
        .Finish();
}

void Lua_QM_SetApplication::reg(lua_State* L) {
    Class<SetApplication>(L, "QM.SetApplication").Method<&SetApplication::SetSystemBrightness>("SetSystemBrightness").Finish();
}

}  // namespace QM::Lua
