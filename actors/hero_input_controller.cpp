/*
 * Turns the stick, touch pad and pinch callbacks into the hub's own events, keeping a phase for
 * each gesture that decides whether a call is passed on. Awake finds the child objects, subscribes
 * to the pinch notifications and wires the stick; OnDestroy undoes both subscriptions. The phase
 * is written before the matching event is raised, so a listener that queries the hub sees the new
 * state. Gestures also meet in one place: a pinch start looks at the joystick's phase.
 */
#include "actors/hero_input_controller.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"

namespace QM {
namespace {

// A null transform or a path that isn't found gives null, so callers pass results on unchecked.
engine::GameObject* Child(engine::Transform* t, const char* path) {
    engine::Transform* c = t ? t->Find(path) : nullptr;
    return c ? c->gameObject() : nullptr;
}

}  // namespace

HeroInputController* HeroInputController::Find() {
    engine::GameObject* canvas = engine::GameObject::Find(kTouchInputCanvasName);
    return canvas ? canvas->GetComponent<HeroInputController>() : nullptr;
}

void HeroInputController::Awake() {
    _joystick = Child(transform(), "Joystick");
    _joystickArea = Child(transform(), "Joystick area");
    _rotatePad = Child(transform(), "RotateTouchPad");
    // The flag starts true, so this call gets past the setter's equality check and deactivates the
    // pad. It has to follow the lookup above, or the pad would stay active while the flag says
    // off.
    SetRotatePadMoveEnabled(false);
    SetPinchEnabled(true);
    if (engine::VirtualJoystick* stick = joystickControl.get()) {
        // Kept apart from joystickControl, which is public and may name another stick by the time
        // the ids are used for removal.
        _wiredStick = stick;
        _stickStartId = stick->onMoveStart.AddListener([this] { JoystickMoveStart(); });
        _stickMoveId = stick->onMove.AddListener([this](engine::Vector2 v) { JoystickMove(v); });
        _stickEndId = stick->onMoveEnd.AddListener([this] { JoystickMoveEnd(); });
    }
}

void HeroInputController::OnDestroy() {
    // Ends a running pinch for the listeners first, then drops the notifications, whose lambdas
    // capture this.
    SetPinchEnabled(false);
    // The stick may outlive the hub: its listeners must not reach a destroyed hub.
    if (engine::VirtualJoystick* stick = _wiredStick.get()) {
        stick->onMoveStart.RemoveListener(_stickStartId);
        stick->onMove.RemoveListener(_stickMoveId);
        stick->onMoveEnd.RemoveListener(_stickEndId);
    }
    _wiredStick.reset();
}

void HeroInputController::JoystickMoveStart() {
    _joystickState = EventState::START;
    onJoystickMoveStart->Invoke();
}

void HeroInputController::JoystickMove(engine::Vector2 v) {
    if (!IsJoystickMoving()) return;
    _joystickState = EventState::MOVE;
    onJoystickMove.Invoke(v);
}

void HeroInputController::JoystickMoveEnd() {
    if (!IsJoystickMoving()) return;
    _joystickState = EventState::END;
    onJoystickMoveEnd->Invoke();
}

void HeroInputController::TouchPadMoveStart() {
    // Only the start checks the switch. Moves and ends need no check, because switching off leaves
    // the phase INVALID and they are then ignored.
    if (!_isTouchPadMoveEnabled) return;
    _touchPadMoveState = EventState::START;
    onTouchPadMoveStart.Invoke();
}

void HeroInputController::TouchPadMove(engine::Vector2 v) {
    if (!IsTouchPadMoving()) return;
    _touchPadMoveState = EventState::MOVE;
    onTouchPadMove.Invoke(v);
}

void HeroInputController::TouchPadMoveEnd() {
    if (!IsTouchPadMoving()) return;
    _touchPadMoveState = EventState::END;
    onTouchPadMoveEnd.Invoke();
}

void HeroInputController::TouchPadTap(const engine::Gesture& gesture) {
    if (!_isSceneTapEnabled) return;
    onSceneTap.Invoke(gesture.position);
}

void HeroInputController::RotatePadMove(engine::Vector2 v) { onRotatePadMove.Invoke(v); }

void HeroInputController::MountClick() {
    if (!_isMountEnabled) return;
    onClickMount->Invoke();
}

void HeroInputController::OnPinch(const engine::Gesture& gesture) {
    // A refused update leaves the phase as it was, so the next one comes through here again: a
    // pinch refused while the stick is held can start on the first update after its release.
    if (!IsPinching()) {
        engine::GameObject* area = _joystickArea.get();
        engine::Camera* cam = nullptr;
        if (engine::GameObject* j = _joystick.get()) {
            if (auto* stick = j->GetComponent<engine::VirtualJoystick>()) cam = stick->camera.get();
        }
        const bool overArea = area && area->activeInHierarchy() && engine::GestureKit::IsTwoFingersOver(area, cam);
        if (!IsJoystickMoving() && !overArea) {
            _isIgnorePinchOneTime = false;
            _pinchState = EventState::START;
            onTouchPadPinchStart.Invoke();
        } else {
            _isIgnorePinchOneTime = true;
        }
        return;
    }
    if (_isIgnorePinchOneTime) return;
    _pinchState = EventState::MOVE;
    onTouchPadPinch.Invoke(gesture.deltaPinch);
    onTouchPadPinchGesture.Invoke(gesture);
}

void HeroInputController::OnPinchEnd(const engine::Gesture&) {
    // A refused pinch raised no start, so its end only clears the mark.
    if (_isIgnorePinchOneTime) {
        _isIgnorePinchOneTime = false;
        return;
    }
    if (!IsPinching()) return;
    _pinchState = EventState::END;
    onTouchPadPinchEnd.Invoke();
}

void HeroInputController::SetJoystickEnabled(bool v) {
    if (v == _isJoystickMoveEnabled) return;
    _isJoystickMoveEnabled = v;
    if (auto* j = _joystick.get()) j->SetActive(v);
    if (auto* a = _joystickArea.get()) a->SetActive(v);
    // The phase is reset before the event, so a late end call from the stick finds nothing running
    // and the end isn't raised twice.
    if (!v && IsJoystickMoving()) {
        _joystickState = EventState::INVALID;
        onJoystickMoveEnd->Invoke();
    }
}

// Hides only the image and the thumb; the joystick object stays active and its phase is untouched.
void HeroInputController::SetJoystickVisible(bool v) {
    if (v == _isJoystickMoveVisible) return;
    _isJoystickMoveVisible = v;
    engine::GameObject* j = _joystick.get();
    if (!j) return;
    if (auto* image = j->GetComponent<engine::Image>()) image->SetEnabled(v);
    if (engine::GameObject* thumb = Child(j->transform(), "Thumb")) thumb->SetActive(v);
}

// Has no equality check, so a call with false also hides a mount object that was active while the
// flag was still at its initial false.
void HeroInputController::SetMountEnabled(bool v) {
    _isMountEnabled = v;
    engine::GameObject* j = _joystick.get();
    if (engine::GameObject* mount = j ? Child(j->transform(), "Thumb/mount") : nullptr) mount->SetActive(v);
}

void HeroInputController::SetRotatePadMoveEnabled(bool v) {
    if (v == _isRotatePadMoveEnabled) return;
    _isRotatePadMoveEnabled = v;
    if (auto* r = _rotatePad.get()) r->SetActive(v);
}

void HeroInputController::SetTouchPadMoveEnabled(bool v) {
    if (v == _isTouchPadMoveEnabled) return;
    _isTouchPadMoveEnabled = v;
    if (!v && IsTouchPadMoving()) {
        _touchPadMoveState = EventState::INVALID;
        onTouchPadMoveEnd.Invoke();
    }
}

void HeroInputController::SetPinchEnabled(bool v) {
    if (v == _isPinchEnabled) {
        // Even a call that changes nothing clears the refusal mark.
        _isIgnorePinchOneTime = false;
        return;
    }
    _isPinchEnabled = v;
    _isIgnorePinchOneTime = false;
    if (v) {
        _pinchId = engine::GestureKit::AddPinchListener([this](const engine::Gesture& g) { OnPinch(g); });
        _pinchEndId = engine::GestureKit::AddPinchEndListener([this](const engine::Gesture& g) { OnPinchEnd(g); });
        return;
    }
    if (IsPinching()) {
        _pinchState = EventState::INVALID;
        onTouchPadPinchEnd.Invoke();
    }
    engine::GestureKit::RemoveListener(_pinchId);
    engine::GestureKit::RemoveListener(_pinchEndId);
    _pinchId = _pinchEndId = 0;
}

}  // namespace QM
