// Input field: caret and selection geometry, and layout sizes.
#include "ui/ext_input_field.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "engine/app/application.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/utf16.h"

#include "ui/ext_input_field_internal.h"

namespace QM {

using engine::Vector2;
using engine::Vector3;
using namespace input_field_internal;

// ---------------------------------------------------------------------------------------------
// Drawing

void ExtInputField::MarkGeometryAsDirty() {
    // Only queues the field. The mesh is built later, when Rebuild is called for the LatePreRender
    // stage; other stages are ignored.
    engine::CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
}

void ExtInputField::Rebuild(engine::CanvasUpdate executing) {
    if (executing == engine::CanvasUpdate::LatePreRender) UpdateGeometry();
}

void ExtInputField::UpdateCaretMaterial() {
    engine::Text* label = m_TextComponent.get();
    engine::CanvasRenderer* r = m_CachedInputRenderer.get();
    if (!label || !r) return;
    // Uses the label's material if it has one. The white texture leaves the vertex colours
    // unaltered, so caret and highlight show their plain colours.
    auto material = label->material() ? label->material() : engine::Graphic::defaultGraphicMaterial();
    r->SetMaterial(std::move(material), WhiteTexture());
}

// The caret object shares the label's parent, so the local values can be copied as they are and
// both rectangles coincide. Caret geometry computed in the label's space then fits without
// conversion.
void ExtInputField::AssignPositioningIfNeeded() {
    engine::Text* label = m_TextComponent.get();
    engine::RectTransform* caret = caretRectTrans.get();
    if (!label || !caret) return;
    engine::RectTransform* src = label->rectTransform();
    engine::Transform* from = src->transform();
    engine::Transform* to = caret->transform();
    // Skips the writes when nothing differs, so an unchanged layout does not touch the transform.
    if (to->localPosition() == from->localPosition() && to->localRotation() == from->localRotation() &&
        to->localScale() == from->localScale() && caret->anchorMin() == src->anchorMin() &&
        caret->anchorMax() == src->anchorMax() && caret->anchoredPosition() == src->anchoredPosition() &&
        caret->sizeDelta() == src->sizeDelta() && caret->pivot() == src->pivot())
        return;
    to->SetLocalRotation(from->localRotation());
    to->SetLocalScale(from->localScale());
    caret->SetAnchorMin(src->anchorMin());
    caret->SetAnchorMax(src->anchorMax());
    caret->SetSizeDelta(src->sizeDelta());
    caret->SetPivot(src->pivot());
    caret->SetAnchoredPosition(src->anchoredPosition());
    // Written last, so that the label's local position is what stands after the anchor, size and
    // pivot changes.
    to->SetLocalPosition(from->localPosition());
}

void ExtInputField::UpdateGeometry() {
    // On the phones the keyboard's own input line shows the caret unless it is hidden.
    if (!shouldHideMobileInput()) return;
    engine::Text* label = m_TextComponent.get();
    // The caret object is made once, on the first update that has a label; later calls reuse its
    // renderer.
    if (!m_CachedInputRenderer && label) {
        engine::GameObject* go = engine::GameObject::Create(gameObject()->name() + " Input Caret");
        caretRectTrans = go->AddComponent<engine::RectTransform>();
        m_CachedInputRenderer = go->AddComponent<engine::CanvasRenderer>();
        go->transform()->SetParent(label->transform()->parent(), false);
        // First among the siblings, ahead of the label.
        go->transform()->SetSiblingIndex(0);
        go->SetLayer(gameObject()->layer());
        // Keeps a layout group on the shared parent from giving the caret object a slot of its
        // own.
        go->AddComponent<engine::LayoutElement>()->ignoreLayout_ = true;
        // Both calls read the references assigned above, so they must come after the components
        // have been added.
        UpdateCaretMaterial();
        AssignPositioningIfNeeded();
    }
    engine::CanvasRenderer* r = m_CachedInputRenderer.get();
    if (!r) return;
    OnFillVBO(m_Mesh);
    r->SetMesh(m_Mesh);
}

void ExtInputField::OnFillVBO(engine::Mesh& mesh) {
    engine::VertexHelper vh;
    // Without input the helper stays empty, and filling the mesh from it removes any caret or
    // highlight drawn before.
    if (m_AllowInput) {
        // Overlay canvases here are pixel-exact: a point needs no rounding.
        const Vector2 roundingOffset;
        if (!hasSelection()) {
            GenerateCaret(vh, roundingOffset);
        } else {
            GenerateHighlight(vh, roundingOffset);
        }
    }
    vh.FillMesh(mesh);
}

void ExtInputField::GenerateCaret(engine::VertexHelper& vbo, Vector2 roundingOffset) {
    if (!m_CaretVisible) return;
    engine::Text* label = m_TextComponent.get();
    if (!label) return;
    const engine::TextGenerator& gen = label->cachedTextGenerator();
    if (gen.lineCount() == 0) return;
    const float ppu = label->pixelsPerUnit();
    // The label's generator counts from the first drawn character, so m_DrawStart is subtracted. A
    // caret before the view counts as index 0.
    const int i = std::max(0, caretPositionInternal() - m_DrawStart);
    // An index beyond the generated characters falls back to x = 0. Division by pixels per unit
    // then turns generator units into local ones.
    float x = i < gen.characterCount() ? CharAt(gen, i).cursorPos.x : 0.0f;
    x /= ppu;
    // Keeps a caret behind the last character from being placed beyond the label's right edge.
    x = std::min(x, label->rectTransform()->rect().xMax());
    const int line = DetermineCharacterLine(i, gen);
    const float top = LineAt(gen, line).topY / ppu;
    const float height = static_cast<float>(LineAt(gen, line).height) / ppu;
    const float width = static_cast<float>(m_CaretWidth);
    const Vector3 offset(roundingOffset.x, roundingOffset.y, 0.0f);
    // topY is the upper edge of the line, so the bottom is top minus height. The corners run from
    // bottom left through bottom right and top right to top left.
    const Vector3 corners[4] = {Vector3(x, top - height, 0), Vector3(x + width, top - height, 0),
                                Vector3(x + width, top, 0), Vector3(x, top, 0)};
    for (int k = 0; k < 4; ++k) {
        m_CursorVerts[static_cast<std::size_t>(k)].uv0 = Vector2();
        m_CursorVerts[static_cast<std::size_t>(k)].color = caretColor();
        m_CursorVerts[static_cast<std::size_t>(k)].position = corners[k] + offset;
    }
    vbo.AddUIVertexQuad(m_CursorVerts.data());
    if (engine::EventSystem* es = engine::EventSystem::current())
        es->input.compositionCursorPos = Vector2(x, static_cast<float>(engine::Screen::height()) - top);
}

void ExtInputField::GenerateHighlight(engine::VertexHelper& vbo, Vector2 roundingOffset) {
    engine::Text* label = m_TextComponent.get();
    if (!label) return;
    const engine::TextGenerator& gen = label->cachedTextGenerator();
    if (gen.lineCount() <= 0) return;
    // Both ends become indices into the drawn text, are put in order, and the end is made
    // inclusive. With m_DrawStart 10 and a selection from 12 to 17, the loop covers 2 to 6, which
    // is five characters.
    int startChar = std::max(0, caretPositionInternal() - m_DrawStart);
    int endChar = std::max(0, caretSelectPositionInternal() - m_DrawStart);
    if (startChar > endChar) std::swap(startChar, endChar);
    endChar -= 1;
    const float ppu = label->pixelsPerUnit();
    const engine::Rect rect = label->rectTransform()->rect();
    int lineIndex = DetermineCharacterLine(startChar, gen);
    int lineEnd = GetLineEndPosition(gen, lineIndex);
    engine::UIVertex vert;
    vert.uv0 = Vector2();
    vert.color = m_SelectionColor;
    const Vector3 offset(roundingOffset.x, roundingOffset.y, 0.0f);
    // Emits one rectangle per line: characters are passed over until the line end or the selection
    // end is reached, and the quad then spans from startChar to that character.
    for (int c = startChar; c <= endChar && c < gen.characterCount(); ++c) {
        if (c != lineEnd && c != endChar) continue;
        const engine::UICharInfo& first = CharAt(gen, startChar);
        const engine::UICharInfo& cur = CharAt(gen, c);
        // The minimum keeps the lookup on an existing line, because lineIndex is advanced after
        // every quad, even the last.
        const float lineTop = LineAt(gen, std::min(lineIndex, gen.lineCount() - 1)).topY / ppu;
        const float lineHeight = static_cast<float>(LineAt(gen, std::min(lineIndex, gen.lineCount() - 1)).height) / ppu;
        const float left = first.cursorPos.x / ppu;
        float right = (cur.cursorPos.x + cur.charWidth) / ppu;
        const float bottom = lineTop - lineHeight;
        // A right edge outside the label, on either side, is drawn up to the label's right border.
        if (right > rect.xMax() || right < rect.xMin()) right = rect.xMax();
        // Triangle indices are relative to the whole helper, so each quad starts at the current
        // vertex count.
        const int start = vbo.currentVertCount();
        vert.position = Vector3(left, bottom, 0) + offset;
        vbo.AddVert(vert);
        vert.position = Vector3(right, bottom, 0) + offset;
        vbo.AddVert(vert);
        vert.position = Vector3(right, lineTop, 0) + offset;
        vbo.AddVert(vert);
        vert.position = Vector3(left, lineTop, 0) + offset;
        vbo.AddVert(vert);
        vbo.AddTriangle(start, start + 1, start + 2);
        vbo.AddTriangle(start + 2, start + 3, start);
        // The next quad begins with the first character of the following line.
        startChar = c + 1;
        ++lineIndex;
        lineEnd = GetLineEndPosition(gen, lineIndex);
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

float ExtInputField::preferredWidth() const {
    engine::Text* label = m_TextComponent.get();
    if (!label) return 0.0f;
    // Measures all of m_Text, not just the drawn part. The separate layout generator leaves the
    // one used for drawing and hit tests alone.
    return label->cachedTextGeneratorForLayout().GetPreferredWidth(m_Text, label->GetGenerationSettings(Vector2())) /
           label->pixelsPerUnit();
}

float ExtInputField::preferredHeight() const {
    engine::Text* label = m_TextComponent.get();
    if (!label) return 0.0f;
    // The label's current width is passed in because wrapping decides the height, so the result
    // holds only for that width.
    const auto settings = label->GetGenerationSettings(Vector2(label->rectTransform()->rect().width, 0.0f));
    return label->cachedTextGeneratorForLayout().GetPreferredHeight(m_Text, settings) / label->pixelsPerUnit();
}

}  // namespace QM
