#pragma once
// MoveController: moves one character under the scripts' control: along navigation-mesh paths
// (auto-pathing), along server-ordered moves to a point, in straight lines, line jumps and
// jump-downs, and back onto walkable ground; holds the character's movement status.
//
// Contract (main thread only):
//  1. At most one moving routine runs per controller. Every operation that starts one stops the
//     running one first (StopMovingCoroutine); their argument checks come before that.
//     Stopping a routine raises no event and leaves IsAutoPathing alone.
//  2. Statuses change only through SetMoveStatus (Init writes Idle directly, without an event).
//  3. Queries report failure by their result and never raise: no navigation point, no path, no
//     ground. Position setters fall back to the unadjusted position when no ground is found.
//  4. Ground and walls are the block layers (LayerMask::kBlockLayers), read at construction;
//     physics queries ignore trigger volumes.
//  5. Init runs when the component is created and every time it is enabled; disabling or
//     destroying it stops the moving routine.
//  6. Moves to a point allocate nothing: the three path segments are made once and refilled.
//  7. Callbacks (the On* fields) are raised only when set; a callback may start or stop moves,
//     or destroy the character. After every call out (an event, a status change) the caller
//     touches no member unless it is still alive, and a moving routine goes on only while its
//     run is still the current one (_movingSerial).

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/moving_status.h"
#include "engine/core/component.h"
#include "engine/core/call_out.h"
#include "engine/loop/routine.h"
#include "engine/math/math.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"

namespace QM {

class PlayerController;

class MoveController : public engine::Component {
  public:
    using StatusChangedHandler = std::function<void(const MovingStatusChangeDataPtr& data)>;
    using AutoPathingStartHandler = std::function<void()>;
    using AutoPathingEndHandler = std::function<void()>;
    using AutoPathingStartRushHandler = std::function<void()>;
    using ExitCurrentStatusHandler = std::function<void(int currentStatus, bool isFromServer, bool ignorePosition)>;
    using MovingCoroutineEndHandler = std::function<void(float usedTime)>;
    using ChangeToSwimHandler = std::function<void(float currentWaterHeight)>;

    // One water area: a rectangle in the horizontal plane rotated about its centre; position.y is
    // the height of the water surface.
    struct Pool {
        engine::Vector3 position;
        float weight = 0;  // half-extent along (cos, -sin) in (x, z)
        float height = 0;  // half-extent along (sin, cos) in (x, z)
        float sinValue = 0;
        float cosValue = 1;
    };

    // One segment of a move to a point (see GetArcPath): a line from center along radius, or an arc
    // about center starting at center + radius and turning by angle degrees.
    struct PathData {
        engine::Vector3 center;
        engine::Vector3 radius;
        float angle = 0;
        bool isLine = true;
        bool isTowardEnd = true;
    };

    MoveController();
    ~MoveController() override;

    // ---- events ----
    StatusChangedHandler OnStatusChanged;
    AutoPathingStartHandler OnAutoPathingStart;
    AutoPathingEndHandler OnAutoPathingEnd;
    AutoPathingStartRushHandler OnAutoPathingStartRush;
    AutoPathingEndHandler OnAutoPathingEndRush;
    ExitCurrentStatusHandler OnExitCurrentStatus;
    MovingCoroutineEndHandler OnMovingCoroutineEnd;
    ChangeToSwimHandler OnChangeToSwim;

    // ---- properties ----
    float Speed() const { return _speed; }
    void SetSpeed(float v) { _speed = v; }
    float RushSpeed() const { return _rushSpeed; }
    void SetRushSpeed(float v) { _rushSpeed = v; }
    bool MoveToHitGround() const { return _moveToHitGround; }
    void SetMoveToHitGround(bool v) { _moveToHitGround = v; }
    float RotationSpeedRate() const { return _rorationSpeedRate; }
    void SetRotationSpeedRate(float v) { _rorationSpeedRate = v; }
    float MoveStatusSpeed() const { return _moveStatusSpeed; }
    void SetMoveStatusSpeed(float v) { _moveStatusSpeed = v; }
    float MoveToYSpeed() const { return _moveToYSpeed; }
    // Writing 0 makes later vertical plans linear (the immediate flag); any other value clears it.
    void SetMoveToYSpeed(float v) {
        _moveToYSpeed = v;
        _moveYImmediate = v == 0.0f;
    }
    float MoveToSpeed() const { return _moveToSpeed; }
    void SetMoveToSpeed(float v) { _moveToSpeed = v; }
    float StopDistance() const { return _stopDistance; }
    void SetStopDistance(float v) { _stopDistance = v; }
    int Status() const { return _status; }
    const std::string& Action() const { return _action; }
    // Writes the action without an event and without touching the status.
    void SetAction(std::string action) { _action = std::move(action); }
    bool EnableAutoPathing() const { return _enableAutoPathing; }
    void SetEnableAutoPathing(bool v) { _enableAutoPathing = v; }
    bool EnableDebugLine() const { return _enableDebugLine; }
    void SetEnableDebugLine(bool v) { _enableDebugLine = v; }
    bool IsMovingToPoint() const { return _isMovingToPoint; }
    void SetIsMovingToPoint(bool v) { _isMovingToPoint = v; }
    bool IsAutoPathing() const { return _isAutoPathing; }
    float AutoPathingJumpUpSpeed() const { return _autoPathingJumpUpSpeed; }
    void SetAutoPathingJumpUpSpeed(float v) { _autoPathingJumpUpSpeed = v; }
    float StepHeight() const { return _stepHeight; }
    void SetStepHeight(float v) { _stepHeight = v; }
    bool MoveWithLine() const { return _moveWithLine; }
    void SetMoveWithLine(bool v) { _moveWithLine = v; }
    bool FaceToTarget() const { return _faceToTarget; }
    void SetFaceToTarget(bool v) { _faceToTarget = v; }
    float MoveToMaxSpeedOffset() const { return _moveToMaxSpeedOffset; }
    void SetMoveToMaxSpeedOffset(float v) { _moveToMaxSpeedOffset = v; }
    float MaxArcPathOffset() const { return _maxArcPathOffset; }
    void SetMaxArcPathOffset(float v) { _maxArcPathOffset = v; }
    float MoveTime() const { return _moveTime; }
    void SetMoveTime(float v) { _moveTime = v; }
    float MoveToAcc() const { return _moveToAcc; }
    void SetMoveToAcc(float v) { _moveToAcc = v; }
    float WaterHeight() const { return _waterHeight; }
    void SetWaterHeight(float v) { _waterHeight = v; }
    float MaxDeltaY() const { return _maxDeltaY; }
    void SetMaxDeltaY(float v) { _maxDeltaY = v; }
    float NeedJumpDistance() const { return _needJumpDistance; }
    void SetNeedJumpDistance(float v) { _needJumpDistance = v; }

    // ---- status machine ----
    // Applies a change: oldStatus gets the current status (unless it holds None), then status and
    // action are set and OnStatusChanged is raised with the same record.
    virtual void SetMoveStatus(const MovingStatusChangeDataPtr& data);
    // With OnExitCurrentStatus set, hands the decision to it; otherwise RideRun goes to Run and
    // every other status to Idle.
    virtual void ExitCurrentStatus(bool isFromServer = false, bool ignorePosition = false);
    static bool IsChangePositionStatus(int status);
    static bool IsNonInterruptStatus(int status);

    // ---- queries ----
    // A navigation path from the character to targetPosition on GetWalkableMask()'s areas.
    virtual bool CalculatePath(const engine::Vector3& targetPosition, engine::NavMeshPath& path);
    // Navigation-mesh ray casts over all areas; true when the ray stopped before destination.
    virtual bool Raycast(const engine::Vector3& destination, engine::NavMeshHit& hit);
    virtual bool Raycast(const engine::Vector3& source, const engine::Vector3& destination, engine::NavMeshHit& hit);
    // Ground test: a ray from radius above orginal straight down, 2 * radius (+ extra) long.
    virtual bool HitGround(const engine::Vector3& orginal, engine::RaycastHit& hit, float radius);
    virtual bool HitGround(const engine::Vector3& orginal, engine::RaycastHit& hit, float radius, float extraDistance);
    // The nearest navigation point within maxDistance, moved onto the ground when isHitGround.
    virtual bool GetClosestPoint(const engine::Vector3& sourcePosition, engine::NavMeshHit& hit,
                                 float maxDistance = 2.0f, bool isHitGround = false,
                                 int areaMask = engine::NavMesh::AllAreas);
    // Snaps the character onto the navigation mesh (within 20) when it can.
    void FirstCheckPosition();

    // ---- water ----
    void AddPool(const engine::Vector3& position, float weight, float height, float sinValue, float cosValue);
    void ClearPool();
    const std::vector<Pool>& pools() const { return _pools; }

    // ---- moving routines ----
    void StopMovingCoroutine();
    // Places a character standing off the mesh back onto walkable ground by a short straight move;
    // false when no candidate point is reachable (nothing moves).
    virtual bool LandingToWalkablePosition(float time);

    // Auto-pathing: walks a path to destination; false when disabled or no path exists.
    virtual bool AutoPathing(const engine::Vector3& destination, float startRushDistance, float endRushDistance);
    virtual void StopPathing(bool changeStatus);
    void ResetRushDistance();
    void StopCheckRush() { hasRush = false; }
    virtual bool AutoPathingWithFly(const engine::Vector3& destination, PlayerController* playerController);
    virtual bool AutoPathingWithLine(float distance, float time);

    // Server-driven move to a point (see the move routine).
    virtual void MoveToPoint(const engine::Vector3& target, float direction, float time, float predictTime,
                             float usedTime);
    void PauseMoveToPoint();
    void ResumeMoveToPoint(bool resetStatus);
    bool GetPauseMoveToPoint() const { return _pauseMoveToPoint; }
    void SetPauseMoveToPoint(bool pause) { _pauseMoveToPoint = pause; }

    // Straight moves, line jumps and jump-downs.
    virtual void MoveToWithLine(const engine::Vector3& target, float time, bool faceToTarget);
    virtual void JumpWithLine(float distance, float time);
    virtual engine::Vector3 GetJumpWithLinePosition(const engine::Vector3& source, const engine::Vector3& target,
                                                    float time, bool isOnNavMesh);
    virtual void JumpDownToPoint(const engine::Vector3& target, float upSpeed, const std::string& action);

    // The segments of the current move to a point (for inspection).
    int smoothPathCount() const { return _smoothPathCount; }
    const PathData& smoothPath(int i) const { return *_smoothPath[i]; }
    // Builds the path of a move to a point from the current position and heading, as the move
    // routine would (sets the speeds it returns); for inspection and planning.
    bool PlanMoveToPoint(const engine::Vector3& target, float direction, float time, float& xzSpeed, float& yAcc);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  protected:
    virtual void Init();
    virtual int GetWalkableMask() { return 9; }

    // Routines (the moving routine is one of these at a time).
    virtual engine::Routine MoveToWithLineCo(engine::Vector3 target, float time);
    virtual engine::Routine LandingToPointCo(engine::Vector3 target, float time);
    virtual engine::Routine ChangeStatusCo(float direction, MovingStatusChangeDataPtr newStatus, float time);
    virtual engine::Routine MoveToPointCo(engine::Vector3 target, float direction, float time, float predictTime,
                                          float leftTime);
    virtual engine::Routine JumpDownToPointCo(engine::Vector3 target, float upSpeed, std::string action);
    engine::Routine AutoPathingCo(std::shared_ptr<engine::NavMeshPath> path, float startRushDistance,
                                  float endRushDistance);
    engine::Routine AutoPathingWithFlyCo(engine::Vector3 destination, engine::Ref<PlayerController> player);
    engine::Routine PathingLineCo(engine::Vector3 destination, float time);
    engine::Routine JumpWithLineCo(float distance, float speed);

    // Position setters.
    virtual void SetMoveToPosition(const engine::Vector3& pos);
    virtual void SetStepPosition(const engine::Vector3& pos);
    virtual void SetStepPosition(const engine::Vector3& pos, bool checkWater);
    virtual void SetSwimPosition(const engine::Vector3& pos);

    // Auto-path jumps.
    bool CheckNeedJump(const engine::Vector3& start, const engine::Vector3& end);
    virtual void CalcAutoPathingJumpPara(const engine::Vector3& beginToEnd, float y);
    virtual void SetJumpPosition(const engine::Vector3& pos, float time);

    // Starts routine as the moving routine (after stopping the running one).
    void StartMoving(engine::Routine routine);
    static void TweenRotateForward(engine::Transform* transform, const engine::Quaternion& toRotation,
                                   float rotateSpeed);

    // Settings and state (names as the scripts and the derived class know them).
    float _speed = 8;
    float _rushSpeed = 0;
    bool _moveToHitGround = false;
    float _rorationSpeedRate = 7;
    float _moveStatusSpeed = 0;
    float _moveToYSpeed = 0;
    float _moveToSpeed = 8;
    float _stopDistance = 0;
    bool _enableAutoPathing = true;
    bool _enableDebugLine = false;
    bool _isMovingToPoint = false;
    bool _isAutoPathing = false;
    float _autoPathingJumpUpSpeed = 0;
    float _stepHeight = 1.5f;
    bool _moveWithLine = true;
    bool _faceToTarget = true;
    float _moveToMaxSpeedOffset = 0;
    float _maxArcPathOffset = 2;
    float _moveTime = 0;
    float _moveToAcc = 5;
    float _waterHeight = 0.8f;
    float _maxDeltaY = 11;
    float _needJumpDistance = 2;

    const float _hitGroundDistance = 2;
    const float _precision = 0.01f;
    const int _blockMask;
    const std::string _rushAction = "rush";
    const float _radius = 0.5f;
    const float extraDistance = 3;

    int _status = MovingStatus::Idle;
    std::string _action = "none";
    MovingStatusChangeDataPtr _currentMovingStatusData;

    engine::Vector3 _nextPos, _xzForward, _forward;
    engine::NavMeshHit _hit;
    std::shared_ptr<engine::NavMeshPath> _path;
    engine::NavMeshPath _checkPath;  // CheckNeedJump's own path, so the route's path stays intact
    engine::RaycastHit _raycastHit;

    // Jump arc.
    float _upTime = 0, _totalTime = 0, _acc = 0, _ySpeed = 0, _yPosition = 0;
    // Rush window of the current route.
    float totalDistance = 0, totalEndDistance = 0, startDistance = 0;
    bool hasRush = false;

    // Moves to a point.
    std::array<std::unique_ptr<PathData>, 3> _smoothPath;
    int _smoothPathCount = 0;
    bool _pauseMoveToPoint = false;
    bool _moveYImmediate = false;

    // Water.
    std::vector<Pool> _pools;
    bool _isInWaterArea = false;
    float _currentWaterHeight = 0;

    engine::RoutineHandle _movingCoroutine;
    bool _hasMovingCoroutine = false;
    // One ticket per moving routine run: stopping or replacing the routine moves the serial on.
    // StartMoving leaves the new run's ticket in _movingTicket, where the routine's first step
    // takes it.
    engine::RunSerial _movingSerial;
    engine::RunSerial::Ticket _movingTicket = 0;

  private:
    bool CheckIsInWaterArea();
    bool CheckIsInWater();
    bool GroundPoint(const engine::Vector3& pos, engine::Vector3& ground);
    void ClampedGroundPlace(const engine::Vector3& g, float baseY);
    // Path builder of moves to a point.
    void GetLinePath(const engine::Vector3& target, float time, bool isTowardEnd, float& xzSpeed, float& yAcc);
    bool GetArcPath(const engine::Vector3& target, float time, float direction, float& xzSpeed, float& yAcc);
    void AddSmoothPath(const engine::Vector3& center, const engine::Vector3& radius, bool isLine,
                       bool isTowardEnd = true, float angle = 0);
    float GetSmoothPathDistance() const;
    float GetMoveToPointYAcc(float time, float startY, float endY);
    static void IntersectionPoint(const engine::Vector3& a, const engine::Vector3& b, const engine::Vector3& c,
                                  const engine::Vector3& d, engine::Vector3& intersection);
    bool _jumpStraight = false;  // the arc could not be formed: the jump moves straight to its corner
};

}  // namespace QM
