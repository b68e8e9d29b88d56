#pragma once
// PositionStabilizer: smooths a position that arrives in jumps (other characters' positions from
// the server). The scripts feed targets with a heading and a speed and ask each frame for the
// smoothed position, which is steered toward the latest target with a velocity that accelerates
// along and across the heading and never exceeds the latest input's speed.
// PositionSyncMgr: a component that moves each registered object to another one's position every
// frame.
//
// Contract (main thread only):
//  1. The speed limit is per stabilizer: stabilizers sharing one parameter object do not take each
//     other's speed (the parameter's maxSpeed is only the limit before the first input).
//  2. A step never moves further than dt along the velocity and never backwards; a zero velocity
//     or a zero distance never yields NaN.
//  3. A disabled stabilizer follows its inputs exactly.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {
class Transform;
}

namespace QM {

struct PositionStabilizerParameter {
    float minSpeed = 10;
    float maxSpeed = 10;
    float closeDistance = 0.01f;
    float forwardAcceleration = 0;
    float tangentialAcceleration = 0;
};

class PositionStabilizer {
  public:
    explicit PositionStabilizer(std::shared_ptr<PositionStabilizerParameter> param);

    void InputPosition(const engine::Vector3& pos, const engine::Vector3& forward, float speed);
    engine::Vector3 UpdateToTarget(float dt);
    void ResetPosition(const engine::Vector3& pos);
    void Stop() { started = false; }

    bool enable() const { return enabled; }
    void SetEnable(bool v);
    bool IsStarted() const { return started; }
    engine::Vector3 targetPosition() const { return targetPos; }
    engine::Vector3 currentPosition() const { return currentPos; }
    float maxSpeed() const { return maxSpeed_; }

  private:
    bool FinishTest();

    bool enabled = true;
    bool started = false;
    bool haveTarget = false;
    engine::Vector3 targetPos;
    engine::Vector3 currentPos;
    engine::Vector3 velocity;
    engine::Vector3 forward;
    std::shared_ptr<PositionStabilizerParameter> param;
    float maxSpeed_;
};

class PositionSyncMgr : public engine::Component {
  public:
    void StartSyncPos(engine::Transform* source, engine::Transform* target);
    void StopSyncPos(engine::Transform* source);
    int count() const { return static_cast<int>(syncObjectMap.size()); }

    void Awake() override { SetEnabled(false); }
    void Update() override;

  private:
    struct Entry {
        const void* key;  // the source's identity, also once it is destroyed
        engine::Ref<engine::Transform> source;
        engine::Ref<engine::Transform> target;
    };
    std::vector<Entry> syncObjectMap;
    std::vector<const void*> invalidList;
};

}  // namespace QM
