// The weather and lighting classes as the scripts see them: the golden surface, a boot script
// that switches the town's weather, hears of the new weather object and snows, and one that
// hands the weather records, the scene's parameters and a weather's profile back to the manager.

#include <gtest/gtest.h>

#include "engine/render/post_processing.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "script/bindings/tests/surface_fixture.h"
#include "world/scene_setting_manager.h"
#include "world/shadow_map_camera.h"
#include "world/tests/weather_fixture.h"
#include "world/weather.h"

namespace {

// The area's classes in the order of the own list.
const std::vector<std::string> kWeatherClasses = {
    "QM.RainFX",
    "QM.ShadowMapCamera",
    "QM.VirtualLightFollow",
    "QM.DepthOfFieldParam",
    "QM.SceneSettingManager",
    "QM.WeatherController",
    "QM.RenderTarget",
};

class WeatherSurface : public qmtest::SurfaceBootOn<qmtest::WeatherSceneTest> {};

TEST_F(WeatherSurface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("weather_surface.txt", kWeatherClasses);
}

// The script sets its load callback before the first scene setting, so both weather objects are
// reported: 6001 when the scene is set up and 6003 after the change.
TEST_F(WeatherSurface, BootScriptSwitchesTheWeatherAndSnows) {
    LoadNow(qmtest::kWeatherTown, engine::LoadSceneMode::Single);
    // The controller is created after the scene load, since a Single load replaces the objects of
    // the scene before it. The camera is looked up after the load as well, because it comes with
    // the scene.
    auto* controller = engine::GameObject::Create("weather")->AddComponent<QM::WeatherController>();
    Give("camera", engine::GameObject::Find("MainCamera"));
    Give("controller", controller);
    ASSERT_TRUE(Boot(R"(
        loaded = {}
        function main()
            local S = QM.SceneSettingManager
            S.onWeatherLoad = function(go) loaded[#loaded + 1] = go.name end
            S.SetSceneSetting(6001, camera, 0, nil)
            S.ChangeWeather(6003, 2)
            xid = S.GetWeatherXid()
            current = S.GetCurrentWeatherGameObject().name
            S.SetFogIntensity(38)
            fog = S.GetFogIntensity()
            controller:Snow(0)
            rainOnCamera = camera:GetComponent(QM.RainFX) ~= nil
        end
    )"));
    // The result helpers read globals by name, so the table's entries are first copied into
    // globals of their own.
    ASSERT_TRUE(Run("first, second = loaded[1], loaded[2]"));
    EXPECT_EQ(String("first"), "6001_sun");
    EXPECT_EQ(String("second"), "6003_rain");
    EXPECT_EQ(Number("xid"), 6003.0);
    EXPECT_EQ(String("current"), "6003_rain");
    EXPECT_EQ(Number("fog"), 38.0);
    EXPECT_TRUE(engine::Shader::IsKeywordEnabled("RAIN"));
    EXPECT_TRUE(Bool("rainOnCamera")) << "the rain effect is found on the camera by its type";
    // The shader value is read after 60 frames and compared within 0.001, unlike the checks above,
    // which hold as soon as Boot returns.
    StepFrames(60);
    EXPECT_NEAR(engine::Shader::GetGlobalVector("_WeatherInfo").z, 0.74f, 1e-3f);
}

// The script keeps the rain record, switches to the default weather and then hands the record
// back, so the final state shows whether SetWeather accepted it. The last call passes a game
// object where a weather record belongs.
TEST_F(WeatherSurface, BootScriptHandsRecordsAndParametersBackToTheManager) {
    LoadNow(qmtest::kWeatherTown, engine::LoadSceneMode::Single);
    engine::GameObject* camera = engine::GameObject::Find("MainCamera");
    Give("camera", camera);
    ASSERT_TRUE(Boot(R"(
        function main()
            local S = QM.SceneSettingManager
            local settings = S.GetCurrentSceneSetting()
            S.LoadWeather(6003, "Town", settings:GetComponent("QM::WeatherParam"), camera, 0, nil)
            local w = S.GetCurrentWeather()
            current = w.gameObject.name
            S.SetDefaultWeather()
            S.SetWeather(w, 1, nil)
            S.SetShadowParam(settings:GetComponent("QM::ShadowParam"))
            S.EnableAntialias(true)
            S.SetPostProcess(w:GetComponent("QM::PostProcessParam"), camera)
            ui = S.LoadWeatherUI(true).gameObject.name
            wrong = pcall(S.SetWeather, camera, 1, nil)
        end
    )"));
    EXPECT_EQ(String("current"), "6003_rain");
    // SetDefaultWeather ran between loading the rain and handing it back, so this value tells the
    // two records apart.
    EXPECT_FLOAT_EQ(engine::Shader::GetGlobalVector("_FogInfo").w, 1.0f) << "the rain record, not the default";
    EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat("GShadowBlend"), 0.3f);
    auto* stack = camera->GetComponent<engine::PostProcessingBehaviour>();
    // Both pointers are asserted because the next line reads through them. The script asked for
    // antialiasing before it set the profile, so the wish had to be kept and applied to the
    // profile that came later.
    ASSERT_TRUE(stack && stack->profile);
    EXPECT_TRUE(stack->profile->antialiasing.enabled) << "the wanted antialiasing reached the profile";
    EXPECT_EQ(String("ui"), "UIRoot");
    EXPECT_FALSE(Bool("wrong")) << "an object that is not a weather record is refused";
}

// The shadow camera's scene-set texture and shader are handed from one camera to another.
TEST_F(WeatherSurface, ScriptsHandTheShadowTextureAndShaderOn) {
    auto* from = engine::GameObject::Create("shadow_a")->AddComponent<QM::ShadowMapCamera>();
    auto* to = engine::GameObject::Create("shadow_b")->AddComponent<QM::ShadowMapCamera>();
    auto map = engine::RenderTexture::GetTemporary(256, 256, 24, engine::RenderTextureFormat::Depth);
    from->depthShadowMap = map;
    from->depthCaptureShader = engine::Shader::Find("QM/DepthCapture");
    // Without this check a failed lookup would leave null on both sides, and the comparison after
    // the script would pass with no shader handed over.
    ASSERT_NE(from->depthCaptureShader, nullptr);
    Give("from", from);
    Give("to", to);
    // The texture is copied to the second camera before the first one is cleared, so the checks
    // can show that clearing one leaves the other's reference alone.
    ASSERT_TRUE(Boot(R"(
        function main()
            to.depthShadowMap = from.depthShadowMap
            to.depthCaptureShader = from.depthCaptureShader
            cleared = pcall(function() from.depthShadowMap = nil end)
        end
    )"));
    EXPECT_EQ(to->depthShadowMap, map);
    EXPECT_EQ(to->depthCaptureShader, engine::Shader::Find("QM/DepthCapture"));
    // Nil is accepted for this property and arrives as a null texture on the host side.
    EXPECT_TRUE(Bool("cleared"));
    EXPECT_EQ(from->depthShadowMap, nullptr);
    // The camera lets go of the texture before it returns to the temporary pool, from which it may
    // be given to another user.
    to->depthShadowMap = nullptr;
    engine::RenderTexture::ReleaseTemporary(map);
}

}  // namespace
