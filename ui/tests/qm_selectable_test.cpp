/*
 * Checks how a selectable button turns pointer input, its check flag and its interactable flag
 * into a selection state, and how that state is shown by tint, sprite, animation trigger,
 * highlight object and zoom. Most tests send pointer events through the scene, which reach the
 * control by screen position; one calls the handlers directly on an object outside the scene. The
 * stored state and the shown one are checked separately because they can differ. A press changes
 * the scale of a transform, so the tests also follow that scale back to one.
 */
#include "ui/qm_selectable.h"

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/image.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::SelectionState;
using engine::Vector2;
using engine::Vector3;
using QM::QMSelectable;

class QMSelectableTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        rect = scene.Element("button", Vector2(100, 40));  // screen 590..690 x 340..380
        // The image goes on before the control, which tints it without being told about it by the
        // fixture.
        image = rect->gameObject()->AddComponent<engine::Image>();
        highlight = scene.Element("hl", Vector2(10, 10), Vector2(), rect->gameObject())->gameObject();
        sel = rect->gameObject()->AddComponent<QMSelectable>();
        sel->SetHighlightObject(highlight);
    }
    // Reads the colour the last fade is heading for, so a test need not step frames until the fade
    // has finished.
    engine::Color Shown() const { return image->canvasRenderer()->lastFade().target; }
    Vector3 Scale() const { return rect->transform()->localScale(); }

    qmtest::UiScene scene;
    engine::RectTransform* rect = nullptr;
    engine::Image* image = nullptr;
    engine::GameObject* highlight = nullptr;
    QMSelectable* sel = nullptr;
    // The centre of the button, so the point still lies on it while it is zoomed.
    const Vector2 inside{640, 360};
    const Vector2 outside{10, 10};
};

TEST_F(QMSelectableTest, PressZoomsAndReleaseRestores) {
    const engine::ColorBlock colors;
    scene.events->PointerDown(inside);
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Pressed);
    EXPECT_EQ(Shown(), colors.pressedColor);
    EXPECT_FLOAT_EQ(image->canvasRenderer()->lastFade().duration, colors.fadeDuration);
    EXPECT_EQ(Scale(), Vector3(0.9f, 0.9f, 0.9f));
    EXPECT_EQ(scene.events->currentSelectedGameObject(), rect->gameObject());
    // Leaving while down un-zooms; coming back zooms again; the release restores exactly once.
    scene.events->PointerMove(outside);
    // The button is still held here: the pressed look needs the pointer to be both down and
    // inside.
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Normal);
    EXPECT_EQ(Scale(), Vector3::one());
    scene.events->PointerMove(inside);
    EXPECT_EQ(Scale(), Vector3(0.9f, 0.9f, 0.9f));
    scene.events->PointerUp(inside);
    // The pointer is still over the button, yet the state is Normal, since hovering has no look of
    // its own.
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Normal);
    EXPECT_EQ(Scale(), Vector3::one());
    EXPECT_FALSE(highlight->activeSelf());
}

TEST_F(QMSelectableTest, CheckIsHighlightAndHoverIsNot) {
    scene.events->PointerMove(inside);
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Normal);
    // The check flag alone gives the highlighted state, which is why moving the pointer away below
    // does not end it.
    sel->SetIsCheck(true);
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Highlighted);
    EXPECT_TRUE(highlight->activeSelf());
    scene.events->PointerMove(outside);
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Highlighted);
    scene.events->PointerDown(inside);
    // Pressed wins over checked while the button is held; the release brings the highlight back.
    EXPECT_FALSE(highlight->activeSelf());
    scene.events->PointerUp(inside);
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Highlighted);
}

TEST_F(QMSelectableTest, SecondaryButtonOnlyMovesTheHover) {
    scene.events->PointerDown(inside, engine::InputButton::Right);
    EXPECT_FALSE(sel->isPointerDown());
    EXPECT_EQ(Scale(), Vector3::one());
    // Enter and exit are still tracked after the ignored press, so a later primary press starts
    // from the right hover state.
    scene.events->PointerMove(inside);
    EXPECT_TRUE(sel->isPointerInside());
    scene.events->PointerMove(outside);
    EXPECT_FALSE(sel->isPointerInside());
}

TEST_F(QMSelectableTest, NonInteractablePressStoresPressedShowsDisabled) {
    sel->SetInteractable(false);
    scene.events->PointerDown(inside);
    // The stored state follows the pointer although the control is disabled; only what is shown,
    // the zoom and the selection are held back.
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Pressed);
    EXPECT_EQ(Shown(), engine::ColorBlock().disabledColor);
    EXPECT_EQ(Scale(), Vector3::one());
    EXPECT_EQ(scene.events->currentSelectedGameObject(), nullptr);
    // An interaction group above has the same effect.
    scene.events->PointerUp(inside);
    // The control's own flag is turned on again first, so that only the group can make
    // IsInteractable false.
    sel->SetInteractable(true);
    scene.canvasObject->AddComponent<engine::CanvasGroup>()->SetInteractable(false);
    EXPECT_FALSE(sel->IsInteractable());
    // The new tint appears without any pointer event in between.
    EXPECT_EQ(Shown(), engine::ColorBlock().disabledColor);
}

TEST_F(QMSelectableTest, InactiveStoresWithoutShowing) {
    sel->SetEnabled(false);
    // Counted after disabling, so a fade caused by the disabling itself does not disturb the
    // comparison.
    int fades = image->canvasRenderer()->lastFade().count;
    sel->SetIsCheck(true);
    EXPECT_TRUE(sel->isCheck());
    EXPECT_EQ(image->canvasRenderer()->lastFade().count, fades);
    EXPECT_FALSE(highlight->activeSelf());
    // Enabled again it shows Normal until the next evaluation.
    sel->SetEnabled(true);
    // The check flag is still set, so the Normal state here shows that enabling does not evaluate
    // it.
    EXPECT_EQ(sel->currentSelectionState(), SelectionState::Normal);
}

TEST_F(QMSelectableTest, ZoomTargetsAndFactors) {
    sel->scaleWithParent = true;  // the parent is the canvas
    scene.events->PointerDown(inside);
    EXPECT_EQ(scene.canvasObject->transform()->localScale(), Vector3(0.9f, 0.9f, 0.9f));
    scene.events->PointerUp(inside);
    EXPECT_EQ(scene.canvasObject->transform()->localScale(), Vector3::one());
    // A factor changed while pressed, or a zero factor, still restores the scale.
    sel->scaleWithParent = false;
    scene.events->PointerDown(inside);
    // Dividing by the factor in force at release would give 0.9 / 0.5 = 1.8, so the restore must
    // not depend on the current value.
    sel->zoomScale = 0.5f;
    scene.events->PointerUp(inside);
    EXPECT_EQ(Scale(), Vector3::one());
    // A zero factor cannot be undone by division at all, so the scale from before the press has to
    // be remembered.
    sel->zoomScale = 0.0f;
    scene.events->PointerDown(inside);
    EXPECT_EQ(Scale(), Vector3::zero());
    scene.events->PointerUp(inside);
    EXPECT_EQ(Scale(), Vector3::one());
}

TEST_F(QMSelectableTest, WithoutParentScaleWithParentScalesItself) {
    // This object has neither a parent nor an image, so the handlers must also cope without a
    // graphic to tint.
    engine::GameObject* root = engine::GameObject::Create("root");
    root->AddComponent<engine::RectTransform>();
    auto* s = root->AddComponent<QMSelectable>();
    s->scaleWithParent = true;
    engine::PointerEventData e;
    // The enter has to come first, because a press zooms only while the pointer is inside.
    s->OnPointerEnter(e);
    s->OnPointerDown(e);
    // A second zoom would give 0.9 * 0.9 = 0.81, and the single release below could not be relied
    // on to restore one.
    s->OnPointerDown(e);  // twice: zooms once
    EXPECT_EQ(root->transform()->localScale(), Vector3(0.9f, 0.9f, 0.9f));
    s->OnPointerUp(e);
    EXPECT_EQ(root->transform()->localScale(), Vector3::one());
}

TEST_F(QMSelectableTest, SpriteSwapAndAnimationTriggers) {
    auto tex = std::make_shared<engine::Texture>("t", 4, 4);
    auto pressed = std::make_shared<engine::Sprite>("pressed", tex, engine::SpriteRect{});
    engine::SpriteState states;
    // Only the pressed sprite is set; on release the override is removed, so the image's own
    // sprite shows again.
    states.pressedSprite = pressed;
    sel->SetSpriteState(states);
    sel->SetTransition(engine::Transition::SpriteSwap);
    scene.events->PointerDown(inside);
    EXPECT_EQ(image->overrideSprite(), pressed);
    scene.events->PointerUp(inside);
    EXPECT_FALSE(image->hasOverrideSprite());

    auto* animator = rect->gameObject()->AddComponent<engine::Animator>();
    sel->SetTransition(engine::Transition::Animation);
    scene.events->PointerDown(inside);
    EXPECT_TRUE(animator->calls().empty());  // no controller yet
    scene.events->PointerUp(inside);
    // Set between a release and the next press, so the recorded calls belong to one transition
    // only.
    animator->runtimeAnimatorController = std::make_shared<engine::RuntimeAnimatorController>();
    scene.events->PointerDown(inside);
    // All four triggers are reset before the new one is set, so a trigger left over from an
    // earlier state cannot fire as well.
    EXPECT_EQ(animator->calls(),
              (std::vector<std::string>{"reset:Normal", "reset:Pressed", "reset:Highlighted",
                                        "reset:Disabled", "set:Pressed"}));
}

}  // namespace
