#pragma once
// Text: a label drawn by the deterministic text generator (text_generator.h). Its mesh keeps the
// generator's convention: vertices 4i .. 4i+3 belong to input unit i.
//
// Contract (main thread only): sizes are in rectangle units; the generator works in pixels, so
// generation settings carry extents x pixelsPerUnit and preferred sizes are divided back.
// A label without a font draws nothing.

#include <memory>
#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text_generator.h"

namespace engine {

class Text : public Graphic, public ILayoutElement {
  public:
    // A built-in fixed-advance font (10 px advance, 16 + 4 px line at size 20).
    static std::shared_ptr<Font> defaultFont();

    Text();

    const std::shared_ptr<Font>& font() const { return font_; }
    void SetFont(std::shared_ptr<Font> f);
    virtual const std::u16string& text() const { return m_Text; }
    // Empty: clears a non-empty label. Otherwise stores a changed text and marks vertices and
    // layout dirty.
    virtual void SetText(const std::u16string& value);
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size);
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float s);
    bool supportRichText() const { return richText_; }
    void SetSupportRichText(bool v);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor a);
    HorizontalWrapMode horizontalOverflow() const { return hOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return vOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode m);

    // The canvas scale factor (1 without a canvas).
    float pixelsPerUnit() const;
    // Settings for a rectangle of extents (in rectangle units).
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
    TextGenerator& cachedTextGenerator() { return generator_; }
    TextGenerator& cachedTextGeneratorForLayout() { return layoutGenerator_; }

    // ILayoutElement
    float preferredWidth() const override;
    float preferredHeight() const override;
    float flexibleWidth() const override { return -1; }
    float flexibleHeight() const override { return -1; }

  protected:
    void OnPopulateMesh(VertexHelper& vh) override;

    std::u16string m_Text;

  private:
    std::shared_ptr<Font> font_;
    int fontSize_ = 14;
    float lineSpacing_ = 1.0f;
    bool richText_ = true;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode hOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode vOverflow_ = VerticalWrapMode::Truncate;
    TextGenerator generator_;
    mutable TextGenerator layoutGenerator_;
};

}  // namespace engine
