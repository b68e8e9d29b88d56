/*
 * Drives the static SceneSettingManager on a loaded test scene and reads the outcome from shader
 * globals, the children of the settings object and the camera's components. A weather is a
 * template copy placed under the settings object; a change either swaps the copy at once or keeps
 * old and new side by side while a blend advances frame by frame. SetSceneSetting hands over the
 * camera that a later ChangeWeather works on, so that order matters. The tests go from writing one
 * weather through placing, blending and rain to the post-processing switches.
 */
#include "world/scene_setting_manager.h"

#include <cmath>

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/template.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/post_processing.h"
#include "engine/render/shader.h"
#include "testing/log_capture.h"
#include "world/rain.h"
#include "world/shadow_map_camera.h"
#include "world/tests/weather_fixture.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::LoadSceneMode;
using engine::Shader;
using engine::Vector4;
using QM::SceneSettingManager;
using QM::Weather;

// Each test starts in a freshly loaded town scene whose settings object has no weather under it
// yet, so child counts in the tests are counts of placed weathers.
class SceneSettingTest : public qmtest::WeatherSceneTest {
  protected:
    void SetUp() override {
        WeatherSceneTest::SetUp();
        LoadNow(qmtest::kWeatherTown, LoadSceneMode::Single);
        camera = GameObject::Find("MainCamera");
        settings = GameObject::Find("SceneSettings");
        // gtest skips the test body after a fatal failure in SetUp, so the tests can use both
        // pointers without checking them.
        ASSERT_TRUE(camera && settings);
    }
    // Looked up anew on each call, because the settings object belongs to whichever scene is
    // active.
    static engine::Transform* SettingsT() {
        return SceneSettingManager::GetCurrentSceneSetting()->transform();
    }
    static GameObject* Light(GameObject* weather) {
        return SceneSettingManager::GetMainLightInChildren(weather);
    }
    // The w of _FogInfo is the fog density divided by 100. Weather 6003 writes 1.0 here and 6001 a
    // smaller value, so the tests use it to tell how far a change has come.
    static float FogW() { return Shader::GetGlobalVector("_FogInfo").w; }

    GameObject* camera = nullptr;
    GameObject* settings = nullptr;
};

// ---- writing a weather ----

struct BlendCase {
    const char* name;
    // The share of the target: 0 gives the source and 1 the target.
    float p;
    // In order: start distance as it is, opacity / 1000, height / 1000 and density / 100.
    Vector4 fogInfo;
    // The alpha is not taken from the fog colours, which both have 1: it carries the blended red
    // of EntireColor.
    Color fogColor;
};

class SetWeatherTest : public SceneSettingTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(SetWeatherTest, BlendsEveryValueChannelByChannelWithTheFogScaling) {
    const BlendCase& c = GetParam();
    auto* go = GameObject::Create("records");
    Weather* from = go->AddComponent<Weather>();
    Weather* to = go->AddComponent<Weather>();
    from->StartDistance = 10;
    from->FogOpacity = 30;
    from->FogHeight = -1;
    from->FogDensity = 0;
    from->FogColor = Color(0, 0, 0, 1);
    from->EntireColor = Color(0, 1, 0, 1);
    from->Rain = 0;
    to->StartDistance = 20;
    to->FogOpacity = 50;
    to->FogHeight = -2;
    to->FogDensity = 100;
    to->FogColor = Color(1, 0.5f, 0, 1);
    to->EntireColor = Color(1, 1, 0, 1);
    to->Rain = 1;
    SceneSettingManager::SetWeather(to, c.p, from);
    const Vector4 info = Shader::GetGlobalVector("_FogInfo");
    // The tolerances follow the size of the values: y and z are hundredths or thousandths, so they
    // need a tighter bound than the start distance.
    EXPECT_NEAR(info.x, c.fogInfo.x, 1e-5f);
    EXPECT_NEAR(info.y, c.fogInfo.y, 1e-7f);
    EXPECT_NEAR(info.z, c.fogInfo.z, 1e-7f);
    EXPECT_NEAR(info.w, c.fogInfo.w, 1e-6f);
    const Color fog = Shader::GetGlobalColor("_FogColor");
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(fog[i], c.fogColor[i], 1e-6f) << i;
    // Rain goes from 0 in the source to 1 in the target, so the blended value equals the share
    // itself.
    EXPECT_NEAR(Shader::GetGlobalVector("_EnvInfo").x, c.p, 1e-6f);
    EXPECT_EQ(Shader::GetGlobalFloat("_LightingIntensity"), 1.0f);
    EXPECT_EQ(to->FogColor.a, 1.0f) << "a blend leaves the record as it is";
}

// Quarter, worked out: 10 + 0.25 * 10 = 12.5 for the distance, (30 + 0.25 * 20) / 1000 = 0.035 for
// the opacity, (-1 - 0.25) / 1000 = -0.00125 for the height and 25 / 100 = 0.25 for the density.
INSTANTIATE_TEST_SUITE_P(
    Table, SetWeatherTest,
    ::testing::Values(BlendCase{"Start", 0.0f, {10, 0.03f, -0.001f, 0.0f}, {0, 0, 0, 0}},
                      BlendCase{
                          "Quarter", 0.25f, {12.5f, 0.035f, -0.00125f, 0.25f}, {0.25f, 0.125f, 0, 0.25f}},
                      BlendCase{"End", 1.0f, {20, 0.05f, -0.002f, 1.0f}, {1, 0.5f, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a source the record itself is changed: red, green and blue of EntireColor go into the
// alphas of the first, second and third fog colour, and the colours are then written with them. A
// caller that needs the old alphas has to keep them first.
TEST_F(SceneSettingTest, UnblendedWriteStoresTheOverallColourInTheRecordsFogAlphas) {
    Weather* w = GameObject::Create("w")->AddComponent<Weather>();
    w->EntireColor = Color(0.1f, 0.2f, 0.3f, 0.9f);
    SceneSettingManager::SetWeather(w, 0.25f, nullptr);
    EXPECT_FLOAT_EQ(w->FogColor.a, 0.1f);
    EXPECT_FLOAT_EQ(w->FogColor2.a, 0.2f);
    EXPECT_FLOAT_EQ(w->FogColor3.a, 0.3f);
    EXPECT_EQ(Shader::GetGlobalColor("_FogColor3"), w->FogColor3);
    // 0.007 is the 0.7 density of a new record divided by 100.
    EXPECT_FLOAT_EQ(FogW(), 0.007f) << "the percentage is ignored without a source";
    EXPECT_TRUE(Shader::GetGlobalTexture("_K7_CUBE_MAP")) << "no cube map of its own: the scene's default";
}

struct RainyCase {
    const char* id;
    bool rainy;
};
// The check works on the id text alone, so it needs no scene and uses the plain gtest base.
class RainyIdTest : public ::testing::TestWithParam<RainyCase> {};
TEST_P(RainyIdTest, IdsEndingInZeroThreeAreRainy) {
    EXPECT_EQ(SceneSettingManager::IsRainy(GetParam().id), GetParam().rainy);
}
// "3" is too short to end in 03, "1030" has 03 in the middle and "100130" ends in 30. By the same
// rule 6003 is rainy and 6001 is not, which the rain tests below rely on.
INSTANTIATE_TEST_SUITE_P(Ids, RainyIdTest,
                         ::testing::Values(RainyCase{"100103", true}, RainyCase{"103", true},
                                           RainyCase{"3", false}, RainyCase{"1030", false},
                                           RainyCase{"100130", false}),
                         [](const auto& info) { return std::string("Id") + info.param.id; });

// ---- placing and blending ----

TEST_F(SceneSettingTest, CurrentWeatherIsNoneBeforeAnyAndNewFromTheFrameOfTheChange) {
    EXPECT_EQ(SceneSettingManager::GetWeatherXid(), 0);
    EXPECT_FALSE(SceneSettingManager::GetCurrentWeather());
    EXPECT_EQ(SceneSettingManager::GetCurrentWeatherGameObject(), nullptr);
    GameObject* loaded = nullptr;
    SceneSettingManager::onWeatherLoad = [&](GameObject* go) { loaded = go; };
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    // 0.3 comes from the town's ShadowParam; without an enabled one the value would be 0.5.
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("GShadowBlend"), 0.3f);
    SceneSettingManager::ChangeWeather(6003, 2);
    EXPECT_EQ(SceneSettingManager::GetWeatherXid(), 6003);
    // No frame has been stepped since the change, so the callback must have run inside
    // ChangeWeather.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "6003_rain");
    EXPECT_EQ(SceneSettingManager::GetCurrentWeatherGameObject(), loaded);
    // The new weather already counts as current while the blend from the old one is still running.
    EXPECT_TRUE(SceneSettingManager::blending());
}

TEST_F(SceneSettingTest, CurrentWeatherReadsAsNoneOnceItsSceneIsGone) {
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    ASSERT_EQ(SceneSettingManager::GetWeatherXid(), 6001);
    // A single load unloads the town and the placed weather with it. Nobody tells the manager, so
    // it has to notice by itself that its record is gone.
    LoadNow(qmtest::kWeatherField, LoadSceneMode::Single);
    EXPECT_EQ(SceneSettingManager::GetWeatherXid(), 0);
    EXPECT_FALSE(SceneSettingManager::GetCurrentWeather()) << "a checked handle, never a dangling record";
    EXPECT_EQ(SceneSettingManager::GetCurrentWeatherGameObject(), nullptr);
}

TEST_F(SceneSettingTest, ZeroChangeTimeReplacesTheWeatherAtOnce) {
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    SceneSettingManager::ChangeWeather(6003, 0);
    EXPECT_FALSE(SceneSettingManager::blending());
    // Checked without stepping a frame: the old copy has to leave the settings object within the
    // call, not at the end of the frame.
    ASSERT_EQ(SettingsT()->childCount(), 1);
    EXPECT_EQ(SettingsT()->GetChild(0)->gameObject()->name(), "6003_rain");
    EXPECT_FLOAT_EQ(FogW(), 1.0f);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_VirtualLitIntensity"), 0.6f);
}

// A change time that names no blend replaces the weather at once and writes it: none of them may
// leave the globals of the earlier weather behind.
struct ChangeTimeCase {
    const char* name;
    float changeTime;
};
class NoBlendChangeTimeTest : public SceneSettingTest, public ::testing::WithParamInterface<ChangeTimeCase> {};

TEST_P(NoBlendChangeTimeTest, WritesTheNewWeatherAtOnce) {
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    // Makes sure that 6001 does not write 1.0 itself, as the check after the change would then
    // prove nothing.
    ASSERT_NE(FogW(), 1.0f);
    SceneSettingManager::ChangeWeather(6003, GetParam().changeTime);
    EXPECT_FALSE(SceneSettingManager::blending());
    EXPECT_FLOAT_EQ(FogW(), 1.0f);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_VirtualLitIntensity"), 0.6f);
    // Two more frames would show a blend that had been started after all, by a second child or by
    // a changed name.
    StepFrames(2);
    ASSERT_EQ(SettingsT()->childCount(), 1);
    EXPECT_EQ(SettingsT()->GetChild(0)->gameObject()->name(), "6003_rain");
}
// NaN makes each ordered comparison false, so a test for "zero or less" would let it through as a
// blend time, and a blend share computed from it would be NaN as well. Both signs are tried.
INSTANTIATE_TEST_SUITE_P(Cases, NoBlendChangeTimeTest,
                         ::testing::Values(ChangeTimeCase{"Zero", 0.0f}, ChangeTimeCase{"Negative", -2.0f},
                                           ChangeTimeCase{"NotANumber", std::numeric_limits<float>::quiet_NaN()},
                                           ChangeTimeCase{"NegativeNotANumber",
                                                          -std::numeric_limits<float>::quiet_NaN()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneSettingTest, BlendStepsOncePerFrameFromTheStartFrameAndReachesOneAtTheLastStep) {
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    SceneSettingManager::ChangeWeather(6003, 2);
    // The first sample is the value written inside ChangeWeather, before any frame has passed.
    std::vector<float> ps{FogW()};
    // During a blend child 0 is the source and child 1 the target; later tests rely on this order
    // as well.
    ASSERT_EQ(SettingsT()->childCount(), 2);
    EXPECT_FALSE(SettingsT()->GetChild(0)->gameObject()->activeSelf()) << "the source is hidden";
    // The limit of 100 samples ends the loop if the blend never does.
    while (SceneSettingManager::blending() && ps.size() < 100) {
        StepFrames(1);
        ps.push_back(FogW());
    }
    // At 30 frames a second, a blend of 2 s grows by 1/60 per step: 60 steps, the first of them
    // inside the call, plus the closing frame give 61 samples. The bounds leave one sample either
    // way for rounding.
    ASSERT_GE(ps.size(), 60u);
    EXPECT_LE(ps.size(), 62u);
    EXPECT_NEAR(ps.front(), static_cast<float>(kFrame) / 2.0f, 1e-4f) << "first step inside the call";
    // The frame after the step that reaches 1 ends the routine without writing.
    for (std::size_t i = 1; i + 1 < ps.size(); ++i) EXPECT_GT(ps[i], ps[i - 1]) << i;
    // An exact compare: the last step has to land on 1, neither just short of it nor beyond.
    EXPECT_EQ(ps[ps.size() - 2], 1.0f);
    EXPECT_EQ(ps.back(), 1.0f);
    EXPECT_EQ(SettingsT()->childCount(), 1) << "the source goes when the blend ends";
    GameObject* light = Light(SettingsT()->GetChild(0)->gameObject());
    // The blend changes the intensity of the target's light on the way, so it has to end at the 2
    // that the template gives.
    EXPECT_FLOAT_EQ(light->GetComponent<engine::Light>()->intensity, 2.0f);
}

TEST_F(SceneSettingTest, SecondChangeDuringABlendBlendsFromTheFirstTarget) {
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    SceneSettingManager::ChangeWeather(6003, 2);
    GameObject* firstTarget = SettingsT()->GetChild(1)->gameObject();
    StepFrames(10);
    SceneSettingManager::ChangeWeather(6001, 2);
    ASSERT_EQ(SettingsT()->childCount(), 2);
    // The first source is gone; the former target has moved from place 1 to place 0 and is hidden,
    // as it now serves as the source of the second blend.
    EXPECT_EQ(SettingsT()->GetChild(0)->gameObject(), firstTarget);
    EXPECT_FALSE(firstTarget->activeSelf());
    EXPECT_EQ(SceneSettingManager::GetWeatherXid(), 6001);
}

TEST_F(SceneSettingTest, MissingTemplateDuringABlendLeavesTheTargetFullyWritten) {
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    SceneSettingManager::ChangeWeather(6003, 2);
    StepFrames(10);
    // Shows that the blend is still in its first half, so the 1.0 found below can't have come from
    // its steps.
    ASSERT_LT(FogW(), 0.5f);
    // No template exists for 9999. The failed change still ends the running blend, and since no
    // later step will complete the target, it has to be written in full right here.
    SceneSettingManager::ChangeWeather(9999, 2);
    EXPECT_FALSE(SceneSettingManager::blending());
    ASSERT_EQ(SettingsT()->childCount(), 1);
    EXPECT_FLOAT_EQ(FogW(), 1.0f) << "the surviving target, unblended";
    GameObject* light = Light(SettingsT()->GetChild(0)->gameObject());
    EXPECT_FLOAT_EQ(light->GetComponent<engine::Light>()->intensity, 2.0f);
    // The light's direction is part of the full write too: its yaw has to be the target's own 10
    // degrees, not a value from halfway.
    EXPECT_NEAR(light->transform()->eulerAngles().y, 10.0f, 1e-3f);
}

TEST_F(SceneSettingTest, BlendSourceWithoutRecordWritesTheTargetUnblendedButBlendsTheLight) {
    // A source with a main light but no Weather record: there is no fog to blend from, yet the
    // light has a start value of 0.
    auto* source = engine::InstantiateFromText(
        R"({"name":"bare","children":[{"name":"MainLight","components":[{"type":"Engine.Light","fields":{"intensity":0}}]}]})",
        SettingsT());
    SceneSettingManager::SetSceneSetting(6003, camera, 2, source);
    EXPECT_FLOAT_EQ(FogW(), 1.0f);
    // The step inside the call and these 29 make 30 of 60, so the blend is halfway. The light,
    // going from 0 to 2, should then be near 1.
    StepFrames(29);
    EXPECT_FLOAT_EQ(FogW(), 1.0f);
    const float mid = Light(SettingsT()->GetChild(1)->gameObject())->GetComponent<engine::Light>()->intensity;
    EXPECT_NEAR(mid, 1.0f, 0.05f);
}

TEST_F(SceneSettingTest, LightTurnsAlongTheShortestArc) {
    auto make = [](float yaw, float intensity) {
        auto* go = GameObject::Create("light");
        go->transform()->SetEulerAngles(engine::Vector3(0, yaw, 0));
        go->AddComponent<engine::Light>()->intensity = intensity;
        return go;
    };
    GameObject* from = make(350, 1);
    GameObject* to = make(10, 3);
    GameObject* blended = make(0, 0);
    SceneSettingManager::SetMainLight(from, to, blended, 0.5f);
    const float yaw = blended->transform()->eulerAngles().y;
    // Rounding may leave the yaw just above 0 or just below 360, so the distance is measured to
    // both ends.
    EXPECT_LT(std::min(yaw, 360.0f - yaw), 1e-3f) << "350 -> 10 passes 0, not 180; got " << yaw;
    EXPECT_FLOAT_EQ(blended->GetComponent<engine::Light>()->intensity, 2.0f);
}

TEST_F(SceneSettingTest, RainGoesOnThePlacedCopysLightAndOffWithTheNextWeather) {
    SceneSettingManager::SetSceneSetting(6003, camera, 0, nullptr);
    // The placed copy, not the template: what the rain adds must stay with this one object.
    GameObject* copy = SettingsT()->GetChild(0)->gameObject();
    GameObject* light = Light(copy);
    ASSERT_EQ(light->name(), "MainLight");
    EXPECT_NE(light->GetComponent<QM::RainLighting>(), nullptr) << "the copy's light flashes";
    EXPECT_TRUE(Shader::IsKeywordEnabled("RAIN"));
    EXPECT_FALSE(Shader::IsKeywordEnabled("NO_RAIN"));
    auto* fx = camera->GetComponent<QM::RainFX>();
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->enabled());
    EXPECT_FLOAT_EQ(fx->Fade, 0.21f);
    GameObject* rain = SceneSettingManager::rainEffect();
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->name(), "rain_effect");
    // The effect hangs under the player object, so it moves along with it.
    EXPECT_EQ(rain->transform()->parent(), GameObject::Find("mainPlayer")->transform());

    // A second copy of the same template starts from the template's own light: no lightning
    // came with it, and its light holds the authored intensity.
    SceneSettingManager::ChangeWeather(6001, 0);
    EXPECT_TRUE(Shader::IsKeywordEnabled("NO_RAIN"));
    // The camera keeps its rain component and it is just switched off, which is why fx may still
    // be used here. The rain object, in contrast, is no longer held.
    EXPECT_FALSE(fx->enabled());
    EXPECT_EQ(SceneSettingManager::rainEffect(), nullptr);
    auto tmpl = QM::ABTools::ResourcesManager::Load<engine::TemplateAsset>(
        "Assets/Res/PluginRes/Weather/Town/6003.prefab");
    // Copies the template directly, past the manager. A RainLighting or a changed intensity found
    // on this copy would mean that placing a weather had altered the shared template.
    GameObject* fresh = engine::Instantiate(tmpl->tree());
    EXPECT_EQ(Light(fresh)->GetComponent<QM::RainLighting>(), nullptr);
    EXPECT_FLOAT_EQ(Light(fresh)->GetComponent<engine::Light>()->intensity, 2.0f);
}

TEST_F(SceneSettingTest, RainyWeatherDrawsTheCameraImageThroughTheRainAndTheNextWeatherStopsIt) {
    auto* cam = camera->GetComponent<engine::Camera>();
    ASSERT_NE(cam, nullptr);
    SceneSettingManager::SetSceneSetting(6003, camera, 0, nullptr);
    StepFrames(1);  // the added rain effect starts: shader and textures
    // Drops what was recorded so far, so that the count below belongs to this one render.
    engine::Graphics::ClearBlits();
    engine::RenderCamera(*cam);
    auto* fx = camera->GetComponent<QM::RainFX>();
    ASSERT_NE(fx->material(), nullptr);
    ASSERT_EQ(engine::Graphics::blits().size(), 1u);
    EXPECT_EQ(engine::Graphics::blits()[0].material.get(), fx->material());
    EXPECT_FLOAT_EQ(fx->material()->GetFloat("_Value"), 0.21f) << "the switch's fade";
    auto tex2 = fx->material()->GetTexture("Texture2");
    auto tex3 = fx->material()->GetTexture("Texture3");
    ASSERT_TRUE(tex2 && tex3) << "both textures come from the store";
    // The two textures differ in width, so a mix-up of the slots would show.
    EXPECT_EQ(tex2->width(), 64);
    EXPECT_EQ(tex3->width(), 32);

    SceneSettingManager::ChangeWeather(6001, 0);
    engine::Graphics::ClearBlits();
    engine::RenderCamera(*cam);
    EXPECT_TRUE(engine::Graphics::blits().empty()) << "a dry weather draws no rain";
    // Switching the effect off also lets go of its material, so a material pointer taken from it
    // must not be kept across a weather change.
    EXPECT_EQ(fx->material(), nullptr);
}

TEST_F(SceneSettingTest, SettingsObjectIsTheActiveScenesEvenWhenAnotherSceneHasOneFoundFirst) {
    // This replaces the town loaded by SetUp. With the field loaded first and the town added after
    // it, a plain search by name could hit the field's settings object.
    LoadNow(qmtest::kWeatherField, LoadSceneMode::Single);
    LoadNow(qmtest::kWeatherTown, LoadSceneMode::Additive);
    ASSERT_TRUE(
        engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByPath(qmtest::kWeatherTown)));
    GameObject* found = SceneSettingManager::GetCurrentSceneSetting();
    ASSERT_NE(found, nullptr);
    // Compares the scenes, as both settings objects can carry the same name.
    EXPECT_EQ(found->scene(), engine::SceneManager::GetActiveScene().handle);
    EXPECT_NE(found->GetComponent<QM::ShadowParam>(), nullptr)
        << "the town's settings carry the shadow blend";
}

TEST_F(SceneSettingTest, SceneSettingWithoutWeatherIdOrChildrenOnlyKeepsTheCamera) {
    // 7 is a marker: if it is still there after the call, nothing was written.
    Shader::SetGlobalFloat("GShadowBlend", 7.0f);
    SceneSettingManager::SetSceneSetting(0, camera, 0, nullptr);
    EXPECT_EQ(Shader::GetGlobalFloat("GShadowBlend"), 7.0f) << "no shadow blend";
    EXPECT_EQ(SceneSettingManager::GetWeatherXid(), 0);
    SceneSettingManager::ChangeWeather(6001, 0);  // reaches the kept camera
    // ChangeWeather takes no camera argument, so this component can be on the camera only if the
    // call with id 0 kept it.
    EXPECT_NE(camera->GetComponent<engine::PostProcessingBehaviour>(), nullptr);
    settings->GetComponent<QM::ShadowParam>()->SetEnabled(false);
    // The same arguments as in the first call, but now a weather hangs under the settings object.
    // The call therefore goes on to write the shadow blend, and it leaves the weather as it is.
    SceneSettingManager::SetSceneSetting(0, camera, 0, nullptr);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("GShadowBlend"), 0.5f) << "a disabled parameter gives the default";
    EXPECT_EQ(SceneSettingManager::GetWeatherXid(), 6001);
}

TEST_F(SceneSettingTest, FogIntensityIsWrittenAtOnceWithTheScaling) {
    SceneSettingManager::SetSceneSetting(6001, camera, 0, nullptr);
    // The raw pointer is good as long as this weather stays placed; a change or a scene load would
    // end it.
    Weather* w = SceneSettingManager::GetCurrentWeather().get();
    w->StartDistance = 15;
    w->FogHeight = -1.47f;
    w->FogDensity = 70;
    // Writes the whole vector from the record, so the three fields set directly above reach the
    // shader through this call as well: 38 / 1000 = 0.038, -1.47 / 1000 = -0.00147 and 70 / 100 =
    // 0.7.
    SceneSettingManager::SetFogIntensity(38);
    const Vector4 info = Shader::GetGlobalVector("_FogInfo");
    EXPECT_FLOAT_EQ(info.x, 15.0f);
    EXPECT_FLOAT_EQ(info.y, 0.038f);
    EXPECT_FLOAT_EQ(info.z, -0.00147f);
    EXPECT_FLOAT_EQ(info.w, 0.7f);
    EXPECT_EQ(SceneSettingManager::GetFogIntensity(), 38.0f);
    // In contrast to the fog intensity, this changes the record alone; the shader keeps 15 until
    // the next write of the vector.
    SceneSettingManager::SetStartDistance(3);
    EXPECT_FLOAT_EQ(Shader::GetGlobalVector("_FogInfo").x, 15.0f) << "stored only";
    EXPECT_EQ(SceneSettingManager::GetStartDistance(), 3.0f);
}

TEST_F(SceneSettingTest, InterfaceWeatherUpdatesTheOneRecordOnTheInterfaceRoot) {
    GameObject* uiRoot = GameObject::Find("UIRoot");
    // The argument picks between two sets of values, told apart here by the densities 5 and 7.
    Weather* first = SceneSettingManager::LoadWeatherUI(true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject(), uiRoot);
    EXPECT_EQ(first->FogDensity, 5.0f);
    EXPECT_EQ(first->Xid, 6000) << "the id is not copied";
    // Lets the end of the frame pass, when the template copy of the first call goes away.
    StepFrames(1);
    Weather* second = SceneSettingManager::LoadWeatherUI(false);
    EXPECT_EQ(second, first) << "updated in place";
    EXPECT_EQ(uiRoot->GetComponents<Weather>().size(), 1u) << "never two records in one frame";
    EXPECT_EQ(second->FogDensity, 7.0f);
    StepFrames(1);
    // The copy could carry either name, so both are looked up.
    EXPECT_EQ(GameObject::Find("player_ui(Clone)"), nullptr);
    EXPECT_EQ(GameObject::Find("player_ui"), nullptr) << "the template copy goes at the end of the frame";
}

// ---- post-processing ----

struct SwitchCase {
    const char* name;
    bool bloom, grading, antialias, dof, whole, hdr;  // what changes to false
};

class PostProcessSwitchTest : public SceneSettingTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PostProcessSwitchTest, NamesAreMatchedExactly) {
    const SwitchCase& c = GetParam();
    auto* stack = camera->AddComponent<engine::PostProcessingBehaviour>();
    stack->profile = std::make_shared<engine::PostProcessingProfile>();
    auto& p = *stack->profile;
    // Everything starts switched on, so the one part that a name switches off stands out and a
    // wrong second one would show.
    p.bloom.enabled = p.colorGrading.enabled = p.antialiasing.enabled = p.depthOfField.enabled = true;
    SceneSettingManager::SetPostProcessEnable(c.name, false);
    EXPECT_EQ(!p.bloom.enabled, c.bloom);
    // The call turns bloom off and yet sets anti-flicker to true: the flag is written whichever
    // way bloom is switched.
    EXPECT_EQ(p.bloom.settings.bloom.antiFlicker, c.bloom) << "anti-flicker comes with the bloom switch";
    EXPECT_EQ(!p.colorGrading.enabled, c.grading);
    EXPECT_EQ(!p.antialiasing.enabled, c.antialias);
    EXPECT_EQ(!p.depthOfField.enabled, c.dof);
    // "whole" disables the component and leaves the flags in the profile, so switching it on again
    // brings back the same selection.
    EXPECT_EQ(!stack->enabled(), c.whole);
    // HDR is a setting of the camera, not of the profile.
    EXPECT_EQ(!camera->GetComponent<engine::Camera>()->allowHDR, c.hdr);
}

// The last case differs from the first by its capital letter alone and must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, PostProcessSwitchTest,
    ::testing::Values(SwitchCase{"bloom", true, false, false, false, false, false},
                      SwitchCase{"colorgrading", false, true, false, false, false, false},
                      SwitchCase{"antialiasing", false, false, true, false, false, false},
                      SwitchCase{"dof", false, false, false, true, false, false},
                      SwitchCase{"whole", false, false, false, false, true, false},
                      SwitchCase{"hdr", false, false, false, false, false, true},
                      SwitchCase{"Bloom", false, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name) + "Off"; });

TEST_F(SceneSettingTest, WeatherProfileTakesTheWantedBloomAndAntialiasing) {
    // Called before there is a profile to change. The wish is remembered and applied once the
    // weather brings its profile to the camera.
    SceneSettingManager::EnableAntialias(true);
    SceneSettingManager::SetSceneSetting(6003, camera, 0, nullptr);
    auto* stack = camera->GetComponent<engine::PostProcessingBehaviour>();
    ASSERT_TRUE(stack && stack->profile);
    EXPECT_TRUE(stack->profile->bloom.enabled) << "bloom is wanted unless switched off";
    EXPECT_TRUE(stack->profile->bloom.settings.bloom.antiFlicker);
    EXPECT_TRUE(stack->profile->antialiasing.enabled);
    // With a profile in place the switch works at once, without another weather change.
    SceneSettingManager::EnableBloom(false);
    EXPECT_FALSE(stack->profile->bloom.enabled);
    auto kept = stack->profile;
    SceneSettingManager::ChangeWeather(6001, 0);
    EXPECT_EQ(stack->profile, kept) << "a weather without a post-processing parameter keeps the profile";
}

TEST_F(SceneSettingTest, DepthOfFieldSettingsAndTheirErrors) {
    qmtest::LogCapture log;
    // A null camera is reported in the log and the call returns normally.
    SceneSettingManager::SetDepthOfField(true, QM::DepthOfFieldParam{}, nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Parameter error: No param camera."));
    // This camera exists but has no post-processing component yet, so the message names the camera
    // object; reading the settings back then yields an empty result.
    SceneSettingManager::SetDepthOfField(true, QM::DepthOfFieldParam{}, camera);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "MainCamera"));
    EXPECT_FALSE(SceneSettingManager::GetCameraDepthOfFieldParam(camera));

    auto* stack = camera->AddComponent<engine::PostProcessingBehaviour>();
    stack->profile = std::make_shared<engine::PostProcessingProfile>();
    // In order: focus distance, aperture, focal length, use of the camera's field of view, kernel
    // size and size.
    SceneSettingManager::SetDepthOfField(true, QM::DepthOfFieldParam{4, 2.8f, 35, false, 2, 1.5f}, camera);
    // Depth of field is worked out from the scene's depth, so the camera has to provide a depth
    // texture; switching the effect off takes that request back.
    EXPECT_EQ(camera->GetComponent<engine::Camera>()->depthTextureMode, engine::DepthTextureMode::Depth);
    // Changes the focus distance and the aperture; the focal length, kernel size and size from the
    // earlier call stay.
    SceneSettingManager::SetDofParams(3, 5.6f, 0);
    auto got = SceneSettingManager::GetCameraDepthOfFieldParam(camera);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->focusDistance, 3.0f);
    EXPECT_EQ(got->aperture, 5.6f);
    EXPECT_EQ(got->focalLength, 35.0f);
    EXPECT_TRUE(got->useCameraFov) << "always the camera's field of view";
    EXPECT_EQ(got->kernelSize, 2) << "the third argument has no effect";
    EXPECT_EQ(got->size, 1.5f);
    SceneSettingManager::SetDepthOfField(false, *got, camera);
    EXPECT_EQ(camera->GetComponent<engine::Camera>()->depthTextureMode, engine::DepthTextureMode::None);
}

TEST_F(SceneSettingTest, ColourGradingValuesNeedTheStack) {
    auto* cam = camera->GetComponent<engine::Camera>();
    qmtest::LogCapture log;
    // Without a post-processing component the getter logs an error and returns 0, so a 0 alone
    // does not tell a missing component from a real value.
    EXPECT_EQ(SceneSettingManager::GetWbValue(cam), 0.0f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "MainCamera"));
    auto* stack = camera->AddComponent<engine::PostProcessingBehaviour>();
    stack->profile = std::make_shared<engine::PostProcessingProfile>();
    SceneSettingManager::SetColorGradingSetting(12, cam);
    SceneSettingManager::SetFakeLightSetting(4, cam);
    SceneSettingManager::SetVignetteSetting(cam, true);
    // Both getters read the one value that SetColorGradingSetting wrote.
    EXPECT_EQ(SceneSettingManager::GetWbValue(cam), 12.0f);
    EXPECT_EQ(SceneSettingManager::GetColorGradingSetting(cam), 12.0f);
    // The fake light has no setting of its own: it is stored as the white-in value of the neutral
    // tonemapping.
    EXPECT_EQ(stack->profile->colorGrading.settings.tonemapping.neutralWhiteIn, 4.0f);
    EXPECT_TRUE(stack->profile->vignette.enabled);
}

}  // namespace
