#pragma once

namespace engine {

// Registers the renderers and mesh filter for templates ("Engine.MeshRenderer", ...).
void RegisterRenderComponents();

}  // namespace engine
