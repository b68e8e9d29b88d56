/*
 * Checks text layout: where each character's four vertices land, where lines break, and how
 * markup, alignment and missing glyphs change that. The tests adjust the fixture's shared
 * settings, call Populate and read vertices, characters and lines from the generator. Indices
 * count UTF-16 units of the source text, markup included, so character i owns vertices 4i to 4i +
 * 3. The last test covers the UTF-8 and UTF-16 conversions by themselves.
 */
#include "engine/ui/text_generator.h"

#include <gtest/gtest.h>

#include "engine/ui/utf16.h"

namespace {

using engine::HorizontalWrapMode;
using engine::TextAnchor;
using engine::TextGenerationSettings;
using engine::TextGenerator;
using engine::VerticalWrapMode;

// The settings point at the font member next to them, so a test can change the font's glyph ranges
// in place and the next Populate sees it.
class TextGeneratorTest : public ::testing::Test {
  protected:
    TextGeneratorTest() {
        settings.font = &font;  // 10 px advance, 16 + 4 px line at size 20
        settings.fontSize = 20;
        settings.generationExtents = engine::Vector2(100, 100);
        settings.pivot = engine::Vector2(0, 1);  // rectangle spans x 0..100, y -100..0
    }
    engine::Font font;
    TextGenerationSettings settings;
    TextGenerator gen;
};

TEST_F(TextGeneratorTest, FourVerticesPerUnitAndEndOfTextEntry) {
    ASSERT_TRUE(gen.Populate(u"abc", settings));
    EXPECT_EQ(gen.vertexCount(), 12);
    EXPECT_EQ(gen.characterCountVisible(), 3);
    // One more than the three characters, for the entry at the end of the text; that entry has no
    // vertices.
    EXPECT_EQ(gen.characterCount(), 4);
    EXPECT_FLOAT_EQ(gen.characters()[1].cursorPos.x, 10);
    EXPECT_FLOAT_EQ(gen.characters()[1].charWidth, 10);
    EXPECT_FLOAT_EQ(gen.characters()[3].cursorPos.x, 30);  // caret stop after the last character
    EXPECT_FLOAT_EQ(gen.characters()[3].charWidth, 0);
    // Character 1: top-left, top-right, bottom-right, bottom-left; baseline 16 below the top.
    EXPECT_EQ(gen.verts()[4].position, engine::Vector3(10, 0, 0));
    EXPECT_EQ(gen.verts()[5].position, engine::Vector3(20, 0, 0));
    EXPECT_EQ(gen.verts()[6].position, engine::Vector3(20, -20, 0));
    EXPECT_EQ(gen.verts()[7].position, engine::Vector3(10, -20, 0));
    ASSERT_EQ(gen.lineCount(), 1);
    EXPECT_EQ(gen.lines()[0].height, 20);
    EXPECT_FLOAT_EQ(gen.lines()[0].topY, 0);
}

TEST_F(TextGeneratorTest, MarkupCharactersGetCollapsedVertices) {
    ASSERT_TRUE(gen.Populate(u"a<b>c</b>", settings));
    EXPECT_EQ(gen.vertexCount(), 9 * 4);
    // The three characters of "<b>" collapse to a point at the pen position, x 10 on the baseline.
    // They keep their vertices so that indices into the text stay valid.
    for (int v = 4; v < 16; ++v) EXPECT_EQ(gen.verts()[v].position, engine::Vector3(10, -16, 0)) << v;
    EXPECT_EQ(gen.verts()[16].position, engine::Vector3(10, 0, 0));  // 'c' follows 'a' directly
    settings.richText = false;
    ASSERT_TRUE(gen.Populate(u"a<b>c</b>", settings));
    // Without rich text the three tag characters are drawn, so 'c' moves to 4 x 10.
    EXPECT_EQ(gen.verts()[16].position, engine::Vector3(40, 0, 0));
}

TEST_F(TextGeneratorTest, QuadIsOnePlaceholderGlyphOnItsFirstCharacter) {
    ASSERT_TRUE(gen.Populate(u"a<quad name=icon size=30 width=2 />b", settings));
    const int quad = 1;
    // 60 wide, 30 high, standing on the baseline (the line's ascent grows to 30).
    EXPECT_EQ(gen.verts()[quad * 4 + 0].position, engine::Vector3(10, 0, 0));
    EXPECT_EQ(gen.verts()[quad * 4 + 2].position, engine::Vector3(70, -30, 0));
    EXPECT_EQ(gen.verts()[quad * 4 + 3].position, engine::Vector3(10, -30, 0));
    const int tagLength = 34;
    // The other 33 characters of the tag collapse to one point; the first and the last of them are
    // compared.
    EXPECT_EQ(gen.verts()[(quad + 1) * 4].position, gen.verts()[(quad + tagLength - 1) * 4].position);
    EXPECT_FLOAT_EQ(gen.characters()[1 + tagLength].cursorPos.x, 70);
    // The raised ascent of 30 plus the usual 4 below the baseline.
    EXPECT_EQ(gen.lines()[0].height, 34);
}

TEST_F(TextGeneratorTest, WrapsAtSpacesAndBreaksLongWords) {
    settings.generationExtents = engine::Vector2(50, 100);
    // Five characters fit in 50. "defgh" fills its line exactly and the space after it does not
    // force a break. "ijklmnop" is too long for any line, so it breaks after five characters, at
    // index 15.
    ASSERT_TRUE(gen.Populate(u"abc defgh ijklmnop", settings));
    ASSERT_EQ(gen.lineCount(), 4);
    EXPECT_EQ(gen.lines()[1].startCharIdx, 4);
    EXPECT_EQ(gen.lines()[2].startCharIdx, 10);
    EXPECT_EQ(gen.lines()[3].startCharIdx, 15);
    EXPECT_FLOAT_EQ(gen.lines()[1].topY, -20);
    EXPECT_FLOAT_EQ(gen.characters()[4].cursorPos.x, 0);
    EXPECT_FLOAT_EQ(gen.characters()[4].cursorPos.y, -20);
    // No-break spaces keep words together.
    ASSERT_TRUE(gen.Populate(u"ab\u00A0cd\u00A0ef", settings));
    EXPECT_EQ(gen.lineCount(), 2);
    // The break falls where the width runs out, after five characters, and not at the no-break
    // space at index 2.
    EXPECT_EQ(gen.lines()[1].startCharIdx, 5);
}

TEST_F(TextGeneratorTest, NewlinesTruncationAndOverflow) {
    settings.generationExtents = engine::Vector2(100, 45);
    ASSERT_TRUE(gen.Populate(u"a\nb\nc", settings));
    EXPECT_EQ(gen.lineCount(), 2);  // the third line would end at 60 > 45
    EXPECT_EQ(gen.characterCountVisible(), 4);
    // Newlines have vertices too: four visible characters, "a\nb\n", make 16.
    EXPECT_EQ(gen.vertexCount(), 16);
    EXPECT_FLOAT_EQ(gen.characters().back().cursorPos.x, 10);
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    ASSERT_TRUE(gen.Populate(u"a\nb\nc", settings));
    EXPECT_EQ(gen.vertexCount(), 20);
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    settings.generationExtents = engine::Vector2(20, 45);
    ASSERT_TRUE(gen.Populate(u"abcdef", settings));
    // The text is 60 wide in a rectangle of 20 and still stays on one line.
    EXPECT_EQ(gen.lineCount(), 1);
}

TEST_F(TextGeneratorTest, AlignmentAndPivot) {
    settings.textAnchor = TextAnchor::MiddleCenter;
    settings.pivot = engine::Vector2(0.5f, 0.5f);
    ASSERT_TRUE(gen.Populate(u"ab", settings));
    // The text block is 20 x 20, so centring it on the pivot puts its top-left corner at (-10,
    // 10).
    EXPECT_EQ(gen.verts()[0].position, engine::Vector3(-10, 10, 0));
    EXPECT_EQ(gen.rectExtents(), engine::Rect(-50, -50, 100, 100));
    settings.textAnchor = TextAnchor::LowerRight;
    ASSERT_TRUE(gen.Populate(u"ab", settings));
    // The block ends at the rectangle's corner (50, -50), so it starts 20 to the left and 20 up.
    EXPECT_EQ(gen.verts()[0].position, engine::Vector3(30, -30, 0));
}

TEST_F(TextGeneratorTest, PreferredSizes) {
    EXPECT_FLOAT_EQ(gen.GetPreferredWidth(u"abc de", settings), 60);
    settings.generationExtents = engine::Vector2(30, 0);
    // At a width of 30 the text wraps into "abc" and "de", two lines of 20. The zero height in the
    // extents does not limit the answer.
    EXPECT_FLOAT_EQ(gen.GetPreferredHeight(u"abc de", settings), 40);
    settings.lineSpacing = 1.5f;
    // Line spacing stretches the step from one line to the next, not the last line: 20 x 1.5 + 20.
    EXPECT_FLOAT_EQ(gen.GetPreferredHeight(u"abc de", settings), 50);
    settings.fontSize = 40;
    // Twice the font size doubles the advance to 20. The result is wider than the extents of 30,
    // so the preferred width ignores wrapping.
    EXPECT_FLOAT_EQ(gen.GetPreferredWidth(u"ab", settings), 40);
}

TEST_F(TextGeneratorTest, MissingGlyphsAndNoFont) {
    font.glyphRanges = {{u'a', u'z'}};
    ASSERT_TRUE(gen.Populate(u"a\u4E2Db", settings));
    // A character the font lacks keeps its entry but takes no width, so 'b' follows 'a' directly.
    EXPECT_FLOAT_EQ(gen.characters()[1].charWidth, 0);
    EXPECT_FLOAT_EQ(gen.characters()[2].cursorPos.x, 10);
    EXPECT_TRUE(font.HasCharacter(u'q'));
    EXPECT_FALSE(font.HasCharacter(u'Q'));
    settings.font = nullptr;
    EXPECT_FALSE(gen.Populate(u"abc", settings));
    // A failed Populate also drops the earlier result, so no old vertices remain to be drawn.
    EXPECT_EQ(gen.vertexCount(), 0);
}

TEST_F(TextGeneratorTest, SizeAndColourTags) {
    ASSERT_TRUE(gen.Populate(u"<size=40>a</size>b<color=#ff000080>c</color>", settings));
    // Tag characters count in the indices: "<size=40>" takes 0 to 8, so 'a' is 9, 'b' is 17 and
    // 'c' is 35.
    EXPECT_FLOAT_EQ(gen.characters()[9].charWidth, 20);
    EXPECT_FLOAT_EQ(gen.characters()[17].charWidth, 10);
    EXPECT_EQ(gen.verts()[35 * 4].color, engine::Color(1, 0, 0, 128 / 255.0f));
    // Malformed tags are drawn as text.
    ASSERT_TRUE(gen.Populate(u"<size=x>", settings));
    EXPECT_FLOAT_EQ(gen.characters()[0].charWidth, 10);
}

TEST(Utf16Test, RoundTripsAndReplacesBadInput) {
    EXPECT_EQ(engine::Utf8ToUtf16("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"a\u00E9\u4E2D\U0001F600");
    EXPECT_EQ(engine::Utf16ToUtf8(u"a\u00E9\u4E2D\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // The literal is split because a hex escape takes every hex digit after it and would swallow
    // the 'a'. The cut-off three-byte sequence gives one replacement character for each of its two
    // bytes.
    EXPECT_EQ(engine::Utf8ToUtf16("\xFF"
                                  "a\xE4\xB8"),
              u"\uFFFDa\uFFFD\uFFFD");
    EXPECT_EQ(engine::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
