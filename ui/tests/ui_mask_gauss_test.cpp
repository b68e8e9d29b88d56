/*
 * Drives the backdrop and scene canvas components through stepped frames and hand-triggered
 * renders, and checks what their "img" child shows. In the first fixture, Backdrop builds a panel
 * whose start finds the camera, enables its effect and subscribes to it; RenderCamera then
 * delivers the frame to grab. The second fixture renders nothing and raises the dynamic resolution
 * event directly. Both record a count before the component starts, of pooled textures or of
 * listeners, so anything not given back shows as a difference from it.
 */
#include "ui/ui_mask_gauss.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::RenderTexture;
using engine::Vector2;

class UIMaskGaussTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        auto* camObj = GameObject::Create("MainCamera");
        camera = camObj->AddComponent<engine::Camera>();
        effect = camObj->AddComponent<QM::RapidBlurEffect>();
        // Off from the beginning, so that a test finding it enabled knows the backdrop's start did
        // it.
        effect->SetEnabled(false);
        // Taken while no backdrop exists, so baseline + 1 later means that exactly one pooled copy
        // is held.
        baseline = RenderTexture::temporariesInUse();
    }
    // A panel backdrop with its child "img"; started by the next frame.
    QM::UIMaskGauss* Backdrop(const std::string& cameraName = "MainCamera") {
        auto* panel = scene.Element("panel", Vector2(400, 300))->gameObject();
        img = scene.Element("img", Vector2(400, 300), Vector2(), panel)->gameObject();
        image = img->AddComponent<engine::RawImage>();
        auto* mask = panel->AddComponent<QM::UIMaskGauss>();
        // The name must be set before the frame step, because Start looks the camera up once and
        // does not try again.
        mask->CameraName = cameraName;
        mask->OnEnableGauss = [this] { ++shown; };
        StepFrames(1);
        return mask;
    }
    qmtest::UiScene scene;
    engine::Camera* camera = nullptr;
    QM::RapidBlurEffect* effect = nullptr;
    GameObject* img = nullptr;
    engine::RawImage* image = nullptr;
    int shown = 0;
    int baseline = 0;
};

struct ResolutionCase {
    const char* name;
    bool active;
    Rect uv;
};
void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << c.name;
}

class UIMaskGaussResolution : public UIMaskGaussTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(UIMaskGaussResolution, OneRenderedFrameShowsTheBackdropOnceAndTurnsTheEffectOff) {
    auto& dr = QM::DynamicResolution::Instance();
    dr.active = GetParam().active;
    // The two scales differ so that swapped axes would fail. They stay set in the inactive case
    // too, where the full rectangle shows that the active flag decides and not the scales.
    dr.widthScale = 0.5f;
    dr.heightScale = 0.75f;
    auto* mask = Backdrop();
    // Start has run but nothing has been rendered yet: the image is hidden and the backdrop is
    // waiting as the effect's one listener.
    EXPECT_FALSE(img->activeSelf());
    EXPECT_TRUE(effect->enabled());
    EXPECT_EQ(effect->onEvent->GetListenerCount(), 1);

    engine::RenderCamera(*camera);
    EXPECT_TRUE(img->activeSelf());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(effect->enabled());
    EXPECT_EQ(effect->onEvent->GetListenerCount(), 0);
    ASSERT_TRUE(mask->renderTexture);
    EXPECT_TRUE(mask->isCreateRt);
    // The copy takes its size from the default rtSize of 1024, not from the camera's frame.
    EXPECT_EQ(mask->renderTexture->width(), 1024);
    EXPECT_EQ(mask->renderTexture->height(), 1024);
    EXPECT_EQ(mask->renderTexture->depth(), 24);  // the camera frame's
    EXPECT_EQ(image->texture(), mask->renderTexture);
    EXPECT_EQ(image->uvRect(), GetParam().uv);
    ASSERT_FALSE(engine::Graphics::blits().empty());
    // The effect's own pass-through blit comes first and the grab's copy follows, so the last blit
    // must be the one into the pooled texture.
    EXPECT_EQ(engine::Graphics::blits().back().destination, mask->renderTexture);

    // Turned on again, the effect passes frames through but nobody grabs any more.
    effect->SetEnabled(true);
    engine::RenderCamera(*camera);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(RenderTexture::temporariesInUse(), baseline + 1);

    // The effect was switched on again above, so this also checks that the call turns it off
    // besides giving the copy back.
    mask->UIMaskDestroy();
    EXPECT_FALSE(mask->renderTexture);
    EXPECT_FALSE(mask->isCreateRt);
    EXPECT_FALSE(effect->enabled());
    EXPECT_EQ(RenderTexture::temporariesInUse(), baseline);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIMaskGaussResolution,
    ::testing::Values(ResolutionCase{"ReducedShowsThePartHoldingTheImage", true, Rect(0, 0, 0.5f, 0.75f)},
                      ResolutionCase{"FullShowsTheWholeTexture", false, Rect(0, 0, 1, 1)}),
    [](const ::testing::TestParamInfo<ResolutionCase>& i) { return std::string(i.param.name); });

TEST_F(UIMaskGaussTest, WithoutTheCameraOrItsEffectTheBackdropStaysHidden) {
    // The lookup fails after the image was hidden, so Start returns without enabling the effect.
    // Rendering with the effect on then has no listener to reach.
    Backdrop("NoSuchCamera");
    EXPECT_FALSE(effect->enabled());
    effect->SetEnabled(true);
    engine::RenderCamera(*camera);
    EXPECT_FALSE(img->activeSelf());
    EXPECT_EQ(shown, 0);

    // This camera exists but carries no effect, which takes the second early return in Start.
    GameObject::Create("BareCamera")->AddComponent<engine::Camera>();
    auto* mask = Backdrop("BareCamera");
    EXPECT_FALSE(mask->effect);
    EXPECT_FALSE(img->activeSelf());
}

TEST_F(UIMaskGaussTest, ADeviceWithoutImageEffectsTurnsTheEffectOffAtItsStart) {
    engine::GraphicsCaps::SetSupportsImageEffects(false);
    // A new component is needed here: the fixture's effect is already disabled and could not show
    // the change. Start reads the device capability, so it has to be set before the frame step.
    auto* other = GameObject::Create("Other")->AddComponent<QM::RapidBlurEffect>();
    StepFrames(1);
    EXPECT_FALSE(other->enabled());
}

TEST_F(UIMaskGaussTest, ABackdropDestroyedBeforeItsFrameStopsListening) {
    auto* mask = Backdrop();
    GameObject::Destroy(mask->gameObject());
    StepFrames(1);
    EXPECT_EQ(effect->onEvent->GetListenerCount(), 0);
    engine::RenderCamera(*camera);  // reaches no destroyed backdrop
    EXPECT_EQ(shown, 0);
}

TEST_F(UIMaskGaussTest, ABackdropDestroyedAfterItsFrameGivesItsCopyBack) {
    auto* mask = Backdrop();
    engine::RenderCamera(*camera);
    // Without a copy held at this point, the final comparison with baseline would pass without
    // proving any release.
    ASSERT_EQ(RenderTexture::temporariesInUse(), baseline + 1);
    GameObject::Destroy(mask->gameObject());
    StepFrames(1);
    EXPECT_EQ(RenderTexture::temporariesInUse(), baseline);
}

class UISceneCanvasTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        // Has to exist before the frame step, since the canvas searches for it by name only in its
        // start.
        uiCamera = GameObject::Create("UICamera")->AddComponent<engine::Camera>();
        canvasObj = scene.Element("scene_canvas", Vector2(1280, 720))->gameObject();
        canvasObj->AddComponent<engine::Canvas>();
        img = scene.Element("img", Vector2(1280, 720), Vector2(), canvasObj)->gameObject();
        image = img->AddComponent<engine::RawImage>();
        sceneCanvas = canvasObj->AddComponent<QM::UISceneCanvas>();
        // Counted after the component is added but before its start runs, so the subscription made
        // there is not included.
        listeners = QM::DynamicResolution::Instance().onRenderTextureChangedEvent.size();
        StepFrames(1);
    }
    qmtest::UiScene scene;
    engine::Camera* uiCamera = nullptr;
    GameObject* canvasObj = nullptr;
    GameObject* img = nullptr;
    engine::RawImage* image = nullptr;
    QM::UISceneCanvas* sceneCanvas = nullptr;
    std::size_t listeners = 0;
};

TEST_F(UISceneCanvasTest, TheImageFollowsTheSceneTextureAndHidesWithoutOne) {
    EXPECT_EQ(canvasObj->GetComponent<engine::Canvas>()->worldCamera(), uiCamera);
    auto& dr = QM::DynamicResolution::Instance();
    auto rt = std::make_shared<RenderTexture>(853, 480, 24);
    dr.EmitRenderTextureChangedEvent(rt);
    EXPECT_TRUE(img->activeSelf());
    EXPECT_EQ(image->texture(), rt);
    // A null texture both hides the image and clears its texture. The event after it shows that
    // the canvas is still subscribed and can come back.
    dr.EmitRenderTextureChangedEvent(nullptr);
    EXPECT_FALSE(img->activeSelf());
    EXPECT_EQ(image->texture(), nullptr);
    dr.EmitRenderTextureChangedEvent(rt);
    EXPECT_TRUE(img->activeSelf());
}

TEST_F(UISceneCanvasTest, ADestroyedCanvasStopsListening) {
    auto& dr = QM::DynamicResolution::Instance();
    EXPECT_EQ(dr.onRenderTextureChangedEvent.size(), listeners + 1);
    // The frame step after this lets the destruction run through OnDestroy, which removes the
    // listener; the count must then be back at its value before the start.
    GameObject::Destroy(canvasObj);
    StepFrames(1);
    EXPECT_EQ(dr.onRenderTextureChangedEvent.size(), listeners);
    dr.EmitRenderTextureChangedEvent(std::make_shared<RenderTexture>(8, 8, 24));  // reaches nothing gone
}

}  // namespace
