#pragma once
// Weather records and the weather controller.
//
// A weather is authored as a template: a Weather record with its fog, colour, environment and
// light values, a child "MainLight" carrying the weather's light, and optionally a
// PostProcessParam with the profile the main camera takes while the weather shows. The scene
// settings place copies of these templates under the scene's settings object (the object
// carrying a WeatherParam) and turn the record into shader globals. The same record type is the
// interface weather that model materials of the interface read.
//
// WeatherController switches the weather keywords between rain, snow and normal and animates the
// build-up and melt of snow through "_WeatherInfo", paced in frames (not seconds): 60 frames of
// visible build-up, a melt of 60 decreasing states that switches to normal on the 61st frame.
//
// Main thread only. Snow arithmetic is single precision on purpose: the frame on which the melt
// ends depends on it.

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector4.h"
#include "engine/render/post_processing.h"

namespace QM {

class Weather : public engine::Component {
  public:
    static constexpr float kFogGrey = 201.0f / 255.0f;

    int Xid = 6000;
    std::string Description = "晴天";
    float StartDistance = 15.0f;
    float FogOpacity = 0.038f;
    float FogHeight = -0.00146972f;
    float FogDensity = 0.7f;
    engine::Color FogColor{kFogGrey, kFogGrey, kFogGrey, 1.0f};
    engine::Color FogColor2{kFogGrey, kFogGrey, kFogGrey, 1.0f};
    engine::Color FogColor3{kFogGrey, kFogGrey, kFogGrey, 1.0f};
    // Red, green and blue travel as the alphas of the three fog colour globals.
    engine::Color EntireColor{1, 1, 1, 1};
    float Rain = 0.0f;
    float NormalScale = 1.0f;
    float Brightness = 1.0f;
    float Reflection = 1.0f;
    engine::Color VirtualLitColor{1, 1, 1, 1};
    float MinVirtualLitIntensity = 0.35f;
    float MaxVirtualLitIntensity = 1.0f;
    float MainLightIntensity = 1.0f;
    // Reflection cube map; none means the scene's default one.
    std::shared_ptr<engine::Texture> EnvMap;

    // Copies every field of param but Xid.
    void CopyParam(const Weather& param);

    // Resets the extra-light and ambient globals, so a freshly placed weather starts from them.
    void Awake() override;
};

// The post-processing profile a weather gives the main camera.
class PostProcessParam : public engine::Component {
  public:
    std::shared_ptr<engine::PostProcessingProfile> Profile;
};

// On the scene's settings object: the placed weather copies are its children and the weather
// blend runs on it. The id list is kept for the scripts only.
class WeatherParam : public engine::Component {
  public:
    std::vector<int>& GetWeathers() { return _weathers; }
    void AddWeather(int xid);
    void RemoveWeather(int xid);
    void ClearWeather() { _weathers.clear(); }

    std::vector<int> _weathers;
};

class WeatherController : public engine::Component {
  public:
    // Rain keywords and values; the snow state is left as it is.
    void Rain();
    // Starts snow at level (clamped to the table's rows).
    void Snow(int level);
    // Starts the melt from the full level-0 state, whatever level was snowing.
    void Normal();

    void Update() override;

    bool snowing() const { return isSnowing; }
    bool melting() const { return isNormaling; }
    int level() const { return snowingLevel; }
    engine::Vector4 snowInfo() const { return SnowInfo; }

  private:
    bool isSnowing = false;
    int snowingLevel = 0;
    bool isNormaling = false;
    engine::Vector4 SnowInfo{};
    static const std::vector<engine::Vector4>& snowLevelCfg();
};

// Registers the weather, rain, lighting and shadow components by their full names for templates.
void RegisterWeatherComponents();

}  // namespace QM
