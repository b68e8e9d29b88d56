/*
 * Checks the rain effects: the lightning light, the camera image effect, the dome and the
 * logarithm helper. The image effect is tested at two levels, through RenderCamera with the
 * recorded blits and through StepImage, which advances the clock and the drops without a camera.
 * The lightning and the dome publish global shader values that are read back after stepping
 * frames. RainFX's random sources are static and shared by its instances, so a test that replaces
 * them has to put them back.
 */
#include "world/rain.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/shader.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "world/image_effects.h"

namespace {

using engine::Shader;
using engine::Vector4;
using QM::RainFX;
using QM::RainLighting;

// A logarithm base and whether the result should be undefined.
struct LogCase {
    const char* name;
    double base;
    bool nan;
};
class LogBaseTest : public ::testing::TestWithParam<LogCase> {};
// The value is e, so the plain quotient is 1 / ln(base). Base 0 would give -0 and base 1 infinity,
// so both need explicit handling to yield NaN. Base 0.5 is valid and gives about -1.44.
TEST_P(LogBaseTest, UndefinedBasesGiveNotANumber) {
    const double v = QM::LogBase(std::exp(1.0), GetParam().base);
    EXPECT_EQ(std::isnan(v), GetParam().nan) << v;
}
INSTANTIATE_TEST_SUITE_P(Bases, LogBaseTest,
                         ::testing::Values(LogCase{"Negative", -0.5, true}, LogCase{"Zero", 0.0, true},
                                           LogCase{"One", 1.0, true}, LogCase{"Half", 0.5, false},
                                           LogCase{"E", std::exp(1.0), false}),
                         [](const auto& info) { return std::string(info.param.name); });

class RainLightingTest : public qmtest::EngineTest {};

// For the first 88 frames nothing changes, then six frames in a row each add 0.5, taking the light
// from 1.0 to 4.0 before it returns to 1.0. The expected value is never reset, so a second flash
// within the 100 frames would fail as well.
TEST_F(RainLightingTest, FirstFlashAtThirtyFramesPerSecond) {
    auto* go = engine::GameObject::Create("MainLight");
    auto* light = go->AddComponent<engine::Light>();
    light->intensity = 1.0f;
    go->AddComponent<RainLighting>();
    std::vector<int> flashFrames;
    float expected = 1.0f;
    for (int frame = 1; frame <= 100; ++frame) {
        StepFrames(1);
        if (light->intensity > 1.0f) {
            flashFrames.push_back(frame);
            expected += 0.5f;
            EXPECT_FLOAT_EQ(light->intensity, expected) << "frame " << frame;
            EXPECT_GT(Shader::GetGlobalFloat("_LightingIntensity"), 3.0f);
        } else {
            EXPECT_EQ(light->intensity, 1.0f) << "frame " << frame;
            EXPECT_EQ(Shader::GetGlobalFloat("_LightingIntensity"), 1.0f);
        }
        // The glow is at full strength in the first frame of the flash.
        if (frame == 89) {
            EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_EffectStrength"), 1.0f);
        }
    }
    EXPECT_EQ(flashFrames, (std::vector<int>{89, 90, 91, 92, 93, 94}));
    StepFrames(30);
    EXPECT_EQ(Shader::GetGlobalFloat("_EffectStrength"), 0.0f) << "the glow fades over one second";
}

// A camera with a started rain effect and an empty blit list.
class RainFXTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Screen::SetResolution(1280, 720);
        camGo = engine::GameObject::Create("MainCamera");
        cam = camGo->AddComponent<engine::Camera>();
        fx = camGo->AddComponent<RainFX>();
        StepFrames(1);  // starts: shader found by name
        // The shader is looked up when the component starts, so the frame above must come first. A
        // missing shader ends the setup, since the tests rest on it.
        ASSERT_TRUE(fx->SCShader);
        EXPECT_EQ(fx->SCShader->name(), "k7/k7_rain_fx");
        engine::Graphics::ClearBlits();
    }
    engine::GameObject* camGo = nullptr;
    engine::Camera* cam = nullptr;
    RainFX* fx = nullptr;
};

// The first half draws straight to the screen, and the second adds another effect and a render
// target to check how images are handed along the chain.
TEST_F(RainFXTest, CameraImageIsDrawnThroughTheRainMaterial) {
    engine::RenderCamera(*cam);
    ASSERT_EQ(engine::Graphics::blits().size(), 1u);
    const engine::BlitRecord& b = engine::Graphics::blits()[0];
    ASSERT_NE(fx->material(), nullptr);
    EXPECT_EQ(b.material.get(), fx->material());
    EXPECT_EQ(b.destination, nullptr) << "the screen";
    ASSERT_NE(b.source, nullptr);
    EXPECT_EQ(b.source->width(), 1280);
    EXPECT_EQ(fx->material()->GetVector("_ScreenResolution"), Vector4(1280, 720, 0, 0));
    // The clock starts at 1 and moves when an image is drawn, so the frame stepped in the setup
    // has not advanced it.
    EXPECT_FLOAT_EQ(fx->timeX(), 1.0f + static_cast<float>(kFrame)) << "one frame step per image";
    EXPECT_FLOAT_EQ(fx->material()->GetFloat("_Speed"), 8.0f);
    EXPECT_FLOAT_EQ(fx->coords()[3].z, 0.5f);

    // Ahead of another effect of the chain, on a camera with its own target: the rain writes
    // the next effect's source at the target's size, and that effect writes the target.
    auto target = std::make_shared<engine::RenderTexture>(256, 128, 24);
    cam->targetTexture = target;
    camGo->AddComponent<QM::RadiasBlurEffects>();  // no material: copies its source on
    StepFrames(1);
    engine::Graphics::ClearBlits();
    engine::RenderCamera(*cam);
    const auto& blits = engine::Graphics::blits();
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].material.get(), fx->material());
    ASSERT_NE(blits[0].destination, nullptr);
    // The rain must write an intermediate texture, not the target, because the next effect still
    // has to read its output.
    EXPECT_NE(blits[0].destination, target);
    EXPECT_EQ(blits[0].destination->width(), 256);
    EXPECT_EQ(blits[1].source, blits[0].destination);
    EXPECT_EQ(blits[1].destination, target);
    EXPECT_EQ(fx->material()->GetVector("_ScreenResolution"), Vector4(256, 128, 0, 0));
    // The intermediate texture has been given back once the camera is done.
    EXPECT_EQ(engine::RenderTexture::temporariesInUse(), 0);
}

// Losing the shader must neither lose the image nor move the clock: one plain copy goes to the
// screen.
TEST_F(RainFXTest, WithoutAShaderTheImageIsCopiedUnchanged) {
    fx->SCShader.reset();
    const float before = fx->timeX();
    engine::RenderCamera(*cam);
    ASSERT_EQ(engine::Graphics::blits().size(), 1u);
    EXPECT_EQ(engine::Graphics::blits()[0].material, nullptr);
    EXPECT_EQ(engine::Graphics::blits()[0].destination, nullptr);
    EXPECT_EQ(fx->timeX(), before) << "no effect state moves";
}

TEST_F(RainFXTest, DeviceWithoutImageEffectsTurnsTheRainOffAndPassesTheImage) {
    // Support is withdrawn before the second component is added, so its own start meets the
    // missing capability. The fixture's effect started earlier and plays no part here.
    engine::GraphicsCaps::SetSupportsImageEffects(false);
    qmtest::LogCapture log;
    auto* go = engine::GameObject::Create("camera2");
    auto* cam2 = go->AddComponent<engine::Camera>();
    auto* off = go->AddComponent<RainFX>();
    StepFrames(1);
    EXPECT_FALSE(off->enabled());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[RainFX] the device cannot run image effects"));
    engine::RenderCamera(*cam2);
    EXPECT_TRUE(engine::Graphics::blits().empty()) << "no rain pass runs";
    // The weather switch enables it again: the image still reaches the screen, unchanged.
    off->SetEnabled(true);
    engine::RenderCamera(*cam2);
    ASSERT_EQ(engine::Graphics::blits().size(), 1u);
    EXPECT_EQ(engine::Graphics::blits()[0].material, nullptr);
    // Enabling the component by hand does not create a material, because the device still cannot
    // run the effect.
    EXPECT_EQ(off->material(), nullptr);
}

// 99.99 + 0.02 passes 100, and the clock restarts at exactly 0 and not at the remaining 0.01.
// StepImage takes the size it is given, so the resolution vector holds 640 by 360 and not the
// screen's size.
TEST_F(RainFXTest, RunningTimeWrapsToZeroPastOneHundred) {
    fx->SetTimeX(99.99f);
    StepFrames(1, 0.02);
    ASSERT_TRUE(fx->StepImage(640, 360));
    EXPECT_EQ(fx->timeX(), 0.0f);
    EXPECT_EQ(fx->material()->GetFloat("_TimeX"), 0.0f);
    EXPECT_EQ(fx->material()->GetVector("_ScreenResolution"), Vector4(640, 360, 0, 0));
    EXPECT_EQ(fx->material()->GetFloat("_Value"), fx->Fade);
}

// Each image adds 0.5 to a drop's clock, its z value. The first drop goes from 253.5 to 254.0 and
// survives, then to 254.5 and is reborn, so the limit is strictly above 254. The second drop goes
// from 127.0 to 127.5 and shows how the curve value reaches the material.
TEST_F(RainFXTest, DropsAreRebornPastTheirClockAndTheCurveIsCutToAWholeNumber) {
    const auto keepFloat = RainFX::randomFloat;
    const auto keepInt = RainFX::randomInt;
    // Fixed results make the rebirth predictable: the float source returns its lower bound and the
    // integer source its highest value, n - 1.
    RainFX::randomFloat = [](float lo, float) { return lo; };
    RainFX::randomInt = [](int n) { return n - 1; };
    fx->SetCoord(0, Vector4(0.5f, 0.5f, 253.5f, 1));
    fx->SetCoord(1, Vector4(0.5f, 0.5f, 127.0f, 1));
    fx->StepImage(8, 8);
    EXPECT_EQ(fx->coords()[0], Vector4(0.5f, 0.5f, 254.0f, 1)) << "254 is not yet reborn";
    // The curve value must lie strictly between 79 and 80, or the check for the cut value of 79
    // would prove nothing.
    const float curve = RainFX::DropCurve().Evaluate(127.5f);
    ASSERT_LT(curve, 80.0f);
    ASSERT_GT(curve, 79.0f);
    // Drops are counted from 0 but the material's names start at 1, so drop 1 is "Coord2".
    EXPECT_EQ(fx->material()->GetVector("Coord2").z, 79.0f);
    fx->StepImage(8, 8);
    EXPECT_EQ(fx->coords()[0], Vector4(0.0f, 0.2f, 0.0f, 2)) << "254.5 is reborn";
    EXPECT_EQ(fx->material()->GetVector("Coord1"), Vector4(0.0f, 0.2f, 0.0f, 2));
    // These are static members, so without this the fixed sources would carry over into later
    // tests.
    RainFX::randomFloat = keepFloat;
    RainFX::randomInt = keepInt;
}

// Disabling gives the material up at once, and after enabling again the next StepImage has one.
// The new one may be allocated at the old address, so comparing the two pointers would show
// nothing.
TEST_F(RainFXTest, MaterialGoesWithTheDisableAndComesBackOnUse) {
    fx->StepImage(8, 8);
    auto* first = fx->material();
    ASSERT_NE(first, nullptr);
    fx->SetEnabled(false);
    EXPECT_EQ(fx->material(), nullptr);
    fx->SetEnabled(true);
    fx->StepImage(8, 8);
    EXPECT_NE(fx->material(), nullptr);
}

// The parent is turned by 45 degrees, so the dome must reach no rotation in world space; clearing
// just its local rotation would leave it at 45. Its clock, in y, grows by speed times frame time:
// three frames at speed 2 give 6 * kFrame.
TEST_F(RainFXTest, DomeTurnsBackToNoRotationAndPublishesItsClock) {
    auto* parent = engine::GameObject::Create("sky");
    parent->transform()->SetEulerAngles(engine::Vector3(0, 45, 0));
    auto* dome = engine::GameObject::Create("dome");
    dome->transform()->SetParent(parent->transform());
    auto* c = dome->AddComponent<QM::RainDomeController>();
    c->mSpeed = 2.0f;
    StepFrames(3);
    const Vector4 p = Shader::GetGlobalVector("_RainParam");
    EXPECT_NEAR(p.y, 3 * 2 * kFrame, 1e-5);
    EXPECT_FLOAT_EQ(p.z, 0.65f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_LT(engine::Quaternion::Angle(dome->transform()->rotation(), engine::Quaternion::identity()),
              1e-3f);
}

}  // namespace
