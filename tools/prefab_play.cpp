/*
 * Loads the template behind each ".prefab" file below a folder, plays it at a fixed spot and
 * tracks the peak number of live particles in its root system. Start launches the Count routine,
 * which waits for the main camera, takes the sorted list from ListEffects and works through it,
 * yielding once per sample. Templates that do not load, carry the excluded controller or have no
 * emitting root system are passed over. At the end the object named "test" is destroyed.
 */
#include "tools/prefab_play.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "actors/camera_controller.h"
#include "engine/anim/animator.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/render/particle_renderer.h"
#include "resources/resources_manager.h"
#include "tools/tool_support.h"

namespace QM {

namespace {
// Reads the raw template tree, so an effect can be left out before anything is instantiated. Just
// the root's own component list is looked at, not its children.
bool CarriesAimIndicator(const nlohmann::json& tree) {
    auto it = tree.find("components");
    if (it == tree.end() || !it->is_array()) return false;
    for (const auto& c : *it)
        if (c.is_object() && c.value("type", "") == "QM.PlayFightJoystickController") return true;
    return false;
}

// Every "*.prefab" below the folder. Sorted, so that a sweep reads the same on every machine.
std::vector<std::string> ListEffects(const std::string& folder, bool* ok) {
    std::vector<std::string> out;
    std::error_code ec;
    *ok = std::filesystem::is_directory(folder, ec);
    if (!*ok) return out;
    // The error_code overloads end the walk at a directory error instead of throwing; the list
    // then holds what was found up to there.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".prefab")
            out.push_back(it->path().generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

void PrefabPlay::Start() {
    StartRoutine(Count());
}

engine::Routine PrefabPlay::Count() {
    while (!(mainCamera = FindActiveByName("MainCamera"))) co_await engine::NextFrame{};
    if (CameraController* follow = FollowCameraOf(mainCamera.get()))
        follow->SetIsFollowImmidiate(true);
    else
        engine::Log::Warning("PrefabPlay: \"MainCamera\" has no follow camera; the camera is only turned");
    FacePoint(mainCamera->transform(), center_orginal);
    engine::Log::Info("粒子数量检测开始");

    bool folderFound = false;
    const std::vector<std::string> files = ListEffects(path, &folderFound);
    if (!folderFound) engine::Log::Errorf("PrefabPlay: effect folder {} not found", path);

    for (const std::string& file : files) {
        times = 5;
        particles = 0;
        auto tpl = std::dynamic_pointer_cast<engine::TemplateAsset>(ABTools::ResourcesManager::Load(file));
        if (!tpl || CarriesAimIndicator(tpl->tree())) continue;
        engine::Ref<engine::GameObject> fx = engine::Instantiate(tpl->tree());
        if (!fx) continue;
        fx->transform()->SetPosition(center_orginal);
        engine::Ref<engine::ParticleSystem> ps = fx->GetComponent<engine::ParticleSystem>();
        if (!ps || !ps->emission.enabled) {
            engine::Object::DestroyImmediate(fx.get());
            continue;
        }
        auto* psr = fx->GetComponent<engine::ParticleSystemRenderer>();
        if (psr && psr->enabled() && !psr->trailMaterial)
            engine::Log::Warning(file + ":Renderer为开启状态，并且材质为空");
        ps->Play();
        // Counted in whole samples: a float counter stepped by 0.01 lands on its end only by
        // the grace of rounding.
        for (int left = kSamples; ps && left > 0; --left) {
            // The peak counts, not the last value: an effect that climbs to 50 and falls back to
            // 10 is reported against a limit of 45.
            particles = std::max(particles, ps->particleCount);
            // Runs from 4.99 on the first sample (left is 500) to 0 on the last (left is 1).
            times = 0.01f * static_cast<float>(left - 1);
            co_await engine::NextFrame{};
        }
        if (particles >= particlesMax) engine::Log::Error(file + ":" + std::to_string(particles));
        engine::Object::DestroyImmediate(fx.get());
    }
    engine::Log::Info("粒子数量检测结束");
    if (engine::GameObject* test = FindActiveByName("test")) engine::Object::Destroy(test);
}

}  // namespace QM
