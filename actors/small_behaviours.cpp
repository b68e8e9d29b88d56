/*
 * Small per-frame behaviours that write their result to their own transform, plus the function
 * that registers these and other components by name. The ones that depend on another object look
 * up its reference again every frame and do nothing while it yields null. The behaviours do not
 * call each other. The nested template is the exception to the per-frame pattern: it does its work
 * once, in Awake. Registration binds strings to types and members, with small functions where a
 * value needs a check or has to go through a method.
 */
#include "actors/small_behaviours.h"

#include <vector>

#include "actors/camera_controller.h"
#include "actors/camera_depth_controller.h"
#include "actors/head_object.h"
#include "actors/look_on_model_controller.h"
#include "actors/play_fight_joystick.h"
#include "actors/position_stabilizer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "actors/hero_input_controller.h"
#include "actors/move_controller_with_agent.h"
#include "actors/player_controller.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/loop/time.h"
#include "resources/resources_manager.h"

namespace QM {

using engine::Vector3;

// Puts this object on the ground below the player by casting straight down, ignoring triggers.
// Running in LateUpdate, it sees the position the player was given during Update. When nothing is
// hit within the distance, it sits at the end of the cast: with a distance of 10 and the player at
// height 25, at height 15.
void LandingIndicator::LateUpdate() {
    engine::GameObject* player = _mainPlayer.get();
    if (!player) return;
    Vector3 p = player->transform()->position();
    if (engine::Physics::Raycast(p, Vector3::down(), _hit, _raycastDistance, _layer,
                                 engine::QueryTriggerInteraction::Ignore)) {
        transform()->SetPosition(_hit.point);
    } else {
        transform()->SetPosition(p + Vector3::down() * _raycastDistance);
    }
}

// Stretches and turns this object so that its y axis runs from source to target. With
// adjustToCenter off the position is left alone and only scale and rotation are written.
void LineLink::Update() {
    engine::GameObject* s = source.get();
    engine::GameObject* t = target.get();
    if (!s || !t) return;
    posSource = s->transform()->position();
    posTarget = t->transform()->position();
    _distance = Vector3::Distance(posSource, posTarget);
    if (adjustToCenter) transform()->SetPosition((posSource + posTarget) * 0.5f);
    // Half the distance suits a mesh two units tall: for points 6 apart the y scale is 3, and the
    // mesh spans 6.
    scale = {1, _distance / 2.0f, 1};
    transform()->SetLocalScale(scale);
    dir = posTarget - posSource;
    _direct = Vector3::Angle(Vector3::up(), dir);
    // From here dir is no longer the link direction but the turning axis, square to both up and
    // the link. For a target along +x the angle is 90 and the axis is -z, which tips up onto +x.
    dir = Vector3::Cross(Vector3::up(), dir);
    // Cleared first because the turn below is multiplied onto the current rotation; without this,
    // each frame would add to the last one.
    transform()->SetEulerAngles(Vector3::zero());
    // Straight above leaves no turn; straight below has no axis from the cross product, so the
    // half turn is made about x.
    if (dir.sqrMagnitude() < 1e-12f) {
        if (_direct > 90.0f) transform()->SetRotation(engine::Quaternion::AngleAxis(180.0f, Vector3::right()));
        return;
    }
    transform()->SetRotation(engine::Quaternion::AngleAxis(_direct, dir) * transform()->rotation());
}

// The rotation is cleared on each Update, so a turn made elsewhere lasts no longer than until the
// next one.
void LockRotation::Update() {
    transform()->SetEulerAngles(Vector3::zero());
}

void MoveTowardsTarget::Update() {
    if (!_start) return;
    engine::GameObject* t = target.get();
    if (!t) return;
    _dt = engine::Time::deltaTime();
    _distance = _dt * speed;
    targetPos = t->transform()->position();
    Vector3 p = transform()->position();
    _maxDistance = Vector3::Distance(p, targetPos);
    // A step that covers what is left lands exactly on the target (a move along a unit vector
    // rarely sums to it, and the first touch needs the distance to be exactly zero).
    if (_distance >= _maxDistance) {
        // At speed 5 and dt 0.02 the step is 0.1; with 0.08 left the target position is copied, so
        // the distance test below gives exactly zero.
        transform()->SetPosition(targetPos);
    } else {
        transform()->SetPosition(p + Vector3::Normalize(targetPos - p) * _distance);
    }
    // The flag is set only when a handler exists, so a handler assigned while already on the
    // target still gets its call.
    if (OnFirstTouch && !_firstTouch && Vector3::Distance(transform()->position(), targetPos) == 0.0f) {
        // Set before the call, so a handler that re-enters Update does not fire a second time.
        _firstTouch = true;
        OnFirstTouch();
    }
}

// Creates the template's object tree and moves its top-level children under this object. The path
// is read once, so it must be set before Awake; an empty path, a failed load or a failed
// instantiation leaves this object without the children.
void NestedPrefab::Awake() {
    if (mPrefabPath.empty()) return;
    if (!prefabObject) prefabObject = ABTools::ResourcesManager::Load<engine::TemplateAsset>(mPrefabPath);
    if (!prefabObject) return;
    engine::GameObject* instance = engine::Instantiate(prefabObject->tree());
    if (!instance) return;
    instance->transform()->SetPosition(transform()->position());
    std::vector<engine::Transform*> children;
    // The children are listed first because reparenting changes the child list that the index runs
    // over.
    for (int i = 0; i < instance->transform()->childCount(); ++i) children.push_back(instance->transform()->GetChild(i));
    for (engine::Transform* c : children) c->SetParent(transform(), false);
    // Only the emptied root is left to destroy. This must follow the reparenting, or the children
    // would go with it; components on the root itself are not carried over.
    engine::Object::DestroyImmediate(instance);
}

// Registers the components under string names that are independent of the C++ ones: renaming a
// member here does not rename its field. Field binds a member directly, while Setter runs a
// function on the json value.
void RegisterActorComponents() {
    engine::RegisterComponent<LandingIndicator>("QM.LandingIndicator")
        .Setter("RaycastDistance", [](LandingIndicator& c, const nlohmann::json& v) {
            // The json library throws when the value is not a number, so the return below is
            // reached only after a successful conversion.
            c.SetRaycastDistance(v.get<float>());
            return true;
        });
    engine::RegisterComponent<LineLink>("QM.LineLink")
        .Field("adjustToCenter", &LineLink::adjustToCenter)
        .Field("source", &LineLink::source)
        .Field("target", &LineLink::target);
    engine::RegisterComponent<LockRotation>("QM.LockRotation");
    engine::RegisterComponent<MoveTowardsTarget>("QM.MoveTowardsTarget")
        .Field("target", &MoveTowardsTarget::target)
        .Field("speed", &MoveTowardsTarget::speed);
    engine::RegisterComponent<NestedPrefab>("QM.NestedPrefab").Setter("prefabPath", [](NestedPrefab& c, const nlohmann::json& v) {
        c.SetPrefabPath(v.get<std::string>());
        return true;
    });
    engine::RegisterComponent<AnimEventReceiver>("QM.AnimEventReceiver");
    engine::RegisterComponent<MoveController>("QM.MoveController");
    engine::RegisterComponent<MoveControllerWithAgent>("QM.MoveControllerWithAgent");
    RegisterCharacterEffectComponents();
    engine::RegisterComponent<PlayerController>("QM.PlayerController");
    engine::RegisterComponent<HeroInputController>("QM.HeroInputController")
        .Field("joystickControl", &HeroInputController::joystickControl);
    engine::RegisterComponent<CameraController>("QM.CameraController");
    engine::RegisterComponent<PlayFightJoystick>("QM.PlayFightJoystick")
        .Field("thumb", &PlayFightJoystick::thumb)
        .Setter("radiusBase",
                [](PlayFightJoystick& j, const nlohmann::json& v) {
                    int b = v.get<int>();
                    // Checked before the cast, so a value such as 3 is refused and radiusBase
                    // keeps what it had.
                    if (b < 0 || b > 2) return false;
                    j.radiusBase = static_cast<PlayFightJoystick::RadiusBase>(b);
                    return true;
                },
                [](PlayFightJoystick& clone, const PlayFightJoystick& original) {
                    // The setter above exposes no member pointer, so copying the value from an
                    // original to its clone is spelled out here.
                    clone.radiusBase = original.radiusBase;
                })
        .Field("radiusBaseValue", &PlayFightJoystick::radiusBaseValue)
        .Field("skillDistance", &PlayFightJoystick::skillDistance);
    engine::RegisterComponent<PlayFightJoystickController>("QM.PlayFightJoystickController")
        .Field("head", &PlayFightJoystickController::head)
        .Field("body", &PlayFightJoystickController::body)
        .Field("distance", &PlayFightJoystickController::distance)
        .Field("type", &PlayFightJoystickController::type)
        .Field("vctOffsetY", &PlayFightJoystickController::vctOffsetY);
    engine::RegisterComponent<PositionSyncMgr>("QM.PositionSyncMgr");
    engine::RegisterComponent<CameraDepthController>("QM.CameraDepthController")
        .Field("CullDistance", &CameraDepthController::CullDistance);
    engine::RegisterComponent<LookOnModelController>("QM.LookOnModelController");
    auto billboard = engine::RegisterComponent<HeadObjectBillboard>("QM.HeadObjectBillboard");
    HeadObjectFields(billboard);
}

}  // namespace QM
