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
#include "tools/tests/tool_fixture.h"
#include "tools/tool_components.h"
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

// A load test over the tool fixture's store and frame driver (a frame lasts 1/32 s while ten
// or more cubes live, else 1/64 s).
class ToolRunSurface : public qmtest::SurfaceBootOn<qmtest::ToolTest> {
  protected:
    void SetUp() override {
        SurfaceBootOn::SetUp();
        QM::RegisterToolComponents();
        WriteSource("Assets/Res/Models/cube.prefab", R"({"name":"cube"})");
        PackAndLaunch();
        MakeCamera();
        tester = engine::GameObject::Create("tester");
        tester->transform()->SetPosition({0, 0, 20});
        Give("tester", tester);
    }
    engine::GameObject* tester = nullptr;
};

// The script adds the model load test to an object, sets its limits and list and starts it; the
// run places cubes in steps of five until the frame rate falls, writes its report and removes
// itself.
TEST_F(ToolRunSurface, BootScriptRunsOneModelLoadPass) {
    ASSERT_TRUE(Boot(R"(
        function main()
            local check = tester:AddComponent(QM.ModelCheck)
            check.FTime = 0.25
            check.EveryNumber = 5
            check.Times = 10
            check.FpsLimit = 25
            check.NumLimit = 20
            check:AddList("Assets/Res/Models/cube.prefab", 1)
            check:Start_Posi()
            listed, count = check.path_list:getItem(0), check.path_list.Length
        end
    )"));
    EXPECT_EQ(String("listed"), "Assets/Res/Models/cube.prefab");
    EXPECT_EQ(Integer("count"), 1);
    ASSERT_NE(tester->GetComponent<QM::ModelCheck>(), nullptr);
    RunUntil([&] { return tester->GetComponent<QM::ModelCheck>() == nullptr; });
    EXPECT_EQ(tester->GetComponent<QM::ModelCheck>(), nullptr) << "the run ends by removing its component";
    // The tenth cube halves the frame rate: the step after it (15 placed) falls below the limit.
    EXPECT_EQ(root.Read("persistent/TestData/ModelEffectCheck/Models_ANDROID.txt"),
              "25 64 Assets/Res/Models/cube.prefab 15 ");
    EXPECT_EQ(CountNamed("cube"), 0) << "the placed instances are gone";
}

}  // namespace
