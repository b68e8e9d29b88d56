#pragma once
// Conversions between screen points and interface rectangles. A null camera means an overlay
// canvas: screen pixels are world units, and the ray runs along +z through (x, y).
// Pure functions of the current scene state; main thread only.

#include "engine/math/math.h"

namespace engine {

class Camera;
class RectTransform;

namespace RectTransformUtility {

Ray ScreenPointToRay(const Camera* cam, Vector2 screen);
// The point where the ray through screen meets the rectangle's plane; false when it misses.
bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screen, const Camera* cam,
                                        Vector3& world);
bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screen, const Camera* cam,
                                        Vector2& local);
// The screen point lies inside the rectangle (edges included).
bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screen, const Camera* cam);
Vector2 WorldToScreenPoint(const Camera* cam, Vector3 world);

}  // namespace RectTransformUtility
}  // namespace engine
