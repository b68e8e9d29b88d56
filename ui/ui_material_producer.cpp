/*
 * Copies one weather record into member values, then writes those values to materials frame by
 * frame. Start and SetIsNpc go through Load, which takes both the record and the renderer list,
 * while Update calls LoadWeather alone, so a reload leaves the list as it was. The writes use the
 * stored copies; the record handle only decides whether to write or to reload.
 */
#include "ui/ui_material_producer.h"

#include <array>
#include <string_view>

#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "world/scene_setting_manager.h"

namespace QM {

using engine::Vector4;

void UIMaterialProducer::LoadWeather() {
    weather = SceneSettingManager::LoadWeatherUI(isNpc);
    // Remembers whether the last load gave a record. Update retries only when one existed and is
    // gone; a load that finds none is not repeated each frame but waits for the next Load.
    hadWeather_ = static_cast<bool>(weather);
    if (!weather) return;
    values_ = Values{weather->VirtualLitColor, weather->MaxVirtualLitIntensity, weather->MainLightIntensity,
                     weather->FogColor,       weather->FogColor2,              weather->FogColor3};
    envInfo = Vector4(weather->Rain, weather->NormalScale, weather->Brightness, weather->Reflection);
    // The record's fog numbers are scaled for the shader vector: an opacity of 500 becomes 0.5,
    // and so does a density of 50.
    fogInfo = Vector4(1000.0f, weather->FogOpacity * 0.001f, weather->FogHeight * 0.001f,
                      weather->FogDensity * 0.01f);
}

void UIMaterialProducer::Load() {
    LoadWeather();
    smrs.clear();
    for (auto* r : gameObject()->GetComponentsInChildren<engine::SkinnedMeshRenderer>(false))
        smrs.emplace_back(r);
}

void UIMaterialProducer::Start() {
    Load();
}

void UIMaterialProducer::SetIsNpc(bool npc) {
    isNpc = npc;
    Load();
}

void UIMaterialProducer::Update() {
    if (!weather && hadWeather_) LoadWeather();
    if (!weather) return;
    static constexpr std::array<std::string_view, 6> kPointClouds = {
        "_pointCloud0", "_pointCloud1", "_pointCloud2", "_pointCloud3", "_pointCloud4", "_pointCloud5"};
    const Values& w = values_;
    for (const auto& smr : smrs) {
        if (!smr) continue;
        for (const auto& m : smr->materials()) {
            if (!m) continue;
            m->SetVector("_FogInfo", fogInfo);
            m->SetColor("_VirtualLitColor", w.virtualLitColor);
            m->SetFloat("_VirtualLitIntensity", w.maxVirtualLitIntensity);
            m->SetFloat("_MainLightIntensity", w.mainLightIntensity);
            m->SetColor("_FogColor", w.fogColor);
            m->SetColor("_FogColor2", w.fogColor2);
            m->SetColor("_FogColor3", w.fogColor3);
            for (std::string_view p : kPointClouds) m->SetVector(p, Vector4(1, 1, 1, 1));
            m->SetVector("_EnvInfo", envInfo);
        }
    }
}

void UIMaterialProducer::OnDestroy() {
    if (weather) engine::Object::Destroy(weather.get());
}

}  // namespace QM
