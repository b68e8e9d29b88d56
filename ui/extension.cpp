/*
 * Converts points between screen, world and rectangle space for interface objects, and applies
 * particle, layer and material changes to whole object trees. Both conversions from the screen
 * share one walk up the parents, which looks for a root canvas and uses its camera; they differ
 * only in the function they hand to it. The hit test builds on the world conversion. Nothing is
 * kept between calls, and null objects are tolerated by returning the input or doing nothing.
 */
#include "ui/extension.h"

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/text.h"

namespace QM {

using engine::Camera;
using engine::Canvas;
using engine::GameObject;
using engine::GetRect;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace {

// Walks from obj's parent up through interface elements; at each root canvas, convert tries the
// conversion with that canvas's camera and stops the walk on success.
template <class Convert>
Vector3 WalkToRootCanvas(GameObject* obj, Vector3 screen, Convert&& convert) {
    if (!obj) return screen;
    Transform* parent = obj->transform()->parent();
    RectTransform* parentRect = parent ? GetRect(parent->gameObject()) : nullptr;
    if (!parentRect) return screen;
    // The fallback result: if no root canvas converts the point, the caller gets the parent's
    // anchored position with z 0, not the screen point.
    Vector2 ap = parentRect->anchoredPosition();
    Vector3 result(ap.x, ap.y, 0.0f);
    const RectTransform* own = GetRect(obj);
    for (Transform* t = parent; t && GetRect(t->gameObject()); t = t->parent()) {
        Canvas* canvas = t->gameObject()->GetComponent<Canvas>();
        // Nested canvases are passed over, as only a root canvas supplies the camera. A failed
        // conversion does not end the walk either.
        if (!canvas || !canvas->isRootCanvas()) continue;
        if (own && convert(own, Vector2(screen.x, screen.y), canvas->worldCamera(), result)) break;
    }
    return result;
}

}  // namespace

Vector3 Extension::ConvertScreenPositionToLocalPosition(GameObject* obj, Vector3 screen) {
    return WalkToRootCanvas(
        obj, screen, [](const RectTransform* r, Vector2 s, const Camera* cam, Vector3& out) {
            Vector2 local;
            if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(r, s, cam, local))
                return false;
            // The point is relative to obj's own rectangle, not its parent's, and lies in its
            // plane, hence z 0.
            out = Vector3(local.x, local.y, 0.0f);
            return true;
        });
}

Vector3 Extension::ConvertScreenPositionToWorldPosition(GameObject* obj, Vector3 screen) {
    return WalkToRootCanvas(
        obj, screen, [](const RectTransform* r, Vector2 s, const Camera* cam, Vector3& out) {
            Vector3 world;
            if (!engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(r, s, cam, world))
                return false;
            out = world;
            return true;
        });
}

Vector3 Extension::ConvertLocalPositionToScreenPosition(GameObject* obj, Vector3 local) {
    if (!obj) return local;
    // Looked up by name on every call, so this costs more than the conversion itself. Without the
    // object or its camera the input comes back unchanged.
    GameObject* camObj = GameObject::Find("UICamera");
    Camera* cam = camObj ? camObj->GetComponent<Camera>() : nullptr;
    if (!cam) return local;
    Transform* parent = obj->transform()->parent();
    // The position is read in the parent's space if the parent is an interface element, otherwise
    // in obj's own.
    Transform* space = parent && GetRect(parent->gameObject()) ? parent : obj->transform();
    return cam->WorldToScreenPoint(space->TransformPoint(local));
}

bool Extension::IsPointIn(GameObject* obj, Vector3 screen) {
    const RectTransform* own = GetRect(obj);
    if (!own) return false;
    Vector3 p = ConvertScreenPositionToWorldPosition(obj, screen);
    auto corners = own->GetWorldCorners();
    // Corners 0 and 2 are opposite: (10, 20) and (110, 70) give a rectangle at (10, 20) of size
    // 100 by 50.
    engine::Rect r(Vector2(corners[0].x, corners[0].y),
                   Vector2(corners[2].x - corners[0].x, corners[2].y - corners[0].y));
    return r.Contains(Vector2(p.x, p.y));
}

// Starts the systems of all descendants, depth first, but not one on obj itself.
void Extension::PlayParticle(GameObject* obj) {
    if (!obj) return;
    Transform* t = obj->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        GameObject* child = t->GetChild(i)->gameObject();
        if (auto* ps = child->GetComponent<engine::ParticleSystem>()) ps->Play();
        PlayParticle(child);
    }
}

// Unlike PlayParticle, this includes obj itself.
void Extension::SetLayerById(GameObject* obj, int layer) {
    if (!obj) return;
    obj->SetLayer(layer);
    Transform* t = obj->transform();
    for (int i = 0; i < t->childCount(); ++i) SetLayerById(t->GetChild(i)->gameObject(), layer);
}

void Extension::SetGray(GameObject* obj, const std::shared_ptr<engine::Material>& mat) {
    if (!obj) return;
    // The argument true includes inactive children, so they already have the material when they
    // are shown later.
    for (engine::Image* img : obj->GetComponentsInChildren<engine::Image>(true)) img->SetMaterial(mat);
    for (engine::Text* text : obj->GetComponentsInChildren<engine::Text>(true)) text->SetMaterial(mat);
}

engine::Bounds Extension::CalculateRelativeRectTransformBounds(const RectTransform* root,
                                                               const RectTransform* child) {
    engine::Bounds b;
    if (!root || !child) return b;
    auto corners = child->GetWorldCorners();
    // Starting from reversed infinities lets the first corner set both ends.
    Vector3 mn(engine::Mathf::Infinity, engine::Mathf::Infinity, engine::Mathf::Infinity);
    Vector3 mx = -mn;
    for (const Vector3& c : corners) {
        // Each corner is moved into root's space before comparing, so the box is aligned to root's
        // axes even when child is rotated.
        Vector3 p = root->transform()->InverseTransformPoint(c);
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    b.SetMinMax(mn, mx);
    return b;
}

}  // namespace QM
