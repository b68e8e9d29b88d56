#pragma once
// Extension: small helpers for interface elements - conversions between screen, local and world
// positions through the right canvas camera, a point-in-rectangle test, starting the particle
// effects under an object, whole-subtree layer changes and relative bounds. Main thread only.

#include <memory>

#include "engine/assets/asset.h"
#include "engine/math/math.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine

namespace QM {

class Extension {
  public:
    // Screen point -> local point of obj's own rectangle, through the camera of the first root
    // canvas met walking up from obj's parent. obj's parent not an interface element: screen is
    // returned unchanged; no conversion succeeds: the parent's anchored position (z 0).
    static engine::Vector3 ConvertScreenPositionToLocalPosition(engine::GameObject* obj,
                                                                engine::Vector3 screen);
    // The same walk, giving the world point on obj's rectangle plane.
    static engine::Vector3 ConvertScreenPositionToWorldPosition(engine::GameObject* obj,
                                                                engine::Vector3 screen);
    // Local point of obj's parent rectangle (else obj's own) -> screen pixels through the camera
    // of the object named "UICamera" (z: depth); unchanged when there is no such camera.
    static engine::Vector3 ConvertLocalPositionToScreenPosition(engine::GameObject* obj,
                                                                engine::Vector3 local);
    // The screen point lies in obj's rectangle: minimum edges included, maximum edges excluded.
    static bool IsPointIn(engine::GameObject* obj, engine::Vector3 screen);
    // Starts every particle system below obj, depth first; obj's own is not started.
    static void PlayParticle(engine::GameObject* obj);
    // obj and all its descendants get the layer.
    static void SetLayerById(engine::GameObject* obj, int layer);
    // Every image and text label of obj's subtree, inactive ones included, gets the material
    // (none gives them their default material back).
    static void SetGray(engine::GameObject* obj, const std::shared_ptr<engine::Material>& mat);
    // The box spanned, in root's local space, by child's four world corners.
    static engine::Bounds CalculateRelativeRectTransformBounds(const engine::RectTransform* root,
                                                               const engine::RectTransform* child);
};

}  // namespace QM
