#pragma once
// CameraController: the third-person follow camera on the main camera's object. The scripts bind
// the local player and hand it a parameter record; from then on it follows the player late in
// every frame, turns under the camera touch-pad drag, zooms under the pinch through the chain of
// zoom modes (Normal -> Photo -> Face), stays clear of walls and above the ground, and hides the
// player model when it comes too close.
//
// Contract (main thread only):
//  1. Nothing happens per frame until a player is bound; the zoom chain exists only after the
//     first SetControllerParameters. A record without a Normal entry (or without a zoom list)
//     gets a default Normal zoom object, so following and zooming always have one.
//  2. Per frame: at most two ray casts (block and ground), one turn of each kind, no scene search,
//     no allocation in the steady state.
//  3. Drag and pinch listeners are attached to the input hub while MoveEnabled / PinchEnabled are
//     on and always dropped on destruction; zoom objects' events are attached once each.
//  4. Timed turn, timed dolly and the drive toward a mode run as routines on this component: at
//     most one of each, and all stop with it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/camera_zoom.h"
#include "actors/scene_layer.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui_event.h"
#include "platform/camera_zoom_source.h"

namespace engine {
class Camera;
class GameObject;
class Sequence;
}  // namespace engine

namespace QM {

class HeroInputController;
class PlayerController;
class TakePhoto;

struct CameraControllerParameters {
    float horizontalMoveSpeed = 0, verticalMoveSpeed = 0;
    float startAccelerate = 0, endAccelerate = 0;
    float upAngle = 0, downAngle = 0;
    float defaultAngle = 0, defaultXZAngle = 0, defaultDistance = 0;
    float minDistance = 0, maxDistance = 0;
    float defaultFoV = 0;
    float forwardSpeed = 0, backSpeed = 0;
    float adjustSpeed = 0, adjustLimitAngle = 0;
    float toDefaultTime = 0;
    float lookAtFollow = 0, coefficient = 0, followMinSpeed = 0, followAccelerateMax = 0;
    float reserverDistance = 0;
    float farClipPlane = 0, skyboxFarClipPlane = 0, nearClipPlane = 0;
    float flyZoomMaxDistance = 0, flyZoomMinDistance = 0, flySwitchTime = 0;
    float cameraVirtualWidth = 0, cameraVirtualHeight = 0;
    float groundDistance = 0;
    // Shared between copies of the record: a copy holds the same list object.
    std::shared_ptr<std::vector<CameraZoomParameters>> cameraZoomParams;

    void AddCameraZoomParameters(const CameraZoomParameters& param);
    // Field by field; the zoom list compares as the same list object or not.
    friend bool operator==(const CameraControllerParameters&, const CameraControllerParameters&) = default;
};

class CameraController : public engine::Component, public CameraZoomSource {
  public:
    using CameraZoomedHandler = engine::UIEvent<float>;
    using MoveHandler = engine::UIEvent<>;
    using ZoomPtr = std::shared_ptr<CameraZoomBase>;

    static constexpr CameraZoomMode DEFAULT_MODE = CameraZoomMode::Normal;

    CameraZoomedHandler OnCameraZoomed;
    MoveHandler OnMove;
    float deltaDecrease = 5;
    std::vector<ZoomPtr> zoomInstances;
    std::function<void()> inCloseUpModeEvent;
    std::function<void()> outCloseUpModeEvent;

    engine::UIEvent<float>& CameraZoomedEvent() override { return OnCameraZoomed; }

    // ---- binding and parameters ----
    void BindPlayer(engine::GameObject* go);
    void UnbindPlayer();
    engine::GameObject* GetPlayer() const { return _player.get(); }
    bool IsBindPlayer() const { return _isBindPlayer; }
    void SetControllerParameters(const CameraControllerParameters& para, bool immediate);
    CameraControllerParameters GetControllerParameters() const { return _controllerParameters; }
    float GetDistanceToCenter() const { return _centreToCamera.magnitude(); }
    void SetClipPlane(float farClip, float skyboxFar, float nearClip);
    void SetCameraFOV(float fov);
    void RefreshCameraZoomCentreY(const std::vector<float>& centreYs);
    engine::Camera* MainCamera() const { return _mainCamera.get(); }
    CameraZoomBase* CurrentZoom() const { return currentZoomDisp.get(); }
    CameraZoomMode CurrentZoomMode() const { return currZoomMode; }

    bool MoveEnabled() const { return _isMoveEnabled; }
    void SetMoveEnabled(bool v);
    bool PinchEnabled() const { return _isPinchEnabled; }
    void SetPinchEnabled(bool v);

    // ---- plain settings ----
    bool FollowEnabled() const { return _followEnabled; }
    void SetFollowEnabled(bool v) { _followEnabled = v; }
    bool IsFollowImmidiate() const { return _isFollowImmidiate; }
    void SetIsFollowImmidiate(bool v) { _isFollowImmidiate = v; }
    bool IsLockRotate() const { return _isLockRotate; }
    void SetIsLockRotate(bool v) { _isLockRotate = v; }
    bool LockVertical() const { return _isLockVertical; }
    void SetLockVertical(bool v) { _isLockVertical = v; }
    float MaxDeltaTime() const { return _maxDeltaTime; }
    void SetMaxDeltaTime(float v) { _maxDeltaTime = v; }
    bool EnableEnsureGround() const { return _enableEnsureGround; }
    void SetEnableEnsureGround(bool v) { _enableEnsureGround = v; }
    float HitGroundDistance() const { return _hitGroundDistance; }
    void SetHitGroundDistance(float v) { _hitGroundDistance = v; }
    float MinGroundHeight() const { return _minGroundHeight; }
    void SetMinGroundHeight(float v) { _minGroundHeight = v; }
    float MinDistance() const { return _minDistance; }
    void SetMinDistance(float v) { _minDistance = v; }
    float HideDistance() const { return _hideDistance; }
    void SetHideDistance(float v) { _hideDistance = v; }
    float PhotoMoveScale() const { return _photoMoveScale; }
    void SetPhotoMoveScale(float v) { _photoMoveScale = v; }
    bool IsPhotoMode() const { return _isPhotoMode; }
    void SetIsPhotoMode(bool v) { _isPhotoMode = v; }
    bool AdjustToBack() const { return _adjustToBack; }
    void SetAdjustToBack(bool v);
    float AdjustToBackEaseInTime() const { return _adjustToBackEaseInTime; }
    void SetAdjustToBackEaseInTime(float v) { _adjustToBackEaseInTime = v; }
    const std::string& AdjustToBackEaseInFuncType() const { return _adjustToBackEaseInFuncType; }
    void SetAdjustToBackEaseInFuncType(const std::string& name);
    const std::string& AdjustToBackEaseOutFuncType() const { return _adjustToBackEaseOutFuncType; }
    void SetAdjustToBackEaseOutFuncType(const std::string& name);
    float AdjustToBackEaseOutAngle() const { return _adjustToBackEaseOutAngle; }
    void SetAdjustToBackEaseOutAngle(float v) { _adjustToBackEaseOutAngle = v; }
    bool IsShowPlayerModel() const { return _isShowPlayerModel; }
    float DesignDistance() const { return _designDistance; }
    float PendingZoom() const { return _zoomValue; }
    engine::Vector3 CameraCentre() const { return _cameraCentre; }

    // ---- placement and turns ----
    void FollowPlayerImmidiate();
    void AdjustCameraWithPlayer();
    void RotateCameraInXZ(float angle);
    void MoveCameraToBack(bool immediate, float speed);
    void MoveCameraToForward();
    void ChangeCameraOffset(engine::Vector3 v);
    // Yaw from the camera's forward to the player's forward; 0 without a bound player.
    float GetCurXZAngle() const;
    void HidePlayer();
    void ShowPlayer();
    void StartAutoRotate(float horizontalSpeed, float verticalSpeed, float duration);
    void StopAutoRotate();
    void StopCameraTween(const std::shared_ptr<engine::Sequence>& sequence);

    // ---- zoom driving ----
    void SetInCloseUpModeEvent(std::function<void()> cb) { inCloseUpModeEvent = std::move(cb); }
    void SetOutCloseUpModeEvent(std::function<void()> cb) { outCloseUpModeEvent = std::move(cb); }
    void QuitZoomMode();
    void TransferToFlyMode(bool value);
    void MoveToZoom(CameraZoomMode state);
    void StartAutoZoom(float zoomSpeed, float duration);
    void StopAutoZoom();
    void ResetMoveValue();
    void AddListenTakephoto();
    void RemoveListenTakephoto();
    void SetDistanceToSure(float d);

    // ---- input (the hub's events call these) ----
    void OnTouchPadMoveStart();
    void OnTouchPadMove(engine::Vector2 v);
    void OnTouchPadMoveEnd();
    void OnTouchPadPinchStart();
    void OnTouchPadPinch(float zoom);
    void OnTouchPadPinchEnd();
    void onDsitanceSetting(float zoom);

  protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    ZoomPtr GetZoom(CameraZoomMode mode);
    ZoomPtr GetZoom(int step);
    void SetZoom(int step);
    void AttachZoomHandlers(CameraZoomBase& z);
    static void DetachZoomHandlers(CameraZoomBase& z);
    void StepZoomChain(int dir);
    bool ZoomStep();
    void FollowStep(float dt);
    bool RotateStep(float dt);
    bool ReturnToDefaultStep(float dt);
    void BlockTest(float dt);
    float Eased(float step, float angle) const;
    void TellMotor();
    void RefreshPlates();
    void PlaceAtOffset();
    void AddZoomInput(float zoom, const char* origin);
    float Elevation() const;
    CameraZoomBase::ZoomingHandler ZoomingHandler();
    void PrepareZoom(CameraZoomBase& z);

    void OnCameraZooming(engine::Vector3 offset, float distance);
    void OnCentreChanged(engine::Vector3 centre, int direction);
    void OnSpecialZoomStart();
    void OnSpecialZoomFinished();
    void OnZoomWithoutRotStart();
    void OnCloseUpMode(bool entering);

    static engine::Routine AutoRotateRoutine(CameraController* self, float h, float v, float duration);
    static engine::Routine AutoZoomRoutine(CameraController* self, float zoomSpeed, float duration);
    static engine::Routine DriveToModeRoutine(CameraController* self, CameraZoomMode state);

    CameraControllerParameters _controllerParameters;
    bool _isPinchCamera = false;
    bool _isMoveCamera = false;
    bool _isPinchEnabled = false;
    bool _isMoveEnabled = false;
    bool _isLockVertical = false;
    bool _isLockRotate = false;
    bool _isLockBlockTest = false;
    engine::RoutineHandle _autoZoomRoutine;
    engine::RoutineHandle _autoRotateRoutine;
    std::int32_t _blockMask = SceneLayer::BLOCK_LAYER_MASK;
    bool _enableEnsureGround = true;
    float _hitGroundDistance = 2;
    float _minGroundHeight = 0.1f;
    engine::Ref<engine::Camera> _mainCamera;
    engine::Ref<engine::GameObject> _player;
    engine::Ref<PlayerController> _playerController;
    engine::Ref<HeroInputController> _heroController;
    engine::Ref<TakePhoto> _takePhoto;
    engine::Vector3 _centreToCamera;
    engine::Vector3 _centre;
    engine::Vector3 _rotateCentre;
    float _horizontal = 0, _lastHorizontal = 0;
    float _vertical = 0, _lastVertical = 0;
    float _zoomValue = 0;
    bool _isZoomQuiting = false;
    engine::RaycastHit _raycastHit;
    float _currentHorizontalMoveSpeed = 0, _currentVerticalMoveSpeed = 0;
    bool _isRotateOrZoom = false;
    float _deltaFoV = 0;
    float _deltaDistance = 0;
    engine::Vector2 _deltaAngle;
    bool _isSettingDefault = false;
    float _totalTime = 0;
    float _designDistance = 0;
    float _lastToBackDeltaAngle = 0;
    std::int32_t _layerMask = 0x21800;
    bool _isShowPlayerModel = true;
    float _minDistance = 0.1f;
    float _hideDistance = 0.5f;
    float _photoMoveScale = 1;
    bool _adjustToBack = false;
    float _adjustToBackStartTime = -1;
    float _adjustToBackEaseInTime = 3;
    std::string _adjustToBackEaseInFuncType;
    const std::function<float(float)>* _adjustToBackEaseInFunc = nullptr;
    std::string _adjustToBackEaseOutFuncType;
    const std::function<float(float)>* _adjustToBackEaseOutFunc = nullptr;
    float _adjustToBackEaseOutAngle = 30;
    bool _isBindPlayer = false;
    bool _isPhotoMode = false;
    float _maxDeltaTime = 0.05f;
    bool _isFollowImmidiate = false;
    engine::Vector3 _cameraCentre;
    float _lastSpeedXZ = 0, _distance = 0, _lastSpeedY = 0;
    bool _followEnabled = true;
    ZoomPtr currentZoomDisp;
    CameraZoomMode currZoomMode = CameraZoomMode::Normal;
    engine::RoutineHandle _modeDriveRoutine;
    std::uint64_t _moveStartId = 0, _moveId = 0, _moveEndId = 0;
    std::uint64_t _pinchStartId = 0, _pinchId = 0, _pinchEndId = 0;
    std::uint64_t _distanceSettingId = 0;
};

}  // namespace QM
