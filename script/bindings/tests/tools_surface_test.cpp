// The developer tool classes as the scripts see them: the golden surface, and a boot script
// that tunes the tools on the camera and starts their work.

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/render/fog.h"
#include "script/bindings/tests/surface_fixture.h"
#include "tools/light_probe_test.h"
#include "tools/material_change_test.h"
#include "tools/model_effect_check.h"
#include "tools/scene_test.h"
#include "tools/tool_controller.h"

namespace {

// The tool classes in the order of the own list.
const std::vector<std::string> kToolClasses = {
    "QM.ToolController", "QM.SceneTest",  "QM.AppointCheck",      "QM.Test.LightProbeTest",
    "QM.MaterialChangeTest", "QM.ModelCheck", "QM.ModelEffectCheck",
};

class ToolSurface : public qmtest::SurfaceBoot {};

TEST_F(ToolSurface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("tools_surface.txt", kToolClasses);
}

TEST_F(ToolSurface, BootScriptTunesAndStartsTheTools) {
    engine::Screen::SetResolution(1920, 1080);
    auto* camera = engine::GameObject::Create("MainCamera");
    auto* tools = camera->AddComponent<QM::ToolController>();
    auto* walk = camera->AddComponent<QM::SceneTest>();
    auto* probes = camera->AddComponent<QM::Test::LightProbeTest>();
    auto* models = camera->AddComponent<QM::ModelCheck>();
    auto* effects = camera->AddComponent<QM::ModelEffectCheck>();
    Give("tools", tools);
    Give("walk", walk);
    Give("probes", probes);
    Give("models", models);
    Give("effects", effects);
    ASSERT_TRUE(Boot(R"(
        function main()
            tools:OpenFog(true)
            tools:SetResolution(1)
            walk.speed = 3
            probes.Times = 4
            models.NumLimit = 7
            models:AddList("Assets/Res/Models/tree.prefab", 2.5)
            effects.DelayTime = 1.5
            luaFile = QM.ModelCheck.PREFABTEST_LUA_FILE
            sameFile = QM.ModelEffectCheck.PREFABTEST_LUA_FILE == luaFile
            readOnly = not pcall(function() QM.ModelCheck.PREFABTEST_LUA_FILE = "x" end)
        end
    )"));
    StepFrames(1);
    EXPECT_TRUE(engine::Fog::enabled());
    EXPECT_EQ(engine::Screen::height(), 960);
    EXPECT_EQ(walk->speed, 3);
    EXPECT_EQ(probes->Times, 4);
    EXPECT_EQ(models->NumLimit, 7);
    ASSERT_EQ(models->path_list.size(), 1u);
    EXPECT_EQ(models->path_list[0], "Assets/Res/Models/tree.prefab");
    EXPECT_FLOAT_EQ(models->playtime[0], 2.5f);
    EXPECT_FLOAT_EQ(effects->DelayTime, 1.5f);
    EXPECT_EQ(String("luaFile"), "XlsData/main/autocode/prefabtest.lua");
    EXPECT_TRUE(Bool("sameFile"));
    EXPECT_TRUE(Bool("readOnly"));
    engine::Screen::SetResolution(1280, 720);
}

}  // namespace
