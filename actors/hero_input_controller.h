#pragma once
// HeroInputController: the touch input hub on the touch-input canvas. The kit's controls call its
// entry points; it keeps a phase per continuous gesture, filters what is switched off and raises
// its own events for the player motor, the follow camera, the model viewer, the scene utilities
// and the scripts.
//
// Contract (main thread only):
//  1. Joystick, touch pad and pinch each run INVALID/END -> START -> MOVE ... -> END; moves and
//     ends outside START/MOVE are ignored. Switching a family off during START/MOVE raises its end
//     event once and leaves it INVALID.
//  2. A pinch start is refused while the joystick is held or while two fingers are over the
//     joystick's active touch area; a refused pinch is judged afresh at each update and ends
//     silently.
//  3. Pinch notifications are subscribed at most once (PinchEnabled true twice subscribes once)
//     and dropped when the hub is destroyed.
//  4. Listeners may switch the hub or destroy objects while being called (the platform's listener
//     lists are invocation-safe).
//  5. The stick named by joystickControl when the hub wakes drives the joystick entry points until
//     the hub is destroyed; the hub then leaves no listener on a stick that outlives it.

#include "actors/scene_tap_source.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/input/touch.h"
#include "engine/math/math.h"
#include "engine/ui/ui_event.h"

namespace QM {

class HeroInputController : public engine::Component, public SceneTapSource {
  public:
    enum class EventState { INVALID = 0, START = 1, MOVE = 2, END = 3 };

    class OnJoystickMoveStartHandler : public engine::UIEvent<> {};
    class OnJoystickMoveHandler : public engine::UIEvent<engine::Vector2> {};
    class OnJoystickMoveEndHandler : public engine::UIEvent<> {};
    class OnClickMountHandler : public engine::UIEvent<> {};
    class OnTouchPadMoveStartHandler : public engine::UIEvent<> {};
    class OnTouchPadMoveHandler : public engine::UIEvent<engine::Vector2> {};
    class OnTouchPadMoveEndHandler : public engine::UIEvent<> {};
    class OnTouchPadPinchStartHandler : public engine::UIEvent<> {};
    class OnTouchPadPinchHandler : public engine::UIEvent<float> {};
    class OnTouchPadPinchGestureHandler : public engine::UIEvent<const engine::Gesture&> {};
    class OnTouchPadPinchEndHandler : public engine::UIEvent<> {};
    class OnSceneTapHandler : public engine::UIEvent<engine::Vector2> {};
    class OnRotatePadMoveHandler : public engine::UIEvent<engine::Vector2> {};

    // Events; the scripts may replace the three that are shared pointers' targets they hold.
    std::shared_ptr<OnJoystickMoveStartHandler> onJoystickMoveStart = std::make_shared<OnJoystickMoveStartHandler>();
    OnJoystickMoveHandler onJoystickMove;
    std::shared_ptr<OnJoystickMoveEndHandler> onJoystickMoveEnd = std::make_shared<OnJoystickMoveEndHandler>();
    std::shared_ptr<OnClickMountHandler> onClickMount = std::make_shared<OnClickMountHandler>();
    OnTouchPadMoveStartHandler onTouchPadMoveStart;
    OnTouchPadMoveHandler onTouchPadMove;
    OnTouchPadMoveEndHandler onTouchPadMoveEnd;
    OnTouchPadPinchStartHandler onTouchPadPinchStart;
    OnTouchPadPinchHandler onTouchPadPinch;
    OnTouchPadPinchGestureHandler onTouchPadPinchGesture;
    OnTouchPadPinchEndHandler onTouchPadPinchEnd;
    OnSceneTapHandler onSceneTap;
    OnRotatePadMoveHandler onRotatePadMove;

    // The movement stick whose start, moves and end drive the joystick entry points (a touch
    // canvas template names it); wired when the hub wakes and unwired when it is destroyed.
    engine::Ref<engine::VirtualJoystick> joystickControl;

    // The hub on the touch-input canvas, or null.
    static HeroInputController* Find();

    // Entry points of the kit's controls.
    void JoystickMoveStart();
    void JoystickMove(engine::Vector2 v);
    void JoystickMoveEnd();
    void TouchPadMoveStart();
    void TouchPadMove(engine::Vector2 v);
    void TouchPadMoveEnd();
    void TouchPadTap(const engine::Gesture& gesture);
    void RotatePadMove(engine::Vector2 v);
    void MountClick();
    // The kit's pinch notifications.
    void OnPinch(const engine::Gesture& gesture);
    void OnPinchEnd(const engine::Gesture& gesture);

    // Switches.
    bool JoystickEnabled() const { return _isJoystickMoveEnabled; }
    void SetJoystickEnabled(bool v);
    bool JoystickVisible() const { return _isJoystickMoveVisible; }
    void SetJoystickVisible(bool v);
    bool MountEnabled() const { return _isMountEnabled; }
    void SetMountEnabled(bool v);
    bool RotatePadMoveEnabled() const { return _isRotatePadMoveEnabled; }
    void SetRotatePadMoveEnabled(bool v);
    bool TouchPadMoveEnabled() const { return _isTouchPadMoveEnabled; }
    void SetTouchPadMoveEnabled(bool v);
    bool PinchEnabled() const { return _isPinchEnabled; }
    void SetPinchEnabled(bool v);
    bool SceneTapEnabeld() const { return _isSceneTapEnabled; }
    void SetSceneTapEnabeld(bool v) { _isSceneTapEnabled = v; }

    EventState joystickState() const { return _joystickState; }
    EventState pinchState() const { return _pinchState; }
    EventState touchPadMoveState() const { return _touchPadMoveState; }

    // SceneTapSource.
    TapListenerId AddSceneTapListener(TapHandler handler) override { return onSceneTap.AddListener(std::move(handler)); }
    void RemoveSceneTapListener(TapListenerId id) override { onSceneTap.RemoveListener(id); }

    void Awake() override;
    void OnDestroy() override;

  private:
    static bool InProgress(EventState s) { return s == EventState::START || s == EventState::MOVE; }
    bool IsJoystickMoving() const { return InProgress(_joystickState); }
    bool IsTouchPadMoving() const { return InProgress(_touchPadMoveState); }
    bool IsPinching() const { return InProgress(_pinchState); }

    EventState _joystickState = EventState::INVALID;
    EventState _pinchState = EventState::INVALID;
    EventState _touchPadMoveState = EventState::INVALID;
    bool _isPinchEnabled = false;
    bool _isJoystickMoveEnabled = true;
    bool _isTouchPadMoveEnabled = true;
    bool _isSceneTapEnabled = true;
    bool _isRotatePadMoveEnabled = true;
    bool _isMountEnabled = false;
    bool _isJoystickMoveVisible = true;
    bool _isIgnorePinchOneTime = false;
    engine::Ref<engine::GameObject> _joystick;
    engine::Ref<engine::GameObject> _joystickArea;
    engine::Ref<engine::GameObject> _rotatePad;
    engine::Ref<engine::VirtualJoystick> _wiredStick;
    engine::UIEvent<>::ListenerId _stickStartId = 0, _stickMoveId = 0, _stickEndId = 0;
    engine::GestureKit::ListenerId _pinchId = 0;
    engine::GestureKit::ListenerId _pinchEndId = 0;
};

}  // namespace QM
