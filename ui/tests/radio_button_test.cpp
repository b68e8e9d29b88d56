/*
 * Checks a radio button that sits on the same object as a standard button, an extended button or
 * both, and turns their clicks into a check state with two marker objects. The fixture builds the
 * markers beside the button, and each test picks the button kinds through Make, which also counts
 * check and click events. Taps then travel from the pointer through the buttons to the radio
 * button. Clicks and checks are counted apart because a click can be reported without any change
 * of the check.
 */
#include "ui/radio_button.h"

#include <gtest/gtest.h>

#include "engine/ui/image.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"
#include "ui/ext_button.h"

namespace {

using engine::Vector2;
using QM::RadioButton;

class RadioButtonTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        group = scene.Element("group", Vector2(400, 200))->gameObject();
        sel = scene.Element("nd_sel", Vector2(10, 10), Vector2(), group)->gameObject();
        unsel = scene.Element("nd_unsel", Vector2(10, 10), Vector2(), group)->gameObject();
        obj = scene.Element("check", Vector2(100, 40), Vector2(), group)->gameObject();
        obj->AddComponent<engine::Image>();
    }
    // The buttons are added before the RadioButton, so that they are already there when it is
    // created. A kind that is not asked for leaves its pointer null.
    RadioButton* Make(bool standard, bool ext) {
        if (standard) button = obj->AddComponent<engine::Button>();
        if (ext) extButton = obj->AddComponent<QM::ExtButton>();
        RadioButton* r = obj->AddComponent<RadioButton>();
        r->onCheck()->AddListener([this] { ++checks; });
        r->onClick()->AddListener([this] { ++clicks; });
        return r;
    }
    void Tap() {
        scene.events->PointerDown(Vector2(640, 360));
        scene.events->PointerUp(Vector2(640, 360));
    }

    qmtest::UiScene scene;
    engine::GameObject *group = nullptr, *sel = nullptr, *unsel = nullptr, *obj = nullptr;
    engine::Button* button = nullptr;
    QM::ExtButton* extButton = nullptr;
    int checks = 0, clicks = 0;
};

TEST_F(RadioButtonTest, TapsToggleAndShowMarkers) {
    RadioButton* r = Make(false, true);
    // The fixture never assigns the markers; the component finds them among the siblings of its
    // object.
    EXPECT_EQ(r->ndSelect.get(), sel);
    EXPECT_EQ(r->ndUnselect.get(), unsel);
    EXPECT_TRUE(sel->activeSelf());  // markers untouched at creation
    Tap();
    EXPECT_TRUE(r->isCheck());
    EXPECT_TRUE(sel->activeSelf());
    EXPECT_FALSE(unsel->activeSelf());
    Tap();
    EXPECT_FALSE(r->isCheck());
    EXPECT_FALSE(sel->activeSelf());
    EXPECT_TRUE(unsel->activeSelf());
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(clicks, 2);
}

// One tap that both buttons report toggles once.
TEST_F(RadioButtonTest, BothButtonKindsHandleATapOnce) {
    RadioButton* r = Make(true, true);
    Tap();
    // Handling the tap twice would check and then uncheck, leaving the state false with two check
    // events.
    EXPECT_TRUE(r->isCheck());
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RadioButtonTest, StandardButtonAlone) {
    RadioButton* r = Make(true, false);
    Tap();
    EXPECT_TRUE(r->isCheck());
    EXPECT_EQ(checks, 1);
}

TEST_F(RadioButtonTest, WithoutUncheckEveryTapConfirms) {
    RadioButton* r = Make(false, true);
    // The second tap cannot uncheck, but it still raises the check event, hence a count of 2 with
    // the state unchanged.
    r->bEnableUncheck = false;
    Tap();
    Tap();
    EXPECT_TRUE(r->isCheck());
    EXPECT_EQ(checks, 2);
}

TEST_F(RadioButtonTest, VetoLetsTheClickThroughOnly) {
    RadioButton* r = Make(false, true);
    // Starts as true so that the false seen later proves the validator ran and was given the state
    // before the change.
    bool seen = true;
    r->OnValidateCheck = [&seen](bool current) {
        seen = current;
        return false;
    };
    Tap();
    EXPECT_FALSE(seen);
    EXPECT_FALSE(r->isCheck());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(checks, 0);
}

TEST_F(RadioButtonTest, SetCheckAndTouchEnable) {
    RadioButton* r = Make(true, true);
    // The second argument decides whether listeners hear of it; the markers change either way.
    r->SetCheck(true, false);
    EXPECT_EQ(checks, 0);
    EXPECT_FALSE(unsel->activeSelf());
    // The state is already true, so the event does not depend on an actual change.
    r->SetCheck(true, true);
    EXPECT_EQ(checks, 1);
    r->SetTouchEnable(false);
    EXPECT_FALSE(button->interactable());
    EXPECT_FALSE(extButton->interactable());
    // Calling the handler directly gets past the disabled buttons, so the radio button must refuse
    // the click itself.
    r->OnClickHandler();
    Tap();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(r->isCheck());
}

TEST_F(RadioButtonTest, NoMarkersStillKeepsState) {
    // With no parent there are no siblings to search, so both markers are absent.
    engine::GameObject* lone = engine::GameObject::Create("lone");
    lone->AddComponent<engine::RectTransform>();
    lone->AddComponent<QM::ExtButton>();
    auto* r = lone->AddComponent<RadioButton>();
    int n = 0;
    r->onCheck()->AddListener([&n] { ++n; });
    r->OnClickHandler();
    EXPECT_TRUE(r->isCheck());
    EXPECT_EQ(n, 1);
}

}  // namespace
