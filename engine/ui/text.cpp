/*
 * Turns a string and its style settings into a mesh, and reports preferred sizes to the layout
 * system. Setters mark vertices and layout dirty, and OnPopulateMesh later runs the generator and
 * scales its pixel vertices back to rectangle units. Measuring uses a second generator, so a
 * layout query does not overwrite the results of the last drawn text.
 */
#include "engine/ui/text.h"

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// Created on first use and shared by all labels that keep the default.
std::shared_ptr<Font> Text::defaultFont() {
    static auto f = std::make_shared<Font>();
    return f;
}

Text::Text() : font_(defaultFont()) {}

void Text::SetFont(std::shared_ptr<Font> f) {
    if (f == font_) return;
    font_ = std::move(f);
    SetAllDirty();
}

void Text::SetText(const std::u16string& value) {
    if (value.empty()) {
        if (m_Text.empty()) return;
        m_Text.clear();
        SetVerticesDirty();
        return;
    }
    if (value == m_Text) return;
    m_Text = value;
    SetVerticesDirty();
    SetLayoutDirty();
}

#define QM_TEXT_SETTER(Name, field, Type) \
    void Text::Name(Type v) {             \
        if (field == v) return;           \
        field = v;                        \
        SetVerticesDirty();               \
        SetLayoutDirty();                 \
    }
QM_TEXT_SETTER(SetFontSize, fontSize_, int)
QM_TEXT_SETTER(SetLineSpacing, lineSpacing_, float)
QM_TEXT_SETTER(SetSupportRichText, richText_, bool)
QM_TEXT_SETTER(SetAlignment, alignment_, TextAnchor)
QM_TEXT_SETTER(SetHorizontalOverflow, hOverflow_, HorizontalWrapMode)
QM_TEXT_SETTER(SetVerticalOverflow, vOverflow_, VerticalWrapMode)
#undef QM_TEXT_SETTER

float Text::pixelsPerUnit() const {
    Canvas* c = canvas();
    // A zero or negative scale factor counts as 1, so the divisions by this value stay valid.
    return c && c->scaleFactor > 0.0f ? c->scaleFactor : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = font_.get();
    s.fontSize = fontSize_;
    s.lineSpacing = lineSpacing_;
    s.richText = richText_;
    s.scaleFactor = pixelsPerUnit();
    s.color = color_;
    s.textAnchor = alignment_;
    s.horizontalOverflow = hOverflow_;
    s.verticalOverflow = vOverflow_;
    // A rectangle 100 units wide on a canvas with scale factor 2 is laid out as 200 pixels.
    s.generationExtents = extents * s.scaleFactor;
    RectTransform* r = rectTransform();
    s.pivot = r ? r->pivot() : Vector2(0.5f, 0.5f);
    return s;
}

float Text::preferredWidth() const {
    // Zero extents are fine here because GetPreferredWidth turns wrapping off.
    auto s = GetGenerationSettings(Vector2());
    return layoutGenerator_.GetPreferredWidth(m_Text, s) / pixelsPerUnit();
}

float Text::preferredHeight() const {
    RectTransform* r = rectTransform();
    // The current width decides where lines wrap, so the width has to be settled before the height
    // is asked for. A width of 0 means no wrapping.
    auto s = GetGenerationSettings(Vector2(r ? r->rect().width : 0.0f, 0.0f));
    return layoutGenerator_.GetPreferredHeight(m_Text, s) / pixelsPerUnit();
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    if (!font_) return;
    Vector2 extents = rectTransform()->rect().size();
    generator_.Populate(m_Text, GetGenerationSettings(extents));
    const float unitsPerPixel = 1.0f / pixelsPerUnit();
    const auto& verts = generator_.verts();
    UIVertex quad[4];
    // Four vertices make one quad per input unit. Units that draw nothing still give a quad, with
    // no area, so quad i stays matched to unit i.
    for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            quad[k] = verts[i + k];
            quad[k].position = quad[k].position * unitsPerPixel;
        }
        vh.AddUIVertexQuad(quad);
    }
}

}  // namespace engine
