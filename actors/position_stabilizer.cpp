/*
 * Smooths a position that arrives in jumps and, separately, keeps registered transforms at the
 * positions of others. An input that finds the stabilizer not started places the position and sets
 * the velocity; later inputs only replace the target, and UpdateToTarget steps toward it. Two
 * flags steer this: haveTarget says something is left to approach, and started chooses between
 * steering by acceleration and a straight glide. Reaching the target clears haveTarget, so the
 * position then holds until another input. The sync manager shares nothing with the stabilizer and
 * works from its own list of pairs.
 */
#include "actors/position_stabilizer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/log/log.h"

namespace QM {

using engine::Vector3;

// A null parameter object is replaced by one with default values. maxSpeed_ reads the member
// param, which works only because param is declared before it in the class.
PositionStabilizer::PositionStabilizer(std::shared_ptr<PositionStabilizerParameter> p)
    : param(p ? std::move(p) : std::make_shared<PositionStabilizerParameter>()), maxSpeed_(param->maxSpeed) {}

void PositionStabilizer::InputPosition(const Vector3& pos, const Vector3& fwd, float speed) {
    // The velocity integrates every input: one NaN would stay in it for good.
    if (!Vector3::IsFinite(pos) || !Vector3::IsFinite(fwd) || !engine::Mathf::IsFinite(speed)) {
        engine::Log::Warning(
            "[PositionStabilizer] InputPosition ignored: position, forward or speed is not finite");
        return;
    }
    if (!enabled) targetPos = currentPos = pos;
    // Each stabilizer keeps the speed of its own latest input; writing it into the shared
    // parameter object would hand one character's speed to every other one sharing it.
    maxSpeed_ = speed;
    forward = fwd;
    if (started) {
        targetPos = pos;
        haveTarget = true;
        return;
    }
    currentPos = pos;
    velocity = fwd * speed;
    started = true;
}

void PositionStabilizer::ResetPosition(const Vector3& pos) {
    if (!Vector3::IsFinite(pos)) {
        engine::Log::Warning("[PositionStabilizer] ResetPosition ignored: the position is not finite");
        return;
    }
    // The old velocity may stay: without a target nothing moves, and the next input overwrites it
    // before use.
    started = false;
    haveTarget = false;
    targetPos = currentPos = pos;
}

void PositionStabilizer::SetEnable(bool v) {
    enabled = v;
    started = false;
    haveTarget = false;
    currentPos = targetPos;
}

bool PositionStabilizer::FinishTest() {
    const float len = (targetPos - currentPos).magnitude();
    // A zero distance counts as reached also when closeDistance is 0.
    if (len < param->closeDistance || len == 0.0f) {
        currentPos = targetPos;
        haveTarget = false;
        return true;
    }
    return false;
}

Vector3 PositionStabilizer::UpdateToTarget(float dt) {
    if (!enabled || !haveTarget) return currentPos;
    if (!engine::Mathf::IsFinite(dt)) {
        engine::Log::Warning("[PositionStabilizer] UpdateToTarget: the step time is not finite; no step");
        return currentPos;
    }
    // Returning here also keeps len above zero for the divisions below.
    if (FinishTest()) return currentPos;
    const Vector3 diff = targetPos - currentPos;
    const float len = diff.magnitude();
    // Reached when Stop was called with a target still pending: the rest is covered in a straight
    // line, without acceleration.
    if (!started) {
        const float speed = engine::Mathf::Clamp(velocity.magnitude(), param->minSpeed, maxSpeed_);
        // At speed 10 and dt 0.02 the step is 0.2; with 0.1 left the fraction would be 2, and the
        // cap makes it land on the target.
        const float k = std::min(speed * dt / len, 1.0f);
        currentPos = currentPos + diff * k;
        return currentPos;
    }
    const Vector3 dir = diff / len;
    const Vector3 f = Vector3::Normalize(forward);
    // t is the part of dir square to the heading. With f (0,0,1), dir (0.6,0,0.8) and len 5, t is
    // (1,0,0), so the forward factor is scaled by 4 and the tangential one by 3.
    const Vector3 t = Vector3::Normalize(dir - f * Vector3::Dot(dir, f));
    const Vector3 acc = f * (len * Vector3::Dot(f, dir) * param->forwardAcceleration) +
                        t * (len * Vector3::Dot(t, dir) * param->tangentialAcceleration);
    velocity = velocity + acc * dt;
    float speed = velocity.magnitude();
    if (speed > 0.0f) {
        const float clamped = engine::Mathf::Clamp(speed, 0.0f, std::max(maxSpeed_, 0.0f));
        velocity = velocity / speed * clamped;
        speed = clamped;
    }
    // With no speed there is nothing to step this frame (the started step would divide by it).
    if (speed > 0.0f) {
        // Time until level with the target: at speed 10 with 0.1 straight ahead it is 0.01, so a
        // dt of 0.02 is cut to half. A target behind gives a negative time, clamped to no
        // movement.
        const float along = len * Vector3::Dot(velocity / speed, dir) / speed;
        // Never further than level with the target, never backwards, never more than dt.
        const float stepTime = engine::Mathf::Clamp(along, 0.0f, std::max(dt, 0.0f));
        currentPos = currentPos + velocity * stepTime;
    }
    FinishTest();
    return currentPos;
}

void PositionSyncMgr::StartSyncPos(engine::Transform* source, engine::Transform* target) {
    if (!source || !source->alive()) {
        engine::Log::Warning("start sync object failed on source not exist");
        return;
    }
    if (!target || !target->alive()) {
        engine::Log::Warning("start sync object failed on target not exist");
        return;
    }
    // A source has one entry at most, so registering it again replaces its target.
    for (auto& e : syncObjectMap) {
        if (e.key == source) {
            e.source = engine::Ref<engine::Transform>(source);
            e.target = engine::Ref<engine::Transform>(target);
            SetEnabled(true);
            return;
        }
    }
    syncObjectMap.push_back(Entry{source, engine::Ref<engine::Transform>(source), engine::Ref<engine::Transform>(target)});
    SetEnabled(true);
}

void PositionSyncMgr::StopSyncPos(engine::Transform* source) {
    // The pointer is only compared, never dereferenced, so a source already destroyed can still be
    // removed.
    std::erase_if(syncObjectMap, [source](const Entry& e) { return e.key == source; });
    if (syncObjectMap.empty()) SetEnabled(false);
}

void PositionSyncMgr::Update() {
    for (const auto& e : syncObjectMap) {
        engine::Transform* s = e.source.get();
        engine::Transform* t = e.target.get();
        if (s && t) {
            s->SetPosition(t->position());
        } else {
            // Erasing here would invalidate the running loop, so dead entries are noted by key and
            // removed afterwards.
            invalidList.push_back(e.key);
        }
    }
    if (invalidList.empty()) return;
    const std::size_t n = invalidList.size();
    for (const void* key : invalidList) {
        std::erase_if(syncObjectMap, [key](const Entry& e) { return e.key == key; });
    }
    invalidList.clear();
    engine::Log::Warning("remove invalid position sync transform count:" + std::to_string(n));
}

}  // namespace QM
