/*
 * Checks how UI graphics turn their state into meshes on a canvas renderer and how layout sizes
 * their rectangles. Changes to size or text only mark a graphic as dirty; the mesh follows when a
 * frame is stepped or the canvases are updated by force, so the tests do one of these before
 * reading vertices. Layout follows the same pattern, with a small controller that feeds a text's
 * preferred width back into its rectangle.
 */
#include "engine/ui/graphic.h"

#include <gtest/gtest.h>

#include "engine/ui/canvas_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::Vector2;
using engine::Vector3;

class GraphicTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
    }
    qmtest::UiScene scene;
};

TEST_F(GraphicTest, MeshIsRebuiltOnceAfterTheLateUpdate) {
    auto* rect = scene.Element("img", Vector2(40, 20));
    auto* img = rect->gameObject()->AddComponent<engine::RawImage>();
    auto* renderer = img->canvasRenderer();
    ASSERT_NE(renderer, nullptr);
    // Adding the component builds nothing yet; the mesh appears during the frame.
    EXPECT_FALSE(renderer->hasMesh());
    StepFrames(1);
    ASSERT_EQ(renderer->vertexCount(), 4);
    // Vertices are relative to the centre of the 40 x 20 rectangle: 0 is the top left corner and 2
    // the bottom right, and the two triangles share that diagonal.
    EXPECT_EQ(renderer->mesh().vertices[0], Vector3(-20, 10, 0));
    EXPECT_EQ(renderer->mesh().vertices[2], Vector3(20, -10, 0));
    EXPECT_EQ(renderer->mesh().triangles, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    rect->SetSizeDelta(Vector2(10, 10));
    // The resize only sets the flag, and the renderer keeps the old mesh until the update below.
    EXPECT_TRUE(img->verticesDirty());
    engine::ForceUpdateCanvases();
    EXPECT_EQ(renderer->mesh().vertices[0], Vector3(-5, 5, 0));
    img->SetEnabled(false);
    EXPECT_FALSE(renderer->hasMesh());
}

TEST_F(GraphicTest, CrossFadeIsRecordedOnTheRenderer) {
    auto* img = scene.Element("img", Vector2(40, 20))->gameObject()->AddComponent<engine::Image>();
    img->CrossFadeColor(engine::Color(1, 0, 0, 0.5f), 0.1f, true, true);
    const auto& fade = img->canvasRenderer()->lastFade();
    EXPECT_EQ(fade.target, engine::Color(1, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(fade.duration, 0.1f);
    EXPECT_TRUE(fade.ignoreTimeScale);
    // No frame has run, yet the colour is already the target: the renderer records the duration
    // but doesn't blend over it.
    EXPECT_EQ(img->canvasRenderer()->GetColor(), engine::Color(1, 0, 0, 0.5f));
}

TEST_F(GraphicTest, TextMeshKeepsFourVerticesPerUnit) {
    auto* rect = scene.Element("label", Vector2(100, 40));
    auto* text = rect->gameObject()->AddComponent<engine::Text>();
    text->SetFontSize(20);
    text->SetText(u"a<b>b</b>");
    engine::ForceUpdateCanvases();
    // Markup counts too: "a", "<b>", "b" and "</b>" are 1 + 3 + 1 + 4 = 9 units, or 36 vertices.
    EXPECT_EQ(text->canvasRenderer()->vertexCount(), 9 * 4);
    EXPECT_EQ(text->canvasRenderer()->mesh().vertices[0], Vector3(-50, 20, 0));
    // Here the tags don't count: two visible characters at 10 each, half the font size of 20.
    EXPECT_FLOAT_EQ(text->preferredWidth(), 20);
    EXPECT_FLOAT_EQ(text->preferredHeight(), 20);
    // The canvas scale factor turns units into pixels and back.
    scene.canvas->scaleFactor = 2;
    EXPECT_FLOAT_EQ(text->preferredWidth(), 20);
    text->SetText(u"");
    engine::ForceUpdateCanvases();
    EXPECT_EQ(text->canvasRenderer()->vertexCount(), 0);
}

// A self controller that sizes its rectangle to its text's preferred size, recording the passes.
class Fitter final : public engine::UIBehaviour, public engine::ILayoutSelfController {
  public:
    explicit Fitter(std::vector<std::string>* log) : log_(log) {}
    // Axis 0 is the width. The preferred width is asked for at call time, so the text or any
    // LayoutElement must be set up before the pass runs.
    void SetLayoutHorizontal() override {
        log_->push_back("h");
        GetComponent<engine::RectTransform>()->SetSizeWithCurrentAnchors(
            0, engine::LayoutUtility::GetPreferredWidth(GetComponent<engine::RectTransform>()));
    }
    void SetLayoutVertical() override { log_->push_back("v"); }

  private:
    std::vector<std::string>* log_;
};

TEST_F(GraphicTest, LayoutRebuildRunsTheFourPasses) {
    std::vector<std::string> log;
    auto* rect = scene.Element("label", Vector2(10, 40));
    auto* text = rect->gameObject()->AddComponent<engine::Text>();
    rect->gameObject()->AddComponent<Fitter>(&log);
    text->SetFontSize(20);
    text->SetText(u"abcd");
    StepFrames(1);
    // One pass per axis, horizontal first, although font size, text and the new component all
    // changed before the frame.
    EXPECT_EQ(log, (std::vector<std::string>{"h", "v"}));
    // Four characters at 10 each, up from the initial width of 10.
    EXPECT_FLOAT_EQ(rect->rect().width, 40);
    auto* le = rect->gameObject()->AddComponent<engine::LayoutElement>();
    le->preferredWidth_ = 70;
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
    // The element's 70 wins over the text's own 40, and the forced rebuild applies it without a
    // frame.
    EXPECT_FLOAT_EQ(rect->rect().width, 70);
}

}  // namespace
