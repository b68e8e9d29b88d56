/*
 * Answers walkability and path questions with a NavMesh agent that does not drive the character:
 * Awake turns off its position updates, and the transform stays in charge. The agent queries share
 * one order: remember the position, warp the agent, ask, then write the position back. Status
 * changes pass through here before the base class, so that auto pathing is stopped or allowed
 * first. The walk tests combine a mesh ray with a ground probe and share _hit, _raycastHit and
 * _forward as scratch space, so a result must be read before the next query.
 */
#include "actors/move_controller_with_agent.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/loop/time.h"

namespace QM {

using engine::NavMesh;
using engine::Vector3;

void MoveControllerWithAgent::Awake() {
    MoveController::Awake();
    _agent = GetComponent<engine::NavMeshAgent>();
    if (_agent) _agent->SetUpdatePosition(false);
}

void MoveControllerWithAgent::OnDestroy() {
    // Destruction only stops the routine: IsMovingToPoint stays as it was.
    bool moving = _isMovingToPoint;
    StopMovingCoroutine();
    _isMovingToPoint = moving;
}

void MoveControllerWithAgent::SetMoveStatus(const MovingStatusChangeDataPtr& data) {
    if (!data) return;
    // Held here: the record may be a member of an object the end-of-route listeners destroy.
    const MovingStatusChangeDataPtr record = data;
    int s = record->newStatus;
    if (s == MovingStatus::Noninterrupt || s == MovingStatus::MoveNoninterrupt) {
        // The route ends before the new status is set. If its listeners removed the character,
        // neither the flag nor the base class may be touched.
        if (!engine::CallOut(this, [&] { StopPathing(false); })) return;
        _enableAutoPathing = false;
    } else if (s == MovingStatus::Zazen || s == MovingStatus::Idle || s == MovingStatus::RideIdle) {
        _enableAutoPathing = true;
    }
    MoveController::SetMoveStatus(record);
}

int MoveControllerWithAgent::GetWalkableMask() {
    return _agent && _agent->areaMask() == NavMesh::AllAreas ? 9 : 8;
}

bool MoveControllerWithAgent::WarpTo(const Vector3& p) {
    engine::NavMeshAgent* agent = _agent.get();
    return agent && agent->Warp(p);
}

void MoveControllerWithAgent::Warp() {
    WarpTo(transform()->position());
}

// Tries the main areas first and accepts only a complete path there; otherwise the search is
// repeated over all areas, where the agent's own result decides. A position too far from the mesh
// fails before the agent is warped.
bool MoveControllerWithAgent::CalculatePath(const Vector3& target, engine::NavMeshPath& path) {
    Vector3 p = transform()->position();
    engine::NavMeshHit near;
    if (!NavMesh::SamplePosition(p, near, _maxDistanceToNavMesh, NavMesh::AllAreas)) return false;
    engine::NavMeshAgent* agent = _agent.get();
    bool result = false;
    if (WarpTo(p) && agent->isOnNavMesh()) {
        agent->SetAreaMask(_mainAraes);
        bool first = agent->CalculatePath(target, path) && path.status() == engine::NavMeshPathStatus::PathComplete;
        agent->SetAreaMask(NavMesh::AllAreas);
        result = first || agent->CalculatePath(target, path);
        // The path should start where the character stands, not where the warp put the agent.
        if (result && path.corners().size() > 1) path.SetCorner(0, p);
    }
    if (agent) agent->SetAreaMask(NavMesh::AllAreas);
    transform()->SetPosition(p);
    return result;
}

// True means blocked. The single-argument form starts from the character's position and restores
// it afterwards.
bool MoveControllerWithAgent::Raycast(const Vector3& destination, engine::NavMeshHit& hit) {
    Vector3 p = transform()->position();
    if (!WarpTo(p)) {
        // No agent on the mesh here: nothing can be walked, the way counts as blocked.
        hit = engine::NavMeshHit{};
        hit.position = p;
        hit.hit = true;
        return true;
    }
    bool stopped = _agent->Raycast(destination, hit);
    transform()->SetPosition(p);
    return stopped;
}

bool MoveControllerWithAgent::Raycast(const Vector3& source, const Vector3& destination, engine::NavMeshHit& hit) {
    Vector3 remembered = transform()->position();
    // A segment is blocked only when blocked from the source height and from just above and
    // below it; a warp that fails counts as blocked from that height.
    const Vector3 offsets[3] = {Vector3::zero(), Vector3::up() * _autopathingSpan, Vector3::down() * _autopathingSpan};
    bool stopped = true;
    for (const Vector3& o : offsets) {
        if (WarpTo(source + o)) {
            stopped = _agent->Raycast(destination, hit);
        } else {
            hit = engine::NavMeshHit{};
            hit.position = source + o;
            hit.hit = true;
            stopped = true;
        }
        // The first free height decides, and hit then belongs to it; if all are blocked, hit
        // describes the lowest one.
        if (!stopped) break;
    }
    transform()->SetPosition(remembered);
    return stopped;
}

engine::Routine MoveControllerWithAgent::MoveToWithLineCo(Vector3 target, float time) {
    engine::Transform* tr = transform();
    Vector3 point = tr->position();
    Vector3 dir = target - point;
    float remaining = dir.magnitude();
    float speed = remaining / time;
    dir = Vector3::Normalize(dir);
    for (;;) {
        if (!(remaining > 0)) co_return;
        float step = speed * engine::Time::deltaTime();
        if (step > remaining) {
            tr->SetPosition(target);
            co_return;
        }
        // The straight line is tracked in point, apart from the transform, so snapping to the
        // ground does not bend the remaining way.
        point += dir * step;
        tr->SetPosition(HitGround(point, _raycastHit, _hitGroundDistance) ? _raycastHit.point : point);
        remaining -= step;
        co_await engine::NextFrame{};
    }
}

void MoveControllerWithAgent::ResetAreaPoints() {
    _areaPoints = engine::GameObject::Find("AreaPoints");
}

// One child point with a complete path is enough, and the search stops there; partial paths do not
// count. Without a successful warp or any points the answer is false. _path is overwritten by the
// queries.
bool MoveControllerWithAgent::CanAutoPathingHere() {
    Vector3 p = transform()->position();
    engine::GameObject* points = _areaPoints.get();
    bool result = false;
    if (WarpTo(p) && points && points->transform()->childCount() > 0) {
        for (int i = 0; i < points->transform()->childCount() && !result; ++i) {
            Vector3 goal = points->transform()->GetChild(i)->position();
            result = _agent->CalculatePath(goal, *_path) &&
                     _path->status() == engine::NavMeshPathStatus::PathComplete;
        }
    }
    transform()->SetPosition(p);
    return result;
}

// False means the way is blocked, and walkPosition is then just the unchanged target.
bool MoveControllerWithAgent::WalkPositionTest(const Vector3& target, Vector3& walkPosition) {
    if (Raycast(target, _hit)) {
        walkPosition = target;
        return false;
    }
    Vector3 e = _hit.position;
    // Probes at the target's height over the place the mesh ray reached; without ground there, the
    // mesh position is used.
    if (!HitGround({e.x, target.y, e.z}, _raycastHit, _hitGroundDistance)) {
        walkPosition = e;
        return true;
    }
    Vector3 g = _raycastHit.point;
    // Limits how far the ground may lie from the target's height: were _maxDeltaY 1, ground at 12
    // under a target at 10 would give 11.
    g.y = engine::Mathf::Clamp(g.y, target.y - _maxDeltaY, target.y + _maxDeltaY);
    walkPosition = g;
    return true;
}

// Tries the target itself, then detours of half the distance at 45 degrees to either side; for a
// target 4 away these lie 2 away. A false result still fills walkPos, with a mesh point within 1
// or the current position.
bool MoveControllerWithAgent::GetNextWalkPosition(const Vector3& target, Vector3& walkPos) {
    Vector3 p = transform()->position();
    if (WarpTo(p)) {
        transform()->SetPosition(p);
        if (WalkPositionTest(target, walkPos)) return true;
        _forward = target - p;
        if (WalkPositionTest(p + (_rotation45 * _forward) * 0.5f, walkPos)) return true;
        if (WalkPositionTest(p + (_rotationNeg45 * _forward) * 0.5f, walkPos)) return true;
    }
    engine::NavMeshHit near;
    if (NavMesh::SamplePosition(p, near, 1.0f, NavMesh::AllAreas)) {
        walkPos = HitGround(near.position, _raycastHit, _hitGroundDistance) ? _raycastHit.point : near.position;
    } else {
        walkPos = p;
    }
    return false;
}

std::vector<Vector3> MoveControllerWithAgent::CreateVectors(int size) {
    // A negative size would become a huge unsigned count, so it yields an empty vector.
    return std::vector<Vector3>(size > 0 ? static_cast<size_t>(size) : 0u, Vector3::zero());
}

}  // namespace QM
