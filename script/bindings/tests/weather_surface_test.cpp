// The weather and lighting classes as the scripts see them: the golden surface, and a boot
// script that switches the town's weather, hears of the new weather object and snows.

#include <gtest/gtest.h>

#include "engine/render/shader.h"
#include "script/bindings/tests/surface_fixture.h"
#include "world/scene_setting_manager.h"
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

TEST_F(WeatherSurface, BootScriptSwitchesTheWeatherAndSnows) {
    LoadNow(qmtest::kWeatherTown, engine::LoadSceneMode::Single);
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
        end
    )"));
    ASSERT_TRUE(Run("first, second = loaded[1], loaded[2]"));
    EXPECT_EQ(String("first"), "6001_sun");
    EXPECT_EQ(String("second"), "6003_rain");
    EXPECT_EQ(Number("xid"), 6003.0);
    EXPECT_EQ(String("current"), "6003_rain");
    EXPECT_EQ(Number("fog"), 38.0);
    EXPECT_TRUE(engine::Shader::IsKeywordEnabled("RAIN"));
    StepFrames(60);
    EXPECT_NEAR(engine::Shader::GetGlobalVector("_WeatherInfo").z, 0.74f, 1e-3f);
}

}  // namespace
