/*
 * Covers the lighting and drawing side of the renderer: probe colours, post-processing profiles
 * read from JSON, and what a camera records or can see. The probe tests build harmonics from known
 * lights, store them as global probes, interpolate at a position and evaluate the result in a
 * direction to get a colour that can be compared. The camera tests create renderers on chosen
 * layers, render, and read back the recorded draws. Probes and ambient settings are shared engine
 * state that a loop reset clears, so each test must set what it relies on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/light_probes.h"
#include "engine/render/post_processing.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/ui/canvas.h"
#include "testing/engine_test.h"

namespace {

using engine::Color;
using engine::LightProbes;
using engine::SphericalHarmonicsL2;
using engine::Vector3;

// Alpha is left out of the comparison, so a test that cares about it has to check it separately.
void ExpectColour(const Color& a, const Color& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.r, b.r, eps);
    EXPECT_NEAR(a.g, b.g, eps);
    EXPECT_NEAR(a.b, b.b, eps);
}

class LightProbesTest : public qmtest::EngineTest {};

TEST_F(LightProbesTest, AmbientLightEvaluatesToItsColourEverywhere) {
    SphericalHarmonicsL2 sh;
    sh.AddAmbientLight(Color(0.2f, 0.4f, 0.6f));
    // Ambient light has no direction, so an unnormalised vector and even the zero vector must give
    // the same colour, without a division by the zero length.
    for (const Vector3& d : {Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(3, 4, 0), Vector3(0, 0, 0)})
        ExpectColour(sh.Evaluate(d), Color(0.2f, 0.4f, 0.6f));
}

TEST_F(LightProbesTest, DirectionalLightIsBrightestTowardsItsDirection) {
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3(0, 1, 0), Color(1, 1, 1), 1.0f);
    const Vector3 dirs[3] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}};
    Color out[3];
    sh.Evaluate(dirs, out);
    EXPECT_GT(out[0].r, out[1].r);
    EXPECT_GT(out[0].r, out[2].r);
    EXPECT_EQ(out[0].a, 1.0f);
}

TEST_F(LightProbesTest, InterpolationIsExactOnAProbeBlendsBetweenAndFallsBackToAmbient) {
    engine::RenderSettings::SetAmbientLight(Color(0.5f, 0.5f, 0.5f));
    SphericalHarmonicsL2 out;
    // With no probes set, the ambient colour stands in for them.
    LightProbes::GetInterpolatedProbe(Vector3(7, 0, 0), out);
    ExpectColour(out.Evaluate(Vector3(0, 1, 0)), Color(0.5f, 0.5f, 0.5f));

    SphericalHarmonicsL2 red, blue;
    red.AddAmbientLight(Color(1, 0, 0));
    blue.AddAmbientLight(Color(0, 0, 1));
    LightProbes::SetProbes({{Vector3(0, 0, 0), red}, {Vector3(10, 0, 0), blue}});
    LightProbes::GetInterpolatedProbe(Vector3(0, 0, 0), out);
    // Exact equality, not a tolerance: on a probe its coefficients come back unchanged, where an
    // inverse distance weight would divide by zero.
    EXPECT_EQ(out, red);
    LightProbes::GetInterpolatedProbe(Vector3(5, 0, 0), out);
    ExpectColour(out.Evaluate(Vector3(0, 1, 0)), Color(0.5f, 0, 0.5f));
    // Distances are 2 and 8. A linear blend would give only 0.8 red, so the weight must fall off
    // faster; inverse squares, for example, give (1/4) / (1/4 + 1/64) = 16/17, about 0.94.
    LightProbes::GetInterpolatedProbe(Vector3(2, 0, 0), out);
    EXPECT_GT(out.Evaluate(Vector3(0, 1, 0)).r, 0.9f);
}

// Positions at the far ends of float's range around the probes: the blend stays a blend of the
// probes' colours (no colour that is not a number), nearest probe weighing most.
struct ProbeDistanceCase {
    const char* name;
    Vector3 position;
    Color expected;  // the upward colour
};

class LightProbesDistanceTest : public LightProbesTest, public ::testing::WithParamInterface<ProbeDistanceCase> {};

TEST_P(LightProbesDistanceTest, BlendStaysFinite) {
    SphericalHarmonicsL2 red, blue;
    red.AddAmbientLight(Color(1, 0, 0));
    blue.AddAmbientLight(Color(0, 0, 1));
    // The probes sit at x = 1 and x = 11 rather than at the origin, so the tiny offsets in the
    // cases are measured from a probe whose own coordinate is not zero.
    LightProbes::SetProbes({{Vector3(1, 0, 0), red}, {Vector3(11, 0, 0), blue}});
    SphericalHarmonicsL2 out;
    LightProbes::GetInterpolatedProbe(GetParam().position, out);
    const Color up = out.Evaluate(Vector3(0, 1, 0));
    for (float c : {up.r, up.g, up.b}) ASSERT_TRUE(std::isfinite(c)) << c;
    ExpectColour(up, GetParam().expected, 1e-3f);
}

// Each position breaks plain float inverse squares in its own way. 1e-20 squared is about 1e-40,
// whose reciprocal overflows; 1e-45 squared is zero; 1e20 squared overflows to infinity, leaving
// every weight zero. In the last case even the plain distance, about 4.2e38, is beyond the largest
// float. From far away the 10 units between the probes vanish, so both weigh one half.
INSTANTIATE_TEST_SUITE_P(
    Cases, LightProbesDistanceTest,
    ::testing::Values(ProbeDistanceCase{"WithinATinyDistanceOfAProbe", Vector3(1, 1e-20f, 0), Color(1, 0, 0)},
                      ProbeDistanceCase{"WithinTheLeastFloatOfAProbe", Vector3(1, 1e-45f, 0), Color(1, 0, 0)},
                      ProbeDistanceCase{"FarFromEveryProbe", Vector3(0, 1e20f, 0), Color(0.5f, 0, 0.5f)},
                      ProbeDistanceCase{"AtTheEndOfFloat", Vector3(0, 3e38f, -3e38f), Color(0.5f, 0, 0.5f)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LightProbesTest, WorldResetForgetsProbesAndAmbientSettings) {
    // Flat differs from the Skybox default, so the check after the reset cannot pass by accident.
    engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Flat);
    LightProbes::SetProbes({{Vector3(), SphericalHarmonicsL2()}});
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    EXPECT_TRUE(LightProbes::probes().empty());
    EXPECT_EQ(engine::RenderSettings::ambientMode(), engine::AmbientMode::Skybox);
}

TEST(PostProcessingProfileTest, JsonFormKeepsDefaultsAndRejectsBadValues) {
    std::string error;
    // The doubled braces matter: nlohmann reads a list of pairs that start with a string as an
    // object, while a single pair would become a two-element array.
    auto p = engine::ProfileFromJson({{"bloom", {{"enabled", true}}}, {"depthOfField", {{"kernelSize", 3}}}},
                                     &error);
    ASSERT_TRUE(p) << error;
    EXPECT_TRUE(p->bloom.enabled);
    EXPECT_FALSE(p->vignette.enabled);
    EXPECT_EQ(p->depthOfField.settings.kernelSize, engine::DepthOfFieldModel::KernelSize::VeryLarge);
    // Kernel sizes are given by number and 3 is accepted as VeryLarge, while 4 is out of range and
    // fails the whole profile rather than being clamped.
    EXPECT_FALSE(engine::ProfileFromJson({{"depthOfField", {{"kernelSize", 4}}}}, &error));
    EXPECT_FALSE(engine::ProfileFromJson({{"bloom", {{"enabled", "yes"}}}}, &error));
    EXPECT_FALSE(error.empty());
    // The root must be an object; an empty array is refused too and not read as a profile of
    // defaults.
    EXPECT_FALSE(engine::ProfileFromJson(nlohmann::json::array(), &error));
}

class CameraRenderTest : public qmtest::EngineTest {
  protected:
    static engine::GameObject* Drawable(const char* name, int layer) {
        auto* go = engine::GameObject::Create(name);
        go->SetLayer(layer);
        // The material takes the object's name and a known shader, so a recorded draw can be
        // traced back to both.
        go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(
            std::make_shared<engine::Material>(name, "k7/scene"));
        return go;
    }
};

TEST_F(CameraRenderTest, RenderRecordsTheObjectsOfItsLayersAfterThePreRenderCallbacks) {
    auto* cam = engine::GameObject::Create("cam")->AddComponent<engine::Camera>();
    // Only layers 3 and 5 pass. "four" drops out by its layer and "five" by its disabled renderer,
    // which leaves two draws in creation order.
    cam->cullingMask = (1 << 3) | (1 << 5);
    Drawable("three", 3);
    Drawable("four", 4);
    engine::GameObject* five = Drawable("five", 5);
    five->GetComponent<engine::MeshRenderer>()->SetEnabled(false);
    Drawable("five_on", 5);
    int callbacks = 0;
    engine::Canvas::willRenderCanvases().push_back([&] { ++callbacks; });
    cam->Render();
    EXPECT_EQ(callbacks, 1);
    ASSERT_EQ(cam->lastRender().size(), 2u);
    EXPECT_EQ(cam->lastRender()[0].object->name(), "three");
    EXPECT_EQ(cam->lastRender()[1].object->name(), "five_on");
    EXPECT_EQ(cam->lastRender()[1].layer, 5);
    EXPECT_EQ(cam->lastRender()[0].shader, "k7/scene");

    cam->SetReplacementShader(engine::Shader::Find("depth"), "");
    cam->Render();
    // The second render replaces the recorded list, and the replacement shader shows up there
    // instead of the material's own.
    EXPECT_EQ(cam->lastRender()[0].shader, "depth");
    EXPECT_EQ(cam->renderCount(), 2);
    cam->ResetReplacementShader();
    EXPECT_EQ(cam->replacementShader(), nullptr);
}

TEST_F(CameraRenderTest, TargetTextureSetsThePixelSizeAndVisibilityNeedsACameraThatSeesIt) {
    auto* go = engine::GameObject::Create("cam");
    go->transform()->SetPosition(Vector3(0, 0, -10));
    auto* cam = go->AddComponent<engine::Camera>();
    cam->targetTexture = std::make_shared<engine::Texture>("rt", 256, 128);
    EXPECT_EQ(cam->targetWidth(), 256);
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
    engine::GameObject* seen = Drawable("seen", 0);
    engine::GameObject* behind = Drawable("behind", 0);
    behind->transform()->SetPosition(Vector3(0, 0, -20));
    engine::GameObject* masked = Drawable("masked", 7);
    // Clears only bit 7. "masked" stands at the same place as "seen", so the layer alone hides it,
    // while "behind" is on a visible layer but 10 units behind the camera.
    cam->cullingMask = ~(1 << 7);
    EXPECT_TRUE(engine::Camera::IsVisibleToAnyCamera(*seen->GetComponent<engine::Renderer>()));
    EXPECT_FALSE(engine::Camera::IsVisibleToAnyCamera(*behind->GetComponent<engine::Renderer>()));
    EXPECT_FALSE(engine::Camera::IsVisibleToAnyCamera(*masked->GetComponent<engine::Renderer>()));
}

}  // namespace
