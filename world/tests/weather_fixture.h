#pragma once
// The weather world: a town scene with its settings object, main camera, main player and
// interface root; a field scene with settings of its own; two weather templates of the town (a
// sunny 6001 and a rainy 6003), the interface weather templates, the rain particle template and
// the rain effect's two textures and the town's reflection cube map, packed by the store builder and loaded through the real bundle
// manager and resource facade.

#include <string>

#include "engine/core/game_object.h"
#include "engine/scenes/scene_manager.h"
#include "engine/ui/ui_components.h"
#include "resources/resources_manager.h"
#include "resources/tests/store_fixture.h"
#include "world/weather.h"

namespace qmtest {

inline constexpr const char* kWeatherTown = "Assets/Res/Scenes/Town.scene";
inline constexpr const char* kWeatherField = "Assets/Res/Scenes/Field.scene";

class WeatherSceneTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        engine::RegisterUiComponents();  // the camera among them
        QM::RegisterWeatherComponents();
        WriteSource(kWeatherTown, R"({"objects":[
            {"name":"SceneSettings","components":[{"type":"QM.WeatherParam"},
                                                  {"type":"QM.ShadowParam","fields":{"ShadowBlend":0.3}}]},
            {"name":"MainCamera","components":[{"type":"Engine.Camera"}]},
            {"name":"mainPlayer"},
            {"name":"UIRoot"}]})");
        WriteSource(kWeatherField,
                    R"({"objects":[{"name":"SceneSettings","components":[{"type":"QM.WeatherParam"}]}]})");
        WriteSource("Assets/Res/PluginRes/Weather/Town/6001.prefab", R"({"name":"w6001",
            "components":[{"type":"QM.Weather","fields":{"Xid":6001,"Description":"sun","StartDistance":10,
                "FogOpacity":30,"FogHeight":-1,"FogDensity":0,"EntireColor":[0.5,0.6,0.7,1],"Rain":0,
                "MaxVirtualLitIntensity":0.8}}],
            "children":[{"name":"MainLight","rotation":[0,350,0],
                         "components":[{"type":"Engine.Light","fields":{"intensity":1,"color":[1,1,1,1]}}]}]})");
        WriteSource("Assets/Res/PluginRes/Weather/Town/6003.prefab", R"({"name":"w6003",
            "components":[{"type":"QM.Weather","fields":{"Xid":6003,"Description":"rain","StartDistance":20,
                "FogOpacity":50,"FogHeight":-2,"FogDensity":100,"EntireColor":[0.1,0.2,0.3,1],"Rain":1,
                "MaxVirtualLitIntensity":0.6}},
                {"type":"QM.PostProcessParam","fields":{"Profile":{"bloom":{"enabled":false}}}}],
            "children":[{"name":"fill"},
                        {"name":"MainLight","rotation":[0,10,0],
                         "components":[{"type":"Engine.Light","fields":{"intensity":2,"color":[0.5,0.5,1,1]}}]}]})");
        WriteSource(
            "Assets/Res/PluginRes/Weather/6666/666600.prefab",
            R"({"name":"npc_ui","components":[{"type":"QM.Weather","fields":{"Xid":666600,"FogDensity":5}}]})");
        WriteSource(
            "Assets/Res/PluginRes/Weather/9001/900104.prefab",
            R"({"name":"player_ui","components":[{"type":"QM.Weather","fields":{"Xid":900104,"FogDensity":7}}]})");
        WriteSource("Assets/Res/PluginRes/Weather/weather_effect/e_rain.prefab", R"({"name":"e_rain"})");
        WriteSource("Assets/Res/PluginRes/Weather/weather_effect/texture/rain_fx_anm2.png",
                    R"({"width":64,"height":64})");
        WriteSource("Assets/Res/PluginRes/Weather/weather_effect/texture/rain_fx_anm.jpg",
                    R"({"width":32,"height":32})");
        WriteSource("Assets/Res/Scenes/SceneOnly/Town/ReflectionProbe-0.exr", R"({"width":8,"height":8})");
        Pack({{"main",
               {{"version", 1},
                {"variants", {"HD"}},
                {"bundles",
                 {{{"name", "weather.ab"}, {"assets", {"Assets/Res/PluginRes/Weather"}}},
                  {{"name", "sceneonly.ab"}, {"assets", {"Assets/Res/Scenes/SceneOnly"}}},
                  {{"name", "town.ab"}, {"assets", {kWeatherTown}}},
                  {{"name", "field.ab"}, {"assets", {kWeatherField}}}}}}},
              {"sub", {{"version", 1}}}});
        LaunchManager();
    }

};

}  // namespace qmtest
