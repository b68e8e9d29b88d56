/*
 * Pushes light data to the shaders, partly through globals and partly through values on single
 * materials. RenderTarget rebuilds its renderer list before each write, whereas
 * LightProbesController gathers materials once in Start and its Update reuses them. The probe path
 * runs from position to harmonics to six colours, which reach the materials only while
 * SceneSettingManager has a current weather.
 */
#include "world/virtual_lighting.h"

#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/light.h"
#include "engine/render/light_probes.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "world/scene_setting_manager.h"

namespace QM {

using engine::Shader;
using engine::Vector4;

namespace {
constexpr const char* kPointClouds[6] = {"_pointCloud0", "_pointCloud1", "_pointCloud2",
                                         "_pointCloud3", "_pointCloud4", "_pointCloud5"};
// Results index per ambient colour: the axis order +x, -x, +y, -y, +z, -z.
constexpr int kResultOf[6] = {2, 3, 0, 1, 5, 4};
}  // namespace

void VirtualLightFollow::Update() {
    Shader::SetGlobalVector("_VirtualLitDir", Vector4(transform()->forward(), 0.0f));
}

void RenderTarget::Collect(engine::GameObject* go) {
    // An inactive object ends the walk for its whole subtree, not just for itself.
    if (!go->activeInHierarchy()) return;
    for (const auto& c : go->components())
        if (auto* smr = c->As<engine::SkinnedMeshRenderer>(); smr && c->alive()) smrs.push_back(smr);
    engine::Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) Collect(t->GetChild(i)->gameObject());
}

void RenderTarget::SetVirtualLitDir() {
    // Cleared before the model is looked up, so a lost model leaves an empty list instead of last
    // frame's raw pointers.
    smrs.clear();
    if (engine::GameObject* model = _model_node.get()) Collect(model);
}

void RenderTarget::Update() {
    SetVirtualLitDir();
    if (smrs.empty() || !_model_node) return;
    const Vector4 dir(transform()->forward(), 0.0f);
    for (engine::SkinnedMeshRenderer* r : smrs) {
        const auto& mats = r->materials();
        for (auto it = mats.rbegin(); it != mats.rend(); ++it) {
            // An empty material slot is skipped and the remaining slots still get their values.
            if (!*it) continue;
            (*it)->SetVector("_VirtualLitDir", dir);
            (*it)->SetColor("_VirtualLitColor", _Color);
        }
    }
}

void LightProbesController::Start() {
    // Emptied first so that a repeated Start does not list materials twice.
    Mats.clear();
    for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>()) {
        r->material();  // the renderer's own copy, made now if it is still shared
        const auto& own = r->sharedMaterial();
        if (own && own->HasProperty("_ShadowColor")) Mats.push_back(own);
    }
}

void LightProbesController::Update() {
    engine::SphericalHarmonicsL2 sh;
    engine::LightProbes::GetInterpolatedProbe(transform()->position(), sh);
    sh.Evaluate(Directions, Results);
    // Results is already refreshed at this point, so without a weather it still follows the probes
    // while the materials and the intensity global keep their last values.
    Weather* weather = SceneSettingManager::GetCurrentWeather().get();
    if (!weather) return;
    // Results follows the order of Directions, not of the shader names. For i = 4 the table gives
    // 5, so "_pointCloud4" gets the colour evaluated along (0, 0, 1). Reordering Directions needs
    // a matching change in kResultOf.
    for (const auto& m : Mats)
        for (int i = 0; i < 6; ++i)
            m->SetColor(kPointClouds[i], Results[static_cast<std::size_t>(kResultOf[i])]);
    // The weather's upper bound, as authored; the probe's own brightness does not drive it.
    Shader::SetGlobalFloat("_VirtualLitIntensity", weather->MaxVirtualLitIntensity);
}

void TMPFogInfo::Update() {
    // Sets globals only; the values LightProbesController puts on materials under the same names
    // are not touched.
    for (const char* name : kPointClouds) Shader::SetGlobalVector(name, Vector4::one());
}

void RenderController::Start() {
    engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Flat);
    engine::RenderSettings::SetAmbientLight(engine::Color(1, 1, 1, 1));
}

}  // namespace QM
