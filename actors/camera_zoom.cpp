/*
 * Moves the camera in and out along the line from a look-at centre, in three ways: the first mode
 * steps the distance by each zoom delta, the second runs a timed, eased move between its two ends,
 * and the base has a timed dolly to a given distance. All three work on the same centre,
 * centre-to-camera offset and design distance, and pass the new offset to a callback. InitParam
 * has to supply the transforms and limits, and SetParam the current centre and offset, before a
 * zoom starts. The timed moves run as routines on the behaviour component and hold a shared
 * pointer to their zoom object.
 */
#include "actors/camera_zoom.h"

#include <cmath>
#include <limits>

#include "actors/head_object.h"
#include "actors/player_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/render/camera.h"
#include "host/easing.h"

namespace QM {

using engine::Vector3;

namespace {
bool NonZero(float v) { return std::fabs(v) > engine::Mathf::Epsilon; }
}  // namespace

// ---- base ----

CameraZoomBase::CameraZoomBase() = default;
CameraZoomBase::CameraZoomBase(CameraZoomMode type) : _type(type) {}
CameraZoomBase::CameraZoomBase(CameraZoomMode type, engine::Component* behaviour)
    : _type(type), _behaviour(behaviour) {}

void CameraZoomBase::ResetState() { _zoomState = CameraZoomState::Moving; }

CameraZoomMode CameraZoomBase::Type() const {
    // A type in the parameters wins; the constructor's type serves while theirs is still zero.
    return static_cast<int>(_params.type) != 0 ? _params.type : _type;
}

float CameraZoomBase::CurrentCentreY() const {
    // During the second mode's timed move this holds the eased world height. When the move ends it
    // becomes NaN, which fails the comparison, so the height is again the player's y plus centreY.
    if (_currentCentreY > 0) return _currentCentreY;
    const engine::Transform* player = _playerTransform.get();
    return _params.centreY + (player ? player->position().y : 0.0f);
}

void CameraZoomBase::InitParam(const CameraZoomParameters& p, engine::Transform* current, engine::Transform* player,
                               PlayerController* playerController, Vector3 cameraCentre,
                               const std::shared_ptr<CameraZoomBase>& next,
                               const std::shared_ptr<CameraZoomBase>& last, float min, float max) {
    _params = p;
    _type = p.type;
    _globalMinDistance = min;
    _globalMaxDistance = max;
    _transform = current;
    _playerTransform = player;
    _playerController = playerController;
    _cameraCentre = cameraCentre;
    _lastZoom = last;
    _nextZoom = next;
    _camera = current ? current->gameObject()->GetComponent<engine::Camera>() : nullptr;
}

void CameraZoomBase::RefreshCentreY(float centreY, float lastCentreY) {
    _params.centreY = centreY;
    _lastCentreY = lastCentreY;
}

void CameraZoomBase::SetParam(Vector3 centreCamera, Vector3 centreToCamera, float designDistance) {
    _cameraCentre = centreCamera;
    _centreToCamera = centreToCamera;
    _designDistance = designDistance;
}

Vector3 CameraZoomBase::CameraPosition() const {
    const engine::Transform* t = _transform.get();
    // Without a transform the position is worked out from the centre and offset, so callers can
    // still measure a distance.
    return t ? t->position() : _cameraCentre + _centreToCamera;
}

void CameraZoomBase::PlaceCamera(Vector3 p) {
    if (engine::Transform* t = _transform.get()) t->SetPosition(p);
}

float CameraZoomBase::FieldOfView() const {
    const engine::Camera* c = _camera.get();
    return c ? c->fieldOfView : 0.0f;
}

void CameraZoomBase::SetFieldOfView(float fov) {
    if (engine::Camera* c = _camera.get()) c->fieldOfView = fov;
}

Vector3 CameraZoomBase::CameraBlockForward(Vector3 centreToCamera, Vector3 centre) {
    const float len = centreToCamera.magnitude();
    // The ray reaches past the camera by the reserve distance, so a wall just behind the camera
    // counts too. With an offset of 5, a reserve of 0.5 and a hit at 5.2, the pull is 0.3 and the
    // new length 4.7, which is the hit distance less the reserve.
    if (!engine::Physics::Raycast(centre, centreToCamera, _raycastHit, len + _reserverDistance, _layerMask,
                                  engine::QueryTriggerInteraction::Ignore)) {
        return centreToCamera;
    }
    float pull = len + _reserverDistance - _raycastHit.distance;
    // A hit nearer than the reserve would pull the camera through the centre and out on the other
    // side. The cap leaves a length of EPSILON, so the direction survives for later normalizing.
    if (pull > len - EPSILON) pull = len - EPSILON;
    return centreToCamera - centreToCamera.normalized() * pull;
}

void CameraZoomBase::CameraBlockTest(Vector3 centreToCamera, Vector3 centre, bool& blocked,
                                     Vector3& newCentreToCamera) {
    newCentreToCamera = CameraBlockForward(centreToCamera, centre);
    blocked = NonZero(newCentreToCamera.magnitude() - centreToCamera.magnitude());
}

void CameraZoomBase::HideOrShowPlayerTest(Vector3 centreToCamera) {
    // One of the two callbacks runs on each call, not just when the distance crosses the limit, so
    // handlers must bear repeats.
    if (centreToCamera.magnitude() < HIDE_DISTANCE) {
        if (HidePlayer) HidePlayer();
    } else if (ShowPlayer) {
        ShowPlayer();
    }
}

void CameraZoomBase::AssignedMove(ZoomingHandler zoomingEvent, CameraZoomParameters aimZoom, float originCentreY,
                                  float assignedDistance, float moveDefTime) {
    AssignedMove(std::move(zoomingEvent), aimZoom, originCentreY, assignedDistance, moveDefTime, nullptr, false);
}

void CameraZoomBase::AssignedMove(ZoomingHandler zoomingEvent, CameraZoomParameters aimZoom, float originCentreY,
                                  float assignedDistance, float moveDefTime, BoolCallback moveTriggerEvent,
                                  bool moveTriggerParam) {
    engine::Component* behaviour = _behaviour.get();
    if (!behaviour) return;
    // The running move is stopped before the new one starts, so two routines never drive the same
    // camera position. shared_from_this needs this object to be owned by a shared_ptr already.
    behaviour->StopRoutine(_assignedMove);
    _assignedMove = {};
    auto handle = behaviour->StartRoutine(AssignedMoveRoutine(shared_from_this(), std::move(zoomingEvent),
                                                              aimZoom.centreY, aimZoom.fov, originCentreY,
                                                              assignedDistance, moveDefTime,
                                                              std::move(moveTriggerEvent), moveTriggerParam));
    // A move refused or finished inside its first step has already cleared the handle.
    if (handle.running()) _assignedMove = handle;
}

engine::Routine CameraZoomBase::AssignedMoveRoutine(std::shared_ptr<CameraZoomBase> self, ZoomingHandler zoomingEvent,
                                                    float aimCentreY, float aimFov, float originCentreY,
                                                    float assignedDistance, float moveDefTime,
                                                    BoolCallback moveTriggerEvent, bool moveTriggerParam) {
    CameraZoomBase& z = *self;
    // Refused before ZoomWithoutRotStart fires, so a refused move never leaves a start without its
    // finish. It also keeps the divisions by moveDefTime below valid.
    if (assignedDistance <= 0 || moveDefTime <= 0) co_return;
    if (z.ZoomWithoutRotStart) z.ZoomWithoutRotStart();
    // The centre moves by the difference of the two heights: from an origin of 1.6 to an aim of
    // 1.0 it drops by 0.6. The block test then runs from this shifted centre, as the camera will
    // hang from it.
    const Vector3 shifted = z._cameraCentre + Vector3(0, aimCentreY - originCentreY, 0);
    Vector3 target = shifted + z._centreToCamera.normalized() * assignedDistance;
    z.CameraBlockTest(target - shifted, shifted, z.isBlocked, z.blockCentreToCamera);
    if (z.isBlocked) {
        const float free = z.blockCentreToCamera.magnitude();
        // Too little room to move: the centre, camera and field of view are still untouched here,
        // and ZoomFinished closes what ZoomWithoutRotStart opened.
        if (free < BLOCK_STOP_DISTANCE) {
            engine::Log::Infof("Blocked... Doing nothing..  {}", free);
            z.StopZooming();
            if (z.ZoomFinished) z.ZoomFinished();
            z._assignedMove = {};
            co_return;
        }
        target = shifted + z.blockCentreToCamera;
    }
    z._cameraCentre = shifted;
    if (z.CentreChangeEvent) {
        z.CentreChangeEvent(z._cameraCentre, -1);
        z.CentreChangeEvent(z._cameraCentre, -1);
    }
    z.PlaceCamera(z._cameraCentre + z._centreToCamera);
    // Both rates are per second. Going from a distance of 6 to 3 in 0.5 seconds gives -6; if a
    // wall shortened the target, the rate is lower and the time stays the same.
    const float distanceRate = ((target - z._cameraCentre).magnitude() - z._centreToCamera.magnitude()) / moveDefTime;
    const float fovRate = (aimFov - z.FieldOfView()) / moveDefTime;
    if (moveTriggerEvent) moveTriggerEvent(moveTriggerParam);
    z._zoomState = CameraZoomState::Moving;
    float elapsed = 0;
    co_await engine::EndOfFrame{};
    while (elapsed < moveDefTime) {
        const float dt = engine::Time::deltaTime();
        z._cameraCentre = shifted;
        // The offset is read back from the camera's real position each frame, so a shift made
        // elsewhere since the last step is carried on from, while the centre is held at the
        // shifted point.
        z._centreToCamera = z.CameraPosition() - z._cameraCentre;
        const float fov = z.FieldOfView();
        // The field of view steps only while it is short of its aim on the side it comes from. A
        // step may pass the aim in a long frame; the assignment after the loop sets the exact
        // value.
        if ((fovRate > 0 && aimFov - fov > EPSILON) || (fovRate < 0 && fov - aimFov > EPSILON)) {
            z.SetFieldOfView(fov + fovRate * dt);
        }
        const float len = z._centreToCamera.magnitude();
        // Floored so that a fast inward move never passes through the centre in a long last frame.
        const float aim = std::max(std::min(len + distanceRate * dt, z._globalMaxDistance), EPSILON);
        if (NonZero(aim - len)) {
            z._centreToCamera = z._centreToCamera.normalized() * aim;
            z.PlaceCamera(z._cameraCentre + z._centreToCamera);
            z._designDistance = z._centreToCamera.magnitude();
            if (zoomingEvent) zoomingEvent(z._centreToCamera, z._designDistance);
        }
        z.HideOrShowPlayerTest(z._centreToCamera);
        elapsed += dt;
        co_await engine::EndOfFrame{};
    }
    z.SetFieldOfView(aimFov);
    z._centreToCamera = z.CameraPosition() - z._cameraCentre;
    z._designDistance = z._centreToCamera.magnitude();
    if (zoomingEvent) zoomingEvent(z._centreToCamera, z._designDistance);
    z.StopZooming();
    if (z.ZoomFinished) z.ZoomFinished();
    // Cleared last, and also when the move ends inside StartRoutine, so that the caller's
    // running() check doesn't store a finished handle.
    z._assignedMove = {};
}

// ---- first mode ----

float CameraZoomMode1Disp::GetZoomDelta(float zoomValue) {
    const float dt = engine::Time::deltaTime();
    // A positive zoom value brings the camera closer, hence the minus sign. With a value of 20 and
    // a zoomSpeed of 10 the speed is -2, so a frame of 0.02 seconds returns -0.04. Each such call
    // also refills the interval used for coasting.
    if (NonZero(zoomValue)) {
        interval = DEFAULT_INTERVAL;
        currZoomSpeed = _params.zoomSpeed > 0 ? -zoomValue / _params.zoomSpeed : 0.0f;
        return currZoomSpeed * dt;
    }
    if (!NonZero(currZoomSpeed)) return 0;
    if (_params.zoomEndInterval <= 0) {  // no coasting time: the zoom stops with the fingers
        currZoomSpeed = 0;
        return 0;
    }
    const float sign = currZoomSpeed > 0 ? 1.0f : -1.0f;
    // Coasting keeps only the sign of the last finger speed; its size comes from the remaining
    // interval raised to zoomPower. With a zoomEndInterval of 0.5, a frame of 0.02 seconds takes
    // 0.04 off the interval.
    currZoomSpeed = sign * std::pow(engine::Mathf::Clamp(interval, 0.0f, DEFAULT_INTERVAL), _params.zoomPower);
    interval -= dt / _params.zoomEndInterval;
    // The cut-off sets the speed to exactly zero, so later calls leave at the NonZero test until
    // the fingers move again.
    if (std::fabs(currZoomSpeed) < 0.001f) {
        currZoomSpeed = 0;
        return 0;
    }
    return currZoomSpeed;
}

CameraZoomState CameraZoomMode1Disp::Zoom(float deltaZoom, ZoomingHandler zoomingEvent) {
    const bool canForward = CanForward();
    // Already inside the switch distance and not moving out: the end is reported without moving
    // the camera or calling zoomingEvent.
    if (canForward && _designDistance < _params.switchDistance && deltaZoom <= 0) {
        _zoomState = CameraZoomState::ForwardEnd;
        return _zoomState;
    }
    const float lower = canForward ? _params.switchDistance : _globalMinDistance;
    const float wanted = _centreToCamera.magnitude() + deltaZoom;
    float len = wanted;
    if (wanted <= lower) {
        _zoomState = CameraZoomState::ForwardEnd;
        // Only an inward step is clamped to the limit. A camera that starts inside it moves out
        // gradually: with a limit of 3, a length of 2 and a delta of 0.2 it goes to 2.2 instead of
        // jumping to 3, and still reports ForwardEnd.
        if (deltaZoom < 0) len = lower;
    } else if (wanted >= _globalMaxDistance) {
        _zoomState = CameraZoomState::BackwardEnd;
        len = _globalMaxDistance;
    } else {
        _zoomState = CameraZoomState::Moving;
    }
    _centreToCamera = _centreToCamera.normalized() * len;
    PlaceCamera(_cameraCentre + _centreToCamera);
    _designDistance = len;
    if (zoomingEvent) zoomingEvent(_centreToCamera, _designDistance);
    return _zoomState;
}

void CameraZoomMode1Disp::ResetState() {
    CameraZoomBase::ResetState();
    // Drops leftover coasting speed, which would otherwise keep the camera drifting after the
    // reset.
    currZoomSpeed = 0;
}

// ---- second mode ----

CameraZoomMode2Disp::CameraZoomMode2Disp() { _zoomState = CameraZoomState::BackwardEnd; }
CameraZoomMode2Disp::CameraZoomMode2Disp(CameraZoomMode type) : CameraZoomBase(type) {
    // Starting at the outer end makes Zoom ignore outward input until an inward move has begun.
    _zoomState = CameraZoomState::BackwardEnd;
}
CameraZoomMode2Disp::CameraZoomMode2Disp(CameraZoomMode type, engine::Component* behaviour)
    : CameraZoomBase(type, behaviour) {
    _zoomState = CameraZoomState::BackwardEnd;
}

CameraZoomState CameraZoomMode2Disp::Zoom(float deltaZoom, ZoomingHandler zoomingEvent) {
    // Stored because the routine goes on calling it after Zoom has returned. Even a call that is
    // ignored below replaces it.
    ZoomingEvent = std::move(zoomingEvent);
    // Only the sign of deltaZoom counts: one accepted input starts the whole move, and further
    // input has no effect while IsZooming holds.
    const bool forward = deltaZoom < 0 && _zoomState != CameraZoomState::ForwardEnd && !IsZooming();
    const bool backward = deltaZoom > 0 && _zoomState != CameraZoomState::BackwardEnd && !IsZooming();
    if (!forward && !backward) return _zoomState;
    // Checked before ZoomStart: the camera locks turning on it, and only ZoomFinished unlocks.
    if (!_playerTransform) {
        engine::Log::Error("_playerTransform is null...");
        return _zoomState;
    }
    if (ZoomStart) ZoomStart();
    forwarding = deltaZoom < 0;
    backing = deltaZoom > 0;
    _lastCameraCentre = _cameraCentre;
    _aimCameraCentre = _cameraCentre;
    // The centre rises by the height difference on the way in and drops by the same amount on the
    // way out. With centreY 1.6 and _lastCentreY 1.0 that is 0.6 each way.
    _aimCameraCentre.y += (forwarding ? 1.0f : -1.0f) * (_params.centreY - _lastCentreY);
    if (engine::Component* behaviour = _behaviour.get()) {
        behaviour->StopRoutine(_autoZoom);
        _autoZoom = {};
        auto self = std::static_pointer_cast<CameraZoomMode2Disp>(shared_from_this());
        auto handle = behaviour->StartRoutine(NewEnterOrLeaveAutoZoomMode(self, deltaZoom));
        if (handle.running()) _autoZoom = handle;
    }
    return _zoomState;
}

float CameraZoomMode2Disp::GetAimDistanceInAutoZoomMode(float deltaZoom) const {
    // Moving out ends at the previous zoom's switch distance, where that mode's own range begins,
    // capped by the global maximum. With a switch distance of 3 and a maximum of 8 the aim is 3;
    // without a previous zoom it is 8.
    if (deltaZoom > 0) {
        const auto last = LastZoom();
        const float lastSwitch = last ? last->Params().switchDistance : _globalMaxDistance;
        return std::min(_globalMaxDistance, lastSwitch);
    }
    return std::max(_globalMinDistance, _params.switchDistance);
}

engine::Routine CameraZoomMode2Disp::NewEnterOrLeaveAutoZoomMode(std::shared_ptr<CameraZoomMode2Disp> self,
                                                                 float deltaZoom) {
    CameraZoomMode2Disp& z = *self;
    const bool forward = deltaZoom < 0;
    // A higher _zoomSpeed shortens the move: a zoomDuration of 0.6 at speed 2 takes 0.3 seconds.
    const float duration = z._zoomSpeed > 0 ? z._params.zoomDuration / z._zoomSpeed : 0.0f;
    const float startTime = engine::Time::time();
    Vector3 fromCentre = z._lastCameraCentre;
    Vector3 toCentre = z._aimCameraCentre;
    const float fromDistance = (z._lastCameraCentre - z.CameraPosition()).magnitude();
    const float toDistance = z.GetAimDistanceInAutoZoomMode(deltaZoom);
    const float fromFov = z.FieldOfView();
    float toFov = z._params.fov;
    if (!forward) {
        const auto last = z.LastZoom();
        toFov = last ? last->Params().fov : fromFov;
    }
    const engine::Transform* cam = z._transform.get();
    const engine::Quaternion fromRotation = cam ? cam->rotation() : engine::Quaternion::identity();
    engine::Quaternion toRotation = fromRotation;
    // Only the way in turns the camera, to the player's forward with the two front angles applied
    // on top in that turned frame. The way out keeps the rotation it started with.
    if (z._params.isToFront && forward) {
        const engine::Transform* player = z._playerTransform.get();
        const Vector3 playerForward = player ? player->forward() : Vector3::forward();
        toRotation = engine::Quaternion::LookRotation(playerForward) *
                     engine::Quaternion::Euler(z._params.frontYAngle, z._params.frontXZAngle, 0);
    }
    if (z._params.isToFront && z.CloseUpZoomingModeEvent) z.CloseUpZoomingModeEvent(forward);
    const auto& ease = Easing::GetEasingFunc("EaseOutQuart");
    Vector3 current = fromCentre;
    for (;;) {
        z._zoomState = CameraZoomState::Moving;
        // A duration of zero or less (or a zoom speed of zero) finishes in this step.
        const float t0 = duration > 0 ? (engine::Time::time() - startTime) / duration : 1.0f;
        const float t = engine::Mathf::Clamp01(ease(t0));
        const Vector3 c = z._cameraCentre;
        // The centre may move with the player during the zoom, so both end points are rebuilt
        // around it each step, keeping the height already covered and the height still to go. From
        // 1.0 to 1.6 with current at 1.3, a centre now at 1.5 gives 1.2 and 1.8. This relies on
        // _cameraCentre having taken on the height that CentreChangeEvent reported in the step
        // before.
        fromCentre = Vector3(c.x, c.y - (current.y - fromCentre.y), c.z);
        toCentre = Vector3(c.x, c.y + (toCentre.y - current.y), c.z);
        z._aimCameraCentre = toCentre;
        z.SetFieldOfView(fromFov + (toFov - fromFov) * t);
        const engine::Quaternion rotation = engine::Quaternion::Lerp(fromRotation, toRotation, t);
        if (engine::Transform* tr = z._transform.get()) tr->SetRotation(rotation);
        current = Vector3::LerpUnclamped(fromCentre, toCentre, t);
        z._currentCentreY = current.y;
        const float distance = fromDistance + (toDistance - fromDistance) * t;
        const Vector3 forwardDir = rotation * Vector3::forward();
        // The camera is set back from the centre along its new view direction, so it keeps looking
        // at the centre while it turns.
        z.PlaceCamera(current - forwardDir * distance);
        z._centreToCamera = z.CameraPosition() - current;
        z._designDistance = z._centreToCamera.magnitude();
        // The centre is reported before the offset, since the offset is measured from it.
        if (z.CentreChangeEvent) z.CentreChangeEvent(current, 0);
        if (z.ZoomingEvent) z.ZoomingEvent(z._centreToCamera, z._designDistance);
        if (t0 >= 1) {
            // StopZooming, called in there, may stop this very routine, so nothing but the return
            // should follow.
            z.OnAutoZoomFinished(deltaZoom);
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

void CameraZoomMode2Disp::OnAutoZoomFinished(float deltaZoom) {
    _currentCentreY = std::numeric_limits<float>::quiet_NaN();
    if (deltaZoom > 0) {
        _cameraCentre = _aimCameraCentre;
        if (CentreChangeEvent) CentreChangeEvent(_cameraCentre, -1);
        _zoomState = CameraZoomState::BackwardEnd;
    } else {
        _zoomState = CameraZoomState::ForwardEnd;
    }
    if (PlayerController* motor = _playerController.get()) {
        // The player's motor is turned to the camera's final view direction, from the camera
        // toward the centre, after moves both in and out.
        motor->SetCameraForward((_cameraCentre - CameraPosition()).normalized());
        if (HeadObjectManager* plates = HeadObjectManager::GetInstance()) plates->UpdateHeadObjectList();
    }
    // Measured again because the outward branch has just replaced the centre.
    _centreToCamera = CameraPosition() - _cameraCentre;
    _designDistance = _centreToCamera.magnitude();
    if (ZoomingEvent) ZoomingEvent(_centreToCamera, _designDistance);
    // A changed speed applies to one move; the next runs at the normal rate unless it is set
    // again.
    _zoomSpeed = 1;
    StopZooming();
}

void CameraZoomMode2Disp::ResetZoomParam() {
    // Taken from where the camera stands, so a move stopped halfway keeps its place instead of
    // jumping to either end.
    _centreToCamera = CameraPosition() - _cameraCentre;
    _designDistance = _centreToCamera.magnitude();
    forwarding = false;
    backing = false;
}

void CameraZoomMode2Disp::StopZooming() {
    if (engine::Component* behaviour = _behaviour.get(); behaviour && _autoZoom.running()) {
        behaviour->StopRoutine(_autoZoom);
    }
    _autoZoom = {};
    ResetZoomParam();
    // Fires even when no routine was running, so handlers must accept a finish without a start.
    // _zoomState is left alone: after a stop halfway it is still Moving, and neither end blocks
    // the next Zoom.
    if (ZoomFinished) ZoomFinished();
}

void CameraZoomMode2Disp::QuitZoomMode(ZoomingHandler zoomingEvent, CameraZoomParameters aimZoom) {
    // Without a positive quit distance and time nothing moves and no event fires. Otherwise the
    // close-up callback gets false once the dolly has passed its block check, so a move refused
    // for lack of room doesn't report leaving close-up.
    if (_params.quitDefDistance > 0 && _params.quitDefTime > 0) {
        AssignedMove(std::move(zoomingEvent), aimZoom, _params.centreY, _params.quitDefDistance,
                     _params.quitDefTime, CloseUpZoomingModeEvent, false);
    }
}

}  // namespace QM
