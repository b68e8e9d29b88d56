/*
 * Checks a component that swaps the materials of a share of the scene's renderers on every frame
 * between a regular and a test variant. Launch writes the assets, packs them, loads the town scene
 * and builds a street of houses plus two renderers that must not be counted. The tests then add
 * the component and step frame by frame, reading the material names on the houses and the captured
 * log.
 */
#include "tools/material_change_test.h"

#include <gtest/gtest.h>

#include "engine/render/renderer.h"
#include "resources/resources_manager.h"
#include "tools/tests/tool_fixture.h"

namespace {

using QM::MaterialChangeTest;

class MaterialChangeTestTest : public qmtest::ToolTest {
  protected:
    void Launch(bool withMaterials = true) {
        WriteSource("Assets/Res/Scenes/Town.scene", R"({"objects":[{"name":"town_root"}]})");
        if (withMaterials) {
            WriteSource("Assets/Res/Scenes/Model/1008/Materials/1008_house_pota_001_d.mat", R"({"shader":"k7/k7_environment"})");
            WriteSource("Assets/Res/Scenes/Model/1008/Materials/1008_house_pota_001_d(test).mat", R"({"shader":"k7/k7_environment"})");
        }
        // Assets have to be written before this call, which packs them.
        PackAndLaunch();
        auto ao = QM::ABTools::SceneResourcesManager::LoadSceneAsync("Assets/Res/Scenes/Town.scene",
                                                                     engine::LoadSceneMode::Single);
        ASSERT_TRUE(ao);
        for (int i = 0; i < 10 && !ao->isDone(); ++i) StepFrames(1);
        // Made directly instead of loaded, so the houses have their material even when a test
        // leaves the material files out.
        regular = std::make_shared<engine::Material>("1008_house_pota_001_d", "k7/k7_environment");
        // Nine houses drawing the material (one inactive, found all the same), one with its
        // renderer off and one drawing something else.
        auto* street = engine::GameObject::Create("street");
        for (int i = 0; i < 9; ++i) {
            auto* house = engine::GameObject::Create("house" + std::to_string(i));
            house->transform()->SetParent(street->transform());
            house->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(regular);
            houses.emplace_back(house);
        }
        houses[8]->SetActive(false);
        auto* off = engine::GameObject::Create("off");
        off->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(regular);
        off->GetComponent<engine::MeshRenderer>()->SetEnabled(false);
        engine::GameObject::Create("tree")->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(
            std::make_shared<engine::Material>("tree", "k7/k7_trunk"));
    }
    // Reads the renderer's own copy, whose name ends in " (Instance)", not the shared material.
    static std::string Own(engine::GameObject* go) { return go->GetComponent<engine::MeshRenderer>()->material()->name(); }
    std::shared_ptr<engine::Material> regular;
    std::vector<engine::GameObject*> houses;
};

TEST_F(MaterialChangeTestTest, TheFirstQuarterAlternatesEveryFrameOnFreshCopies) {
    Launch();
    auto* test = engine::GameObject::Create("tester")->AddComponent<MaterialChangeTest>();
    StepFrames(1);
    // The nine houses include the inactive one; the disabled renderer and the tree would have made
    // it 11.
    EXPECT_EQ(test->Length, 9);
    // A quarter of 9 in whole numbers: 9 / 4 = 2.
    EXPECT_EQ(test->temp, 2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "town. 测试总数 =9 | 每次切换的个数 =2"));
    // The first frame already switched the first two to the test variant.
    EXPECT_EQ(Own(houses[0]), "1008_house_pota_001_d(test) (Instance)");
    EXPECT_EQ(Own(houses[1]), "1008_house_pota_001_d(test) (Instance)");
    // The third house lies outside the switched share and keeps the regular material.
    EXPECT_EQ(Own(houses[2]), "1008_house_pota_001_d (Instance)");
    engine::Material* before = houses[0]->GetComponent<engine::MeshRenderer>()->material();
    // The owning pointer keeps the replaced material's memory in place, so alive() can be asked
    // afterwards and the new copy cannot reuse the address held in before.
    auto keep = houses[0]->GetComponent<engine::MeshRenderer>()->materials().front();
    StepFrames(1);
    EXPECT_EQ(Own(houses[0]), "1008_house_pota_001_d (Instance)");
    EXPECT_FALSE(keep->alive()) << "each switch destroys the copy it replaces";
    EXPECT_NE(houses[0]->GetComponent<engine::MeshRenderer>()->material(), before);
    // The third frame is a switch to the test variant again, as odd frames are.
    StepFrames(1);
    EXPECT_EQ(Own(houses[1]), "1008_house_pota_001_d(test) (Instance)");
}

TEST_F(MaterialChangeTestTest, APartOfZeroSwitchesNothingWithALine) {
    Launch();
    auto* test = engine::GameObject::Create("tester")->AddComponent<MaterialChangeTest>();
    test->Part = 0;
    StepFrames(2);
    // A divisor of zero has to be caught before the share is worked out.
    EXPECT_EQ(test->temp, 0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "MaterialChangeTest: Part is 0; nothing is switched"));
    EXPECT_EQ(Own(houses[0]), "1008_house_pota_001_d (Instance)");
}

TEST_F(MaterialChangeTestTest, MissingMaterialsAreReportedPerObjectAndFrame) {
    Launch(false);
    engine::GameObject::Create("tester")->AddComponent<MaterialChangeTest>();
    StepFrames(2);
    int lines = 0;
    for (const auto& m : log.Messages()) lines += m == "materialTest 资源未加载成功";
    // Two objects in the share times two frames.
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(Own(houses[0]), "1008_house_pota_001_d (Instance)");
}

}  // namespace
