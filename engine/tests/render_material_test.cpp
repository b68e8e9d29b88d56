/*
 * Checks how materials resolve their values, how a renderer makes its own copies of shared
 * materials, and how global shader state starts over with the engine. A material looks first at
 * values set at run time, then at the stored ones, then at defaults. A renderer copies its shared
 * materials when its own are first asked for and keeps those copies, so changes to them stay with
 * that renderer.
 */
#include <gtest/gtest.h>

#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "testing/engine_test.h"

namespace {

class RenderMaterialTest : public qmtest::EngineTest {};

TEST_F(RenderMaterialTest, RunTimeValuesWinOverStoredOnesAndDefaultsFillTheRest) {
    engine::Material m("rock", "Standard",
                       {{"_Tint", {0.5, 0.5, 0.5, 1}}, {"_Gloss", 0.25}, {"renderQueue", 2450}});
    EXPECT_FLOAT_EQ(m.GetFloat("_Gloss"), 0.25f);
    EXPECT_FLOAT_EQ(m.GetVector("_Tint").x, 0.5f);
    EXPECT_EQ(m.renderQueue(), 2450);
    m.SetFloat("_Gloss", 1.0f);
    m.SetVector("_Tint", {1, 2, 3, 4});
    m.SetRenderQueue(3000);
    EXPECT_FLOAT_EQ(m.GetFloat("_Gloss"), 1.0f);
    EXPECT_FLOAT_EQ(m.GetVector("_Tint").w, 4.0f);
    EXPECT_EQ(m.renderQueue(), 3000);
    EXPECT_FALSE(m.HasProperty("_Missing"));
    EXPECT_EQ(m.mainTextureScale(), engine::Vector2(1, 1));
    EXPECT_EQ(m.mainTextureOffset(), engine::Vector2(0, 0));
    // Without a stored or set queue the default is 2000.
    EXPECT_EQ(engine::Material("plain").renderQueue(), 2000);
}

TEST_F(RenderMaterialTest, OwnCopiesPerSlotLeaveTheSharedMaterialsAlone) {
    auto* go = engine::GameObject::Create("rock");
    auto* r = go->AddComponent<engine::MeshRenderer>();
    auto a = std::make_shared<engine::Material>("a");
    auto b = std::make_shared<engine::Material>("b");
    a->EnableKeyword("K");
    r->SetSharedMaterials({a, b});
    const auto& own = r->materials();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0]->name(), "a (Instance)");
    EXPECT_EQ(own[1]->name(), "b (Instance)");
    EXPECT_TRUE(own[0]->IsKeywordEnabled("K"));
    // The keyword was copied along with the material; switching it off here must not reach the
    // shared one, so the copy needs its own keyword set.
    own[0]->DisableKeyword("K");
    own[1]->SetColor(engine::Color(1, 0, 0, 1));
    EXPECT_TRUE(a->IsKeywordEnabled("K"));
    EXPECT_EQ(b->color(), engine::Color(1, 1, 1, 1));
    // A second call hands out the same copies, not copies of copies.
    EXPECT_EQ(r->materials()[0].get(), own[0].get());
    EXPECT_EQ(r->material(), own[0].get());
}

TEST_F(RenderMaterialTest, GlobalsAndKeywordsStartEmptyInAFreshEngine) {
    engine::Shader::SetGlobalFloat("_IsFullPix", 1.0f);
    engine::Shader::EnableKeyword("RAIN");
    engine::Shader::SetGlobalMaximumLOD(150);
    EXPECT_TRUE(engine::Shader::IsKeywordEnabled("RAIN"));
    EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat("_IsFullPix"), 1.0f);
    // Restarts the engine by hand. SetUp has to follow, because the framework calls TearDown once
    // more after the test.
    TearDown();
    SetUp();
    EXPECT_FALSE(engine::Shader::HasGlobal("_IsFullPix"));
    EXPECT_FALSE(engine::Shader::IsKeywordEnabled("RAIN"));
    EXPECT_TRUE(engine::Shader::keywordCalls().empty());
    EXPECT_GT(engine::Shader::globalMaximumLOD(), 600);
    // An id is stable for a name and differs between these two names.
    EXPECT_EQ(engine::Shader::PropertyToID("_Color"), engine::Shader::PropertyToID("_Color"));
    EXPECT_NE(engine::Shader::PropertyToID("_Color"), engine::Shader::PropertyToID("_Progress"));
}

}  // namespace
