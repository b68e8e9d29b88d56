/*
 * Checks how the interface adapts to the screen: the root canvas size in design units, the
 * scaler's factor for its modes, the components that fit or inset a rectangle, and the root's
 * pointer reports. The screen and the design size are static state shared by the tests, so the
 * fixture sets the design size before a test and puts the screen back after it. Scalers read their
 * settings and the screen when they are enabled, so tests set the resolution or dpi first,
 * configure the scaler on an inactive object and then activate it. The fitting components are
 * driven either by a stepped frame or by a direct call.
 */
#include "ui/screen_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/app/application.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"

namespace {

using engine::Screen;
using engine::Vector2;
using engine::Vector3;
using QM::CanvasScaler;
using QM::ScreenAutoFitBase;
using QM::ScreenAutoFitByType;
using QM::ScreenAutoFitType;

class ScreenFitTest : public qmtest::EngineTest {
  protected:
    // The design size is static and outlives a test, so it is written anew for each one. Its
    // aspect, 1334 / 750 = 1.7787, is the threshold that decides between matching width and
    // matching height.
    void SetUp() override {
        EngineTest::SetUp();
        CanvasScaler::designWidth = 1334;
        CanvasScaler::designHeight = 750;
    }
    // The screen goes back to 1280 x 720 at 96 dpi, so that a resolution or a dpi of 0 set by one
    // test does not leak into the next.
    void TearDown() override {
        Screen::SetResolution(1280, 720);
        Screen::SetDpi(96);
        EngineTest::TearDown();
    }
    // A root canvas with a scaler in the given mode, added while the object is inactive so the
    // settings are in place before the scaler's first enabling.
    CanvasScaler* Scaler(CanvasScaler::ScaleMode mode, Vector2 reference = Vector2(1334, 750)) {
        auto* go = engine::GameObject::Create("UIRoot");
        go->SetActive(false);
        canvas = go->AddComponent<engine::Canvas>();
        auto* s = go->AddComponent<CanvasScaler>();
        s->SetUiScaleMode(mode);
        s->SetReferenceResolution(reference);
        go->SetActive(true);
        return s;
    }
    // Filled by Scaler or by a test that builds its own root; null until then.
    engine::Canvas* canvas = nullptr;
};

struct ScreenCase {
    const char* name;
    int width, height;
    // The first two are the root canvas size in design units. The last is the scaler's match
    // value: 0 follows the width, 1 the height.
    float rootW, rootH, match;
};

// The parameter interface is mixed in beside the shared fixture, which has no parameter of its
// own.
class RootCanvasSizeTest : public ScreenFitTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(RootCanvasSizeTest, SizeInDesignUnitsAndMatchFollowTheScreen) {
    const ScreenCase& c = GetParam();
    Screen::SetResolution(c.width, c.height);
    // The size is asked for before any canvas exists, so it has to come from the screen and the
    // design size alone. Full HD shows how close the choice can be: 1920 / 1080 = 1.7778 is just
    // under the design's 1.7787, so the width stays 1334 and the height is derived.
    EXPECT_EQ(ScreenAutoFitBase::GetRootCanvasSize(), Vector2(c.rootW, c.rootH));
    CanvasScaler* s = Scaler(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(s->matchWidthOrHeight(), c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RootCanvasSizeTest,
    ::testing::Values(ScreenCase{"Design", 1334, 750, 1334, 750, 0},
                      // 1080 x 1334 / 1920 = 750.375, cut to 750.
                      ScreenCase{"FullHd", 1920, 1080, 1334, 750, 0},
                      // 768 x 1334 / 1024 = 1000.5, cut to 1000.
                      ScreenCase{"FourByThree", 1024, 768, 1334, 1000, 0},
                      // 2340 x (750 / 1080) is 1624.9999 in single precision: 1624, not 1625.
                      ScreenCase{"WidePhone", 2340, 1080, 1624, 750, 1},
                      // Exactly the design's aspect counts as not wider: width matched.
                      ScreenCase{"DoubleDesign", 2668, 1500, 1334, 750, 0}),
    [](const ::testing::TestParamInfo<ScreenCase>& i) { return std::string(i.param.name); });

TEST_F(ScreenFitTest, SingleFloatProductIsCutNotRounded) {
    // The value a double-precision product would round to 1625.
    const float ratio = 750.0f / 1080.0f;
    // This first check pins the arithmetic on which the next one relies: the single-precision
    // product must fall below 1625 for the cut to give 1624.
    EXPECT_LT(2340.0f * ratio, 1625.0f);
    Screen::SetResolution(2340, 1080);
    EXPECT_EQ(ScreenAutoFitBase::GetRootCanvasSize().x, 1624.0f);
}

struct MatchCase {
    const char* name;
    int width, height;
    CanvasScaler::ScreenMatchMode mode;
    // Expected factor for a reference resolution of 800 x 600, not for the design size.
    float scale;
};

class ScaleWithScreenSizeTest : public ScreenFitTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(ScaleWithScreenSizeTest, ScaleFactorByMatchMode) {
    const MatchCase& c = GetParam();
    Screen::SetResolution(c.width, c.height);
    // The root is built by hand because the match mode, too, must be set before activation, and
    // Scaler activates the object before it returns. For 2340 x 1080 the two ratios are 2340 / 800
    // = 2.925 and 1080 / 600 = 1.8. Expand takes the smaller and Shrink the larger, while an
    // unknown mode yields 0.
    auto* go = engine::GameObject::Create("UIRoot");
    go->SetActive(false);
    canvas = go->AddComponent<engine::Canvas>();
    auto* s = go->AddComponent<CanvasScaler>();
    s->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    s->SetReferenceResolution(Vector2(800, 600));
    s->SetScreenMatchMode(c.mode);
    go->SetActive(true);
    EXPECT_NEAR(canvas->scaleFactor, c.scale, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ScaleWithScreenSizeTest,
    ::testing::Values(
        // Not wider than the design: match 0, the width ratio alone.
        MatchCase{"MatchWidth", 1024, 768, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 1024.0f / 800.0f},
        // Wider: match 1, the height ratio alone.
        MatchCase{"MatchHeight", 2340, 1080, CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 1080.0f / 600.0f},
        MatchCase{"Expand", 2340, 1080, CanvasScaler::ScreenMatchMode::Expand, 1080.0f / 600.0f},
        MatchCase{"Shrink", 2340, 1080, CanvasScaler::ScreenMatchMode::Shrink, 2340.0f / 800.0f},
        MatchCase{"UnknownMode", 2340, 1080, static_cast<CanvasScaler::ScreenMatchMode>(7), 0.0f}),
    [](const ::testing::TestParamInfo<MatchCase>& i) { return std::string(i.param.name); });

TEST_F(ScreenFitTest, PhysicalSizeFallsBackToDefaultDpi) {
    // A dpi of 0 stands for a screen that reports none. The scaler then uses 96, and in points
    // that gives 96 / 72 = 1.333.
    Screen::SetDpi(0);
    CanvasScaler* s = Scaler(CanvasScaler::ScaleMode::ConstantPhysicalSize);
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 96.0f / 72.0f);
    // Points: 72 units per inch over the sprite dpi of 96.
    EXPECT_FLOAT_EQ(canvas->referencePixelsPerUnit, 100.0f * 72.0f / 96.0f);
    (void)s;
}

TEST_F(ScreenFitTest, ComputedAtEnablingOnlyAndRestoredWhenDisabled) {
    Screen::SetResolution(1024, 768);
    CanvasScaler* s = Scaler(CanvasScaler::ScaleMode::ScaleWithScreenSize, Vector2(800, 600));
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 1.28f);
    // A new screen size changes nothing while the scaler stays enabled.
    Screen::SetResolution(1600, 1200);
    StepFrames(2);
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 1.28f);
    // Disabling puts the canvas back to a factor of 1 and 100 pixels per unit. Enabling again
    // reads the current screen: 1600 / 800 = 2, where the first enabling had 1024 / 800 = 1.28.
    s->SetEnabled(false);
    EXPECT_EQ(canvas->scaleFactor, 1.0f);
    EXPECT_EQ(canvas->referencePixelsPerUnit, 100.0f);
    s->SetEnabled(true);
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 2.0f);
}

TEST_F(ScreenFitTest, ConstantPixelSizeAndWorldCanvas) {
    auto* go = engine::GameObject::Create("UIRoot");
    go->SetActive(false);
    canvas = go->AddComponent<engine::Canvas>();
    auto* s = go->AddComponent<CanvasScaler>();
    // No scale mode is set, so the default applies, and it passes this factor straight to the
    // canvas.
    s->SetScaleFactor(1.5f);
    s->SetDynamicPixelsPerUnit(3.0f);
    go->SetActive(true);
    EXPECT_EQ(canvas->scaleFactor, 1.5f);
    s->SetEnabled(false);
    // The render mode is switched while the scaler is off, because the scaler looks at it on
    // enabling. A world-space canvas then takes the dynamic pixels per unit, 3, in place of the
    // factor 1.5.
    canvas->renderMode = engine::RenderMode::WorldSpace;
    s->SetEnabled(true);
    EXPECT_EQ(canvas->scaleFactor, 3.0f);
}

TEST_F(ScreenFitTest, NestedCanvasIsNotScaled) {
    auto scene = qmtest::UiScene::Create();
    auto* inner = scene.Element("inner", Vector2(10, 10));
    // Adding the components while inactive lets the factor of 4 be in place at the first enabling.
    // The canvas still keeps 1, since it sits below the scene's own canvas and is not a root.
    inner->gameObject()->SetActive(false);
    auto* c = inner->gameObject()->AddComponent<engine::Canvas>();
    auto* s = inner->gameObject()->AddComponent<CanvasScaler>();
    s->SetScaleFactor(4.0f);
    inner->gameObject()->SetActive(true);
    EXPECT_EQ(c->scaleFactor, 1.0f);
}

struct FitCase {
    const char* name;
    ScreenAutoFitType type;
    Vector2 own;
    float scale;    // expected uniform scale (1 when the size changes instead)
    Vector2 size;   // expected size delta
};

class AutoFitByTypeTest : public ScreenFitTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(AutoFitByTypeTest, FitsOnStartThenReportsCompletion) {
    const FitCase& c = GetParam();
    Screen::SetResolution(2340, 1080);  // root canvas (1624, 750)
    auto scene = qmtest::UiScene::Create();
    auto* rect = scene.Element("bg", c.own);
    auto* fit = rect->gameObject()->AddComponent<ScreenAutoFitByType>();
    // The type and the callback are set after the component is added but before the first frame,
    // in which the fit runs. Setting them after StepFrames would be too late for both.
    fit->fitType = c.type;
    int completed = 0;
    fit->AutoFitCompleted = [&] { ++completed; };
    StepFrames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_NEAR(rect->transform()->localScale().x, c.scale, 1e-4f);
    // The depth axis is scaled along with the other two, so the scale stays uniform. The size
    // cases leave it at 1 and change the size delta instead.
    EXPECT_EQ(rect->transform()->localScale().x, rect->transform()->localScale().z);
    EXPECT_EQ(rect->transform()->localScale().y, rect->transform()->localScale().z);
    EXPECT_EQ(rect->sizeDelta(), c.size);
}

INSTANTIATE_TEST_SUITE_P(
    Types, AutoFitByTypeTest,
    ::testing::Values(
        FitCase{"Width", ScreenAutoFitType::AUTO_FIT_WIDTH, Vector2(812, 500), 2.0f, Vector2(812, 500)},
        FitCase{"Height", ScreenAutoFitType::AUTO_FIT_HEIGHT, Vector2(812, 500), 1.5f, Vector2(812, 500)},
        // 1624 / 1334 = 1.2174: covers the root canvas.
        FitCase{"Expand", ScreenAutoFitType::AUTO_FIT_EXPAND, Vector2(1334, 750), 1624.0f / 1334.0f,
                Vector2(1334, 750)},
        FitCase{"Shrink", ScreenAutoFitType::AUTO_FIT_SHRINK, Vector2(1334, 750), 1.0f, Vector2(1334, 750)},
        FitCase{"Size", ScreenAutoFitType::AUTO_FIT_SIZE, Vector2(10, 20), 1.0f, Vector2(1624, 750)},
        FitCase{"SizeWidthOnly", ScreenAutoFitType::AUTO_FIT_SIZE_W, Vector2(10, 20), 1.0f, Vector2(1624, 20)},
        FitCase{"UnknownType", static_cast<ScreenAutoFitType>(9), Vector2(10, 20), 1.0f, Vector2(10, 20)}),
    [](const ::testing::TestParamInfo<FitCase>& i) { return std::string(i.param.name); });

TEST_F(ScreenFitTest, ZeroSizeRectangleSkipsTheScalingFit) {
    Screen::SetResolution(2340, 1080);
    auto scene = qmtest::UiScene::Create();
    qmtest::LogCapture log;
    for (auto type : {ScreenAutoFitType::AUTO_FIT_WIDTH, ScreenAutoFitType::AUTO_FIT_HEIGHT,
                      ScreenAutoFitType::AUTO_FIT_EXPAND, ScreenAutoFitType::AUTO_FIT_SHRINK}) {
        auto* rect = scene.Element("flat", Vector2(0, 0));
        auto* fit = rect->gameObject()->AddComponent<ScreenAutoFitByType>();
        fit->fitType = type;
        // The fit is called directly, so no frame is needed. A size of 0 would make the ratio a
        // division by zero; the component logs a warning that names the object and leaves the
        // scale at one.
        fit->StartFit();
        const Vector3 s = rect->transform()->localScale();
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
        EXPECT_EQ(s, Vector3::one());
    }
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[ScreenAutoFitByType] flat has no size to fit"));
    // A rectangle with only a width still scales by its width.
    auto* wide = scene.Element("wide", Vector2(812, 0));
    // The width fit needs just the width: 1624 / 812 = 2, applied to all three axes although the
    // height is 0.
    auto* fit = wide->gameObject()->AddComponent<ScreenAutoFitByType>();
    fit->fitType = ScreenAutoFitType::AUTO_FIT_WIDTH;
    fit->StartFit();
    EXPECT_EQ(wide->transform()->localScale(), Vector3(2, 2, 2));
}

TEST_F(ScreenFitTest, BorderInsetsOnlyAStretchedRectangle) {
    auto scene = qmtest::UiScene::Create();
    auto* fixed = scene.Element("fixed", Vector2(100, 50), Vector2(10, 20));
    auto* b1 = fixed->gameObject()->AddComponent<QM::ScreenAutoFitBorder>();
    // Equal anchors mean a fixed size, so the insets are ignored and both size and position stay
    // as they were.
    b1->AutoFitByDeviceName("any", 30, -40);
    EXPECT_EQ(fixed->sizeDelta(), Vector2(100, 50));
    EXPECT_EQ(fixed->anchoredPosition(), Vector2(10, 20));

    auto* bar = scene.Element("bar", Vector2(0, 50), Vector2(0, 20));
    bar->SetAnchorMin(Vector2(0, 0.5f));
    bar->SetAnchorMax(Vector2(1, 0.5f));
    auto* b2 = bar->gameObject()->AddComponent<QM::ScreenAutoFitBorder>();
    // The second inset is negative because it is an offset from the right anchor. The vertical
    // offsets are cleared as well, so the bar loses its height of 50 and its shift of 20.
    b2->AutoFitByDeviceName("iPhone X", 30, -40);
    EXPECT_EQ(bar->offsetMin(), Vector2(30, 0));
    EXPECT_EQ(bar->offsetMax(), Vector2(-40, 0));
    // 1280 wide parent: 1280 - 30 - 40 wide, no height beyond the anchors' span.
    EXPECT_EQ(bar->rect().size(), Vector2(1210, 0));
}

TEST_F(ScreenFitTest, RootReportsThePointerWhileHeld) {
    auto scene = qmtest::UiScene::Create();
    auto* root = scene.canvasObject->AddComponent<QM::UIRoot>();
    std::vector<Vector3> seen;
    root->onTouchedEvent->AddListener([&](Vector3 p) { seen.push_back(p); });
    StepFrames(1);
    // Without a press nothing is reported, even though a frame has passed.
    EXPECT_TRUE(seen.empty());
    scene.events->PointerDown(Vector2(5, 6));
    StepFrames(1);
    scene.events->PointerMove(Vector2(7, 8));
    StepFrames(1);
    scene.events->PointerUp(Vector2(9, 9));
    StepFrames(1);
    // Each frame with the pointer down gives one report of its current position, with a depth of
    // 0. The release comes before the last frame, so (9, 9) does not appear.
    EXPECT_EQ(seen, (std::vector<Vector3>{Vector3(5, 6, 0), Vector3(7, 8, 0)}));
}

}  // namespace
