#pragma once
// The layers the character motor and the follow camera treat as ground and walls by default.

#include <cstdint>

namespace QM {

class SceneLayer {
  public:
    // Layers 11, 12 and 15.
    static inline std::int32_t BLOCK_LAYER_MASK = 0x9800;
};

}  // namespace QM
