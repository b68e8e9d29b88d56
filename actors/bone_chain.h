#pragma once
// Bone chains that swing after the body: every bone below m_Root becomes a particle integrated
// with inertia, damping, gravity and forces, pulled back towards its animated pose, pushed out of
// the listed colliders, kept at its bone length and written back into the bones late in the frame.
// It also leans the particles into turns, sways them a little while idle, and resets after large
// jumps. It runs only while the animator on its own object plays "idle" or "run".
//
// Contract (main thread only):
//  1. Particles are built when the component starts and each time the animator enters "idle" or
//     "run" after something else; parents always come before their children.
//  2. At most three fixed steps of 1 / m_UpdateRate run per frame; a frame without a whole step
//     only carries the particles along (the skip update).
//  3. The collider list is gathered once per frame; steps allocate nothing.
//  4. Frame time is the scaled frame time in every update mode (UnscaledTime included).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "actors/bone_colliders.h"
#include "engine/anim/animation_curve.h"
#include "engine/anim/animator.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace QM {

class BoneChain final : public engine::Component {
  public:
    enum class UpdateMode : std::int32_t { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };
    enum class FreezeAxis : std::int32_t { None = 0, X = 1, Y = 2, Z = 3 };

    struct Particle {
        engine::Ref<engine::Transform> m_Transform;  // none for an end particle
        bool m_HasBone = false;                       // tells a destroyed bone from an end particle
        int m_ParentIndex = -1;
        float m_Damping = 0, m_Elasticity = 0, m_Stiffness = 0, m_Inert = 0, m_Radius = 0;
        float m_BoneLength = 0;
        float m_AngleRadio = 0, m_MinDistance = 0, m_RandomForceOffset = 0;
        engine::Vector3 m_RandomForce{}, m_RandomRotation{}, m_Force{};
        bool isCollidered = false;
        engine::Vector3 m_Position{}, m_PrevPosition{}, m_EndOffset{}, m_InitLocalPosition{};
        engine::Quaternion m_InitLocalRotation = engine::Quaternion::identity();
    };

    engine::Ref<engine::Transform> m_Root;
    float m_UpdateRate = 60;
    engine::AnimatorStateInfo animatorState;
    UpdateMode m_UpdateMode = UpdateMode::Normal;
    float m_Damping = 0.1f;
    engine::AnimationCurve m_DampingDistrib;
    float m_Elasticity = 0.1f;
    engine::AnimationCurve m_ElasticityDistrib;
    float m_Stiffness = 0.1f;
    engine::AnimationCurve m_StiffnessDistrib;
    float m_Inert = 0;
    engine::AnimationCurve m_InertDistrib;
    bool enableDistanceIncrease = false;
    float distanceIncrease = 1;
    bool m_AngleEnableSymbol = false;
    float m_AngleRadio = 0.001f;
    engine::AnimationCurve m_AngleRadioDistrib;
    float m_PreAngle = 0;
    float m_AngleChange = 0;
    bool m_EnableMinDistance = false;
    float m_MinDistance = 0.00005f;
    engine::AnimationCurve m_MinDistanceDistrib;
    float m_DampingReduceRadio = 3;
    float m_Radius = 0;
    engine::AnimationCurve m_RadiusDistrib;
    float m_EndLength = 0;
    engine::Vector3 m_EndOffset{};
    engine::Vector3 m_Gravity{};
    engine::Vector3 m_Force{};
    engine::AnimationCurve m_ForceDistrib;
    bool m_HasRandomForce = false;
    engine::Vector3 m_RandomForce{};
    engine::AnimationCurve m_RandomForceDistrib;
    engine::AnimationCurve m_RandomForceTimeDistrib;
    engine::AnimationCurve m_RandomForceOffsetDistrib;
    float m_random = 1;
    float m_random2 = 1;
    float m_minRandom = 0.3f;
    float m_initRandom = 0.5f;
    float m_round = 0;
    bool m_HasEnableRandomTime = true;
    float m_EnableRandomTime = 0.1f;
    float m_enableRandomTime = 0;
    bool m_EnableRandom = false;
    bool randomTiming = false;
    std::minstd_rand random{std::minstd_rand::default_seed};
    float m_RandomForceTime = 0.1f;
    float m_randomForceTime = 0;
    bool isIdle = false;
    float normalized = 0;
    engine::Vector3 m_RandomRotate{};
    engine::AnimationCurve m_RandomRotateDistrib;
    engine::Ref<engine::Animator> _animator;
    bool _start = false;
    std::vector<engine::Ref<BoneColliderBase>> m_Colliders;
    std::vector<engine::Ref<engine::Transform>> m_Exclusions;
    FreezeAxis m_FreezeAxis = FreezeAxis::None;
    bool m_DistantDisable = false;
    engine::Ref<engine::Transform> m_ReferenceObject;
    float m_DistanceToObject = 20;
    engine::Vector3 m_LocalGravity{};
    engine::Vector3 m_ObjectMove{};
    engine::Vector3 m_ObjectPrevPosition{};
    float m_BoneTotalLength = 0;
    float m_ObjectScale = 1;
    float m_Time = 0.5f;
    float m_Weight = 1;
    bool m_DistantDisabled = false;
    engine::Vector3 randomF{};
    std::string _idle = "idle";
    std::string _run = "run";
    std::vector<Particle> m_Particles;

    void SetWeight(float w);
    float GetWeight() const { return m_Weight; }

    void Start() override;
    void OnEnable() override { ResetParticlesPosition(); }
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;

    void SetupParticles();
    void UpdateParameters();
    // One frame of simulation with frame time t (steps, then the bones written back).
    void UpdateBoneChain(float t);
    void ResetParticlesPosition();
    void InitTransforms();
    static engine::Vector3 MirrorVector(const engine::Vector3& v, const engine::Vector3& axis) {
        return v - axis * (engine::Vector3::Dot(v, axis) * 2);
    }
    // Settings as the editing tools keep them in range.
    void OnValidate();

    // Steps taken by the last UpdateBoneChain (0 for a skip update).
    int lastSteps() const { return lastSteps_; }
    // How often the collider list was gathered since the component was made.
    int colliderLookups() const { return colliderLookups_; }

  private:
    // False when a bone of the chain was destroyed since the particles were built.
    bool BonesAlive() const;
    void AppendParticles(engine::Transform* b, int parentIndex, float boneLength);
    bool HasEndSettings() const;
    bool IsExcluded(const engine::Transform* t) const;
    void GatherColliders();
    void Collide(Particle& p);
    engine::Vector3 RestPosition(const Particle& p) const;
    float RestLength(const Particle& p, const Particle& parent) const;
    engine::Vector3 PoseInParent(const Particle& p, const Particle& parent) const;
    void UpdateParticles1();
    void UpdateParticles2();
    void SkipUpdateParticles();
    void ApplyParticlesToTransforms();
    void CheckDistance();
    void UpdateSwayTiming(float t);
    void ResetSway();
    float DrawAmplitude(float other);
    bool SwayUsable();

    std::vector<BoneColliderBase*> colliders_;  // this frame's enabled colliders
    int lastSteps_ = 0;
    int colliderLookups_ = 0;
    bool swayCurveWarned_ = false;
};

}  // namespace QM
