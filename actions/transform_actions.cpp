/*
 * Implements the actions that scale, turn, move and place a target through its transform. Most
 * timed actions work out their start and path in Start and then write absolute values on every
 * step, so rounding errors do not add up from frame to frame; moving forward is the exception and
 * adds to the current position. Jumps are sequences whose slots are filled with relative Bezier
 * arcs when they start. Clones and most reverses build a new action from the stored parameters and
 * copy the axis locks over, as the constructors do not take them.
 */
#include "actions/transform_actions.h"

#include "actions/actor.h"
#include "engine/core/transform.h"

namespace olvex {
namespace {

// The missing z becomes 0. Where the target's own z should be kept, the calling constructor also
// sets a lock, which Start applies.
Vector3 V3(Vector2 v) {
    return Vector3(v.x, v.y, 0);
}
Vector3 Mul(const Vector3& a, const Vector3& b) {
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}
// A factor of 0 has no inverse, since a scale that has become 0 cannot be multiplied back. It
// yields 0 here, which keeps infinity out of the transform.
float Reciprocal(float f) {
    return f == 0 ? 0 : 1.0f / f;
}

// Copies the locks after construction, so they also replace any that the chosen constructor set by
// itself. Without it a clone made through the Vector3 form would lose the lock of its
// two-component original.
template <class T>
std::shared_ptr<T> WithCommon(std::shared_ptr<T> a, const ActionInstant& from) {
    a->locks = from.locks;
    return a;
}

}  // namespace

// ---- scale ----

ActionScaleTo::ActionScaleTo(Vector3 v, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), value(v) {}
// No lock is set here, so the z scale runs to 0.
ActionScaleTo::ActionScaleTo(Vector2 v, float d, MoveMethod m, float delay, float rep)
    : ActionScaleTo(V3(v), d, m, delay, rep) {}

ActionPtr ActionScaleTo::Clone() {
    return WithCommon(MakeAction<ActionScaleTo>(value, duration(), moveMethod, delayTime, repeatTimes),
                      *this);
}

void ActionScaleTo::Start() {
    ActionInterval::Start();
    from = RequireTransform().localScale();
    // The path is measured from the scale found at start, so a ratio of 1 lands on the value
    // wherever the run began.
    path = value - from;
}

void ActionScaleTo::StepRatio(float r) {
    RequireTransform().SetLocalScale(from + path * r);
}

ActionScaleBy::ActionScaleBy(Vector3 v, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), delta(v) {}
ActionScaleBy::ActionScaleBy(Vector2 v, float d, MoveMethod m, float delay, float rep)
    : ActionScaleBy(V3(v), d, m, delay, rep) {}

ActionPtr ActionScaleBy::Clone() {
    return WithCommon(MakeAction<ActionScaleBy>(delta, duration(), moveMethod, delayTime, repeatTimes),
                      *this);
}

// Inverts each factor: (2, 4, 1) becomes (0.5, 0.25, 1). Run after the original, it leads back to
// the first scale unless a factor was 0.
ActionPtr ActionScaleBy::Reverse() {
    Vector3 inv(Reciprocal(delta.x), Reciprocal(delta.y), Reciprocal(delta.z));
    return WithCommon(MakeAction<ActionScaleBy>(inv, duration(), moveMethod, delayTime, repeatTimes), *this);
}

void ActionScaleBy::Start() {
    ActionInterval::Start();
    from = RequireTransform().localScale();
    // The factor is turned into a distance to cover: from 2 with a factor of 3 the path is 6 - 2 =
    // 4. Growth is thus linear in the ratio, not a repeated multiplication.
    path = Mul(from, delta) - from;
}

void ActionScaleBy::StepRatio(float r) {
    RequireTransform().SetLocalScale(from + path * r);
}

// ---- rotate ----

ActionRotateTo::ActionRotateTo(Vector3 v, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), value(v) {}
ActionRotateTo::ActionRotateTo(float angle, float d, MoveMethod m, float delay, float rep)
    : ActionRotateTo(Vector3(0, 0, angle), d, m, delay, rep) {
    // The 0 given for x and y is only a placeholder; the lock makes Start put the target's current
    // angles there.
    locks = Axises::rxy;
}

ActionPtr ActionRotateTo::Clone() {
    return WithCommon(MakeAction<ActionRotateTo>(value, duration(), moveMethod, delayTime, repeatTimes),
                      *this);
}

// Works out the signed turn for each axis on its own and corrects it by one full turn at most.
// That is enough for angles from 0 to 360: 350 to 10 gives 10 - 350 + 360 = 20. The comparisons
// are strict, so an exact half turn keeps its plain sign.
Vector3 ActionRotateTo::ShortestTurn(Vector3 from, Vector3 value) {
    auto axis = [](float f, float v) {
        float d = f - v;
        if (d > 180) return v - f + 360;
        if (d < -180) return v - f - 360;
        return v - f;
    };
    return Vector3(axis(from.x, value.x), axis(from.y, value.y), axis(from.z, value.z));
}

void ActionRotateTo::Start() {
    ActionInterval::Start();
    from = RequireTransform().eulerAngles();
    // Has to come before the path is computed: a locked axis then has equal start and end angles
    // and a turn of 0.
    if (locks != Axises::none) LockAxises(value);
    path = ShortestTurn(from, value);
}

void ActionRotateTo::StepRatio(float r) {
    // The sum may leave the range of 0 to 360, as in 350 + 20 = 370, which is the same orientation
    // as 10.
    RequireTransform().SetEulerAngles(from + path * r);
}

ActionRotateBy::ActionRotateBy(Vector3 v, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), delta(v) {}
// The deltas for x and y are 0, so only the z angle moves away from its start.
ActionRotateBy::ActionRotateBy(float angle, float d, MoveMethod m, float delay, float rep)
    : ActionRotateBy(Vector3(0, 0, angle), d, m, delay, rep) {
    locks = Axises::rxy;
}

ActionPtr ActionRotateBy::Clone() {
    return WithCommon(MakeAction<ActionRotateBy>(delta, duration(), moveMethod, delayTime, repeatTimes),
                      *this);
}

ActionPtr ActionRotateBy::Reverse() {
    return WithCommon(
        MakeAction<ActionRotateBy>(delta * -1.0f, duration(), moveMethod, delayTime, repeatTimes), *this);
}

void ActionRotateBy::Start() {
    ActionInterval::Start();
    from = RequireTransform().eulerAngles();
}

void ActionRotateBy::StepRatio(float r) {
    // The delta is used as given, with no search for the short way, so 720 makes two full turns
    // where ActionRotateTo would make none.
    RequireTransform().SetEulerAngles(from + delta * r);
}

// ---- Bezier ----

Vector3 ActionBezierAbs::PointAt(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                 float t) {
    // The cubic is written as powers of t and evaluated from the inside out. At t = 0 only p0 is
    // left, and at t = 1 the factors of p0, p1 and p2 cancel and leave p3. For values 0, 1, 1, 0
    // at t = 0.5, a is 0, b is -3 and c is 3, giving (-1.5 + 3) * 0.5 = 0.75.
    Vector3 a = p0 * -1.0f + p1 * 3.0f - p2 * 3.0f + p3;
    Vector3 b = p0 * 3.0f - p1 * 6.0f + p2 * 3.0f;
    Vector3 c = (p1 - p0) * 3.0f;
    return ((a * t + b) * t + c) * t + p0;
}

namespace {
// Progress of a time-driven curve; a run of duration 0 is at its end at once.
float CurveProgress(float timer, float duration) {
    // Also keeps the division below from running with a duration of 0.
    if (duration <= 0) return 1.0f;
    // The last step may carry the timer past the end: 1.2 of 1.0 counts as 1, so the curve is not
    // followed beyond its end point.
    return std::min(timer, duration) / duration;
}
}  // namespace

ActionBezierAbs::ActionBezierAbs(Vector3 s, Vector3 scp, Vector3 ecp, Vector3 e, float d)
    : ActionInterval(d), startPoint(s), endPoint(e), startControlPoint(scp), endControlPoint(ecp) {}
ActionBezierAbs::ActionBezierAbs(Vector2 s, Vector2 scp, Vector2 ecp, Vector2 e, float d)
    : ActionBezierAbs(V3(s), V3(scp), V3(ecp), V3(e), d) {
    locks = Axises::z;
}

ActionPtr ActionBezierAbs::Clone() {
    return WithCommon(
        MakeAction<ActionBezierAbs>(startPoint, startControlPoint, endControlPoint, endPoint, duration()),
        *this);
}

// Swapping the ends and the two control points gives the same curve run backwards.
ActionPtr ActionBezierAbs::Reverse() {
    return WithCommon(
        MakeAction<ActionBezierAbs>(endPoint, endControlPoint, startControlPoint, startPoint, duration()),
        *this);
}

void ActionBezierAbs::Start() {
    ActionInterval::Start();
    // All four points need the lock: a control point left at z 0 would pull the middle of the
    // curve away from the target's depth even with both ends right.
    if (locks != Axises::none) {
        LockAxises(startPoint);
        LockAxises(endPoint);
        LockAxises(startControlPoint);
        LockAxises(endControlPoint);
    }
}

void ActionBezierAbs::Step(float) {
    // Progress comes from the timer and not from the step length, so long and short frames meet
    // the same curve.
    float t = CurveProgress(timer, duration());
    RequireTransform().SetPosition(PointAt(startPoint, startControlPoint, endControlPoint, endPoint, t));
}

ActionBezierRel::ActionBezierRel(Vector3 scp, Vector3 ecp, Vector3 e, float d)
    : ActionInterval(d), ep(e), cp1(scp), cp2(ecp) {}
// Needs no lock, as the points are offsets from the start and a z of 0 keeps the depth.
ActionBezierRel::ActionBezierRel(Vector2 scp, Vector2 ecp, Vector2 e, float d)
    : ActionBezierRel(V3(scp), V3(ecp), V3(e), d) {}

ActionPtr ActionBezierRel::Clone() {
    return WithCommon(MakeAction<ActionBezierRel>(cp1, cp2, ep, duration()), *this);
}

ActionPtr ActionBezierRel::Reverse() {
    // The reversed curve starts at the old end, so the control points are measured from there.
    // With offsets (0, 2), (4, 2) and end (4, 0) the new ones are (0, 2), (-4, 2) and (-4, 0).
    Vector3 back = ep * -1.0f;
    return WithCommon(MakeAction<ActionBezierRel>(cp2 + back, cp1 + back, back, duration()), *this);
}

// Fixes the absolute points from the position at this moment. Since each start does this again,
// one object can be started several times in a row and goes on from where it stands, which the
// jumps below rely on.
void ActionBezierRel::Start() {
    ActionInterval::Start();
    startPoint = RequireTransform().position();
    endPoint = startPoint + ep;
    startControlPoint = startPoint + cp1;
    endControlPoint = startPoint + cp2;
}

void ActionBezierRel::Step(float) {
    float t = CurveProgress(timer, duration());
    RequireTransform().SetPosition(
        ActionBezierAbs::PointAt(startPoint, startControlPoint, endControlPoint, endPoint, t));
}

// ---- jumps ----

namespace {

// Makes one empty slot per jump, to be filled at start. A negative count is raised to 0 before the
// cast, which would otherwise turn it into a huge size; the error for it is raised by Start.
ActionList EmptySlots(int jumps) {
    return ActionList(static_cast<std::size_t>(std::max(0, jumps)));
}

// Puts the same arc object into every slot. This works because a sequence runs its slots one after
// another and the arc reads its position anew on each start. The count must be above 0, as the
// duration is divided by it: 4 jumps in 1 second give arcs of 0.25. With both control points
// raised by the height, a level arc peaks at 0.75 of it.
void FillArcs(ActionList& slots, Vector3 step, float height, int jumps, float duration) {
    Vector3 up = Vector3(0, 1, 0) * height;
    auto arc =
        std::make_shared<ActionBezierRel>(up, step + up, step, (1.0f / static_cast<float>(jumps)) * duration);
    for (auto& s : slots) s = arc;
}

}  // namespace

ActionJumpBy::ActionJumpBy(Vector3 p, float h, int j, float d)
    : ActionSequence(EmptySlots(j)), point(p), height(h), jumps(j) {
    // The total is given here because the slots hold no arcs yet that a length could come from.
    SetDuration(d);
}
ActionJumpBy::ActionJumpBy(Vector2 p, float h, int j, float d) : ActionJumpBy(V3(p), h, j, d) {}

ActionPtr ActionJumpBy::Clone() {
    return WithCommon(MakeAction<ActionJumpBy>(point, height, jumps, duration()), *this);
}

ActionPtr ActionJumpBy::Reverse() {
    // Only the way is negated; the height stays, so the jump back also rises.
    return WithCommon(MakeAction<ActionJumpBy>(point * -1.0f, height, jumps, duration()), *this);
}

void ActionJumpBy::Start() {
    // Checked before the division by the count below.
    if (jumps <= 0) throw ActionError("Can start a jump only with one jump or more");
    // The slots have to be filled before the sequence starts, since they hold nothing usable until
    // then.
    FillArcs(actions, point * (1.0f / static_cast<float>(jumps)), height, jumps, duration());
    ActionSequence::Start();
}

ActionJumpTo::ActionJumpTo(Vector3 p, float h, int j, float d)
    : ActionSequence(EmptySlots(j)), point(p), height(h), jumps(j) {
    SetDuration(d);
}
ActionJumpTo::ActionJumpTo(Vector2 p, float h, int j, float d) : ActionJumpTo(V3(p), h, j, d) {
    // Keeps the target's depth, which the 0 put in for z would otherwise change.
    locks = Axises::z;
}

ActionPtr ActionJumpTo::Clone() {
    return WithCommon(MakeAction<ActionJumpTo>(point, height, jumps, duration()), *this);
}

ActionPtr ActionJumpTo::Reverse() {
    // Reverses the arcs of the last start; before any start the slots are empty.
    return ActionSequence::Reverse();
}

void ActionJumpTo::Start() {
    if (jumps <= 0) throw ActionError("Can start a jump only with one jump or more");
    RequireTarget(errors::kStartDetached);
    // The step below depends on the current position, but the sequence can start only after the
    // arcs exist. The target check and the transform are therefore taken care of here, ahead of
    // the base Start.
    transform = actor()->transformCached;
    if (locks != Axises::none) LockAxises(point);
    // Splits the way that is left from here into equal steps: from 0 to 10 in 3 jumps makes about
    // 3.33 each. Height differences are part of the step, so the last arc ends on the point
    // itself.
    Vector3 step = (point - RequireTransform().position()) * (1.0f / static_cast<float>(jumps));
    FillArcs(actions, step, height, jumps, duration());
    ActionSequence::Start();
}

// ---- move forward ----

ActionMoveForward::ActionMoveForward(float s, float d) : ActionInterval(d), speed(s) {}

ActionPtr ActionMoveForward::Clone() {
    return WithCommon(MakeAction<ActionMoveForward>(speed, duration()), *this);
}

// The reverse reads the forward direction at its own start, so it leads back to the same place
// only if the target has not turned in between.
ActionPtr ActionMoveForward::Reverse() {
    return WithCommon(MakeAction<ActionMoveForward>(-speed, duration()), *this);
}

void ActionMoveForward::Start() {
    ActionInterval::Start();
    // The value is the whole distance of the run, not a rate: 5 with a duration of 2 seconds moves
    // 5 units in total. The direction is fixed here, so turning during the run does not bend the
    // path.
    delta = RequireTransform().forward() * speed;
    movedAll = false;
}

void ActionMoveForward::Step(float s) {
    engine::Transform& t = RequireTransform();
    if (duration() <= 0) {
        // Without a duration there is no share to take, so the full way is added at once. The flag
        // keeps further steps from adding it again until the next start.
        if (!movedAll) t.SetPosition(t.position() + delta);
        movedAll = true;
        return;
    }
    // Adds this step's share: a distance of 5 and a step of 0.5 out of 2 seconds give 1.25. The
    // shares reach the full distance only if the steps add up to the duration. Movement from
    // elsewhere during the run is kept.
    t.SetPosition(t.position() + delta * (s / duration()));
}

// ---- instant placements ----

ActionSetPlace::ActionSetPlace(Vector3 v) : value(v) {}
ActionSetPlace::ActionSetPlace(Vector2 v) : value(V3(v)) {
    locks = Axises::z;
}

ActionPtr ActionSetPlace::Clone() {
    return WithCommon(MakeAction<ActionSetPlace>(value), *this);
}

void ActionSetPlace::Start() {
    ActionInstant::Start();
    // Fills the locked axes from the target before the value is written: (7, 8, 0) with z locked,
    // on a target at z 3, places it at (7, 8, 3).
    if (locks != Axises::none) LockAxises(value);
    RequireTransform().SetPosition(value);
}

ActionSetRotation::ActionSetRotation(Vector3 v) : value(v) {}
ActionSetRotation::ActionSetRotation(float angle) : value(0, 0, angle) {
    // Lets the angle change z alone, with x and y taken from the target at start.
    locks = Axises::rxy;
}

ActionPtr ActionSetRotation::Clone() {
    return WithCommon(MakeAction<ActionSetRotation>(value), *this);
}

void ActionSetRotation::Start() {
    ActionInstant::Start();
    if (locks != Axises::none) LockAxises(value);
    RequireTransform().SetEulerAngles(value);
}

ActionSetDirection::ActionSetDirection(Vector3 v) : value(v) {}
ActionSetDirection::ActionSetDirection(Vector2 v) : value(V3(v)) {
    // With z locked the point to face gets the target's own depth, so the look direction stays in
    // the x and y plane.
    locks = Axises::z;
}
ActionSetDirection::ActionSetDirection(Actor* targetActor) : other(targetActor) {
    // This position is what the action falls back on; Start reads it again if the actor has a
    // transform then.
    if (targetActor && targetActor->transformCached) value = targetActor->transformCached->position();
}

ActionPtr ActionSetDirection::Clone() {
    auto a = MakeAction<ActionSetDirection>(value);
    // The copy needs the actor as well as the value, or it would face the place where the actor
    // stood earlier.
    a->other = other;
    return WithCommon(a, *this);
}

void ActionSetDirection::Start() {
    ActionInstant::Start();
    // Comes before the locks, because the fresh position would overwrite the axes they fill in.
    if (other && other->transformCached) value = other->transformCached->position();
    if (locks != Axises::none) LockAxises(value);
    engine::Transform& t = RequireTransform();
    // The value is a point in the world, not a direction: from the origin, (10, 0, 0) turns the
    // target to +x. It must differ from the target's own position, or no direction is left to look
    // along.
    t.SetRotation(engine::Quaternion::LookRotation(value - t.position(), Vector3(0, 1, 0)));
}

}  // namespace olvex
