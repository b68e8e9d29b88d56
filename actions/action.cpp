#include "actions/action.h"

#include <algorithm>
#include <cmath>

#include "actions/actor.h"
#include "engine/core/transform.h"

namespace olvex {

// The members fill two and a half lines (the rest of the third is padding that a derived
// class's own fields, which its step reads, fill); a member added to the base belongs where it
// costs no step a line.
static_assert(sizeof(ActionInstant) == 192 && alignof(ActionInstant) == 64);

// ---- ActionInstant ----

void ActionInstant::SetActor(Actor* actor) {
    // Composites set the target before every start of a child: the same live actor again
    // costs no handle copy (two atomic steps on its control block).
    if (actor && target.get() == actor) return;
    target = actor;
}

Actor* ActionInstant::actor() const {
    return target.get();
}

void ActionInstant::ThrowDetached(const char* message) {
    throw ActionError(message);
}

void ActionInstant::ThrowNoTransform() const {
    throw ActionError(std::string(ClassName()) + ": the actor's object has no transform");
}

void ActionInstant::CopyBaseTo(ActionInstant& other) const {
    other.locks = locks;
    other.durationValue_ = durationValue_;
}

ActionPtr ActionInstant::Clone() {
    auto a = MakeAction<ActionInstant>();
    CopyBaseTo(*a);
    return a;
}

ActionPtr ActionInstant::Reverse() {
    throw ActionError(errors::kNotReversable);
}

void ActionInstant::Start() {
    RequireTarget(errors::kStartDetached);
    transform = target->transformCached;
    image = target->imgCached;
    renderer = target->rendererCached;
}

void ActionInstant::StepTimer(float) {
    RequireTarget(errors::kUpdateDetached);
}

void ActionInstant::Stop() {
    RequireTarget(errors::kStopDetached);
}

void ActionInstant::LockAxises(engine::Vector3& point) const {
    RequireTarget(errors::kLockDetached);
    auto lockPosition = [&](bool x, bool y, bool z) {
        engine::Vector3 p = RequireTransform().position();
        if (x) point.x = p.x;
        if (y) point.y = p.y;
        if (z) point.z = p.z;
    };
    auto lockAngles = [&](bool x, bool y, bool z) {
        engine::Vector3 e = RequireTransform().eulerAngles();
        if (x) point.x = e.x;
        if (y) point.y = e.y;
        if (z) point.z = e.z;
    };
    switch (locks) {
        case Axises::x:
            lockPosition(true, false, false);
            break;
        case Axises::y:
            lockPosition(false, true, false);
            break;
        case Axises::z:
            lockPosition(false, false, true);
            break;
        case Axises::xy:
            lockPosition(true, true, false);
            break;
        case Axises::xz:
            lockPosition(true, false, true);
            break;
        case Axises::yz:
            lockPosition(false, true, true);
            break;
        case Axises::xyz:
            lockPosition(true, true, true);
            break;
        case Axises::rx:
            lockAngles(true, false, false);
            break;
        case Axises::ry:
            lockAngles(false, true, false);
            break;
        case Axises::rz:
            lockAngles(false, false, true);
            break;
        case Axises::rxy:
            lockAngles(true, true, false);
            break;
        case Axises::rxz:
            lockAngles(true, false, true);
            break;
        case Axises::ryz:
            lockAngles(false, true, true);
            break;
        case Axises::rxyz:
            lockAngles(true, true, true);
            break;
        default:
            break;
    }
}

// ---- ActionInterval ----

ActionInterval::ActionInterval(float duration) : ActionInterval(duration, MoveMethod::Linear, 0, 0) {}

ActionInterval::ActionInterval(float duration, MoveMethod method, float delay, float repeatCnt) {
    moveMethod = method;
    delayTime = delay;
    repeatTimes = repeatCnt;
    SetDuration(duration);
}

void ActionInterval::CopyIntervalTo(ActionInterval& other) const {
    CopyBaseTo(other);
    other.moveMethod = moveMethod;
    other.delayTime = delayTime;
    other.repeatTimes = repeatTimes;
}

ActionPtr ActionInterval::Clone() {
    auto a = MakeAction<ActionInterval>(duration(), moveMethod, delayTime, repeatTimes);
    CopyBaseTo(*a);
    return a;
}

ActionPtr ActionInterval::Reverse() {
    throw ActionError(errors::kNotReversable);
}

void ActionInterval::Start() {
    ActionInstant::Start();
    SetRunning(true);
    timer = 0;
}

void ActionInterval::Stop() {
    ActionInstant::Stop();
    SetRunning(false);
}

void ActionInterval::StepTimer(float dt) {
    RequireTarget(errors::kUpdateDetached);
    const float before = timer;
    const float t = timer + timeScale * dt;
    timer = t;
    const float delay = delayTime;
    if (t < delay) return;
    // Most steps fall inside the run and after the delay, eased linearly: the step's share of
    // the run is then its whole scaled time and the ratio the plain progress, the same values
    // the general case computes.
    const float e = t - delay;
    const float d = duration();
    if (before >= delay && e <= d && moveMethod == MoveMethod::Linear && !functionCurve) [[likely]] {
        Step(e - (before - delay));
        StepRatio(e / std::max(0.01f, d));
        return;
    }
    StepTimerRest(before, t);
}

void ActionInterval::StepTimerRest(float before, float t) {
    const float d = duration();
    const float e = t - delayTime;
    // Time into the run before and after this step, both measured without the delay, so a
    // step that crosses the end (or the delay) hands on only its share of the run.
    const float eBefore = std::max(0.0f, before - delayTime);
    Step(std::min(e, d) - eBefore);

    const float ratio = CalcMoveDeltaTime(e / std::max(0.01f, d));
    if (e <= d) {
        StepRatio(ratio);
        return;
    }
    StepRatio(1.0f);
    // A positive count runs out once it reaches zero or below (a fractional count included,
    // which stops at zero so that a later start or copy runs once); only a count that was
    // negative from the start repeats for ever.
    bool again;
    if (repeatTimes > 0) {
        repeatTimes = std::max(0.0f, repeatTimes - 1);
        again = repeatTimes > 0;
    } else {
        again = repeatTimes < 0;
    }
    if (again) {
        timer = 0;
        Start();
    } else {
        Stop();
    }
    SetDtr(e - d);
}

float ActionInterval::CalcMoveDeltaTime(float t) const {
    if (functionCurve) return functionCurve(t);
    if (moveMethod == MoveMethod::Linear) return t;  // the common case, without the call
    return Ease(moveMethod, t);
}

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

float Bounce(float v) {
    if (v < 0.363636f) return 7.5625f * v * v;
    if (v < 0.727272f) {
        float u = v - 0.545454f;
        return 7.5625f * u * u + 0.75f;
    }
    if (v < 0.90909f) {
        float u = v - 0.818181f;
        return 7.5625f * u * u + 0.9375f;
    }
    float u = v - 0.9545454f;
    return 7.5625f * u * u + 0.984375f;
}

}  // namespace

float ActionInterval::Ease(MoveMethod method, float t) {
    switch (method) {
        case MoveMethod::EaseIn:
            return 1.0f - std::sin((1.0f - t) * kHalfPi);
        case MoveMethod::EaseOut:
            return std::sin(t * kHalfPi);
        case MoveMethod::EaseInOut:
            return t - std::sin(kTwoPi * t) / kTwoPi;
        case MoveMethod::BounceIn:
            return 1.0f - Bounce(1.0f - t);
        case MoveMethod::BounceOut:
            return Bounce(t);
        case MoveMethod::BounceInOut:
            return t < 0.5f ? (1.0f - Bounce(1.0f - 2.0f * t)) * 0.5f : Bounce(2.0f * t - 1.0f) * 0.5f + 0.5f;
        case MoveMethod::EasyInElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return -std::pow(2.0f, 10.0f * (t - 1.0f)) * std::sin(t * kTwoPi / 0.26666668f);
        case MoveMethod::EasyOutElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return std::pow(2.0f, -10.0f * t) * std::sin((t - 0.06666667f) * kTwoPi / 0.26666668f) + 1.0f;
        case MoveMethod::EasyInOutElastic: {
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            float u = 2.0f * t - 1.0f;
            float a = (u - 0.112500004f) * kTwoPi / 0.45000002f;
            if (u < 0) return -0.5f * std::pow(2.0f, 10.0f * u) * std::sin(a);
            return 0.5f * std::pow(2.0f, -10.0f * u) * std::sin(a) + 1.0f;
        }
        case MoveMethod::Linear:
        default:
            return t;
    }
}

}  // namespace olvex
