// Wrappers of the follow camera, its parameter records, the water culling, the overhead plates
// and the device bridges. Components link to the engine's component class and have no
// constructor; the two records are values the scripts make and hand over whole. The camera's
// zoom and move notices are listener lists the host listens on too, so the scripts' callbacks
// join them as one list of their own (multicast_member.h); the screenshot component's
// distance-setting event stays with the host (events get no member).

#include "actors/camera_controller.h"
#include "actors/camera_depth_controller.h"
#include "actors/head_object.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "platform/device_services.h"
#include "platform/take_photo.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/multicast_member.h"
#include "script/bindings/wrap.h"
#include "ui/head_object_sync_pos.h"

namespace QM::Lua {
namespace {
using engine::Component;
using engine::Texture2D;
using LoadComplete = Custom::ImagePicker_OnLoadCompleteCb;

// The scripts add zoom entries one at a time; a record made by a script starts without a list.
void AddZoomEntry(CameraControllerParameters& p, const CameraZoomParameters& e) { p.AddCameraZoomParameters(e); }
// The list as the scripts hold it: a copy no list class describes, which they can hand to another
// record (a record without a list reads as an empty one).
using ZoomList = std::vector<CameraZoomParameters>;
// Returns a copy, so a script that edits the list it has read leaves the record unchanged until it
// assigns the list back. The null test is needed because a fresh record has no list; it reads as
// empty.
ZoomList ZoomEntries(const CameraControllerParameters* p) { return p->cameraZoomParams ? *p->cameraZoomParams : ZoomList{}; }
// Makes a new shared list each time and does not write into the old one. Records are values, and a
// copied record shares its list pointer with the original, so overwriting in place would change
// the other record as well.
void SetZoomEntries(CameraControllerParameters* p, ZoomList list) {
    // An empty list is stored as a list with no entries, not as null. Through ZoomEntries the two
    // look the same to a script.
    p->cameraZoomParams = std::make_shared<ZoomList>(std::move(list));
}

// The close-up callbacks are the base library's parameterless actions; none clears them.
std::function<void()> ActionFunction(std::shared_ptr<engine::lua::Action> action) {
    // An empty function lets a script remove a close-up callback by passing none. A lambda around
    // a null action would count as set and fail when called.
    if (!action) return {};
    // The action moves into the lambda, which then shares ownership of it. It stays callable for
    // as long as the camera keeps the function, whatever the script does with its own reference.
    return [action = std::move(action)] { (*action)(); };
}
// Bound as an extension because the camera takes a std::function and the scripts supply an action
// object. Each call passes one complete callback to the camera; nothing is joined to a list here,
// unlike OnCameraZoomed and OnMove.
void SetInCloseUp(CameraController* c, std::shared_ptr<engine::lua::Action> a) {
    c->SetInCloseUpModeEvent(ActionFunction(std::move(a)));
}
// The counterpart for leaving close-up mode, with the same conversion. The two callbacks are set
// independently, so clearing one does not clear the other.
void SetOutCloseUp(CameraController* c, std::shared_ptr<engine::lua::Action> a) {
    c->SetOutCloseUpModeEvent(ActionFunction(std::move(a)));
}
// The picker's callback takes the picture as a 2D texture, the scripts' callback type as a
// texture: the scripts' list is called through this relay, which setters find again by its type.
struct LoadCompleteRelay {
    // Held by shared pointer because std::function copies its target: each copy of the relay then
    // calls the same list, and a setter that changes the list is seen by all of them.
    std::shared_ptr<engine::lua::Delegate<LoadComplete>> list;
    // A pointer to the 2D texture converts to a pointer to its base texture type here, so the
    // listeners need no cast. The setter installs the relay just when the list has entries, so the
    // pointer is not tested.
    void operator()(std::shared_ptr<Texture2D> t) const { (*list)(std::move(t)); }
};
// Handles assigning, adding and removing for OnLoadComplete. Say the host has set a callback and a
// script adds A: no relay is found, so a new list takes the host's callback, then A, and a relay
// replaces the function. When the script adds B, the relay is found and its list becomes host, A,
// B. Without that lookup each change would wrap the previous relay in another layer.
int SetOnLoadComplete(lua_State* L) {
    // The work runs inside CallbackSetter, whose result is what Lua receives. The lambda captures
    // by reference, so it uses the same Lua state as the surrounding function.
    return detail::CallbackSetter(L, [&] {
        ImagePicker* self = engine::lua::CheckSelf<ImagePicker>(L);
        std::shared_ptr<LoadComplete> cb;
        // Reads the script's second argument into cb and returns which operation is meant. The
        // value 0 is plain assignment, and other values add or remove, which is why the host's
        // callback is kept just for non-zero values.
        const int op = LuaDelegation::checkDelegateCustom<LoadComplete>(L, 2, cb);
        ImagePicker::OnLoadCompleteCb& fn = self->OnLoadComplete;
        // target gives null both when the function is empty and when it holds something other than
        // a relay, such as a host callback. The test of fn further down tells these two cases
        // apart.
        const LoadCompleteRelay* relay = fn.target<LoadCompleteRelay>();
        // Takes shared ownership of the existing list, which keeps it alive when fn is overwritten
        // at the end. The relay pointer leads into fn and must not be used after that.
        auto list = relay != nullptr ? relay->list : std::make_shared<engine::lua::Delegate<LoadComplete>>();
        // Runs once for a given host callback, at the first add or remove. Later calls find the
        // relay and skip this, so the host is not entered twice. Plain assignment skips it too, so
        // the host's callback is dropped in favour of the script's. The wrapper casts the texture
        // back to 2D, and a texture of another kind reaches the host as null.
        if (relay == nullptr && fn && op != 0) {
            // A callback the host set stays first when a script adds or removes one.
            list->Add(std::make_shared<LoadComplete>(LoadComplete::Function(
                [host = fn](std::shared_ptr<engine::Texture> t) { host(std::dynamic_pointer_cast<Texture2D>(t)); })));
        }
        // Must come after the host's callback has been added, because the order in the list is the
        // order of joining.
        list->Apply(op, std::move(cb));
        // A list with no entries turns back into an empty function, so a test of OnLoadComplete
        // for being set gives the right answer after the last callback is removed. A relay around
        // an empty list would still look set.
        fn = list->empty() ? ImagePicker::OnLoadCompleteCb() : ImagePicker::OnLoadCompleteCb(LoadCompleteRelay{list});
    });
}
}  // namespace

// SavePhoto has two forms told apart by argument count: the picture alone, or the picture with a
// string. OVL names the exact signature because the address of an overloaded method is ambiguous
// by itself. The two event properties need their classes registered by the wrappers that follow.
// Hidden records names that get no binding here.
void Lua_QM_TakePhoto::reg(lua_State* L) {
    using T = TakePhoto;
    using Photo = const std::shared_ptr<Texture2D>&;
    // The folder and path of the last save are the host's bookkeeping, not the scripts'.
    Class<T>(L, "QM.TakePhoto")
        .Base<Component>()
        .Overloads<Fn<OVL(void(Photo), T::SavePhoto)>, Fn<OVL(void(Photo, const std::string&), T::SavePhoto)>>(
            "SavePhoto")
        .Method<&T::CheckPath>("CheckPath")
        .Method<&T::CreateFile>("CreateFile")
        .Method<&T::SetDistance>("SetDistance")
        .Property<&T::Photo>("Photo")
        .Property<&T::NowDistance>("NowDistance")
        .Property<&T::onSavePhotoEvent>("onSavePhotoEvent")
        .Property<&T::onCameraDistanceChange>("onCameraDistanceChange")
        .Hidden("OnDistanceSetting")
        .Hidden("filepath")
        .Hidden("path_save")
        .Hidden("destination")
        .Finish();
}

// Listeners receive one bool. The constructor lets a script build an event of this type and assign
// it to onSavePhotoEvent.
void Lua_QM_TakePhoto_SavePhotoEvent::reg(lua_State* L) {
    Class<TakePhoto::SavePhotoEvent>(L, "QM.TakePhoto.SavePhotoEvent").TypedEvent<bool>().Ctor<>().Finish();
}

// Listeners receive one float. The argument type given here has to agree with the one the C++
// event is declared with, or listeners would be called with the wrong kind of value.
void Lua_QM_TakePhoto_CameraDistanceChange::reg(lua_State* L) {
    Class<TakePhoto::CameraDistanceChange>(L, "QM.TakePhoto.CameraDistanceChange").TypedEvent<float>().Ctor<>().Finish();
}

// A zoom record takes effect through a camera record: a script fills it in and either passes it to
// AddCameraZoomParameters or puts it into the cameraZoomParams list. Editing the script's own
// record later does not alter an entry already copied into a list.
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

// Zoom entries can be supplied in two ways: AddCameraZoomParameters adds one, and cameraZoomParams
// replaces the whole list.
void Lua_QM_CameraControllerParameters::reg(lua_State* L) {
    using P = CameraControllerParameters;
    // cameraZoomParams needs free functions because the field is a shared pointer that may be
    // null, while scripts see a plain list. Since reading gives a copy, appending to what was read
    // has no effect on the record; the script must assign the list back or use the add call.
    ValueClass<P>(L, "QM.CameraControllerParameters")
        .Ctor<>()
        .Extension<&AddZoomEntry>("AddCameraZoomParameters")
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
        .FreeProperty<&ZoomEntries, &SetZoomEntries>("cameraZoomParams")
        .Finish();
}

// Settings reach the camera in two ways: as one record through SetControllerParameters, or singly
// through the properties, most of which run a setter method when assigned.
void Lua_QM_CameraController::reg(lua_State* L) {
    using C = CameraController;
    // The close-up setters are extensions because the script's action has to be converted first.
    // OnCameraZoomed and OnMove go through SetMulticast, which is given the class, the member and
    // the script callback type, and a script can't read either back as a value. IsBindPlayer is
    // read-only and changes through BindPlayer and UnbindPlayer. deltaDecrease has no setter
    // method, unlike the properties around it.
    Class<C>(L, "QM.CameraController")
        .Base<Component>()
        .Method<&C::BindPlayer>("BindPlayer")
        .Method<&C::UnbindPlayer>("UnbindPlayer")
        .Method<&C::GetPlayer>("GetPlayer")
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
        .Extension<&SetInCloseUp>("SetInCloseUpModeEvent")
        .Extension<&SetOutCloseUp>("SetOutCloseUpModeEvent")
        .EventSetter("OnCameraZoomed", &SetMulticast<C, &C::OnCameraZoomed, Custom::CameraController_CameraZoomedHandler>)
        .EventSetter("OnMove", &SetMulticast<C, &C::OnMove, Custom::CameraController_MoveHandler>)
        .ReadOnly<&C::IsBindPlayer>("IsBindPlayer")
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
        .Finish();
}

// CullDistance has no setter method, so assigning it does not by itself call ResetWater,
// ClearWater or InitCamera.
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

// Registered although it can't be created, because the billboard and the synced plate name it as
// their base and take its members from here. NotCreatable carries the text that tells a script
// which two classes to add instead. position is written through SetPosition, whereas offset and
// initPosition have no setter, and mCamera can't be assigned.
void Lua_QM_HeadObjectBase::reg(lua_State* L) {
    using H = HeadObjectBase;
    Class<H>(L, "QM.HeadObjectBase")
        .Base<Component>()
        .NotCreatable("is an abstract base (add QM.HeadObjectBillboard or QM.HeadObjectSyncPos)")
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

// UpdateHeadObject is bound again from this class, beside the entry in the base wrapper. The far
// and near values come in pairs for scale, distance and vertical offset, and each is assigned
// separately, so a script that changes one end has to keep the other consistent with it.
void Lua_QM_HeadObjectBillboard::reg(lua_State* L) {
    using B = HeadObjectBillboard;
    Class<B>(L, "QM.HeadObjectBillboard")
        .Base<HeadObjectBase>()
        .Method<&B::UpdateHeadObject>("UpdateHeadObject")
        .Property<&B::newScale>("newScale")
        .Property<&B::farScale>("farScale")
        .Property<&B::nearScale>("nearScale")
        .Property<&B::farDist>("farDist")
        .Property<&B::nearDist>("nearDist")
        .Property<&B::farOffsetY>("farOffsetY")
        .Property<&B::nearOffsetY>("nearOffsetY")
        .Finish();
}

// Adds no properties: the followed object, the offset and the visibility all come from
// HeadObjectBase. That wrapper's members are reachable because it is named as the base here.
void Lua_QM_HeadObjectSyncPos::reg(lua_State* L) {
    using S = HeadObjectSyncPos;
    Class<S>(L, "QM.HeadObjectSyncPos")
        .Base<HeadObjectBase>()
        .Method<&S::UpdateHeadObject>("UpdateHeadObject")
        .Method<&S::CheckIsInCameraView>("CheckIsInCameraView")
        .Finish();
}

// OnLoadComplete is bound as a setter without a reader, since its function may hold a relay or a
// host callback that scripts have no type for. A script attaches its callback before calling Show
// or Load, so that a result can't arrive with nobody listening.
void Lua_QM_ImagePicker::reg(lua_State* L) {
    using P = ImagePicker;
    Class<P>(L, "QM.ImagePicker")
        .Base<Component>()
        .Method<&P::Show>("Show")
        .Method<&P::Load>("Load")
        .EventSetter("OnLoadComplete", &SetOnLoadComplete)
        .Finish();
}

// Has no component base, so a script constructs it directly and needs no game object. The string
// GetAvalibleMemorySize is the spelling scripts have to call.
void Lua_QM_MemoryInfo::reg(lua_State* L) {
    using M = MemoryInfo;
    Class<M>(L, "QM.MemoryInfo")
        .Ctor<>()
        .Method<&M::GetAvalibleMemorySize>("GetAvalibleMemorySize")
        .Method<&M::GetUsedMemorySize>("GetUsedMemorySize")
        .Finish();
}

// A plain object made by the script. Brightness can be set through it, but no matching read is
// offered, so a script that wants to restore a level has to remember the value it used.
void Lua_QM_SetApplication::reg(lua_State* L) {
    Class<SetApplication>(L, "QM.SetApplication")
        .Ctor<>()
        .Method<&SetApplication::SetSystemBrightness>("SetSystemBrightness")
        .Finish();
}

}  // namespace QM::Lua
