// PlayerController: joystick handling, the run step with ground following, the standing settle,
// position notices, jumps, landings, drops and swimming.

#include "actors/player_controller.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "actors/hero_input_controller.h"
#include "actors/move_controller_with_agent.h"
#include "actors/moving_status.h"
#include "engine/core/call_out.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"

namespace QM {

using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::Vector2;
using engine::Vector3;

namespace {

// Passed to every cast in this file, so trigger volumes count neither as ground nor as walls.
constexpr auto kIgnoreTriggers = QueryTriggerInteraction::Ignore;

// The bound is the smallest positive float, so only a squared length of exactly 0 passes; even a
// slight stick movement counts as input.
bool IsZero(Vector2 v) { return v.sqrMagnitude() < std::numeric_limits<float>::denorm_min(); }

}  // namespace

// ---- jump values ----

float JumpParameters::GetUpSpeed(int stage) const {
    // Each stage owns ten consecutive values: the up speed first, then three per phase in the
    // order acceleration, speed, time. The time of stage 2, phase 3 is at 10 + 3 + 6 = 19. A stage
    // or phase out of range reads as 0.
    return stage >= 1 && stage <= 4 ? values[(stage - 1) * 10] : 0.0f;
}
float JumpParameters::GetAccelerate(int stage, int phase) const {
    return stage >= 1 && stage <= 4 && phase >= 1 && phase <= 3 ? values[(stage - 1) * 10 + 1 + (phase - 1) * 3] : 0.0f;
}
float JumpParameters::GetSpeed(int stage, int phase) const {
    return stage >= 1 && stage <= 4 && phase >= 1 && phase <= 3 ? values[(stage - 1) * 10 + 2 + (phase - 1) * 3] : 0.0f;
}
float JumpParameters::GetTime(int stage, int phase) const {
    return stage >= 1 && stage <= 4 && phase >= 1 && phase <= 3 ? values[(stage - 1) * 10 + 3 + (phase - 1) * 3] : 0.0f;
}

// ---- helpers ----

Vector3 PlayerController::Pos() const { return transform()->position(); }
void PlayerController::Place(const Vector3& p) { transform()->SetPosition(p); }
Vector3 PlayerController::Facing() const { return Vector3::Normalize(transform()->forward()); }

int PlayerController::Status() const { return _moveController ? _moveController->Status() : MovingStatus::None; }

// False means a listener destroyed this player during the change, so the caller must return
// without touching a member. A missing move controller changes nothing and still gives true. Each
// call makes its own record, because SetMoveStatus writes into the record and shares it with the
// listeners.
bool PlayerController::SetStatus(int status) {
    auto* mc = _moveController.get();
    if (!mc) return true;
    auto record = std::make_shared<MovingStatusChangeData>(status);
    return engine::CallOut(this, [&] { mc->SetMoveStatus(record); });
}

// The sum grows over the moving frames until UpdatePosition or GetLastUploadDuring takes it and
// sets it back to 0.
void PlayerController::AddMoveTime(float dt) {
    if (auto* mc = _moveController.get()) mc->SetMoveTime(mc->MoveTime() + dt);
}

// ---- lifecycle ----

void PlayerController::Start() {
    _moveController = GetComponent<MoveControllerWithAgent>();
    if (!_moveController) engine::Log::Error("[PlayerController] no move controller with agent on the player object");
    _heroController = HeroInputController::Find();
    if (auto* hub = _heroController.get()) {
        _startId = hub->onJoystickMoveStart->AddListener([this] { OnJoystickMoveStart(); });
        _moveId = hub->onJoystickMove.AddListener([this](Vector2 v) { OnJoystickMove(v); });
        _endId = hub->onJoystickMoveEnd->AddListener([this] { OnJoystickMoveEnd(); });
    }
    // The first position notice measures its distance from here.
    _lastPos = Pos();
    _isJoystickMoving = false;
}

void PlayerController::OnDestroy() {
    if (auto* hub = _heroController.get()) {
        hub->onJoystickMoveStart->RemoveListener(_startId);
        hub->onJoystickMove.RemoveListener(_moveId);
        hub->onJoystickMoveEnd->RemoveListener(_endId);
    }
}

// ---- joystick ----

void PlayerController::OnJoystickMoveStart() {
    _isJoystickMoving = true;
    auto* mc = _moveController.get();
    if (mc) {
        // Statuses that already move keep their status and only lose the route; resting ones
        // change to the moving status of the same kind. Auto-pathing is switched off before
        // SetStatus, because a listener may destroy the move controller during the change.
        switch (mc->Status()) {
            case MovingStatus::Run:
            case MovingStatus::RideRun:
            case MovingStatus::SwimRun:
            case MovingStatus::Jump:
                // Ending the route raises its end event: the move controller may be gone after it.
                if (!engine::CallOut(this, [&] { mc->StopPathing(false); })) return;
                if (auto* still = _moveController.get()) still->SetEnableAutoPathing(false);
                break;
            case MovingStatus::Idle:
            case MovingStatus::Zazen:
                mc->SetEnableAutoPathing(false);
                if (!SetStatus(MovingStatus::Run)) return;
                break;
            case MovingStatus::RideIdle:
                mc->SetEnableAutoPathing(false);
                if (!SetStatus(MovingStatus::RideRun)) return;
                break;
            case MovingStatus::SwimIdle:
                mc->SetEnableAutoPathing(false);
                if (!SetStatus(MovingStatus::SwimRun)) return;
                break;
            default:
                break;
        }
    }
    _moveDelta = Vector2::zero();
}

// Several moves in one frame add up, and Update clears the sum after using it. Only its direction
// matters: UpdateRotation takes an angle from it, and the speeds do not scale with its length.
void PlayerController::OnJoystickMove(Vector2 v) { _moveDelta = _moveDelta + v; }

void PlayerController::OnJoystickMoveEnd() {
    _isJoystickMoving = false;
    auto* mc = _moveController.get();
    if (mc) {
        switch (mc->Status()) {
            case MovingStatus::Run:
                mc->SetEnableAutoPathing(true);
                if (!SetStatus(MovingStatus::Idle)) return;
                break;
            case MovingStatus::RideRun:
                mc->SetEnableAutoPathing(true);
                if (!SetStatus(MovingStatus::RideIdle)) return;
                break;
            case MovingStatus::SwimRun: {
                mc->SetEnableAutoPathing(true);
                const Vector3 p = Pos();
                // Looks for ground under the swimmer to decide between standing and floating. With
                // the surface at 10 and _waterHeight 1.5, ground at 8.7 is 1.3 deep, so the player
                // stands on it; ground at 8 is 2 deep, so it stays afloat in SwimIdle.
                if (Physics::Raycast(p + Vector3::up() * _waterHeight, Vector3::down(), _raycastHit, 4, _blockMask,
                                     kIgnoreTriggers) &&
                    _currentWaterHeight - _raycastHit.point.y <= _waterHeight) {
                    // Copied before the status change: _raycastHit is shared by the casts of this
                    // class, and a listener that triggers another cast would overwrite it.
                    const Vector3 ground = _raycastHit.point;
                    if (!SetStatus(MovingStatus::Idle)) return;
                    Place(ground);
                } else if (!SetStatus(MovingStatus::SwimIdle)) {
                    return;
                }
                break;
            }
            case MovingStatus::Jump:
                mc->SetEnableAutoPathing(true);
                break;
            default:
                break;
        }
    }
    _moveDelta = Vector2::zero();
}

// ---- frame ----

void PlayerController::Update() {
    if (!_moveController) return;
    const int status = Status();
    // The rush distance counts one unbroken run; a frame in any other status starts it again from
    // 0.
    if (status != MovingStatus::Run) _deltaRun = 0;
    bool alive = true;
    switch (status) {
        case MovingStatus::Jump:
            alive = UpdateJump();
            break;
        case MovingStatus::VerticalDown:
            alive = UpdateVerticalDown();
            break;
        case MovingStatus::RunJumpDown:
        case MovingStatus::RideRunJumpDown:
            alive = UpdateRunJumpDown();
            break;
        case MovingStatus::Run:
        case MovingStatus::RideRun:
            if (_isJoystickMoving) alive = UpdateRun();
            break;
        case MovingStatus::SwimRun:
            if (_isJoystickMoving) alive = UpdateSwim();
            break;
        // The stick's start event fires once, so a player who enters one of these statuses with
        // the stick already held is set running from here.
        case MovingStatus::Zazen:
        case MovingStatus::Interrupt:
        case MovingStatus::MoveInterrupt:
            if (_isJoystickMoving) alive = SetStatus(MovingStatus::Run);
            break;
        default:
            break;
    }
    if (!alive) return;               // a listener destroyed the player
    if (!_moveController) return;     // a listener destroyed only the move controller
    // The order matters from here on: the water check and the ground settling need the position
    // this frame's movement produced. UpdatePosition comes last because its listener may destroy
    // the player, and nothing after it touches a member.
    if (!CheckSwim()) return;
    UpdateHitGround();
    _moveDelta = Vector2::zero();
    UpdatePosition();
}

void PlayerController::UpdateRotation() {
    _delta = {_moveDelta.x, 0, _moveDelta.y};
    // The wanted heading is the camera's heading plus the stick's angle, measured from where the
    // character faces. Angles of 120 and 90 sum to 210, which becomes -150, the shorter way round.
    // Each term lies within 180 degrees either way, so one correction is enough.
    float turn = Vector3::SignedAngle(Facing(), _cameraForward, Vector3::up()) +
                 Vector3::SignedAngle(Vector3::forward(), _delta, Vector3::up());
    if (turn > 180) {
        turn -= 360;
    } else if (turn < -180) {
        turn += 360;
    }
    const int s = Status();
    const float rate = (s == MovingStatus::Run || s == MovingStatus::SwimRun) ? _runTurnAngle : _rideTurnAngle;
    const float dt = engine::Time::deltaTime();
    // Caps the turn per frame: at 360 degrees a second and a dt of 0.02, a turn of -150 is cut to
    // -7.2 and the rest follows in later frames.
    turn = engine::Mathf::Clamp(turn, -rate * dt, rate * dt);
    _turnAngle = turn;
    transform()->SetRotation(transform()->rotation() * engine::Quaternion::AngleAxis(turn, Vector3::up()));
}

bool PlayerController::UpdateRun() {
    if (IsZero(_moveDelta)) return true;
    UpdateRotation();
    const float dt = engine::Time::deltaTime();
    auto* mc = _moveController.get();
    const int status = mc->Status();
    const bool rushing = status == MovingStatus::Run && mc->Action() == _rushAction;
    // The rush speed counts only when it is the higher one, so a rush never slows the run.
    const float speed = rushing && _rushSpeed > _runSpeed ? _rushSpeed : _runSpeed;
    _deltaMove = Facing() * speed * dt;
    AddMoveTime(dt);
    const Vector3 p = Pos();
    // With jumping enabled the step follows the physics ground and can run off a ledge; otherwise
    // it stays on the navigation mesh.
    if (_enableJump) {
        float groundOffset = 0;
        Place(GetRunPosition(p + _deltaMove, groundOffset));
        // A rider needs a drop deeper by _rideHeight before falling. With _runJumpMinHeight 1 and
        // _rideHeight 0.5, a drop of 1.2 starts the fall on foot but not when riding.
        if (status == MovingStatus::Run) {
            if (groundOffset < -_runJumpMinHeight) return SetStatus(MovingStatus::RunJumpDown);
        } else if (groundOffset < -(_runJumpMinHeight + _rideHeight)) {
            return SetStatus(MovingStatus::RideRunJumpDown);
        }
    } else {
        // The result can be ignored, since a blocked way still fills _navMovement with a point to
        // stand on.
        mc->GetNextWalkPosition(p + _deltaMove, _navMovement);
        Place(_navMovement);
    }
    if (status == MovingStatus::Run && !rushing && _moveController) {
        // With a distance of 5, a count of 4.9 and a step of 0.2 raise the notice now; the next
        // frame starts at 5.1 and is past it. The count is raised after the call, so a destroyed
        // player is not written to.
        const float step = _runSpeed * dt;
        // Half-open, as in auto-pathing: a count that lands exactly on the distance raises the
        // notice in that frame and not again in the next.
        if (_deltaRun < _startRushDistance && _startRushDistance <= _deltaRun + step && OnStartRush &&
            !engine::CallOut(this, [&] { engine::CallField(OnStartRush); }))
            return false;
        _deltaRun += step;
    }
    return true;
}

// Finds where a step toward target ends after walls and ground are taken into account.
// groundOffset receives the ground's full height relative to the feet, negative for a drop, even
// where the returned position covers only part of it; callers use it to start or end a fall.
Vector3 PlayerController::GetRunPosition(const Vector3& target, float& groundOffset) {
    const float dt = engine::Time::deltaTime();
    const float step = _runDownSpeed * dt;
    const Vector3 p = Pos();
    const Vector3 f = Facing();
    const Vector3 up = Vector3::up();
    Vector3 probe;
    if (Physics::Linecast(p + up * _height, target + up * _height + f * _radius, _raycastHit, _blockMask,
                          kIgnoreTriggers)) {
        // A wall at _height above the feet stops the step one _radius short of it; the ground is
        // then searched below that point.
        probe = _raycastHit.point - f * _radius;
    } else {
        probe = {target.x, target.y + _height, target.z};
    }
    if (!Physics::Raycast(probe, Vector3::down(), _raycastHit, step + _runJumpMinHeight + _rideHeight + _height,
                          _blockMask, kIgnoreTriggers)) {
        // No ground within reach. The reported drop exceeds both fall thresholds of UpdateRun by
        // one step, so a runner or a rider starts falling as long as dt is above 0, and the
        // position already sinks by that step.
        groundOffset = -_runJumpMinHeight - _rideHeight - step;
        return {probe.x, probe.y - _height - step, probe.z};
    }
    const Vector3 g = _raycastHit.point;
    groundOffset = g.y - p.y;
    if (g.y > p.y) {
        // Ground that rises faster than _runUpSpeed blocks the whole step, sideways movement
        // included. At 10 units a second and a dt of 0.02, a rise of 0.3 exceeds the allowed 0.2,
        // so the player stays put.
        if (g.y - p.y > _runUpSpeed * dt) return p;
        // A permitted rise is still smoothed: the player climbs at most this much per frame while
        // moving the full horizontal distance.
        const float limit = _maxDeltaY * dt;
        if (g.y > p.y + limit) return {g.x, p.y + limit, g.z};
        if (g.y < p.y - limit) return {g.x, p.y - limit, g.z};
        return g;
    }
    // Ground within one frame's descent is taken exactly, which keeps the feet on a downward
    // slope; deeper ground is approached by one step.
    if (p.y - g.y <= step) return g;
    return {probe.x, probe.y - _height - step, probe.z};
}

// Settles a standing character onto the ground over several frames. Any status not listed here
// arms the flag; it is cleared once the feet are within _precision of the ground or no ground is
// found, so a settled character costs no further casts.
void PlayerController::UpdateHitGround() {
    const int s = Status();
    if (s != MovingStatus::Idle && s != MovingStatus::RideIdle && s != MovingStatus::Zazen &&
        s != MovingStatus::Collect && s != MovingStatus::Noninterrupt && s != MovingStatus::Interrupt) {
        _needHitGround = true;
        return;
    }
    if (!_needHitGround) return;
    const Vector3 p = Pos();
    // The ray starts _height above the feet and is twice that long, so it finds ground up to one
    // _height above or below them.
    if (!Physics::Raycast({p.x, p.y + _height, p.z}, Vector3::down(), _raycastHit, 2 * _height, _blockMask,
                          kIgnoreTriggers)) {
        _needHitGround = false;
        return;
    }
    if (std::fabs(_raycastHit.distance - _height) <= _precision) {
        _needHitGround = false;
        return;
    }
    // With _maxDeltaY 5 and a dt of 0.02 the feet move at most 0.1 a frame, so a gap of 0.3 closes
    // in three frames. The flag stays set until a later cast finds the gap small enough.
    const float limit = _maxDeltaY * engine::Time::deltaTime();
    const float gy = _raycastHit.point.y;
    float y = gy;
    if (gy > p.y + limit) {
        y = p.y + limit;
    } else if (gy < p.y - limit) {
        y = p.y - limit;
    }
    Place({p.x, y, p.z});
}

void PlayerController::UpdatePosition() {
    auto* mc = _moveController.get();
    if (!mc) return;
    const Vector3 p = Pos();
    // Both the time and the distance must be exceeded. If only one is, nothing is reset, so slow
    // movement keeps adding up until it is worth a notice.
    if (mc->MoveTime() > _noticeDuring && Vector3::Distance(_lastPos, p) > _minPositionDistance) {
        const Vector3 old = _lastPos;
        const float during = mc->MoveTime();
        // The time and the last position are reset before the call, so a listener that moves the
        // player or reads them sees the new interval, and nothing is written after it returns.
        mc->SetMoveTime(0);
        _lastPos = p;
        engine::CallField(OnPositionChanged, p, old, transform()->eulerAngles().y, during);
    }
}

void PlayerController::SetCameraForward(Vector3 v) {
    // Every turn is measured from this heading: a NaN would leave the character's rotation NaN.
    if (!engine::Mathf::IsFinite(v.x) || !engine::Mathf::IsFinite(v.z)) {
        engine::Log::Warning("[PlayerController] CameraForward ignored: it is not a finite direction");
        return;
    }
    _cameraForward = {v.x, 0, v.z};
}

// Reading consumes: the time goes back to 0 and the last position becomes the current one, so the
// next notice covers only what follows this call.
float PlayerController::GetLastUploadDuring() {
    _lastPos = Pos();
    auto* mc = _moveController.get();
    // Covers a call made before Start has stored the move controller.
    if (!mc) mc = GetComponent<MoveControllerWithAgent>();
    if (!mc) return 0;
    const float t = mc->MoveTime();
    mc->SetMoveTime(0);
    return t;
}

// No cast and no notice happen here. The last position is left alone, so the jump in place counts
// toward the distance of the next notice.
void PlayerController::MoveToInstant(const Vector3& pos) { Place(pos); }

// ---- jumps and drops ----

void PlayerController::SetJumpParameters(const float (&values)[JumpParameters::kCount]) {
    for (int i = 0; i < JumpParameters::kCount; ++i) _jumpParameters.values[i] = values[i];
}

bool PlayerController::StartJump() {
    if (!_enableJump) return false;
    // Landing sets the stage back to 0, so the first jump is stage 1 with the action \"jump1\",
    // and a jump started in the air takes the next stage's values.
    ++_jumpStage;
    _jumpPhase = 1;
    _jumpSpeed = _jumpParameters.GetSpeed(_jumpStage, 1);
    _jumpAccelerate = _jumpParameters.GetAccelerate(_jumpStage, 1);
    _actionLeftTime = _jumpParameters.GetTime(_jumpStage, 1);
    _jumpCurUpSpeed = _jumpParameters.GetUpSpeed(_jumpStage);
    if (auto* mc = _moveController.get()) {
        // Comes after all the jump values are set, because listeners run inside this call and may
        // look at them or destroy the player.
        mc->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Jump, false,
                                                                   fmt::format("jump{}", _jumpStage)));
    }
    return true;
}

bool PlayerController::DropToEdge(const Vector3& p) {
    return engine::CallOut(this, [&] { engine::CallField(OnDropToEdge, p); });
}

bool PlayerController::UpdateJump() {
    const float dt = engine::Time::deltaTime();
    _jumpCurUpSpeed += _jumpAccelerate * dt;
    // A queued jump waits until the player is falling and the phase timer has run out. It takes
    // the place of this frame's movement.
    if (_jumpCurUpSpeed < 0 && _hasNextJump && _actionLeftTime < 0) {
        _hasNextJump = false;
        return engine::CallOut(this, [&] { StartJump(); });
    }
    // Limits the fall speed: with a limit of -20, a computed speed of -30 is raised to -20.
    if (_jumpCurUpSpeed < _jumpParameters.downMinSpeed()) _jumpCurUpSpeed = _jumpParameters.downMinSpeed();
    if (_moveDelta.x != 0 || _moveDelta.y != 0) UpdateRotation();
    const Vector3 f = Facing();
    _deltaMove = f * _jumpSpeed * dt;
    // Taken before the vertical part is added, so the wall cast below reaches only as far as the
    // sideways movement.
    const float reach = Vector3(_deltaMove.x, 0, _deltaMove.z).magnitude();
    const float dy = _jumpCurUpSpeed * dt + 0.5f * dt * dt * _jumpAccelerate;
    _deltaMove.y = dy;
    const Vector3 p = Pos();
    const Vector3 centre = p + _center;
    // Tested only while descending, so take-off is not mistaken for a landing. The ray covers the
    // way from the centre to the feet plus this frame's fall: a _center.y of 1 and a dy of -0.2
    // give a length of 1.2, so a fast fall cannot pass through the ground.
    if (dy < 0 &&
        Physics::Raycast(centre, Vector3::down(), _raycastHit, _center.y - dy, _blockMask, kIgnoreTriggers)) {
        _jumpCurUpSpeed = 0;
        _jumpStage = 0;
        Place(_raycastHit.point);
        MoveControllerWithAgent* mc = _moveController.get();
        return engine::CallOut(this, [&] { mc->ExitCurrentStatus(false, false); });
    }
    _navMovement = p + _deltaMove;
    // With a handler set the scripts decide what follows and the player is held where it is;
    // without one nobody would ever move it, so it keeps falling instead of hanging in the air.
    if (_navMovement.y < _jumpMinHeight && OnDropToEdge) {
        _jumpCurUpSpeed = 0;
        _jumpStage = 0;
        return DropToEdge(_navMovement);
    }
    // A wall cancels only the horizontal part beyond one _radius before it; the rise or fall goes
    // on along the wall.
    if (Physics::Raycast(centre, f, _raycastHit, reach + _radius, _blockMask, kIgnoreTriggers)) {
        const Vector3 stop = _raycastHit.point - f * _radius;
        _navMovement.x = stop.x;
        _navMovement.z = stop.z;
    }
    // Under a ceiling the feet are placed _height below it: a ceiling at 5 and a _height of 2 give
    // 3.
    if (dy > 0 && Physics::Raycast(centre, Vector3::up(), _raycastHit, dy + _center.y, _blockMask, kIgnoreTriggers)) {
        _navMovement.y = _raycastHit.point.y - _height;
    }
    Place(_navMovement);
    AddMoveTime(dt);
    // Phases 1 to 3 are timed and phase 4 is the open-ended fall. It keeps the timer below 0,
    // which is what the queued jump above waits for.
    if (_jumpPhase == 4) return true;
    _actionLeftTime -= dt;
    if (_actionLeftTime >= 0) return true;
    ++_jumpPhase;
    if (_jumpPhase == 4) {
        _jumpSpeed = _jumpParameters.downSpeed();
        _jumpAccelerate = _jumpParameters.downAccelerate();
    } else {
        _jumpSpeed = _jumpParameters.GetSpeed(_jumpStage, _jumpPhase);
        _jumpAccelerate = _jumpParameters.GetAccelerate(_jumpStage, _jumpPhase);
        _actionLeftTime = _jumpParameters.GetTime(_jumpStage, _jumpPhase);
    }
    return true;
}

// Returns the distance down from the feet to the ground, not a height. Without ground it returns
// the way to 0.1 below _jumpMinHeight: from 10 with a limit of 0 that is 10.1, so
// UpdateVerticalDown ends at -0.1, under the limit, and raises the drop.
float PlayerController::GetVerticalPosition(const Vector3& from) {
    const float length = from.y + _center.y - _jumpMinHeight;
    if (length > 0 &&
        Physics::Raycast(from + _center, Vector3::down(), _raycastHit, length, _blockMask, kIgnoreTriggers)) {
        return _raycastHit.distance - _center.y;
    }
    return from.y - _jumpMinHeight + 0.1f;
}

// Breaks off a jump and brings the player straight down. Returns the seconds the descent will
// take, or 0 when there is none or it is done in a single step.
float PlayerController::StopJump() {
    if (!_enableJump) return 0;
    _jumpCurUpSpeed = 0;
    _jumpStage = 0;
    _hasNextJump = false;
    _leftDownDistance = GetVerticalPosition(Pos());
    if (_leftDownDistance > 0) {
        const float dt = engine::Time::deltaTime();
        // A paused frame (dt 0) or a zero landing speed has no whole number of frames: land in
        // one step at the next frame instead of dividing by zero.
        float t = 0;
        // Rounds the descent up to whole frames and slows it to fit. A distance of 1 at speed 6
        // and a dt of 0.05 needs 3.33 frames, so it takes 4: t is 0.2 and the real speed 5, and
        // the last frame ends on the ground.
        if (dt > 0 && _jumpDownSpeed > 0) {
            // The tolerance keeps a distance that is a whole number of frames (up to the cast's
            // float noise) from rounding up to one frame more.
            t = std::ceil(_leftDownDistance / _jumpDownSpeed / dt - 1e-4f) * dt;
        }
        _jumpDownRealSpeed = t > 0 ? _leftDownDistance / t : std::numeric_limits<float>::infinity();
        SetStatus(MovingStatus::VerticalDown);
        return t;
    }
    // A distance of 0 or less means the feet are at or under the ground; -0.2 lifts the player by
    // 0.2 and the landing is immediate.
    Place(Pos() + Vector3::up() * -_leftDownDistance);
    SetStatus(_isJoystickMoving ? MovingStatus::Run : MovingStatus::Idle);
    return 0;
}

bool PlayerController::UpdateVerticalDown() {
    const float dt = engine::Time::deltaTime();
    // Stick input is dropped, so the descent cannot be steered.
    _moveDelta = Vector2::zero();
    float step = _jumpDownRealSpeed * dt;
    // The negated test also catches NaN, which an infinite speed times a dt of 0 gives; written as
    // a plain greater-than it would let NaN into the position.
    if (!(step <= _leftDownDistance)) step = _leftDownDistance;  // also an infinite speed
    _leftDownDistance -= step;
    Place(Pos() + Vector3::down() * step);
    if (Pos().y < _jumpMinHeight) return DropToEdge(Pos());
    if (_leftDownDistance <= 0) {
        MoveControllerWithAgent* mc = _moveController.get();
        if (!engine::CallOut(this, [&] { mc->ExitCurrentStatus(false, false); })) return false;
    }
    AddMoveTime(dt);
    return true;
}

bool PlayerController::UpdateRunJumpDown() {
    const float dt = engine::Time::deltaTime();
    const int status = Status();
    float groundOffset = 0;
    if (IsZero(_moveDelta)) {
        // Without stick input the target is the current position, so the player falls straight
        // down.
        Place(GetRunPosition(Pos(), groundOffset));
    } else {
        UpdateRotation();
        _deltaMove = Facing() * _runSpeed * dt;
        Place(GetRunPosition(Pos() + _deltaMove, groundOffset));
    }
    // The offset was measured before the move. Within one frame's descent, GetRunPosition has
    // already put the feet on the ground, so the fall can end: at speed 10 and a dt of 0.02, a
    // drop of 0.15 lands and a drop of 0.5 falls on.
    if (groundOffset > -(_runDownSpeed * dt)) {
        const bool riding = status == MovingStatus::RideRunJumpDown;
        const int next = _isJoystickMoving ? (riding ? MovingStatus::RideRun : MovingStatus::Run)
                                           : (riding ? MovingStatus::RideIdle : MovingStatus::Idle);
        if (!SetStatus(next)) return false;
    }
    if (Pos().y < _jumpMinHeight && !DropToEdge(Pos())) return false;
    AddMoveTime(dt);
    return true;
}

// True when ground lies within range below the feet; otherwise the fall is started and false
// returned. The ray starts slightly above the feet so that ground level with them is still hit,
// and its length is extended by the same amount.
bool PlayerController::CheckJumpDown(float range) {
    if (Physics::Raycast(Pos() + Vector3::up() * _minPositionDistance, Vector3::down(), _raycastHit,
                         _minPositionDistance + range, _blockMask, kIgnoreTriggers)) {
        return true;
    }
    SetStatus(MovingStatus::RunJumpDown);
    return false;
}

// ---- water ----

bool PlayerController::CheckIsInWaterArea() {
    _isInWaterArea = false;
    const Vector3 p = Pos();
    for (const Pool& a : pools) {
        const float dx = p.x - a.position.x;
        const float dz = p.z - a.position.z;
        // Turns the offset from the pool's centre into the pool's own axes, where weight and
        // height are half extents. With cosValue 0 and sinValue 1, an offset of (3, 0) becomes u =
        // 0, v = 3, so it is inside a pool with weight 2 and height 4. The edge itself is outside,
        // and the first matching pool sets the water height.
        const float u = a.cosValue * dx - a.sinValue * dz;
        const float v = a.sinValue * dx + a.cosValue * dz;
        if (std::fabs(u) < a.weight && std::fabs(v) < a.height) {
            _isInWaterArea = true;
            _currentWaterHeight = a.position.y;
            break;
        }
    }
    return _isInWaterArea;
}

bool PlayerController::CheckIsInWater() {
    if (!CheckIsInWaterArea()) return false;
    // A swimmer's feet are kept _waterHeight below the surface, so without the 0.01 margin float
    // noise could end the swim from one frame to the next.
    return _currentWaterHeight - Pos().y >= _waterHeight - 0.01f;
}

bool PlayerController::CheckSwim() {
    if (!_poolCheckEnable) return true;
    const int s = Status();
    if (s != MovingStatus::SwimRun && s != MovingStatus::SwimIdle) {
        // The status is not changed here: the handler receives the height the feet should have
        // while swimming. The call repeats each frame until the status is a swimming one.
        if (CheckIsInWater() && OnChangeToSwim)
            return engine::CallOut(this, [&] { engine::CallField(OnChangeToSwim, _currentWaterHeight - _waterHeight); });
        return true;
    }
    if (CheckIsInWater()) return true;
    const bool moving = _isJoystickMoving || (_moveController && _moveController->IsAutoPathing());
    return SetStatus(moving ? MovingStatus::Run : MovingStatus::Idle);
}

bool PlayerController::GetSwimPosition(const Vector3& target, Vector3& result) {
    const Vector3 f = Facing();
    // The cast reaches half a _height past the target, so an obstacle is noticed before the body
    // touches it. True means blocked, with result one _radius before the hit.
    if (Physics::Linecast(Pos() + Vector3::up() * _waterHeight, target + f * (_height * 0.5f), _raycastHit,
                          _blockMask, kIgnoreTriggers)) {
        result = _raycastHit.point - f * _radius;
        return true;
    }
    result = target;
    return false;
}

bool PlayerController::UpdateSwim() {
    if (IsZero(_moveDelta)) return true;
    const float dt = engine::Time::deltaTime();
    UpdateRotation();
    const Vector3 f = Facing();
    const Vector3 up = Vector3::up();
    _deltaMove = f * _swimSpeed * dt;
    const Vector3 p = Pos();
    const bool blocked = GetSwimPosition(p + up * _waterHeight + _deltaMove, _swimPosition);
    bool ground = false;
    if (!blocked) {
        ground = Physics::Raycast(_swimPosition, Vector3::down(), _raycastHit, _waterCheckLength, _blockMask,
                                  kIgnoreTriggers);
    } else {
        // Something blocks the way at the surface, possibly a bank. If the way is free
        // _waterGroundCheckHeight higher, a ray straight down beyond the edge looks for ground to
        // climb onto.
        const Vector3 high = p + up * (_waterHeight + _waterGroundCheckHeight);
        if (!Physics::Linecast(high, high + f * (_radius + _waterGroundCheckLength + _height * 0.5f), _raycastHit,
                               _blockMask, kIgnoreTriggers)) {
            ground = Physics::Raycast(_swimPosition + up * _waterGroundCheckHeight +
                                          f * (_radius + _waterGroundCheckLength),
                                      Vector3::down(), _raycastHit, _waterCheckLength, _blockMask, kIgnoreTriggers);
        }
    }
    // The same depth limit as in CheckIsInWater, so the player does not leave the water here only
    // to count as swimming again. A bank above the swim point gives a negative depth and also
    // passes.
    if (ground && _swimPosition.y - _raycastHit.point.y <= _waterHeight - 0.01f) {
        const Vector3 g = _raycastHit.point;
        if (!SetStatus(MovingStatus::Run)) return false;
        Place(g);
        AddMoveTime(dt);
        return true;
    }
    // The swim point lies _waterHeight above the feet, so that height is taken off again.
    Place(_swimPosition - up * _waterHeight);
    AddMoveTime(dt);
    return true;
}

}  // namespace QM
