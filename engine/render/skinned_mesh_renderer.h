#pragma once
// The renderer of a skinned (bone-driven) mesh: recorded state only, like every renderer.
// Main thread only.

#include "engine/render/renderer.h"

namespace engine {

class SkinnedMeshRenderer : public Renderer {};

}  // namespace engine
