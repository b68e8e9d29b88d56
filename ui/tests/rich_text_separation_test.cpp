/*
 * Checks the model that splits rich-text markup into tokens and gives back either the plain shown
 * text or the markup. Two case tables do the bulk of the work: one parses a markup string, the
 * other parses and then applies a single edit, and both end with the same check of the token
 * ranges. Shown text and markup are compared side by side because an edit can leave the text right
 * while its colour or link is lost. The single tests cover round trips, token fields, ranges,
 * token identity and the debug dump. Positions and lengths count UTF-16 code units, not characters
 * or UTF-8 bytes.
 */
#include "ui/rich_text_separation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/ui/utf16.h"
#include "testing/log_capture.h"

namespace {

using QM::RichTextSeparation;
using QM::RichTextSeqType;

// The model works in UTF-16, while the tables hold UTF-8, so that a failing comparison prints
// readable text; U and N convert on the way in and out.
std::u16string U(std::string_view s) {
    return engine::Utf8ToUtf16(s);
}
std::string N(std::u16string_view s) {
    return engine::Utf16ToUtf8(s);
}

// The kinds of the token list as digits ("151" = plain, colour begin, plain).
std::string Kinds(const RichTextSeparation& m) {
    std::string out;
    // The digit is the enum value itself, so renumbering the kinds changes the expected strings,
    // and a value of 10 or more would no longer print as a digit.
    for (const auto& t : m.mSeqList()) out += static_cast<char>('0' + static_cast<int>(t->GetSeqType()));
    return out;
}

std::string Shown(const RichTextSeparation& m) {
    return N(m.GetShowingStr(0, RichTextSeparation::DEFAULT_INDEX_END));
}
// The result need not equal the input: "x#n" comes back as "x", because the colour end had nothing
// to close.
std::string Markup(const RichTextSeparation& m) {
    return N(m.GetShowingRichStr(0, RichTextSeparation::DEFAULT_INDEX_END));
}

// The invariant every public operation keeps: consecutive ranges from 0, the total their sum.
void ExpectConsecutive(const RichTextSeparation& m) {
    int sum = 0;
    for (const auto& t : m.mSeqList()) {
        EXPECT_EQ(t->showBegin, sum);
        sum += t->GetShowStrLen();
        // A colour begin shows nothing itself, and its showEnd marks the end of the text it
        // colours. In "ab#Rcd#nef" it has showBegin 2 and showEnd 4 while the running sum is still
        // 2, so the check would fail for it.
        if (!t->IsColorBegin()) {
            EXPECT_EQ(t->showEnd, sum);
        }
    }
    EXPECT_EQ(m.totalLength(), sum);
    // Compares the sum with the real text as well, since token lengths could agree with the stored
    // total and still not match what is shown.
    EXPECT_EQ(static_cast<int>(m.GetShowingStr(0, RichTextSeparation::DEFAULT_INDEX_END).size()), sum);
}

// One row of the parse table. kinds is written as Kinds returns it, and markupBack is kept apart
// from markup because parsing may drop tokens.
struct ParseCase {
    const char* name;
    const char* markup;
    const char* kinds;
    const char* shown;
    int total;  // UTF-16 code units
    const char* markupBack;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.markup;
}

class RichTextSeparationParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RichTextSeparationParse, TokensShownTextAndMarkup) {
    const ParseCase& c = GetParam();
    RichTextSeparation m;
    m.UpdateRichText(U(c.markup));
    EXPECT_EQ(Kinds(m), c.kinds);
    EXPECT_EQ(Shown(m), c.shown);
    EXPECT_EQ(m.totalLength(), c.total);
    EXPECT_EQ(Markup(m), c.markupBack);
    ExpectConsecutive(m);
}

// A link is followed by a plain token, the guard, even at the end of the text: "#t(S)#h" gives
// "21". Text after the link takes that place ("#a(x)#hz" is also "21"), and two neighbouring links
// have one guard after the pair ("221"). An image has no guard after it and shows as one space.
// Incomplete or unknown markup stays as text, so "#C(FF00A)" counts 9 units. The emoji takes two
// units, making "a", emoji, "b" 4 long. The literal before "b" is split because a hex escape would
// otherwise swallow the b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextSeparationParse,
    ::testing::Values(
        ParseCase{"SingleColour", "ab#Rcd#nef", "15181", "abcdef", 6, "ab#Rcd#nef"},
        ParseCase{"LinkWithArguments", "#item(1001,2,Sword)#h", "21", "Sword", 5, "#item(1001,2,Sword)#h"},
        ParseCase{"LinkWithoutArguments", "#t(S)#h", "21", "S", 1, "#t(S)#h"},
        ParseCase{"ImageOneField", "#IMG(smile)#img", "3", " ", 1, "#IMG(smile)#img"},
        ParseCase{"ImageTwoFields", "#IMG(a,b)#img", "3", " ", 1, "#IMG(a,b)#img"},
        ParseCase{"UnmatchedEndDropped", "x#n", "1", "x", 1, "x"},
        ParseCase{"NamedColour", "#(red)ok#n", "718", "ok", 2, "#(red)ok#n"},
        ParseCase{"FiveDigitCodeIsText", "#C(FF00A)", "1", "#C(FF00A)", 9, "#C(FF00A)"},
        ParseCase{"SixDigitCode", "#C(ff00AA)hi", "61", "hi", 2, "#C(ff00AA)hi"},
        ParseCase{"UnknownLetterIsText", "#Z", "1", "#Z", 2, "#Z"},
        ParseCase{"EmptyColourNameAtEnd", "a#()", "17", "a", 1, "a#()"},
        ParseCase{"ColourInsideImageIsNotParsed", "#IMG(#R)#img", "3", " ", 1, "#IMG(#R)#img"},
        ParseCase{"AdjacentLinksShareOneGuard", "#a(x)#h#b(y)#h", "221", "xy", 2, "#a(x)#h#b(y)#h"},
        ParseCase{"GuardBetweenLinkAndImage", "#a(x)#h#IMG(i)#img", "213", "x ", 2, "#a(x)#h#IMG(i)#img"},
        ParseCase{"NoGuardBeforePlainText", "#a(x)#hz", "21", "xz", 2, "#a(x)#hz"},
        ParseCase{"NestedColours", "#R#Ga#nb#n", "551818", "ab", 2, "#R#Ga#nb#n"},
        ParseCase{"CjkText", "你好#(红色)世界#n", "1718", "你好世界", 4, "你好#(红色)世界#n"},
        ParseCase{"CjkLinkType", "#物品(1,剑)#h", "21", "剑", 1, "#物品(1,剑)#h"},
        ParseCase{"SurrogatePairCountsTwo", "a\xF0\x9F\x98\x80#Rb#n", "1518", "a\xF0\x9F\x98\x80"
                                                                               "b",
                  4, "a\xF0\x9F\x98\x80#Rb#n"},
        ParseCase{"SurrogateIsNoWordCharacter", "#a\xF0\x9F\x98\x80(x)#h", "1", "#a\xF0\x9F\x98\x80(x)#h", 9,
                  "#a\xF0\x9F\x98\x80(x)#h"},
        ParseCase{"LineBreakInsideImage", "#IMG(a\nb)#img", "3", " ", 1, "#IMG(a\nb)#img"},
        ParseCase{"EmptyText", "", "", "", 0, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(RichTextSeparation, MarkupSurvivesRepeatedRoundTrips) {
    // Each pass stands for one trip through an input field: markup out, parsed back in.
    const std::u16string markup = u"#item(1001,2,Sword)#h and #IMG(smile)#img #C(00FF00)ok#n";
    // Only the text is carried from pass to pass; the model is new each time, so nothing can
    // survive except through the markup.
    std::u16string text = markup;
    for (int pass = 0; pass < 3; ++pass) {
        RichTextSeparation m;
        m.UpdateRichText(text);
        text = m.GetShowingRichStr(0, RichTextSeparation::DEFAULT_INDEX_END);
        EXPECT_EQ(N(text), N(markup)) << "pass " << pass;
    }
}

TEST(RichTextSeparation, LinkFieldsAndImageFields) {
    RichTextSeparation m;
    m.UpdateRichText(u"#item(1001,2,Sword)#h#IMG(a,b)#img");
    // Must hold before the casts below: the guard sits at index 1, which puts the image at index
    // 2, and a static_cast to the wrong token type would be undefined behaviour.
    ASSERT_EQ(Kinds(m), "213");
    auto* link = static_cast<const QM::RichTextHrefSeq*>(m.mSeqList()[0].get());
    EXPECT_EQ(N(link->hrefTypeArgs), "item");
    // The arguments keep their trailing comma, so type, arguments and shown text can be joined
    // again without working out whether a separator is needed.
    EXPECT_EQ(N(link->argsStr), "1001,2,");
    EXPECT_EQ(N(link->showString), "Sword");
    auto* img = static_cast<const QM::RichTextImageSeq*>(m.mSeqList()[2].get());
    EXPECT_EQ(N(img->imgTypeStr), "a,b");
    EXPECT_EQ(N(img->imgSizeStr), "");
}

TEST(RichTextSeparation, ColourRangesAndRangeMarkup) {
    RichTextSeparation m;
    m.UpdateRichText(u"ab#Rcd#nef");
    const auto& begin = *m.mSeqList()[1];
    EXPECT_EQ(begin.showBegin, 2);
    EXPECT_EQ(begin.showEnd, 4);
    // A range starting inside the coloured span still opens with its colour.
    EXPECT_EQ(N(m.GetShowingRichStr(3, 999999)), "#Rd#nef");
    EXPECT_EQ(N(m.GetShowingStr(3, 999999)), "def");
    // A colour begin lying exactly on the end of the range is included, and no closing "#n" is
    // added for it.
    EXPECT_EQ(N(m.GetShowingRichStr(0, 2)), "ab#R");
    // An unclosed begin colours to the end of the text.
    m.UpdateRichText(u"ab#Gcd");
    EXPECT_EQ(m.mSeqList()[1]->showEnd, 4);
}

// The text is 1 + 1 units for the two Chinese characters, 2 for the emoji, 1 for the image and 1
// for the last character, 6 in all; the emoji is therefore the range 2 to 4.
TEST(RichTextSeparation, RangesCountUtf16Units) {
    RichTextSeparation m;
    m.UpdateRichText(U("汉字\xF0\x9F\x98\x80#IMG(i)#img尾"));
    EXPECT_EQ(m.totalLength(), 6);
    EXPECT_EQ(N(m.GetShowingStr(2, 4)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(N(m.GetShowingStr(4, 6)), " 尾");
    EXPECT_EQ(N(m.GetShowingRichStr(4, 6)), "#IMG(i)#img尾");
    // A range that only touches the image does not cover it.
    EXPECT_EQ(N(m.GetShowingRichStr(0, 4)), "汉字\xF0\x9F\x98\x80");
}

// One row of the edit table. Add uses pos and str, Remove uses pos and len, and Inc uses str
// alone, as the whole new shown text and not as a piece to insert; unused fields hold 0 or an
// empty string.
struct EditCase {
    const char* name;
    const char* markup;
    enum Op { Add, Remove, Inc } op;
    int pos;
    int len;
    const char* str;
    const char* shown;
    const char* markupAfter;
    bool result = true;  // Inc only
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.markup << " / " << c.str;
}

class RichTextSeparationEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(RichTextSeparationEdit, ShownTextAndMarkupAfterEdit) {
    const EditCase& c = GetParam();
    RichTextSeparation m;
    m.UpdateRichText(U(c.markup));
    switch (c.op) {
        case EditCase::Add: m.AddString(c.pos, U(c.str)); break;
        case EditCase::Remove: m.RemoveString(c.pos, c.len); break;
        case EditCase::Inc: EXPECT_EQ(m.UpdateRichTextInc(U(c.str)), c.result); break;
    }
    EXPECT_EQ(Shown(m), c.shown);
    EXPECT_EQ(Markup(m), c.markupAfter);
    ExpectConsecutive(m);
}

// Inc changes just the part that differs: "abcde" to "abXde" swaps c for X and keeps the colour
// around it. Removing 1 to 4 from "ab cd" takes b and c but leaves the image standing. A colour
// pair goes once nothing is left inside it, and typing inside a link turns it into plain text.
// Edited text is parsed again, so "n" typed after "x#" forms an unmatched colour end and vanishes.
// A backslash followed by n is stripped from the text token being edited, but kept when the
// insertion creates a new token, as after an image. A real line feed stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextSeparationEdit,
    ::testing::Values(
        EditCase{"IncAppends", "aa", EditCase::Inc, 0, 0, "aaa", "aaa", "aaa"},
        EditCase{"IncSameTextIsTrue", "#Rab#n", EditCase::Inc, 0, 0, "ab", "ab", "#Rab#n"},
        EditCase{"IncEmptyIsFalse", "ab", EditCase::Inc, 0, 0, "", "ab", "ab", false},
        EditCase{"IncReplacesMiddle", "a#Rbcd#ne", EditCase::Inc, 0, 0, "abXde", "abXde", "a#RbXd#ne"},
        EditCase{"IncCjkInsert", "你好世界", EditCase::Inc, 0, 0, "你好吗世界", "你好吗世界", "你好吗世界"},
        EditCase{"IncTypedMarkupBecomesTokens", "hi ", EditCase::Inc, 0, 0, "hi #R", "hi ", "hi #R"},
        EditCase{"AddBeforeImage", "ab#IMG(i)#imgcd", EditCase::Add, 2, 0, "x", "abx cd", "abx#IMG(i)#imgcd"},
        EditCase{"RemoveKeepsImage", "ab#IMG(i)#imgcd", EditCase::Remove, 1, 3, "", "a d", "a#IMG(i)#imgd"},
        EditCase{"RemoveFirst", "ab#IMG(i)#imgcd", EditCase::Remove, 0, 1, "", "b cd", "b#IMG(i)#imgcd"},
        EditCase{"RemoveWholeColourDropsPair", "x#Rab#ny", EditCase::Remove, 1, 2, "", "xy", "xy"},
        EditCase{"RemoveNothingOutside", "ab", EditCase::Remove, 10, 3, "", "ab", "ab"},
        EditCase{"RemoveZeroLength", "ab", EditCase::Remove, 1, 0, "", "ab", "ab"},
        EditCase{"AddAfterTrailingLinkGoesToGuard", "#t(1,S)#h", EditCase::Add, 1, 0, "x", "Sx", "#t(1,S)#hx"},
        EditCase{"AddInsideLinkMakesItText", "#t(1,Sw)#h", EditCase::Add, 1, 0, "x", "Sxw", "Sxw"},
        EditCase{"AddAfterColourEndIsUncoloured", "#Rab#n", EditCase::Add, 2, 0, "c", "abc", "#Rab#nc"},
        EditCase{"AddInsideColour", "ab#Rcd#nef", EditCase::Add, 3, 0, "X", "abcXdef", "ab#RcXd#nef"},
        EditCase{"AddBeforeTextGoesToFront", "#IMG(i)#img", EditCase::Add, -5, 0, "z", "z ", "z#IMG(i)#img"},
        EditCase{"TypedEndAfterHashVanishes", "x#", EditCase::Add, 2, 0, "n", "x", "x"},
        EditCase{"BackslashNRemovedOnInsert", "a\\nb", EditCase::Add, 4, 0, "c", "abc", "abc"},
        EditCase{"TypedNAfterBackslash", "ab\\", EditCase::Add, 3, 0, "n", "ab", "ab"},
        EditCase{"LineFeedKept", "a\nb", EditCase::Add, 3, 0, "c", "a\nbc", "a\nbc"},
        EditCase{"NewTokenKeepsBackslashN", "#IMG(i)#img", EditCase::Add, 1, 0, "a\\nb", " a\\nb",
                 "#IMG(i)#imga\\nb"},
        EditCase{"RemoveSurrogatePair", "a\xF0\x9F\x98\x80"
                                        "b",
                 EditCase::Remove, 1, 2, "", "ab", "ab"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(RichTextSeparation, EmptiedModelRefusesIncrementalUpdate) {
    RichTextSeparation m;
    m.UpdateRichText(u"#Rab#n");
    // Removes all the shown text; the colour pair goes with it, so the list is empty rather than
    // left with two tokens of no length.
    m.RemoveString(0, 2);
    EXPECT_TRUE(m.mSeqList().empty());
    EXPECT_FALSE(m.UpdateRichTextInc(u"x"));
    EXPECT_TRUE(m.mSeqList().empty());
    // An insertion into an empty model parses it as a whole.
    m.AddString(0, u"#Gq");
    EXPECT_EQ(Kinds(m), "51");
}

TEST(RichTextSeparation, BackslashNSurvivesReplacementUntilNextInsertion) {
    RichTextSeparation m;
    m.UpdateRichText(u"a\\nb");
    // Backslash and n are two ordinary units after a full parse, hence 4. Inserting "z" at the
    // front drops them although the insertion is elsewhere in the token.
    EXPECT_EQ(m.totalLength(), 4);
    m.AddString(0, u"z");
    EXPECT_EQ(Shown(m), "zab");
}

TEST(RichTextSeparation, CarriedTokensKeepTheirIdentity) {
    RichTextSeparation m;
    m.UpdateRichText(u"a#IMG(i)#imgb#t(1,L)#h");
    // The tokens are a, image, b, link and guard, so image and link are at 1 and 3. The added "x"
    // joins the first token, which keeps these indices valid; the edits must carry the other
    // objects over instead of building equal ones.
    const QM::RichTextBaseSeq* img = m.mSeqList()[1].get();
    const QM::RichTextBaseSeq* link = m.mSeqList()[3].get();
    m.AddString(0, u"x");
    m.RemoveString(0, 1);
    EXPECT_EQ(m.mSeqList()[1].get(), img);
    EXPECT_EQ(m.mSeqList()[3].get(), link);
}

TEST(RichTextSeparation, DebugDumpFormatAndMask) {
    RichTextSeparation m;
    m.UpdateRichText(u"pw#Rx#n");
    {
        // The inner scope ends this capture before the masked dump starts its own, so the readable
        // "pw" from here cannot reach the later check.
        qmtest::LogCapture log;
        m.DebugPT();
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                      "------------------- DebugPT begin ----------------",
                                      "node index 0 type = COMMON_STR, str = pw",
                                      "node index 1 type = RICH_COLOR_BEGIN_SINGLE, str = ",
                                      "node index 2 type = COMMON_STR, str = x",
                                      "node index 3 type = RICH_COLOR_END, str = ",
                                      "------------------- DebugPT end ----------------"}));
    }
    m.maskDebugText = true;
    qmtest::LogCapture log;
    m.DebugPT();
    EXPECT_FALSE(log.Contains("pw"));
    // The mask writes two stars for the two characters of "pw": the length stays visible, the text
    // does not.
    EXPECT_TRUE(log.Contains("node index 0 type = COMMON_STR, str = **"));
}

}  // namespace
