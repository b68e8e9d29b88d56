#pragma once
// SceneSettingManager: the class-wide weather manager the scripts call. It finds the active
// scene's settings object ("SceneSettings"), places a copy of the chosen weather's template under
// it, writes the weather's shader globals and keywords, blends from the previous weather over a
// change time, switches rain on or off, gives the main camera the weather's post-processing
// profile, builds the interface weather record on "UIRoot" and keeps the current weather.
//
// Contract (main thread only):
//  1. All state is class-wide and lives for the run; a fresh engine (Loop::Reset) starts from the
//     initial values again, as a new process would.
//  2. A blend is a routine on the settings object's WeatherParam; its first step runs inside
//     LoadWeather, so the current weather, the copy's name and onWeatherLoad change before the
//     call returns. Under the settings object there is one weather copy when idle, two (the
//     inactive source and the active target) while a blend runs.
//  3. Loaded templates are never changed: the rain lightning and the blended light belong to the
//     placed copy, and the blend's target light values are taken from the fresh copy before any
//     change, which are the template's own.
//  4. The current weather is a checked handle: it reads as none once its object is gone.
//  5. Weather values are authored in record units; "_FogInfo" is written as (start distance,
//     opacity x 0.001, height x 0.001, density x 0.01) by every writer.
//  6. onWeatherLoad may switch the weather again (or destroy the settings object): the blend
//     that raised it then stops at once, so the newer weather's globals, rain, post-processing
//     and blend handle stand.

#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "engine/core/call_out.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/render/camera.h"
#include "world/weather.h"

namespace QM {

class ShadowParam;

// Depth-of-field settings as the scripts hand them over (kernel size 0 small .. 3 very large).
struct DepthOfFieldParam {
    float focusDistance = 0.0f;
    float aperture = 0.0f;
    float focalLength = 0.0f;
    bool useCameraFov = false;
    int kernelSize = 0;
    float size = 0.0f;
};

// A component type only so that the scripts see it under the engine's component class; every
// member is class-wide and no instance is ever made.
class SceneSettingManager : public engine::Component {
  public:
    using OnWeatherLoad = std::function<void(engine::GameObject* weatherGo)>;

    static constexpr const char* kSettingsName = "SceneSettings";
    static constexpr const char* kMainLightName = "MainLight";

    // Raised when a placed weather copy becomes the current weather.
    static OnWeatherLoad onWeatherLoad;
    // A weather id whose decimal text matches is rainy.
    static const std::regex& lighting_rain();
    static bool IsRainy(const std::string& weatherName);

    // Weather selection.
    static void SetSceneSetting(int weatherXid, engine::GameObject* camera, float changeTime,
                                engine::GameObject* from);
    static void ChangeWeather(int xid, float changeTime);
    static void LoadWeather(int xid, const std::string& sceneName, WeatherParam* param,
                            engine::GameObject* camera, float changeTime, engine::GameObject* from);
    static engine::GameObject* GetCurrentSceneSetting();
    static int GetWeatherXid();
    static engine::Ref<Weather> GetCurrentWeather();
    static engine::GameObject* GetCurrentWeatherGameObject();
    static engine::GameObject* GetMainLightInChildren(engine::GameObject* root);
    static Weather* LoadWeatherUI(bool npc);
    static void SetUIWeather(const std::string& npcWea, const std::string& playerWea);
    static void SetRainEffectPath(const std::string& path);

    // Shader state.
    static void SetWeather(Weather* toParam, float percentage, Weather* fromParam);
    static void SetDefaultWeather();
    static void SetDefaultEnvMap();
    static void SetMainLight(engine::GameObject* from, engine::GameObject* to, engine::GameObject* mainLight,
                             float percentage);
    static void SetWeatherEffect(const std::string& weatherName, engine::GameObject* light,
                                 engine::GameObject* camera);
    static void SetShadowParam(ShadowParam* param);
    static void SetStartDistance(float value);
    static float GetStartDistance();
    static float GetFogIntensity();
    static void SetFogIntensity(float value);

    // Post-processing.
    static void SetPostProcess(PostProcessParam* param, engine::GameObject* camera);
    static void EnableAntialias(bool enable);
    static void EnableBloom(bool enable);
    static void SetPostProcessEnable(const std::string& name, bool enable);
    static void SetDofParams(float fd, float fstop, int size);
    static void SetDepthOfField(bool enable, const DepthOfFieldParam& param, engine::GameObject* camera);
    static std::optional<DepthOfFieldParam> GetCameraDepthOfFieldParam(engine::GameObject* camera);
    static void SetFakeLightSetting(float value, engine::Camera* camera);
    static void SetColorGradingSetting(float value, engine::Camera* camera);
    static float GetWbValue(engine::Camera* camera);
    static float GetColorGradingSetting(engine::Camera* camera);
    static void SetVignetteSetting(engine::Camera* camera, bool enable);

    // Read back for tests and tools.
    static const std::string& uiWeatherNameNpc();
    static const std::string& uiWeatherNamePlayer();
    static const std::string& rainEffectPath();
    static bool blending();
    static engine::GameObject* rainEffect();

  private:
    struct LightValues {
        engine::Quaternion rotation;
        engine::Color color;
        float intensity = 0.0f;
    };
    static engine::Routine BlendRoutine(WeatherParam* owner, engine::RunSerial::Ticket run,
                                        engine::Ref<engine::GameObject> from,
                                        engine::Ref<engine::GameObject> weather,
                                        engine::Ref<engine::GameObject> camera, float changeTime);
    static void BlendLight(engine::GameObject* from, const LightValues& to, engine::GameObject* mainLight,
                           float p);
    static void FinishStoppedBlend();
    static Weather* CurrentSettingWeather();
};

// Destroys at once every child of parent but the last.
void RemoveAllChildrenExceptLast(engine::Transform* parent);
// Destroys at once every child of parent that is not exceptGo.
void RemoveAllChildrenExcept(engine::Transform* parent, engine::GameObject* exceptGo);

}  // namespace QM
