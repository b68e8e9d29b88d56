/*
 * Checks the two label components, one drawn through a canvas and one placed in the scene without
 * it. Setters only mark a label as changed; its mesh is built when a frame is stepped or
 * ForceMeshUpdate is called, so the tests do one of these before they read vertices or colours.
 * Further tests cover loading labels from a JSON template, cloning them, and tweens that run on a
 * label's colour.
 */
#include "engine/ui/text_kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/template.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_renderer.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"

namespace {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

class TextKitTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Registered before any test body runs, because the template test names the components by
        // their type strings.
        engine::RegisterTextKitComponents();
        scene = qmtest::UiScene::Create();
    }
    // Puts a label on a new element of the scene; the default size gives the 200 x 40 rectangle
    // that the vertex checks count on.
    engine::InterfaceText* Label(Vector2 size = Vector2(200, 40)) {
        return scene.Element("label", size)->gameObject()->AddComponent<engine::InterfaceText>();
    }
    qmtest::UiScene scene;
};

TEST_F(TextKitTest, InterfaceLabelRebuildsAfterTheLateUpdateAndHandsItsMeshToTheCanvas) {
    auto* text = Label();
    text->SetFontSize(20);  // the built-in font: 10 px advance at size 20
    text->SetText(u"ab");
    EXPECT_TRUE(text->verticesDirty());
    // Setting the text builds nothing by itself, so until the frame runs the mesh is still empty.
    EXPECT_EQ(text->mesh().vertices.size(), 0u);
    StepFrames(1);
    ASSERT_EQ(text->mesh().vertices.size(), 8u);
    EXPECT_EQ(text->characterCount(), 2);
    EXPECT_EQ(text->lineCount(), 1);
    EXPECT_EQ(text->canvasRenderer()->vertexCount(), 8);
    // Upper left of a 200 x 40 rectangle around its centre; the second glyph one advance on.
    EXPECT_FLOAT_EQ(text->mesh().vertices[0].x, -100.0f);
    EXPECT_FLOAT_EQ(text->mesh().vertices[4].x - text->mesh().vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(text->preferredWidth(), 20.0f);
    // A canvas scale of 2 lays out twice the pixels in the same rectangle units.
    scene.canvas->scaleFactor = 2.0f;
    text->ForceMeshUpdate();
    EXPECT_FLOAT_EQ(text->mesh().vertices[4].x - text->mesh().vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(text->preferredWidth(), 20.0f);
}

TEST_F(TextKitTest, GradientCornersTintEachCharacterTimesTheLabelColour) {
    auto* text = Label();
    text->SetText(u"ab");
    text->SetColor(Color(1, 0.5f, 1, 1));
    // The corners are given as top left, top right, bottom left, bottom right, while the mesh goes
    // round the glyph and puts bottom right before bottom left. The third colour therefore shows
    // at vertex 3 and the fourth at vertex 2.
    auto gradient = std::make_shared<engine::TextColorGradient>(Color(1, 1, 1, 1), Color(0, 1, 0, 1),
                                                                Color(0, 0, 1, 1), Color(1, 1, 1, 0.5f));
    text->SetColorGradientPreset(gradient);
    text->ForceMeshUpdate();
    // Off: the asset alone changes nothing.
    EXPECT_EQ(text->mesh().colors[1], Color(1, 0.5f, 1, 1));
    text->SetEnableVertexGradient(true);
    text->ForceMeshUpdate();
    const auto& c = text->mesh().colors;
    ASSERT_EQ(c.size(), 8u);
    // Both glyphs carry the full set of corner colours: the gradient repeats for each character
    // and does not stretch over the label. Each value is a product with the label colour, such as
    // (0, 1, 0) x (1, 0.5, 1) = (0, 0.5, 0).
    for (std::size_t glyph : {0u, 4u}) {
        EXPECT_EQ(c[glyph + 0], Color(1, 0.5f, 1, 1)) << "top left";
        EXPECT_EQ(c[glyph + 1], Color(0, 0.5f, 0, 1)) << "top right";
        EXPECT_EQ(c[glyph + 2], Color(1, 0.5f, 1, 0.5f)) << "bottom right";
        EXPECT_EQ(c[glyph + 3], Color(0, 0, 1, 1)) << "bottom left";
    }
    // A changed asset shows once it is assigned again.
    gradient->topLeft = Color(0, 0, 0, 1);
    // Assigning the same pointer again has to count as a change, since the label is not told of
    // edits inside the asset.
    text->SetColorGradientPreset(gradient);
    StepFrames(1);
    EXPECT_EQ(text->mesh().colors[0], Color(0, 0, 0, 1));
}

TEST_F(TextKitTest, SceneLabelLaysOutInLocalUnitsWithoutACanvas) {
    auto* go = engine::GameObject::Create("sign");
    auto* text = go->AddComponent<engine::SceneText>();
    // Adding a scene label must not bring in a canvas renderer.
    EXPECT_EQ(go->GetComponent<engine::CanvasRenderer>(), nullptr);
    text->SetAreaSize(Vector2(100, 10));
    text->SetFontSize(20);
    text->SetAlignment(engine::TextAnchor::UpperCenter);
    text->SetText(u"hi");
    StepFrames(1);
    ASSERT_EQ(text->mesh().vertices.size(), 8u);
    // Centred in a 100-unit area: two 10-unit glyphs from -10 to 10.
    EXPECT_FLOAT_EQ(text->mesh().vertices[0].x, -10.0f);
    // Vertex 5 is the top right corner of the second glyph, the right end of the text.
    EXPECT_FLOAT_EQ(text->mesh().vertices[5].x, 10.0f);
    EXPECT_FALSE(text->Raycast(Vector2(), nullptr));
    EXPECT_FALSE(text->SetFontSize(0.5f));
    // NaN compares false with every number, so a simple "too small" check would let it through. A
    // refused size returns false and leaves the earlier 20 in place.
    EXPECT_FALSE(text->SetFontSize(std::nanf("")));
    EXPECT_FLOAT_EQ(text->fontSize(), 20.0f);
}

TEST_F(TextKitTest, TemplatesAndClonesCarryTheLabelSettings) {
    engine::GameObject* root = engine::InstantiateFromText(R"({
        "name": "sign", "components": [ { "type": "SceneText", "fields": {
            "text": "h\u00e9", "fontSize": 24, "alignment": 4, "color": [1, 0, 0, 1],
            "areaSize": {"x": 30, "y": 6} } } ] })");
    ASSERT_NE(root, nullptr);
    auto* text = root->GetComponent<engine::SceneText>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), u"h\u00e9");
    EXPECT_FLOAT_EQ(text->fontSize(), 24.0f);
    EXPECT_EQ(text->alignment(), engine::TextAnchor::MiddleCenter);
    EXPECT_EQ(text->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(text->areaSize(), Vector2(30, 6));
    // The clone is made from the live object, so it has to carry over the values the template set.
    engine::GameObject* copy = engine::Instantiate(root);
    ASSERT_NE(copy, nullptr);
    auto* cloned = copy->GetComponent<engine::SceneText>();
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->text(), u"h\u00e9");
    EXPECT_FLOAT_EQ(cloned->fontSize(), 24.0f);
    EXPECT_EQ(cloned->areaSize(), Vector2(30, 6));
    // A bad field is refused with an error and leaves the default.
    qmtest::LogCapture log;
    engine::GameObject* bad = engine::InstantiateFromText(
        R"({"name": "bad", "components": [{"type": "InterfaceText", "fields": {"alignment": 42, "fontSize": 0}}]})");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->GetComponent<engine::InterfaceText>()->alignment(), engine::TextAnchor::UpperLeft);
    EXPECT_FLOAT_EQ(bad->GetComponent<engine::InterfaceText>()->fontSize(), 36.0f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "value not accepted")) << testing::PrintToString(log.Messages());
    // Two fields are bad, so at least two messages are expected. One refused field must not stop
    // the other from being checked, nor the object from being created.
    EXPECT_GE(log.Messages().size(), 2u) << testing::PrintToString(log.Messages());
}

TEST_F(TextKitTest, ColourTweensReachTheirEndAndStopWithTheLabel) {
    auto* text = Label();
    text->SetColor(Color(1, 1, 1, 1));
    // The short fade has to finish within the frames stepped below, while the one-second tint is
    // cut off after its first frame.
    auto fade = engine::DOFade(text, 0.0f, 0.1f);
    fade->SetEase(engine::Ease::Linear);
    auto* other = engine::GameObject::Create("other")->AddComponent<engine::SceneText>();
    auto tint = engine::DOColor(other, Color(0, 0, 0, 1), 1.0f);
    // A null target gives no tween at all, so callers have to check the result before using it.
    EXPECT_EQ(engine::DOColor(nullptr, Color(), 1.0f), nullptr);
    StepFrames(1);
    engine::Object::Destroy(other);  // the component only: its object and transform stay
    StepFrames(10);
    EXPECT_TRUE(fade->IsComplete());
    // Only the alpha has moved; the fade leaves the other channels alone.
    EXPECT_EQ(text->color(), Color(1, 1, 1, 0));
    EXPECT_FALSE(tint->IsActive()) << "a tween of a destroyed label ends";
    // Ending with its target is not the same as completing: the tween is inactive but never
    // reached its end value.
    EXPECT_FALSE(tint->IsComplete());
}

}  // namespace
