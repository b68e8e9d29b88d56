#pragma once
// The renderer of a particle system: its material and the material of particle trails.
// Main thread only.

#include <memory>

#include "engine/render/renderer.h"

namespace engine {

class ParticleSystemRenderer final : public Renderer {
  public:
    std::shared_ptr<Material> trailMaterial;
};

}  // namespace engine
