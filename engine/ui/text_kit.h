#pragma once
// The text kit: labels that lay their characters out as their own mesh, in the scene
// (SceneText) or on a canvas (InterfaceText), with corner colours from a gradient asset
// (TextColorGradient). Both share TextBase, an interface graphic, so tweens, colour and
// dirty marks work as for any graphic.
//
// Contract (main thread only):
//  1. Every change that alters the mesh (text, size, alignment, colour, gradient, area) marks the
//     vertices dirty; the mesh is rebuilt once per frame after the late update (as every graphic),
//     or at once by ForceMeshUpdate.
//  2. Text wraps at the area's width and may run below its bottom. Each laid-out UTF-16 unit
//     owns four vertices 4i .. 4i+3 (top-left, top-right, bottom-right, bottom-left), as the
//     toolkit's text generator gives them; markup is the generator's.
//  3. A vertex colour is the generator's colour (the label's colour, or a markup colour) times the
//     gradient's corner colour when the gradient is on and a gradient asset is set.
//  4. A gradient asset is shared: changing its corners shows at the labels' next rebuild
//     (assigning it again, or any change that marks them dirty).
//  5. SceneText lays out in its object's local units over `areaSize`; it has no canvas renderer
//     and is never a raycast target. InterfaceText lays out over its layout rectangle in canvas
//     pixels (the canvas's scale factor), as the toolkit's text label does.

#include <memory>
#include <string>

#include "engine/render/mesh.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_generator.h"

namespace engine {

// Four corner colours laid over each character (white everywhere by default).
struct TextColorGradient {
    TextColorGradient() = default;
    explicit TextColorGradient(Color all) : topLeft(all), topRight(all), bottomLeft(all), bottomRight(all) {}
    TextColorGradient(Color tl, Color tr, Color bl, Color br)
        : topLeft(tl), topRight(tr), bottomLeft(bl), bottomRight(br) {}

    Color topLeft = Color::white();
    Color topRight = Color::white();
    Color bottomLeft = Color::white();
    Color bottomRight = Color::white();
};

class TextBase : public Graphic {
  public:
    const std::u16string& text() const { return text_; }
    void SetText(const std::u16string& value);
    // Font size in pixels of the layout; a size below 1 is refused (the size stays).
    float fontSize() const { return fontSize_; }
    bool SetFontSize(float size);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor a);
    float alpha() const { return color_.a; }
    void SetAlpha(float a);
    bool enableVertexGradient() const { return enableVertexGradient_; }
    void SetEnableVertexGradient(bool on);
    const std::shared_ptr<TextColorGradient>& colorGradientPreset() const { return gradient_; }
    void SetColorGradientPreset(std::shared_ptr<TextColorGradient> g);

    // Visible characters of the last layout (markup and cut-off units not counted).
    int characterCount() const { return generator_.characterCountVisible(); }
    int lineCount() const { return generator_.lineCount(); }
    // Size of the text laid out without wrapping (width) and wrapped to the area (height), in
    // the label's units.
    float preferredWidth();
    float preferredHeight();
    // Lays the text out now instead of at the frame's rebuild.
    void ForceMeshUpdate();
    // The label's mesh as last laid out.
    const Mesh& mesh() const { return mesh_; }

  protected:
    TextBase() = default;
    // The layout area in the label's units and how many layout pixels make one unit.
    virtual Vector2 areaExtents() const = 0;
    virtual float pixelsPerUnit() const = 0;

    void UpdateGeometry() override;
    void OnPopulateMesh(VertexHelper& vh) override;

  private:
    TextGenerationSettings Settings(Vector2 extentsInPixels) const;

    std::u16string text_;
    float fontSize_ = 36.0f;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    bool enableVertexGradient_ = false;
    std::shared_ptr<TextColorGradient> gradient_;
    TextGenerator generator_;
    Mesh mesh_;
};

// A label placed in the scene: laid out in local units over areaSize around the object.
class SceneText : public TextBase {
  public:
    Vector2 areaSize() const { return area_; }
    void SetAreaSize(Vector2 size);
    bool Raycast(Vector2, const Camera*) const override { return false; }

  protected:
    void Awake() override {}  // no canvas renderer: the mesh is the label's own
    Vector2 areaExtents() const override { return area_; }
    float pixelsPerUnit() const override { return 1.0f; }

  private:
    Vector2 area_{20.0f, 5.0f};
};

// A label on a canvas: laid out over its layout rectangle.
class InterfaceText : public TextBase {
  protected:
    Vector2 areaExtents() const override;
    float pixelsPerUnit() const override;
};

// Registers the two labels as component types ("SceneText", "InterfaceText") with their template
// fields (text, fontSize, alignment, color, and areaSize for SceneText). Idempotent.
void RegisterTextKitComponents();

}  // namespace engine
