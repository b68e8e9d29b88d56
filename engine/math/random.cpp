#include "engine/math/random.h"

#include <random>
#include <utility>

namespace engine {
namespace {
std::mt19937& Generator() {
    static std::mt19937 gen(0x5eed1234u);
    return gen;
}
}  // namespace

void Random::InitState(std::uint32_t seed) {
    Generator().seed(seed);
}

float Random::value() {
    // Dividing by the largest draw (not one past it) keeps 1 reachable: the range is closed.
    return static_cast<float>(static_cast<double>(Generator()()) / static_cast<double>(std::mt19937::max()));
}

float Random::Range(float min, float max) {
    if (min > max) std::swap(min, max);
    const float v = min + (max - min) * value();
    return v > max ? max : v;
}

}  // namespace engine
