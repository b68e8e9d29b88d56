/*
 * Setters store a value and mark the graphic dirty; the rebuild then runs UpdateGeometry, which
 * has OnPopulateMesh lay the text out and turn it into quads, keeps the result in mesh_ and hands
 * it to the canvas renderer when there is one. Layout works in pixels: area sizes are multiplied
 * by pixelsPerUnit() on the way in, positions and preferred sizes divided by it on the way out.
 * The registration at the end ties the same setters to JSON fields and to cloning.
 */
#include "engine/ui/text_kit.h"

#include <cmath>

#include "engine/core/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"

namespace engine {

void TextBase::SetText(const std::u16string& value) {
    if (value == text_) return;
    text_ = value;
    // New text can change the preferred sizes as well as the glyphs, so the layout is marked too;
    // alignment and gradient changes mark the vertices alone.
    SetVerticesDirty();
    SetLayoutDirty();
}

bool TextBase::SetFontSize(float size) {
    if (!(size >= 1.0f)) return false;  // NaN included
    if (size == fontSize_) return true;
    fontSize_ = size;
    SetVerticesDirty();
    SetLayoutDirty();
    return true;
}

void TextBase::SetAlignment(TextAnchor a) {
    if (a == alignment_) return;
    alignment_ = a;
    SetVerticesDirty();
}

void TextBase::SetAlpha(float a) {
    Color c = color_;
    c.a = a;
    SetColor(c);
}

void TextBase::SetEnableVertexGradient(bool on) {
    if (on == enableVertexGradient_) return;
    enableVertexGradient_ = on;
    SetVerticesDirty();
}

void TextBase::SetColorGradientPreset(std::shared_ptr<TextColorGradient> g) {
    gradient_ = std::move(g);
    // Assigning the same asset again is how a changed asset is shown (contract 4).
    SetVerticesDirty();
}

TextGenerationSettings TextBase::Settings(Vector2 extentsInPixels) const {
    TextGenerationSettings s;
    s.font = Text::defaultFont().get();
    // The generator takes whole sizes: 14.5 is laid out as 15, while fontSize() still returns
    // 14.5. SetFontSize refuses anything below 1, so the result is never 0.
    s.fontSize = static_cast<int>(std::lround(fontSize_));
    s.scaleFactor = pixelsPerUnit();
    s.color = color_;
    s.textAnchor = alignment_;
    s.verticalOverflow = VerticalWrapMode::Overflow;  // lines below the area still show
    s.generationExtents = extentsInPixels;
    RectTransform* r = rectTransform();
    s.pivot = r ? r->pivot() : Vector2(0.5f, 0.5f);
    return s;
}

float TextBase::preferredWidth() {
    // A local generator leaves generator_, and the counts read from it, at the last real layout.
    // Empty extents will do because this width is measured without wrapping.
    TextGenerator g;
    return g.GetPreferredWidth(text_, Settings(Vector2())) / pixelsPerUnit();
}

float TextBase::preferredHeight() {
    TextGenerator g;
    const float ppu = pixelsPerUnit();
    // Only the width is needed, as it decides the wrapping: at 2 pixels per unit a 100-unit area
    // wraps at 200 pixels, and a measured 60 pixels returns 30.
    return g.GetPreferredHeight(text_, Settings(Vector2(areaExtents().x * ppu, 0.0f))) / ppu;
}

void TextBase::ForceMeshUpdate() {
    UpdateGeometry();
}

void TextBase::UpdateGeometry() {
    VertexHelper vh;
    OnPopulateMesh(vh);
    vh.FillMesh(mesh_);
    if (auto* r = canvasRenderer()) r->SetMesh(mesh_);
}

void TextBase::OnPopulateMesh(VertexHelper& vh) {
    const float ppu = pixelsPerUnit();
    // Without a font the generator is left empty, so the loop below adds no quads.
    generator_.Populate(text_, Settings(areaExtents() * ppu));
    // Corners in the generator's vertex order: top-left, top-right, bottom-right, bottom-left.
    Color corners[4] = {Color::white(), Color::white(), Color::white(), Color::white()};
    if (enableVertexGradient_ && gradient_ != nullptr) {
        corners[0] = gradient_->topLeft;
        corners[1] = gradient_->topRight;
        // The gradient declares its bottom corners left before right, the vertices run right
        // before left; keep this copy by name.
        corners[2] = gradient_->bottomRight;
        corners[3] = gradient_->bottomLeft;
    }
    const auto& verts = generator_.verts();
    UIVertex quad[4];
    for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            quad[k] = verts[i + k];
            // Back from layout pixels to the label's units: at 2 pixels per unit, x = 100 becomes
            // 50.
            quad[k].position = quad[k].position * (1.0f / ppu);
            quad[k].color = quad[k].color * corners[k];
        }
        vh.AddUIVertexQuad(quad);
    }
}

void SceneText::SetAreaSize(Vector2 size) {
    if (size == area_) return;
    area_ = size;
    SetVerticesDirty();
}

Vector2 InterfaceText::areaExtents() const {
    RectTransform* r = rectTransform();
    return r ? r->rect().size() : Vector2();
}

float InterfaceText::pixelsPerUnit() const {
    Canvas* c = canvas();
    // A missing canvas or a scale of zero or less gives 1, because the layout code divides by this
    // value.
    return c && c->scaleFactor > 0.0f ? c->scaleFactor : 1.0f;
}

namespace {
template <class T>
ComponentRegistration<T> RegisterLabel(const char* name) {
    // The clone shares the original's gradient asset instead of getting its own. The gradient and
    // its switch have no JSON field here, yet clones still receive them.
    auto copyBase = [](T& clone, const T& original) {
        clone.SetText(original.text());
        clone.SetFontSize(original.fontSize());
        clone.SetAlignment(original.alignment());
        clone.SetColor(original.color());
        clone.SetEnableVertexGradient(original.enableVertexGradient());
        clone.SetColorGradientPreset(original.colorGradientPreset());
    };
    // The copier of the first field carries every label setting to a clone; the others copy
    // nothing more.
    auto none = [](T&, const T&) {};
    return RegisterComponent<T>(name)
        .Setter(
            "text",
            [](T& t, const nlohmann::json& v) {
                t.SetText(Utf8ToUtf16(v.get<std::string>()));
                return true;
            },
            copyBase)
        .Setter(
            "fontSize", [](T& t, const nlohmann::json& v) { return t.SetFontSize(v.get<float>()); }, none)
        .Setter(
            "alignment",
            [](T& t, const nlohmann::json& v) {
                int a = v.get<int>();
                // Accepts 0 (UpperLeft) to 8 (LowerRight), so it relies on the enum's order; 9 is
                // refused and the alignment stays.
                if (a < 0 || a > static_cast<int>(TextAnchor::LowerRight)) return false;
                t.SetAlignment(static_cast<TextAnchor>(a));
                return true;
            },
            none)
        .Setter(
            "color",
            [](T& t, const nlohmann::json& v) {
                t.SetColor(v.get<Color>());
                return true;
            },
            none);
}
}  // namespace

void RegisterTextKitComponents() {
    // The static initialiser runs on the first call only, so later calls register nothing twice.
    static const bool done = [] {
        RegisterLabel<SceneText>("SceneText").Setter(
            "areaSize",
            [](SceneText& t, const nlohmann::json& v) {
                t.SetAreaSize(v.get<Vector2>());
                return true;
            },
            [](SceneText& clone, const SceneText& original) { clone.SetAreaSize(original.areaSize()); });
        RegisterLabel<InterfaceText>("InterfaceText");
        return true;
    }();
    (void)done;
}

}  // namespace engine
