/*
 * Each query turns a screen point into a ray, cuts the ray with the rectangle's plane to get a
 * world point, and carries that into the element's local space, where it can be compared with
 * rect(). The functions build on one another in that order and keep no state, and a miss at one
 * stage makes the later ones return false.
 */
#include "engine/ui/rect_transform_utility.h"

#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace engine::RectTransformUtility {

Ray ScreenPointToRay(const Camera* cam, Vector2 screen) {
    if (cam) return cam->ScreenPointToRay(Vector3(screen.x, screen.y, 0));
    // Without a camera, screen (30, 40) meets an unrotated element at z = 0 at (30, 40, 0), 100
    // units along the ray.
    return Ray(Vector3(screen.x, screen.y, -100.0f), Vector3::forward());
}

bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screen, const Camera* cam,
                                        Vector3& world) {
    // Set before the early returns, so after a miss world holds the screen point at z = 0.
    world = Vector3(screen.x, screen.y, 0);
    if (!rect) return false;
    const Transform* t = rect->transform();
    Ray ray = ScreenPointToRay(cam, screen);
    Plane plane(t->rotation() * Vector3::back(), t->position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, enter)) return false;
    world = ray.GetPoint(enter);
    return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screen, const Camera* cam,
                                        Vector2& local) {
    local = Vector2();
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screen, cam, world)) return false;
    Vector3 p = rect->transform()->InverseTransformPoint(world);
    local = Vector2(p.x, p.y);
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screen, const Camera* cam) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screen, cam, local)) return false;
    Rect r = rect->rect();
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 WorldToScreenPoint(const Camera* cam, Vector3 world) {
    if (!cam) return Vector2(world.x, world.y);
    Vector3 s = cam->WorldToScreenPoint(world);
    return Vector2(s.x, s.y);
}

}  // namespace engine::RectTransformUtility
