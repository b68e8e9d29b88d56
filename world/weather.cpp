/*
 * Copies weather values between records and drives the shader keywords and snow animation. Rain
 * and Snow switch keywords at once, while Normal only arms a melt whose last step in Update
 * switches them. Snow and Normal set the two state flags to opposite values, so build-up and melt
 * never run in the same frame. Both work on SnowInfo, which Update moves by one table row per
 * call.
 */
#include "world/weather.h"

#include <algorithm>

#include "engine/render/shader.h"

namespace QM {

using engine::Shader;
using engine::Vector4;

// The fields are listed by hand, so a new one must be added here as well. EnvMap ends up shared
// with p, not duplicated.
void Weather::CopyParam(const Weather& p) {
    Description = p.Description;
    StartDistance = p.StartDistance;
    FogOpacity = p.FogOpacity;
    FogHeight = p.FogHeight;
    FogDensity = p.FogDensity;
    FogColor = p.FogColor;
    FogColor2 = p.FogColor2;
    FogColor3 = p.FogColor3;
    EntireColor = p.EntireColor;
    Rain = p.Rain;
    NormalScale = p.NormalScale;
    Brightness = p.Brightness;
    Reflection = p.Reflection;
    VirtualLitColor = p.VirtualLitColor;
    MinVirtualLitIntensity = p.MinVirtualLitIntensity;
    MaxVirtualLitIntensity = p.MaxVirtualLitIntensity;
    MainLightIntensity = p.MainLightIntensity;
    EnvMap = p.EnvMap;
}

void Weather::Awake() {
    Shader::SetGlobalVector("_ExLightPos", Vector4::zero());
    Shader::SetGlobalVector("_ExLightColor", Vector4::zero());
    static constexpr const char* kClouds[] = {"_pointCloud0", "_pointCloud1", "_pointCloud2",
                                              "_pointCloud3", "_pointCloud4", "_pointCloud5"};
    for (const char* name : kClouds) Shader::SetGlobalVector(name, Vector4::one());
}

void WeatherParam::AddWeather(int xid) {
    // Keeps ids unique, so RemoveWeather can stop at the first match. Code that edits the list
    // through GetWeathers bypasses this check.
    if (std::find(_weathers.begin(), _weathers.end(), xid) == _weathers.end()) _weathers.push_back(xid);
}

void WeatherParam::RemoveWeather(int xid) {
    if (auto it = std::find(_weathers.begin(), _weathers.end(), xid); it != _weathers.end())
        _weathers.erase(it);
}

// A row is the change of SnowInfo per frame, and its index is the snow level.
const std::vector<Vector4>& WeatherController::snowLevelCfg() {
    static const std::vector<Vector4> rows{{0.0f, 0.005f, 0.0123333f, 0.0f}, {0.0f, 0.0f, 0.015f, 0.0f}};
    return rows;
}

void WeatherController::Rain() {
    Shader::DisableKeyword("IS_SNOW");
    Shader::DisableKeyword("IS_NORMAL");
    Shader::EnableKeyword("IS_RAIN");
    Shader::SetGlobalFloat("_RainIntensity", 0.473f);
    Shader::SetGlobalFloat("_Speed", 3.5f);
}

void WeatherController::Snow(int level) {
    // With two rows, level 5 becomes 1 and level -1 becomes 0, which keeps the row lookup in
    // Update in range.
    level = std::clamp(level, 0, static_cast<int>(snowLevelCfg().size()) - 1);
    Shader::DisableKeyword("IS_RAIN");
    Shader::DisableKeyword("IS_NORMAL");
    Shader::EnableKeyword("IS_SNOW");
    Shader::SetGlobalColor("_SnowColor", engine::Color(1, 1, 1, 1));
    isSnowing = true;
    snowingLevel = level;
    isNormaling = false;
    // Global and running value are both zeroed, so calling Snow again restarts the build-up.
    Shader::SetGlobalVector("_WeatherInfo", Vector4::zero());
    SnowInfo = Vector4::zero();
}

void WeatherController::Normal() {
    isSnowing = false;
    // This equals 60 steps of row 0: 60 * 0.005 = 0.3 and 60 * 0.0123333 is about 0.74.
    SnowInfo = Vector4(0.0f, 0.3f, 0.74f, 0.0f);
    isNormaling = true;
}

void WeatherController::Update() {
    if (isSnowing) {
        const Vector4& row = snowLevelCfg()[static_cast<std::size_t>(snowingLevel)];
        SnowInfo = SnowInfo + row;
        // The limit is 60 steps, z = 0.9 for level 1. Beyond it SnowInfo goes on growing, but the
        // global stays at the last value published.
        if (SnowInfo.z <= 60.0f * row.z) Shader::SetGlobalVector("_WeatherInfo", SnowInfo);
    }
    if (isNormaling) {
        // The melt uses row 0 for any level, matching the start value set in Normal. After 60
        // steps z is about 0.000002 and still published; the next step makes it negative, so the
        // keywords switch and the negative value never reaches the shader.
        SnowInfo = SnowInfo - snowLevelCfg()[0];
        if (SnowInfo.z >= 0.0f) {
            Shader::SetGlobalVector("_WeatherInfo", SnowInfo);
        } else {
            Shader::DisableKeyword("IS_RAIN");
            Shader::DisableKeyword("IS_SNOW");
            Shader::EnableKeyword("IS_NORMAL");
            isNormaling = false;
        }
    }
}

}  // namespace QM
