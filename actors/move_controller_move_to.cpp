// MoveController: server-driven moves to a point. A path of at most three arcs and lines from
// the current position and heading to the target point and heading, walked in the given time.

#include <cmath>

#include "actors/move_controller.h"
#include "engine/core/call_out.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"

namespace QM {

using engine::Quaternion;
using engine::Vector3;

namespace {

constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;

// Turns a horizontal vector about the vertical axis (positive: from +z toward +x).
Vector3 Turn(const Vector3& v, float degrees) {
    return Quaternion::AngleAxis(degrees, Vector3::up()) * v;
}
// Heading 0 is +z and 90 is +x.
Vector3 Heading(float degrees) {
    return Turn(Vector3::forward(), degrees);
}
Vector3 Flat(const Vector3& v) {
    return {v.x, 0, v.z};
}
// Both vectors are flattened first, so slopes do not affect the angle; from +z to +x it is +90,
// the same sense as Turn.
float SignedAngle(const Vector3& from, const Vector3& to) {
    return Vector3::SignedAngle(Flat(from), Flat(to), Vector3::up());
}
float Sign(float f) {
    return engine::Mathf::Sign(f);
}

}  // namespace

// Reuses the next preallocated entry. For a line, center is its start and radius the whole
// displacement; for an arc, radius runs from the circle's centre to the arc's start and angle is
// the signed sweep in degrees. isTowardEnd matters for lines: true faces along the line, false
// faces the final heading.
void MoveController::AddSmoothPath(const Vector3& center, const Vector3& radius, bool isLine, bool isTowardEnd,
                                   float angle) {
    if (_smoothPathCount >= static_cast<int>(_smoothPath.size())) return;  // no path needs more
    PathData& p = *_smoothPath[_smoothPathCount++];
    p.center = center;
    p.radius = radius;
    p.isLine = isLine;
    p.isTowardEnd = isTowardEnd;
    p.angle = angle;
}

// An arc's length is its sweep in radians times its radius: 90 degrees at radius 2 gives about
// 3.14.
float MoveController::GetSmoothPathDistance() const {
    float d = 0;
    for (int i = 0; i < _smoothPathCount; ++i) {
        const PathData& p = *_smoothPath[i];
        d += p.isLine ? p.radius.magnitude() : std::fabs(p.angle) * kDeg2Rad * p.radius.magnitude();
    }
    return d;
}

// Returns the vertical acceleration and may also set _moveToYSpeed; the two belong together. In
// the jump statuses the current speed is kept and the acceleration is solved to arrive on time:
// from 5 to 1 in 2 s with speed 2 gives (1 - 5 - 4) * 2 / 4 = -4. In other cases the height
// changes evenly, here at -2 per second.
float MoveController::GetMoveToPointYAcc(float time, float startY, float endY) {
    if (!_moveYImmediate) {
        if (std::fabs(startY - endY) <= 0.01f) {
            _moveToYSpeed = 0;
            return 0;
        }
        if (_status == MovingStatus::RunJumpDown || _status == MovingStatus::Jump ||
            _status == MovingStatus::AutoPathingJump || _status == MovingStatus::RideRunJumpDown) {
            float a = (endY - startY - _moveToYSpeed * time) * 2.0f / (time * time);
            // A tiny time can make the square zero and the result infinite or NaN; the even climb
            // below is then used.
            if (std::isfinite(a)) return a;
        }
    }
    _moveToYSpeed = (endY - startY) / time;
    return 0;
}

// Treats both pairs as endless lines, so the point may lie outside the segments. Parallel lines
// have den 0 and give a itself; the height is taken from a.
void MoveController::IntersectionPoint(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                                       Vector3& intersection) {
    // a + t (b - a) = c + u (d - c) in x and z.
    float rx = b.x - a.x, rz = b.z - a.z, sx = d.x - c.x, sz = d.z - c.z;
    float den = rx * sz - rz * sx;
    float t = den != 0.0f ? ((c.x - a.x) * sz - (c.z - a.z) * sx) / den : 0.0f;
    intersection = {a.x + t * rx, a.y, a.z + t * rz};
}

// Below 0.01 of horizontal distance no segment is added, and MoveToPointCo then changes only the
// height.
void MoveController::GetLinePath(const Vector3& target, float time, bool isTowardEnd, float& xzSpeed, float& yAcc) {
    Vector3 p = transform()->position();
    _smoothPathCount = 0;
    _xzForward = {target.x - p.x, 0, target.z - p.z};
    float len = _xzForward.magnitude();
    if (len < 0.01f) {
        xzSpeed = 0;
    } else {
        AddSmoothPath(p, _xzForward, true, isTowardEnd);
        xzSpeed = len / time;
    }
    yAcc = GetMoveToPointYAcc(time, p.y, target.y);
}

// Describes the route by two angles to the straight line to the target: a1 from the current
// facing, a2 from the final heading. Opposite signs need one bend, equal signs an S-shape. Facing
// +z, with the target at 45 degrees and a final heading of +x, a1 is 45 and a2 is -45, which one
// arc of 90 degrees solves. False means the arc route is too long.
bool MoveController::GetArcPath(const Vector3& target, float time, float direction, float& xzSpeed, float& yAcc) {
    const Vector3 P = transform()->position();
    const Vector3 F = Flat(transform()->forward());
    const Vector3& T = target;
    const float p = _precision;
    _smoothPathCount = 0;
    _xzForward = {T.x - P.x, 0, T.z - P.z};
    const float D = _xzForward.magnitude();
    if (D < p) {
        xzSpeed = 0;
        yAcc = GetMoveToPointYAcc(time, P.y, T.y);
        return true;
    }
    float a1 = SignedAngle(F, _xzForward);
    const Vector3 H = Heading(direction < 0 ? direction + 360.0f : direction);
    _forward = H;
    const float a2 = SignedAngle(H, _xzForward);
    const Vector3 end{T.x, P.y, T.z};

    // A heading along or against the straight line is handled with a single line, since the sines
    // used as divisors below can reach zero. Here _precision is a tolerance in degrees, whereas
    // above it was a distance.
    if (std::fabs(a1) < p || std::fabs(std::fabs(a1) - 180.0f) < p || std::fabs(a2) < p ||
        std::fabs(std::fabs(a2) - 180.0f) < p) {
        if (std::fabs(a2) >= p) {
            // The final heading does not point at the target: slide along it into the target.
            _forward = H * D;
            AddSmoothPath(end - _forward, _forward, true, true);
        } else {
            AddSmoothPath(P, end - P, true, true);
        }
        xzSpeed = D / time;
        yAcc = GetMoveToPointYAcc(time, P.y, T.y);
        return true;
    }

    Vector3 S = P, G = F;
    if (a1 * a2 > 0) {
        // Same side: first turn toward the target, ending on the straight line to it.
        float A1 = std::fabs(a1), A2 = std::fabs(a2);
        // The first arc covers part of the straight line: with A1 = A2 = 30 and D = 8, d1 is 60 /
        // 120 * 8 = 4. The radius is then 2 / sin 30 = 4 and the sweep 60 degrees.
        float d1 = (2.0f * A1 / (3.0f * A1 + A2)) * D;
        // Points from the circle's centre to P, away from the side being turned to, so the centre
        // is P - R.
        Vector3 R = Turn(F, Sign(-a1) * 90.0f) * (d1 * 0.5f / std::sin(A1 * kDeg2Rad));
        AddSmoothPath(P - R, R, false, true, 2.0f * a1);
        S = P + Vector3::Normalize(_xzForward) * d1;
        G = Turn(F, 2.0f * a1);
        // After a sweep of twice a1 the facing is off the line by the same angle on the other
        // side, so the rest is the one-bend case.
        a1 = -a1;
    }
    const float A1 = std::fabs(a1), A2 = std::fabs(a2);
    // Half of the remaining change of heading, which is also the angle between an arc's start
    // direction and its chord. For a1 = 60 and a2 = -30, h is 45 and the arc sweeps 90 degrees. c
    // equals the sine of |h|, so radius = half chord / c.
    const float h = Sign(a1) * (A1 + A2) / 2.0f;
    const float c = std::cos(std::fabs(std::fabs(h) - 90.0f) * kDeg2Rad);
    if (std::fabs(A1 - A2) < p) {
        float m = Flat(T - S).magnitude();
        Vector3 R = Turn(G, Sign(-h) * 90.0f) * (m * 0.5f / c);
        AddSmoothPath(S - R, R, false, true, 2.0f * h);
    } else if (A2 <= A1) {
        // The current heading is further off, so the arc comes first. Its chord is extended until
        // it meets the line through the target along the final heading, and the rest is walked
        // straight.
        IntersectionPoint(S, S + Turn(G, h), T, T - H, _nextPos);
        const Vector3 Q = _nextPos;
        float m = Flat(Q - S).magnitude();
        Vector3 R = Turn(G, Sign(-h) * 90.0f) * (m * 0.5f / c);
        AddSmoothPath(S - R, R, false, true, 2.0f * h);
        AddSmoothPath(Q, end - Q, true, true);
    } else {
        // The final heading is further off, so the straight part comes first. H turned back by h
        // is the direction of the last arc's chord, and Q is where that chord meets the current
        // heading.
        Vector3 H2 = Turn(H, -h);
        IntersectionPoint(S, S + G, T, T + H2, _nextPos);
        const Vector3 Q = _nextPos;
        AddSmoothPath(S, Q - S, true, true);
        float m = Flat(Q - T).magnitude();
        Vector3 R = Turn(G, Sign(h) * 90.0f) * (m * 0.5f / c);
        // R points from Q to the centre here, the reverse of the other cases, so the stored radius
        // is -R.
        AddSmoothPath(Q + R, -R, false, true, 2.0f * h);
    }
    float L = GetSmoothPathDistance();
    // Rejects a detour longer than the allowed multiple of the straight distance. This comes
    // before the height plan, so a rejected route leaves _moveToYSpeed unchanged.
    if (L > D * _maxArcPathOffset) {
        xzSpeed = 0;
        yAcc = 0;
        return false;
    }
    xzSpeed = L / time;
    yAcc = GetMoveToPointYAcc(time, P.y, T.y);
    return true;
}

// Fills both outputs whichever route is taken; false only tells that the arc was refused and a
// line replaced it. The heading is shifted by at most one turn, for example 270 to -90.
bool MoveController::PlanMoveToPoint(const Vector3& target, float direction, float time, float& xzSpeed,
                                     float& yAcc) {
    if (_moveWithLine) {
        GetLinePath(target, time, _faceToTarget, xzSpeed, yAcc);
        return true;
    }
    if (direction > 180.0f) direction -= 360.0f;
    if (direction <= -180.0f) direction += 360.0f;
    if (GetArcPath(target, time, direction, xzSpeed, yAcc)) return true;
    GetLinePath(target, time, true, xzSpeed, yAcc);
    return false;
}

void MoveController::MoveToPoint(const Vector3& target, float direction, float time, float predictTime,
                                 float usedTime) {
    // A non-finite time or prediction is handled by the move itself; a point, heading or used
    // time that is not a number would be walked into the position.
    if (!Vector3::IsFinite(target) || !engine::Mathf::IsFinite(direction) ||
        !engine::Mathf::IsFinite(usedTime)) {
        engine::Log::Warning(
            "[MoveController] MoveToPoint ignored: target, direction or used time is not a finite number");
        return;
    }
    // Only the part of this frame that an earlier move did not use is walked at once: with a frame
    // of 0.05 s and 0.02 s used, 0.03 s remains.
    StartMoving(MoveToPointCo(target, direction, time, predictTime, engine::Time::deltaTime() - usedTime));
}

void MoveController::PauseMoveToPoint() {
    // A second pause must not overwrite the status saved by the first.
    if (_pauseMoveToPoint) return;
    auto& d = *_currentMovingStatusData;
    d.action = _action;
    d.isFromServer = true;
    d.oldStatus = MovingStatus::None;
    d.newStatus = _status;
    _pauseMoveToPoint = true;
}

void MoveController::ResumeMoveToPoint(bool resetStatus) {
    if (resetStatus) {
        // The local pointer keeps the saved record alive while the status change runs, even if the
        // member is replaced meanwhile.
        const MovingStatusChangeDataPtr snapshot = _currentMovingStatusData;
        if (!engine::CallOut(this, [&] { SetMoveStatus(snapshot); })) return;
    }
    _pauseMoveToPoint = false;
}

// Plans the route, walks it, reports the end with the time used of the last frame, and then may
// run on along the final heading as a prediction. The pause flag is polled after each frame's wait
// in the walk, so a paused move keeps its progress.
engine::Routine MoveController::MoveToPointCo(Vector3 target, float direction, float time, float predictTime,
                                              float leftTime) {
    const engine::RunSerial::Ticket run = _movingTicket;
    engine::Transform* tr = transform();
    float dt = engine::Time::deltaTime();
    // Recovers the caller's used time, which is reported unchanged when there is nothing to walk.
    float usedTime = dt - leftTime;
    const bool timed = time > 0.0f && std::isfinite(time);
    if (Vector3::Distance(tr->position(), target) < 0.01f || !timed) {
        // Nothing to walk, or no time to walk it in (the plans divide by the time): arrive at once.
        if (!timed) tr->SetPosition(target);
        tr->SetRotation(Quaternion::Euler(0, direction, 0));
        co_await engine::NextFrame{};
        engine::CallField(OnMovingCoroutineEnd, usedTime);
        co_return;
    }
    const int startFrame = engine::Time::frameCount();
    _isMovingToPoint = true;
    float xzSpeed = 0, yAcc = 0;
    PlanMoveToPoint(target, direction, time, xzSpeed, yAcc);
    float s = xzSpeed * leftTime;
    // The height is summed up separately and not read back from the transform, so an adjustment
    // made by SetMoveToPosition does not alter the plan.
    float plannedY = tr->position().y;

    auto waitFrame = [] { return engine::NextFrame{}; };
    if (_smoothPathCount == 0) {
        if (std::fabs(_moveToYSpeed) > engine::Mathf::Epsilon || std::fabs(yAcc) > engine::Mathf::Epsilon) {
            _nextPos = tr->position();
            float t = time;
            for (;;) {
                dt = engine::Time::deltaTime();
                // The last frame is only partly used: with t = 0.01 and dt = 0.03 the height
                // advances by 0.01 s, and that is the time reported.
                if (t < dt) {
                    usedTime = t;
                    _nextPos.y += _moveToYSpeed * t + t * t * yAcc / 2.0f;
                    _moveToYSpeed += yAcc * t;
                    SetMoveToPosition(_nextPos);
                    break;
                }
                _nextPos.y += _moveToYSpeed * dt + yAcc * 0.5f * dt * dt;
                _moveToYSpeed += yAcc * dt;
                SetMoveToPosition(_nextPos);
                t -= dt;
                co_await waitFrame();
                while (_pauseMoveToPoint) co_await waitFrame();
            }
        }
    } else {
        int seg = 0;
        float remaining = 0;
        auto startSegment = [&] {
            const PathData& p = *_smoothPath[seg];
            remaining = 0;
            if (p.isLine) {
                _forward = Vector3::Normalize(p.radius);
                tr->SetRotation(p.isTowardEnd ? Quaternion::LookRotation(_forward)
                                              : Quaternion::Euler(0, direction, 0));
                tr->SetPosition(p.center);
                remaining = p.radius.magnitude();
            } else {
                _forward = p.radius;
                // On an arc the facing is the tangent, the radius turned by 90 degrees in the
                // direction of the sweep.
                tr->SetRotation(Quaternion::LookRotation(Turn(p.radius, Sign(p.angle) * 90.0f)));
                tr->SetPosition(p.center + p.radius);
                remaining = p.radius.magnitude() * std::fabs(p.angle) * kDeg2Rad;
            }
            _nextPos = tr->position();
        };
        // Advances along the current segment by len (turning on arcs).
        auto advance = [&](float len) {
            const PathData& p = *_smoothPath[seg];
            if (p.isLine) {
                _nextPos += _forward * len;
            } else {
                // Length over radius is the angle in radians: 1 along a radius of 2 turns about
                // 28.6 degrees.
                float stepAngle = Sign(p.angle) * (len / p.radius.magnitude()) * kRad2Deg;
                _forward = Turn(_forward, stepAngle);
                // Placed from the centre each time, so the steps do not drift off the circle.
                Vector3 c = p.center + _forward;
                _nextPos = {c.x, _nextPos.y, c.z};
                tr->SetRotation(Quaternion::AngleAxis(stepAngle, Vector3::up()) * tr->rotation());
            }
        };
        startSegment();
        for (;;) {
            dt = engine::Time::deltaTime();
            if (s < remaining) {
                advance(s);
                plannedY += _moveToYSpeed * dt + yAcc * 0.5f * dt * dt;
                _moveToYSpeed += yAcc * dt;
                _nextPos.y = plannedY;
                SetMoveToPosition(_nextPos);
                remaining -= s;
                co_await waitFrame();
                while (_pauseMoveToPoint) co_await waitFrame();
                // Computed after the waits, so paused frames add no distance.
                s = xzSpeed * engine::Time::deltaTime();
                continue;
            }
            usedTime = remaining / xzSpeed;
            advance(remaining);
            float rest = dt - usedTime;
            plannedY += _moveToYSpeed * rest + yAcc * 0.5f * rest * rest;
            _nextPos.y = plannedY;
            SetMoveToPosition(_nextPos);
            // The leftover distance goes into the next segment without a wait: a step of 0.5 with
            // 0.2 remaining leaves 0.3 for it.
            s -= remaining;
            if (++seg >= _smoothPathCount) break;
            startSegment();
        }
    }

    // The end is never reported in the frame the move started in.
    if (engine::Time::frameCount() == startFrame) co_await waitFrame();
    // Cleared before the end is reported, so listeners see the move as finished and a move they
    // start is not marked as ended here.
    _isMovingToPoint = false;
    // The end is the scripts' cue for the next move (which replaces this one) or for removing the
    // character: the prediction runs only for a move still alive and current.
    if (!engine::CallOut(this, _movingSerial, run, [&] { engine::CallField(OnMovingCoroutineEnd, usedTime); })) co_return;
    if (predictTime < engine::Mathf::Epsilon || !_moveWithLine || _pauseMoveToPoint) co_return;
    float predictStep = xzSpeed * (engine::Time::deltaTime() - usedTime);
    _nextPos = tr->position();
    // The prediction follows the given heading, which may differ from the line just walked.
    _forward = Heading(direction);
    for (;;) {
        if (!(predictTime > 0)) co_return;
        _nextPos += _forward * predictStep;
        SetMoveToPosition(_nextPos);
        predictTime -= engine::Time::deltaTime();
        co_await waitFrame();
        // A pause ends the prediction for good, unlike the walk, which waits and goes on.
        if (_pauseMoveToPoint) co_return;
        predictStep = xzSpeed * engine::Time::deltaTime();
    }
}

}  // namespace QM
