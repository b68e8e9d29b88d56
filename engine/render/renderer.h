#pragma once
// Recorded rendering state: the renderer component that draws its object with a material, and
// the 3D text label. Nothing is drawn; tests read the state back.
// Main thread only.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/render/mesh.h"

namespace engine {

class Renderer : public Component {
  public:
    // The first shared material slot, as assigned; may be null.
    const std::shared_ptr<Material>& sharedMaterial() const;
    // Replaces every slot by this one material (no own copies any more).
    void SetSharedMaterial(std::shared_ptr<Material> m) { SetSharedMaterials({std::move(m)}); }
    // The renderer's own material of the first slot: a copy of the shared one made on first use
    // (named "<name> (Instance)"), so changes do not reach other renderers.
    Material* material();

    // Every slot as assigned (shared or own copies, as they stand).
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return slots_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> ms);
    // Every slot as the renderer's own copy, made for the slots that are still shared.
    const std::vector<std::shared_ptr<Material>>& materials();
    // Assigns the slots as given; the renderer treats them as its own (no further copies).
    void SetMaterials(std::vector<std::shared_ptr<Material>> ms);
    int materialCount() const { return static_cast<int>(slots_.size()); }

    // Baked lightmap: index into the scene's lightmaps (-1 none) and its scale (x, y) and
    // offset (z, w) in the lightmap.
    int lightmapIndex = -1;
    Vector4 lightmapScaleOffset{1, 1, 0, 0};
    // Set when static batching combined this renderer's geometry (StaticBatchingUtility).
    bool isPartOfStaticBatch() const { return staticBatched_; }
    void MarkStaticBatched() { staticBatched_ = true; }

    // Whether some camera showed the renderer in its last frame (recorded, not computed).
    bool isVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

  private:
    bool visible_ = true;
    std::vector<std::shared_ptr<Material>> slots_;
    std::vector<bool> own_;  // per slot: the renderer's own copy
    bool staticBatched_ = false;
};

// The renderer of a static mesh (the mesh comes from the object's MeshFilter).
class MeshRenderer : public Renderer {};

// The renderer of a skinned (animated) mesh.
class SkinnedMeshRenderer : public Renderer {
  public:
    std::shared_ptr<Mesh> sharedMesh;
    Bounds localBounds;
};

// Combines the geometry of every mesh renderer under a root for static batching; recorded as
// each renderer's isPartOfStaticBatch and the number of combines.
struct StaticBatchingUtility {
    static void Combine(GameObject* root);
    static int combineCount();
};

}  // namespace engine

namespace engine {

// A text label drawn in the 3D scene (not an interface element): its text and colour.
class TextMesh : public Component {
  public:
    const std::string& text() const { return text_; }
    void SetText(std::string t) { text_ = std::move(t); }
    Color color() const { return color_; }
    void SetColor(const Color& c) { color_ = c; }

  private:
    std::string text_;
    Color color_{1, 1, 1, 1};
};

}  // namespace engine
