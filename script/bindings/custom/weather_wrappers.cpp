// Wrappers of the weather and lighting classes: the class-wide scene settings with the
// depth-of-field record, the snow and rain controller, the rain image effect (no members), the
// player's shadow camera and the two virtual-light components. The weather record, the scene's
// weather list, the shadow and post-processing parameters are in no list: the scene settings'
// entry registers them first, as its members take and give them, so a script can find, make,
// read and hand back what the weather uses.

#include <memory>
#include <optional>

#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "script/bindings/callback_member.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"
#include "world/rain.h"
#include "world/scene_setting_manager.h"
#include "world/shadow_map_camera.h"
#include "world/virtual_lighting.h"
#include "world/weather.h"

namespace QM::Lua {
namespace {
using engine::Component;
using SSM = QM::SceneSettingManager;
using WeatherLoad = Custom::SceneSettingManager_OnWeatherLoad;

// Nil copies nothing.
void CopyWeatherParam(Weather* self, Weather* param) {
    // The member takes an object and not a pointer, so the null test has to come before the
    // dereference. After w:CopyParam(nil) the record w is unchanged.
    if (param != nullptr) self->CopyParam(*param);
}

// The records the scene settings take and give, registered before the class itself.
void RegisterWeatherRecords(lua_State* L) {
    // CopyParam goes through the free function above, whose first parameter is the record the
    // script calls it on; binding the member directly would lose the nil case. The quoted texts
    // are the names scripts use, so a renamed C++ field must keep its text.
    Class<Weather>(L, "QM.Weather")
        .Base<Component>()
        .Extension<&CopyWeatherParam>("CopyParam")
        .Property<&Weather::Xid>("Xid")
        .Property<&Weather::Description>("Description")
        .Property<&Weather::StartDistance>("StartDistance")
        .Property<&Weather::FogOpacity>("FogOpacity")
        .Property<&Weather::FogHeight>("FogHeight")
        .Property<&Weather::FogDensity>("FogDensity")
        .Property<&Weather::FogColor>("FogColor")
        .Property<&Weather::FogColor2>("FogColor2")
        .Property<&Weather::FogColor3>("FogColor3")
        .Property<&Weather::EntireColor>("EntireColor")
        .Property<&Weather::Rain>("Rain")
        .Property<&Weather::NormalScale>("NormalScale")
        .Property<&Weather::Brightness>("Brightness")
        .Property<&Weather::Reflection>("Reflection")
        .Property<&Weather::VirtualLitColor>("VirtualLitColor")
        .Property<&Weather::MinVirtualLitIntensity>("MinVirtualLitIntensity")
        .Property<&Weather::MaxVirtualLitIntensity>("MaxVirtualLitIntensity")
        .Property<&Weather::MainLightIntensity>("MainLightIntensity")
        .Property<&Weather::EnvMap>("EnvMap")
        .Finish();
    // _weathers is bound as the member itself, beside the three calls that change the list.
    // Scripts therefore have two routes to it, and a rule added inside AddWeather does not apply
    // to code that works on _weathers directly.
    Class<WeatherParam>(L, "QM.WeatherParam")
        .Base<Component>()
        .Method<&WeatherParam::AddWeather>("AddWeather")
        .Method<&WeatherParam::RemoveWeather>("RemoveWeather")
        .Method<&WeatherParam::ClearWeather>("ClearWeather")
        .Property<&WeatherParam::_weathers>("_weathers")
        .Finish();
    Class<ShadowParam>(L, "QM.ShadowParam").Base<Component>().Property<&ShadowParam::ShadowBlend>("ShadowBlend").Finish();
    // With no member listed, a script can hold such a record and pass it on but finds no
    // post-processing values on it.
    Class<PostProcessParam>(L, "QM.PostProcessParam").Base<Component>().Finish();
}

// No value reads as nil.
std::shared_ptr<DepthOfFieldParam> GetCameraDepthOfFieldParam(engine::GameObject* camera) {
    auto p = SSM::GetCameraDepthOfFieldParam(camera);
    // The value is copied into a new object that the script shares ownership of. Setting aperture
    // on it changes that copy and not the value the scene settings returned.
    return p ? std::make_shared<DepthOfFieldParam>(*p) : nullptr;
}
}  // namespace

void Lua_QM_DepthOfFieldParam::reg(lua_State* L) {
    using D = DepthOfFieldParam;
    // Ctor<>() lets a script make a record without arguments and fill it field by field. A field
    // left alone keeps what default construction gave it, so a changed default in the struct
    // reaches scripts too.
    ValueClass<D>(L, "QM.DepthOfFieldParam")
        .Ctor<>()
        .Property<&D::focusDistance>("focusDistance")
        .Property<&D::aperture>("aperture")
        .Property<&D::focalLength>("focalLength")
        .Property<&D::useCameraFov>("useCameraFov")
        .Property<&D::kernelSize>("kernelSize")
        .Property<&D::size>("size")
        .Finish();
}

void Lua_QM_SceneSettingManager::reg(lua_State* L) {
    RegisterWeatherRecords(L);
    // GetCameraDepthOfFieldParam without SSM:: names the free function above, which turns a
    // missing value into nil; SSM's own function of that name would bypass that step. Its one
    // parameter is the camera, so no scene settings object is passed to it. onWeatherLoad is tied
    // to the WeatherLoad callback type, and the two signatures have to stay in step.
    Class<SSM>(L, "QM.SceneSettingManager")
        .Base<Component>()
        .Callback<&SSM::onWeatherLoad, WeatherLoad>("onWeatherLoad")
        .Method<&SSM::SetSceneSetting>("SetSceneSetting")
        .Method<&SSM::ChangeWeather>("ChangeWeather")
        .Method<&SSM::GetCurrentSceneSetting>("GetCurrentSceneSetting")
        .Method<&SSM::GetWeatherXid>("GetWeatherXid")
        .Method<&SSM::GetCurrentWeatherGameObject>("GetCurrentWeatherGameObject")
        .Method<&SSM::GetMainLightInChildren>("GetMainLightInChildren")
        .Method<&SSM::SetUIWeather>("SetUIWeather")
        .Method<&SSM::SetRainEffectPath>("SetRainEffectPath")
        .Method<&SSM::SetDefaultWeather>("SetDefaultWeather")
        .Method<&SSM::SetDefaultEnvMap>("SetDefaultEnvMap")
        .Method<&SSM::SetMainLight>("SetMainLight")
        .Method<&SSM::SetWeatherEffect>("SetWeatherEffect")
        .Method<&SSM::SetStartDistance>("SetStartDistance")
        .Method<&SSM::GetStartDistance>("GetStartDistance")
        .Method<&SSM::GetFogIntensity>("GetFogIntensity")
        .Method<&SSM::SetFogIntensity>("SetFogIntensity")
        .Method<&SSM::EnableAntialias>("EnableAntialias")
        .Method<&SSM::EnableBloom>("EnableBloom")
        .Method<&SSM::SetPostProcessEnable>("SetPostProcessEnable")
        .Method<&SSM::SetDofParams>("SetDofParams")
        .Method<&SSM::SetDepthOfField>("SetDepthOfField")
        .Method<&GetCameraDepthOfFieldParam>("GetCameraDepthOfFieldParam")
        .Method<&SSM::SetFakeLightSetting>("SetFakeLightSetting")
        .Method<&SSM::SetColorGradingSetting>("SetColorGradingSetting")
        .Method<&SSM::GetWbValue>("GetWbValue")
        .Method<&SSM::GetColorGradingSetting>("GetColorGradingSetting")
        .Method<&SSM::SetVignetteSetting>("SetVignetteSetting")
        .Method<&SSM::LoadWeather>("LoadWeather")
        .Method<&SSM::GetCurrentWeather>("GetCurrentWeather")
        .Method<&SSM::LoadWeatherUI>("LoadWeatherUI")
        .Method<&SSM::SetWeather>("SetWeather")
        .Method<&SSM::SetShadowParam>("SetShadowParam")
        .Method<&SSM::SetPostProcess>("SetPostProcess")
        .Finish();
}

void Lua_QM_WeatherController::reg(lua_State* L) {
    using W = WeatherController;
    // No property stands beside the three calls, so this registration gives a script no field that
    // tells which of them ran last.
    Class<W>(L, "QM.WeatherController")
        .Base<Component>()
        .Method<&W::Rain>("Rain")
        .Method<&W::Snow>("Snow")
        .Method<&W::Normal>("Normal")
        .Finish();
}

void Lua_QM_RainFX::reg(lua_State* L) {
    Class<RainFX>(L, "QM.RainFX").Base<Component>().Finish();
}

void Lua_QM_ShadowMapCamera::reg(lua_State* L) {
    using S = ShadowMapCamera;
    // Enable, OnlyMainPlayer and Player are read through the first argument and written through
    // the second: cam.Enable = false runs SetEnable(false). Shortening such a pair to one argument
    // would skip the setter. EnableInShadow has a setter but no reader here, so scripts can assign
    // it but not read it back. isFirstChildModel and the two depth members are bound directly.
    Class<S>(L, "QM.ShadowMapCamera")
        .Base<Component>()
        .Method<&S::RemoveTarget>("RemoveTarget")
        .Method<&S::AddTarget>("AddTarget")
        .Method<&S::ClearTarget>("ClearTarget")
        .Method<&S::ReculateHitOffset>("ReculateHitOffset")
        .Method<&S::OnCameraZoomed>("OnCameraZoomed")
        .Property<&S::isFirstChildModel>("isFirstChildModel")
        .Property<&S::Enable, &S::SetEnable>("Enable")
        .WriteOnly<&S::SetEnableInShadow>("EnableInShadow")
        .Property<&S::OnlyMainPlayer, &S::SetOnlyMainPlayer>("OnlyMainPlayer")
        .Property<&S::Player, &S::SetPlayer>("Player")
        .Property<&S::depthShadowMap>("depthShadowMap")
        .Property<&S::depthCaptureShader>("depthCaptureShader")
        .Finish();
}

void Lua_QM_VirtualLightFollow::reg(lua_State* L) {
    // Scripts can hold this component and use what Component offers. A new C++ member stays out of
    // their reach until it is added before Finish().
    Class<VirtualLightFollow>(L, "QM.VirtualLightFollow").Base<Component>().Finish();
}

void Lua_QM_RenderTarget::reg(lua_State* L) {
    using R = RenderTarget;
    // Despite its name the type is registered as a component, not as a texture or buffer, and
    // SetVirtualLitDir is the one member of its own that scripts get.
    Class<R>(L, "QM.RenderTarget")
        .Base<Component>()
        .Method<&R::SetVirtualLitDir>("SetVirtualLitDir")
        .Finish();
}

}  // namespace QM::Lua
