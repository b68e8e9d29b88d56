#pragma once
// MathUtil: integer and triangle helpers. Stateless; any thread.

#include <cstdint>

namespace QM {

class MathUtil {
  public:
    enum class SideType { OppositeSide = 0, AdjacentSide = 1 };

    // The smallest power of two >= v by bit smearing; 0 gives 0 and values above 2^31 give 0
    // (2^31 itself does not fit the result and comes back as INT32_MIN).
    static std::int32_t RoundUpPower2(std::uint32_t v);
    // Law of cosines for a triangle with sides adjacentSide (a) and otherSide (o) and an angle of
    // cosine angleCos: OppositeSide gives the side opposite the angle between a and o;
    // AdjacentSide the side x next to the angle when o lies opposite it (the larger root), or 0
    // when there is none. Sides below the smallest positive float give 0.
    static float GetSideLengthAccordingToCosineLaw(float angleCos, float adjacentSide, float otherSide,
                                                   SideType type);
};

}  // namespace QM
