/*
 * Covers the two sources of typed input: key and command events that live for one frame, and the
 * on-screen keyboard with its own text and selection. Injected events become readable in the frame
 * after the injection and are dropped if that frame doesn't pop them. The keyboard is driven
 * through the calls that stand for the user's actions, and its state is read back after each step.
 */
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/loop/time.h"
#include "engine/ui/key_event.h"
#include "engine/ui/touch_screen_keyboard.h"
#include "testing/engine_test.h"

namespace {

using engine::Event;
using engine::KeyCode;
using engine::TouchScreenKeyboard;

class UiKeyboardTest : public qmtest::EngineTest {
  protected:
    void TearDown() override {
        // The platform is set for the whole application, so without this a test that changes it
        // would affect the ones that follow.
        engine::Application::ResetToDefaults();
        EngineTest::TearDown();
    }
};

// Pops what the current frame holds, as a control draining its keys would.
std::u16string Drain() {
    std::u16string out;
    Event e;
    while (Event::PopEvent(e)) out += e.character;
    return out;
}

TEST_F(UiKeyboardTest, InjectedEventsBelongToTheNextFrameOnly) {
    StepFrames(1);
    Event::InjectCharacter(u'a');
    Event::InjectKeyDown(KeyCode::Return, u'\r', engine::EventModifiers::Shift);
    EXPECT_EQ(Drain(), u"");  // still the injecting frame
    StepFrames(1);
    // Events keep the order of injection, so index 1 is the Return with Shift.
    ASSERT_EQ(Event::PendingEvents().size(), 2u);
    EXPECT_TRUE(Event::PendingEvents()[1].shift());
    Event first;
    ASSERT_TRUE(Event::PopEvent(first));
    EXPECT_EQ(first.character, u'a');
    // Return was left in the queue on purpose, to see the next frame drop it.
    StepFrames(1);
    // What the frame did not take is gone.
    EXPECT_EQ(Drain(), u"");
    Event::InjectCommand(engine::EventType::ExecuteCommand, "SelectAll");
    StepFrames(1);
    Event cmd;
    ASSERT_TRUE(Event::PopEvent(cmd));
    EXPECT_EQ(cmd.type, engine::EventType::ExecuteCommand);
    EXPECT_EQ(cmd.commandName, "SelectAll");
}

TEST_F(UiKeyboardTest, KeyboardTypesOverItsSelectionAndCloses) {
    EXPECT_TRUE(TouchScreenKeyboard::isSupported());
    auto k = TouchScreenKeyboard::Open(u"hello", engine::TouchScreenKeyboardType::EmailAddress, false, true, true);
    EXPECT_EQ(TouchScreenKeyboard::visible(), k);
    EXPECT_EQ(k->type(), engine::TouchScreenKeyboardType::EmailAddress);
    EXPECT_TRUE(k->multiline());
    EXPECT_TRUE(k->secure());
    // The caret starts behind the initial text, which has five characters.
    EXPECT_EQ(k->selection().start, 5);
    // Start 1 and length 3 select "ell", so typing "EY" turns "hello" into "hEYo" and leaves the
    // caret at 1 + 2 = 3.
    k->UserSetSelection(1, 3);
    k->UserType(u"EY");
    EXPECT_EQ(k->text(), u"hEYo");
    EXPECT_EQ(k->selection().start, 3);
    // With nothing selected, the character before the caret goes, here the "Y".
    k->UserBackspace();
    EXPECT_EQ(k->text(), u"hEo");
    // Hiding is not closing: the keyboard can be shown again and isn't done until the user cancels
    // or confirms.
    k->SetActive(false);
    EXPECT_EQ(TouchScreenKeyboard::visible(), nullptr);
    k->SetActive(true);
    EXPECT_EQ(TouchScreenKeyboard::visible(), k);
    EXPECT_FALSE(k->done());
    k->UserCancel();
    EXPECT_TRUE(k->done());
    EXPECT_TRUE(k->wasCanceled());
    EXPECT_FALSE(k->active());
    // A closed keyboard is not shown again; a new one replaces it.
    k->SetActive(true);
    EXPECT_EQ(TouchScreenKeyboard::visible(), nullptr);
    auto next = TouchScreenKeyboard::Open(u"");
    // Confirming also sets done, so wasCanceled is what tells the two endings apart.
    next->UserDone();
    EXPECT_TRUE(next->done());
    EXPECT_FALSE(next->wasCanceled());
}

TEST_F(UiKeyboardTest, OnlyPhonesHaveOne) {
    // Support is worked out from the current platform on each call, so a switch takes effect at
    // once.
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(TouchScreenKeyboard::isSupported());
    engine::Application::SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    EXPECT_TRUE(TouchScreenKeyboard::isSupported());
}

}  // namespace
