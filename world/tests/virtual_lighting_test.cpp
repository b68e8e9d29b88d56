/*
 * Checks how lighting values reach shader globals and character materials, in the town scene of
 * the weather fixture. A known light probe is placed at the origin and a copy is kept, so expected
 * colours are evaluated from the same data the components read. Each test builds its objects,
 * steps a frame to let the components write, then reads the materials or the globals back.
 */
#include "world/virtual_lighting.h"

#include <gtest/gtest.h>

#include "engine/assets/material.h"
#include "engine/render/light.h"
#include "engine/render/light_probes.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "world/scene_setting_manager.h"
#include "world/tests/weather_fixture.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Shader;
using engine::Vector3;
using engine::Vector4;

// The _ShadowColor property is what gets a material picked up by the probe controller; its value
// plays no part in these tests.
std::shared_ptr<engine::Material> ShadowedMaterial(const char* name) {
    return std::make_shared<engine::Material>(name, "k7/character",
                                              nlohmann::json{{"_ShadowColor", {0, 0, 0, 1}}});
}

class VirtualLightingTest : public qmtest::WeatherSceneTest {
  protected:
    // The base set-up packs the bundles and launches the manager, so it has to come before the
    // town can be loaded.
    void SetUp() override {
        WeatherSceneTest::SetUp();
        LoadNow(qmtest::kWeatherTown, engine::LoadSceneMode::Single);
        // One probe whose light differs in each of the six axis directions.
        engine::SphericalHarmonicsL2 sh;
        sh.AddAmbientLight(Color(0.1f, 0.1f, 0.1f));
        sh.AddDirectionalLight(Vector3(1, 0, 0), Color(1, 0, 0), 1.0f);
        sh.AddDirectionalLight(Vector3(0, 1, 0), Color(0, 1, 0), 0.5f);
        sh.AddDirectionalLight(Vector3(0, 0, -1), Color(0, 0, 1), 0.25f);
        probe = sh;
        engine::LightProbes::SetProbes({{Vector3(0, 0, 0), sh}});
    }
    // Builds three skinned parts, of which the cape alone lacks the shadow colour: the probe
    // controller takes two materials, while the render target lists all three renderers.
    GameObject* Model() {
        auto* root = GameObject::Create("model");
        for (const char* name : {"head", "body", "cape"}) {
            auto* part = GameObject::Create(name);
            part->transform()->SetParent(root->transform());
            auto* r = part->AddComponent<engine::SkinnedMeshRenderer>();
            r->SetSharedMaterial(std::string(name) == "cape" ? std::make_shared<engine::Material>("cape")
                                                             : ShadowedMaterial(name));
        }
        return root;
    }
    engine::SphericalHarmonicsL2 probe;
};

TEST_F(VirtualLightingTest, ProbeColoursGoToTheShadowedMaterialsInAxisOrderOnceAWeatherIsCurrent) {
    GameObject* model = Model();
    auto* c = model->AddComponent<QM::LightProbesController>();
    StepFrames(1);
    ASSERT_EQ(c->materials().size(), 2u) << "the cape's material has no shadow colour";
    EXPECT_FALSE(c->materials()[0]->HasProperty("_pointCloud0")) << "nothing before a weather is current";

    QM::SceneSettingManager::SetSceneSetting(6001, GameObject::Find("MainCamera"), 0, nullptr);
    // Cleared after the weather is set, so the 0.8 read below must have been written during the
    // next frame.
    Shader::SetGlobalFloat("_VirtualLitIntensity", 0.0f);
    StepFrames(1);
    // The position in this list is the number in the property name: +x goes to _pointCloud0, -x to
    // _pointCloud1, and so on to -z in _pointCloud5.
    const Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& m : c->materials())
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(m->GetColor("_pointCloud" + std::to_string(i)), probe.Evaluate(axes[i])) << i;
    // Results does not follow the axis order: its first entry is the light from above, which the
    // materials receive as _pointCloud2.
    EXPECT_EQ(c->Results[0], probe.Evaluate(Vector3(0, 1, 0)));
    // The weather's upper bound, not the probe's clamped brightness (this probe is dimmer).
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_VirtualLitIntensity"), 0.8f);
}

TEST_F(VirtualLightingTest, RenderTargetWritesDirectionAndColourIntoAReusedList) {
    GameObject* model = Model();
    auto* holder = GameObject::Create("target");
    // A yaw of 90 degrees turns forward from +z to +x, hence the direction near (1, 0, 0) expected
    // below.
    holder->transform()->SetEulerAngles(Vector3(0, 90, 0));
    auto* t = holder->AddComponent<QM::RenderTarget>();
    StepFrames(1);
    EXPECT_TRUE(t->renderers().empty()) << "no model, nothing done";
    t->_model_node = model;
    t->SetColor(Color(0.2f, 0.4f, 0.6f, 1));
    StepFrames(1);
    ASSERT_EQ(t->renderers().size(), 3u);
    // An unchanged data pointer after more frames shows that the list kept its buffer.
    const auto* list = t->renderers().data();
    StepFrames(5);
    EXPECT_EQ(t->renderers().data(), list) << "refilled in place every frame";
    auto* r = t->renderers()[2];
    const Vector4 dir = r->materials()[0]->GetVector("_VirtualLitDir");
    EXPECT_NEAR(dir.x, 1.0f, 1e-5f);
    EXPECT_NEAR(dir.z, 0.0f, 1e-5f);
    EXPECT_EQ(dir.w, 0.0f);
    EXPECT_EQ(r->materials()[0]->GetColor("_VirtualLitColor"), Color(0.2f, 0.4f, 0.6f, 1));
    model->transform()->GetChild(1)->gameObject()->SetActive(false);
    StepFrames(1);
    EXPECT_EQ(t->renderers().size(), 2u) << "inactive parts drop out";
}

// Both followers write the same global direction. a faces +z and b, created later, faces -z, so a
// z of -1 means b wrote last.
TEST_F(VirtualLightingTest, LastFollowerDecidesAndFlatWhiteAmbient) {
    auto* a = GameObject::Create("a");
    a->AddComponent<QM::VirtualLightFollow>();
    auto* b = GameObject::Create("b");
    b->transform()->SetEulerAngles(Vector3(0, 180, 0));
    b->AddComponent<QM::VirtualLightFollow>();
    b->AddComponent<QM::TMPFogInfo>();
    b->AddComponent<QM::RenderController>();
    // Zeroed after the components are added, so the ones read below were written during the frame.
    Shader::SetGlobalVector("_pointCloud3", Vector4(0, 0, 0, 0));
    StepFrames(1);
    EXPECT_NEAR(Shader::GetGlobalVector("_VirtualLitDir").z, -1.0f, 1e-5f);
    EXPECT_EQ(Shader::GetGlobalVector("_pointCloud3"), Vector4::one());
    EXPECT_EQ(engine::RenderSettings::ambientMode(), engine::AmbientMode::Flat);
    EXPECT_EQ(engine::RenderSettings::ambientLight(), Color(1, 1, 1, 1));
}

}  // namespace
