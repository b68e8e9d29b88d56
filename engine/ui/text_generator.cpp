/*
 * Lays out rich text without drawing it: Populate turns a string into vertices, character
 * positions and line records, all in pixels. BuildItems first gives every UTF-16 unit one item
 * with its size and colour, reading tags through ParseTextTag; BreakLines then groups the items
 * into lines. Populate measures the lines, drops those that do not fit, aligns the rest and emits
 * four vertices per unit. The preferred-size calls run the same path with limits lifted, so they
 * replace whatever results the generator held.
 */
#include "engine/ui/text_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace engine {

namespace {

// The length test comes first because substr throws when pos lies past the end.
bool StartsWith(std::u16string_view text, std::size_t pos, std::u16string_view prefix) {
    return text.size() >= pos + prefix.size() && text.substr(pos, prefix.size()) == prefix;
}

// A plain decimal ("12", "0.5", ".5"); nothing else, so a malformed tag stays literal text.
std::optional<float> ParseNumber(std::u16string_view s) {
    // The length cap also keeps the result finite: 32 digits stay below 1e32, well within a float.
    if (s.empty() || s.size() > 32) return std::nullopt;
    std::string ascii;
    bool dot = false, digit = false;
    for (char16_t c : s) {
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u'.' && !dot) {
            dot = true;
        } else {
            return std::nullopt;
        }
        ascii.push_back(static_cast<char>(c));
    }
    // A lone "." has no digit and is refused, while "5." passes.
    if (!digit) return std::nullopt;
    return std::strtof(ascii.c_str(), nullptr);
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::optional<Color> ParseColor(std::u16string_view s) {
    if (!s.empty() && s[0] == u'#' && (s.size() == 7 || s.size() == 9)) {
        float ch[4] = {1, 1, 1, 1};
        // Each pass reads two hex digits after the '#'. "#FF8000" gives 1, 128/255 (about 0.5) and
        // 0, and alpha keeps its 1 because the fourth pass runs only for the nine-character form.
        for (std::size_t k = 0; k + 1 < s.size(); k += 2) {
            int hi = HexDigit(s[k + 1]), lo = HexDigit(s[k + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            ch[k / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return Color(ch[0], ch[1], ch[2], ch[3]);
    }
    static const std::pair<std::u16string_view, Color> kNames[] = {
        {u"red", Color::red()},     {u"green", Color::green()},     {u"blue", Color::blue()},
        {u"white", Color::white()}, {u"black", Color::black()},     {u"yellow", Color::yellow()},
        {u"cyan", Color::cyan()},   {u"magenta", Color::magenta()}, {u"grey", Color::gray()},
        {u"gray", Color::gray()},   {u"clear", Color::clear()}};
    // Names match exactly and in lower case, so "Red" is refused and its tag stays literal text.
    for (const auto& [name, color] : kNames) {
        if (s == name) return color;
    }
    return std::nullopt;
}

bool IsSeparator(char16_t c) {
    return c == u' ' || c == u'\u00A0';
}

}  // namespace

// Reads one tag starting at pos. The length is filled in only when the tag is accepted, and
// BuildItems treats a zero length as plain text. For "<b>" the body is "b" and the length 3,
// brackets included.
TextTag ParseTextTag(std::u16string_view text, std::size_t pos) {
    TextTag tag;
    if (pos >= text.size() || text[pos] != u'<') return tag;
    // The body runs to the nearest '>', whatever lies between. In "a < b <b>" the first '<' gets
    // the body " b <b", matches nothing and stays literal; the second '<' is then read on its own.
    std::size_t close = text.find(u'>', pos);
    if (close == std::u16string_view::npos) return tag;
    std::u16string_view body = text.substr(pos + 1, close - pos - 1);
    std::size_t length = close - pos + 1;
    auto simple = [&](std::u16string_view name, TextTag::Kind kind) {
        if (body == name) {
            tag.kind = kind;
            tag.length = length;
            return true;
        }
        return false;
    };
    if (simple(u"b", TextTag::Bold) || simple(u"i", TextTag::Italic)) return tag;
    if (!body.empty() && body[0] == u'/') {
        static const std::pair<std::u16string_view, TextTag::Kind> kClose[] = {
            {u"/b", TextTag::Bold},
            {u"/i", TextTag::Italic},
            {u"/size", TextTag::SizeTag},
            {u"/color", TextTag::ColorTag},
            {u"/material", TextTag::MaterialTag}};
        for (const auto& [name, kind] : kClose) {
            if (body == name) {
                tag.kind = TextTag::Close;
                tag.closes = kind;
                tag.length = length;
                return tag;
            }
        }
        return tag;
    }
    if (StartsWith(body, 0, u"size=")) {
        if (auto v = ParseNumber(body.substr(5))) {
            tag.kind = TextTag::SizeTag;
            tag.size = *v;
            tag.length = length;
        }
        return tag;
    }
    if (StartsWith(body, 0, u"color=")) {
        if (auto c = ParseColor(body.substr(6))) {
            tag.kind = TextTag::ColorTag;
            tag.color = *c;
            tag.length = length;
        }
        return tag;
    }
    if (StartsWith(body, 0, u"material=")) {
        // The number must parse for the tag to be accepted, but its value is not kept.
        if (ParseNumber(body.substr(9))) {
            tag.kind = TextTag::MaterialTag;
            tag.length = length;
        }
        return tag;
    }
    // A separator must follow the name, so a bare "<quad>" stays literal. Once past this test the
    // tag is accepted even if an attribute is malformed, and that attribute keeps its default.
    if (StartsWith(body, 0, u"quad") && body.size() > 4 && IsSeparator(body[4])) {
        // Attributes are key=value words; a name is taken as written, sizes must be numbers.
        tag.kind = TextTag::QuadTag;
        tag.length = length;
        tag.size = 0.0f;
        // Skips "quad" and the separator after it. Each pass then consumes one word, or ends at
        // trailing separators with an empty word that matches nothing.
        std::size_t k = 5;
        while (k < body.size()) {
            while (k < body.size() && IsSeparator(body[k])) ++k;
            std::size_t end = k;
            while (end < body.size() && !IsSeparator(body[end])) ++end;
            std::u16string_view word = body.substr(k, end - k);
            if (StartsWith(word, 0, u"size=")) {
                if (auto v = ParseNumber(word.substr(5))) tag.size = *v;
            } else if (StartsWith(word, 0, u"width=")) {
                if (auto v = ParseNumber(word.substr(6))) tag.width = *v;
            }
            k = end;
        }
        return tag;
    }
    return tag;
}

namespace {

// Layout data for one UTF-16 unit. Sizes are in pixels, and a unit that draws nothing keeps an
// advance of 0.
struct Item {
    float advance = 0.0f;
    float ascent = 0.0f;
    float descent = 0.0f;
    bool glyph = false;
    bool quad = false;
    bool newline = false;
    bool space = false;
    Color color;
};

struct Layout {
    std::vector<Item> items;
    std::vector<std::pair<int, int>> lines;  // [start, end) item ranges
};

void BuildItems(std::u16string_view text, const TextGenerationSettings& s, std::vector<Item>& items) {
    const Font& font = *s.font;
    // One item per input unit, tags included, is what lets vertices 4i to 4i+3 be matched to unit
    // i.
    items.assign(text.size(), Item{});
    // The bottom entries are the label's own size and colour. They are never popped, so back() is
    // valid even after stray closing tags.
    std::vector<float> sizes{static_cast<float>(s.fontSize)};
    std::vector<Color> colors{s.color};
    std::size_t i = 0;
    while (i < text.size()) {
        float px = sizes.back() * s.scaleFactor;
        float scale = font.Scale(px);
        Item base;
        base.ascent = font.ascent * scale;
        base.descent = font.descent * scale;
        base.color = colors.back();
        if (s.richText && text[i] == u'<') {
            TextTag tag = ParseTextTag(text, i);
            if (tag.length > 0) {
                // Tag characters take no width but keep the height in force before the tag, so a
                // line made only of tags still has a height.
                for (std::size_t k = 0; k < tag.length; ++k) items[i + k] = base;
                switch (tag.kind) {
                    case TextTag::SizeTag:
                        sizes.push_back(tag.size);
                        break;
                    case TextTag::ColorTag:
                        colors.push_back(tag.color);
                        break;
                    case TextTag::Close:
                        // Size and colour have separate stacks, so crossed tags such as
                        // "<size=30><color=red></size>" end the size and leave the colour on. A
                        // closing tag with nothing open is consumed without effect.
                        if (tag.closes == TextTag::SizeTag && sizes.size() > 1) sizes.pop_back();
                        if (tag.closes == TextTag::ColorTag && colors.size() > 1) colors.pop_back();
                        break;
                    case TextTag::QuadTag: {
                        // The first unit of the tag carries the whole quad; the others stay empty.
                        // "<quad size=20 width=0.5>" at scale 1 is 20 high and 10 wide.
                        Item& q = items[i];
                        float side = std::max(0.0f, tag.size * s.scaleFactor);
                        float width = side * std::max(0.0f, tag.width);
                        q.glyph = true;
                        q.quad = true;
                        // Two large but finite numbers can overflow when multiplied, and an
                        // infinite advance would spoil the position of everything after it.
                        q.advance = std::isfinite(width) ? width : 0.0f;
                        q.ascent = std::isfinite(side) ? side : 0.0f;
                        q.descent = 0.0f;
                        break;
                    }
                    default:
                        break;
                }
                i += tag.length;
                continue;
            }
        }
        Item it = base;
        char16_t c = text[i];
        if (c == u'\n') {
            // Carriage returns and characters the font lacks fall through as zero-width items,
            // which keeps the unit count intact.
            it.newline = true;
        } else if (c != u'\r' && font.HasCharacter(c)) {
            it.glyph = true;
            it.advance = font.advance * scale;
            // Only the plain space offers a line break; a no-break space advances the pen like a
            // letter.
            it.space = c == u' ';
        }
        items[i] = it;
        ++i;
    }
}

// Splits the items at newlines and, when wrapWidth is above 0, wherever a line grows too wide.
// With 10-pixel letters and width 50, "aaa bbb" reaches 60 at the second b, breaks after the space
// into [0, 4), and the new line starts again with x = 10 for the b already passed.
void BreakLines(Layout& layout, float wrapWidth) {
    auto& items = layout.items;
    const int n = static_cast<int>(items.size());
    int lineStart = 0;
    int lastBreak = -1;
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
        const Item& it = items[static_cast<std::size_t>(i)];
        if (it.newline) {
            layout.lines.emplace_back(lineStart, i + 1);
            lineStart = i + 1;
            lastBreak = -1;
            x = 0.0f;
            continue;
        }
        // Spaces hang past the edge; anything else that would cross it starts a new line, at the
        // last space when there is one, else right before itself.
        while (wrapWidth > 0.0f && it.advance > 0.0f && !it.space && x > 0.0f &&
               x + it.advance > wrapWidth + 1e-3f) {
            // Requiring x > 0 above gives every line at least one advancing item, so something
            // wider than the rectangle gets a line of its own and the loop ends. A second pass is
            // needed when the part moved down still leaves no room, and then the break falls right
            // before this item.
            int breakAt = lastBreak > lineStart ? lastBreak : i;
            layout.lines.emplace_back(lineStart, breakAt);
            lineStart = breakAt;
            lastBreak = -1;
            x = 0.0f;
            for (int k = breakAt; k < i; ++k) x += items[static_cast<std::size_t>(k)].advance;
        }
        x += it.advance;
        if (it.space) lastBreak = i + 1;
    }
    // Runs even with no items left, so empty text has one empty line and a final newline opens
    // another.
    layout.lines.emplace_back(lineStart, n);
}

}  // namespace

void TextGenerator::Invalidate() {
    verts_.clear();
    chars_.clear();
    lines_.clear();
    visible_ = 0;
    textWidth_ = textHeight_ = 0.0f;
}

// Old results are dropped first, so a call without a font returns false and leaves the generator
// empty apart from its extents.
bool TextGenerator::Populate(std::u16string_view text, const TextGenerationSettings& s) {
    Invalidate();
    const Vector2 ext = s.generationExtents;
    // Places the rectangle around the pivot: extents of 200 x 50 with pivot (0.5, 0.5) start at
    // (-100, -25).
    extents_ = Rect(-s.pivot.x * ext.x, -s.pivot.y * ext.y, ext.x, ext.y);
    if (s.font == nullptr) return false;

    Layout layout;
    BuildItems(text, s, layout.items);
    // Overflow passes 0, which BreakLines takes as no wrapping.
    BreakLines(layout, s.horizontalOverflow == HorizontalWrapMode::Wrap ? ext.x : 0.0f);

    const Font& font = *s.font;
    const float basePx = static_cast<float>(s.fontSize) * s.scaleFactor;
    struct LineMetrics {
        float ascent, descent, width, top;
    };
    std::vector<LineMetrics> metrics;
    metrics.reserve(layout.lines.size());
    float top = 0.0f;
    float total = 0.0f;
    for (const auto& [start, end] : layout.lines) {
        LineMetrics m{font.ascent * font.Scale(basePx), font.descent * font.Scale(basePx), 0.0f, top};
        // The base font height serves only a line without items. Other lines start from 0, so a
        // line of small text can be lower than the base size.
        if (end > start) m.ascent = m.descent = 0.0f;
        float pen = 0.0f;
        for (int k = start; k < end; ++k) {
            const Item& it = layout.items[static_cast<std::size_t>(k)];
            m.ascent = std::max(m.ascent, it.ascent);
            m.descent = std::max(m.descent, it.descent);
            pen += it.advance;
            // The width stops at the last advancing item that is not a space, so trailing spaces
            // do not shift centred or right-aligned lines.
            if (it.advance > 0.0f && !it.space) m.width = pen;
        }
        float height = m.ascent + m.descent;
        // top runs downward from 0 as a negative number. Two lines of height 20 with spacing 1.5
        // have tops 0 and -30 and a total of 50: the extra spacing after the last line is not
        // counted.
        total = -top + height;
        top -= height * s.lineSpacing;
        metrics.push_back(m);
    }

    // Truncation keeps whole lines that end inside the rectangle.
    std::size_t kept = metrics.size();
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        // Counting stops at the first line that does not fit, even if a later one would. When the
        // first line is already too tall, nothing is kept.
        kept = 0;
        while (kept < metrics.size() &&
               -metrics[kept].top + metrics[kept].ascent + metrics[kept].descent <= ext.y + 1e-3f) {
            ++kept;
        }
    }

    float keptHeight = 0.0f;
    float maxWidth = 0.0f;
    for (std::size_t l = 0; l < metrics.size(); ++l) {
        // Width and total height cover the dropped lines too, while keptHeight covers only what is
        // drawn and is used for vertical alignment.
        maxWidth = std::max(maxWidth, metrics[l].width);
        if (l < kept) keptHeight = -metrics[l].top + metrics[l].ascent + metrics[l].descent;
    }
    textWidth_ = maxWidth;
    textHeight_ = total;

    // The anchor values are read as a grid of three columns and three rows: 5 gives column 2 and
    // row 1, so right-aligned and vertically centred.
    const int h = static_cast<int>(s.textAnchor) % 3;
    const int v = static_cast<int>(s.textAnchor) / 3;
    const float rectTop = extents_.y + ext.y;
    float yoff = rectTop;
    if (v == 1) yoff = rectTop - (ext.y - keptHeight) * 0.5f;
    if (v == 2) yoff = rectTop - (ext.y - keptHeight);

    verts_.reserve(text.size() * 4);
    chars_.reserve(text.size() + 1);
    // Where the caret goes if no line is kept.
    Vector2 endCursor(extents_.x, yoff);
    for (std::size_t l = 0; l < kept; ++l) {
        const auto [start, end] = layout.lines[l];
        const LineMetrics& m = metrics[l];
        float x = extents_.x;
        if (h == 1) x += (ext.x - m.width) * 0.5f;
        if (h == 2) x += ext.x - m.width;
        const float lineTop = yoff + m.top;
        const float baseline = lineTop - m.ascent;
        UILineInfo info;
        info.startCharIdx = start;
        info.height = static_cast<int>(std::lround(m.ascent + m.descent));
        info.topY = lineTop;
        // The extra gap above the line: height 20 with spacing 1.5 gives 10, and the first line
        // has none.
        info.leading = l == 0 ? 0.0f : (m.ascent + m.descent) * (s.lineSpacing - 1.0f);
        lines_.push_back(info);
        for (int k = start; k < end; ++k) {
            const Item& it = layout.items[static_cast<std::size_t>(k)];
            chars_.push_back(UICharInfo{Vector2(x, lineTop), it.advance});
            UIVertex vx;
            vx.color = it.color;
            // Corners go clockwise from the top left. Spaces count as glyphs here, so they get a
            // quad as wide as their advance.
            if (it.glyph) {
                float t = baseline + it.ascent, b = baseline - it.descent, r = x + it.advance;
                vx.position = Vector3(x, t, 0);
                vx.uv0 = Vector2(0, 1);
                verts_.push_back(vx);
                vx.position = Vector3(r, t, 0);
                vx.uv0 = Vector2(1, 1);
                verts_.push_back(vx);
                vx.position = Vector3(r, b, 0);
                vx.uv0 = Vector2(1, 0);
                verts_.push_back(vx);
                vx.position = Vector3(x, b, 0);
                vx.uv0 = Vector2(0, 0);
                verts_.push_back(vx);
            } else {
                // Four vertices at one point draw nothing but hold the place of this unit in the
                // vertex order.
                vx.position = Vector3(x, baseline, 0);
                for (int q = 0; q < 4; ++q) verts_.push_back(vx);
            }
            x += it.advance;
            // Counts every unit on a kept line, including tag characters and newlines.
            ++visible_;
        }
        endCursor = Vector2(x, lineTop);
    }
    // One entry more than the units laid out, marking the position after the last of them. After a
    // final newline this is the start of the new empty line.
    chars_.push_back(UICharInfo{endCursor, 0.0f});
    return true;
}

// With wrapping and truncation off, the result is the widest line as split by newlines alone,
// whatever the extents.
float TextGenerator::GetPreferredWidth(std::u16string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    Populate(text, s);
    return textWidth_;
}

// Only truncation is lifted. The caller's wrap mode and width still apply, so a narrower width can
// give more lines and a greater height.
float TextGenerator::GetPreferredHeight(std::u16string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    Populate(text, s);
    return textHeight_;
}

}  // namespace engine
