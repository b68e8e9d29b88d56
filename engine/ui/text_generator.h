#pragma once
// The deterministic text generator of the interface toolkit.
//
// Contract (main thread; a generator is a plain value, no shared state):
//  1. Input positions are UTF-16 code units. Every laid-out input unit owns exactly four vertices,
//     4i .. 4i+3 (top-left, top-right, bottom-right, bottom-left), markup characters included:
//     a markup character gets four vertices collapsed at the pen position.
//  2. A `<quad .../>` tag is drawn as one placeholder glyph of its size on the four vertices of
//     its first character ('<'); the rest of the tag is collapsed.
//  3. characters() holds one entry per laid-out unit plus one end-of-text entry (the caret stop
//     after the last character), so characterCount() == characterCountVisible() + 1.
//  4. Units cut off by vertical truncation get neither vertices nor character entries.
//  5. Coordinates are pixels in the generation rectangle's space: the rectangle is
//     generationExtents placed around pivot, y grows upwards, lines go downwards from its top.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/font.h"
#include "engine/math/math.h"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextGenerationSettings {
    const Font* font = nullptr;
    int fontSize = 14;
    float lineSpacing = 1.0f;
    bool richText = true;
    float scaleFactor = 1.0f;
    Color color = Color::white();
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    Vector2 generationExtents;
    Vector2 pivot{0.5f, 0.5f};
};

struct UIVertex {
    Vector3 position;
    Color color = Color::white();
    Vector2 uv0;
};

struct UICharInfo {
    Vector2 cursorPos;  // x: left edge of the character; y: top of its line
    float charWidth = 0.0f;
};

struct UILineInfo {
    int startCharIdx = 0;
    int height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};

class TextGenerator {
  public:
    // Lays out text; false when the settings have no font (the generator is then empty).
    bool Populate(std::u16string_view text, const TextGenerationSettings& settings);
    void Invalidate();

    const std::vector<UIVertex>& verts() const { return verts_; }
    const std::vector<UICharInfo>& characters() const { return chars_; }
    const std::vector<UILineInfo>& lines() const { return lines_; }
    int vertexCount() const { return static_cast<int>(verts_.size()); }
    int characterCount() const { return static_cast<int>(chars_.size()); }
    int characterCountVisible() const { return visible_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }
    // The generation rectangle (extents around the pivot).
    Rect rectExtents() const { return extents_; }
    // Width of the widest line and height of all lines of the last layout, in pixels.
    float textWidth() const { return textWidth_; }
    float textHeight() const { return textHeight_; }

    // Width of the text laid out without wrapping, in pixels.
    float GetPreferredWidth(std::u16string_view text, const TextGenerationSettings& settings);
    // Height of the text wrapped to the settings' extents width, vertical overflow allowed, in pixels.
    float GetPreferredHeight(std::u16string_view text, const TextGenerationSettings& settings);

  private:
    std::vector<UIVertex> verts_;
    std::vector<UICharInfo> chars_;
    std::vector<UILineInfo> lines_;
    int visible_ = 0;
    Rect extents_;
    float textWidth_ = 0.0f;
    float textHeight_ = 0.0f;
};

// A markup tag the generator understands, recognised at text[pos] == '<'. Zero length when no tag
// starts there. Exposed for labels that need to skip markup the same way the generator does.
struct TextTag {
    enum Kind { None, Bold, Italic, SizeTag, ColorTag, MaterialTag, QuadTag, Close };
    Kind kind = None;
    std::size_t length = 0;
    float size = 0.0f;   // SizeTag and QuadTag
    float width = 1.0f;  // QuadTag: width as a multiple of its size
    engine::Color color;
    Kind closes = None;  // Close
};
TextTag ParseTextTag(std::u16string_view text, std::size_t pos);

}  // namespace engine
