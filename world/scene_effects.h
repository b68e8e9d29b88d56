#pragma once
// Small scene-effect components, each with one job: layer assignment, particle start rotation and
// swirl, billboarding, material animation, dissolve and render-queue settings, delayed
// appearance, a stretched beam, a light that turns with the camera, tangent refresh and a demo
// reloader. Configured by their public fields; main thread only.
//
// Contract:
//  1. Vortex never writes NaN: a particle on the swirl axis (or at the origin) keeps its speed
//     along the axis and gets no swirl.
//  2. FixRotation draws its random start rotation once per frame, not once per live particle
//     (the last particle's draws won anyway).
//  3. Delay's reappearance is a global routine: it survives its own object being inactive, and
//     does nothing once the object is destroyed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_curve.h"
#include "engine/anim/particles.h"
#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/scenes/scene_manager.h"

namespace QM {

// Where the effects draw random numbers: an int in [min, max). Tests may replace it.
struct SceneEffectRandom {
    static std::function<int(int, int)> intRange;
    static void Reset();
};

class SkyboxLayerSetter : public engine::Component {
  protected:
    void Start() override;
};

class FixRotation : public engine::Component {
  public:
    engine::Vector3 rotation;   // degrees
    engine::Vector3 randomize;  // degrees

  protected:
    void Start() override { ps_ = GetComponent<engine::ParticleSystem>(); }
    void Update() override;

  private:
    engine::Ref<engine::ParticleSystem> ps_;
};

class Replay : public engine::Component {
  public:
    bool AutoReplay = true;
    float replayTimer = 1.5f;
    float playSpeed = 1;

  protected:
    void Start() override;
    void Update() override;

  private:
    float countdown_ = 0;
    std::string scene_;
};

class PostProcessingController : public engine::Component {};

class BillBoard : public engine::Component {
  public:
    engine::Ref<engine::Transform> target;
    bool lockY = false;

  protected:
    void Update() override;
};

class BaseMaterial : public engine::Component {
  public:
    float life = 0;
    engine::Color _TintColor{0.5f, 0.5f, 0.5f, 0.5f};
    engine::AnimationCurve alphaCurve{std::vector<engine::Keyframe>{engine::Keyframe{0, 1}, engine::Keyframe{2, 1}}};
    engine::Vector2 UVTile{1, 1};
    engine::Vector2 UVSpeed{0, 0};

  protected:
    void Start() override;
    void Update() override;

  private:
    engine::Ref<engine::Renderer> renderer_;
};

class PlayerDissolveController : public engine::Component {
  public:
    float progress = 50;
    const std::vector<std::shared_ptr<engine::Material>>& collected() const { return mats_; }

  protected:
    void Start() override;
    void Update() override;

  private:
    std::vector<std::shared_ptr<engine::Material>> mats_;
};

class ScaleTrajectory : public engine::Component {
  public:
    engine::Vector3 startPosition, targetPosition;
    engine::Ref<engine::GameObject> startObj, targetObj;
    float linearSpeed = 10;
    float lineInitLength = 1;
    bool destoryAtTheEnd = true;
    float delayDestoryTime = 0;

    void SetStartAndTarget(engine::GameObject* start, engine::GameObject* target) {
        startObj = start;
        targetObj = target;
    }
    void SetStartAndTarget(const engine::Vector3& start, const engine::Vector3& target) {
        startPosition = start;
        targetPosition = target;
    }
    void StartScale();
};

class MaterialQueueSetter : public engine::Component {
  public:
    int mQueue = 3000;

  protected:
    void Start() override;
};

class Delay : public engine::Component {
  public:
    float delayTime = 1;

  protected:
    void Start() override;
};

class SelectLightRotater : public engine::Component {
  public:
    engine::Ref<engine::Transform> _cameraTrans;

  protected:
    void FixedUpdate() override;
};

class TangentsHolder : public engine::Component {
  public:
    std::vector<engine::Vector4> _tangents;

  protected:
    void OnEnable() override;
    void Update() override;

  private:
    std::shared_ptr<engine::Mesh> mesh_;
};

class Vortex : public engine::Component {
  public:
    engine::Vector3 direction{0, 0, 1};
    float strength = 1;
    bool useCurve = false;
    engine::AnimationCurve vortexOverLifetime;

  protected:
    void Start() override { ps_ = GetComponent<engine::ParticleSystem>(); }
    void LateUpdate() override;

  private:
    engine::Ref<engine::ParticleSystem> ps_;
    std::vector<engine::Particle> particles_;  // reused every frame
};

}  // namespace QM
