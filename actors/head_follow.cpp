/*
 * Turns the first bone of a skeleton towards a target while the character idles and tilts it into
 * turns while it runs. The follow and stop calls only set the target and a few flags; LateUpdate
 * reads the animator state, notices changes of state and passes the frame to IdleStep or RunStep.
 * Both steps keep their own smoothed angles and add them to the bone's current rotation, so they
 * rely on the animation posing the bone afresh before each LateUpdate. After a stop, the idle step
 * first eases the head back and then goes quiet until the next StartFollow.
 */
#include "actors/head_follow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/core/transform.h"
#include "engine/loop/time.h"

namespace QM {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

constexpr std::string_view kIdleStates[] = {"idle",     "c01_idle", "c05_idle", "c06_idle",
                                            "loading2", "loading3", "char",     "swim_idle"};
constexpr std::string_view kRunState = "run";

bool IsIdleLike(const engine::AnimatorStateInfo& s) {
    for (auto n : kIdleStates)
        if (s.IsName(n)) return true;
    return false;
}

// The result lies in -180 to 180 with both ends kept: 370 becomes 10, -358 becomes 2.
float Wrap180(float a) {
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

// Turns t about its own local axis.
void RotateSelf(Transform* t, const Vector3& axis, float degrees) {
    t->SetLocalRotation(t->localRotation() * Quaternion::AngleAxis(degrees, axis));
}

}  // namespace

Transform* HeadFollow::FirstBone() const {
    if (skeletonList.empty()) return nullptr;
    engine::GameObject* g = skeletonList.front().get();
    return g ? g->transform() : nullptr;
}

void HeadFollow::Start() {
    if (!person) person = transform();
    _animator = person->GetComponent<engine::Animator>();
    InitQuaternion();
}

// Also runs at every change into idle or run, hence the clearing. A missing bone gets the
// identity, so the four lists keep the same indexes as skeletonList.
void HeadFollow::InitQuaternion() {
    _initialHeadQuaList.clear();
    _currentHeadQuaList.clear();
    _headQuaBeforeChangeList.clear();
    _finalHeadQuaList.clear();
    for (const auto& bone : skeletonList) {
        const Quaternion q = bone ? bone->transform()->localRotation() : Quaternion::identity();
        _initialHeadQuaList.push_back(q);
        _currentHeadQuaList.push_back(q);
        _headQuaBeforeChangeList.push_back(q);
        _finalHeadQuaList.push_back(q);
    }
}

// A null target is ignored and leaves the current target and flags alone.
void HeadFollow::Follow(Transform* target) {
    if (!target) return;
    _isRunning = true;
    _isStop = false;
    _target = target;
}

void HeadFollow::Stop() {
    _isRunning = false;
    _isStop = true;
    _target.reset();
}

void HeadFollow::StartFollow(Transform* target) {
    if (skeletonList.empty()) return;
    // Must be tested before _isEnd is cleared below. The flag starts out true, so the first start
    // captures the pose too.
    if (_isEnd) InitQuaternion();
    _isStop = false;
    _isEnd = false;
    // Uses the state copied by the last LateUpdate. Other idle-like states, such as "loading2",
    // leave _animatorState alone here, and LateUpdate sorts them out.
    if (animatorStateInfo.IsName("idle") || animatorStateInfo.IsName("swim_idle")) {
        _animatorState = AnimatorState::Idle;
    } else if (animatorStateInfo.IsName(kRunState)) {
        _animatorState = AnimatorState::Run;
    }
    Follow(target);
}

void HeadFollow::StartFollow() {
    engine::Camera* cam = camera.get();
    StartFollow(cam ? cam->transform() : nullptr);
}

// Makes one automatic start at most. With no camera it keeps waiting, but a camera of another name
// uses up the chance at once.
void HeadFollow::Update() {
    if (_firstStartFollow) return;
    engine::Camera* cam = camera.get();
    if (!cam) return;
    const std::string& name = cam->gameObject()->name();
    if (name == "CharCamera" || name == "rt_camera") {
        _startFollowTime -= engine::Time::deltaTime();
        if (_startFollowTime < 0) {
            StartFollow();
            _firstStartFollow = true;
        }
    } else {
        _firstStartFollow = true;
    }
}

void HeadFollow::LateUpdate() {
    if (skeletonList.empty() || !FirstBone()) return;
    const float dt = engine::Time::deltaTime();
    static const engine::AnimatorStateInfo kNone{};
    const engine::AnimatorStateInfo& state = _animator ? _animator->GetCurrentAnimatorStateInfo(0) : kNone;
    animatorStateInfo.name.assign(state.name);
    animatorStateInfo.time = state.time;
    _isIdle = IsIdleLike(state);
    const bool run = state.IsName(kRunState);
    if (_isIdle && _animatorState != AnimatorState::Idle) {
        InitQuaternion();
        _animatorState = AnimatorState::Idle;
        _animatorChanged = true;
        // An early return keeps _animatorChanged set, so the first idle step that runs through
        // still starts from zero angles.
        if (!IdleStep(dt)) return;
    } else if (run && _animatorState != AnimatorState::Run) {
        InitQuaternion();
        // Taking the current yaw as the baseline makes the first running step see no turn;
        // otherwise all turning done since the last run would count as one frame's change.
        _runAngle = transform()->eulerAngles().y;
        _animatorState = AnimatorState::Run;
        _animatorChanged = true;
        RunStep(dt);
    } else if (!_isIdle && !run) {
        _animatorState = AnimatorState::Other;
    } else if (_animatorState == AnimatorState::Idle) {
        if (!IdleStep(dt)) return;
    } else {
        RunStep(dt);
    }
    _animatorChanged = false;
}

bool HeadFollow::IdleStep(float dt) {
    Transform* bone = FirstBone();
    if (_animatorChanged) _currentAngleLR = _currentAngleUD = 0;
    if (_isStop) {
        if (_isEnd) return false;
        // Only an exact zero is below the smallest denormal, so the end comes once the yaw has
        // fully returned.
        if (std::fabs(_currentAngleLR) < std::numeric_limits<float>::denorm_min()) {
            _isEnd = true;
            return false;
        }
    }
    const Vector3 bonePos = bone->position();
    Transform* target = _target.get();
    if (!target) {
        _isRunning = false;
        _isChange = false;
    } else {
        if (bonePos != _transformSelfBefore) {
            _isChange = true;
            _transformSelfBefore = bonePos;
        }
        const Vector3 targetPos = target->position();
        // The reference position is renewed only when this fires, so slow drift adds up: with a
        // sensitivity of 2, steps of 0.5 degrees trigger on the fifth.
        if (Vector3::Angle(_targetPosBeforeFollow - bonePos, targetPos - bonePos) > angleSensitivity) {
            _isChange = true;
            _targetPosBeforeFollow = targetPos;
        }
    }

    if (!_isRunning) {
        _turnHeadAngle = 0;
        _lookUpAngle = angleOffset;
    } else if (_isChange) {
        // A lambda, so that its early return skips only the rest of the aiming and the smoothing
        // below still runs.
        [&] {
            _baseAngleLR = 0;
            if (skeletonList.size() >= 2 && skeletonList[1]) {
                _baseAngleLR = Wrap180(bone->localEulerAngles().x + skeletonList[1]->transform()->localEulerAngles().x);
            }
            const Vector3 d = (target->position() - bonePos).normalized();
            dir2 = Vector3(d.x, 0, d.z).normalized();
            const Transform* root = person ? person.get() : transform();  // a destroyed person reads as none
            const Vector3 forward = root->forward();
            const float angle = Vector3::Angle(forward, dir2);
            _turnHeadAngle = angle;
            // Angle is unsigned, so the cross product supplies the side. Within 1 degree of
            // straight behind the sign stays positive, which keeps the head from flipping sides.
            if (std::fabs(angle - 180) > 1 && Vector3::Cross(dir2, forward).y < 0) _turnHeadAngle = -angle;
            if (_animatorChanged) return;
            if (_turnHeadAngle < 0) {
                // The neck's own bend shifts both limits: with 75 each way and a base of 10, the
                // yaw may run from -85 to 65.
                _turnHeadAngle = std::max(_turnHeadAngle, -turnHeadLeft - _baseAngleLR);
            } else if (_turnHeadAngle > 0) {
                _turnHeadAngle = std::min(_turnHeadAngle, turnHeadRight - _baseAngleLR);
            }
            float pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * 57.29578f;
            pitch = std::clamp(pitch, -bowHead, raiseHead) + angleOffset;
            // Closes the ignored band without a jump. With limits 0 and -10, a pitch of -5 becomes
            // 0 and -25 becomes -15.
            if (needAngleIgnore && pitch < angleIgnoreUp) {
                pitch = pitch < angleIgnoreLow ? pitch + (angleIgnoreUp - angleIgnoreLow) : angleIgnoreUp;
            }
            _lookUpAngle = pitch;
        }();
    }

    if (_isRunning || !_isChange) {
        // Speed falls near the goal. With limits of 75 each, 75 degrees to go gives t = 0.5 and a
        // factor of 1.25; at the goal it is 0.5.
        const float tLR = 1 - std::fabs((_currentAngleLR - _turnHeadAngle) / (turnHeadLeft + turnHeadRight));
        const float tUD = 1 - std::fabs((_currentAngleUD - _lookUpAngle) / (bowHead + raiseHead));
        if (rotationCurve.length() > 0) {
            // Evaluated as the turning always did; the values do not shape the speed.
            (void)rotationCurve.Evaluate(tLR);
            (void)rotationCurve.Evaluate(tUD);
        }
        _currentAngleLR =
            engine::Mathf::MoveTowards(_currentAngleLR, _turnHeadAngle, dt * (1.5f - tLR * tLR) * rotationSpeedLR);
        _currentAngleUD =
            engine::Mathf::MoveTowards(_currentAngleUD, _lookUpAngle, dt * (1.5f - tUD * tUD) * rotationSpeedUD);
        RotateSelf(bone, Vector3::right(), _currentAngleLR);
        RotateSelf(bone, Vector3::forward(), _currentAngleUD);
    }
    _isChange = false;
    return true;
}

// Leans by the yaw change per frame, wrapped so that 359 to 1 counts as 2. With runAngleRadio 3 a
// change of 8 gives 24, which passes a runStartAngle of 20 and starts a lean.
void HeadFollow::RunStep(float dt) {
    const float yaw = transform()->eulerAngles().y;
    const float c = Wrap180(yaw - _runAngle);
    _runAngleChange = c;
    _runAngle = yaw;
    const float a = c * runAngleRadio;
    const bool same = a * _runAngleLast >= 0;
    float target = 0;
    if (!_runStartRotated) {
        if (same) {
            target = a;
            if (std::fabs(a) > runStartAngle) {
                _runStartRotated = true;
                target = std::clamp(a, -runMaxAngle, runMaxAngle);
            }
        }
    } else if (!same) {
        // A turn the other way ends the lean first; a new one can start only on a later frame.
        _runStartRotated = false;
    } else if (std::fabs(a) >= runEndAngle) {
        _runAngleStopTime = 0;
        target = std::clamp(a, -runMaxAngle, runMaxAngle);
    } else {
        // A turn below runEndAngle holds the last lean for up to runAngleStopBaseTime before
        // letting go. With runEndAngle at 0 this branch is not reached.
        _runAngleStopTime += dt;
        if (_runAngleStopTime <= runAngleStopBaseTime) {
            target = _runAngleLast;
        } else {
            _runStartRotated = false;
        }
    }
    float lean;
    if (_runStartRotated) {
        // At a dt of 0.02 and the default speeds, the lean builds by 2 degrees a frame and falls
        // back by 8; a remainder of 8 or less jumps straight to the target.
        lean = engine::Mathf::MoveTowards(_runAngleLast, target, dt * runAngleSpeed);
    } else if (std::fabs(_runAngleLast) > dt * runAngleStopSpeed) {
        lean = engine::Mathf::MoveTowards(_runAngleLast, 0, dt * runAngleStopSpeed);
    } else {
        lean = target;
    }
    _runAngleLast = lean;
    RotateSelf(FirstBone(), Vector3::right(), -lean);
}

}  // namespace QM
