/*
 * Keeps a camera at an offset from a centre that chases the bound player, and turns, zooms and
 * shortens that offset. Outside photo mode, drag and pinch handlers just collect pending values,
 * which LateUpdate uses up in a fixed order: follow, turn, zoom, turn to the back or return to the
 * defaults, and last the obstacle test. _centreToCamera records the camera's place relative to
 * _cameraCentre, so steps that move either have to keep it in line, while _designDistance holds
 * the length wanted when nothing is in the way. A chain of zoom objects does the zooming and
 * reports through handlers attached here. Listeners may destroy the camera, so code that goes on
 * after telling them checks the result of CallOut.
 */
#include "actors/camera_controller.h"

#include <algorithm>
#include <cmath>

#include "actors/head_object.h"
#include "actors/hero_input_controller.h"
#include "actors/player_controller.h"
#include "engine/core/call_out.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/tween/tween.h"
#include "host/easing.h"
#include "platform/take_photo.h"

namespace QM {

using engine::Quaternion;
using engine::Vector3;

namespace {

// Values within Epsilon count as no input, no speed or no gap, which ends the ramps and keeps tiny
// lengths out of the divisions below. A NaN also answers false.
bool NonZero(float v) { return std::fabs(v) > engine::Mathf::Epsilon; }
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

// Unsigned angle between flattened a and b, negative when b lies anticlockwise of a from above.
float YawAngle(Vector3 a, Vector3 b) {
    const float angle = Vector3::Angle(Flat(a), b);
    // The sign comes from the vertical part of the cross product: from a = (0, 0, 1) to b = (1, 0,
    // 0) it is 1, so the result is +90. Callers pass this angle on to RotateCameraInXZ to turn a
    // towards b.
    return a.z * b.x - a.x * b.z < 0 ? -angle : angle;
}

void RotateAround(engine::Transform* t, Vector3 point, Vector3 axis, float angle) {
    // Position and rotation take the same turn, so the point stays at the same place in the
    // camera's view while the camera orbits it.
    const Quaternion q = Quaternion::AngleAxis(angle, axis);
    t->SetPosition(point + q * (t->position() - point));
    t->SetRotation(q * t->rotation());
}

Vector3 RotatePointAround(Vector3 p, Vector3 pivot, Vector3 axis, float angle) {
    return pivot + Quaternion::AngleAxis(angle, axis) * (p - pivot);
}

// One turning speed's rise under input and decay after it.
float RampSpeed(float speed, bool input, float t, float top, float rise, float fall) {
    // With a rise of 10, a top of 1 and frames of 0.02 s the speed grows by 0.2 a frame and
    // reaches the top after five. Without input it falls to exactly 0, which RotateStep takes as
    // the end of the coasting.
    if (input && speed < top) return std::min(speed + t * rise, top);
    if (!input && NonZero(speed)) return std::max(speed - t * fall, 0.0f);
    return speed;
}

// Length of this frame's step of a chased gap, with the speed limited in acceleration. A frame
// of no time moves nothing and keeps the speed.
float FollowLength(float gap, float dt, float& lastSpeed, const CameraControllerParameters& p) {
    if (dt <= 0) return 0;
    // The wanted speed grows with the gap, and the minimum keeps the last stretch from being
    // approached ever more slowly.
    float v = std::max(p.coefficient * gap, p.followMinSpeed);
    float a = (v - lastSpeed) / dt;
    if (std::fabs(a) > p.followAccelerateMax) {
        a = engine::Mathf::Sign(a) * p.followAccelerateMax;
        v = lastSpeed + a * dt;
    }
    // Distance covered under constant acceleration, (v² - u²) / 2a. From rest with a wanted speed
    // of 10, a limit of 100 and dt = 0.02, v becomes 2 and the step 0.02, which is the mean speed
    // of 1 times dt.
    const float s = NonZero(a) ? (v * v - lastSpeed * lastSpeed) * 0.5f / a : v * dt;
    lastSpeed = v;
    // Stops at the target: the minimum speed or a speed left from a longer gap could otherwise
    // carry the step past it.
    return std::min(s, gap);
}

CameraZoomParameters DefaultNormalEntry() {
    CameraZoomParameters p;
    p.type = CameraZoomMode::Normal;
    return p;
}

}  // namespace

void CameraControllerParameters::AddCameraZoomParameters(const CameraZoomParameters& param) {
    // A parameter set has no list until its first entry, so readers of cameraZoomParams have to
    // test the pointer first.
    if (!cameraZoomParams) cameraZoomParams = std::make_shared<std::vector<CameraZoomParameters>>();
    cameraZoomParams->push_back(param);
}

// ---- lifecycle ----

void CameraController::Awake() {
    _mainCamera = gameObject()->GetComponent<engine::Camera>();
    _heroController = HeroInputController::Find();
    _centre = _cameraCentre = _rotateCentre = Vector3::zero();
    _deltaAngle = engine::Vector2(0, 0);
    _adjustToBack = false;
    // Has to follow the lookup of _heroController: without a hub SetMoveEnabled records the state
    // but subscribes nothing, and a later call with the same value returns at once.
    SetMoveEnabled(true);
    _isFollowImmidiate = false;
    _isBindPlayer = false;
    _followEnabled = true;
    SetAdjustToBackEaseInFuncType("EaseInOutSine");
    SetAdjustToBackEaseOutFuncType("EaseInOutSine");
}

void CameraController::OnDestroy() {
    // The listeners capture this, so they must be gone from the hub before the camera is. The hub
    // may have been destroyed earlier, in which case there is nothing to remove.
    if (HeroInputController* hub = _heroController.get()) {
        hub->onTouchPadMoveStart.RemoveListener(_moveStartId);
        hub->onTouchPadMove.RemoveListener(_moveId);
        hub->onTouchPadMoveEnd.RemoveListener(_moveEndId);
    }
    SetPinchEnabled(false);
    // The zoom objects are shared, and a caller further up the stack may still hold one. Clearing
    // the handlers keeps it from calling into the destroyed camera.
    for (const auto& z : zoomInstances) DetachZoomHandlers(*z);
    RemoveListenTakephoto();
}

void CameraController::SetMoveEnabled(bool v) {
    // Setting the same value twice must not subscribe again: the new ids would overwrite the old
    // ones and the first listeners could no longer be removed.
    if (v == _isMoveEnabled) return;
    _isMoveCamera = false;
    _isMoveEnabled = v;
    HeroInputController* hub = _heroController.get();
    if (!hub) return;
    if (v) {
        _moveStartId = hub->onTouchPadMoveStart.AddListener([this] { OnTouchPadMoveStart(); });
        _moveId = hub->onTouchPadMove.AddListener([this](engine::Vector2 d) { OnTouchPadMove(d); });
        _moveEndId = hub->onTouchPadMoveEnd.AddListener([this] { OnTouchPadMoveEnd(); });
    } else {
        hub->onTouchPadMoveStart.RemoveListener(_moveStartId);
        hub->onTouchPadMove.RemoveListener(_moveId);
        hub->onTouchPadMoveEnd.RemoveListener(_moveEndId);
    }
}

void CameraController::SetPinchEnabled(bool v) {
    if (v == _isPinchEnabled) return;
    // Drags are ignored while this flag is set, and after unsubscribing in the middle of a pinch
    // no end event would arrive to clear it.
    _isPinchCamera = false;
    _isPinchEnabled = v;
    HeroInputController* hub = _heroController.get();
    if (!hub) return;
    if (v) {
        _pinchStartId = hub->onTouchPadPinchStart.AddListener([this] { OnTouchPadPinchStart(); });
        _pinchId = hub->onTouchPadPinch.AddListener([this](float z) { OnTouchPadPinch(z); });
        _pinchEndId = hub->onTouchPadPinchEnd.AddListener([this] { OnTouchPadPinchEnd(); });
    } else {
        hub->onTouchPadPinchStart.RemoveListener(_pinchStartId);
        hub->onTouchPadPinch.RemoveListener(_pinchId);
        hub->onTouchPadPinchEnd.RemoveListener(_pinchEndId);
    }
}

void CameraController::SetAdjustToBack(bool v) {
    _adjustToBack = v;
    // The start time drives the ease-in, and -1 tells Eased that no eased turn is running.
    // Clearing the last turn step makes MoveCameraToBack apply its limit angle again before it
    // starts another turn.
    if (v) {
        _adjustToBackStartTime = engine::Time::time();
    } else {
        _lastToBackDeltaAngle = 0;
        _adjustToBackStartTime = -1;
    }
}

void CameraController::SetAdjustToBackEaseInFuncType(const std::string& name) {
    _adjustToBackEaseInFuncType = name;
    // The address of the returned reference is kept, so the function object has to stay in place
    // for as long as the camera uses it.
    _adjustToBackEaseInFunc = &Easing::GetEasingFunc(name);
}

void CameraController::SetAdjustToBackEaseOutFuncType(const std::string& name) {
    _adjustToBackEaseOutFuncType = name;
    _adjustToBackEaseOutFunc = &Easing::GetEasingFunc(name);
}

// ---- binding and parameters ----

void CameraController::BindPlayer(engine::GameObject* go) {
    _player = go;
    _playerController = go ? go->GetComponent<PlayerController>() : nullptr;
    _isBindPlayer = go != nullptr;
    // The zoom objects hold the player's transform themselves, so a new player, or none, must be
    // passed on to those already made.
    for (const auto& z : zoomInstances) z->SetPlayerTransform(go ? go->transform() : nullptr);
}

void CameraController::UnbindPlayer() {
    _isBindPlayer = false;
    _player = nullptr;
    _playerController = nullptr;
}

void CameraController::SetClipPlane(float farClip, float skyboxFar, float nearClip) {
    engine::Camera* cam = _mainCamera.get();
    if (!cam) return;
    cam->nearClipPlane = nearClip;
    // The camera sees as far as the sky, while the layers are cut at the nearer farClip; layer 20
    // alone keeps the full sky distance.
    cam->farClipPlane = skyboxFar;
    cam->layerCullDistances.fill(farClip);
    cam->layerCullDistances[20] = skyboxFar;
}

void CameraController::SetCameraFOV(float fov) {
    if (engine::Camera* cam = _mainCamera.get()) cam->fieldOfView = fov;
    engine::Transform* t = transform();
    // A camera on the first child gets the same angle, so that both pictures keep matching.
    if (t->childCount() > 0) {
        if (auto* child = t->GetChild(0)->gameObject()->GetComponent<engine::Camera>()) child->fieldOfView = fov;
    }
}

float CameraController::Elevation() const {
    const float angle = Vector3::Angle(_centreToCamera, Flat(_centreToCamera));
    return _centreToCamera.y > 0 ? angle : -angle;
}

void CameraController::SetControllerParameters(const CameraControllerParameters& para, bool immediate) {
    // Must come before the list is cleared, while the object that may be in the middle of a zoom
    // is still the current one.
    if (currentZoomDisp) currentZoomDisp->StopZooming();
    // The objects were made for the entries of the old set, and GetZoom returns a cached one
    // without looking at the entries again. An equal set keeps its objects, and SetZoom below
    // initialises them afresh.
    if (!(para == _controllerParameters)) zoomInstances.clear();
    _controllerParameters = para;
    const CameraControllerParameters& p = _controllerParameters;
    SetClipPlane(p.farClipPlane, p.skyboxFarClipPlane, p.nearClipPlane);
    _minGroundHeight = p.groundDistance;
    // A return over no time is the immediate placement (the rates would divide by zero).
    if (!immediate && p.toDefaultTime <= 0) immediate = true;
    engine::Transform* t = transform();
    if (immediate) {
        t->SetRotation(Quaternion::AngleAxis(p.defaultAngle, Vector3::right()));
        // The half turn puts the camera behind the direction it looks in. With both angles taken
        // from defaultXZAngle 0 and defaultAngle 45, the vector is (0, 1, -1) before normalizing,
        // so at distance 10 the camera sits about 7.07 up and 7.07 back.
        const float yaw = (p.defaultXZAngle + 180.0f) * engine::Mathf::Deg2Rad;
        const float pitch = p.defaultAngle * engine::Mathf::Deg2Rad;
        // Straight up or down where the tangent has no value.
        const Vector3 dir = std::fabs(std::cos(pitch)) < 1e-6f
                                ? Vector3(0, std::sin(pitch) > 0 ? 1.0f : -1.0f, 0)
                                : Vector3(std::sin(yaw), std::tan(pitch), std::cos(yaw)).normalized();
        _centreToCamera = dir * p.defaultDistance;
        t->SetPosition(_cameraCentre + _centreToCamera);
        _designDistance = p.defaultDistance;
        SetCameraFOV(p.defaultFoV);
        if (_isBindPlayer && _player) {
            MoveCameraToBack(true, 0);
            // Needed even after the turn above, which tells the motor nothing when the gap is too
            // small to turn.
            TellMotor();
        }
        // A listener may leave the level and take the camera with it.
        if (!engine::CallOut(this, [&] { OnCameraZoomed.Invoke(_centreToCamera.magnitude()); })) return;
    } else {
        _isSettingDefault = true;
        _totalTime = 0;
        // Without a player there is no back to turn to: the horizontal return has no speed.
        const engine::GameObject* player = _isBindPlayer ? _player.get() : nullptr;
        const float yaw = player ? YawAngle(t->forward(), player->transform()->forward()) : p.defaultXZAngle;
        // Rates per second for ReturnToDefaultStep. The horizontal one has no sign because
        // MoveCameraToBack takes the direction from the current gap; the others are signed, so
        // going from elevation 20 to 50 in 2 s gives 15.
        _deltaAngle.x = std::fabs((yaw - p.defaultXZAngle) / p.toDefaultTime);
        _deltaAngle.y = (p.defaultAngle - Elevation()) / p.toDefaultTime;
        const engine::Camera* cam = _mainCamera.get();
        _deltaFoV = (p.defaultFoV - (cam ? cam->fieldOfView : p.defaultFoV)) / p.toDefaultTime;
        _deltaDistance = (p.defaultDistance - _centreToCamera.magnitude()) / p.toDefaultTime;
    }
    // Setting up a step also fetches its neighbours, so the objects are made and linked on the
    // way; steps without an object are passed over. Afterwards the camera is in Normal mode,
    // whatever mode it was in before.
    for (int n = 1; n <= 3; ++n) SetZoom(n);
    currZoomMode = CameraZoomMode::Normal;
    currentZoomDisp = GetZoom(CameraZoomMode::Normal);
}

CameraController::ZoomPtr CameraController::GetZoom(int step) {
    // Asking for the neighbours of the first and last step lands here, and the null result marks
    // the ends of the chain.
    if (step < 1 || step > 3) return nullptr;
    return GetZoom(static_cast<CameraZoomMode>(step));
}

CameraController::ZoomPtr CameraController::GetZoom(CameraZoomMode mode) {
    // One object per mode: a second one for the same mode would split its state between the chain
    // links and this list.
    for (const auto& z : zoomInstances) {
        if (z->Type() == mode) return z;
    }
    const auto& entries = _controllerParameters.cameraZoomParams;
    const bool hasEntry = entries && std::any_of(entries->begin(), entries->end(),
                                                 [mode](const CameraZoomParameters& e) { return e.type == mode; });
    ZoomPtr made;
    if (mode == CameraZoomMode::Normal) {
        // Made even without an entry: following and zooming read the Normal object every frame.
        made = std::make_shared<CameraZoomMode1Disp>(mode, this);
    } else if (hasEntry && (mode == CameraZoomMode::Photo || mode == CameraZoomMode::Face)) {
        made = std::make_shared<CameraZoomMode2Disp>(mode, this);
    }
    if (made) zoomInstances.push_back(made);
    return made;
}

void CameraController::SetZoom(int step) {
    ZoomPtr z = GetZoom(step);
    if (!z) return;
    const auto mode = static_cast<CameraZoomMode>(step);
    CameraZoomParameters entry = DefaultNormalEntry();
    if (const auto& entries = _controllerParameters.cameraZoomParams) {
        // The first entry of a mode counts; later duplicates have no effect. The Normal default is
        // used when the list is missing or holds no entry for the mode.
        auto it = std::find_if(entries->begin(), entries->end(),
                               [mode](const CameraZoomParameters& e) { return e.type == mode; });
        if (it != entries->end()) entry = *it;
    }
    ZoomPtr next = GetZoom(step + 1);
    ZoomPtr last = GetZoom(step - 1);
    engine::GameObject* player = _player.get();
    z->InitParam(entry, transform(), player ? player->transform() : nullptr, _playerController.get(), _cameraCentre,
                 next, last, _controllerParameters.minDistance, _controllerParameters.maxDistance);
    z->RefreshCentreY(entry.centreY, last ? last->Params().centreY : 0.0f);
    z->SetBlockParam(_controllerParameters.reserverDistance);
    DetachZoomHandlers(*z);
    AttachZoomHandlers(*z);
    z->ResetState();
}

void CameraController::AttachZoomHandlers(CameraZoomBase& z) {
    // These are single fields, not listener lists, so assigning replaces the earlier handler. They
    // capture this and have to be cleared by DetachZoomHandlers before the camera goes.
    z.CentreChangeEvent = [this](Vector3 c, int dir) { OnCentreChanged(c, dir); };
    z.ZoomingEvent = ZoomingHandler();
    z.ZoomStart = [this] { OnSpecialZoomStart(); };
    z.ZoomFinished = [this] { OnSpecialZoomFinished(); };
    z.CloseUpZoomingModeEvent = [this](bool entering) { OnCloseUpMode(entering); };
    z.ZoomWithoutRotStart = [this] { OnZoomWithoutRotStart(); };
    z.HidePlayer = [this] { HidePlayer(); };
    z.ShowPlayer = [this] { ShowPlayer(); };
}

void CameraController::DetachZoomHandlers(CameraZoomBase& z) {
    z.CentreChangeEvent = nullptr;
    z.ZoomingEvent = nullptr;
    z.ZoomStart = nullptr;
    z.ZoomFinished = nullptr;
    z.CloseUpZoomingModeEvent = nullptr;
    z.ZoomWithoutRotStart = nullptr;
    z.HidePlayer = nullptr;
    z.ShowPlayer = nullptr;
}

CameraZoomBase::ZoomingHandler CameraController::ZoomingHandler() {
    return [this](Vector3 offset, float distance) { OnCameraZooming(offset, distance); };
}

void CameraController::RefreshCameraZoomCentreY(const std::vector<float>& centreYs) {
    // Value i belongs to step i + 1 and is passed with the value before it: {1.2, 1.5} gives step
    // 1 the pair 1.2 and 0, step 2 the pair 1.5 and 1.2, and leaves step 3 as it is. Values after
    // the third are ignored.
    for (std::size_t i = 0; i < centreYs.size() && i < 3; ++i) {
        if (ZoomPtr z = GetZoom(static_cast<int>(i) + 1)) z->RefreshCentreY(centreYs[i], i == 0 ? 0.0f : centreYs[i - 1]);
    }
}

void CameraController::HidePlayer() {
    engine::GameObject* player = _player.get();
    // BlockTest asks for hiding or showing in each run, and the flag limits the search through the
    // renderers to real changes.
    if (!_isBindPlayer || !player || !_isShowPlayerModel) return;
    _isShowPlayerModel = false;
    if (player->transform()->childCount() == 0) return;
    for (auto* r : player->transform()->GetChild(0)->gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>()) {
        r->SetEnabled(false);
    }
}

void CameraController::ShowPlayer() {
    engine::GameObject* player = _player.get();
    if (!_isBindPlayer || !player || _isShowPlayerModel) return;
    _isShowPlayerModel = true;
    if (player->transform()->childCount() == 0) return;
    for (auto* r : player->transform()->GetChild(0)->gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>()) {
        r->SetEnabled(true);
    }
}

// ---- placement and turns ----

void CameraController::PlaceAtOffset() { transform()->SetPosition(_cameraCentre + _centreToCamera); }

void CameraController::TellMotor() {
    if (PlayerController* motor = _playerController.get()) {
        // The direction runs from the camera to the lagging centre and not along the view, which
        // lookAtFollow may aim elsewhere.
        motor->SetCameraForward((_cameraCentre - transform()->position()).normalized());
    }
}

void CameraController::RefreshPlates() {
    if (HeadObjectManager* plates = HeadObjectManager::GetInstance()) plates->UpdateHeadObjectList();
}

void CameraController::FollowPlayerImmidiate() {
    engine::GameObject* player = _isBindPlayer ? _player.get() : nullptr;
    if (!player) return;
    // The height comes from the current zoom mode, since close-ups may centre on another part of
    // the body. Without a zoom object the centre lies at the player's origin.
    const float centreY = currentZoomDisp ? currentZoomDisp->Params().centreY : 0.0f;
    _centre = player->transform()->position() + Vector3(0, centreY, 0);
    _cameraCentre = _centre;
    PlaceAtOffset();
}

void CameraController::AdjustCameraWithPlayer() {
    engine::GameObject* player = _isBindPlayer ? _player.get() : nullptr;
    if (!player) return;
    const float centreY = currentZoomDisp ? currentZoomDisp->Params().centreY : 0.0f;
    _centre = player->transform()->position() + Vector3(0, centreY, 0);
    // This places the camera around the old _cameraCentre, so the centre is moved and the camera
    // placed once more afterwards. The height was read before the call because the call switches
    // back to Normal mode.
    SetControllerParameters(_controllerParameters, true);
    _cameraCentre = _centre;
    PlaceAtOffset();
}

void CameraController::RotateCameraInXZ(float angle) {
    // The axis is vertical, so the orbit keeps the camera's height and distance and
    // _designDistance stays valid.
    const Vector3 pivot = _cameraCentre + Vector3(0, _centreToCamera.y, 0);
    RotateAround(transform(), pivot, Vector3::up(), angle);
    _centreToCamera = transform()->position() - _cameraCentre;
    TellMotor();
}

float CameraController::GetCurXZAngle() const {
    const engine::GameObject* player = _player.get();
    if (!player) return 0;
    return YawAngle(transform()->forward(), player->transform()->forward());
}

float CameraController::Eased(float step, float angle) const {
    // Without a running ease-in the whole step is returned, and the ease-out below is skipped with
    // it.
    if (_adjustToBackStartTime < 0 || _adjustToBackEaseInTime <= 0) return step;
    const float u = (engine::Time::time() - _adjustToBackStartTime) / _adjustToBackEaseInTime;
    // Ease-in runs over time: 0.25 s into an ease-in time of 0.5 s the curve is read at 0.5. The
    // clamp keeps curves that overshoot from reversing or enlarging the step.
    if (u <= 1 && _adjustToBackEaseInFunc) step *= engine::Mathf::Clamp01((*_adjustToBackEaseInFunc)(u));
    // Ease-out runs over the angle still to go and multiplies with the ease-in: with 5 degrees
    // left of an ease-out angle of 20, its curve is read at 0.25.
    if (_adjustToBackEaseOutAngle > 0 && std::fabs(angle) <= _adjustToBackEaseOutAngle && _adjustToBackEaseOutFunc) {
        step *= engine::Mathf::Clamp01((*_adjustToBackEaseOutFunc)(std::fabs(angle) / _adjustToBackEaseOutAngle));
    }
    return step;
}

void CameraController::MoveCameraToBack(bool immediate, float speed) {
    if (!_isBindPlayer || !_player) return;
    const float a = GetCurXZAngle();
    // Within 2 degrees the camera counts as behind the player; without this band the fixed steps
    // would swing back and forth across the exact angle.
    if (std::fabs(a) < 2) {
        _lastToBackDeltaAngle = 0;
        return;
    }
    // The limit decides when a turn starts, not when it ends. With a limit of 30, a gap of 20 is
    // left alone at rest, but a turn begun at 40 runs on through 20 until it is below 2.
    if (std::fabs(a) < _controllerParameters.adjustLimitAngle && !NonZero(_lastToBackDeltaAngle)) return;
    float turn = a;
    if (immediate) {
        _lastToBackDeltaAngle = 0;
    } else {
        turn = Eased(engine::Time::deltaTime() * speed, a) * engine::Mathf::Sign(a);
        _lastToBackDeltaAngle = turn;
    }
    RotateCameraInXZ(turn);
}

void CameraController::MoveCameraToForward() {
    const engine::GameObject* player = _isBindPlayer ? _player.get() : nullptr;
    if (!player) return;
    // Turns the view against the player's own forward, so the camera faces the player from the
    // front, in one step without limit angle or easing.
    RotateCameraInXZ(YawAngle(transform()->forward(), -player->transform()->forward()));
}

void CameraController::ChangeCameraOffset(Vector3 v) {
    transform()->SetPosition(transform()->position() + v);
    // The centre stays, and so does _designDistance: an offset made shorter here is let out again
    // by BlockTest unless that test is locked.
    _centreToCamera += v;
}

void CameraController::StartAutoRotate(float horizontalSpeed, float verticalSpeed, float duration) {
    // The turn's values feed the averaged drag input: one NaN would stay in it for good. An
    // endless duration is a turn until StopAutoRotate.
    if (!engine::Mathf::IsFinite(horizontalSpeed) || !engine::Mathf::IsFinite(verticalSpeed) ||
        std::isnan(duration)) {
        engine::Log::Warning(
            "[CameraController] StartAutoRotate ignored: a speed or the duration is not a number");
        return;
    }
    StopAutoRotate();
    auto handle = StartRoutine(AutoRotateRoutine(this, horizontalSpeed, verticalSpeed, duration));
    // A routine that has already finished cleared the field itself, and storing its handle now
    // would undo that.
    if (handle.running()) _autoRotateRoutine = handle;
}

void CameraController::StopAutoRotate() {
    StopRoutine(_autoRotateRoutine);
    _autoRotateRoutine = {};
}

engine::Routine CameraController::AutoRotateRoutine(CameraController* self, float h, float v, float duration) {
    float elapsed = 0;
    for (;;) {
        const float dt = engine::Time::deltaTime();
        elapsed += dt;
        if (elapsed > duration) {
            // Cuts the last frame to the time that was left: at 0.99 of 1 s a frame of 0.02
            // contributes 0.01, so the steps add up to the duration at different frame rates.
            const float last = dt - (elapsed - duration);
            self->_horizontal = last * h;
            self->_vertical = last * v;
            self->_autoRotateRoutine = {};
            co_return;
        }
        // Written in place of the pending drag, not added to it, so RotateStep treats the turn as
        // input and applies its ramps and limits.
        self->_horizontal = dt * h;
        self->_vertical = dt * v;
        co_await engine::NextFrame{};
    }
}

void CameraController::StopCameraTween(const std::shared_ptr<engine::Sequence>& sequence) {
    if (sequence) sequence->Kill(false);
}

// ---- input ----

void CameraController::OnTouchPadMoveStart() {
    if (!_isPinchCamera) _isMoveCamera = true;
}

void CameraController::OnTouchPadMove(engine::Vector2 v) {
    if (_isPinchCamera || !_isMoveCamera) return;
    if (!engine::Mathf::IsFinite(v.x) || !engine::Mathf::IsFinite(v.y)) {
        engine::Log::Warning("[CameraController] drag step ignored: it is not a finite number");
        return;
    }
    if (!engine::CallOut(this, [&] { OnMove.Invoke(); })) return;
    if (!_isPhotoMode) {
        _horizontal += v.x;
        _vertical += v.y;
        return;
    }
    engine::Transform* t = transform();
    // In photo mode the drag shifts the camera in its own picture plane instead of turning it, and
    // a larger _photoMoveScale makes the shift smaller.
    t->SetPosition(t->position() + t->right() * (v.x / _photoMoveScale) + t->up() * (v.y / _photoMoveScale));
}

void CameraController::OnTouchPadMoveEnd() {
    if (!_isPinchCamera) _isMoveCamera = false;
}

void CameraController::OnTouchPadPinchStart() {
    // Must run before the pinch flag is set, because OnTouchPadMoveEnd does nothing during a pinch
    // and the drag would stay active. After the pinch, dragging needs a new start event.
    if (_isMoveCamera && !_isPinchCamera) OnTouchPadMoveEnd();
    _isPinchCamera = true;
}

void CameraController::OnTouchPadPinch(float zoom) {
    _isPinchCamera = true;
    AddZoomInput(zoom, "pinch");
}

void CameraController::onDsitanceSetting(float zoom) {
    AddZoomInput(zoom, "distance setting");
}

void CameraController::AddZoomInput(float zoom, const char* origin) {
    // The pending value is only ever added to or decayed: a NaN would swallow all later input.
    if (!engine::Mathf::IsFinite(zoom)) {
        engine::Log::Warning(std::string("[CameraController] ") + origin +
                             " ignored: zoom is not a finite number");
        return;
    }
    _zoomValue += zoom;
}

void CameraController::OnTouchPadPinchEnd() { _isPinchCamera = false; }

// ---- per frame ----

void CameraController::LateUpdate() {
    if (!_isBindPlayer || !_player) return;
    const float dt = engine::Time::deltaTime();
    // Comes first so that turns and zooms work around this frame's centre.
    if (_followEnabled) FollowStep(dt);
    // Assigns the flag, while ZoomStep may only raise it; in the other order a zoom would be
    // forgotten and would not stop the return to the defaults.
    _isRotateOrZoom = RotateStep(dt);
    // Zooming tells the scripts, which may remove the camera: the frame ends there.
    if (!ZoomStep()) return;
    if (!_isRotateOrZoom) {
        if (_adjustToBack) {
            MoveCameraToBack(false, _controllerParameters.adjustSpeed);
        } else if (_isSettingDefault) {
            if (!ReturnToDefaultStep(dt)) return;
        }
    } else {
        // The player's own turn or zoom ends a timed return for good; it does not resume when the
        // input stops.
        _isSettingDefault = false;
    }
    // Last, because each step before it may have put the camera behind an obstacle or under the
    // ground.
    BlockTest(dt);
}

void CameraController::FollowStep(float dt) {
    if (!currentZoomDisp) return;
    engine::Transform* t = transform();
    const Vector3 p = _player->transform()->position();
    _centre = Vector3(p.x, currentZoomDisp->CurrentCentreY(), p.z);
    if (_isFollowImmidiate) {
        _cameraCentre = _centre;
        PlaceAtOffset();
        return;
    }
    // Level and vertical gaps are chased apart, each with its own last speed, so a jump or a step
    // in the ground does not disturb the level motion.
    const Vector3 d = Flat(_centre - _cameraCentre);
    const float h = _centre.y - _cameraCentre.y;
    Vector3 step;
    const float dLen = d.magnitude();
    if (NonZero(dLen)) {
        _distance = FollowLength(dLen, dt, _lastSpeedXZ, _controllerParameters);
        step = d * (_distance / dLen);
    }
    if (NonZero(h)) {
        const float s = FollowLength(std::fabs(h), dt, _lastSpeedY, _controllerParameters);
        step.y = engine::Mathf::Sign(h) * s;
    }
    t->SetPosition(t->position() + step);
    _cameraCentre += step;
    // Camera and centre moved by the same step, but the offset is read back from the transform,
    // which also takes in moves made without updating it, such as the ground lift in BlockTest.
    _centreToCamera = t->position() - _cameraCentre;
    // A lookAtFollow of 0 aims at the lagging centre and 1 at the player's own, so values between
    // them let the view lead the camera's motion.
    const Vector3 aim = _cameraCentre + (_centre - _cameraCentre) * _controllerParameters.lookAtFollow;
    const Vector3 look = aim - t->position();
    if (NonZero(look.magnitude())) t->SetRotation(Quaternion::LookRotation(look, Vector3::up()));
}

bool CameraController::RotateStep(float dt) {
    if (_isLockRotate) return false;
    const CameraControllerParameters& p = _controllerParameters;
    // Caps the time of one step, so a stalled frame does not swing the camera through a large
    // angle.
    const float t = std::min(dt, _maxDeltaTime);
    engine::Transform* tr = transform();
    bool turned = false;
    if (_isLockVertical) {
        _vertical = 0;
    } else {
        const bool input = NonZero(_vertical);
        _currentVerticalMoveSpeed =
            RampSpeed(_currentVerticalMoveSpeed, input, t, p.verticalMoveSpeed, p.startAccelerate, p.endAccelerate);
        if (!input && !NonZero(_currentVerticalMoveSpeed)) {
            _lastVertical = 0;
        } else {
            float f;
            if (input) {
                // The average serves the coasting after release, while the turn under input uses
                // the raw value. A last value of 4 followed by 8 leaves 6 to coast with.
                _lastVertical = NonZero(_lastVertical) ? (_lastVertical + _vertical) / 2 : _vertical;
                f = -(t * _vertical * _currentVerticalMoveSpeed);
            } else {
                f = -(t * _lastVertical * _currentVerticalMoveSpeed);
            }
            const float e = Elevation();
            // Cuts the turn to what the limits leave: at elevation 60 with a step of 15 and an
            // upAngle of 70, r is 10. A camera that starts outside the range is brought back to
            // the nearer limit.
            const float r = engine::Mathf::Clamp(e + f, p.downAngle, p.upAngle) - e;
            const Vector3 right = tr->right();
            // Camera and lagging centre both turn about the player's centre, so the offset between
            // them changes direction but not length, even while the follow is behind.
            RotateAround(tr, _centre, right, r);
            // About the right axis itself: a rotation from Euler angles right * r is not one.
            _cameraCentre = RotatePointAround(_cameraCentre, _centre, tr->right(), r);
            _centreToCamera = tr->position() - _cameraCentre;
            if (_playerController) {
                TellMotor();
                RefreshPlates();
            }
            // The input is used up here; left in place it would count again in the next frame.
            _vertical = 0;
            turned = true;
        }
    }
    const bool input = NonZero(_horizontal);
    _currentHorizontalMoveSpeed =
        RampSpeed(_currentHorizontalMoveSpeed, input, t, p.horizontalMoveSpeed, p.startAccelerate, p.endAccelerate);
    if (!input && !NonZero(_currentHorizontalMoveSpeed)) {
        _lastHorizontal = 0;
        return turned;
    }
    float g;
    if (input) {
        _lastHorizontal = NonZero(_lastHorizontal) ? (_lastHorizontal + _horizontal) / 2 : _horizontal;
        g = t * _horizontal * _currentHorizontalMoveSpeed;
    } else {
        g = t * _lastHorizontal * _currentHorizontalMoveSpeed;
    }
    // Each pivot takes the height of the point it turns, the camera first and then the centre, so
    // both move on level circles around the player.
    _rotateCentre = Vector3(_centre.x, tr->position().y, _centre.z);
    RotateAround(tr, _rotateCentre, Vector3::up(), g);
    _rotateCentre.y = _cameraCentre.y;
    _cameraCentre = RotatePointAround(_cameraCentre, _rotateCentre, Vector3::up(), g);
    _centreToCamera = tr->position() - _cameraCentre;
    if (_playerController) {
        TellMotor();
        RefreshPlates();
    }
    _horizontal = 0;
    return true;
}

bool CameraController::ReturnToDefaultStep(float dt) {
    engine::Transform* tr = transform();
    // The pitch is turned first and the offset rewritten, because the turn to the back and the
    // zoom below both start from it.
    RotateAround(tr, _cameraCentre, tr->right(), _deltaAngle.y * dt);
    _centreToCamera = tr->position() - _cameraCentre;
    _designDistance = _centreToCamera.magnitude();
    MoveCameraToBack(false, _deltaAngle.x);
    // The local copy keeps the zoom object alive through its call even if a listener removes the
    // camera and its chain.
    if (const ZoomPtr z = currentZoomDisp) {
        z->SetParam(_cameraCentre, _centreToCamera, _designDistance);
        if (!engine::CallOut(this, [&] { z->Zoom(_deltaDistance * dt, ZoomingHandler()); })) return false;
    }
    if (NonZero(_deltaFoV)) {
        const engine::Camera* cam = _mainCamera.get();
        if (cam) SetCameraFOV(cam->fieldOfView + _deltaFoV * dt);
    }
    _totalTime += dt;
    // The return ends by time, not by reaching the values, so the rates have to be worked out from
    // the same toDefaultTime.
    if (_totalTime > _controllerParameters.toDefaultTime) _isSettingDefault = false;
    return true;
}

void CameraController::BlockTest(float dt) {
    if (_isLockBlockTest) return;
    const CameraControllerParameters& p = _controllerParameters;
    engine::Transform* tr = transform();
    const float m = _centreToCamera.magnitude();
    float back = 0;
    // Lets the camera out again after an obstacle pulled it in: with a design distance of 10, a
    // present one of 6, a backSpeed of 5 and dt = 0.02 it moves out by 0.1. Gaps up to
    // _minDistance are left to avoid constant small moves.
    if (_designDistance - m > _minDistance) {
        back = std::min(_designDistance - m, p.backSpeed * dt);
        _centreToCamera += _centreToCamera.normalized() * back;
        PlaceAtOffset();
    }
    const float len = _centreToCamera.magnitude();
    if (engine::Physics::Raycast(_cameraCentre, _centreToCamera, _raycastHit, len + p.reserverDistance, _layerMask,
                                 engine::QueryTriggerInteraction::Ignore)) {
        // The ray reaches past the camera by the reserve, so a wall just behind it counts too. At
        // length 8 with a reserve of 0.5 and a hit at 6 the pull is 2.5, leaving the camera 0.5
        // before the wall. The second bound keeps _minDistance to the centre.
        const float pull = std::min(len + p.reserverDistance - _raycastHit.distance, len - _minDistance);
        // Adds this frame's outward step to the allowed pull, so the step can be taken back in
        // full and the camera does not creep into the wall.
        const float move = std::min(pull, p.forwardSpeed * dt + back);
        tr->SetPosition(tr->position() - _centreToCamera.normalized() * move);
        _centreToCamera = tr->position() - _cameraCentre;
    }
    if (_centreToCamera.magnitude() < _hideDistance) {
        HidePlayer();
    } else {
        ShowPlayer();
    }
    if (_enableEnsureGround) {
        const Vector3 pos = tr->position();
        // The ray starts above the camera, so ground is found even when the camera has already
        // sunk below it. With ground at 2 and a minimum height of 0.3, a camera at 1.9 is lifted
        // to 2.3.
        if (engine::Physics::Raycast(pos + Vector3(0, _hitGroundDistance, 0), Vector3::down(), _raycastHit,
                                     2 * _hitGroundDistance, _blockMask, engine::QueryTriggerInteraction::Ignore)) {
            const float floor = _raycastHit.point.y + _minGroundHeight;
            if (pos.y < floor) tr->SetPosition(Vector3(pos.x, floor, pos.z));
        }
    }
    const float now = _centreToCamera.magnitude();
    // Told at the very end, since a listener may remove the camera. The comparison with the length
    // at the start leaves out frames in which pulling and letting out cancel, and the ground lift
    // does not count.
    if (NonZero(now - m)) OnCameraZoomed.Invoke(now);
}

// ---- zoom driving ----

void CameraController::StepZoomChain(int dir) {
    if (currZoomMode == CameraZoomMode::Normal && currentZoomDisp) currentZoomDisp->ResetState();
    const int next = static_cast<int>(currZoomMode) + dir;
    // Stepping back from the first mode stays at the default one instead of leaving the chain.
    if (next <= 0) {
        currZoomMode = DEFAULT_MODE;
        currentZoomDisp = GetZoom(DEFAULT_MODE);
        return;
    }
    // Mode and object have to change together, because ZoomStep picks the object's type by the
    // mode. Callers going forward check CanForward first, since a missing neighbour would leave no
    // current object.
    currZoomMode = static_cast<CameraZoomMode>(next);
    if (currentZoomDisp) currentZoomDisp = dir > 0 ? currentZoomDisp->NextZoom() : currentZoomDisp->LastZoom();
}

// Hands over the present placement. It belongs directly before a zoom, quit or assigned move,
// because following and turning change the placement from frame to frame.
void CameraController::PrepareZoom(CameraZoomBase& z) { z.SetParam(_cameraCentre, _centreToCamera, _designDistance); }

// Answers false when a listener removed the camera during the call, and the caller must then touch
// no member. Having nothing to do also answers true.
bool CameraController::ZoomStep() {
    if (_isZoomQuiting || !currentZoomDisp) return true;
    // The zoom objects are held across their calls: a zoom listener that removes the camera frees
    // the chain with it.
    if (currZoomMode == CameraZoomMode::Normal) {
        const auto z = std::dynamic_pointer_cast<CameraZoomMode1Disp>(currentZoomDisp);
        if (!z) return true;
        const float d = z->GetZoomDelta(_zoomValue);
        if (!NonZero(d)) return true;
        if (d < 0 && z->ZoomState() == CameraZoomState::ForwardEnd && z->CanForward()) {
            // Normal mode works in distance changes, where negative is nearer, while the close-up
            // modes read positive input as nearer. A d of -0.4 therefore waits as 0.4 for the next
            // mode to take up in the following frame.
            _zoomValue = -d;
            StepZoomChain(1);
            return true;
        }
        PrepareZoom(*z);
        CameraZoomState state = CameraZoomState::Moving;
        if (!engine::CallOut(this, [&] { state = z->Zoom(d, ZoomingHandler()); })) return false;
        if (state == CameraZoomState::ForwardEnd && z->CanForward()) {
            // The pending input is still in place, so this second pass can take the hand-over
            // branch above within the same frame instead of losing the rest of the gesture.
            if (!ZoomStep()) return false;
            if (currentZoomDisp) currentZoomDisp->ResetState();
            return true;
        }
        _zoomValue = 0;
        _isRotateOrZoom = true;
        return true;
    }
    const auto z = std::dynamic_pointer_cast<CameraZoomMode2Disp>(currentZoomDisp);
    if (!z || !NonZero(_zoomValue)) return true;
    if (!z->IsZooming()) {
        const int mode = static_cast<int>(currZoomMode);
        if (z->ZoomState() == CameraZoomState::BackwardEnd && _zoomValue < 0) {
            // The input is kept, so the previous mode goes on zooming out with it in the next
            // frame.
            StepZoomChain(-1);
            return true;
        }
        if (z->ZoomState() == CameraZoomState::ForwardEnd && _zoomValue > 0 && mode < 3 && z->CanForward()) {
            StepZoomChain(1);
            return true;
        }
        const CameraZoomParameters own = z->Params();
        const auto last = z->LastZoom();
        const bool toFront = own.isToFront || (last && last->Params().isToFront);
        if (_zoomValue < 0 && currZoomMode == CameraZoomMode::Face && toFront && own.quitDefDistance > 0 &&
            own.quitDefTime > 0) {
            // Releases the locks before the quit starts, since the quit may raise events that set
            // them again.
            OnSpecialZoomFinished();
            return engine::CallOut(this, [&] { QuitZoomMode(); });
        }
        PrepareZoom(*z);
        if (!engine::CallOut(this, [&] { z->Zoom(-_zoomValue, ZoomingHandler()); })) return false;
        _zoomValue = 0;
    }
    // Fetched again because the events raised by Zoom can step the chain and replace the current
    // object.
    auto* now = dynamic_cast<CameraZoomMode2Disp*>(currentZoomDisp.get());
    if (now && now->IsZooming()) {
        _isRotateOrZoom = true;
        if (NonZero(_zoomValue)) {
            // Input that arrives during a running zoom drains by a fixed amount per frame and
            // keeps its sign: with a deltaDecrease of 2, a value of 5 goes to 3, 1 and then 0, so
            // it does not start another zoom much later.
            const float decayed = std::fabs(_zoomValue) - deltaDecrease;
            _zoomValue = decayed <= 0 ? 0.0f : engine::Mathf::Sign(_zoomValue) * decayed;
        }
    }
    return true;
}

void CameraController::QuitZoomMode() {
    const ZoomPtr current = currentZoomDisp;
    if (!current) return;
    const CameraZoomParameters own = current->Params();
    if (own.quitDefDistance > 0 && own.quitDefTime > 0) {
        const ZoomPtr normal = GetZoom(DEFAULT_MODE);
        PrepareZoom(*current);
        const CameraZoomParameters aim = normal ? normal->Params() : DefaultNormalEntry();
        // The quit tells the scripts the close-up is over; they may remove the camera.
        if (!engine::CallOut(this, [&] { current->QuitZoomMode(ZoomingHandler(), aim); })) return;
        _zoomValue = 0;
        return;
    }
    // Without quit settings one unit of backward input starts an ordinary zoom out. ZoomStep calls
    // back into this method only when both quit settings are positive, which is ruled out here, so
    // the two cannot recurse.
    _zoomValue = -1;
    (void)ZoomStep();
}

void CameraController::TransferToFlyMode(bool value) {
    if (!currentZoomDisp) return;
    const CameraControllerParameters& p = _controllerParameters;
    const ZoomPtr normal = GetZoom(DEFAULT_MODE);
    const ZoomPtr current = currentZoomDisp;
    PrepareZoom(*current);
    // Changes the distance over flySwitchTime and passes the current centre height along, aiming
    // at the far fly distance when entering and the near one when leaving.
    current->AssignedMove(ZoomingHandler(), normal ? normal->Params() : DefaultNormalEntry(), current->Params().centreY,
                          value ? p.flyZoomMaxDistance : p.flyZoomMinDistance, p.flySwitchTime);
}

void CameraController::MoveToZoom(CameraZoomMode state) {
    if (state == currZoomMode) return;
    // Two drives with different targets would overwrite each other's input, so the earlier one
    // ends first.
    StopRoutine(_modeDriveRoutine);
    _modeDriveRoutine = {};
    auto handle = StartRoutine(DriveToModeRoutine(this, state));
    if (handle.running()) _modeDriveRoutine = handle;
}

engine::Routine CameraController::DriveToModeRoutine(CameraController* self, CameraZoomMode state) {
    while (self->currZoomMode != state) {
        // Fetched anew in each round and not held across the wait, because a mode change or new
        // parameters may have replaced the object between frames.
        CameraZoomBase* current = self->currentZoomDisp.get();
        const bool down = self->currZoomMode > state;
        // A mode without a zoom object cannot be reached: stop instead of pushing input for ever.
        const bool reachable = current && (down ? current->CanBack() : current->CanForward());
        if (!reachable) break;
        current->SetZoomSpeed(5);
        // Written again each frame because ZoomStep clears or drains the pending value; the sign
        // follows the direction to the target mode.
        self->_zoomValue = down ? -50.0f : 50.0f;
        co_await engine::NextFrame{};
    }
    self->_modeDriveRoutine = {};
}

void CameraController::StartAutoZoom(float zoomSpeed, float duration) {
    StopAutoZoom();
    auto handle = StartRoutine(AutoZoomRoutine(this, zoomSpeed, duration));
    if (handle.running()) _autoZoomRoutine = handle;
}

void CameraController::StopAutoZoom() {
    _isLockBlockTest = false;
    StopRoutine(_autoZoomRoutine);
    _autoZoomRoutine = {};
}

engine::Routine CameraController::AutoZoomRoutine(CameraController* self, float zoomSpeed, float duration) {
    // This routine leaves _designDistance alone, so a running block test would let the camera out
    // again while it zooms in.
    self->_isLockBlockTest = true;
    float elapsed = 0;
    for (;;) {
        // Drops pinch input during the automatic zoom, which would otherwise move the same offset
        // in ZoomStep.
        self->_zoomValue = 0;
        float dt = engine::Time::deltaTime();
        elapsed += dt;
        const bool last = elapsed > duration;
        if (last) dt -= elapsed - duration;
        // Positive speeds bring the camera nearer: a speed of 2 over 0.02 s shortens the offset by
        // 0.04.
        self->_centreToCamera += self->_centreToCamera.normalized() * -(zoomSpeed * dt);
        self->PlaceAtOffset();
        if (last) {
            self->_autoZoomRoutine = {};
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

void CameraController::ResetMoveValue() {
    // Drops input not yet used, but leaves the turning speeds and averages, so a turn already
    // under way still coasts to its end.
    _zoomValue = 0;
    _horizontal = 0;
    _vertical = 0;
    _isPhotoMode = false;
}

void CameraController::AddListenTakephoto() {
    TakePhoto* photo = gameObject()->GetComponent<TakePhoto>();
    if (!photo) return;
    // Removes the earlier listener first, so repeated calls do not make one distance change count
    // twice.
    RemoveListenTakephoto();
    _takePhoto = photo;
    _distanceSettingId = photo->OnDistanceSetting.AddListener([this](float zoom) { onDsitanceSetting(zoom); });
}

void CameraController::RemoveListenTakephoto() {
    if (TakePhoto* photo = _takePhoto.get()) photo->OnDistanceSetting.RemoveListener(_distanceSettingId);
    _distanceSettingId = 0;
}

void CameraController::SetDistanceToSure(float d) {
    if (!engine::Mathf::IsFinite(d)) {
        engine::Log::Warning(
            "[CameraController] SetDistanceToSure ignored: the distance is not a finite number");
        return;
    }
    // The offset is the camera's only record of its direction: a zero (or reversed) one would lose
    // it, so the camera stops short of the centre as the block test does.
    d = std::max(d, CameraZoomBase::EPSILON);
    _centreToCamera = _centreToCamera.normalized() * d;
    PlaceAtOffset();
    // Has to match the new offset, or BlockTest would start moving the camera back to the old
    // distance.
    _designDistance = d;
    OnCameraZoomed.Invoke(_centreToCamera.magnitude());
}

// ---- zoom objects' events ----

void CameraController::OnCameraZooming(Vector3 offset, float distance) {
    // Records what the zoom object reports and does not move the transform, from which FollowStep
    // reads the offset back.
    _centreToCamera = offset;
    _designDistance = distance;
    OnCameraZoomed.Invoke(offset.magnitude());  // last: the zoom that called checks the camera
}

void CameraController::OnCentreChanged(Vector3 centre, int direction) {
    // Both centres jump while the camera stays where it is, so the offset and the design distance
    // are measured again. The pending input is dropped so that it does not run on into the mode
    // entered below.
    _cameraCentre = _centre = centre;
    _centreToCamera = transform()->position() - centre;
    _designDistance = _centreToCamera.magnitude();
    _zoomValue = 0;
    if (direction != 0) StepZoomChain(direction);
}

void CameraController::OnSpecialZoomStart() {
    // The zoom object steers the camera from here on, so player turns and the obstacle test must
    // not change the offset under it.
    _isLockRotate = true;
    _isLockBlockTest = true;
}

void CameraController::OnSpecialZoomFinished() {
    _isLockRotate = false;
    _isLockBlockTest = false;
    // Also ends the state set by OnZoomWithoutRotStart, so this one event closes both kinds of
    // zoom.
    _isZoomQuiting = false;
}

void CameraController::OnZoomWithoutRotStart() {
    _isLockBlockTest = true;
    // Turning stays possible in this kind of zoom, but ZoomStep returns at once until
    // OnSpecialZoomFinished clears the flag.
    _isZoomQuiting = true;
}

void CameraController::OnCloseUpMode(bool entering) {
    engine::CallField(entering ? inCloseUpModeEvent : outCloseUpModeEvent);
}

}  // namespace QM
