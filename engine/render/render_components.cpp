/*
 * Registers the render components under their template names, with the two lightmap fields of
 * MeshRenderer.
 */
#include "engine/render/render_components.h"

#include "engine/core/template.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace engine {

void RegisterRenderComponents() {
    // The fields are declared in Renderer, so their member pointers have the base type; the casts
    // turn them into MeshRenderer members.
    RegisterComponent<MeshRenderer>("Engine.MeshRenderer")
        .Field("lightmapIndex", static_cast<int MeshRenderer::*>(&Renderer::lightmapIndex))
        .Field("lightmapScaleOffset", static_cast<Vector4 MeshRenderer::*>(&Renderer::lightmapScaleOffset));
    RegisterComponent<SkinnedMeshRenderer>("Engine.SkinnedMeshRenderer");
    RegisterComponent<MeshFilter>("Engine.MeshFilter");
}

}  // namespace engine
