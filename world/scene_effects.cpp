/*
 * Drives particles, materials, transforms and scene reloads from component callbacks. Start or
 * OnEnable gathers what a component works on, such as a material list or a mesh, and the per-frame
 * callbacks then write to it from the public fields. One-shot effects run differently:
 * DestroyLater and Reappear wait in global routines, and ScaleTrajectory acts when StartScale is
 * called. The components share no state with each other beyond the replaceable random source and
 * the main camera lookup.
 */
#include "world/scene_effects.h"

#include <cmath>
#include <random>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/loop/routine.h"
#include "engine/loop/time.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"

namespace QM {

namespace {
// The standard distribution includes both ends, so max - 1 keeps max out: (0, 3) yields 0, 1 or 2.
// An empty or reversed range returns min, because the distribution requires its lower bound not to
// exceed its upper one.
int DefaultIntRange(int min, int max) {
    static std::mt19937 rng(std::random_device{}());
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(rng);
}

engine::Transform* MainCameraTransform() {
    engine::Camera* cam = engine::Camera::main();
    return cam ? cam->transform() : nullptr;
}
}  // namespace

std::function<int(int, int)> SceneEffectRandom::intRange = DefaultIntRange;
void SceneEffectRandom::Reset() {
    intRange = DefaultIntRange;
}

void SkyboxLayerSetter::Start() {
    gameObject()->SetLayer(engine::LayerMask::NameToLayer("render_texture"));
}

// Rewrites the start rotation on each emitting frame, so newly born particles follow the object's
// current angles. A zero randomize takes the exact path and draws no random numbers.
void FixRotation::Update() {
    engine::ParticleSystem* ps = ps_.get();
    if (ps == nullptr || !ps->isEmitting()) return;
    const engine::Vector3 e = transform()->eulerAngles() + rotation;
    ps->main.startRotation3D = true;
    ps->main.simulationSpace = engine::ParticleSystemSimulationSpace::World;
    constexpr float kDeg2Rad = engine::Mathf::Deg2Rad;
    if (randomize == engine::Vector3(0, 0, 0)) {
        ps->main.startRotationX = e.x * kDeg2Rad;
        ps->main.startRotationY = e.y * kDeg2Rad;
        ps->main.startRotationZ = e.z * kDeg2Rad;
        return;
    }
    // With no particle alive the start rotation stays; otherwise one draw per axis (contract 2).
    if (ps->particleCount == 0) return;
    // Three draws in x, y, z order, even when an axis of randomize is 0, so a replaced intRange
    // sees a fixed sequence.
    const float rx = static_cast<float>(SceneEffectRandom::intRange(-360, 360));
    const float ry = static_cast<float>(SceneEffectRandom::intRange(-360, 360));
    const float rz = static_cast<float>(SceneEffectRandom::intRange(-360, 360));
    // The draw scales randomize: with randomize.x = 90, a draw of 180 adds 45 degrees. The sum is
    // in degrees until the final factor turns it into radians.
    ps->main.startRotationX = (e.x + rx * randomize.x / 360.0f) * kDeg2Rad;
    ps->main.startRotationY = (e.y + ry * randomize.y / 360.0f) * kDeg2Rad;
    ps->main.startRotationZ = (e.z + rz * randomize.z / 360.0f) * kDeg2Rad;
}

void Replay::Start() {
    scene_ = engine::SceneManager::GetActiveScene().name;
    countdown_ = replayTimer;
    engine::Log::Info("Replay!");
}

// The countdown runs even while AutoReplay is off, so switching it on after the time has passed
// reloads on the next Update. Space reloads whatever AutoReplay says.
void Replay::Update() {
    countdown_ -= engine::Time::deltaTime();
    if (countdown_ <= 0 && AutoReplay) {
        engine::SceneManager::LoadSceneAsync(scene_, engine::LoadSceneMode::Single);
        // Restarted at once, or the asynchronous load would be requested again on each following
        // frame.
        countdown_ = replayTimer;
    }
    engine::Time::SetTimeScale(playSpeed);
    if (engine::Input::GetKeyUp(engine::KeyCode::Space)) engine::SceneManager::LoadSceneAsync(scene_, engine::LoadSceneMode::Single);
}

void BillBoard::Update() {
    engine::Transform* t = target.get();
    if (t == nullptr) t = MainCameraTransform();
    if (t == nullptr) return;
    engine::Transform* self = transform();
    engine::Vector3 dir = t->position() - self->position();
    // Dropping the height leaves a turn about the vertical axis: (3, 5, 4) becomes (3, 0, 4). A
    // target straight above then gives a zero vector, which has no direction, so the rotation
    // stays as it was.
    if (lockY) dir.y = 0;
    if (dir.sqrMagnitude() == 0) return;
    self->SetRotation(engine::Quaternion::LookRotation(dir));
}

namespace {
// The reference is taken by value so that it lives in the routine across the wait, and is tested
// again afterwards because the object may be gone by then.
engine::Routine DestroyLater(engine::Ref<engine::GameObject> go, float seconds) {
    co_await engine::WaitForSeconds{seconds};
    if (go) engine::Object::Destroy(go.get());
}
}  // namespace

void BaseMaterial::Start() {
    if (life > 0) engine::StartGlobalRoutine(DestroyLater(engine::Ref<engine::GameObject>(gameObject()), life));
    renderer_ = GetComponent<engine::Renderer>();
}

void BaseMaterial::Update() {
    engine::Renderer* r = renderer_.get();
    if (r == nullptr) return;
    engine::Material* m = r->material();
    // Starts from the field each frame, so the curve's factor never compounds. The curve is read
    // at the engine's clock, not at the object's age.
    engine::Color c = _TintColor;
    c.a *= alphaCurve.Evaluate(engine::Time::time());
    m->SetColor("_TintColor", c);
    if (UVTile != engine::Vector2(1, 1)) m->SetMainTextureScale(UVTile);
    if (UVSpeed != engine::Vector2(0, 0)) m->SetMainTextureOffset(m->mainTextureOffset() + UVSpeed * engine::Time::deltaTime());
}

// Collects materials once, from renderers enabled at this moment; clearing first prevents
// duplicates on a rerun. Each renderer's materials are stored last to first, which is the order
// collected() exposes.
void PlayerDissolveController::Start() {
    mats_.clear();
    for (engine::SkinnedMeshRenderer* r : gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>()) {
        if (!r->enabled()) continue;
        const auto& own = r->materials();
        for (auto it = own.rbegin(); it != own.rend(); ++it) mats_.push_back(*it);
    }
}

void PlayerDissolveController::Update() {
    for (const auto& m : mats_) {
        m->EnableKeyword("USE_DISSOLVE");
        m->DisableKeyword("NO_DISSOLVE");
        // progress is a percentage: 50 gives 0.5.
        m->SetFloat("_Progress", progress / 100.0f);
    }
}

// Places the beam at its start, aims it at the target and stretches it over the travel time. A
// live startObj or targetObj overrides the stored point. With distance 20, linearSpeed 10 and
// lineInitLength 4, z grows from 0 to 5 in 2 seconds.
void ScaleTrajectory::StartScale() {
    if (startObj) startPosition = startObj->transform()->position();
    if (targetObj) targetPosition = targetObj->transform()->position();
    engine::Transform* self = transform();
    self->SetPosition(startPosition);
    gameObject()->SetActive(true);
    const float distance = (targetPosition - startPosition).magnitude();
    const float time = linearSpeed != 0 ? distance / linearSpeed : 0;
    self->SetLocalScale(engine::Vector3(1, 1, 0));
    engine::Vector3 up = engine::Vector3::up();
    // Using the direction to the camera as up rolls the beam about its length to face the viewer;
    // without a camera, world up serves.
    if (engine::Transform* cam = MainCameraTransform()) up = cam->position() - self->position();
    const engine::Vector3 look = targetPosition - self->position();
    if (look.sqrMagnitude() > 0) self->SetRotation(engine::Quaternion::LookRotation(look, up));
    auto seq = engine::Tweens::Sequence();
    // Only z grows: x and y stay at the 1 set above.
    seq->Append(engine::DOScale(self, engine::Vector3(1, 1, lineInitLength != 0 ? distance / lineInitLength : 0), time));
    if (destoryAtTheEnd) {
        seq->AppendInterval(delayDestoryTime);
        engine::Ref<engine::GameObject> go(gameObject());
        seq->AppendCallback([go] {
            // Deactivated rather than destroyed, so StartScale can show the same object again.
            if (go) go->SetActive(false);
        });
    }
}

void MaterialQueueSetter::Start() {
    for (engine::SkinnedMeshRenderer* r : gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>()) {
        if (!r->enabled()) continue;
        for (const auto& m : r->materials()) m->SetRenderQueue(mQueue);
    }
    if (auto* animator = GetComponent<engine::Animator>()) animator->cullingMode = engine::AnimatorCullingMode::AlwaysAnimate;
}

namespace {
engine::Routine Reappear(engine::Ref<engine::GameObject> go, float seconds) {
    co_await engine::WaitForSeconds{seconds};
    if (go) go->SetActive(true);
}
}  // namespace

void Delay::Start() {
    gameObject()->SetActive(false);
    engine::StartGlobalRoutine(Reappear(engine::Ref<engine::GameObject>(gameObject()), delayTime));
}

void SelectLightRotater::FixedUpdate() {
    engine::Transform* cam = _cameraTrans.get();
    if (cam == nullptr) return;
    // Copies the camera's heading alone: angles (30, 120, 5) give (0, 120, 0).
    transform()->SetEulerAngles(engine::Vector3(0, cam->eulerAngles().y, 0));
}

void TangentsHolder::OnEnable() {
    auto* filter = GetComponent<engine::MeshFilter>();
    mesh_ = filter ? filter->sharedMesh() : nullptr;
    // A copy taken before Update recalculates the mesh, so it keeps the tangents found at
    // enabling.
    _tangents = mesh_ ? mesh_->tangents : std::vector<engine::Vector4>();
}

void TangentsHolder::Update() {
    if (mesh_) mesh_->RecalculateTangents();
}

// Replaces each particle's velocity with its part along the axis plus a swirl around it; any other
// motion is dropped. With axis z, strength 1 and position (2, 0, 0), the swirl is (0, -2, 0).
void Vortex::LateUpdate() {
    engine::ParticleSystem* ps = ps_.get();
    if (ps == nullptr || !ps->isPlaying() || strength == 0) return;
    const engine::Vector3 axis = direction.normalized();
    const int n = ps->GetParticles(particles_);
    for (int i = 0; i < n; ++i) {
        engine::Particle& p = particles_[static_cast<std::size_t>(i)];
        // Skipped before the division by m below, which would be by zero.
        if (p.position == engine::Vector3(0, 0, 0)) continue;
        const float m = p.position.magnitude();
        const engine::Vector3 along = axis * engine::Vector3::Dot(p.velocity, axis);
        // On the axis the cross product is zero: normalising it gives zero here, never NaN.
        engine::Vector3 swirl = engine::Vector3::Cross(p.position / m, axis).normalized() * m * strength;
        // The curve is read at the fraction of life used up: 1 second left of 4 reads it at 0.75.
        if (useCurve && p.startLifetime != 0)
            swirl = swirl * vortexOverLifetime.Evaluate(1 - p.remainingLifetime / p.startLifetime);
        p.velocity = swirl + along;
    }
    ps->SetParticles(particles_, n);
}

}  // namespace QM
