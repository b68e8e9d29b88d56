/*
 * Bit and triangle arithmetic on plain values, with degenerate input answered by 0 instead of an
 * error.
 */
#include "host/math_util.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QM {

std::int32_t MathUtil::RoundUpPower2(std::uint32_t v) {
    // Decrementing first keeps exact powers: 8 becomes 7 and returns to 8, while 5 becomes 4,
    // smears to 7 and gives 8.
    --v;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    ++v;
    return static_cast<std::int32_t>(v);
}

float MathUtil::GetSideLengthAccordingToCosineLaw(float angleCos, float adjacentSide, float otherSide,
                                                  SideType type) {
    const float eps = std::numeric_limits<float>::denorm_min();
    if (adjacentSide < eps || otherSide < eps) return 0.0f;
    const float a = adjacentSide, o = otherSide, c = angleCos;
    switch (type) {
        case SideType::OppositeSide:
            return std::sqrt(a * a + o * o - 2.0f * a * o * c);
        case SideType::AdjacentSide: {
            // Solves x² - 2acx + (a² - o²) = 0; a = o = 5 and c = 0.6 give roots 6 and 0, so 6.
            const float b = 2.0f * a * c;
            const float d = b * b - 4.0f * (a * a - o * o);
            if (!(d > 0.0f)) return 0.0f;
            const float root = std::sqrt(d);
            const float larger = std::max((b + root) / 2.0f, (b - root) / 2.0f);
            return larger < 0.0f ? 0.0f : larger;
        }
    }
    return 0.0f;
}

}  // namespace QM
