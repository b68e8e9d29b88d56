#pragma once
// PlayerController: the local player's motor, beside the player's MoveControllerWithAgent. It
// turns the input hub's joystick events into motion relative to the camera heading: turning at a
// limited rate, advancing along the facing, following the ground with casts (or walking on the
// navigation mesh), drops, rushes, staged jumps, swimming, and position notices for the scripts.
//
// Contract (main thread only):
//  1. The motor keeps no status: it reads the move controller's status every frame and changes it
//     only through SetMoveStatus (a default record with the new status) or ExitCurrentStatus.
//  2. Joystick input gathered between frames is summed and consumed by the next frame.
//  3. Per running frame: one line cast and one ray cast (ground following); the standing settle
//     casts only until it reaches the ground. All probes reuse one hit record; nothing allocates
//     except the change records on status changes.
//  4. Without a move controller on its object the motor does nothing (it logs once when started).
//  5. Every event and status change is a call out: its listeners may destroy the player (or
//     only its move controller) or re-enter the motor. The frame's steps report whether the
//     motor lived through them and stop at once when it did not; without its move controller the
//     rest of the frame does nothing.
//  6. Events are raised only when set. Below JumpMinHeight the jump, landing and drop steps raise
//     OnDropToEdge every frame until the status or position changes; with no handler set, the
//     jump step lets the player fall instead of holding it in the air.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui_event.h"

namespace QM {

class MoveControllerWithAgent;
class HeroInputController;

// The 43 jump values: four stages of an up speed and three phases (acceleration, speed, time),
// then the values of the open-ended falling phase.
struct JumpParameters {
    static constexpr int kCount = 43;
    float values[kCount] = {};
    float downSpeed() const { return values[40]; }
    float downAccelerate() const { return values[41]; }
    float downMinSpeed() const { return values[42]; }
    // Stage 1 to 4, phase 1 to 3; 0 for anything else.
    float GetUpSpeed(int stage) const;
    float GetAccelerate(int stage, int phase) const;
    float GetSpeed(int stage, int phase) const;
    float GetTime(int stage, int phase) const;
};

class PlayerController : public engine::Component {
  public:
    struct Pool {
        engine::Vector3 position;  // x, z: centre; y: water surface height
        float weight = 0;          // half extent along the area's own x
        float height = 0;          // half extent along the area's own z
        float sinValue = 0;
        float cosValue = 1;
    };
    using DropToEdgeHandler = std::function<void(engine::Vector3 position)>;
    using PositionChangedHandler =
        std::function<void(engine::Vector3 newPos, engine::Vector3 oldPos, float direction, float during)>;
    using ChangeToSwimHandler = std::function<void(float currentWaterHeight)>;
    using StartRushHandler = std::function<void()>;

    DropToEdgeHandler OnDropToEdge;
    PositionChangedHandler OnPositionChanged;
    ChangeToSwimHandler OnChangeToSwim;
    StartRushHandler OnStartRush;

    // ---- properties ----
    float RunSpeed() const { return _runSpeed; }
    void SetRunSpeed(float v) { _runSpeed = v; }
    float JumpSpeed() const { return _jumpSpeed; }
    void SetJumpSpeed(float v) { _jumpSpeed = v; }
    float JumpUpSpeed() const { return _jumpUpSpeed; }
    void SetJumpUpSpeed(float v) { _jumpUpSpeed = v; }
    float JumpAccelerate() const { return _jumpAccelerate; }
    void SetJumpAccelerate(float v) { _jumpAccelerate = v; }
    float RideTurnAngle() const { return _rideTurnAngle; }
    void SetRideTurnAngle(float v) { _rideTurnAngle = v; }
    float RunTurnAngle() const { return _runTurnAngle; }
    void SetRunTurnAngle(float v) { _runTurnAngle = v; }
    float JumpTurnAngle() const { return _jumpTurnAngle; }
    void SetJumpTurnAngle(float v) { _jumpTurnAngle = v; }
    float SwimSpeed() const { return _swimSpeed; }
    void SetSwimSpeed(float v) { _swimSpeed = v; }
    float RushSpeed() const { return _rushSpeed; }
    void SetRushSpeed(float v) { _rushSpeed = v; }
    float MaxDeltaY() const { return _maxDeltaY; }
    void SetMaxDeltaY(float v) { _maxDeltaY = v; }
    int JumpStage() const { return _jumpStage; }
    float StartRushDistance() const { return _startRushDistance; }
    void SetStartRushDistance(float v) { _startRushDistance = v; }
    // Keeps x and z, forces y to 0.
    void SetCameraForward(engine::Vector3 v);
    engine::Vector3 cameraForward() const { return _cameraForward; }
    bool NeedHitGround() const { return _needHitGround; }
    void SetNeedHitGround(bool v) { _needHitGround = v; }
    bool IsJoystickMoving() const { return _isJoystickMoving; }
    float PositionChangedNoticeDuring() const { return _noticeDuring; }
    void SetPositionChangedNoticeDuring(float v) { _noticeDuring = v; }
    bool HasNextJump() const { return _hasNextJump; }
    void SetHasNextJump(bool v) { _hasNextJump = v; }
    float JumpMinHeight() const { return _jumpMinHeight; }
    void SetJumpMinHeight(float v) { _jumpMinHeight = v; }
    bool EnableJump() const { return _enableJump; }
    void SetEnableJump(bool v) { _enableJump = v; }
    float WaterHeight() const { return _waterHeight; }
    void SetWaterHeight(float v) { _waterHeight = v; }
    engine::Vector3 Center() const { return _center; }
    void SetCenter(engine::Vector3 v) { _center = v; }
    float Radius() const { return _radius; }
    void SetRadius(float v) { _radius = v; }
    float Height() const { return _height; }
    void SetHeight(float v) { _height = v; }
    float RideHeight() const { return _rideHeight; }
    void SetRideHeight(float v) { _rideHeight = v; }
    float RunJumpMinHeight() const { return _runJumpMinHeight; }
    void SetRunJumpMinHeight(float v) { _runJumpMinHeight = v; }
    float RunDownSpeed() const { return _runDownSpeed; }
    void SetRunDownSpeed(float v) { _runDownSpeed = v; }
    float RunUpSpeed() const { return _runUpSpeed; }
    void SetRunUpSpeed(float v) { _runUpSpeed = v; }
    float JumpDownSpeed() const { return _jumpDownSpeed; }
    void SetJumpDownSpeed(float v) { _jumpDownSpeed = v; }
    bool PoolCheckEnable() const { return _poolCheckEnable; }
    void SetPoolCheckEnable(bool v) { _poolCheckEnable = v; }

    // ---- operations ----
    float GetLastUploadDuring();
    void ResetRushDistance() { _deltaRun = 0; }
    void MoveToInstant(const engine::Vector3& pos);
    void SetJumpParameters(const float (&values)[JumpParameters::kCount]);
    const JumpParameters& jumpParameters() const { return _jumpParameters; }
    bool StartJump();
    // Ends the jump with a vertical landing of a whole number of frames; the landing time.
    virtual float StopJump();
    void ResetJump() {
        _jumpCurUpSpeed = 0;
        _jumpStage = 0;
    }
    float GetJumpUpSpeed() const { return _jumpParameters.GetUpSpeed(_jumpStage); }
    bool CheckJumpDown(float range);
    void ClearPool() { pools.clear(); }
    void AddPool(engine::Vector3 position, float weight, float height, float sinValue, float cosValue) {
        pools.push_back(Pool{position, weight, height, sinValue, cosValue});
    }
    void FirstCheckWater() { CheckIsInWater(); }
    bool isInWaterArea() const { return _isInWaterArea; }
    float currentWaterHeight() const { return _currentWaterHeight; }

    std::vector<Pool> pools;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void OnJoystickMoveStart();
    void OnJoystickMove(engine::Vector2 v);
    void OnJoystickMoveEnd();
    int Status() const;
    // The steps below that can call out return false when the motor did not live through it.
    bool SetStatus(int status);
    void UpdateRotation();
    bool UpdateRun();
    engine::Vector3 GetRunPosition(const engine::Vector3& target, float& groundOffset);
    void UpdateHitGround();
    void UpdatePosition();
    bool UpdateJump();
    bool UpdateVerticalDown();
    bool UpdateRunJumpDown();
    float GetVerticalPosition(const engine::Vector3& from);
    bool DropToEdge(const engine::Vector3& p);
    bool CheckIsInWaterArea();
    bool CheckIsInWater();
    bool CheckSwim();
    bool UpdateSwim();
    bool GetSwimPosition(const engine::Vector3& target, engine::Vector3& result);
    void AddMoveTime(float dt);
    engine::Vector3 Pos() const;
    void Place(const engine::Vector3& p);
    engine::Vector3 Facing() const;

    float _runSpeed = 0;
    float _turnAngle = 0;
    float _jumpSpeed = 10;
    float _jumpUpSpeed = 10;
    float _jumpCurUpSpeed = 0;
    float _jumpAccelerate = 0;
    float _rideTurnAngle = 180;
    float _runTurnAngle = 180;
    float _jumpTurnAngle = 180;
    float _actionLeftTime = 0;
    float _swimSpeed = 5;
    float _rushSpeed = 0;
    float _deltaRun = 0;
    float _maxDeltaY = 11;
    float _precision = 0.01f;
    std::string _rushAction = "rush";
    int _jumpStage = 0;
    int _jumpPhase = 0;
    float _startRushDistance = 0;
    JumpParameters _jumpParameters;
    engine::RaycastHit _raycastHit;
    engine::Vector3 _cameraForward{0, 0, 1};
    engine::Vector3 _lastPos;
    engine::Vector3 _delta;
    engine::Vector3 _deltaMove;
    engine::Vector3 _navMovement;
    engine::Ref<MoveControllerWithAgent> _moveController;
    engine::Ref<HeroInputController> _heroController;
    engine::Vector2 _moveDelta;
    bool _needHitGround = false;
    bool _isJoystickMoving = false;
    float _noticeDuring = 0.5f;
    bool _hasNextJump = false;
    float _minPositionDistance = 0.01f;
    int _blockMask = 0x9800;
    float _jumpMinHeight = 0;
    bool _enableJump = false;
    float _waterCheckLength = 4;
    float _waterHeight = 0.8f;
    engine::Vector3 _swimPosition;
    bool _isInWaterArea = false;
    float _currentWaterHeight = 0;
    engine::Vector3 _center{0, 1, 0};
    float _waterGroundCheckHeight = 0.4f;
    float _waterGroundCheckLength = 0.01f;
    float _radius = 0.5f;
    float _height = 2;
    float _rideHeight = 2;
    float _runJumpMinHeight = 5;
    float _runDownSpeed = 6;
    float _runUpSpeed = 30;
    float _jumpDownSpeed = 30;
    float _jumpDownRealSpeed = 30;
    float _leftDownDistance = 0;
    bool _poolCheckEnable = true;
    engine::UIEvent<>::ListenerId _startId = 0, _moveId = 0, _endId = 0;
};

}  // namespace QM
