/*
 * Checks fades, tints, visibility changes and anchored moves by what they write to one object's
 * canvas group, image, material, renderer and rectangle. Actions are driven either by hand,
 * through SetActor, Start and StepTimer in that order, or through the actor's AttachAction, which
 * starts them at once. Relative actions and fade-outs work from the state they find, so each check
 * sets that state before the start. A missing rectangle or renderer raises ActionError, while a
 * tint without an image just runs out.
 */
#include "actions/appearance_actions.h"

#include <gtest/gtest.h>

#include "action_test_util.h"
#include "actions/transform_actions.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace {

using namespace olvex;
using engine::Vector3;
using engine::Vector4;

// An interface element: rectangle, image and (added by the actor) interaction group.
class InterfaceActorTest : public qmtest::EngineTest {
  protected:
    // The canvas group is not added here: alpha() reads it without a null check and so relies on
    // the actor having added it.
    void SetUp() override {
        EngineTest::SetUp();
        object = engine::GameObject::Create("element");
        rect = object->AddComponent<engine::RectTransform>();
        image = object->AddComponent<engine::Image>();
        renderer = object->AddComponent<engine::Renderer>();
        actor = object->AddComponent<Actor>();
    }
    // Steps an action by hand and stops early once it ends; the cap on steps keeps a run that does
    // not end from hanging the test. The returned reference is good only while the caller's
    // pointer lives, so for an action made inside the call it is gone after that statement.
    template <class T>
    T& Run(const std::shared_ptr<T>& a, float dt, int steps) {
        a->SetActor(actor);
        a->Start();
        for (int i = 0; i < steps && a->running(); ++i) a->StepTimer(dt);
        return *a;
    }
    float alpha() { return object->GetComponent<engine::CanvasGroup>()->alpha(); }
    void ExpectColor(const engine::Color& c, const Vector4& v) {
        EXPECT_NEAR(c.r, v.x, 1e-5f);
        EXPECT_NEAR(c.g, v.y, 1e-5f);
        EXPECT_NEAR(c.b, v.z, 1e-5f);
        EXPECT_NEAR(c.a, v.w, 1e-5f);
    }

    engine::GameObject* object = nullptr;
    engine::RectTransform* rect = nullptr;
    engine::Image* image = nullptr;
    engine::Renderer* renderer = nullptr;
    Actor* actor = nullptr;
};

TEST_F(InterfaceActorTest, AFreshActorHasAnInteractionGroupAtFullAlpha) {
    EXPECT_NE(object->GetComponent<engine::CanvasGroup>(), nullptr);
    EXPECT_FLOAT_EQ(actor->GetAlpha(), 1.0f);
}

TEST_F(InterfaceActorTest, FadesFollowTheirTable) {
    auto in = std::make_shared<ActionFadeIn>(1.0f);
    in->SetActor(actor);
    in->Start();
    // Start alone sets alpha to 0, before any time has passed.
    EXPECT_FLOAT_EQ(alpha(), 0.0f);
    in->StepTimer(0.5f);
    EXPECT_FLOAT_EQ(alpha(), 0.5f);
    // This is 1.25 s into a 1 s fade: the ratio is held at 1, so alpha does not overshoot.
    in->StepTimer(0.75f);
    EXPECT_FLOAT_EQ(alpha(), 1.0f);

    // A fade-out scales down from the alpha it finds, not from 1: halfway from 0.4 is 0.2.
    actor->SetAlpha(0.4f);
    auto out = std::make_shared<ActionFadeOut>(1.0f);
    out->SetActor(actor);
    out->Start();
    out->StepTimer(0.5f);
    EXPECT_NEAR(alpha(), 0.2f, 1e-6f);

    actor->SetAlpha(1.0f);
    // The last argument asks for three runs, each taking 0.5 from where the one before ended: 1,
    // 0.5, 0, -0.5.
    Run(std::make_shared<ActionFadeBy>(-0.5f, 1.0f, MoveMethod::Linear, 0.0f, 3.0f), 1.25f, 10);
    EXPECT_FLOAT_EQ(alpha(), -0.5f);  // handed to the group unclamped

    actor->SetAlpha(1.0f);
    // The second run starts at the target already reached, so it changes nothing.
    Run(std::make_shared<ActionFadeTo>(0.3f, 1.0f, MoveMethod::Linear, 0.0f, 2.0f), 0.5f, 10);
    EXPECT_FLOAT_EQ(alpha(), 0.3f);
    EXPECT_STREQ(in->Reverse()->ClassName(), "ActionFadeOut");
    EXPECT_STREQ(out->Reverse()->ClassName(), "ActionFadeIn");
    EXPECT_THROW(std::make_shared<ActionFadeTo>(0.5f, 1.0f)->Reverse(), ActionError);
}

TEST_F(InterfaceActorTest, TintsWorkOnTheImageColour) {
    image->SetColor(engine::Color(1, 1, 1, 1));
    auto red = std::make_shared<ActionTintTo>(Vector4(1, 0, 0, 1), 1.0f);
    red->SetActor(actor);
    red->Start();
    red->StepTimer(0.5f);
    ExpectColor(image->color(), Vector4(1, 0.5f, 0.5f, 1));

    image->SetColor(engine::Color(1, 1, 1, 1));
    Run(std::make_shared<ActionTintTo>(Vector3(0, 1, 0), 1.0f), 0.6f, 5);
    ExpectColor(image->color(), Vector4(0, 1, 0, 0));  // the three-component form fades out

    image->SetColor(engine::Color(0.5f, 0.5f, 0.5f, 0.5f));
    // The offset has no alpha part, so alpha stays at 0.5 while red goes from 0.5 to 0.75.
    Run(std::make_shared<ActionTintBy>(Vector3(0.25f, 0, 0), 1.0f), 0.6f, 5);
    ExpectColor(image->color(), Vector4(0.75f, 0.5f, 0.5f, 0.5f));
}

TEST_F(InterfaceActorTest, RendererActionsSetTintAndVisibility) {
    // This action takes components from 0 to 255, unlike the 0 to 1 of the tints above: 128 / 255
    // is about 0.50196.
    auto tint = std::make_shared<ActionSetTint>(Vector4(255, 128, 0, 255));
    actor->AttachAction(tint);
    ExpectColor(renderer->material()->color(), Vector4(1, 0.5019608f, 0, 1));
    // Changed in between, so that the next check passes only if the clone applies the tint itself.
    renderer->material()->SetColor(engine::Color(0, 0, 0, 1));
    actor->AttachAction(tint->Clone());
    ExpectColor(renderer->material()->color(), Vector4(1, 0.5019608f, 0, 1));

    auto toggle = std::make_shared<ActionToggleVisibility>();
    actor->AttachAction(toggle);
    actor->AttachAction(toggle->Clone());
    EXPECT_TRUE(renderer->enabled());
    actor->AttachAction(std::make_shared<ActionHide>());
    EXPECT_FALSE(renderer->enabled());
    actor->AttachAction(std::make_shared<ActionHide>()->Reverse());
    EXPECT_TRUE(renderer->enabled());
}

TEST_F(InterfaceActorTest, RendererActionsWithoutARendererRaise) {
    auto* plain = engine::GameObject::Create("plain")->AddComponent<Actor>();
    EXPECT_THROW(plain->AttachAction(std::make_shared<ActionShow>()), ActionError);
    EXPECT_THROW(plain->AttachAction(std::make_shared<ActionSetTint>(Vector4(1, 1, 1, 1))), ActionError);
    // Tints without an image element do nothing.
    auto tint = std::make_shared<ActionTintTo>(Vector4(1, 0, 0, 1), 1.0f);
    plain->AttachAction(tint);
    // Attaching has already started the tint, so one step past its 1 s ends it.
    tint->StepTimer(2.0f);
    EXPECT_FALSE(tint->running());
}

TEST_F(InterfaceActorTest, AnchoredMovesToAndBy) {
    rect->SetAnchoredPosition(engine::Vector2(0, 0));
    auto to = std::make_shared<ActionMoveTo>(engine::Vector2(100, 50), 1.0f, MoveMethod::Linear, 0.0f, 2.0f);
    to->SetActor(actor);
    to->Start();
    to->StepTimer(0.5f);
    EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(50, 25));
    for (int i = 0; i < 10 && to->running(); ++i) to->StepTimer(0.5f);
    EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(100, 50));  // the second run stays put

    // Each of the three runs adds to the position it finds: 100 + 3 * 10 = 130.
    Run(std::make_shared<ActionMoveBy>(engine::Vector2(10, 0), 1.0f, MoveMethod::Linear, 0.0f, 3.0f), 0.6f,
        20);
    EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(130, 50));

    auto* plain = engine::GameObject::Create("plain")->AddComponent<Actor>();
    EXPECT_THROW(plain->AttachAction(std::make_shared<ActionMoveTo>(Vector3(1, 1, 0), 1.0f)), ActionError);
}

// A move whose rectangle goes away while it runs reports it at its next step, under its own
// class name.
TEST_F(InterfaceActorTest, AnchoredMoveLosingItsRectangleRaisesUnderItsName) {
    auto by = std::make_shared<ActionMoveBy>(engine::Vector2(10, 0), 1.0f);
    by->SetActor(actor);
    by->Start();
    by->StepTimer(0.25f);
    // Only the component goes; the object and its actor stay, so the move can still be stepped.
    // The fixture's rect pointer must not be used after this.
    engine::Object::DestroyImmediate(rect);
    try {
        by->StepTimer(0.25f);
        ADD_FAILURE() << "no error";
    } catch (const ActionError& e) {
        EXPECT_STREQ(e.what(), "ActionMoveBy: the actor's object is not an interface element");
    }
}

}  // namespace
