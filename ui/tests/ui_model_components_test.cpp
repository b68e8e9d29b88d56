/*
 * Checks that a controller on a model keeps a named light pointing opposite to the model's facing,
 * and that it looks for this light only under the model's first child. Each test builds a small
 * hierarchy, steps a frame so the controller can act, and reads the light's forward direction.
 */
#include "ui/ui_model_components.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "testing/engine_test.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using qmtest::ExpectNear;

class UIPlayerControllerTest : public qmtest::EngineTest {
  protected:
    GameObject* Child(GameObject* parent, const char* name) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
};

TEST_F(UIPlayerControllerTest, TheLastLightUnderTheFirstChildFollowsTheModelsBack) {
    auto* model = GameObject::Create("model");
    auto* body = Child(model, "body");
    Child(body, "mainplayerLight");
    auto* light = Child(body, "mainplayerLight");
    // A differently named child comes last, so taking simply the last child would fail.
    Child(body, "other");
    auto* ctl = model->AddComponent<QM::UIPlayerController>();
    // A yaw of 90 degrees turns forward from (0, 0, 1) to (1, 0, 0), so the model's back is (-1,
    // 0, 0).
    model->transform()->SetEulerAngles(Vector3(0, 90, 0));
    StepFrames(1);
    ASSERT_EQ(ctl->theLight, light);
    EXPECT_EQ(ctl->refPoint, model->transform());
    ExpectNear(light->transform()->forward(), Vector3(-1, 0, 0));

    // The body turning on its own does not change where the light points.
    body->transform()->SetEulerAngles(Vector3(0, 45, 0));
    StepFrames(1);
    ExpectNear(light->transform()->forward(), Vector3(-1, 0, 0));
}

TEST_F(UIPlayerControllerTest, WithoutALightUnderTheFirstChildNothingMoves) {
    auto* model = GameObject::Create("model");
    Child(model, "body");
    auto* second = Child(model, "second");
    // Under the second child the light is not picked up and keeps its unrotated forward of (0, 0,
    // 1).
    auto* light = Child(second, "mainplayerLight");
    auto* ctl = model->AddComponent<QM::UIPlayerController>();
    auto* bare = GameObject::Create("bare")->AddComponent<QM::UIPlayerController>();
    StepFrames(1);
    EXPECT_FALSE(ctl->theLight);
    EXPECT_FALSE(bare->theLight);
    ExpectNear(light->transform()->forward(), Vector3(0, 0, 1));
}

}  // namespace
