#pragma once
// Head turning on a character model: turns the first bone of skeletonList towards a target (in
// practice a camera) on top of the animation, and leans it into turns while the character runs.
// It acts only while the animator of `person` plays an idle-like state or "run", late in every
// frame, after the animation has posed the skeleton. On the character-viewing screens (a camera
// named "CharCamera" or "rt_camera") it starts following that camera by itself one second after
// it first sees it; elsewhere the scripts start and stop it.
// Main thread only.

#include <cstdint>
#include <vector>

#include "engine/anim/animation_curve.h"
#include "engine/anim/animator.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"

namespace QM {

class HeadFollow final : public engine::Component {
  public:
    enum class AnimatorState : std::int32_t { Idle = 0, Run = 1, Other = 2 };

    engine::Ref<engine::Transform> person;
    std::vector<engine::Ref<engine::GameObject>> skeletonList;
    float angleSensitivity = 2;
    float turnHeadLeft = 75, turnHeadRight = 75;
    float raiseHead = 60, bowHead = 30;
    float rotationSpeedLR = 100, rotationSpeedUD = 50;
    float headScaleLeftRight = 1, headScaleHighDown = 0.4f, waistRatio = 1;
    engine::AnimationCurve rotationCurve;
    float angleIgnoreUp = 0, angleIgnoreLow = -10;
    bool needAngleIgnore = true;
    float stopTime = 2;
    float angleOffset = 0;
    engine::Ref<engine::Camera> camera;
    float runStartAngle = 20;
    float runEndAngle = 0;
    float runMaxAngle = 60;
    float runAngleRadio = 3;
    float runAngleSpeed = 100;
    float runAngleStopBaseTime = 0.1f;
    float runAngleStopSpeed = 400;
    engine::AnimatorStateInfo animatorStateInfo;
    engine::Vector3 dir2{};

    void Start() override;
    void Update() override;
    void LateUpdate() override;

    void InitQuaternion();
    void Follow(engine::Transform* target);
    void Stop();
    void StartFollow(engine::Transform* target);
    void StartFollow();

    // The followed target as the scripts see the field: written alone it changes only the target.
    engine::Transform* target() const { return _target.get(); }
    void SetTarget(engine::Transform* t) { _target = t; }
    // The animator whose state chooses the idle or the running turn (found at start).
    engine::Animator* animator() const { return _animator.get(); }
    void SetAnimator(engine::Animator* a) { _animator = a; }

    // Working state the scripts and tests read.
    AnimatorState animatorState() const { return _animatorState; }
    float currentAngleLR() const { return _currentAngleLR; }
    float currentAngleUD() const { return _currentAngleUD; }
    float turnHeadAngle() const { return _turnHeadAngle; }
    float lookUpAngle() const { return _lookUpAngle; }
    float baseAngleLR() const { return _baseAngleLR; }
    bool isRunning() const { return _isRunning; }
    bool isStop() const { return _isStop; }
    bool isEnd() const { return _isEnd; }
    float runAngleChange() const { return _runAngleChange; }
    float runAngleLast() const { return _runAngleLast; }
    bool runStartRotated() const { return _runStartRotated; }
    const std::vector<engine::Quaternion>& initialHeadQuaList() const { return _initialHeadQuaList; }

  private:
    // False when it returned early (the animator change then stays marked).
    bool IdleStep(float dt);
    void RunStep(float dt);
    engine::Transform* FirstBone() const;

    float _baseAngleLR = 0;
    float _turnHeadAngle = 0, _lookUpAngle = 0;
    float _currentAngleLR = 0, _currentAngleUD = 0;
    engine::Vector3 _targetPosBeforeFollow{}, _transformSelfBefore{};
    bool _isRunning = true, _isChange = true, _isStop = true, _isEnd = true, _isIdle = false;
    engine::Ref<engine::Animator> _animator;
    AnimatorState _animatorState = AnimatorState::Idle;
    bool _animatorChanged = false;
    engine::Ref<engine::Transform> _target;
    float _startFollowTime = 1;
    bool _firstStartFollow = false;
    float _runAngleStopTime = 0;
    float _runAngle = 0;
    float _runAngleChange = 0;
    float _runAngleLast = 0;
    bool _runStartRotated = false;
    std::vector<engine::Quaternion> _initialHeadQuaList, _currentHeadQuaList, _headQuaBeforeChangeList,
        _finalHeadQuaList;
};

}  // namespace QM
