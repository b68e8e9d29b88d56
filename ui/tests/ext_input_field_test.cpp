/*
 * Exercises ExtInputField through its text setter, the on-screen keyboard, hardware keys, pasting
 * and the pointer, and compares the markup model, the shown text and the raised events. Listeners
 * set up by the fixture collect the value-changed texts, the end-edit texts and the markup handed
 * to the parse delegate, so a test can check both the number and the order of calls. Simulated
 * keys and keyboard edits are queued first and take effect in the next frame, as does the
 * activation after a click. Larger groups of cases are tables run by one parameterised test. The
 * last tests destroy the field from inside its own callbacks.
 */
#include "ui/ext_input_field.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/image.h"
#include "engine/ui/utf16.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"

namespace {

using engine::Event;
using engine::EventModifiers;
using engine::KeyCode;
using engine::TouchScreenKeyboard;
using engine::Vector2;
using QM::ExtInputField;

std::u16string U(std::string_view s) {
    return engine::Utf8ToUtf16(s);
}
// The field works in UTF-16 while the expected values are UTF-8 literals, so results are converted
// before they are compared.
std::string N(std::u16string_view s) {
    return engine::Utf16ToUtf8(s);
}

// A field of 200 x 40 at the screen centre (640, 360) over a plain label of the same size with the
// built-in font at size 20: every character is 10 px wide, a line 20 px high, so character i of the
// visible range spans screen x 540 + 10 i .. 550 + 10 i on the first line.
class ExtInputFieldTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Hardware keys unless a test takes the phone (on-screen keyboard) path.
        engine::Application::SetPlatform(engine::RuntimePlatform::WindowsPlayer);
        scene = qmtest::UiScene::Create();
        fieldRect = scene.Element("input", Vector2(200, 40));
        fieldRect->gameObject()->AddComponent<engine::Image>();
        auto* textRect = scene.Element("Text", Vector2(200, 40), Vector2(), fieldRect->gameObject());
        label = textRect->gameObject()->AddComponent<engine::Text>();
        label->SetFontSize(20);
        auto* richRect = scene.Element("Rich", Vector2(200, 40), Vector2(), fieldRect->gameObject());
        rich = richRect->gameObject()->AddComponent<QM::RichText>();
        // The rich label covers the same 200 x 40 area as the field, so it is taken out of
        // raycasts and does not catch the presses.
        rich->SetRaycastTarget(false);
        field = fieldRect->gameObject()->AddComponent<ExtInputField>();
        field->SetTextComponent(label);
        field->SetRichTextComponent(rich);
        // The scripts' delegate: here it hands the markup to the label as it is, and records it.
        field->OnDelegateParseRichText = [this](const std::u16string& m) {
            parsed.push_back(N(m));
            return m;
        };
        // One entry per event: comparing the whole vector with a list also proves that no extra
        // event was raised.
        field->onValueChanged()->AddListener([this](std::u16string s) { changed.push_back(N(s)); });
        field->onEndEdit()->AddListener([this](std::u16string s) { ended.push_back(N(s)); });
    }
    // The platform is set on the application, not on the scene, so it is put back here or it would
    // carry over into the next test.
    void TearDown() override {
        engine::Application::ResetToDefaults();
        EngineTest::TearDown();
    }

    // Call this before Click, since activation is the moment at which the field takes its
    // keyboard.
    void UsePhone() { engine::Application::SetPlatform(engine::RuntimePlatform::Android); }
    // A click on the field, then the frame whose late step activates it.
    void Click(Vector2 at = Vector2(640, 360)) {
        scene.events->PointerDown(at);
        scene.events->PointerUp(at);
        StepFrames(1);
    }
    // Runs a frame after each UTF-16 unit, so each one is handled and reported by itself: typing
    // "new" over a selection raises "n", "ne" and "new". The pair tests inject their units without
    // a frame between them instead.
    void Type(std::string_view utf8) {
        for (char16_t c : U(utf8)) {
            Event::InjectCharacter(c);
            StepFrames(1);
        }
    }
    // A key event may carry a character as well, as a real key press does. Cases that test the
    // character alone pass KeyCode::None.
    void Key(KeyCode k, std::uint32_t mods = EventModifiers::None, char16_t c = 0) {
        Event::InjectKeyDown(k, c, mods);
        StepFrames(1);
    }
    // This is the label's text, which holds just the visible range; once the text is wider than
    // the label it is shorter than field->text().
    std::string Shown() const { return N(label->text()); }
    std::string Markup() const { return N(field->GetTotalText()); }
    TouchScreenKeyboard& Keyboard() {
        auto* k = field->keyboard();
        EXPECT_NE(k, nullptr);
        return *k;
    }
    const engine::Mesh& CaretMesh() const { return field->caretRenderer()->mesh(); }
    // Four vertices make one quad. The caret is one quad and a selection is one quad per line, so
    // a count of 1 alone does not tell them apart. No renderer yet counts as 0.
    int CaretQuads() const {
        return field->caretRenderer() ? static_cast<int>(CaretMesh().vertices.size()) / 4 : 0;
    }

    qmtest::UiScene scene;
    engine::RectTransform* fieldRect = nullptr;
    engine::Text* label = nullptr;
    QM::RichText* rich = nullptr;
    ExtInputField* field = nullptr;
    // These belong to the fixture, not to the field, so tests that destroy the field can still
    // read them afterwards.
    std::vector<std::string> parsed, changed, ended;
};

// ---------------------------------------------------------------------------------------------
// Text setter

struct SetterCase {
    const char* name;
    // In UTF-16 units of shown text; 0 means no limit.
    int limit;
    char16_t refused;  // a validator is set that refuses this character (0: no validator)
    const char* value;
    // The text without its markup, where an image counts as one blank.
    const char* shown;
    // What the model gives back and what the parse delegate must have received last.
    const char* markup;
};

// GoogleTest finds this overload through the argument's namespace and prints a failing case with
// it; otherwise it would dump the raw bytes of the struct.
void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.value;
}

class ExtInputFieldSetter : public ExtInputFieldTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(ExtInputFieldSetter, ModelLabelAndEventAgree) {
    const SetterCase& c = GetParam();
    field->SetCharacterLimit(c.limit);
    if (c.refused != 0) {
        const char16_t refused = c.refused;
        // A validator returns the character to take, which may differ from the one offered, or 0
        // to drop it.
        field->SetOnValidateInput([refused](const std::u16string&, int, char16_t ch) {
            return ch == refused ? char16_t{0} : ch;
        });
    }
    field->SetText(U(c.value));
    StepFrames(1);
    EXPECT_EQ(N(field->text()), c.shown);
    EXPECT_EQ(Markup(), c.markup);
    EXPECT_EQ(Shown(), c.shown);
    ASSERT_FALSE(parsed.empty());
    EXPECT_EQ(parsed.back(), c.markup);
    // One call of the setter raises one event, however many characters were dropped or cut, and
    // the event carries the final text.
    EXPECT_EQ(changed, (std::vector<std::string>{c.shown}));
}

// The limit counts shown units, not markup: "#Gabcd#n" cut to 3 keeps the colour and its end and
// becomes "#Gabc#n". In "ab#IMG(i)#imgcd" the two letters and the image make 3, so "cd" goes. The
// CJK character is one unit and the emoji two, which fills a limit of 3 and leaves out the last
// character. In a single-line field the line feed and the tab are dropped, while the letters after
// them stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtInputFieldSetter,
    ::testing::Values(SetterCase{"MarkupIsParsed", 0, 0, "#Rab#n", "ab", "#Rab#n"},
                      SetterCase{"SingleLineDropsLineFeedAndTab", 0, 0, "a\nb\tc", "abc", "abc"},
                      SetterCase{"LimitWithValidator", 5, u'#', "abcdefghij", "abcde", "abcde"},
                      SetterCase{"ValidatorRefusesLetter", 0, u'x', "axbxc", "abc", "abc"},
                      SetterCase{"LimitWithoutValidatorCutsModel", 5, 0, "abcdefghij", "abcde", "abcde"},
                      SetterCase{"LimitKeepsMarkupOfKeptText", 3, 0, "#Gabcd#n", "abc", "#Gabc#n"},
                      SetterCase{"LimitDropsImagesPastIt", 3, 0, "ab#IMG(i)#imgcd", "ab ", "ab#IMG(i)#img"},
                      SetterCase{"CjkAndSurrogatesCountUnits", 3, 0, "汉\xF0\x9F\x98\x80字", "汉\xF0\x9F\x98\x80",
                                 "汉\xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

TEST_F(ExtInputFieldTest, SettingTheShownTextAgainKeepsTheMarkup) {
    field->SetText(u"#Rab#n");
    // The new value is compared with the shown text "ab", not with the markup, so this call
    // changes nothing and the colour survives.
    field->SetText(u"ab");
    EXPECT_EQ(Markup(), "#Rab#n");
    EXPECT_EQ(changed.size(), 1u);
}

TEST_F(ExtInputFieldTest, SettingEmptyClearsTheModelOnce) {
    field->SetText(u"#IMG(i)#img");
    field->SetText(u"");
    EXPECT_TRUE(field->richTextModel().mSeqList().empty());
    // The image alone shows as one blank, hence the first event with " ". Setting empty text on an
    // empty field raises no third event.
    EXPECT_EQ(changed, (std::vector<std::string>{" ", ""}));
    field->SetText(u"");
    EXPECT_EQ(changed.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// On-screen keyboard, frame by frame

TEST_F(ExtInputFieldTest, KeyboardFirstTextIsParsedThenEditsAreIncremental) {
    UsePhone();
    Click();
    ASSERT_TRUE(field->isFocused());
    ASSERT_EQ(TouchScreenKeyboard::visible().get(), field->keyboard());
    // The simulated user edits the keyboard's own text; the field notices the difference in the
    // next frame.
    Keyboard().UserType(u"#Rhi");
    StepFrames(1);
    EXPECT_EQ(N(field->text()), "hi");
    EXPECT_EQ(Markup(), "#Rhi");
    // The keyboard drops what became markup.
    EXPECT_EQ(N(Keyboard().text()), "hi");
    // The keyboard now holds "hi!" without any markup. The model still says "#Rhi!" afterwards,
    // because the field takes the change as one added character; parsing the keyboard's text again
    // would lose the colour.
    Keyboard().UserType(u"!");
    StepFrames(1);
    EXPECT_EQ(Markup(), "#Rhi!");
    EXPECT_EQ(Shown(), "hi!");
    EXPECT_EQ(parsed.back(), "#Rhi!");
    StepFrames(2);  // frames without keyboard changes raise nothing
    EXPECT_EQ(changed, (std::vector<std::string>{"hi", "hi!"}));
}

TEST_F(ExtInputFieldTest, KeyboardClearedEmptiesTheField) {
    UsePhone();
    field->SetText(u"#Gab#n");
    Click();
    Keyboard().UserSetText(u"");
    StepFrames(1);
    // The colour tokens go with the letters: the model's sequence list is empty, not just its
    // visible text.
    EXPECT_TRUE(field->richTextModel().mSeqList().empty());
    EXPECT_EQ(changed.back(), "");
    EXPECT_EQ(Shown(), "");
}

TEST_F(ExtInputFieldTest, KeyboardEmojiIsDroppedInTheSameFrame) {
    UsePhone();
    Click();
    // The keyboard path drops this emoji, both from the field and from the keyboard itself,
    // whereas hardware keys and paste accept the same character, as ExtInputFieldPairs shows.
    Keyboard().UserType(U("a\xF0\x9F\x98\x80"));
    StepFrames(1);
    EXPECT_EQ(N(field->text()), "a");
    EXPECT_EQ(N(Keyboard().text()), "a");
    Keyboard().UserDone();
    StepFrames(1);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(N(field->text()), "a");
    EXPECT_EQ(ended, (std::vector<std::string>{"a"}));
}

TEST_F(ExtInputFieldTest, KeyboardCancelRestoresTheMarkupOfActivation) {
    UsePhone();
    field->SetText(u"#IMG(smile)#img #Rhi#n");
    Click();
    Keyboard().UserType(u"x");
    StepFrames(1);
    // The first blank stands for the image and the second is the real space before "hi".
    EXPECT_EQ(N(field->text()), "  hix");
    // Cancelling brings back the markup as it was on activation, not just the plain text, and the
    // end event then reports the restored "  hi" instead of "  hix".
    Keyboard().UserCancel();
    StepFrames(1);
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(field->wasCanceled());
    EXPECT_EQ(Markup(), "#IMG(smile)#img #Rhi#n");
    EXPECT_EQ(ended, (std::vector<std::string>{"  hi"}));
    EXPECT_EQ(parsed.back(), "#IMG(smile)#img #Rhi#n");
}

TEST_F(ExtInputFieldTest, KeyboardValidatesAgainstTheTextBuiltSoFar) {
    UsePhone();
    field->SetContentType(ExtInputField::ContentType::IntegerNumber);
    field->SetText(u"-5");
    Click();
    EXPECT_EQ(Keyboard().type(), engine::TouchScreenKeyboardType::NumberPad);
    // The keyboard delivers its whole text "-56", not just the new digit, and the minus and the
    // old digit must pass again.
    Keyboard().UserType(u"6");
    StepFrames(1);
    EXPECT_EQ(N(field->text()), "-56");

    field->SetContentType(ExtInputField::ContentType::EmailAddress);
    Keyboard().UserSetText(u"a@b");
    StepFrames(1);
    // The text "a@bc" is checked from its start against what has been rebuilt so far. Checked
    // against the old "a@b" instead, its '@' would count as a second one and be refused.
    Keyboard().UserType(u"c");
    StepFrames(1);
    EXPECT_EQ(N(field->text()), "a@bc");
}

TEST_F(ExtInputFieldTest, KeyboardLimitHoldsForModelKeyboardAndEvent) {
    UsePhone();
    field->SetCharacterLimit(3);
    Click();
    Keyboard().UserType(u"abcd");
    StepFrames(1);
    EXPECT_EQ(Markup(), "abc");
    // The cut text is written back to the keyboard, so it does not drift away from the model.
    EXPECT_EQ(N(Keyboard().text()), "abc");
    EXPECT_EQ(changed.back(), "abc");
    // The extra character and Done arrive in the same frame, and the end event must still carry
    // the limited text.
    Keyboard().UserType(u"e");
    Keyboard().UserDone();
    StepFrames(1);
    EXPECT_EQ(Markup(), "abc");
    EXPECT_EQ(ended.back(), "abc");
}

TEST_F(ExtInputFieldTest, KeyboardReadOnlyPutsTheTextBack) {
    UsePhone();
    field->SetText(u"ro");
    field->SetReadOnly(true);
    Click();
    Keyboard().UserType(u"x");
    StepFrames(1);
    // The field overwrites the keyboard's text with its own instead of taking the edit.
    EXPECT_EQ(N(Keyboard().text()), "ro");
    EXPECT_EQ(N(field->text()), "ro");
}

TEST_F(ExtInputFieldTest, KeyboardLineFeedEndsASubmitField) {
    UsePhone();
    field->SetLineType(ExtInputField::LineType::MultiLineSubmit);
    Click();
    Keyboard().UserType(u"ok\n");
    StepFrames(1);
    EXPECT_FALSE(field->isFocused());
    // The line feed ends editing before this frame's characters reach the text, so the end event
    // reports the empty text from before, not "ok".
    EXPECT_EQ(ended, (std::vector<std::string>{""}));
}

TEST_F(ExtInputFieldTest, KeyboardSelectionMovesTheCaret) {
    UsePhone();
    field->SetText(u"hello");
    Click();
    EXPECT_EQ(field->caretPosition(), 5);
    // The keyboard gives a start and a length: start 1 and length 3 become anchor 1 and focus 1 +
    // 3 = 4.
    Keyboard().UserSetSelection(1, 3);
    StepFrames(1);
    EXPECT_EQ(field->selectionAnchorPosition(), 1);
    EXPECT_EQ(field->selectionFocusPosition(), 4);
}

TEST_F(ExtInputFieldTest, PasswordFieldMasksLabelAndLog) {
    field->SetContentType(ExtInputField::ContentType::Password);
    Click();
    Type("s3cret");
    EXPECT_EQ(Shown(), "******");
    // A password must not reach the scripts' parse delegate, so it is not called at all; the label
    // gets one star per character.
    EXPECT_TRUE(parsed.empty());
    qmtest::LogCapture log;
    // The model's debug dump may name the type of a node but must not print its text for a
    // password field.
    field->richTextModel().DebugPT();
    EXPECT_FALSE(log.Contains("s3cret"));
    EXPECT_TRUE(log.Contains("node index 0 type = COMMON_STR"));
}

// ---------------------------------------------------------------------------------------------
// Hardware keys

struct KeyCase {
    const char* name;
    const char* text;
    // The selection before the key; equal values mean a plain caret. The anchor is the fixed end
    // and may lie after the focus.
    int anchor, focus;
    KeyCode key;
    std::uint32_t mods;
    char16_t character;
    const char* after;
    int anchorAfter, focusAfter;
    int events;  // value-changed events raised by the key
    // Has a default so that just the keys which finish editing need to spell it out.
    bool focusedAfter = true;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtInputFieldKeys : public ExtInputFieldTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ExtInputFieldKeys, KeyEditsTextAndCaret) {
    const KeyCase& c = GetParam();
    field->SetText(U(c.text));
    Click();
    ASSERT_TRUE(field->isFocused());
    // Activation selects the whole text, so the case's own selection has to be set after the
    // click.
    field->SetSelectionAnchorPosition(c.anchor);
    field->SetSelectionFocusPosition(c.focus);
    // Setting the start text may have raised an event of its own, so the key is judged by the
    // difference.
    const std::size_t before = changed.size();
    Key(c.key, c.mods, c.character);
    EXPECT_EQ(N(field->text()), c.after);
    EXPECT_EQ(Shown(), c.after);
    EXPECT_EQ(static_cast<int>(changed.size() - before), c.events);
    EXPECT_EQ(field->isFocused(), c.focusedAfter);
    // Once editing has ended the caret is not compared; those rows carry 0 in the caret columns.
    if (c.focusedAfter) {
        EXPECT_EQ(field->selectionAnchorPosition(), c.anchorAfter);
        EXPECT_EQ(field->selectionFocusPosition(), c.focusAfter);
    }
}

constexpr auto kCtrl = EventModifiers::Control;
constexpr auto kShift = EventModifiers::Shift;

// An arrow without Shift collapses a selection to one of its ends: Left on 3..1 goes to 1. Ctrl+A
// puts the anchor at the end and the focus at 0. In "hello world, foo" Ctrl+Left from 8 goes to 6,
// the start of "world", and Ctrl+Right goes to 12, just past the comma. Typing 'n' after a '#'
// completes the markup "#n", so the '#' disappears from the text and the caret moves back to 1.
// Backspace after an image keeps the image but still moves the caret and raises the event.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtInputFieldKeys,
    ::testing::Values(
        KeyCase{"Backspace", "abc", 3, 3, KeyCode::Backspace, 0, 0, "ab", 2, 2, 1},
        KeyCase{"BackspaceAtStartRaisesNothing", "abc", 0, 0, KeyCode::Backspace, 0, 0, "abc", 0, 0, 0},
        KeyCase{"BackspaceDeletesSelection", "abcd", 1, 3, KeyCode::Backspace, 0, 0, "ad", 1, 1, 1},
        KeyCase{"ForwardDelete", "abc", 1, 1, KeyCode::Delete, 0, 0, "ac", 1, 1, 1},
        KeyCase{"ForwardDeleteAtEndRaisesNothing", "abc", 3, 3, KeyCode::Delete, 0, 0, "abc", 3, 3, 0},
        KeyCase{"BackspaceKeepsImage", "a#IMG(i)#img", 2, 2, KeyCode::Backspace, 0, 0, "a ", 1, 1, 1},
        KeyCase{"Home", "abc", 2, 2, KeyCode::Home, 0, 0, "abc", 0, 0, 0},
        KeyCase{"ShiftEndSelects", "abc", 1, 1, KeyCode::End, kShift, 0, "abc", 1, 3, 0},
        KeyCase{"CtrlASelectsAll", "abc", 1, 1, KeyCode::A, kCtrl, u'a', "abc", 3, 0, 0},
        KeyCase{"AWithoutCtrlTypes", "abc", 3, 3, KeyCode::A, 0, u'a', "abca", 4, 4, 1},
        KeyCase{"CtrlXCuts", "abcd", 1, 3, KeyCode::X, kCtrl, u'x', "ad", 1, 1, 1},
        KeyCase{"Left", "abc", 2, 2, KeyCode::LeftArrow, 0, 0, "abc", 1, 1, 0},
        KeyCase{"LeftCollapsesSelection", "abc", 3, 1, KeyCode::LeftArrow, 0, 0, "abc", 1, 1, 0},
        KeyCase{"ShiftRightExtends", "abc", 1, 1, KeyCode::RightArrow, kShift, 0, "abc", 1, 2, 0},
        KeyCase{"CtrlLeftToWordStart", "hello world, foo", 8, 8, KeyCode::LeftArrow, kCtrl, 0, "hello world, foo", 6,
                6, 0},
        KeyCase{"CtrlRightPastSeparator", "hello world, foo", 8, 8, KeyCode::RightArrow, kCtrl, 0,
                "hello world, foo", 12, 12, 0},
        KeyCase{"UpOnSingleLineGoesToStart", "abc", 2, 2, KeyCode::UpArrow, 0, 0, "abc", 0, 0, 0},
        KeyCase{"DownOnSingleLineGoesToEnd", "abc", 1, 1, KeyCode::DownArrow, 0, 0, "abc", 3, 3, 0},
        KeyCase{"CharacterReplacesSelection", "abcd", 1, 3, KeyCode::None, 0, u'X', "aXd", 2, 2, 1},
        KeyCase{"TypedMarkupBecomesTokens", "x#", 2, 2, KeyCode::None, 0, u'n', "x", 1, 1, 1},
        KeyCase{"TabIgnoredOnSingleLine", "ab", 2, 2, KeyCode::Tab, 0, u'\t', "ab", 2, 2, 0},
        KeyCase{"DelCharacterRefused", "ab", 2, 2, KeyCode::None, 0, 127, "ab", 2, 2, 0},
        KeyCase{"ReturnFinishes", "ab", 2, 2, KeyCode::Return, 0, u'\n', "ab", 0, 0, 0, false},
        KeyCase{"KeypadEnterFinishes", "ab", 2, 2, KeyCode::KeypadEnter, 0, u'\n', "ab", 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(ExtInputFieldTest, ClickSelectsAllThenTypingReplaces) {
    field->SetText(u"old");
    Click();
    EXPECT_EQ(N(field->GetSelectedString()), "old");
    Type("new");
    EXPECT_EQ(Shown(), "new");
    // Typing over the selection raises one event for the first letter: removing "old" and adding
    // "n" are not reported separately.
    EXPECT_EQ(changed, (std::vector<std::string>{"old", "n", "ne", "new"}));
}

TEST_F(ExtInputFieldTest, CopyAndPaste) {
    field->SetText(u"ab");
    Click();
    Key(KeyCode::C, kCtrl, u'c');
    EXPECT_EQ(engine::Clipboard::GetText(), "ab");
    // End drops the selection made by the click; without it the paste would replace "ab" instead
    // of following it.
    Key(KeyCode::End);
    Key(KeyCode::V, kCtrl, u'v');
    EXPECT_EQ(Shown(), "abab");
    field->SetContentType(ExtInputField::ContentType::Password);
    Key(KeyCode::A, kCtrl, u'a');
    Key(KeyCode::C, kCtrl, u'c');
    // Copying from a password field empties the clipboard rather than leaving the earlier "ab"
    // there.
    EXPECT_EQ(engine::Clipboard::GetText(), "");
}

// ---------------------------------------------------------------------------------------------
// Pasting

// A paste as the player makes it: the clipboard, then Ctrl+V on the focused field.
void PasteKeys(std::string_view utf8) {
    engine::Clipboard::SetText(std::string(utf8));
    // This only queues the key; the caller runs the frame that carries out the paste.
    Event::InjectKeyDown(KeyCode::V, u'v', EventModifiers::Control);
}

struct PasteCase {
    const char* name;
    const char* text;
    int anchor, focus;
    int limit;
    ExtInputField::CharacterValidation validation;
    const char* clipboard;
    const char* after;
    const char* markup;
    // Both the anchor and the focus are expected here, since a paste leaves no selection.
    int caret;
    // False also where the selection was removed but no character was taken.
    bool raises = true;  // value changed, once
};

void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtInputFieldPaste : public ExtInputFieldTest, public ::testing::WithParamInterface<PasteCase> {};

// Each pasted character goes in as if typed; the paste raises value changed once.
TEST_P(ExtInputFieldPaste, TakesTheCharactersAsTyped) {
    const PasteCase& c = GetParam();
    field->SetText(U(c.text));
    // Validation and limit follow the text, so the start text may break them: one case begins with
    // three characters under a limit of 2.
    field->SetCharacterValidation(c.validation);
    field->SetCharacterLimit(c.limit);
    Click();
    field->SetSelectionAnchorPosition(c.anchor);
    field->SetSelectionFocusPosition(c.focus);
    // Forgets the event raised by setting the start text.
    changed.clear();
    PasteKeys(c.clipboard);
    StepFrames(1);
    EXPECT_EQ(N(field->text()), c.after);
    EXPECT_EQ(Shown(), c.after);
    EXPECT_EQ(Markup(), c.markup);
    EXPECT_EQ(field->selectionAnchorPosition(), c.caret);
    EXPECT_EQ(field->selectionFocusPosition(), c.caret);
    EXPECT_EQ(changed, c.raises ? std::vector<std::string>{c.after} : std::vector<std::string>{});
}

using CV = ExtInputField::CharacterValidation;

// In AtTheLimitOnlyTheSelectionGoes the selected 'b' is removed, "ac" already fills the limit of
// 2, so nothing is added and no event follows. A refused character is skipped and the paste goes
// on: "-5-3" gives "-53" because a second minus is not allowed. BackslashNIsCleanedAsTyped pastes
// a backslash and the letter n, not a line feed, and both vanish. The caret counts shown text, so
// the link "#i(7,gem)#h" after "say " moves it from 4 to 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtInputFieldPaste,
    ::testing::Values(
        PasteCase{"AtTheEnd", "ab", 2, 2, 0, CV::None, "cd", "abcd", "abcd", 4},
        PasteCase{"InTheMiddle", "ab", 1, 1, 0, CV::None, "cd", "acdb", "acdb", 3},
        PasteCase{"ReplacesTheSelection", "abcd", 3, 1, 0, CV::None, "XY", "aXYd", "aXYd", 3},
        PasteCase{"ControlCharactersSkipped", "", 0, 0, 0, CV::None, "a\x01\x1b" "b", "ab", "ab", 2},
        PasteCase{"LimitStopsIt", "abc", 3, 3, 5, CV::None, "defgh", "abcde", "abcde", 5},
        PasteCase{"AtTheLimitOnlyTheSelectionGoes", "abc", 1, 2, 2, CV::None, "xyz", "ac", "ac", 1, false},
        PasteCase{"NothingTakenRaisesNothing", "12", 2, 2, 0, CV::Integer, "ab", "12", "12", 2, false},
        PasteCase{"IntegerTakesOneLeadingMinus", "", 0, 0, 0, CV::Integer, "-5-3", "-53", "-53", 3},
        PasteCase{"NameIsCapitalisedAsTyped", "", 0, 0, 0, CV::Name, "john o'neil", "John O'neil", "John O'neil", 11},
        PasteCase{"EmailTakesOneAt", "", 0, 0, 0, CV::EmailAddress, "a@b@c", "a@bc", "a@bc", 4},
        PasteCase{"MarkupBecomesTokens", "", 0, 0, 0, CV::None, "#Rred#n ok", "red ok", "#Rred#n ok", 6},
        PasteCase{"LinkAfterText", "say ", 4, 4, 0, CV::None, "#i(7,gem)#h", "say gem", "say #i(7,gem)#h", 7},
        PasteCase{"BackslashNIsCleanedAsTyped", "", 0, 0, 0, CV::None, "a\\nb", "ab", "ab", 2},
        PasteCase{"CjkCountsOneUnit", "", 0, 0, 2, CV::None, "汉字文", "汉字", "汉字", 2}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

TEST_F(ExtInputFieldTest, PasteValidatorSeesTheTextBuiltSoFar) {
    field->SetText(u"xy");
    Click();
    field->SetCaretPosition(1);
    std::vector<std::string> calls;
    field->SetOnValidateInput([&](const std::u16string& text, int pos, char16_t c) {
        calls.push_back(N(text) + "|" + std::to_string(pos) + "|" + N(std::u16string(1, c)));
        return c == u'-' ? char16_t{0} : c;
    });
    changed.clear();
    PasteKeys("a-bc");
    StepFrames(1);
    // The text and the position passed in grow with each accepted character. The refused '-'
    // changes neither, so 'b' sees the same "xay" and position 2 that '-' saw.
    EXPECT_EQ(calls, (std::vector<std::string>{"xy|1|a", "xay|2|-", "xay|2|b", "xaby|3|c"}));
    EXPECT_EQ(N(field->text()), "xabcy");
    EXPECT_EQ(field->caretPosition(), 4);
    EXPECT_EQ(changed, (std::vector<std::string>{"xabcy"}));
}

// However long the paste, the markup model takes it in one insertion, not one parse a character.
TEST_F(ExtInputFieldTest, PasteParsesTheModelOnce) {
    field->SetText(u"start ");
    Click();
    Key(KeyCode::End);
    std::string paste;
    // Each round is 13 characters of markup but shows 9, "word red ", so the length checked below
    // is 6 for "start " plus 500 x 9.
    for (int i = 0; i < 500; ++i) paste += "word #Rred#n ";
    const std::uint64_t before = field->richTextModel().parseCount();
    PasteKeys(paste);
    StepFrames(1);
    // The bound does not depend on the paste's length of 6500 characters; a parse per character
    // would exceed it by far.
    EXPECT_LE(field->richTextModel().parseCount() - before, 2u);
    EXPECT_EQ(field->text().size(), 6u + 500u * 9u);
}

TEST_F(ExtInputFieldTest, PasteValidatorMayDestroyOrEditTheField) {
    field->SetText(u"ab");
    Click();
    Key(KeyCode::End);
    // Editing the field from its own validator: the characters judged against the old text go,
    // what the validator made of the field stands.
    field->SetOnValidateInput([this](const std::u16string&, int, char16_t c) {
        if (c == u'!') {
            field->SetOnValidateInput({});
            field->SetText(u"reset");
        }
        return c;
    });
    PasteKeys("cd!ef");
    StepFrames(1);
    // Neither the 'c' and 'd' accepted before the edit nor the "ef" after it may be added to the
    // new text.
    EXPECT_EQ(N(field->text()), "reset");
    EXPECT_EQ(Shown(), "reset");

    // Read-only from the validator: what was taken before stays.
    field->SetCaretPosition(5);
    field->SetOnValidateInput([this](const std::u16string&, int, char16_t c) {
        if (c == u'!') field->SetReadOnly(true);
        return c;
    });
    PasteKeys("xy!z");
    StepFrames(1);
    // The '!' made the field read-only, so neither it nor the 'z' after it is taken, although the
    // validator returned '!' as acceptable.
    EXPECT_EQ(N(field->text()), "resetxy");

    // Has to be lifted again, or the next paste would not get as far as the validator.
    field->SetReadOnly(false);
    field->SetOnValidateInput([this](const std::u16string&, int, char16_t c) {
        if (c == u'!') engine::Object::DestroyImmediate(fieldRect->gameObject());
        return c;
    });
    // The reference turns false when its object is destroyed, so the result can be checked without
    // touching the raw pointer.
    const engine::Ref<ExtInputField> alive(field);
    PasteKeys("1!2");
    StepFrames(2);
    EXPECT_FALSE(alive);
}

// The limit and the cap on typed text count UTF-16 units, and never keep half a pair: on the
// paste and on the hardware keys, where a character outside the basic plane arrives as two units.
struct PairCase {
    const char* name;
    int limit;
    // Given as raw UTF-16 units, so a case can hold half of a pair.
    std::u16string typed;
    // True sends the text through the clipboard, false as one character event per unit.
    bool paste;
    const char* after;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtInputFieldPairs : public ExtInputFieldTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(ExtInputFieldPairs, AreNeverSplit) {
    const PairCase& c = GetParam();
    field->SetText(u"ab");
    field->SetCharacterLimit(c.limit);
    Click();
    Key(KeyCode::End);
    if (c.paste) {
        PasteKeys(N(c.typed));
        StepFrames(1);
    } else {
        // Both units are queued before the frame runs, so the field meets the two halves of a pair
        // together.
        for (char16_t unit : c.typed) Event::InjectCharacter(unit);
        StepFrames(1);
    }
    EXPECT_EQ(N(field->text()), c.after);
    EXPECT_EQ(field->text(), U(c.after));  // no half pair that the UTF-8 form would hide
    EXPECT_EQ(Markup(), c.after);
}

const std::u16string kGrin = u"\xD83D\xDE00";  // U+1F600, two units

// With "ab" in place, a limit of 3 leaves one unit. The pair needs two and is dropped whole, but a
// following 'c' still fits and gives "abc". A limit of 5 takes the first pair, which makes 4
// units, and drops the second. A low half without its high half is refused even where no limit is
// set.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtInputFieldPairs,
    ::testing::Values(PairCase{"PastePastTheLimit", 3, kGrin, true, "ab"},
                      PairCase{"PastePastTheLimitThenALetter", 3, kGrin + u"c", true, "abc"},
                      PairCase{"PasteUpToTheLimit", 4, kGrin, true, "ab\xF0\x9F\x98\x80"},
                      PairCase{"PasteSecondPairPastTheLimit", 5, kGrin + kGrin, true, "ab\xF0\x9F\x98\x80"},
                      PairCase{"KeysPastTheLimit", 3, kGrin, false, "ab"},
                      PairCase{"KeysPastTheLimitThenALetter", 3, kGrin + u"c", false, "abc"},
                      PairCase{"KeysUpToTheLimit", 4, kGrin, false, "ab\xF0\x9F\x98\x80"},
                      PairCase{"KeysLoneLowHalf", 0, u"\xDE00", false, "ab"},
                      PairCase{"KeysPairWithoutLimit", 0, kGrin, false, "ab\xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST_F(ExtInputFieldTest, CapOnTypedTextNeverSplitsAPair) {
    // One unit short of the cap: the pair does not fit, but the single 'b' after it does and fills
    // the text exactly.
    const std::u16string full(ExtInputField::k_MaxTextLength - 1, u'a');
    for (bool paste : {true, false}) {
        SCOPED_TRACE(paste ? "paste" : "keys");
        field->SetText(full);
        Click();
        Key(KeyCode::End);
        if (paste) {
            PasteKeys(N(kGrin + u"b"));
        } else {
            for (char16_t unit : kGrin + u"b") Event::InjectCharacter(unit);
        }
        StepFrames(1);
        EXPECT_EQ(field->text(), full + u"b");
        // Ends editing, so that the click of the second round activates the field afresh.
        field->DeactivateInputField();
    }
}

TEST_F(ExtInputFieldTest, EscapeRestoresTheMarkupOfActivation) {
    field->SetText(u"#Rgo#n #t(1,L)#h");
    Click();
    Key(KeyCode::End);
    Key(KeyCode::Backspace);
    Type("z");
    // Backspace removed 'L', the link's only character, and the link's markup went with it; the
    // space before it remains.
    EXPECT_EQ(Markup(), "#Rgo#n z");
    Key(KeyCode::Escape);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(Markup(), "#Rgo#n #t(1,L)#h");
    // The end event comes after the restore, so it reports the text of activation and not "go z".
    EXPECT_EQ(ended, (std::vector<std::string>{"go L"}));
    EXPECT_EQ(parsed.back(), "#Rgo#n #t(1,L)#h");
}

TEST_F(ExtInputFieldTest, ReturnInsertsLineFeedInNewlineField) {
    fieldRect->SetSizeDelta(Vector2(200, 80));
    label->rectTransform()->SetSizeDelta(Vector2(200, 80));
    field->SetLineType(ExtInputField::LineType::MultiLineNewline);
    Click();
    Type("a");
    // The key carries a carriage return, but the text must receive a line feed.
    Key(KeyCode::Return, 0, u'\r');
    Type("b");
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(Shown(), "a\nb");
}

TEST_F(ExtInputFieldTest, NameIsCapitalisedAsTyped) {
    field->SetContentType(ExtInputField::ContentType::Name);
    Click();
    // The first letter and the one after a space become capitals, the others small; the second
    // apostrophe is refused, and 'x' after the apostrophe stays as typed.
    Type("jOHN o''x");
    EXPECT_EQ(Shown(), "John O'x");
}

TEST_F(ExtInputFieldTest, UnusedKeysReachTheSelectionAsNavigation) {
    // Writes down the navigation events it receives while selected. A direction is logged as its
    // enum number, here 0 for the left arrow and 3 for the down arrow.
    struct Probe final : engine::Component, engine::ISubmitHandler, engine::ICancelHandler, engine::IMoveHandler {
        void OnSubmit(engine::BaseEventData&) override { log += "submit "; }
        void OnCancel(engine::BaseEventData&) override { log += "cancel "; }
        void OnMove(engine::AxisEventData& e) override { log += "move" + std::to_string(static_cast<int>(e.moveDir)) + " "; }
        std::string log;
    };
    auto* probe = scene.Element("probe", Vector2(10, 10))->gameObject()->AddComponent<Probe>();
    scene.events->SetSelectedGameObject(probe->gameObject());
    Key(KeyCode::Return, 0, u'\r');
    Key(KeyCode::Escape);
    Key(KeyCode::LeftArrow);
    Key(KeyCode::DownArrow);
    EXPECT_EQ(probe->log, "submit cancel move0 move3 ");
    // A focused field uses the frame's keys itself: nothing is routed past it.
    scene.events->SetSelectedGameObject(nullptr);
    Click();
    Key(KeyCode::LeftArrow);
    EXPECT_EQ(probe->log, "submit cancel move0 move3 ");
}

// ---------------------------------------------------------------------------------------------
// Validation and content types

struct ValidateCase {
    const char* name;
    ExtInputField::CharacterValidation validation;
    const char* text;
    // The position where the character would go, followed by the current selection, which some
    // rules take into account.
    int pos, anchor, focus;
    char16_t ch;
    // The character to insert, possibly changed in case, or 0 when it is refused.
    char16_t result;
};

void PrintTo(const ValidateCase& c, std::ostream* os) {
    *os << c.name;
}

class ExtInputFieldValidate : public ExtInputFieldTest, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(ExtInputFieldValidate, Result) {
    const ValidateCase& c = GetParam();
    // The field is not activated here: Validate can be asked directly, and the text is set before
    // the rule so that the rule cannot filter it.
    field->SetText(U(c.text));
    field->SetCharacterValidation(c.validation);
    field->SetSelectionAnchorPosition(c.anchor);
    field->SetSelectionFocusPosition(c.focus);
    EXPECT_EQ(static_cast<int>(field->Validate(U(c.text), c.pos, c.ch)), static_cast<int>(c.result));
}

using V = ExtInputField::CharacterValidation;
// A digit before the minus of "-1" is refused, since "5-1" is no number, but it is accepted when
// the minus is selected and so about to be replaced. For e-mail the neighbours on both sides
// count: a dot put at position 1 of "a." would stand before another dot and is refused. Names
// change the case of a letter instead of refusing it, except after an apostrophe, where either
// case is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtInputFieldValidate,
    ::testing::Values(ValidateCase{"IntMinusAtStartOfEmpty", V::Integer, "", 0, 0, 0, u'-', u'-'},
                      ValidateCase{"IntMinusAfterDigits", V::Integer, "12", 2, 2, 2, u'-', 0},
                      ValidateCase{"IntDigitBeforeMinus", V::Integer, "-1", 0, 0, 0, u'5', 0},
                      ValidateCase{"IntDigitBeforeSelectedMinus", V::Integer, "-1", 0, 0, 1, u'5', u'5'},
                      ValidateCase{"IntLetter", V::Integer, "1", 1, 1, 1, u'a', 0},
                      ValidateCase{"IntDotRefused", V::Integer, "1", 1, 1, 1, u'.', 0},
                      ValidateCase{"DecimalFirstDot", V::Decimal, "1", 1, 1, 1, u'.', u'.'},
                      ValidateCase{"DecimalSecondDot", V::Decimal, "1.5", 3, 3, 3, u'.', 0},
                      ValidateCase{"AlnumLetter", V::Alphanumeric, "", 0, 0, 0, u'q', u'q'},
                      ValidateCase{"AlnumCjkRefused", V::Alphanumeric, "", 0, 0, 0, u'汉', 0},
                      ValidateCase{"NameCapitalAtStart", V::Name, "", 0, 0, 0, u'j', u'J'},
                      ValidateCase{"NameCapitalAfterSpace", V::Name, "Jo ", 3, 3, 3, u'b', u'B'},
                      ValidateCase{"NameLowerInside", V::Name, "J", 1, 1, 1, u'O', u'o'},
                      ValidateCase{"NameUpperAfterApostrophe", V::Name, "O'", 2, 2, 2, u'N', u'N'},
                      ValidateCase{"NameSecondApostrophe", V::Name, "O'N", 3, 3, 3, u'\'', 0},
                      ValidateCase{"NameSpaceAfterSpace", V::Name, "A ", 2, 2, 2, u' ', 0},
                      ValidateCase{"NameDigitRefused", V::Name, "A", 1, 1, 1, u'1', 0},
                      ValidateCase{"EmailSecondAt", V::EmailAddress, "a@b", 3, 3, 3, u'@', 0},
                      ValidateCase{"EmailFirstAt", V::EmailAddress, "a", 1, 1, 1, u'@', u'@'},
                      ValidateCase{"EmailSpecial", V::EmailAddress, "a", 1, 1, 1, u'~', u'~'},
                      ValidateCase{"EmailDotNextToDot", V::EmailAddress, "a.", 1, 1, 1, u'.', 0},
                      ValidateCase{"EmailDotInEmpty", V::EmailAddress, "", 0, 0, 0, u'.', u'.'},
                      ValidateCase{"EmailDotAfterLetter", V::EmailAddress, "ab", 2, 2, 2, u'.', u'.'},
                      ValidateCase{"EmailSpaceRefused", V::EmailAddress, "a", 1, 1, 1, u' ', 0}),
    [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

TEST_F(ExtInputFieldTest, ContentTypesPresetAndCustomSwitch) {
    field->SetContentType(ExtInputField::ContentType::IntegerNumber);
    EXPECT_EQ(field->lineType(), ExtInputField::LineType::SingleLine);
    EXPECT_EQ(field->keyboardType(), engine::TouchScreenKeyboardType::NumberPad);
    EXPECT_EQ(field->characterValidation(), V::Integer);
    // Changing one preset value by hand turns the type into Custom but leaves the other values,
    // such as the validation, as they were.
    field->SetKeyboardType(engine::TouchScreenKeyboardType::PhonePad);
    EXPECT_EQ(field->contentType(), ExtInputField::ContentType::Custom);
    EXPECT_EQ(field->characterValidation(), V::Integer);

    field->SetContentType(ExtInputField::ContentType::Standard);
    // Standard allows a choice of line type, so it does not turn into Custom here, unlike the
    // integer type further down. The label wraps in multi-line mode only, and the integer preset
    // brings back the single line and the overflow.
    field->SetLineType(ExtInputField::LineType::MultiLineNewline);
    EXPECT_EQ(field->contentType(), ExtInputField::ContentType::Standard);
    EXPECT_EQ(label->horizontalOverflow(), engine::HorizontalWrapMode::Wrap);
    field->SetContentType(ExtInputField::ContentType::IntegerNumber);
    EXPECT_EQ(label->horizontalOverflow(), engine::HorizontalWrapMode::Overflow);
    field->SetLineType(ExtInputField::LineType::MultiLineNewline);
    EXPECT_EQ(field->contentType(), ExtInputField::ContentType::Custom);

    field->SetContentType(ExtInputField::ContentType::Pin);
    EXPECT_EQ(field->inputType(), ExtInputField::InputType::Password);
    qmtest::LogCapture log;
    // The setter warns about this keyboard type but still applies it.
    field->SetKeyboardType(engine::TouchScreenKeyboardType::NetworkAccount);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "one console only"));
    EXPECT_EQ(field->keyboardType(), engine::TouchScreenKeyboardType::NetworkAccount);
}

// ---------------------------------------------------------------------------------------------
// Caret, selection, visible range and drawing

TEST_F(ExtInputFieldTest, TypingPastTheWidthScrollsAndHomeScrollsBack) {
    Click();
    Type("abcdefghijklmnopqrstuvwxy");  // 25 characters, 20 fit
    // The range is half open: 25 characters of which 20 fit give 5 up to, but not including, 25,
    // so that the caret at the end stays in view.
    EXPECT_EQ(field->drawStart(), 5);
    EXPECT_EQ(field->drawEnd(), 25);
    EXPECT_EQ(Shown(), "fghijklmnopqrstuvwxy");
    // The caret after the last visible character sits at the label's right edge.
    ASSERT_EQ(CaretQuads(), 1);
    // Mesh positions are relative to the label's centre, so the right edge of a 200 px wide label
    // is at x = 100.
    EXPECT_FLOAT_EQ(CaretMesh().vertices[0].x, 100.0f);
    Key(KeyCode::Home);
    EXPECT_EQ(field->drawStart(), 0);
    EXPECT_EQ(field->drawEnd(), 20);
    EXPECT_EQ(Shown(), "abcdefghijklmnopqrst");
    // The rich label shows the markup of the same range.
    EXPECT_EQ(parsed.back(), "abcdefghijklmnopqrst");
}

TEST_F(ExtInputFieldTest, CaretAtTheEndOfTextUsesTheEndEntry) {
    Click();
    Type("abc");
    ASSERT_EQ(CaretQuads(), 1);
    // The left edge is at -100 and three characters of 10 px bring the caret to -70. It is 1 px
    // wide and covers the first line, from y = 0 up to 20 in a label 40 px high.
    EXPECT_FLOAT_EQ(CaretMesh().vertices[0].x, -70.0f);
    EXPECT_FLOAT_EQ(CaretMesh().vertices[1].x, -69.0f);
    EXPECT_FLOAT_EQ(CaretMesh().vertices[2].y, 20.0f);
    EXPECT_FLOAT_EQ(CaretMesh().vertices[0].y, 0.0f);
}

TEST_F(ExtInputFieldTest, PressOnAFocusedFieldPlacesTheCaretAtTheNearerEdge) {
    field->SetText(u"abcdefghij");
    // This click activates the field and selects its text; just the later clicks, on the focused
    // field, place the caret.
    Click();
    Click(Vector2(572, 360));  // 2 px into 'd': nearer its left edge
    EXPECT_EQ(field->caretPosition(), 3);
    Click(Vector2(578, 360));  // 8 px into 'd': nearer its right edge
    EXPECT_EQ(field->caretPosition(), 4);
    Click(Vector2(730, 360));  // right of the text
    EXPECT_EQ(field->caretPosition(), 10);
}

TEST_F(ExtInputFieldTest, PressOnAnIdleFieldOnlySelectsIt) {
    field->SetText(u"abcdefghij");
    scene.events->PointerDown(Vector2(572, 360));
    EXPECT_EQ(scene.events->currentSelectedGameObject(), field->gameObject());
    // A press alone leaves focus and caret as they were; it takes the release and a frame to start
    // editing.
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->caretPosition(), 0);
    scene.events->PointerUp(Vector2(572, 360));
    StepFrames(1);
    EXPECT_TRUE(field->isFocused());
}

TEST_F(ExtInputFieldTest, DragSelectsAndDrawsOneHighlightQuad) {
    field->SetText(u"abcdefghij");
    Click();
    // x = 561 is 21 px into the text, nearest to the edge at 20 and so position 2; the move to 601
    // gives 6 in the same way.
    scene.events->PointerDown(Vector2(561, 360));
    scene.events->PointerMove(Vector2(601, 360));
    StepFrames(1);
    EXPECT_EQ(field->selectionAnchorPosition(), 2);
    EXPECT_EQ(field->selectionFocusPosition(), 6);
    EXPECT_EQ(N(field->GetSelectedString()), "cdef");
    ASSERT_EQ(CaretQuads(), 1);
    // Positions 2 and 6 lie 20 and 60 px right of the label's left edge at -100.
    EXPECT_FLOAT_EQ(CaretMesh().vertices[0].x, -80.0f);
    EXPECT_FLOAT_EQ(CaretMesh().vertices[1].x, -40.0f);
    EXPECT_EQ(CaretMesh().triangles, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    scene.events->PointerUp(Vector2(601, 360));
}

TEST_F(ExtInputFieldTest, DragOutsideLeftExtendsOneCharacterEvery50Ms) {
    field->SetText(u"abcdefghijklmnopqrstuvwxyz0123");  // 30 characters, 20 fit
    Click();
    Key(KeyCode::End);
    ASSERT_EQ(field->drawStart(), 10);
    scene.events->PointerDown(Vector2(591, 360));  // character 5 of the range: 15
    scene.events->PointerMove(Vector2(500, 360));  // out on the left
    // The drag lands on the first visible character (10), the routine's first step moves one more.
    EXPECT_EQ(field->selectionAnchorPosition(), 15);
    EXPECT_EQ(field->selectionFocusPosition(), 9);
    // Two frames of 20 ms are 40 ms, less than the 50 ms wait; the third frame passes it and moves
    // the focus by one.
    StepFrames(2, 0.02);
    EXPECT_EQ(field->selectionFocusPosition(), 9);
    StepFrames(1, 0.02);
    EXPECT_EQ(field->selectionFocusPosition(), 8);
    StepFrames(3, 0.02);
    EXPECT_EQ(field->selectionFocusPosition(), 7);
    // The visible range follows the focus when it leaves on the left.
    EXPECT_EQ(field->drawStart(), 7);
    // Back inside: the routine ends; the focus follows the pointer again.
    scene.events->PointerMove(Vector2(600, 360));
    const int focus = field->selectionFocusPosition();
    // 120 ms would be enough for two more steps if the routine were still running.
    StepFrames(6, 0.02);
    EXPECT_EQ(field->selectionFocusPosition(), focus);
    scene.events->PointerUp(Vector2(600, 360));
}

TEST_F(ExtInputFieldTest, LayoutAnswersFollowTheShownText) {
    field->SetText(u"#IMG(i)#imgabc");
    // One blank for the image and three letters, at 10 px each.
    EXPECT_FLOAT_EQ(field->preferredWidth(), 40.0f);  // the image counts as one blank
    EXPECT_FLOAT_EQ(field->preferredHeight(), 20.0f);
    EXPECT_FLOAT_EQ(field->minWidth(), 0.0f);
    EXPECT_FLOAT_EQ(field->flexibleHeight(), -1.0f);
    EXPECT_EQ(field->layoutPriority(), 1);
    EXPECT_EQ(field->ScreenToLocal(Vector2(650, 370)), Vector2(10, 10));
}

class ExtInputFieldMultiLine : public ExtInputFieldTest {
  protected:
    void SetUp() override {
        ExtInputFieldTest::SetUp();
        // Tall enough for four lines of 20 px, so the three lines of text are shown without
        // scrolling.
        fieldRect->SetSizeDelta(Vector2(200, 80));
        label->rectTransform()->SetSizeDelta(Vector2(200, 80));
        field->SetLineType(ExtInputField::LineType::MultiLineNewline);
        field->SetText(u"aaaaaaaaaa\nbbbbbbbbbb\ncccc");  // lines start at 0, 11 and 22
        Click();
    }
};

TEST_F(ExtInputFieldMultiLine, UpAndDownKeepTheColumn) {
    // Position 14 is column 3 of the second line (11 + 3). One line up this is 0 + 3 = 3, one line
    // down 22 + 3 = 25.
    field->SetCaretPosition(14);
    Key(KeyCode::UpArrow);
    EXPECT_EQ(field->caretPosition(), 3);
    Key(KeyCode::UpArrow);
    EXPECT_EQ(field->caretPosition(), 0);  // first line: to the first character
    field->SetCaretPosition(14);
    Key(KeyCode::DownArrow);
    EXPECT_EQ(field->caretPosition(), 25);
    Key(KeyCode::DownArrow);
    EXPECT_EQ(field->caretPosition(), 26);  // last line: to the end
}

TEST_F(ExtInputFieldMultiLine, SelectionOverThreeLinesDrawsThreeQuads) {
    field->SetSelectionAnchorPosition(2);
    field->SetSelectionFocusPosition(24);
    field->ForceLabelUpdate();
    StepFrames(1);
    // The quads follow the lines from the top with four vertices each, so vertices 4 to 7 belong
    // to the second line and 8 to 11 to the third.
    ASSERT_EQ(CaretQuads(), 3);
    const auto& v = CaretMesh().vertices;
    // The middle quad spans its whole line: characters 11 .. 20.
    EXPECT_FLOAT_EQ(v[4].x, -100.0f);
    EXPECT_FLOAT_EQ(v[5].x, 0.0f);
    EXPECT_FLOAT_EQ(v[6].y, 20.0f);
    EXPECT_FLOAT_EQ(v[4].y, 0.0f);
    // The last one ends after character 23.
    EXPECT_FLOAT_EQ(v[9].x, -80.0f);
}

TEST_F(ExtInputFieldMultiLine, PressPicksTheLine) {
    // x = 571 is 31 px into the line, nearest to column 3, so the caret goes to 11 + 3.
    Click(Vector2(571, 370));  // the second line spans screen y 360 .. 380
    EXPECT_EQ(field->caretPosition(), 14);
    // The third line ends at screen y 340, while the field reaches down to 320, so this press
    // still hits the field.
    Click(Vector2(571, 330));  // below every line: the end
    EXPECT_EQ(field->caretPosition(), 26);
}

TEST_F(ExtInputFieldTest, CaretBlinksAtItsRate) {
    Click();
    StepFrames(1, 0.1);
    ASSERT_EQ(CaretQuads(), 1);
    // 0.85 blinks per second: shown for the first 0.588 s of each 1.176 s period.
    StepFrames(4, 0.1);
    EXPECT_TRUE(field->caretVisible());
    // The phase has now run for about 0.6 s, past the 0.588 s of the shown half. Five more frames
    // reach 1.1 s, still hidden, and the next one passes 1.176 s and starts a new period.
    StepFrames(1, 0.1);
    EXPECT_FALSE(field->caretVisible());
    EXPECT_EQ(CaretQuads(), 0);
    StepFrames(5, 0.1);
    EXPECT_FALSE(field->caretVisible());
    StepFrames(1, 0.1);
    EXPECT_TRUE(field->caretVisible());
    EXPECT_EQ(CaretQuads(), 1);
    // Typing shows the caret at once and starts the phase again.
    StepFrames(5, 0.1);
    Type("a");
    EXPECT_TRUE(field->caretVisible());
}

TEST_F(ExtInputFieldTest, CompositionRefusesSelectionSetters) {
    field->SetText(u"abc");
    Click();
    scene.events->input.compositionString = u"ni";
    // Ignored while the input method is composing text. The getters go on answering, but add the
    // length of the composition: after the click the anchor is 3 and the focus 0, and "ni" adds 2
    // to both.
    field->SetCaretPosition(1);
    EXPECT_EQ(field->selectionAnchorPosition(), 3 + 2);
    EXPECT_EQ(field->selectionFocusPosition(), 0 + 2);
    scene.events->input.compositionString.clear();
    field->SetCaretPosition(1);
    EXPECT_EQ(field->caretPosition(), 1);
}

TEST_F(ExtInputFieldTest, PhoneDrawsNoCaretUnlessItsInputLineIsHidden) {
    UsePhone();
    Click();
    Keyboard().UserType(u"ab");
    StepFrames(1);
    // With the phone's own input line in view the caret renderer is not even created.
    EXPECT_EQ(field->caretRenderer(), nullptr);
    field->SetShouldHideMobileInput(true);
    field->ForceLabelUpdate();
    StepFrames(1);
    EXPECT_EQ(CaretQuads(), 1);
    // The caret object takes its name from the field's object, here "input".
    EXPECT_EQ(field->caretRenderer()->gameObject()->name(), "input Input Caret");
}

TEST_F(ExtInputFieldTest, DisableEndsEditingAndClearsTheCaret) {
    Click();
    Type("ab");
    ASSERT_EQ(CaretQuads(), 1);
    field->SetEnabled(false);
    EXPECT_FALSE(field->isFocused());
    // The renderer object itself stays; only its mesh is taken away.
    EXPECT_FALSE(field->caretRenderer()->hasMesh());
    EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));
}

TEST_F(ExtInputFieldTest, InsertAtTheLimitAddsNothing) {
    field->SetCharacterLimit(3);
    // Two letters and the image, which counts as one, fill the limit of 3.
    field->SetText(u"ab#IMG(i)#img");
    Click();
    Key(KeyCode::End);
    const std::size_t before = changed.size();
    Type("x");
    EXPECT_EQ(Shown(), "ab ");
    EXPECT_EQ(changed.size(), before);
    // A selection that holds only the image deletes nothing, so nothing is added either.
    field->SetSelectionAnchorPosition(2);
    field->SetSelectionFocusPosition(3);
    Type("y");
    EXPECT_EQ(Markup(), "ab#IMG(i)#img");
    // Lowering the limit does not cut what is there.
    field->SetCharacterLimit(1);
    EXPECT_EQ(Shown(), "ab ");
}

TEST_F(ExtInputFieldTest, FocusShowsHighlightedUntilEditingEnds) {
    auto* background = fieldRect->gameObject()->GetComponent<engine::Image>();
    field->SetTargetGraphic(background);
    const engine::ColorBlock colors = field->colors();
    // The colour last faded to stands for the state the button logic shows.
    auto shown = [&] { return background->canvasRenderer()->lastFade().target; };
    scene.events->PointerMove(Vector2(640, 360));
    scene.events->PointerDown(Vector2(640, 360));
    EXPECT_EQ(shown(), colors.pressedColor);
    scene.events->PointerUp(Vector2(640, 360));
    StepFrames(1);
    ASSERT_TRUE(field->isFocused());
    EXPECT_EQ(shown(), colors.highlightedColor);
    // A press on the field being edited shows Highlighted, not Pressed.
    scene.events->PointerDown(Vector2(640, 360));
    EXPECT_EQ(shown(), colors.highlightedColor);
    scene.events->PointerUp(Vector2(640, 360));
    StepFrames(1);
    Key(KeyCode::Return, 0, u'\r');
    EXPECT_FALSE(field->isFocused());
    // Editing is over: once the pointer and the selection leave, the field shows Normal again.
    scene.events->PointerMove(Vector2(100, 100));
    // Both have to leave: a field that is still selected or still under the pointer would not go
    // back to Normal.
    scene.events->SetSelectedGameObject(nullptr);
    EXPECT_EQ(shown(), colors.normalColor);
}

}  // namespace

namespace {

TEST_F(ExtInputFieldTest, ListenersMayDestroyTheFieldAtOnce) {
    field->onEndEdit()->AddListener([this](std::u16string) { engine::Object::DestroyImmediate(fieldRect->gameObject()); });
    Click();
    Type("a");
    Key(KeyCode::Return, 0, u'\r');
    // Further frames let anything still pending on the destroyed field run, so a late use of it
    // would show up here.
    StepFrames(2);
    EXPECT_EQ(ended, (std::vector<std::string>{"a"}));
}

TEST_F(ExtInputFieldTest, ValueListenerMayDestroyTheFieldAtOnce) {
    field->onValueChanged()->AddListener([this](std::u16string s) {
        // The first letter passes normally, so the field is destroyed in the middle of an edit
        // that follows a complete one.
        if (s == u"ab") engine::Object::DestroyImmediate(fieldRect->gameObject());
    });
    Click();
    Type("ab");
    StepFrames(2);
    EXPECT_EQ(changed.back(), "ab");
}

TEST_F(ExtInputFieldTest, KeyboardValueListenerMayDestroyTheFieldAtOnce) {
    UsePhone();
    // The same rule on the keyboard path: after raising the event the field may no longer exist
    // and must not go on with its update.
    field->onValueChanged()->AddListener([this](std::u16string) { engine::Object::DestroyImmediate(fieldRect->gameObject()); });
    Click();
    Keyboard().UserType(u"x");
    StepFrames(2);
    EXPECT_EQ(changed.back(), "x");
}

TEST_F(ExtInputFieldTest, DelegatesMayDestroyTheFieldAtOnce) {
    field->OnDelegateParseRichText = [this](const std::u16string& m) {
        // Here the field goes away while its label is being refreshed, and the delegate's result
        // comes back to a destroyed object.
        if (m == u"go") engine::Object::DestroyImmediate(fieldRect->gameObject());
        return m;
    };
    Click();
    Type("go");
    StepFrames(1);
    // The value event for the same edit is still recorded.
    EXPECT_EQ(changed.back(), "go");
}

TEST_F(ExtInputFieldTest, ValidatorMayDestroyTheFieldAtOnce) {
    UsePhone();
    field->SetOnValidateInput([this](const std::u16string&, int, char16_t c) {
        if (c == u'!') engine::Object::DestroyImmediate(fieldRect->gameObject());
        return c;
    });
    Click();
    Keyboard().UserType(u"a!b");
    StepFrames(2);
    // The 'a' had been accepted before '!' destroyed the field, but a keyboard change is reported
    // after the whole text has been checked, so no event was raised.
    EXPECT_TRUE(changed.empty());
}

}  // namespace
