/*
 * Checks that a producer on a model writes the values of an interface weather into the materials
 * of the model's skinned parts. SetUp packs two weather prefabs into a store, launches the manager
 * and creates the interface root and the model; Producer then adds the component and steps a
 * frame, so the load and the write are done before a test looks. The tests go on to switch the
 * weather, remove the record or add a second model, and step again before reading the shader
 * properties back from the renderers' materials.
 */
#include "ui/ui_material_producer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "resources/tests/store_fixture.h"
#include "world/scene_setting_manager.h"
#include "world/weather.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector4;

// The tolerance is tight for a reason: one expected value is about -0.00000147, which 1e-6 still
// tells apart from zero and 2e-6 would not.
void ExpectVector(const Vector4& a, const Vector4& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
    EXPECT_NEAR(a.w, b.w, 1e-6f);
}

// Interface weathers for NPC and player models packed in a real store, the interface root, and
// a model with two skinned parts (two material slots on the body) under a producer.
class UIMaterialProducerTest : public qmtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        QM::RegisterWeatherComponents();
        // The fog numbers are scaled on their way to the material: opacity 500, height 2000 and
        // density 3 are expected in _FogInfo as 0.5, 2 and 0.03.
        WriteSource("Assets/Res/PluginRes/Weather/6666/666600.prefab", R"({"name":"npc_ui","components":[
            {"type":"QM.Weather","fields":{"FogOpacity":500,"FogHeight":2000,"FogDensity":3,"Rain":0.25,
             "NormalScale":2,"Brightness":3,"Reflection":4,"VirtualLitColor":[0.1,0.2,0.3,0.4],
             "MaxVirtualLitIntensity":0.7,"MainLightIntensity":1.5,"FogColor":[0.5,0.5,0.5,0.25],
             "FogColor2":[0.2,0.3,0.4,0.5],"FogColor3":[0.6,0.7,0.8,0.9]}}]})");
        // Only the opacity is given, so the other fields keep the component's defaults. Its 100
        // arrives as 0.1 in _FogInfo, against 0.5 for the NPC weather, which tells the two loads
        // apart.
        WriteSource(
            "Assets/Res/PluginRes/Weather/9001/900104.prefab",
            R"({"name":"player_ui","components":[{"type":"QM.Weather","fields":{"FogOpacity":100}}]})");
        // Packing reads the sources written above, and the manager is launched on the packed
        // result, so these steps must keep their order.
        Pack({{"main",
               {{"version", 1},
                {"variants", {"HD"}},
                {"bundles", {{{"name", "weather.ab"}, {"assets", {"Assets/Res/PluginRes/Weather"}}}}}}},
              {"sub", {{"version", 1}}}});
        LaunchManager();
        // The weather record is placed on the object of this name, so it has to exist before a
        // producer loads.
        GameObject::Create("UIRoot");
        model = GameObject::Create("model");
        body = model->AddComponent<engine::SkinnedMeshRenderer>();
        shared = std::make_shared<engine::Material>("skin");
        // Two slots let the tests notice a write that reaches only the first material.
        body->SetSharedMaterials({shared, std::make_shared<engine::Material>("cloth")});
        head = Part("head", true);
        hidden = Part("hidden", false);
    }
    engine::SkinnedMeshRenderer* Part(const char* name, bool active) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(model->transform(), false);
        go->SetActive(active);
        auto* r = go->AddComponent<engine::SkinnedMeshRenderer>();
        r->SetSharedMaterial(std::make_shared<engine::Material>(name));
        return r;
    }
    QM::UIMaterialProducer* Producer() {
        auto* p = model->AddComponent<QM::UIMaterialProducer>();
        // The component starts within this frame; before it, neither the record nor the material
        // values can be expected.
        StepFrames(1);
        return p;
    }
    // Reads through materials(), the renderer's own copies, because the shared materials are left
    // unwritten.
    static Vector4 FogInfo(engine::Renderer* r, int slot = 0) {
        return r->materials()[slot]->GetVector("_FogInfo");
    }

    GameObject* model = nullptr;
    engine::SkinnedMeshRenderer* body = nullptr;
    engine::SkinnedMeshRenderer* head = nullptr;
    engine::SkinnedMeshRenderer* hidden = nullptr;
    std::shared_ptr<engine::Material> shared;
};

TEST_F(UIMaterialProducerTest, EveryMaterialOfTheActiveSkinnedPartsGetsTheInterfaceWeather) {
    auto* p = Producer();
    ASSERT_TRUE(p->weather);
    // The two are body and head; the inactive part is not collected.
    EXPECT_EQ(p->smrs.size(), 2u);
    for (engine::Renderer* r : {static_cast<engine::Renderer*>(body), static_cast<engine::Renderer*>(head)}) {
        for (const auto& m : r->materials()) {
            ExpectVector(m->GetVector("_FogInfo"), Vector4(1000, 0.5f, 2, 0.03f));
            ExpectVector(m->GetVector("_EnvInfo"), Vector4(0.25f, 2, 3, 4));
            EXPECT_EQ(m->GetColor("_VirtualLitColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
            EXPECT_FLOAT_EQ(m->GetFloat("_VirtualLitIntensity"), 0.7f);
            EXPECT_FLOAT_EQ(m->GetFloat("_MainLightIntensity"), 1.5f);
            EXPECT_EQ(m->GetColor("_FogColor"), Color(0.5f, 0.5f, 0.5f, 0.25f));
            EXPECT_EQ(m->GetColor("_FogColor2"), Color(0.2f, 0.3f, 0.4f, 0.5f));
            EXPECT_EQ(m->GetColor("_FogColor3"), Color(0.6f, 0.7f, 0.8f, 0.9f));
            for (int i = 0; i < 6; ++i)
                ExpectVector(m->GetVector("_pointCloud" + std::to_string(i)), Vector4(1, 1, 1, 1));
        }
    }
    EXPECT_FALSE(shared->HasProperty("_FogInfo")) << "only the renderers' own copies";
    EXPECT_FALSE(hidden->materials()[0]->HasProperty("_FogInfo"));

    // A part enabled after the start waits for the next load.
    hidden->gameObject()->SetActive(true);
    StepFrames(1);
    EXPECT_FALSE(hidden->materials()[0]->HasProperty("_FogInfo"));
    // The NPC weather was showing already, yet this call loads again, and that load collects the
    // parts active now, including the one just enabled.
    p->SetIsNpc(true);
    StepFrames(1);
    ExpectVector(FogInfo(hidden), Vector4(1000, 0.5f, 2, 0.03f));
}

// Decision: the flag chooses the weather (a player model is lit by the player's weather).
TEST_F(UIMaterialProducerTest, SetIsNpcFalseLoadsThePlayerWeather) {
    auto* p = Producer();
    p->SetIsNpc(false);
    EXPECT_FALSE(p->isNpc);
    StepFrames(1);
    ExpectVector(FogInfo(body), Vector4(1000, 0.1f, -0.00146972f * 0.001f, 0.007f));
    p->SetIsNpc(true);
    StepFrames(1);
    // Looks at the second slot this time, so the switch back is seen to reach more than the first
    // material.
    ExpectVector(FogInfo(body, 1), Vector4(1000, 0.5f, 2, 0.03f));
}

// The player's model keeps the player's weather when an NPC model loads after it: both loads
// update the one record on the interface root, and each producer writes the values of its own.
TEST_F(UIMaterialProducerTest, APlayerModelKeepsItsWeatherWhenAnNpcModelLoadsAfterIt) {
    auto* p = Producer();
    p->SetIsNpc(false);
    StepFrames(1);
    const Vector4 playerFog(1000, 0.1f, -0.00146972f * 0.001f, 0.007f);
    ExpectVector(FogInfo(body), playerFog);
    // Remembered from the running model rather than written as a number, because the player prefab
    // sets no lit colour of its own.
    const Color playerLit = body->materials()[0]->GetColor("_VirtualLitColor");

    GameObject* npc = GameObject::Create("npc");
    auto* npcBody = npc->AddComponent<engine::SkinnedMeshRenderer>();
    npcBody->SetSharedMaterial(std::make_shared<engine::Material>("npc_skin"));
    npc->AddComponent<QM::UIMaterialProducer>();
    // Stepping past the NPC load gives the player's producer frames in which it could have picked
    // up the other weather's values.
    StepFrames(2);
    ExpectVector(FogInfo(npcBody), Vector4(1000, 0.5f, 2, 0.03f));
    EXPECT_EQ(npcBody->materials()[0]->GetColor("_VirtualLitColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    ExpectVector(FogInfo(body), playerFog);
    EXPECT_EQ(body->materials()[0]->GetColor("_VirtualLitColor"), playerLit) << "not the NPC's";
    // 0.7 is the MaxVirtualLitIntensity of the NPC prefab, so finding it here would mean the
    // player's model had been given the NPC's value.
    EXPECT_NE(body->materials()[0]->GetFloat("_VirtualLitIntensity"), 0.7f);
}

TEST_F(UIMaterialProducerTest, ARecordGoneSinceTheLoadIsLoadedAgain) {
    auto* p = Producer();
    ASSERT_TRUE(p->weather);
    // The immediate form empties the producer's reference without a frame step, so the next frame
    // is the first to find the record gone.
    GameObject::DestroyImmediate(p->weather.get());
    ASSERT_FALSE(p->weather);
    // Clearing the value makes sure that the fog found below was written after the reload and is
    // not left over from the first load.
    body->materials()[0]->SetVector("_FogInfo", Vector4());
    StepFrames(1);
    ASSERT_TRUE(p->weather);
    EXPECT_EQ(p->weather->gameObject(), GameObject::Find("UIRoot"));
    ExpectVector(FogInfo(body), Vector4(1000, 0.5f, 2, 0.03f));
}

TEST_F(UIMaterialProducerTest, WithoutAnyRecordTheFrameWritesNothing) {
    // These names match no packed prefab. They are set before the producer exists, so that its
    // very first load already finds nothing.
    QM::SceneSettingManager::SetUIWeather("none/none", "none/none");
    auto* p = Producer();
    EXPECT_FALSE(p->weather);
    StepFrames(2);
    EXPECT_FALSE(body->materials()[0]->HasProperty("_FogInfo"));
}

TEST_F(UIMaterialProducerTest, DestroyingTheProducerDestroysItsRecord) {
    auto* p = Producer();
    // Kept apart from the producer, which cannot be read once destroyed. The reference turns empty
    // when the record itself is gone.
    engine::Ref<QM::Weather> record = p->weather;
    GameObject::Destroy(p);
    StepFrames(1);
    EXPECT_FALSE(record);
}

}  // namespace
