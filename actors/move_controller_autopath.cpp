// MoveController: auto-pathing along navigation-mesh paths, with rush windows and corner jumps,
// and its fly and line variants.

#include <cmath>

#include "actors/anim_extension.h"
#include "actors/move_controller.h"
#include "actors/player_controller.h"
#include "engine/core/call_out.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"

namespace QM {

using engine::Quaternion;
using engine::Vector3;

namespace {
// Height is left out so that stop distance and rush thresholds use the same measure as the route,
// which counts its progress along each segment in the horizontal plane.
float FlatLength(const Vector3& a, const Vector3& b) {
    return Vector3(b.x - a.x, 0, b.z - a.z).magnitude();
}
// A divisor small enough to blow the arc up to infinity.
bool Degenerate(float d) {
    // The negated comparison also catches NaN, for which a plain "less than or equal" test would
    // be false.
    return !(std::fabs(d) > 1e-6f) || !std::isfinite(d);
}
}  // namespace

bool MoveController::AutoPathing(const Vector3& destination, float startRushDistance, float endRushDistance) {
    if (!_enableAutoPathing) return false;
    // The running move is stopped before it is known whether a path exists: a failed request
    // leaves the character standing.
    StopMovingCoroutine();
    if (!CalculatePath(destination, *_path)) {
        // A destination off the mesh is replaced once by the nearest navigation point within 5 of
        // it. When that fails too, the request ends in false.
        if (!GetClosestPoint(destination, _hit, 5, false, engine::NavMesh::AllAreas)) return false;
        if (!CalculatePath(_hit.position, *_path)) return false;
    }
    StartMoving(AutoPathingCo(_path, startRushDistance, endRushDistance));
    return true;
}

engine::Routine MoveController::AutoPathingCo(std::shared_ptr<engine::NavMeshPath> path, float startRushDistance,
                                              float endRushDistance) {
    const std::vector<Vector3> c = path->corners();  // the route keeps its corners whatever refills the path
    // Every listener call below may stop or replace this route, or destroy the character: the
    // route goes on only while it is alive and current.
    const engine::RunSerial::Ticket run = _movingTicket;
    auto out = [this, run](auto&& call) { return engine::CallOut(this, _movingSerial, run, call); };
    if (_enableDebugLine) AnimExtension::DrawLine(c, engine::Color(1, 0, 0, 1), "path");
    _isAutoPathing = true;
    if (!out([&] { engine::CallField(OnAutoPathingStart); })) co_return;
    auto record = std::make_shared<MovingStatusChangeData>();
    record->newStatus = _status == MovingStatus::RideIdle   ? MovingStatus::RideRun
                        : _status == MovingStatus::SwimIdle ? MovingStatus::SwimRun
                                                            : MovingStatus::Run;
    if (!out([&] { SetMoveStatus(record); })) co_return;

    const int n = static_cast<int>(c.size());
    // s is the corner at which the walk ends, and remainingStop is how far before it. The stop
    // distance is used up from the last corner backwards: with segments of 10, 4 and 3 and a stop
    // distance of 5, the last segment takes 3, s becomes corner 2 and the walk ends 2 before it.
    // With fewer than two corners s is at most 0, so the first setUp ends the route at once.
    int s = n - 1;
    float remainingStop = 0;
    totalDistance = 0;
    if (_stopDistance > 0) {
        remainingStop = _stopDistance;
        for (int k = n - 1; k >= 1; --k) {
            float l = FlatLength(c[k - 1], c[k]);
            if (remainingStop - l <= 0) {
                s = k;
                break;
            }
            remainingStop -= l;
        }
    }
    hasRush = startRushDistance > 0 && endRushDistance > 0;
    startDistance = 0;
    if (hasRush) {
        startDistance = startRushDistance;
        // w is the distance that will really be walked, after the stop distance. In the example
        // above it is 10 + 4 - 2 = 12; with rush distances of 3 and 4 the start event is due after
        // 3 and the end event after 12 - 4 = 8. Distances that do not fit together into w switch
        // the rush off for this route.
        float w = -remainingStop;
        for (int j = 0; j < s; ++j) w += FlatLength(c[j], c[j + 1]);
        if (startRushDistance + endRushDistance <= w) {
            totalEndDistance = w - endRushDistance;
        } else {
            hasRush = false;
        }
    }

    float speed = _speed;
    float step = speed * engine::Time::deltaTime();
    // What the character was doing before a jump, put back on the first segment that needs none.
    // Jumps in a row keep the first values, because they are stored only on entering the jump
    // status.
    int rememberedStatus = MovingStatus::Run;
    std::string rememberedAction = "none";
    float sinceCount = 0;
    float segRemaining = 0;
    Quaternion facing;
    float turnSpeed = 0;
    int i = 0;

    // Sets up segment i; false when the route is over (or no longer this route's to walk).
    auto setUp = [&]() -> bool {
        if (i >= s) {
            record->newStatus = _status == MovingStatus::RideRun   ? MovingStatus::RideIdle
                                : _status == MovingStatus::SwimRun ? MovingStatus::SwimIdle
                                                                   : MovingStatus::Idle;
            if (!out([&] { SetMoveStatus(record); })) return false;
            // Cleared before the end event, so its listeners already see the route as finished,
            // but after the status change, whose listeners still see it as running.
            _isAutoPathing = false;
            (void)out([&] { engine::CallField(OnAutoPathingEnd); });
            return false;
        }
        bool needJump = CheckNeedJump(c[i], c[i + 1]);
        float y = transform()->position().y;
        // Each segment starts from its exact corner, not from where the last step left the
        // character, so errors do not add up along the route.
        _nextPos = {c[i].x, y, c[i].z};
        _xzForward = {c[i + 1].x - c[i].x, 0, c[i + 1].z - c[i].z};
        segRemaining = _xzForward.magnitude();
        _xzForward = Vector3::Normalize(_xzForward);
        if (needJump) {
            if (_status != MovingStatus::AutoPathingJump) {
                rememberedStatus = _status;
                rememberedAction = _action;
                record->newStatus = MovingStatus::AutoPathingJump;
                if (!out([&] { SetMoveStatus(record); })) return false;
            }
            CalcAutoPathingJumpPara(c[i] - c[i + 1], c[i].y);
            // Otherwise the jump would be cut short in mid-arc, since its curve is planned to come
            // down at the corner itself.
            if (i + 1 == s) remainingStop = 0;  // a jumped last segment is jumped in full
        } else if (_status == MovingStatus::AutoPathingJump) {
            auto back = std::make_shared<MovingStatusChangeData>(rememberedStatus, false, rememberedAction);
            if (!out([&] { SetMoveStatus(back); })) return false;
        }
        facing = Quaternion::LookRotation(_xzForward);
        // The turning speed grows with the angle still to turn, so a sharp corner is turned faster
        // than a slight one.
        turnSpeed = Quaternion::Angle(transform()->rotation(), facing) * _rorationSpeedRate;
        if (i + 1 == s) segRemaining -= remainingStop;
        return true;
    };

    // Takes one step; false when the route may not go on.
    auto takeStep = [&](float len) -> bool {
        _nextPos += _xzForward * len;
        TweenRotateForward(transform(), facing, turnSpeed);
        if (_status == MovingStatus::AutoPathingJump) {
            // The step is turned into time with _speed, as in the planning of the arc, and not
            // with the current speed. The arc therefore ends at the corner even when the step was
            // taken at rush speed.
            SetJumpPosition(_nextPos, len / _speed);
        } else if (_status == MovingStatus::SwimRun) {
            _nextPos.y = transform()->position().y;
            SetSwimPosition(_nextPos);
        } else {
            _nextPos.y = transform()->position().y;
            if (!out([&] { SetStepPosition(_nextPos, true); })) return false;
        }
        segRemaining -= len;
        sinceCount += len;
        // Distance covered while jumping or swimming stays in sinceCount and is added by the next
        // ordinary step. After 5 walked, a jump of 4 and a step of 0.2, the window is (5, 9.2], so
        // a threshold crossed in the air fires after landing.
        if (_status != MovingStatus::AutoPathingJump && _status != MovingStatus::SwimRun) {
            // Half-open windows (total, total + walked]: a step that ends exactly on a threshold
            // fires its event, and the next step cannot fire it again.
            float before = totalDistance, after = totalDistance + sinceCount;
            if (hasRush && before < startDistance && startDistance <= after && OnAutoPathingStartRush &&
                !out([&] { engine::CallField(OnAutoPathingStartRush); }))
                return false;
            if (hasRush && before < totalEndDistance && totalEndDistance <= after && OnAutoPathingEndRush &&
                !out([&] { engine::CallField(OnAutoPathingEndRush); }))
                return false;
            totalDistance = after;
            sinceCount = 0;
        }
        return true;
    };

    if (!setUp()) co_return;
    if (!takeStep(step)) co_return;
    for (;;) {
        co_await engine::NextFrame{};
        // Read again every frame, so changes of speed or action take effect during the route. The
        // maximum keeps a rush speed of 0 from stopping the character.
        speed = _action == _rushAction ? std::max(_rushSpeed, _speed) : _speed;
        step = speed * engine::Time::deltaTime();
        // The last segment ends exactly on its stopping point. At other corners the rest of the
        // step is carried over: with 0.1 left and a step of 0.25, the next segment starts with
        // 0.15. If that overshoots a very short segment, segRemaining turns negative and the
        // excess is carried on, or taken back on the last segment.
        if (segRemaining <= step) {
            if (i + 1 == s) {
                _nextPos += _xzForward * segRemaining;
                _nextPos.y = transform()->position().y;
                SetStepPosition(_nextPos);
            } else {
                step -= segRemaining;
            }
            ++i;
            if (!setUp()) co_return;
        }
        if (!takeStep(step)) co_return;
    }
}

// A jump is needed when the straight line is blocked and walking round is impossible or too long.
// With a limit of 2 and corners 6 apart, a detour of 9 adds 3 and is jumped, while one of 7.5 adds
// 1.5 and is walked. Overwrites _hit.
bool MoveController::CheckNeedJump(const Vector3& start, const Vector3& end) {
    if (!Raycast(start, end, _hit)) return false;
    if (!engine::NavMesh::CalculatePath(start, end, GetWalkableMask(), _checkPath) ||
        _checkPath.status() == engine::NavMeshPathStatus::PathInvalid)
        return true;
    float l = 0;
    const auto& k = _checkPath.corners();
    for (size_t j = 1; j < k.size(); ++j) l += Vector3::Distance(k[j - 1], k[j]);
    return _needJumpDistance < std::fabs(l - Vector3::Distance(start, end));
}

// Plans a constant-acceleration arc that leaves at upward speed u and reaches the next corner's
// height after _totalTime. beginToEnd is start minus end, so its y is positive for a drop. With u
// = 4, 8 to cover at speed 8 and a drop of 2, the time is 1, _upTime is 2 / 6 = 1/3 and _acc is
// -12; the height then changes by 4 - 6 = -2, as wanted.
void MoveController::CalcAutoPathingJumpPara(const Vector3& beginToEnd, float y) {
    const float u = _autoPathingJumpUpSpeed;
    const float flat = Vector3(beginToEnd.x, 0, beginToEnd.z).magnitude();
    const float endY = y - beginToEnd.y;
    _totalTime = flat / _speed;
    const float denom = beginToEnd.y + u * _totalTime;
    _jumpStraight = Degenerate(u) || Degenerate(flat) || Degenerate(_speed) || Degenerate(denom);
    if (_jumpStraight) {
        // No arc can be formed (no upward speed, corners above each other, no speed, or an apex at
        // infinity): move straight to the next corner, its height changing evenly on the way.
        _upTime = 0;
        _acc = 0;
        bool timed = _totalTime > 1e-6f && std::isfinite(_totalTime);
        // Without a usable time there is no rate to spread the height over, so the height is set
        // to the end corner's at once.
        _ySpeed = timed ? (endY - y) / _totalTime : 0.0f;
        _yPosition = timed ? y : endY;
        return;
    }
    _upTime = _totalTime * _totalTime * (u * 0.5f) / denom;
    _acc = -u / _upTime;
    _ySpeed = u;
    _yPosition = y;
}

void MoveController::SetJumpPosition(const Vector3& pos, float time) {
    float newSpeed = _ySpeed + _acc * time;
    // Uses the speed from the start of the step, so _ySpeed is replaced only afterwards. This is
    // exact for constant acceleration, whatever the frame length.
    _yPosition += _ySpeed * time + _acc * time * time / 2.0f;
    _ySpeed = newSpeed;
    transform()->SetPosition({pos.x, _yPosition, pos.z});
    _moveTime += engine::Time::deltaTime();
}

void MoveController::StopPathing(bool changeStatus) {
    if (!_isAutoPathing) return;
    // Cleared before the event, so a listener that calls StopPathing again returns at once and
    // raises no second end event.
    _isAutoPathing = false;
    // The route is over from here; a listener of the end event that starts another move (or stops
    // this one, or destroys the character) takes over, and nothing below runs.
    const engine::RunSerial::Ticket ticket = _movingSerial.Begin();
    if (!engine::CallOut(this, _movingSerial, ticket, [&] { engine::CallField(OnAutoPathingEnd); })) return;
    StopMovingCoroutine();
    if (changeStatus) {
        int next = _status == MovingStatus::RideRun ? MovingStatus::RideIdle : MovingStatus::Idle;
        SetMoveStatus(std::make_shared<MovingStatusChangeData>(next));
    }
}

void MoveController::ResetRushDistance() {
    if (!_isAutoPathing || !(startDistance > 0)) return;
    // Starts the rush count afresh from here if the start distance still fits before the end
    // threshold. With a start distance of 3, an end at 20 and 12 walked, the end becomes 8 and the
    // count 0: the rush begins 3 further on and ends at the same place as before.
    if (startDistance + totalDistance > totalEndDistance) {
        hasRush = false;
    } else {
        totalEndDistance -= totalDistance;
        totalDistance = 0;
        hasRush = true;
    }
}

bool MoveController::AutoPathingWithFly(const Vector3& destination, PlayerController* playerController) {
    if (!_enableAutoPathing) return false;
    _isAutoPathing = true;
    StopMovingCoroutine();
    StartMoving(AutoPathingWithFlyCo(destination, playerController));
    return true;
}

engine::Routine MoveController::AutoPathingWithFlyCo(Vector3 destination, engine::Ref<PlayerController> player) {
    // This routine only watches and does not move the character. It waits while the target is out
    // of reach and straight ahead in the horizontal plane; flying past it turns the angle to about
    // 180 degrees, which also ends the wait.
    for (;;) {
        Vector3 d = destination - transform()->position();
        d.y = 0;
        float m = d.magnitude();
        if (m >= _precision && m >= _stopDistance && Vector3::Angle(d, transform()->forward()) <= 0.1f) {
            co_await engine::NextFrame{};
            continue;
        }
        // A player that no longer exists gives no delay; otherwise the end event waits for the
        // seconds StopJump returns.
        float wait = player ? player->StopJump() : 0.0f;
        co_await engine::WaitForSeconds{wait};
        _isAutoPathing = false;
        engine::CallField(OnAutoPathingEnd);
        co_return;
    }
}

bool MoveController::AutoPathingWithLine(float distance, float time) {
    if (!engine::Mathf::FiniteAtLeast(distance, engine::Mathf::Epsilon) ||
        !engine::Mathf::FiniteAtLeast(time, engine::Mathf::Epsilon)) {
        if (!engine::Mathf::IsFinite(distance) || !engine::Mathf::IsFinite(time))
            engine::Log::Warning(
                "[MoveController] AutoPathingWithLine refused: distance or time is not a finite number");
        return false;
    }
    // Set before the status change, so that its listeners can already read the new speed.
    _moveStatusSpeed = distance / time;
    auto record = std::make_shared<MovingStatusChangeData>(MovingStatus::MoveNoninterrupt);
    if (!engine::CallOut(this, [&] { SetMoveStatus(record); })) return false;
    Vector3 position = transform()->position();
    Vector3 e = position + transform()->forward() * distance;
    // The ray reaches as far up and down as the move is long, so ground on slopes of up to 45
    // degrees is found.
    if (HitGround(e, _raycastHit, distance)) e = _raycastHit.point;
    bool blocked = Raycast(e, _hit);
    StopMovingCoroutine();
    StartMoving(PathingLineCo(blocked ? _hit.position : e, time));
    // False here means the move was cut short at the edge of the mesh, not that nothing moves: the
    // routine still runs to the point where the ray stopped.
    return !blocked;
}

engine::Routine MoveController::PathingLineCo(Vector3 destination, float time) {
    Vector3 end = destination;
    if (HitGround(destination, _raycastHit, 2.0f)) end = _raycastHit.point;
    Vector3 current = transform()->position();
    Vector3 dir = end - current;
    float remaining = dir.magnitude();
    // Speed comes from the full length including height, so the move takes the given time even
    // after the end was shifted onto the ground.
    float speed = remaining / time;
    dir = Vector3::Normalize(dir);
    if (remaining < engine::Mathf::Epsilon) {
        transform()->SetPosition(end);
        co_return;
    }
    for (;;) {
        float step = speed * engine::Time::deltaTime();
        _moveTime += engine::Time::deltaTime();
        if (step > remaining) {
            transform()->SetPosition(end);
            co_return;
        }
        // The straight line is advanced on its own, and only the placed position is moved onto the
        // ground, so bumps do not bend the course or change its length.
        current += dir * step;
        transform()->SetPosition(HitGround(current, _raycastHit, 2.0f) ? _raycastHit.point : current);
        remaining -= step;
        co_await engine::NextFrame{};
    }
}

}  // namespace QM
