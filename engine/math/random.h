#pragma once
// The engine's uniform random generator: one seeded sequence for the whole run, so a test that
// seeds it sees the same draws every time. Main thread only.

#include <cstdint>

namespace engine {

class Random {
  public:
    // Restarts the sequence from a seed.
    static void InitState(std::uint32_t seed);
    // A float in [min, max], both bounds included (the bounds are swapped when min > max).
    static float Range(float min, float max);
    // A float in [0, 1], both bounds included.
    static float value();
};

}  // namespace engine
