#pragma once
// Recorded rendering state: the renderer component that draws its object with a material, and
// the 3D text label. Nothing is drawn; tests read the state back.
// Main thread only.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Renderer : public Component {
  public:
    // The shared material, as assigned; may be null.
    const std::shared_ptr<Material>& sharedMaterial() const { return shared_; }
    void SetSharedMaterial(std::shared_ptr<Material> m) {
        shared_ = std::move(m);
        own_.reset();
    }
    // The renderer's own material: a copy of the shared one made on first use, so changes do
    // not reach other renderers.
    Material* material();

  private:
    std::shared_ptr<Material> shared_;
    std::shared_ptr<Material> own_;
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
