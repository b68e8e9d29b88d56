#pragma once
// MoveControllerWithAgent: the move controller of the local player's character. Its navigation
// queries go through the navigation agent on the same object (the agent's settings and its own
// place on the mesh); non-interruptible statuses switch auto-pathing off and resting ones on.
//
// Contract (main thread only): the agent is used for queries only (its position updates are
// switched off at creation). Queries warp it to the character first; where a warp moves the
// character, the query puts it back. A warp that fails inside a ray cast counts as blocked.

#include "actors/move_controller.h"
#include "engine/nav/nav.h"

namespace QM {

class MoveControllerWithAgent : public MoveController {
  public:
    void SetMoveStatus(const MovingStatusChangeDataPtr& data) override;
    bool CalculatePath(const engine::Vector3& targetPosition, engine::NavMeshPath& path) override;
    bool Raycast(const engine::Vector3& destination, engine::NavMeshHit& hit) override;
    bool Raycast(const engine::Vector3& source, const engine::Vector3& destination, engine::NavMeshHit& hit) override;

    void Warp();
    // _areaPoints = the object named "AreaPoints", or none.
    void ResetAreaPoints();
    // Whether a complete path leads from here to one of the area points.
    bool CanAutoPathingHere();
    // Where the player can step toward target this frame (sliding along obstacles); false with the
    // nearest mesh point (or the current position) when the way is blocked.
    bool GetNextWalkPosition(const engine::Vector3& target, engine::Vector3& walkPos);
    static std::vector<engine::Vector3> CreateVectors(int size);

    float MaxDistanceToNavMesh() const { return _maxDistanceToNavMesh; }
    void SetMaxDistanceToNavMesh(float d) { _maxDistanceToNavMesh = d; }
    engine::NavMeshAgent* Agent() const { return _agent.get(); }

    void Awake() override;
    void OnDestroy() override;

  protected:
    int GetWalkableMask() override;
    engine::Routine MoveToWithLineCo(engine::Vector3 target, float time) override;

  private:
    bool WalkPositionTest(const engine::Vector3& target, engine::Vector3& walkPosition);
    // Warps the agent to p; false when there is no agent or the warp fails.
    bool WarpTo(const engine::Vector3& p);

    engine::Ref<engine::NavMeshAgent> _agent;
    engine::Ref<engine::GameObject> _areaPoints;
    float _autopathingSpan = 0.3f;
    engine::Quaternion _rotation45 = engine::Quaternion::AngleAxis(45, engine::Vector3::up());
    engine::Quaternion _rotationNeg45 = engine::Quaternion::AngleAxis(-45, engine::Vector3::up());
    int _mainAraes = 12;
    float _maxDistanceToNavMesh = 2;
};

}  // namespace QM
