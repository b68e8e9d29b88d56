/*
 * Walks the active scene once at start to gather the enabled renderers that draw the material
 * under test, then flips the leading part of that list on each frame. DrawsTested serves both
 * steps, so no per-object state is kept: the name of the renderer's own copy tells which material
 * comes next.
 */
#include "tools/material_change_test.h"

#include <functional>

#include "engine/log/log.h"
#include "engine/render/renderer.h"
#include "engine/scenes/scene_manager.h"
#include "resources/resources_manager.h"

namespace QM {

namespace {
// Whether the renderer's own material (made now when it has none) is the instance copy of the
// regular material under test.
bool DrawsTested(engine::MeshRenderer& r) {
    engine::Material* own = r.material();
    return own && own->name() == MaterialChangeTest::kInstanceName;
}
}  // namespace

void MaterialChangeTest::Start() {
    const engine::Scene scene = engine::SceneManager::GetActiveScene();
    if (!scene.IsValid()) {
        engine::Log::Error("当前场景无效：" + scene.name);
        return;
    }
    std::function<void(engine::GameObject*)> visit = [&](engine::GameObject* go) {
        auto* r = go->GetComponent<engine::MeshRenderer>();
        // The enabled check stands before DrawsTested because that call can create a material
        // copy, which disabled renderers are thus spared.
        if (r && r->enabled() && DrawsTested(*r)) {
            ++Length;
            ChangeObject.emplace_back(go);
        }
        for (int i = 0; i < go->transform()->childCount(); ++i) visit(go->transform()->GetChild(i)->gameObject());
    };
    for (engine::GameObject* root : engine::SceneManager::GetRootGameObjects(scene)) visit(root);
    if (Part == 0) {
        engine::Log::Warning("MaterialChangeTest: Part is 0; nothing is switched");
        temp = 0;
    } else {
        // Integer division drops the remainder: 10 objects with Part 4 give 2 per frame, and fewer
        // than 4 give 0.
        temp = Length / Part;
    }
    engine::Log::Info(scene.name + ". 测试总数 =" + std::to_string(Length) + " | 每次切换的个数 =" + std::to_string(temp));
}

void MaterialChangeTest::MaterialChange() {
    materialTest_2 = std::dynamic_pointer_cast<engine::Material>(ABTools::ResourcesManager::Load(path_2));
    materialTest_1 = std::dynamic_pointer_cast<engine::Material>(ABTools::ResourcesManager::Load(path_1));
    for (int i = 0; i < temp && i < static_cast<int>(ChangeObject.size()); ++i) {
        auto* r = ChangeObject[static_cast<std::size_t>(i)]
                      ? ChangeObject[static_cast<std::size_t>(i)]->GetComponent<engine::MeshRenderer>()
                      : nullptr;
        if (!r) continue;
        const auto& chosen = DrawsTested(*r) ? materialTest_2 : materialTest_1;
        if (!chosen) {
            engine::Log::Error("materialTest 资源未加载成功");
            continue;
        }
        // The renderer's own copy is destroyed before the shared material is set; without this
        // each switch would leave one more copy behind.
        if (auto* own = r->material()) own->Destroy();
        r->SetSharedMaterial(chosen);
        r->material();  // the renderer draws its own copy of the chosen material
    }
}

}  // namespace QM
