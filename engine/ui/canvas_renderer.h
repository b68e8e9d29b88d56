#pragma once
// CanvasRenderer: what an interface graphic hands to the canvas for drawing (recorded only):
// the mesh, the material and texture, the colour and the last colour fade asked for.
// Main thread only.

#include <memory>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/ui/vertex_helper.h"

namespace engine {

class CanvasRenderer final : public Component {
  public:
    struct ColorFade {
        Color target;
        float duration = 0.0f;
        bool ignoreTimeScale = false;
        bool useAlpha = true;
        int count = 0;  // fades asked for so far
    };

    void SetMesh(const Mesh& mesh) {
        mesh_ = mesh;
        hasMesh_ = true;
    }
    void Clear() {
        mesh_.Clear();
        hasMesh_ = false;
    }
    const Mesh& mesh() const { return mesh_; }
    bool hasMesh() const { return hasMesh_; }
    int vertexCount() const { return static_cast<int>(mesh_.vertices.size()); }

    void SetMaterial(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture) {
        material_ = std::move(material);
        texture_ = std::move(texture);
    }
    const std::shared_ptr<Material>& material() const { return material_; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }

    Color GetColor() const { return color_; }
    void SetColor(Color c) { color_ = c; }
    const ColorFade& lastFade() const { return fade_; }
    // Fades are not animated here: the end colour applies at once and the request is recorded.
    void CrossFade(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
        fade_ = ColorFade{target, duration, ignoreTimeScale, useAlpha, fade_.count + 1};
        color_ = useAlpha ? target : Color(target.r, target.g, target.b, color_.a);
    }

  private:
    Mesh mesh_;
    bool hasMesh_ = false;
    std::shared_ptr<Material> material_;
    std::shared_ptr<Texture> texture_;
    Color color_ = Color::white();
    ColorFade fade_;
};

}  // namespace engine
