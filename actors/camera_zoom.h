#pragma once
// The zoom objects of the follow camera's mode chain (Normal -> Photo -> Face): the shared base
// (parameters, chain links, centre and offset, block test, hide rule and the assigned move) and
// the two concrete modes.
//
// Contract (main thread only):
//  1. Zoom objects are plain objects owned by the follow camera (shared pointers); chain links are
//     weak, so a rebuilt chain frees the old one. Timed routines run on the camera's component
//     (`_behaviour`) and hold their zoom object, so dropping one while it moves is safe; they stop
//     with that component.
//  2. The camera hands its centre, offset and design distance in through SetParam before every
//     Zoom, QuitZoomMode and AssignedMove; a zoom object reports moves through its events.
//  3. Durations, speeds and intervals of zero or less never divide: such a timed zoom finishes at
//     once, and a first-mode zoom speed of zero gives no distance change.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace QM {

class PlayerController;

enum class CameraZoomMode : std::int32_t { Normal = 1, Photo = 2, Face = 3 };
enum class CameraZoomState : std::int32_t { BackwardEnd = 0, Moving = 1, ForwardEnd = 2 };

struct CameraZoomParameters {
    CameraZoomMode type = static_cast<CameraZoomMode>(0);
    float centreY = 0;
    float centreYPercent = 0;
    float switchDistance = 0;
    float zoomSpeed = 0;
    float zoomDuration = 0;
    float zoomEndInterval = 0;
    float zoomPower = 0;
    float fov = 0;
    bool isToFront = false;
    float frontXZAngle = 0;
    float frontYAngle = 0;
    float quitDefDistance = 0;
    float quitDefTime = 0;
    bool usingNewAutoZoomAlgo = false;
    friend bool operator==(const CameraZoomParameters&, const CameraZoomParameters&) = default;
};

class CameraZoomBase : public std::enable_shared_from_this<CameraZoomBase> {
  public:
    using ZoomingHandler = std::function<void(engine::Vector3 centreToCamera, float distance)>;
    using CentreChangeHandler = std::function<void(engine::Vector3 centre, int direction)>;
    using Callback = std::function<void()>;
    using BoolCallback = std::function<void(bool)>;

    static constexpr float EPSILON = 0.01f;
    static constexpr float HIDE_DISTANCE = 0.5f;
    static constexpr float BLOCK_STOP_DISTANCE = 2.0f;

    ZoomingHandler ZoomingEvent;
    CentreChangeHandler CentreChangeEvent;
    Callback ZoomStart;
    Callback ZoomWithoutRotStart;
    Callback ZoomFinished;
    Callback HidePlayer;
    Callback ShowPlayer;
    BoolCallback CloseUpZoomingModeEvent;

    CameraZoomBase();
    explicit CameraZoomBase(CameraZoomMode type);
    CameraZoomBase(CameraZoomMode type, engine::Component* behaviour);
    virtual ~CameraZoomBase() = default;

    virtual void ResetState();
    virtual void StopZooming() = 0;
    // One zoom step; negative deltaZoom moves toward the centre.
    virtual CameraZoomState Zoom(float deltaZoom, ZoomingHandler zoomingEvent) = 0;
    virtual void QuitZoomMode(ZoomingHandler zoomingEvent, CameraZoomParameters aimZoom) = 0;
    virtual void SetZoomSpeed(float speed) { _zoomSpeed = speed; }

    bool CanForward() const { return NextZoom() != nullptr; }
    bool CanBack() const { return LastZoom() != nullptr; }
    std::shared_ptr<CameraZoomBase> LastZoom() const { return _lastZoom.lock(); }
    std::shared_ptr<CameraZoomBase> NextZoom() const { return _nextZoom.lock(); }
    void SetLastZoom(const std::shared_ptr<CameraZoomBase>& z) { _lastZoom = z; }
    void SetNextZoom(const std::shared_ptr<CameraZoomBase>& z) { _nextZoom = z; }
    engine::Transform* PlayerTransform() const { return _playerTransform.get(); }
    void SetPlayerTransform(engine::Transform* t) { _playerTransform = t; }
    CameraZoomState ZoomState() const { return _zoomState; }
    CameraZoomParameters Params() const { return _params; }
    CameraZoomMode Type() const;
    // The absolute centre height: the running automatic zoom's, else the mode's above the player.
    float CurrentCentreY() const;

    void InitParam(const CameraZoomParameters& p, engine::Transform* current, engine::Transform* player,
                   PlayerController* playerController, engine::Vector3 cameraCentre,
                   const std::shared_ptr<CameraZoomBase>& next, const std::shared_ptr<CameraZoomBase>& last,
                   float min, float max);
    void RefreshCentreY(float centreY, float lastCentreY);
    void SetParam(engine::Vector3 centreCamera, engine::Vector3 centreToCamera, float designDistance);
    void SetBlockParam(float reserverDistance) { _reserverDistance = reserverDistance; }

    // The offset pulled in front of whatever blocks the ray from the centre along it.
    engine::Vector3 CameraBlockForward(engine::Vector3 centreToCamera, engine::Vector3 centre);
    void CameraBlockTest(engine::Vector3 centreToCamera, engine::Vector3 centre, bool& blocked,
                         engine::Vector3& newCentreToCamera);
    void HideOrShowPlayerTest(engine::Vector3 centreToCamera);

    // A timed move of the camera to `assignedDistance` from the centre raised to the aim's height.
    void AssignedMove(ZoomingHandler zoomingEvent, CameraZoomParameters aimZoom, float originCentreY,
                      float assignedDistance, float moveDefTime);
    void AssignedMove(ZoomingHandler zoomingEvent, CameraZoomParameters aimZoom, float originCentreY,
                      float assignedDistance, float moveDefTime, BoolCallback moveTriggerEvent,
                      bool moveTriggerParam);

    bool isBlocked = false;
    engine::Vector3 blockCentreToCamera;

  protected:
    engine::Vector3 CameraPosition() const;
    void PlaceCamera(engine::Vector3 p);
    float FieldOfView() const;
    void SetFieldOfView(float fov);

    CameraZoomMode _type = CameraZoomMode::Normal;
    CameraZoomState _zoomState = CameraZoomState::Moving;
    float _currentCentreY = 0;
    float _globalMinDistance = 0;
    float _globalMaxDistance = 0;
    float _lastCentreY = 0;
    float _zoomSpeed = 1;
    engine::Ref<engine::Camera> _camera;
    engine::Vector3 _cameraCentre;
    engine::Ref<engine::Transform> _transform;
    engine::Ref<engine::Component> _behaviour;
    engine::Ref<PlayerController> _playerController;
    engine::Ref<engine::Transform> _playerTransform;
    CameraZoomParameters _params;
    engine::Vector3 _centreToCamera;
    float _designDistance = 0;
    engine::RaycastHit _raycastHit;
    std::int32_t _layerMask = 0x21800;
    float _reserverDistance = 0;
    engine::RoutineHandle _assignedMove;

  private:
    static engine::Routine AssignedMoveRoutine(std::shared_ptr<CameraZoomBase> self, ZoomingHandler zoomingEvent,
                                               float aimCentreY, float aimFov, float originCentreY,
                                               float assignedDistance, float moveDefTime,
                                               BoolCallback moveTriggerEvent, bool moveTriggerParam);
    std::weak_ptr<CameraZoomBase> _lastZoom;
    std::weak_ptr<CameraZoomBase> _nextZoom;
};

// The first mode: continuous zoom from the pinch value, coasting out after the fingers stop.
class CameraZoomMode1Disp final : public CameraZoomBase {
  public:
    static constexpr float DEFAULT_INTERVAL = 0.8f;

    using CameraZoomBase::CameraZoomBase;

    // This frame's distance change for the pending pinch value (positive zooms in).
    float GetZoomDelta(float zoomValue);
    CameraZoomState Zoom(float deltaZoom, ZoomingHandler zoomingEvent) override;
    void ResetState() override;
    void StopZooming() override {}
    void QuitZoomMode(ZoomingHandler, CameraZoomParameters) override {}

    float interval = DEFAULT_INTERVAL;
    float currZoomSpeed = 0;
};

// The second mode: one Zoom call starts an eased automatic zoom into or out of the mode.
class CameraZoomMode2Disp final : public CameraZoomBase {
  public:
    CameraZoomMode2Disp();
    explicit CameraZoomMode2Disp(CameraZoomMode type);
    CameraZoomMode2Disp(CameraZoomMode type, engine::Component* behaviour);

    bool IsZooming() const { return forwarding || backing; }
    CameraZoomState Zoom(float deltaZoom, ZoomingHandler zoomingEvent) override;
    void StopZooming() override;
    void QuitZoomMode(ZoomingHandler zoomingEvent, CameraZoomParameters aimZoom) override;

    bool forwarding = false;
    bool backing = false;

  private:
    void ResetZoomParam();
    float GetAimDistanceInAutoZoomMode(float deltaZoom) const;
    static engine::Routine NewEnterOrLeaveAutoZoomMode(std::shared_ptr<CameraZoomMode2Disp> self, float deltaZoom);
    void OnAutoZoomFinished(float deltaZoom);

    engine::Vector3 _lastCameraCentre;
    engine::Vector3 _aimCameraCentre;
    engine::RoutineHandle _autoZoom;
};

}  // namespace QM
