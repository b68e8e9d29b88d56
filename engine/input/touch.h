#pragma once
// Touch input of the stand-in platform and its gesture kit: headless, so fingers are injected (by
// tests and the demo) and read back by the frame they belong to; on-screen controls (a joystick
// with its touch area, touch pads, a button) read them in their Update and call their handlers.
//
// Contract (main thread only):
//  1. Touch::Inject* records a finger event for the next frame; during that frame Touch::touches()
//     shows it (Began, Moved, Ended). A finger that is down and not moved reads Stationary; an
//     ended finger is gone the frame after. Loop::Reset forgets every finger.
//  2. Controls take a finger only when it begins over their rectangle (as seen by their camera,
//     null = overlay canvas) and keep it until it ends, wherever it goes. A control that is
//     disabled or whose object goes inactive lets its finger go without calling its end handler.
//  3. GestureKit raises the global pinch notifications while two fingers are down and move apart
//     or together (each update), and the pinch end once one of them lifts. Listeners may add or
//     remove listeners while being called.
//  4. Nothing here allocates per frame once the finger and listener lists have grown.
//
// input and ui include each other: the on-screen controls here take the toolkit's rectangles and
// events, and the toolkit's key events carry the key codes of input.h and register the controls.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Camera;
class GameObject;
class RectTransform;

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct TouchState {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    float startTime = 0;       // scaled time of the frame the finger began
    Vector2 startPosition;
};

class Touch {
  public:
    // The fingers of the current frame.
    static std::span<const TouchState> touches();
    static int touchCount() { return static_cast<int>(touches().size()); }
    // Finger events for the next frame. A move or end of a finger that is not down is ignored.
    static void InjectBegin(int fingerId, Vector2 position);
    static void InjectMove(int fingerId, Vector2 position);
    static void InjectEnd(int fingerId);
};

// The gesture record handed to pinch listeners and tap handlers.
struct Gesture {
    Vector2 position;       // screen position (the fingers' midpoint for a pinch)
    Vector2 startPosition;
    float deltaPinch = 0;   // change of the fingers' distance since the last update, pixels
    int touchCount = 0;
    float actionTime = 0;   // seconds since the gesture began
    std::string ToString() const;
};

class GestureKit {
  public:
    using PinchHandler = std::function<void(const Gesture&)>;
    using ListenerId = std::uint64_t;
    static ListenerId AddPinchListener(PinchHandler fn);
    static ListenerId AddPinchEndListener(PinchHandler fn);
    static void RemoveListener(ListenerId id);
    static int ListenerCount();
    // Both of the first two fingers lie over obj's rectangle as seen by cam (null = overlay).
    static bool IsTwoFingersOver(const GameObject* obj, const Camera* cam);
    // Runs pinch detection for this frame; the GestureKitDriver component calls it once a frame.
    static void Update();
};

// Put one on the touch-input canvas: it runs the kit's pinch detection every frame.
class GestureKitDriver final : public Component {
  public:
    void Update() override { GestureKit::Update(); }
};

// Base of the on-screen controls: finger ownership over a rectangle.
class TouchControl : public Component {
  public:
    // The rectangle a finger must begin over (null: this object's own rectangle).
    Ref<RectTransform> area;
    Ref<Camera> camera;  // the control's camera; null for an overlay canvas
    bool holding() const { return finger_ >= 0; }

    void OnDisable() override { ReleaseFinger(); }

  protected:
    // The finger that began over the area this frame, or null.
    const TouchState* TakeBeganFinger();
    // The held finger's state this frame, or null.
    const TouchState* HeldFinger() const;
    void ReleaseFinger();
    int finger_ = -1;
};

// The movement joystick: its axis is the finger's offset from the stick centre divided by the
// radius, at most length 1.
class VirtualJoystick final : public TouchControl {
  public:
    float radius = 100;  // pixels
    UIEvent<> onMoveStart;
    UIEvent<Vector2> onMove;
    UIEvent<> onMoveEnd;
    Vector2 axis() const { return axis_; }
    void Update() override;

  private:
    Vector2 centre_;
    Vector2 axis_;
};

// A touch pad: drags report the finger's movement of each frame; a short touch that hardly moved
// is a tap.
class TouchPad final : public TouchControl {
  public:
    float tapMaxTime = 0.3f;
    float tapMaxMove = 10;  // pixels
    UIEvent<> onTouchStart;
    UIEvent<Vector2> onTouchMove;
    UIEvent<> onTouchUp;
    UIEvent<const Gesture&> onTap;
    void Update() override;
};

// A button: a finger that begins and ends over it is a click.
class TouchButton final : public TouchControl {
  public:
    UIEvent<> onClick;
    void Update() override;
};

}  // namespace engine
