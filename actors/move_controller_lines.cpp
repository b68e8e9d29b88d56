// MoveController: straight moves, line jumps along the facing, the dash query and jump-downs.

#include <cmath>

#include "actors/move_controller.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"

namespace QM {

using engine::QueryTriggerInteraction;
using engine::Vector3;

namespace {
// Probes of one dash query: 10 per second of dash time, so this allows dashes of up to 1000 s.
constexpr float kMaxDashProbes = 10000.0f;
}  // namespace

// The whole line is walked, height included, but turning uses only its horizontal part. A finite
// time below Epsilon is dropped without a warning, since the routine divides by it; the warning is
// kept for values that are not numbers.
void MoveController::MoveToWithLine(const Vector3& target, float time, bool faceToTarget) {
    if (!Vector3::IsFinite(target) || !engine::Mathf::FiniteAtLeast(time, engine::Mathf::Epsilon)) {
        if (!engine::Mathf::IsFinite(time) || !Vector3::IsFinite(target))
            engine::Log::Warning(
                "[MoveController] MoveToWithLine ignored: target or time is not a finite number");
        return;
    }
    Vector3 v = target - transform()->position();
    if (v.magnitude() < engine::Mathf::Epsilon) return;
    if (faceToTarget) {
        v.y = 0;
        // A purely vertical move leaves a zero vector here, which has no direction to look along,
        // so the old rotation stays.
        if (!(v == Vector3::zero())) transform()->SetRotation(engine::Quaternion::LookRotation(v));
    }
    StartMoving(MoveToWithLineCo(target, time));
}

// Speed is fixed once at the start: 6 units in 2 s gives 3 per second, so a frame of 0.1 s moves
// 0.3. The arguments are taken by value because the routine lives on after its caller has
// returned.
engine::Routine MoveController::MoveToWithLineCo(Vector3 target, float time) {
    Vector3 dir = target - transform()->position();
    float remaining = dir.magnitude();
    float speed = remaining / time;
    dir = Vector3::Normalize(dir);
    for (;;) {
        // Written as a negated test so that a NaN ends the routine too.
        if (!(remaining > 0)) co_return;
        float step = speed * engine::Time::deltaTime();
        // Overshooting frames land exactly on the target, which also drops the rounding error
        // gathered by the earlier steps.
        if (step > remaining) {
            transform()->SetPosition(target);
            co_return;
        }
        transform()->SetPosition(transform()->position() + dir * step);
        remaining -= step;
        co_await engine::NextFrame{};
    }
}

void MoveController::JumpWithLine(float distance, float time) {
    if (!engine::Mathf::FiniteAtLeast(distance, engine::Mathf::Epsilon) ||
        !engine::Mathf::FiniteAtLeast(time, engine::Mathf::Epsilon)) {
        if (!engine::Mathf::IsFinite(distance) || !engine::Mathf::IsFinite(time))
            engine::Log::Warning(
                "[MoveController] JumpWithLine ignored: distance or time is not a finite number");
        return;
    }
    // Stored before the status change, so code run by SetMoveStatus can already read this jump's
    // speed.
    _moveStatusSpeed = distance / time;
    auto record = std::make_shared<MovingStatusChangeData>(MovingStatus::MoveNoninterrupt);
    // A false result means the character may be gone, so no member may be touched and no routine
    // started.
    if (!engine::CallOut(this, [&] { SetMoveStatus(record); })) return;
    StartMoving(JumpWithLineCo(distance, _moveStatusSpeed));
}

// Reads the facing anew each frame, so a turn during the jump bends its path. With d = 1, v = 5
// and frames of 0.1 s it takes two steps of 0.5 and ends when resumed for the third frame.
engine::Routine MoveController::JumpWithLineCo(float d, float v) {
    engine::Transform* tr = transform();
    for (;;) {
        if (!(d > 0)) co_return;
        float frameStep = v * engine::Time::deltaTime();
        // Capping at d keeps the last step from overshooting and brings d to exactly zero.
        float step = d < frameStep ? d : frameStep;
        Vector3 position = tr->position();
        Vector3 facing = tr->forward();
        _nextPos = position + facing * step;
        // The ray starts at step height, so lower obstacles do not stop the jump, and reaches one
        // radius past the step so that the body's front is tested, not only its centre.
        if (engine::Physics::Raycast(position + Vector3::up() * _stepHeight, facing, _raycastHit, step + _radius,
                                     _blockMask, QueryTriggerInteraction::Ignore)) {
            // Stop a body radius short of the wall, at foot level.
            _nextPos = _raycastHit.point - facing * _radius - Vector3::up() * _stepHeight;
            // Only the shortened distance is counted, and before the ground snap, so a change of
            // height adds no time.
            _moveTime += Vector3::Distance(_nextPos, position) / v;
            // HitGround overwrites _raycastHit with the ground hit; the wall point has to be used
            // up before this call.
            if (HitGround(_nextPos, _raycastHit, _hitGroundDistance)) _nextPos = _raycastHit.point;
            tr->SetPosition(_nextPos);
            co_return;
        }
        _moveTime += step / v;
        if (HitGround(_nextPos, _raycastHit, _hitGroundDistance)) _nextPos = _raycastHit.point;
        tr->SetPosition(_nextPos);
        d -= step;
        co_await engine::NextFrame{};
    }
}

// Works out where a dash would end without setting the transform itself, but it uses _hit,
// _nextPos and _raycastHit as scratch space. On the NavMesh, source only serves to measure
// distances, because Raycast is given no start point.
Vector3 MoveController::GetJumpWithLinePosition(const Vector3& source, const Vector3& target, float time,
                                                bool isOnNavMesh) {
    if (!Vector3::IsFinite(source) || !Vector3::IsFinite(target)) {
        engine::Log::Warning(
            "[MoveController] GetJumpWithLinePosition: source or target is not a finite position");
        return source;
    }
    if (isOnNavMesh) {
        // Raycast returns true when the way is blocked, so false means the end of the ray was
        // reached.
        if (!Raycast(target, _hit)) return _hit.position;
        Vector3 best = _hit.position;
        float m = (target - source).magnitude();
        // Blocked candidates are ranked by distance from a point m above the source; the farthest
        // wins. With source at the origin and m = 4, a stop at (3,0,0) is 5 away and beats one at
        // (1,0,0), about 4.1 away.
        Vector3 raised = source + Vector3::up() * m;
        // Looks for surfaces below the target, down to twice the dash length; the first one that
        // can be reached without a block is the answer.
        auto hits = engine::Physics::RaycastAll(target, Vector3::down(), 2.0f * m, _blockMask,
                                                QueryTriggerInteraction::Ignore);
        for (const auto& h : hits) {
            if (!Raycast(h.point, _hit)) return _hit.position;
            if (Vector3::Distance(_hit.position, raised) > Vector3::Distance(best, raised)) best = _hit.position;
        }
        return best;
    }
    Vector3 dir = target - source;
    float m = dir.magnitude();
    if (m < engine::Mathf::Epsilon) return source;
    dir = Vector3::Normalize(dir);
    // The distance covered in 0.1 s: 6 units in 2 s gives steps of 0.3, about 20 probes.
    const float stepLength = m / time * 0.1f;
    // The walk ends by subtracting a float step: a negative step would lengthen it forever and
    // one below the distance's float spacing would never shorten it. Such a dash (and any NaN)
    // is answered with its start point; a time of 0 is one probe over the whole distance.
    const float probes = std::fmax(1.0f, std::ceil(m / stepLength));
    if (!(stepLength > 0) || !(probes <= kMaxDashProbes)) {
        engine::Log::Warning("[MoveController] GetJumpWithLinePosition: no dash over " + std::to_string(m) +
                             " in " + std::to_string(time) + " s; the start point is the answer");
        return source;
    }
    Vector3 current = source;
    // One probe more than planned takes the sliver that float rounding may leave.
    for (int probe = 0; m > 0 && probe <= static_cast<int>(probes); ++probe) {
        // For a time of 0 stepLength is infinite, and fmin then picks the whole distance.
        float step = std::fmin(m, stepLength);
        _nextPos = current + dir * step;
        if (engine::Physics::Raycast(current + Vector3::up() * _stepHeight, dir, _raycastHit, step + _radius,
                                     _blockMask, QueryTriggerInteraction::Ignore)) {
            _nextPos = _raycastHit.point - dir * _radius - Vector3::up() * _stepHeight;
            if (HitGround(_nextPos, _raycastHit, _hitGroundDistance)) _nextPos = _raycastHit.point;
            return _nextPos;
        }
        // The next probe starts from the ground found here, so the walk follows slopes, while m
        // shrinks by the length along dir.
        current = HitGround(_nextPos, _raycastHit, _hitGroundDistance) ? _raycastHit.point : _nextPos;
        m -= step;
    }
    return current;
}

void MoveController::JumpDownToPoint(const Vector3& target, float upSpeed, const std::string& action) {
    StartMoving(JumpDownToPointCo(target, upSpeed, action));
}

// Crosses the horizontal distance at constant _speed while the height follows a parabola that ends
// at the target. Example: 3 above the target, 8 away, _speed 4 and upSpeed 1 give _totalTime 2,
// _upTime 0.4 and _acc -2.5; the height then changes by 1*2 - 2.5*4/2 = -3.
engine::Routine MoveController::JumpDownToPointCo(Vector3 target, float upSpeed, std::string action) {
    // Copied before the listeners run, because the check below compares it with _movingSerial to
    // tell whether this jump is still the current move.
    const engine::RunSerial::Ticket run = _movingTicket;
    auto record = std::make_shared<MovingStatusChangeData>(MovingStatus::MoveNoninterrupt, false, action);
    // The status listeners may end this jump (another move, a stop) or remove the character.
    if (!engine::CallOut(this, _movingSerial, run, [&] { SetMoveStatus(record); })) co_return;
    engine::Transform* tr = transform();
    Vector3 b = tr->position() - target;
    float by = b.y;
    b.y = 0;
    _totalTime = b.magnitude() / _speed;
    const float denom = by + upSpeed * _totalTime;
    const bool timed = _totalTime > 0 && std::isfinite(_totalTime);
    if (timed && std::fabs(upSpeed) > 1e-6f && std::fabs(denom) > 1e-6f) {
        _upTime = upSpeed * 0.5f * _totalTime * _totalTime / denom;
        _acc = -upSpeed / _upTime;
    } else {
        // No upward speed (or an apex at infinity): drop along a straight line to the target, the
        // height changing evenly.
        _upTime = 0;
        _acc = 0;
        upSpeed = timed ? -by / _totalTime : 0.0f;
        if (!timed) _totalTime = 0;
    }
    _forward = Vector3::Normalize(-b);
    for (;;) {
        if (!(_totalTime > 0)) {
            // Reached one frame after the last step, so the landing position stands for a frame
            // before the status is left.
            ExitCurrentStatus(false, false);
            co_return;
        }
        float dt = engine::Time::deltaTime();
        // The last frame uses only the time left, which keeps the step from passing the target.
        float t = dt < _totalTime ? dt : _totalTime;
        // In this routine _nextPos holds the frame's displacement, not a position.
        _nextPos = _forward * (_speed * t);
        _nextPos.y = upSpeed * t + t * t * _acc / 2.0f;
        tr->SetPosition(tr->position() + _nextPos);
        _moveTime += dt;
        upSpeed += _acc * t;
        _totalTime -= dt;
        co_await engine::NextFrame{};
    }
}

}  // namespace QM
