/*
 * Binds the developer tools to the engine's component registry and keeps a separate table of those
 * that can be started by name. Registration ties a name string and the editable fields to each
 * type. Starting goes through the table alone: a match creates a new object, adds the component by
 * its C++ type and, for the runners, calls Start_Posi. A new tool therefore needs an entry in each
 * place if it is to be both registered and startable.
 */
#include "tools/tool_components.h"

#include "engine/core/template.h"
#include "tools/actor_sample_actions.h"
#include "tools/debug_graph.h"
#include "tools/light_probe_test.h"
#include "tools/material_change_test.h"
#include "tools/mipmap_tool.h"
#include "tools/model_effect_check.h"
#include "tools/prefab_play.h"
#include "tools/scene_test.h"
#include "tools/test_menu.h"
#include "tools/tool_controller.h"

namespace QM {

namespace {
// Serves the two list tests, which share these member names. The template keyword is required
// because the type that RegisterComponent returns depends on T.
template <class T>
void RegisterListTest(const char* name) {
    engine::RegisterComponent<T>(name)
        .template Field<int>("EveryNumber", &T::EveryNumber)
        .template Field<int>("Times", &T::Times)
        .template Field<int>("FpsLimit", &T::FpsLimit)
        .template Field<int>("NumLimit", &T::NumLimit)
        .template Field<float>("FTime", &T::FTime)
        .template Field<float>("Distance", &T::Distance)
        .template Field<std::vector<float>>("playtime", &T::playtime)
        .template Field<std::vector<std::string>>("path_list", &T::path_list);
}

template <class T>
void StartRunner(engine::GameObject* go) {
    // Start_Posi is called only when AddComponent returned a component.
    if (auto* t = go->AddComponent<T>()) t->Start_Posi();
}

struct Startable {
    const char* name;
    void (*start)(engine::GameObject*);
};
// Each entry is a plain function pointer, so the PrefabPlay lambda must stay without captures. It
// only adds the component, with no Start_Posi call.
const Startable kStartable[] = {
    {"QM.ModelEffectCheck", &StartRunner<ModelEffectCheck>},
    {"QM.ModelCheck", &StartRunner<ModelCheck>},
    {"QM.AppointCheck", &StartRunner<AppointCheck>},
    {"QM.SceneTest", &StartRunner<SceneTest>},
    {"QM.PrefabPlay", [](engine::GameObject* go) { go->AddComponent<PrefabPlay>(); }},
};
}  // namespace

void RegisterToolComponents() {
    RegisterListTest<ModelEffectCheck>("QM.ModelEffectCheck");
    RegisterListTest<ModelCheck>("QM.ModelCheck");
    // Registered by hand because its members have names of their own, such as EvNum and fpsLimit,
    // which RegisterListTest would not find.
    engine::RegisterComponent<AppointCheck>("QM.AppointCheck")
        .Field("EvNum", &AppointCheck::EvNum)
        .Field("times", &AppointCheck::times)
        .Field("fpsLimit", &AppointCheck::fpsLimit)
        .Field("numLimit", &AppointCheck::numLimit)
        .Field("FTime", &AppointCheck::FTime)
        .Field("s", &AppointCheck::s);
    engine::RegisterComponent<PrefabPlay>("QM.PrefabPlay")
        .Field("particlesMax", &PrefabPlay::particlesMax)
        .Field("path", &PrefabPlay::path);
    engine::RegisterComponent<SceneTest>("QM.SceneTest").Field("speed", &SceneTest::speed);
    engine::RegisterComponent<ActorSampleActions>("QM.ActorSampleActions");
    engine::RegisterComponent<DebugGraph>("QM.DebugGraph");
    engine::RegisterComponent<Test::LightProbeTest>("QM.Test.LightProbeTest").Field("Times", &Test::LightProbeTest::Times);
    engine::RegisterComponent<ToolController>("QM.ToolController");
    engine::RegisterComponent<MipmapTool>("QM.MipmapTool");
    engine::RegisterComponent<MaterialChangeTest>("QM.MaterialChangeTest")
        .Field("Length", &MaterialChangeTest::Length)
        .Field("Part", &MaterialChangeTest::Part);
    engine::RegisterComponent<ui_test_menu>("QM.ui_test_menu");
    engine::RegisterComponent<SkillEditor::RuntimeInputDetector>("QM.SkillEditor.RuntimeInputDetector");
    engine::RegisterComponent<DebugShortcut>("QM.DebugShortcut");
}

std::vector<std::string> StartableTools() {
    std::vector<std::string> out;
    for (const auto& s : kStartable) out.emplace_back(s.name);
    return out;
}

// Compares the whole name, case included: "QM.SceneTest" matches, "SceneTest" does not. The error
// text is written only on failure.
bool StartTool(const std::string& name, std::string& error) {
    for (const auto& s : kStartable) {
        if (name != s.name) continue;
        // The object is created after the match, so an unknown name leaves no empty ToolRunner in
        // the scene.
        s.start(engine::GameObject::Create("ToolRunner"));
        return true;
    }
    error = "unknown tool \"" + name + "\"";
    return false;
}

}  // namespace QM
