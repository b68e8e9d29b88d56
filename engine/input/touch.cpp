/*
 * Turns injected finger events into a finger list for the current frame and derives pinches and
 * on-screen control events from it. Events wait in a queue until their frame, and the first read
 * of a frame applies them, so later reads in that frame see the same fingers. Controls mark the
 * finger they hold in a shared owned list, which pinch detection skips when it picks a pair. A
 * control must therefore update before the kit in the frame a finger begins to keep that finger
 * out of a new pinch.
 */
#include "engine/input/touch.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "engine/core/game_object.h"
#include "engine/loop/loop.h"
#include "engine/loop/time.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"

namespace engine {
namespace {

struct Pending {
    int frame;
    int fingerId;
    TouchPhase phase;
    Vector2 position;
};

struct PinchListener {
    GestureKit::ListenerId id;
    bool end;
    GestureKit::PinchHandler fn;
};

struct TouchWorld {
    std::vector<TouchState> fingers;
    std::vector<Pending> pending;
    int frame = -1;
    // Pinch state of the kit.
    bool pinching = false;
    int pinchA = -1, pinchB = -1;
    float lastDistance = 0;
    float pinchStart = 0;
    Vector2 pinchStartPos;
    std::vector<PinchListener> listeners;
    GestureKit::ListenerId lastId = 0;
    int notifyDepth = 0;
    std::vector<int> owned;  // fingers held by a control: never part of a pinch
};


TouchWorld& W() {
    static TouchWorld* w = [] {
        auto* t = new TouchWorld();
        Loop::AddResetHook([t] {
            t->fingers.clear();
            t->pending.clear();
            t->frame = -1;
            t->pinching = false;
            t->pinchA = t->pinchB = -1;
            t->listeners.clear();
            t->owned.clear();
        });
        return t;
    }();
    return *w;
}

bool Owned(int id) {
    for (int f : W().owned) {
        if (f == id) return true;
    }
    return false;
}

TouchState* FindFinger(std::vector<TouchState>& f, int id) {
    for (auto& t : f) {
        if (t.fingerId == id) return &t;
    }
    return nullptr;
}

// Brings the finger list to the current frame: ended fingers leave, the rest go stationary, and
// the events injected for this frame apply in the order they were injected.
void Advance() {
    TouchWorld& w = W();
    const int now = Time::frameCount();
    // Later calls in the same frame must stop here: a second pass would drop fingers that ended
    // this frame and turn Began into Stationary before other readers had seen it.
    if (w.frame == now) return;
    w.frame = now;
    std::erase_if(w.fingers, [](const TouchState& t) { return t.phase == TouchPhase::Ended; });
    for (auto& t : w.fingers) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vector2::zero();
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < w.pending.size(); ++i) {
        const Pending& p = w.pending[i];
        // An event injected earlier in this same frame carries now + 1 and has to wait; it slides
        // towards the front of the queue, which keeps the order.
        if (p.frame > now) {
            w.pending[kept++] = p;
            continue;
        }
        TouchState* t = FindFinger(w.fingers, p.fingerId);
        switch (p.phase) {
            case TouchPhase::Began:
                if (t) break;  // already down: a second begin is ignored
                w.fingers.push_back(TouchState{p.fingerId, p.position, Vector2::zero(), TouchPhase::Began,
                                               Time::time(), p.position});
                break;
            case TouchPhase::Moved:
                if (!t || t->phase == TouchPhase::Ended) break;
                // Moves within one frame add up: from x 10 to 15 and then to 12 gives 5 - 3 = 2,
                // the net movement.
                t->deltaPosition = t->deltaPosition + (p.position - t->position);
                t->position = p.position;
                // Began outlasts a move in the same frame, since controls take a finger only in
                // that phase.
                if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
                break;
            default:
                if (t) t->phase = TouchPhase::Ended;
                break;
        }
    }
    w.pending.resize(kept);
}

void Inject(int fingerId, TouchPhase phase, Vector2 position) {
    W().pending.push_back(Pending{Time::frameCount() + 1, fingerId, phase, position});
}

bool Over(const RectTransform* rect, Vector2 p, const Camera* cam) {
    return rect && RectTransformUtility::RectangleContainsScreenPoint(rect, p, cam);
}

void Notify(bool end, const Gesture& g) {
    TouchWorld& w = W();
    ++w.notifyDepth;
    // The count is fixed first, so listeners added by a handler wait for the next notification;
    // the second bound covers a handler that empties the list through a reset.
    const std::size_t n = w.listeners.size();
    for (std::size_t i = 0; i < n && i < w.listeners.size(); ++i) {
        if (w.listeners[i].end != end || !w.listeners[i].fn) continue;
        // Called through a copy: a handler that adds a listener may move the vector's storage, and
        // one that removes itself clears the stored function while it runs.
        GestureKit::PinchHandler fn = w.listeners[i].fn;
        fn(g);
    }
    // Removed entries go only when the outermost pass ends, because erasing sooner would shift the
    // indexes of a pass still running.
    if (--w.notifyDepth == 0) std::erase_if(w.listeners, [](const PinchListener& l) { return !l.fn; });
}

}  // namespace

std::span<const TouchState> Touch::touches() {
    Advance();
    return W().fingers;
}

void Touch::InjectBegin(int fingerId, Vector2 position) { Inject(fingerId, TouchPhase::Began, position); }
void Touch::InjectMove(int fingerId, Vector2 position) { Inject(fingerId, TouchPhase::Moved, position); }
void Touch::InjectEnd(int fingerId) { Inject(fingerId, TouchPhase::Ended, Vector2::zero()); }

std::string Gesture::ToString() const {
    return fmt::format("Gesture(position=({:.1f}, {:.1f}), deltaPinch={:.2f}, touchCount={}, actionTime={:.2f})",
                       position.x, position.y, deltaPinch, touchCount, actionTime);
}

GestureKit::ListenerId GestureKit::AddPinchListener(PinchHandler fn) {
    if (!fn) return 0;
    W().listeners.push_back(PinchListener{++W().lastId, false, std::move(fn)});
    return W().lastId;
}

GestureKit::ListenerId GestureKit::AddPinchEndListener(PinchHandler fn) {
    if (!fn) return 0;
    W().listeners.push_back(PinchListener{++W().lastId, true, std::move(fn)});
    return W().lastId;
}

void GestureKit::RemoveListener(ListenerId id) {
    TouchWorld& w = W();
    for (auto& l : w.listeners) {
        if (l.id == id) l.fn = nullptr;
    }
    if (w.notifyDepth == 0) std::erase_if(w.listeners, [](const PinchListener& l) { return !l.fn; });
}

int GestureKit::ListenerCount() {
    int n = 0;
    for (const auto& l : W().listeners) n += l.fn ? 1 : 0;
    return n;
}

// Fingers stay in the order they began, so these are the two down longest; unlike pinch detection,
// this also counts fingers held by controls.
bool GestureKit::IsTwoFingersOver(const GameObject* obj, const Camera* cam) {
    auto t = Touch::touches();
    if (!obj || t.size() < 2) return false;
    const RectTransform* rect = GetRect(obj);
    return Over(rect, t[0].position, cam) && Over(rect, t[1].position, cam);
}

void GestureKit::Update() {
    TouchWorld& w = W();
    auto t = Touch::touches();
    const TouchState* a = nullptr;
    const TouchState* b = nullptr;
    if (w.pinching) {
        a = FindFinger(w.fingers, w.pinchA);
        b = FindFinger(w.fingers, w.pinchB);
        if (!a || !b || a->phase == TouchPhase::Ended || b->phase == TouchPhase::Ended) {
            w.pinching = false;
            Gesture g;
            // A finger missing from the list leaves no midpoint to compute, so the starting one
            // stands in.
            g.position = a && b ? (a->position + b->position) * 0.5f : w.pinchStartPos;
            g.startPosition = w.pinchStartPos;
            g.touchCount = 2;
            g.actionTime = Time::time() - w.pinchStart;
            Notify(true, g);
            return;
        }
    } else {
        for (const auto& f : t) {
            if (f.phase == TouchPhase::Ended || Owned(f.fingerId)) continue;
            (a ? b : a) = &f;
            if (b) break;
        }
        if (!b) return;
        w.pinching = true;
        w.pinchA = a->fingerId;
        w.pinchB = b->fingerId;
        // This update only sets the baseline. If the fingers start 100 pixels apart and are then
        // 130 and 120 apart, the next two updates report 30 and -10.
        w.lastDistance = (a->position - b->position).magnitude();
        w.pinchStart = Time::time();
        w.pinchStartPos = (a->position + b->position) * 0.5f;
        return;
    }
    const float d = (a->position - b->position).magnitude();
    const float delta = d - w.lastDistance;
    if (delta == 0.0f) return;
    w.lastDistance = d;
    Gesture g;
    g.position = (a->position + b->position) * 0.5f;
    g.startPosition = w.pinchStartPos;
    g.deltaPinch = delta;
    g.touchCount = 2;
    g.actionTime = Time::time() - w.pinchStart;
    Notify(false, g);
}

const TouchState* TouchControl::TakeBeganFinger() {
    const RectTransform* rect = area ? area.get() : GetRect(gameObject());
    for (const auto& t : Touch::touches()) {
        // The owned check gives a finger to the first of several overlapping controls to update.
        // Callers must hold no finger yet, or the old id would stay in the owned list.
        if (t.phase == TouchPhase::Began && !Owned(t.fingerId) && Over(rect, t.position, camera.get())) {
            finger_ = t.fingerId;
            W().owned.push_back(finger_);
            return &t;
        }
    }
    return nullptr;
}

void TouchControl::ReleaseFinger() {
    if (finger_ < 0) return;
    // An id left behind here would be refused by controls and pinches when it is used again.
    std::erase(W().owned, finger_);
    finger_ = -1;
}

const TouchState* TouchControl::HeldFinger() const {
    if (finger_ < 0) return nullptr;
    for (const auto& t : Touch::touches()) {
        if (t.fingerId == finger_) return &t;
    }
    return nullptr;
}

void VirtualJoystick::Update() {
    // After taking a finger the code goes on in the same update, so one that begins off centre
    // moves the stick at once.
    if (!holding()) {
        if (!TakeBeganFinger()) return;
        // The stick centre is this control's pivot on screen.
        Vector3 p = transform()->position();
        centre_ = camera ? Vector2(camera->WorldToScreenPoint(p).x, camera->WorldToScreenPoint(p).y)
                         : Vector2(p.x, p.y);
        axis_ = Vector2::zero();
        onMoveStart.Invoke();
    }
    const TouchState* f = HeldFinger();
    if (!f || f->phase == TouchPhase::Ended) {
        ReleaseFinger();
        axis_ = Vector2::zero();
        onMoveEnd.Invoke();
        return;
    }
    Vector2 off = f->position - centre_;
    // With radius 100, an offset of (50, 0) gives (0.5, 0) and (300, 0) is cut to (1, 0); a radius
    // of zero or less gives a zero axis instead of a division by zero.
    axis_ = radius > 0 ? Vector2::ClampMagnitude(off / radius, 1.0f) : Vector2::zero();
    if (axis_.sqrMagnitude() > 0) onMove.Invoke(axis_);
}

void TouchPad::Update() {
    if (!holding()) {
        if (!TakeBeganFinger()) return;
        onTouchStart.Invoke();
        return;
    }
    const TouchState* f = HeldFinger();
    if (!f) {
        ReleaseFinger();
        onTouchUp.Invoke();
        return;
    }
    if (f->phase == TouchPhase::Ended) {
        ReleaseFinger();
        const float held = Time::time() - f->startTime;
        // Distance is taken between start and end, so with the defaults 0.2 seconds and 4 pixels
        // is a tap, while 0.2 seconds and 15 pixels is not; a quick drag that returns still
        // counts.
        const bool tap = held <= tapMaxTime && (f->position - f->startPosition).magnitude() <= tapMaxMove;
        onTouchUp.Invoke();
        if (tap) {
            Gesture g;
            g.position = f->position;
            g.startPosition = f->startPosition;
            g.touchCount = 1;
            g.actionTime = held;
            onTap.Invoke(g);
        }
        return;
    }
    if (f->deltaPosition.sqrMagnitude() > 0) onTouchMove.Invoke(f->deltaPosition);
}

void TouchButton::Update() {
    if (!holding()) {
        TakeBeganFinger();
        return;
    }
    const TouchState* f = HeldFinger();
    if (!f) {
        ReleaseFinger();
        return;
    }
    if (f->phase != TouchPhase::Ended) return;
    ReleaseFinger();
    const RectTransform* rect = area ? area.get() : GetRect(gameObject());
    // Only the two ends of the touch are tested, so sliding off and back still clicks.
    if (Over(rect, f->position, camera.get())) onClick.Invoke();
}

}  // namespace engine
