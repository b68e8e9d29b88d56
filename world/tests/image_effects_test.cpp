/*
 * Checks the shader detail controller, the FXAA effect and the radial blur against the engine's
 * recorded state. Components are added to a camera or a plain object, a frame is stepped so that
 * they start, and the results are read from global shader values, material properties or the list
 * of blits. RenderCamera draws a camera's effect chain on demand, so image tests need no further
 * frames. Device capabilities are switched off in some tests to reach the fallback paths.
 */
#include "world/image_effects.h"

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "engine/loop/loop.h"
#include "testing/engine_test.h"

namespace {

// Provides a camera on a 1280x720 screen, the size from which the FXAA vectors below are worked
// out.
class ImageEffectsTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Screen::SetResolution(1280, 720);
        camGo = engine::GameObject::Create("cam");
        cam = camGo->AddComponent<engine::Camera>();
    }
    engine::GameObject* camGo = nullptr;
    engine::Camera* cam = nullptr;
};

// The level itself changes at once, but the global shader limit follows in the next frame: after
// level 3 it still reads 200 and then drops to 100. Level 2 gives 120.
TEST_F(ImageEffectsTest, ShaderDetailFollowsOneFrameLate) {
    auto* lod = engine::GameObject::Create("lod")->AddComponent<QM::ShaderLODController>();
    StepFrames(1);
    EXPECT_EQ(engine::Shader::globalMaximumLOD(), 200);
    lod->SetGlobalLODLevel(3);
    EXPECT_EQ(lod->TileShaderLevel(), 3);
    EXPECT_EQ(engine::Shader::globalMaximumLOD(), 200);
    StepFrames(1);
    EXPECT_EQ(engine::Shader::globalMaximumLOD(), 100);
    // Two calls in one frame both apply the later value.
    lod->SetGlobalLODLevel(1);
    lod->SetGlobalLODLevel(2);
    StepFrames(1);
    EXPECT_EQ(engine::Shader::globalMaximumLOD(), 120);
    lod->SetGlobalLODLevel(4);  // refused
    // A refused level leaves the last accepted one, 2, in place.
    EXPECT_EQ(lod->TileShaderLevel(), 2);
    lod->lodLevel = 90;  // nothing until the next level call
    StepFrames(2);
    EXPECT_EQ(engine::Shader::globalMaximumLOD(), 120);
}

TEST_F(ImageEffectsTest, FXAAFeedsTheFrameVectorsAndCopiesThroughItsMaterial) {
    auto* fxaa = camGo->AddComponent<QM::QMFXAA>();
    fxaa->mat = std::make_shared<engine::Material>("fxaa");
    StepFrames(1);
    engine::RenderCamera(*cam);
    // These are floats on purpose of the divisions below: 1 / w is 0.00078125, where whole numbers
    // would give 0.
    const float w = 1280, h = 720;
    EXPECT_EQ(fxaa->mat->GetVector("fxaaQualityRcpFrame"), engine::Vector4(1 / w, 1 / h, 0, 0));
    EXPECT_EQ(fxaa->mat->GetVector("fxaaConsoleRcpFrameOpt"), engine::Vector4(-0.5f / w, -0.5f / h, 0.5f / w, 0.5f / h));
    EXPECT_EQ(fxaa->mat->GetVector("fxaaConsoleRcpFrameOpt2"), engine::Vector4(-2 / w, -2 / h, 2 / w, 2 / h));
    // Here the signs are reversed against the two vectors above, positive first, and the two
    // halves differ in size, 8 pixels against 4.
    EXPECT_EQ(fxaa->mat->GetVector("fxaaConsole360RcpFrameOpt2"), engine::Vector4(8 / w, 8 / h, -4 / w, -4 / h));
    ASSERT_EQ(engine::Graphics::blits().size(), 1u);
    const auto& b = engine::Graphics::blits()[0];
    EXPECT_EQ(b.material, fxaa->mat);
    EXPECT_EQ(b.destination, nullptr);  // the screen
    EXPECT_EQ(b.source->filterMode, engine::FilterMode::Bilinear);
}

// Lack of image effect support disables the component when it starts. Lack of the ARGBHalf format
// alone does not: CheckSupport still succeeds and merely reports no HDR. The device flag has to be
// restored before the component is enabled again, or the second half would meet the first failure.
TEST_F(ImageEffectsTest, FXAAWithoutDeviceSupportTurnsItselfOff) {
    engine::GraphicsCaps::SetSupportsImageEffects(false);
    auto* fxaa = camGo->AddComponent<QM::QMFXAA>();
    StepFrames(1);
    EXPECT_FALSE(fxaa->enabled());
    EXPECT_FALSE(fxaa->supported());
    engine::GraphicsCaps::SetSupportsImageEffects(true);
    engine::GraphicsCaps::SetRenderTextureFormatSupported(engine::RenderTextureFormat::ARGBHalf, false);
    fxaa->SetEnabled(true);
    EXPECT_TRUE(fxaa->CheckSupport(true));
    EXPECT_FALSE(fxaa->supportsHDR());
    EXPECT_EQ(cam->depthTextureMode, engine::DepthTextureMode::Depth);
}

// Strength after each frame; frames a little longer than a step end one wait each.
std::vector<float> Steps(QM::RadiasBlurEffects* blur, double stepSeconds, int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        // The strength is read after the step, so the first entry already includes the first
        // change of the fade.
        engine::Loop::Step(stepSeconds);
        out.push_back(blur->stepper());
    }
    return out;
}

// Follows the strength through a full fade in and out, where the fade works in ten equal changes
// whatever its duration.
TEST_F(ImageEffectsTest, RadialBlurFadesInTenStepsAndOutToOff) {
    auto* blur = camGo->AddComponent<QM::RadiasBlurEffects>();
    blur->CurMaterial = std::make_shared<engine::Material>("radial");
    StepFrames(1);
    // Three seconds: ten steps of 0.3 s. A float count-down of the remaining time runs an eleventh.
    blur->FadeIn(3, 3);
    EXPECT_TRUE(blur->enabled());
    EXPECT_FLOAT_EQ(blur->stepper(), 0);
    // Steps of 0.31 s each outlast one 0.3 s wait. The strength is 0.3 after the first and 3.0
    // after the tenth; the four extra frames would expose an eleventh change as 3.3.
    auto s = Steps(blur, 0.31, 14);
    EXPECT_NEAR(s[0], 0.3f, 1e-5);
    EXPECT_NEAR(s[9], 3.0f, 1e-5);
    EXPECT_NEAR(s[13], 3.0f, 1e-5);
    engine::RenderCamera(*cam);
    EXPECT_NEAR(blur->CurMaterial->GetFloat("_fSampleStrength"), 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(blur->CurMaterial->GetFloat("_fSampleDist"), 0.5f);

    blur->FadeOut(2);  // -0.3 every 0.2 s, then off
    s = Steps(blur, 0.21, 9);
    EXPECT_NEAR(s[0], 2.7f, 1e-5);
    // Nine of the ten changes have run, leaving about 0.3, so the effect must still be on. The
    // tenth brings it to 0 in the next batch, and the component disables itself within the
    // following two frames.
    EXPECT_TRUE(blur->enabled());
    s = Steps(blur, 0.21, 3);
    EXPECT_NEAR(s[0], 0.0f, 1e-5);
    EXPECT_NEAR(s[2], 0.0f, 1e-5);
    EXPECT_FALSE(blur->enabled());
}

TEST_F(ImageEffectsTest, RadialBlurOfNoTimeAndWithoutSupportPassesThrough) {
    auto* blur = camGo->AddComponent<QM::RadiasBlurEffects>();
    blur->CurMaterial = std::make_shared<engine::Material>("radial");
    StepFrames(1);
    // A fade of zero length leaves the effect enabled with its strength at 0, and must not divide
    // by the duration.
    blur->FadeIn(0, 2);
    StepFrames(3);
    EXPECT_TRUE(blur->enabled());
    EXPECT_FLOAT_EQ(blur->stepper(), 0);
    engine::GraphicsCaps::SetSupportsImageEffects(false);
    blur->SetEnabled(false);
    blur->SetEnabled(true);  // enabled again on a device without effects
    engine::Graphics::ClearBlits();
    engine::RenderCamera(*cam);
    ASSERT_EQ(engine::Graphics::blits().size(), 1u);
    // A material is set, yet the image is copied without it, since the device cannot run the
    // effect.
    EXPECT_EQ(engine::Graphics::blits()[0].material, nullptr);
}

}  // namespace
