// Small helpers shared by the scroll list's source files; not part of its interface.
#pragma once

#include <cmath>
#include <limits>

#include "engine/math/math.h"

namespace QM::loop_scroll_internal {

inline constexpr float kFloatMax = std::numeric_limits<float>::max();

inline bool IsZero(engine::Vector2 v) {
    return v.x == 0.0f && v.y == 0.0f;
}
inline bool SameBounds(const engine::Bounds& a, const engine::Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
inline float RubberDelta(float overStretching, float viewSize) {
    return (1.0f - 1.0f / (std::abs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           engine::Mathf::Sign(overStretching);
}

}  // namespace QM::loop_scroll_internal
