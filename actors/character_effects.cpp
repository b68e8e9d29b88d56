// Scene registration of head turning, the bone chains with their colliders and the monster
// effects: their settings by the names scenes store them under. Curves are arrays of keys, each
// [time, value] or [time, value, inTangent, outTangent].

#include "actors/bone_chain.h"
#include "actors/bone_colliders.h"
#include "actors/head_follow.h"
#include "actors/monster_controller.h"
#include "actors/small_behaviours.h"
#include "engine/core/template.h"

namespace QM {

namespace {

// Parses into a local curve and hands it over only after every key has passed, so a rejected value
// leaves `out` as it was. An empty array is accepted and yields a curve with no keys.
bool ReadCurve(const nlohmann::json& v, engine::AnimationCurve& out) {
    if (!v.is_array()) return false;
    engine::AnimationCurve curve;
    for (const auto& k : v) {
        // The size test must come before the indexing below, since nlohmann's const operator[]
        // does not check bounds. Tangents come only as a pair: [0, 1, 2] fails the whole curve,
        // while [0, 1, 0, 2] gives time 0, value 1, inTangent 0 and outTangent 2.
        if (!k.is_array() || (k.size() != 2 && k.size() != 4)) return false;
        engine::Keyframe key{k[0].get<float>(), k[1].get<float>()};
        if (k.size() == 4) {
            key.inTangent = k[2].get<float>();
            key.outTangent = k[3].get<float>();
        }
        curve.AddKey(key);
    }
    out = std::move(curve);
    return true;
}

// Registers a curve member through two functions: the first parses the scene value and returns
// ReadCurve's verdict to the registration, the second copies the curve from an original component
// to its clone. Both capture the member pointer by value, so they stay usable after this call
// returns.
template <class T>
void CurveField(engine::ComponentRegistration<T>& r, const char* name, engine::AnimationCurve T::*member) {
    r.Setter(
        name, [member](T& c, const nlohmann::json& v) { return ReadCurve(v, c.*member); },
        [member](T& clone, const T& original) { clone.*member = original.*member; });
}

}  // namespace

// The quoted names are the link to stored scenes: a C++ member can be renamed freely, but changing
// its string cuts off scenes saved under the old one.
void RegisterCharacterEffectComponents() {
    // Kept in a variable because CurveField takes the registration by non-const reference, which a
    // temporary cannot bind to.
    auto head = engine::RegisterComponent<HeadFollow>("QM.HeadFollow");
    // Numbers, flags, object references such as `person` and the list of bones all go through
    // Field; the curve alone needs CurveField, as its stored form is an array of keys.
    head.Field("person", &HeadFollow::person)
        .Field("skeletonList", &HeadFollow::skeletonList)
        .Field("angleSensitivity", &HeadFollow::angleSensitivity)
        .Field("turnHeadLeft", &HeadFollow::turnHeadLeft)
        .Field("turnHeadRight", &HeadFollow::turnHeadRight)
        .Field("raiseHead", &HeadFollow::raiseHead)
        .Field("bowHead", &HeadFollow::bowHead)
        .Field("rotationSpeedLR", &HeadFollow::rotationSpeedLR)
        .Field("rotationSpeedUD", &HeadFollow::rotationSpeedUD)
        .Field("headScaleLeftRight", &HeadFollow::headScaleLeftRight)
        .Field("headScaleHighDown", &HeadFollow::headScaleHighDown)
        .Field("waistRatio", &HeadFollow::waistRatio)
        .Field("angleIgnoreUp", &HeadFollow::angleIgnoreUp)
        .Field("angleIgnoreLow", &HeadFollow::angleIgnoreLow)
        .Field("needAngleIgnore", &HeadFollow::needAngleIgnore)
        .Field("stopTime", &HeadFollow::stopTime)
        .Field("angleOffset", &HeadFollow::angleOffset)
        .Field("camera", &HeadFollow::camera)
        .Field("runStartAngle", &HeadFollow::runStartAngle)
        .Field("runEndAngle", &HeadFollow::runEndAngle)
        .Field("runMaxAngle", &HeadFollow::runMaxAngle)
        .Field("runAngleRadio", &HeadFollow::runAngleRadio)
        .Field("runAngleSpeed", &HeadFollow::runAngleSpeed)
        .Field("runAngleStopBaseTime", &HeadFollow::runAngleStopBaseTime)
        .Field("runAngleStopSpeed", &HeadFollow::runAngleStopSpeed);
    CurveField(head, "rotationCurve", &HeadFollow::rotationCurve);

    using B = BoneChain;
    auto chain = engine::RegisterComponent<B>("QM.BoneChain");
    chain.Field("m_Root", &B::m_Root)
        .Field("m_UpdateRate", &B::m_UpdateRate)
        .Field("m_UpdateMode", &B::m_UpdateMode)
        .Field("m_Damping", &B::m_Damping)
        .Field("m_Elasticity", &B::m_Elasticity)
        .Field("m_Stiffness", &B::m_Stiffness)
        .Field("m_Inert", &B::m_Inert)
        .Field("enableDistanceIncrease", &B::enableDistanceIncrease)
        .Field("distanceIncrease", &B::distanceIncrease)
        .Field("m_AngleEnableSymbol", &B::m_AngleEnableSymbol)
        .Field("m_AngleRadio", &B::m_AngleRadio)
        .Field("m_EnableMinDistance", &B::m_EnableMinDistance)
        .Field("m_MinDistance", &B::m_MinDistance)
        .Field("m_DampingReduceRadio", &B::m_DampingReduceRadio)
        .Field("m_Radius", &B::m_Radius)
        .Field("m_EndLength", &B::m_EndLength)
        .Field("m_EndOffset", &B::m_EndOffset)
        .Field("m_Gravity", &B::m_Gravity)
        .Field("m_Force", &B::m_Force)
        .Field("m_HasRandomForce", &B::m_HasRandomForce)
        .Field("m_RandomForce", &B::m_RandomForce)
        .Field("m_random", &B::m_random)
        .Field("m_random2", &B::m_random2)
        .Field("m_minRandom", &B::m_minRandom)
        .Field("m_initRandom", &B::m_initRandom)
        .Field("m_HasEnableRandomTime", &B::m_HasEnableRandomTime)
        .Field("m_EnableRandomTime", &B::m_EnableRandomTime)
        .Field("m_RandomForceTime", &B::m_RandomForceTime)
        .Field("m_RandomRotate", &B::m_RandomRotate)
        .Field("m_Colliders", &B::m_Colliders)
        .Field("m_Exclusions", &B::m_Exclusions)
        .Field("m_FreezeAxis", &B::m_FreezeAxis)
        .Field("m_DistantDisable", &B::m_DistantDisable)
        .Field("m_ReferenceObject", &B::m_ReferenceObject)
        .Field("m_DistanceToObject", &B::m_DistanceToObject)
        .Field("m_Weight", &B::m_Weight);
    // Each curve is parsed on its own, so a malformed one is refused without touching the others.
    // Eleven of these twelve names are a plain field's name from above with Distrib added, as in
    // m_Damping and m_DampingDistrib; m_RandomForceOffsetDistrib has no such partner.
    CurveField(chain, "m_DampingDistrib", &B::m_DampingDistrib);
    CurveField(chain, "m_ElasticityDistrib", &B::m_ElasticityDistrib);
    CurveField(chain, "m_StiffnessDistrib", &B::m_StiffnessDistrib);
    CurveField(chain, "m_InertDistrib", &B::m_InertDistrib);
    CurveField(chain, "m_AngleRadioDistrib", &B::m_AngleRadioDistrib);
    CurveField(chain, "m_MinDistanceDistrib", &B::m_MinDistanceDistrib);
    CurveField(chain, "m_RadiusDistrib", &B::m_RadiusDistrib);
    CurveField(chain, "m_ForceDistrib", &B::m_ForceDistrib);
    CurveField(chain, "m_RandomForceDistrib", &B::m_RandomForceDistrib);
    CurveField(chain, "m_RandomForceTimeDistrib", &B::m_RandomForceTimeDistrib);
    CurveField(chain, "m_RandomForceOffsetDistrib", &B::m_RandomForceOffsetDistrib);
    CurveField(chain, "m_RandomRotateDistrib", &B::m_RandomRotateDistrib);

    // The address of an inherited member is a pointer typed on the base class, even when it is
    // written with the derived name. The casts retype it to the component being registered;
    // members the collider declares itself need none.
    engine::RegisterComponent<BonePlaneCollider>("QM.BonePlaneCollider")
        .Field("m_Direction", static_cast<BoneColliderBase::Direction BonePlaneCollider::*>(&BonePlaneCollider::m_Direction))
        .Field("m_Center", static_cast<engine::Vector3 BonePlaneCollider::*>(&BonePlaneCollider::m_Center))
        .Field("m_Bound", static_cast<BoneColliderBase::Bound BonePlaneCollider::*>(&BonePlaneCollider::m_Bound))
        .Field("m_Height", &BonePlaneCollider::m_Height)
        .Field("m_Weight", &BonePlaneCollider::m_Weight)
        .Field("planeDirection", &BonePlaneCollider::planeDirection)
        .Field("reverse", &BonePlaneCollider::reverse);
    // Field names belong to their component, so m_Height and m_Center can appear here as well as
    // on the plane collider without clashing. The casts serve the same purpose as there.
    engine::RegisterComponent<BoneCapsuleCollider>("QM.BoneCapsuleCollider")
        .Field("m_Direction", static_cast<BoneColliderBase::Direction BoneCapsuleCollider::*>(&BoneCapsuleCollider::m_Direction))
        .Field("m_Center", static_cast<engine::Vector3 BoneCapsuleCollider::*>(&BoneCapsuleCollider::m_Center))
        .Field("m_Bound", static_cast<BoneColliderBase::Bound BoneCapsuleCollider::*>(&BoneCapsuleCollider::m_Bound))
        .Field("m_Radius", &BoneCapsuleCollider::m_Radius)
        .Field("m_Height", &BoneCapsuleCollider::m_Height);
    // No curves here, so the registration can stay a temporary.
    engine::RegisterComponent<MonsterController>("QM.MonsterController")
        .Field("dissolveTime", &MonsterController::dissolveTime)
        .Field("hitTime", &MonsterController::hitTime)
        .Field("speed", &MonsterController::speed);
}

}  // namespace QM
