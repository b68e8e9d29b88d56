// MoveController: construction and life cycle, the status machine, queries, position setters,
// water areas and the landing move.

#include "actors/move_controller.h"

#include <cmath>


#include "engine/core/call_out.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/transform.h"
#include "engine/loop/time.h"

namespace QM {

using engine::NavMeshHit;
using engine::QueryTriggerInteraction;
using engine::RaycastHit;
using engine::Vector3;

// The path slots are filled once here and not in Init, which runs again at each enable.
MoveController::MoveController() : _blockMask(engine::LayerMask::kBlockLayers) {
    for (auto& p : _smoothPath) p = std::make_unique<PathData>();
}

MoveController::~MoveController() = default;

// Runs from Awake and from every OnEnable, so enabling again puts the speed back to 8 and drops
// the path. The status is assigned directly, without raising OnStatusChanged. Pools and _moveTime
// are not reset here.
void MoveController::Init() {
    _speed = 8;
    _stopDistance = 0;
    _status = MovingStatus::Idle;
    _path = std::make_shared<engine::NavMeshPath>();
    _nextPos = _xzForward = _forward = Vector3::zero();
    _moveToSpeed = _speed;
    _pauseMoveToPoint = false;
    _isMovingToPoint = false;
    _currentMovingStatusData = std::make_shared<MovingStatusChangeData>();
}

void MoveController::Awake() {
    Init();
}

void MoveController::OnEnable() {
    Init();
}

void MoveController::OnDisable() {
    StopMovingCoroutine();
}

void MoveController::OnDestroy() {
    StopMovingCoroutine();
}

// ---- status machine ----

void MoveController::SetMoveStatus(const MovingStatusChangeDataPtr& data) {
    if (!data) return;
    // The status being left is filled in here, so a change from Run to Idle reaches listeners with
    // oldStatus Run. Data that arrives with None keeps None.
    if (data->oldStatus != MovingStatus::None) data->oldStatus = _status;
    _status = data->newStatus;
    _action = data->action;
    // Comes last because a listener may set another status in turn; nothing after it overwrites
    // that newer status.
    engine::CallField(OnStatusChanged, data);
}

void MoveController::ExitCurrentStatus(bool isFromServer, bool ignorePosition) {
    // An installed handler decides alone, and no status is changed here. Without one, RideRun
    // falls back to Run and the rest to Idle.
    if (OnExitCurrentStatus) {
        engine::CallField(OnExitCurrentStatus, _status, isFromServer, ignorePosition);
        return;
    }
    int next = _status == MovingStatus::RideRun ? MovingStatus::Run : MovingStatus::Idle;
    SetMoveStatus(std::make_shared<MovingStatusChangeData>(next, isFromServer, "none", ignorePosition));
}

// A status missing from this list or the next one answers false, so a new status has to be
// considered for both. They overlap: Jump is in both, Run only here, Noninterrupt only in the
// next.
bool MoveController::IsChangePositionStatus(int status) {
    switch (status) {
        case MovingStatus::Run:
        case MovingStatus::RideRun:
        case MovingStatus::SwimRun:
        case MovingStatus::MoveInterrupt:
        case MovingStatus::Jump:
        case MovingStatus::AutoPathingJump:
        case MovingStatus::MoveNoninterrupt:
        case MovingStatus::RunJumpDown:
        case MovingStatus::RideRunJumpDown:
        case MovingStatus::VerticalDown:
            return true;
        default:
            return false;
    }
}

bool MoveController::IsNonInterruptStatus(int status) {
    switch (status) {
        case MovingStatus::Noninterrupt:
        case MovingStatus::Jump:
        case MovingStatus::AutoPathingJump:
        case MovingStatus::MoveNoninterrupt:
        case MovingStatus::RunJumpDown:
        case MovingStatus::RideRunJumpDown:
        case MovingStatus::VerticalDown:
            return true;
        default:
            return false;
    }
}

// ---- queries ----

bool MoveController::CalculatePath(const Vector3& targetPosition, engine::NavMeshPath& path) {
    // The path keeps to the walkable mask, while the Raycast overloads below test against all
    // areas.
    return engine::NavMesh::CalculatePath(transform()->position(), targetPosition, GetWalkableMask(), path);
}

bool MoveController::Raycast(const Vector3& destination, NavMeshHit& hit) {
    return engine::NavMesh::Raycast(transform()->position(), destination, hit, engine::NavMesh::AllAreas);
}

bool MoveController::Raycast(const Vector3& source, const Vector3& destination, NavMeshHit& hit) {
    return engine::NavMesh::Raycast(source, destination, hit, engine::NavMesh::AllAreas);
}

bool MoveController::HitGround(const Vector3& orginal, RaycastHit& hit, float radius) {
    // The ray starts radius above the point and ends radius below it: at height 10 with radius 2
    // it covers 12 down to 8. The highest ground in that span is the one found.
    return engine::Physics::Raycast(orginal + Vector3::up() * radius, Vector3::down(), hit, 2.0f * radius, _blockMask,
                                    QueryTriggerInteraction::Ignore);
}

bool MoveController::HitGround(const Vector3& orginal, RaycastHit& hit, float radius, float extra) {
    // The extra length only reaches further down: height 10, radius 2 and extra 3 cover 12 down to
    // 5.
    return engine::Physics::Raycast(orginal + Vector3::up() * radius, Vector3::down(), hit, 2.0f * radius + extra,
                                    _blockMask, QueryTriggerInteraction::Ignore);
}

bool MoveController::GetClosestPoint(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance,
                                     bool isHitGround, int areaMask) {
    if (!engine::NavMesh::SamplePosition(sourcePosition, hit, maxDistance, areaMask)) return false;
    // The navigation mesh need not lie exactly on the colliders, so the height is taken from the
    // ground. If no ground is hit, the sampled point stands and the result is still true.
    if (isHitGround && HitGround(hit.position, _raycastHit, _hitGroundDistance)) hit.position = _raycastHit.point;
    return true;
}

void MoveController::FirstCheckPosition() {
    // With no navigation mesh within 20 units the character stays where it is.
    if (GetClosestPoint(transform()->position(), _hit, 20, true, engine::NavMesh::AllAreas))
        transform()->SetPosition(_hit.position);
}

// ---- position setters ----

bool MoveController::GroundPoint(const Vector3& pos, Vector3& ground) {
    // On a miss ground is left untouched, so callers must test the result before using it.
    if (!HitGround(pos, _raycastHit, _hitGroundDistance)) return false;
    ground = _raycastHit.point;
    return true;
}

// Places the character on ground point g, its height moved from baseY by at most the frame's
// vertical limit.
void MoveController::ClampedGroundPlace(const Vector3& g, float baseY) {
    // _maxDeltaY is a rate per second. At 10 and a frame of 0.02 s the limit is 0.2, so from baseY
    // 5 ground at 5.5 gives height 5.2. Only the height is limited; x and z are taken in full.
    float limit = _maxDeltaY * engine::Time::deltaTime();
    if (g.y > baseY + limit) {
        transform()->SetPosition({g.x, baseY + limit, g.z});
    } else if (g.y < baseY - limit) {
        transform()->SetPosition({g.x, baseY - limit, g.z});
    } else {
        transform()->SetPosition(g);
    }
}

void MoveController::SetStepPosition(const Vector3& pos) {
    // The short probe goes first because the long one also starts higher and could meet an
    // overhang: at height 10 they start at 12 and 14, so a ledge at 13 is seen only by the second.
    // The limit is then measured from pos.y, not from the character's present height.
    if (HitGround(pos, _raycastHit, 2.0f) || HitGround(pos, _raycastHit, 4.0f)) {
        ClampedGroundPlace(_raycastHit.point, pos.y);
    } else {
        transform()->SetPosition(pos);
    }
    _moveTime += engine::Time::deltaTime();
}

void MoveController::SetStepPosition(const Vector3& pos, bool checkWater) {
    if (HitGround(pos, _raycastHit, 2.0f) || HitGround(pos, _raycastHit, 4.0f)) {
        ClampedGroundPlace(_raycastHit.point, pos.y);
    } else if (checkWater && HitGround(pos, _raycastHit, 2.0f, extraDistance)) {
        // Deep ground is taken without the vertical limit, and before the water test, which reads
        // the character's position.
        transform()->SetPosition(_raycastHit.point);
        // The value passed is the height at which the water is exactly _waterHeight deep: a
        // surface at 10 and a depth of 1.5 give 8.5. The listener may destroy this controller, in
        // which case no member may be touched afterwards.
        if (CheckIsInWater() &&
            !engine::CallOut(this, [&] { engine::CallField(OnChangeToSwim, _currentWaterHeight - _waterHeight); }))
            return;
    } else {
        transform()->SetPosition(pos);
    }
    _moveTime += engine::Time::deltaTime();
}

void MoveController::SetMoveToPosition(const Vector3& pos) {
    // Ground is followed only while running or riding; in other statuses pos is used exactly. Here
    // the height limit counts from the present height.
    bool follow = _moveToHitGround && (_status == MovingStatus::Run || _status == MovingStatus::RideRun);
    Vector3 g;
    if (follow && GroundPoint(pos, g)) {
        ClampedGroundPlace(g, transform()->position().y);
    } else {
        transform()->SetPosition(pos);
    }
}

void MoveController::SetSwimPosition(const Vector3& pos) {
    Vector3 g;
    // Ground matters only where it rises above the swimmer's present height, as at a shore; a bed
    // below is ignored and pos is used.
    if (GroundPoint(pos, g) && g.y > transform()->position().y) {
        transform()->SetPosition(g);
    } else {
        transform()->SetPosition(pos);
    }
    _moveTime += engine::Time::deltaTime();
}

// ---- water ----

void MoveController::AddPool(const Vector3& position, float weight, float height, float sinValue, float cosValue) {
    _pools.push_back({position, weight, height, sinValue, cosValue});
}

void MoveController::ClearPool() {
    _pools.clear();
}

bool MoveController::CheckIsInWaterArea() {
    _isInWaterArea = false;
    Vector3 p = transform()->position();
    for (const Pool& a : _pools) {
        float dx = p.x - a.position.x, dz = p.z - a.position.z;
        // Turns the offset into the pool's own axes, where weight and height are half extents.
        // With sine 0 and cosine 1, weight 3 and height 5, an offset of (2, -4) is inside, while a
        // dx of 3 is already outside.
        if (std::fabs(a.cosValue * dx - a.sinValue * dz) < a.weight &&
            std::fabs(a.sinValue * dx + a.cosValue * dz) < a.height) {
            _isInWaterArea = true;
            // The first matching pool wins where pools overlap. Outside them all the old height
            // remains, so it means something only after a true result.
            _currentWaterHeight = a.position.y;
            break;
        }
    }
    return _isInWaterArea;
}

bool MoveController::CheckIsInWater() {
    // The area test must run first, as it refreshes _currentWaterHeight.
    return CheckIsInWaterArea() && _currentWaterHeight - transform()->position().y >= _waterHeight;
}

// ---- moving routine ----

void MoveController::StopMovingCoroutine() {
    // Tests the flag and not the handle, which is still empty during a run's first step.
    if (!_hasMovingCoroutine) return;
    _movingSerial.Invalidate();
    StopRoutine(_movingCoroutine);
    _movingCoroutine = {};
    _hasMovingCoroutine = false;
    _isMovingToPoint = false;
}

void MoveController::StartMoving(engine::Routine routine) {
    StopMovingCoroutine();
    // The first step runs inside StartRoutine, before its handle exists. If that step stops the
    // moving routine or starts another one (through a listener), the serial moves on: the run
    // ends at its next check and is stopped here as soon as its handle is known. A listener may
    // also destroy the controller in that step.
    const engine::RunSerial::Ticket ticket = _movingSerial.Begin();
    _movingTicket = ticket;
    // Set before the first step, so that a stop requested inside that step isn't turned away by
    // the check in StopMovingCoroutine.
    _hasMovingCoroutine = true;
    _movingCoroutine = {};
    engine::RoutineHandle h;
    if (!engine::CallOut(this, [&] { h = StartRoutine(std::move(routine)); })) return;
    if (_movingSerial.Current(ticket)) {
        _movingCoroutine = h;
    } else {
        StopRoutine(h);
    }
}

void MoveController::TweenRotateForward(engine::Transform* transform, const engine::Quaternion& toRotation,
                                        float rotateSpeed) {
    // rotateSpeed is a rate per second: 360 in a frame of 0.02 s allows a turn of 7.2 degrees.
    transform->SetRotation(
        engine::Quaternion::RotateTowards(transform->rotation(), toRotation, rotateSpeed * engine::Time::deltaTime()));
}

// ---- landing ----

bool MoveController::LandingToWalkablePosition(float time) {
    // The previous run is stopped even when no landing place is found and the result is false.
    StopMovingCoroutine();
    Vector3 position = transform()->position();
    _nextPos = position;
    const Vector3 up = Vector3::up();
    // The place must also be reachable in a clear line. Both ends are raised by one unit so that
    // the floor itself does not block the line.
    if (GetClosestPoint(position, _hit, 2, true, engine::NavMesh::AllAreas) &&
        !engine::Physics::Linecast(position + up, _hit.position + up, _raycastHit, _blockMask,
                                   QueryTriggerInteraction::Ignore)) {
        StartMoving(LandingToPointCo(_hit.position, time));
        return true;
    }
    // Corners of a square around the character, tried in order: from x 10, z 10 the first probe is
    // at 6, 6. Each is searched within 2 units, but the line test still starts at the character.
    static constexpr float kProbes[4][2] = {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}};
    for (const auto& o : kProbes) {
        _nextPos = {position.x + o[0], position.y, position.z + o[1]};
        if (GetClosestPoint(_nextPos, _hit, 2, true, engine::NavMesh::AllAreas) &&
            !engine::Physics::Linecast(position + up, _hit.position + up, _raycastHit, _blockMask,
                                       QueryTriggerInteraction::Ignore)) {
            StartMoving(LandingToPointCo(_hit.position, time));
            return true;
        }
    }
    return false;
}

// The target is taken by value because the routine outlives the call, and callers pass it from
// _hit, which later queries overwrite.
engine::Routine MoveController::LandingToPointCo(Vector3 target, float time) {
    Vector3 position = transform()->position();
    float distance = Vector3::Distance(position, target);
    _nextPos = position;
    if (!(distance > engine::Mathf::Epsilon)) co_return;
    // Without time to take, the landing is over at once (a speed of distance / 0 would throw the
    // character to infinity).
    if (!(time > 0.0f)) {
        transform()->SetPosition(target);
        co_return;
    }
    float speed = distance / time;
    _forward = target - _nextPos;
    // The length has to be read before _forward is normalized below.
    float remaining = _forward.magnitude();
    _xzForward = Vector3::Normalize({_forward.x, 0, _forward.z});
    // A purely vertical landing has no heading, so the rotation is kept.
    if (!(_xzForward == Vector3::zero())) transform()->SetRotation(engine::Quaternion::LookRotation(_xzForward));
    _forward = Vector3::Normalize(_forward);
    for (;;) {
        // Recomputed each frame as frame times vary: 6 units in 2 seconds give speed 3, and a
        // frame of 0.1 s moves 0.3.
        float step = speed * engine::Time::deltaTime();
        // Every step, the first included, stops on the target rather than passing it.
        if (remaining <= step) {
            _nextPos += _forward * remaining;
            SetStepPosition(_nextPos);
            co_return;
        }
        // _nextPos advances along the straight line on its own, because SetStepPosition may place
        // the character at another height. Progress is counted on that line, so ground corrections
        // don't change when the landing ends.
        _nextPos += _forward * step;
        SetStepPosition(_nextPos);
        remaining -= step;
        co_await engine::NextFrame{};
    }
}

engine::Routine MoveController::ChangeStatusCo(float direction, MovingStatusChangeDataPtr newStatus, float time) {
    co_await engine::WaitForSeconds{time};
    // Brings an angle such as -90 to 270 before it is applied.
    if (direction < 0) direction += 360.0f;
    transform()->SetRotation(engine::Quaternion::Euler(0, direction, 0));
    // The rotation is set first, so status listeners already see the new facing. The shared
    // pointer is held by value, which keeps the data alive through the wait.
    SetMoveStatus(newStatus);
}

}  // namespace QM
