/*
 * Binds component types and their members to the string names that templates use. Plain members go
 * through Field, while members that need a conversion from JSON go through Setter, which takes one
 * function to read the value and a second one to carry it over to a clone. The two texture helpers
 * build such a pair for a given member, so Weather and ShadowMapCamera treat texture paths alike.
 * RegisterWeatherComponents has to run before a template that uses these names is loaded.
 */
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/render/light.h"
#include "resources/resources_manager.h"
#include "world/rain.h"
#include "world/shadow_map_camera.h"
#include "world/shadow_utils.h"
#include "world/virtual_lighting.h"
#include "world/weather.h"

namespace QM {

namespace {
// A texture field given as an asset path, loaded through the resource facade ("" or null: none).
template <class T>
auto TextureSetter(std::shared_ptr<engine::Texture> T::*member) {
    // The member pointer is captured by value, so the returned function stays valid after
    // TextureSetter has returned.
    return [member](T& c, const nlohmann::json& v) {
        // Null and "" both clear the field and count as success; testing them first keeps an empty
        // path from reaching the loader.
        if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
            c.*member = nullptr;
            return true;
        }
        // A value of another type, such as a number, is refused before the field is touched.
        if (!v.is_string()) return false;
        c.*member = ABTools::ResourcesManager::Load<engine::Texture>(v.get<std::string>());
        // A path that loads nothing only logs a warning. The field is then null and the setter
        // still returns true, so a missing texture is not reported as a bad value.
        if (!(c.*member)) engine::Log::Warning("[Weather] texture not found: " + v.get<std::string>());
        return true;
    };
}
// Counterpart of TextureSetter for clones: it copies the shared pointer, so clone and original use
// one texture and the path is not loaded again.
template <class T>
auto TextureCopy(std::shared_ptr<engine::Texture> T::*member) {
    return [member](T& clone, const T& original) { clone.*member = original.*member; };
}
}  // namespace

void RegisterWeatherComponents() {
    engine::RegisterLightComponents();
    // The quoted names are what authored data refers to. Renaming a C++ member is harmless as long
    // as its string stays the same. Xid can be authored here although CopyParam leaves it out.
    engine::RegisterComponent<Weather>("QM.Weather")
        .Field("Xid", &Weather::Xid)
        .Field("Description", &Weather::Description)
        .Field("StartDistance", &Weather::StartDistance)
        .Field("FogOpacity", &Weather::FogOpacity)
        .Field("FogHeight", &Weather::FogHeight)
        .Field("FogDensity", &Weather::FogDensity)
        .Field("FogColor", &Weather::FogColor)
        .Field("FogColor2", &Weather::FogColor2)
        .Field("FogColor3", &Weather::FogColor3)
        .Field("EntireColor", &Weather::EntireColor)
        .Field("Rain", &Weather::Rain)
        .Field("NormalScale", &Weather::NormalScale)
        .Field("Brightness", &Weather::Brightness)
        .Field("Reflection", &Weather::Reflection)
        .Field("VirtualLitColor", &Weather::VirtualLitColor)
        .Field("MinVirtualLitIntensity", &Weather::MinVirtualLitIntensity)
        .Field("MaxVirtualLitIntensity", &Weather::MaxVirtualLitIntensity)
        .Field("MainLightIntensity", &Weather::MainLightIntensity)
        .Setter("EnvMap", TextureSetter(&Weather::EnvMap), TextureCopy(&Weather::EnvMap));
    engine::RegisterComponent<PostProcessParam>("QM.PostProcessParam")
        .Setter(
            "Profile",
            [](PostProcessParam& p, const nlohmann::json& v) {
                // An explicit null means no profile and is accepted, unlike a value that cannot be
                // parsed.
                if (v.is_null()) {
                    p.Profile = nullptr;
                    return true;
                }
                std::string error;
                // The result is stored before it is checked, so a failed parse leaves Profile null
                // and returns false.
                p.Profile = engine::ProfileFromJson(v, &error);
                return p.Profile != nullptr;
            },
            // Copies share the profile, as placed copies of one template share its asset.
            [](PostProcessParam& clone, const PostProcessParam& original) {
                clone.Profile = original.Profile;
            });
    // Ids set through this field do not pass AddWeather, so its duplicate check does not apply to
    // them.
    engine::RegisterComponent<WeatherParam>("QM.WeatherParam").Field("_weathers", &WeatherParam::_weathers);
    // No fields are exposed: a new controller has both state flags off, and its Update does
    // nothing until Snow or Normal is called.
    engine::RegisterComponent<WeatherController>("QM.WeatherController");
    engine::RegisterComponent<RainFX>("QM.RainFX")
        .Field("Speed", &RainFX::Speed)
        .Field("Fade", &RainFX::Fade);
    engine::RegisterComponent<RainLighting>("QM.RainLighting")
        .Field("mAdditiveIntensity", &RainLighting::mAdditiveIntensity)
        .Field("mTreeLightIntensity", &RainLighting::mTreeLightIntensity)
        .Field("mLastTime", &RainLighting::mLastTime)
        .Field("mFrequency", &RainLighting::mFrequency)
        .Field("mMinIntensity", &RainLighting::mMinIntensity)
        .Field("mBoltTime", &RainLighting::mBoltTime);
    engine::RegisterComponent<RainDomeController>("QM.RainDomeController")
        .Field("mOpacity", &RainDomeController::mOpacity)
        .Field("mSpeed", &RainDomeController::mSpeed);
    engine::RegisterComponent<ShadowParam>("QM.ShadowParam").Field("ShadowBlend", &ShadowParam::ShadowBlend);
    // T is deduced from the member pointer, so the helpers written for Weather serve this type
    // unchanged.
    engine::RegisterComponent<ShadowMapCamera>("QM.ShadowMapCamera")
        .Field("isFirstChildModel", &ShadowMapCamera::isFirstChildModel)
        .Setter("depthShadowMap", TextureSetter(&ShadowMapCamera::depthShadowMap),
                TextureCopy(&ShadowMapCamera::depthShadowMap))
        .Setter(
            "depthCaptureShader",
            [](ShadowMapCamera& c, const nlohmann::json& v) {
                // Any value that is not a string clears the shader, and only null is accepted
                // among those. A number therefore returns false with the field already cleared,
                // whereas TextureSetter leaves its field alone. The result judges the type only: a
                // name that Find cannot resolve still returns true.
                c.depthCaptureShader = v.is_string() ? engine::Shader::Find(v.get<std::string>()) : nullptr;
                return v.is_string() || v.is_null();
            },
            [](ShadowMapCamera& clone, const ShadowMapCamera& original) {
                clone.depthCaptureShader = original.depthCaptureShader;
            });
    engine::RegisterComponent<VirtualLightFollow>("QM.VirtualLightFollow");
    // While _model_node is unset, the component's Update collects nothing and returns early.
    engine::RegisterComponent<RenderTarget>("QM.RenderTarget")
        .Field("_model_node", &RenderTarget::_model_node);
    // Directions is not exposed, so templates cannot upset the order that kResultOf in
    // virtual_lighting.cpp relies on.
    engine::RegisterComponent<LightProbesController>("QM.LightProbesController");
    engine::RegisterComponent<TMPFogInfo>("QM.TMPFogInfo");
    engine::RegisterComponent<RenderController>("QM.RenderController");
    // The registered name follows the type's own namespace, not the QM prefix used by the others
    // here.
    engine::RegisterComponent<K7::Shadow::Utils::ShadowProjector>("K7.Shadow.Utils.ShadowProjector");
}

}  // namespace QM
