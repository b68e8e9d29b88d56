#pragma once
// Small components characters, markers and effects carry: a marker kept on the ground under the
// main player, a link stretched between two objects, a rotation lock, a mover that homes in on a
// target, an object-template nester and an animation-event sink. Each is independent; main
// thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/physics/physics.h"

namespace QM {

// Late every frame: sits where a ray straight down from the main player meets the ground, or
// RaycastDistance below the player when there is none.
class LandingIndicator final : public engine::Component {
  public:
    void SetMainPlayer(engine::GameObject* player) { _mainPlayer = player; }
    float RaycastDistance() const { return _raycastDistance; }
    void SetRaycastDistance(float d) { _raycastDistance = d; }
    void LateUpdate() override;

  private:
    int _layer = engine::LayerMask::kBlockLayers;
    engine::Ref<engine::GameObject> _mainPlayer;
    engine::RaycastHit _hit;
    float _raycastDistance = 100;
};

// Every frame while both ends exist: stretched (y scale half the distance) and turned so that its
// up axis runs from source to target, optionally placed at their midpoint.
class LineLink final : public engine::Component {
  public:
    bool adjustToCenter = true;
    engine::Ref<engine::GameObject> source;
    engine::Ref<engine::GameObject> target;
    bool _start = false;  // kept for the scripts
    void Update() override;

  private:
    engine::Vector3 posSource, posTarget, scale, dir;
    float _distance = 0;
    float _direct = 0;
};

// Every frame: world rotation back to none.
class LockRotation final : public engine::Component {
  public:
    void Update() override;
};

// While started, moves toward target at speed; OnFirstTouch fires once per component, the first
// time it reaches the target.
class MoveTowardsTarget final : public engine::Component {
  public:
    using FirstTouchHandler = std::function<void()>;
    engine::Ref<engine::GameObject> target;
    float speed = 15;
    FirstTouchHandler OnFirstTouch;
    void StartMove() { _start = true; }
    void StopMove() { _start = false; }
    void Update() override;

  private:
    bool _start = false;
    engine::Vector3 targetPos;
    float _distance = 0, _dt = 0, _maxDistance = 0;
    bool _firstTouch = false;
};

// On creation: builds its template (or the one at prefabPath) and adopts the instance's children,
// keeping their local placement.
class NestedPrefab final : public engine::Component {
  public:
    std::shared_ptr<engine::TemplateAsset> prefabObject;
    const std::string& prefabPath() const { return mPrefabPath; }
    void SetPrefabPath(std::string p) { mPrefabPath = std::move(p); }
    void Awake() override;

  private:
    std::string mPrefabPath;
};

// Receives animation events that need no handling.
class AnimEventReceiver final : public engine::Component {
  public:
    void unUseEventFunction() {}
};

// Template names "QM.LandingIndicator", "QM.LineLink", "QM.LockRotation", "QM.MoveTowardsTarget",
// "QM.NestedPrefab", "QM.AnimEventReceiver", "QM.MoveController", "QM.MoveControllerWithAgent".
void RegisterActorComponents();
// Head turning, bone chains and their colliders, monster effects (RegisterActorComponents runs it).
void RegisterCharacterEffectComponents();
// The serialized fields every overhead plate shares (HeadObjectBase's), for the registration of
// each concrete plate type, here and in the interface widgets.
template <class Registration>
Registration& HeadObjectFields(Registration& r) {
    using T = typename Registration::Type;
    r.Field("followGameObject", &T::followGameObject)
        .Field("initPosition", &T::initPosition)
        .Field("enableActive", &T::enableActive)
        .Field("canvasGroup", &T::canvasGroup)
        .Field("isVisible", &T::isVisible)
        .Field("headObjectId", &T::headObjectId)
        .Field("offset", &T::offset);
    return r;
}

}  // namespace QM
