/*
 * Makes a chain of bones trail and swing behind its object by simulating one particle per bone,
 * plus loose tips at the ends. Update or FixedUpdate puts the bones back to their stored local
 * pose, the animator may pose them, and LateUpdate then reads that pose as the rest shape, steps
 * the particles and writes them back to the bones. Particles are stored parents first, and the
 * solving and writing loops rely on that order. Simulation runs just in the two animator states
 * named by _idle and _run; entering them from another state rebuilds the particles.
 */
#include "actors/bone_chain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/render/camera.h"

namespace QM {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

// One correction is enough for inputs from -540 to 540, which covers the difference of two angles
// that each lie in 0 to 360.
float WrapAngle(float a) {
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The parent's transform with its position replaced by `origin`, applied to `local`.
Vector3 ApplyAt(const Transform* parent, const Vector3& origin, const Vector3& local) {
    return origin + parent->localToWorldMatrix().MultiplyVector(local);
}

// Stiffness: pulls pos back to within restLen x (1 - stiffness) x 2 of its rest position.
void PullTowardsRest(Vector3& pos, const Vector3& rest, float restLen, float stiffness) {
    if (stiffness <= 0) return;
    const Vector3 d = rest - pos;
    const float len = d.magnitude();
    // With restLen 1 and stiffness 0.75 the limit is 0.5, so a particle 2 away moves 1.5 towards
    // rest. Stiffness 1 gives a limit of 0 and pins it there.
    const float maxLen = restLen * (1 - stiffness) * 2;
    if (len > maxLen) pos += d * ((len - maxLen) / len);
}

// Keeps pos at restLen from its parent particle.
void KeepLength(Vector3& pos, const Vector3& parentPos, float restLen) {
    const Vector3 dd = parentPos - pos;
    const float len = dd.magnitude();
    // Works both ways: a particle too far is drawn in, one too near is pushed out. At distance 0
    // there is no direction to push along, so it stays.
    if (len > 0) pos += dd * ((len - restLen) / len);
}

}  // namespace

void BoneChain::Start() {
    SetupParticles();
    _animator = GetComponent<engine::Animator>();
}

// Dropping to 0 leaves the bones in their stored pose, since Update no longer restores them.
// Leaving 0 restarts the particles from the present bones; otherwise they would spring from where
// they stood when the simulation stopped.
void BoneChain::SetWeight(float w) {
    if (w == m_Weight) return;
    if (w == 0) {
        InitTransforms();
    } else if (m_Weight == 0) {
        ResetParticlesPosition();
    }
    m_Weight = w;
}

bool BoneChain::HasEndSettings() const {
    return m_EndLength > 0 || m_EndOffset != Vector3::zero();
}

bool BoneChain::IsExcluded(const Transform* t) const {
    for (const auto& e : m_Exclusions)
        if (e.get() == t) return true;
    return false;
}

// Captures the current local pose of the bones as the pose to restore, so the moment of the call
// matters. The total length must be cleared before AppendParticles, which only raises it, and
// UpdateParameters must come last because its curves are read by the share of that length.
void BoneChain::SetupParticles() {
    m_Particles.clear();
    Transform* root = m_Root.get();
    if (!root) return;
    m_LocalGravity = root->InverseTransformDirection(m_Gravity);
    m_ObjectScale = std::fabs(transform()->lossyScale().x);
    m_ObjectPrevPosition = transform()->position();
    m_ObjectMove = Vector3::zero();
    m_PreAngle = transform()->eulerAngles().y;
    m_BoneTotalLength = 0;
    AppendParticles(root, -1, 0);
    UpdateParameters();
    m_EnableRandom = false;
}

// Adds b and then its subtree, depth first, so a parent's index is lower than its children's. A
// null b makes a tip: a particle without a bone, placed by an offset in its parent bone's space.
void BoneChain::AppendParticles(Transform* b, int parentIndex, float boneLength) {
    Particle p;
    p.m_Transform = b;
    p.m_HasBone = b != nullptr;
    p.m_ParentIndex = parentIndex;
    if (b) {
        p.m_Position = p.m_PrevPosition = b->position();
        p.m_InitLocalPosition = b->localPosition();
        p.m_InitLocalRotation = b->localRotation();
    } else {
        Transform* q = m_Particles[static_cast<std::size_t>(parentIndex)].m_Transform.get();
        if (m_EndLength > 0) {
            if (Transform* qp = q->parent()) {
                // Mirrors the grandparent through q, which extends the last bone by its own
                // length, then scales that. With unit scale, bones at 0 and 2 and m_EndLength 0.5,
                // the mirrored point is 4, the local offset 2, and the tip lies 1 beyond q.
                p.m_EndOffset = q->InverseTransformPoint(q->position() * 2 - qp->position()) * m_EndLength;
            } else {
                p.m_EndOffset = Vector3(m_EndLength, 0, 0);
            }
        } else {
            p.m_EndOffset = q->InverseTransformPoint(transform()->TransformDirection(m_EndOffset) + q->position());
        }
        p.m_Position = p.m_PrevPosition = q->TransformPoint(p.m_EndOffset);
    }
    if (parentIndex >= 0) {
        const Transform* parentBone = m_Particles[static_cast<std::size_t>(parentIndex)].m_Transform.get();
        // boneLength is passed by value, so each branch adds up its own distance from the root,
        // while m_BoneTotalLength keeps the longest.
        boneLength += Vector3::Distance(parentBone->position(), p.m_Position);
        p.m_BoneLength = boneLength;
        m_BoneTotalLength = std::max(m_BoneTotalLength, boneLength);
    }
    // Children get an index, not a reference, because the recursion grows the vector and may move
    // its elements.
    const int index = static_cast<int>(m_Particles.size());
    m_Particles.push_back(p);
    if (!b) return;
    for (int i = 0; i < b->childCount(); ++i) {
        Transform* child = b->GetChild(i);
        if (IsExcluded(child)) {
            // An excluded child and all below it stay out of the simulation; the chain ends here
            // with a tip instead.
            if (HasEndSettings()) AppendParticles(nullptr, index, boneLength);
            continue;
        }
        AppendParticles(child, index, boneLength);
    }
    if (b->childCount() == 0 && HasEndSettings()) AppendParticles(nullptr, index, boneLength);
}

void BoneChain::UpdateParameters() {
    Transform* root = m_Root.get();
    if (!root) return;
    m_LocalGravity = root->InverseTransformDirection(m_Gravity);
    for (auto& p : m_Particles) {
        p.m_Damping = m_Damping;
        p.m_Elasticity = m_Elasticity;
        p.m_Stiffness = m_Stiffness;
        p.m_Inert = m_Inert;
        p.m_Radius = m_Radius;
        p.m_RandomForce = m_RandomForce;
        p.m_RandomRotation = m_RandomRotate;
        p.m_Force = m_Force;
        p.m_AngleRadio = m_AngleRadio;
        p.m_MinDistance = m_MinDistance;
        if (m_BoneTotalLength > 0) {
            // 0 at the root and 1 at the farthest end. A curve without keys leaves the base value
            // alone; damping 0.2 with a curve value of 0.5 becomes 0.1. Clamping follows, as a
            // curve may exceed 1.
            const float a = p.m_BoneLength / m_BoneTotalLength;
            auto scale = [a](const engine::AnimationCurve& c, auto& v) {
                if (c.length() > 0) v = v * c.Evaluate(a);
            };
            scale(m_DampingDistrib, p.m_Damping);
            scale(m_ElasticityDistrib, p.m_Elasticity);
            scale(m_StiffnessDistrib, p.m_Stiffness);
            scale(m_InertDistrib, p.m_Inert);
            scale(m_RadiusDistrib, p.m_Radius);
            scale(m_RandomForceDistrib, p.m_RandomForce);
            scale(m_RandomRotateDistrib, p.m_RandomRotation);
            scale(m_ForceDistrib, p.m_Force);
            scale(m_AngleRadioDistrib, p.m_AngleRadio);
            scale(m_MinDistanceDistrib, p.m_MinDistance);
            if (m_RandomForceOffsetDistrib.length() > 0) p.m_RandomForceOffset = m_RandomForceOffsetDistrib.Evaluate(a);
        }
        p.m_Damping = Clamp01(p.m_Damping);
        p.m_Elasticity = Clamp01(p.m_Elasticity);
        p.m_Stiffness = Clamp01(p.m_Stiffness);
        p.m_Inert = Clamp01(p.m_Inert);
        p.m_Radius = std::max(p.m_Radius, 0.0f);
    }
}

void BoneChain::OnValidate() {
    m_UpdateRate = std::max(m_UpdateRate, 0.0f);
    m_Damping = Clamp01(m_Damping);
    m_Elasticity = Clamp01(m_Elasticity);
    m_Stiffness = Clamp01(m_Stiffness);
    m_Inert = Clamp01(m_Inert);
    m_Radius = std::max(m_Radius, 0.0f);
}

void BoneChain::FixedUpdate() {
    if (m_UpdateMode == UpdateMode::AnimatePhysics && m_Weight > 0 && !m_DistantDisabled) InitTransforms();
}

void BoneChain::Update() {
    // Without this restore, a bone the animator does not write would keep last frame's simulated
    // pose, and that would be taken as the new rest pose.
    if (m_UpdateMode != UpdateMode::AnimatePhysics && m_Weight > 0 && !m_DistantDisabled) InitTransforms();
}

void BoneChain::LateUpdate() {
    // Comes before the animator checks, so the distance flag stays current in other states too.
    if (m_DistantDisable) CheckDistance();
    engine::Animator* animator = _animator.get();
    if (!animator || animator->GetCurrentAnimatorClipInfoCount(0) == 0) return;
    const engine::AnimatorStateInfo& state = animator->GetCurrentAnimatorStateInfo(0);
    animatorState.name.assign(state.name);  // keeps its capacity: no allocation per frame
    animatorState.time = state.time;
    const bool idle = state.IsName(_idle);
    if (!idle && !state.IsName(_run)) {
        _start = false;
        return;
    }
    if (!_start) {
        SetupParticles();
        _start = true;
    }
    if (m_Weight <= 0 || m_DistantDisabled) return;
    // The steps below use bone transforms without null checks, so a destroyed bone forces a
    // rebuild first.
    if (!BonesAlive()) SetupParticles();
    // Idle forces and sway wait until the blend into the idle state is over.
    isIdle = idle && !animator->IsInTransition(0);
    UpdateBoneChain(engine::Time::deltaTime());
}

bool BoneChain::BonesAlive() const {
    for (const auto& p : m_Particles)
        if (p.m_HasBone && !p.m_Transform) return false;
    return true;
}

void BoneChain::CheckDistance() {
    const Transform* reference = m_ReferenceObject.get();
    if (!reference) {
        if (engine::Camera* cam = engine::Camera::main()) reference = cam->transform();
    }
    if (!reference) return;
    // Squared distances are compared, which saves the root. With neither a reference object nor a
    // main camera the flag keeps its value.
    const float d2 = (reference->position() - transform()->position()).sqrMagnitude();
    const bool stopped = d2 > m_DistanceToObject * m_DistanceToObject;
    if (stopped != m_DistantDisabled) {
        // The particles were left behind while stopped, so they start again from the bones, at
        // rest.
        if (!stopped) ResetParticlesPosition();
        m_DistantDisabled = stopped;
    }
}

void BoneChain::UpdateBoneChain(float t) {
    lastSteps_ = 0;
    if (!m_Root) return;
    m_ObjectScale = std::fabs(transform()->lossyScale().x);
    const Vector3 position = transform()->position();
    m_ObjectMove = position - m_ObjectPrevPosition;
    // A move of more than 10 units in one frame counts as a jump: the chain is placed anew instead
    // of being dragged along.
    if (m_ObjectMove.sqrMagnitude() > 100) {
        m_ObjectMove = Vector3::zero();
        ResetParticlesPosition();
    }
    m_ObjectPrevPosition = position;

    const float yaw = transform()->eulerAngles().y;
    // Old yaw minus new: going from 350 to 10 gives 340, wrapped to -20.
    m_AngleChange = WrapAngle(m_PreAngle - yaw);
    m_PreAngle = yaw;

    if (m_HasRandomForce) UpdateSwayTiming(t);

    GatherColliders();
    int steps = 1;
    if (m_UpdateRate > 0) {
        const float dt = 1.0f / m_UpdateRate;
        m_Time += t;
        steps = 0;
        // Fixed steps with the remainder carried over: at a rate of 60, a frame of 0.025 s runs
        // one step and keeps about 0.0083 s. At the third step the rest is dropped, so a slow
        // frame cannot pile up work. A rate of 0 runs one step per frame.
        while (m_Time >= dt) {
            m_Time -= dt;
            if (++steps >= 3) {
                m_Time = 0;
                break;
            }
        }
    }
    if (steps > 0) {
        for (int i = 0; i < steps; ++i) {
            UpdateParticles1();
            UpdateParticles2();
            // Move and turn belong to the whole frame, so the first step uses them up; later steps
            // would apply them again.
            m_ObjectMove = Vector3::zero();
            m_AngleChange = 0;
        }
    } else {
        SkipUpdateParticles();
    }
    lastSteps_ = steps;
    ApplyParticlesToTransforms();
}

bool BoneChain::SwayUsable() {
    if (m_RandomForceTimeDistrib.length() > 0 && m_RandomForceTime > 0) return true;
    // The flag keeps this to one message, as the test is repeated while sway is on. The test also
    // guards the division by m_RandomForceTime.
    if (!swayCurveWarned_) {
        swayCurveWarned_ = true;
        engine::Log::Error("[BoneChain] idle sway is on without a sway time curve or with a period of 0; no sway on " +
                           gameObject()->name());
    }
    return false;
}

float BoneChain::DrawAmplitude(float other) {
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    // Maps 0..1 to 1/3..1, then holds the result near the other amplitude. With other 0.6 and
    // m_minRandom 0.5 the limits are 0.3 and 0.9, so a draw of 1 ends as 0.9.
    float r = (uniform(random) + 0.5f) / 1.5f;
    const float lo = other * (1 - m_minRandom), hi = other * (1 + m_minRandom);
    if (r < lo) r = lo;
    if (r > hi) r = hi;
    return r;
}

void BoneChain::ResetSway() {
    m_enableRandomTime = 0;
    m_randomForceTime = 0;
    m_random = m_initRandom;
    m_random2 = DrawAmplitude(m_random);
    m_round = 0;
}

void BoneChain::UpdateSwayTiming(float t) {
    if (!isIdle) {
        ResetSway();
        return;
    }
    if (m_EnableRandom && SwayUsable()) {
        normalized = m_randomForceTime / m_RandomForceTime;
        if (m_randomForceTime < m_RandomForceTime) {
            m_randomForceTime += t;
        } else {
            // With a period of 2 and a time of 2.1, normalized goes from 1.05 to 0.05 and the time
            // to 0.1, so the overshoot is kept. The amplitude redrawn is the one of the round just
            // ended; the next round uses the other.
            normalized -= 1;
            if (std::fmod(m_round, 2.0f) == 0) {
                m_random = DrawAmplitude(m_random2);
            } else {
                m_random2 = DrawAmplitude(m_random);
            }
            m_round += 1;
            m_randomForceTime -= m_RandomForceTime;
        }
    }
    // randomTiming comes from the last particle step and means the object did not turn. Sway
    // starts after m_EnableRandomTime of that, and a turn begins the wait again.
    if (randomTiming) {
        if (m_enableRandomTime >= m_EnableRandomTime) {
            m_EnableRandom = true;
        } else {
            m_enableRandomTime += t;
            m_EnableRandom = false;
        }
    } else {
        ResetSway();
    }
}

void BoneChain::GatherColliders() {
    colliders_.clear();
    if (m_Colliders.empty()) return;
    ++colliderLookups_;
    for (const auto& entry : m_Colliders) {
        const BoneColliderBase* listed = entry.get();
        if (!listed) continue;
        // One listed collider brings in all active colliders on its object. The list is built once
        // per frame and shared by the steps.
        for (const auto& c : listed->gameObject()->components()) {
            auto* collider = c->As<BoneColliderBase>();
            if (collider && collider->alive() && collider->isActiveAndEnabled()) colliders_.push_back(collider);
        }
    }
}

Vector3 BoneChain::RestPosition(const Particle& p) const {
    if (p.m_Transform) return p.m_Transform->position();
    return m_Particles[static_cast<std::size_t>(p.m_ParentIndex)].m_Transform->TransformPoint(p.m_EndOffset);
}

void BoneChain::Collide(Particle& p) {
    if (m_Colliders.empty()) return;
    p.isCollidered = false;
    const Vector3 init = RestPosition(p);
    // The outcome is kept in isCollidered, which makes the next UpdateParticles1 drop the
    // particle's velocity.
    const float radius = p.m_Radius * m_ObjectScale;
    for (BoneColliderBase* c : colliders_)
        if (c->Collide(p.m_Position, radius, init)) p.isCollidered = true;
}

// Measured on the current pose rather than stored, so animated or scaled bones change the length
// to keep.
float BoneChain::RestLength(const Particle& p, const Particle& parent) const {
    if (p.m_Transform) return Vector3::Distance(parent.m_Transform->position(), p.m_Transform->position());
    return parent.m_Transform->localToWorldMatrix().MultiplyVector(p.m_EndOffset).magnitude();
}

Vector3 BoneChain::PoseInParent(const Particle& p, const Particle& parent) const {
    return ApplyAt(parent.m_Transform.get(), parent.m_Position, p.m_Transform ? p.m_Transform->localPosition() : p.m_EndOffset);
}

void BoneChain::UpdateParticles1() {
    Vector3 force = m_Gravity;
    const Vector3 fdir = m_Gravity.normalized();
    const Vector3 rf = m_Root->localToWorldMatrix().MultiplyVector(m_LocalGravity);
    // Removes the gravity the rest pose already shows. With gravity (0, -9, 0), unit scale and an
    // unturned root, the dot product is 9 and nothing remains; with the root tipped by 90 degrees
    // it is 0 and gravity acts in full.
    force -= fdir * std::max(Vector3::Dot(rf, fdir), 0.0f);
    force *= m_ObjectScale;

    const bool sway = m_HasRandomForce && isIdle;
    const bool swayForce = sway && m_EnableRandom && SwayUsable();
    for (auto& p : m_Particles) {
        if (p.m_ParentIndex < 0) {
            p.m_PrevPosition = p.m_Position;
            p.m_Position = p.m_Transform->position();
            continue;
        }
        // Velocity is not stored: it is the distance covered since the previous position, in units
        // per step.
        Vector3 v = p.isCollidered ? Vector3::zero() : p.m_Position - p.m_PrevPosition;
        Vector3 rmove = m_ObjectMove * p.m_Inert;
        Vector3 lean{};
        if (p.m_Transform) {
            // The square root tames fast turns: 4 degrees count as 2, 16 degrees as 4.
            lean = p.m_Transform->forward() * (std::sqrt(std::fabs(m_AngleChange)) * -p.m_AngleRadio);
            if (m_AngleEnableSymbol) lean *= engine::Mathf::Sign(m_AngleChange);
        }
        Vector3 f = force;
        if (isIdle) f += p.m_Force * m_ObjectScale;
        const float v2 = v.sqrMagnitude();
        // More than one unit in a step is treated as a runaway: the whole chain returns to rest
        // and this particle gets no push.
        if (v2 > 1) {
            ResetParticlesPosition();
            v = rmove = lean = f = Vector3::zero();
        }
        // The same rmove goes into both positions, so being carried along does not turn into
        // velocity in the next step.
        p.m_PrevPosition = p.m_Position + rmove;
        if (sway) {
            randomTiming = m_AngleChange == 0;
            if (swayForce && p.m_Transform) {
                const float x = normalized + p.m_RandomForceOffset + std::fmod(m_round, 2.0f);
                const float c = m_RandomForceTimeDistrib.Evaluate(x - std::floor(x));
                float amplitude = 0;
                // In round 0 a particle with offset 0 has x below 1 and stays still. With
                // normalized 0.7 and offset 0.5, x is 1.2, so it already sways by m_random2, with
                // the curve read at 0.2. Offsets thus let the sway travel along the chain.
                if (x >= 1 && x <= 2) {
                    amplitude = c * m_random2;
                } else if (m_round > 0) {
                    amplitude = c * m_random;
                } else if (x > 2) {
                    amplitude = c * m_random2;
                }
                randomF = (p.m_Transform->rotation() * p.m_RandomForce) * amplitude;
                p.m_Position += randomF * m_ObjectScale;
            }
        }
        float damping = p.m_Damping;
        // m_MinDistance is compared with a squared speed: 0.01 means 0.1 units per step. Damping
        // 0.2 divided by 4 becomes 0.05, so slow motion fades later.
        if (m_EnableMinDistance && v2 < p.m_MinDistance) damping /= m_DampingReduceRadio;
        p.m_Position += v * (1 - damping) + f + rmove + lean;
    }
}

// Parents are solved first, so p0 already holds this step's position. KeepLength comes last
// because the pulls and the freeze before it change the distance to the parent.
void BoneChain::UpdateParticles2() {
    for (std::size_t i = 1; i < m_Particles.size(); ++i) {
        Particle& p = m_Particles[i];
        const Particle& p0 = m_Particles[static_cast<std::size_t>(p.m_ParentIndex)];
        Collide(p);
        const float restLen = RestLength(p, p0);
        // Fades towards full stiffness as the weight falls: stiffness 0.2 at weight 0.5 gives 0.6,
        // and at weight 1 stays 0.2.
        const float stiffness = 1 + (p.m_Stiffness - 1) * m_Weight;
        if (stiffness > 0 || p.m_Elasticity > 0) {
            const Vector3 rest = PoseInParent(p, p0);
            p.m_Position += (rest - p.m_Position) * p.m_Elasticity;
            PullTowardsRest(p.m_Position, rest, restLen, stiffness);
        }
        if (m_FreezeAxis != FreezeAxis::None) {
            const Transform* pb = p0.m_Transform.get();
            Vector3 n = m_FreezeAxis == FreezeAxis::X ? pb->right() : m_FreezeAxis == FreezeAxis::Y ? pb->up() : pb->forward();
            n = n.normalized();
            // Drops the part along n, which keeps the particle in the plane through its parent.
            p.m_Position -= n * Vector3::Dot(p.m_Position - p0.m_Position, n);
        }
        KeepLength(p.m_Position, p0.m_Position, restLen);
    }
}

void BoneChain::SkipUpdateParticles() {
    for (auto& p : m_Particles) {
        Collide(p);
        if (p.m_ParentIndex < 0) {
            p.m_PrevPosition = p.m_Position;
            p.m_Position = p.m_Transform->position();
            continue;
        }
        const Particle& p0 = m_Particles[static_cast<std::size_t>(p.m_ParentIndex)];
        // Runs when no fixed step is due. Shifting both positions by the full move keeps the
        // stored velocity unchanged.
        p.m_PrevPosition += m_ObjectMove;
        p.m_Position += m_ObjectMove;
        const float restLen = RestLength(p, p0);
        const float stiffness = 1 + (p.m_Stiffness - 1) * m_Weight;
        if (stiffness > 0) PullTowardsRest(p.m_Position, PoseInParent(p, p0), restLen, stiffness);
        KeepLength(p.m_Position, p0.m_Position, restLen);
    }
}

void BoneChain::ApplyParticlesToTransforms() {
    for (std::size_t i = 1; i < m_Particles.size(); ++i) {
        const Particle& p = m_Particles[i];
        const Particle& p0 = m_Particles[static_cast<std::size_t>(p.m_ParentIndex)];
        Transform* parentBone = p0.m_Transform.get();
        // A bone with several children cannot point at all of them, so it keeps its rotation.
        if (parentBone->childCount() <= 1) {
            // The child's local position is still the animated one here, because SetPosition below
            // has not yet run for it. That write must follow the parent's turn, which moves the
            // child.
            const Vector3 local = p.m_Transform ? p.m_Transform->localPosition() : p.m_EndOffset;
            const Vector3 from = parentBone->TransformDirection(local);
            const Quaternion turn = Quaternion::FromToRotation(from, p.m_Position - p0.m_Position);
            parentBone->SetRotation(turn * parentBone->rotation());
        }
        if (p.m_Transform) p.m_Transform->SetPosition(p.m_Position);
    }
}

void BoneChain::ResetParticlesPosition() {
    for (auto& p : m_Particles) p.m_Position = p.m_PrevPosition = RestPosition(p);
    // Without this the next frame would count the distance travelled before the reset as a move.
    m_ObjectPrevPosition = transform()->position();
}

void BoneChain::InitTransforms() {
    for (auto& p : m_Particles) {
        if (!p.m_Transform) continue;
        p.m_Transform->SetLocalPosition(p.m_InitLocalPosition);
        p.m_Transform->SetLocalRotation(p.m_InitLocalRotation);
    }
}

}  // namespace QM
