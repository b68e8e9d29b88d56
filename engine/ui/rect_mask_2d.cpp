/*
 * Decides whether pointer hits pass: a mask refuses points outside its rectangle, and the walk
 * asks the enabled filters from an object up to its root until one refuses.
 */
#include "engine/ui/rect_mask_2d.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"

namespace engine {

bool RectMask2D::IsRaycastLocationValid(Vector2 sp, const Camera* eventCamera) const {
    const RectTransform* rect = GetRect(gameObject());
    // Without a rectangle the mask refuses nothing.
    return !rect || RectTransformUtility::RectangleContainsScreenPoint(rect, sp, eventCamera);
}

bool RaycastFiltersAccept(const GameObject* obj, Vector2 sp, const Camera* eventCamera) {
    // A null object runs no step and is accepted.
    for (Transform* t = obj ? obj->transform() : nullptr; t; t = t->parent()) {
        for (ICanvasRaycastFilter* f : t->gameObject()->GetComponents<ICanvasRaycastFilter>()) {
            auto* c = dynamic_cast<Component*>(f);
            if (c && c->isActiveAndEnabled() && !f->IsRaycastLocationValid(sp, eventCamera)) return false;
        }
    }
    return true;
}

}  // namespace engine
