// Monster hit flash and dissolve: keywords on the model's own materials, the dissolve copies and
// their progress, the callback, a second dissolve, a missing template and the release of the
// copies when the monster goes.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "actors/monster_controller.h"
#include "engine/assets/material.h"
#include "engine/core/core.h"
#include "engine/render/renderer.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

using engine::Material;
using engine::Texture;
using QM::MonsterController;

// Gives the controller a model with two material slots, since hits and dissolves must reach each
// slot and keep its own textures.
class MonsterTest : public qmtest::EngineTest {
  protected:
    engine::GameObject* monster = nullptr;
    engine::SkinnedMeshRenderer* renderer = nullptr;
    MonsterController* mc = nullptr;
    std::shared_ptr<Texture> bodyTex = std::make_shared<Texture>("body", 4, 4);
    std::shared_ptr<Texture> bodyBump = std::make_shared<Texture>("body_n", 4, 4);
    std::shared_ptr<Texture> clawTex = std::make_shared<Texture>("claw", 4, 4);
    std::shared_ptr<Material> dissolve;
    // Counts callback runs, so a callback that fires twice shows up as well as one that never
    // fires.
    int called = 0;

    void SetUp() override {
        EngineTest::SetUp();
        auto body = std::make_shared<Material>("body", "QM/Monster");
        body->SetTexture("_MainTex", bodyTex);
        body->SetTexture("_BumpMap", bodyBump);
        // The claw gets no bump map, unlike the body, so the two slots do not carry the same set
        // of textures.
        auto claw = std::make_shared<Material>("claw", "QM/Monster");
        claw->SetTexture("_MainTex", clawTex);
        dissolve = std::make_shared<Material>("dissolve", "QM/Dissolve", nlohmann::json{{"_EdgeWidth", 0.1}});
        dissolve->SetColor("_EdgeColor", {1, 0.5f, 0, 1});
        monster = engine::GameObject::Create("monster");
        renderer = monster->AddComponent<engine::SkinnedMeshRenderer>();
        // The materials are set before the controller is added, so it finds both slots filled; its
        // oriMats then match the renderer's own copies, not the body and claw objects made here.
        renderer->SetSharedMaterials({body, claw});
        mc = monster->AddComponent<MonsterController>();
    }
    // Reads the model's own materials, not the ones on show, so a hit can be checked even while
    // the dissolve copies are on the renderer.
    bool Hit(int slot) const { return mc->oriMats[static_cast<std::size_t>(slot)]->IsKeywordEnabled("IS_HIT"); }
    bool Normal(int slot) const {
        return mc->oriMats[static_cast<std::size_t>(slot)]->IsKeywordEnabled("IS_NORMAL");
    }
    // Reads whatever the renderer shows, so it is meaningful while the dissolve copies are in
    // place: 1 is whole and 0 is gone.
    float Progress(int slot) const { return renderer->sharedMaterials()[static_cast<std::size_t>(slot)]->GetFloat("_Progress"); }
};

TEST_F(MonsterTest, HitFlashLastsHitTimeAfterTheLatestHit) {
    ASSERT_EQ(mc->oriMats.size(), 2u);
    EXPECT_EQ(mc->oriMats[0], renderer->sharedMaterials()[0]);  // the renderer's own copies
    mc->EnableHit();
    EXPECT_TRUE(Hit(0) && Hit(1));
    EXPECT_FALSE(Normal(0) || Normal(1));
    StepFrames(1, 0.1);
    mc->EnableHit();
    // This is 0.25 s after the first hit but 0.15 s after the second. The flash must still be on
    // here and off 0.1 s later, so each hit restarts the time.
    StepFrames(1, 0.15);
    EXPECT_TRUE(Hit(0));
    StepFrames(1, 0.1);
    EXPECT_FALSE(Hit(0) || Hit(1));
    EXPECT_TRUE(Normal(0) && Normal(1));
    EXPECT_FALSE(mc->hasEvent);
}

TEST_F(MonsterTest, DissolveCopiesRunFromWholeToGoneThenCallBack) {
    // Copies the list of pointers, to prove later that the same material objects come back and
    // were not replaced.
    const auto own = mc->oriMats;
    mc->SetDissolve(dissolve);
    mc->EnableDissolve([this] { ++called; });
    const auto& shown = renderer->sharedMaterials();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0], own[0]);
    EXPECT_EQ(shown[0]->shader(), "QM/Dissolve");
    EXPECT_EQ(shown[0]->GetTexture("_MainTex"), bodyTex);
    EXPECT_EQ(shown[0]->GetTexture("_BumpMap"), bodyBump);
    EXPECT_EQ(shown[1]->GetTexture("_MainTex"), clawTex);
    EXPECT_FLOAT_EQ(shown[1]->GetFloat("_EdgeWidth"), 0.1f);
    EXPECT_EQ(shown[1]->GetColor("_EdgeColor"), engine::Color(1, 0.5f, 0, 1));
    EXPECT_FLOAT_EQ(Progress(0), 1);
    // The dissolve shader goes onto copies; the model's own materials must stay as they were to be
    // put back later.
    EXPECT_EQ(own[0]->shader(), "QM/Monster");
    EXPECT_TRUE(mc->isDissolving);

    // Progress falls from 1 to 0 over two seconds, so 0.5 s leaves 1 - 0.5 / 2 = 0.75 on both
    // slots.
    StepFrames(2, 0.25);
    EXPECT_FLOAT_EQ(Progress(0), 0.75f);
    EXPECT_FLOAT_EQ(Progress(1), 0.75f);
    mc->EnableHit();  // a hit meanwhile marks the own materials; the dissolve runs on
    EXPECT_TRUE(Hit(0));
    StepFrames(4, 0.25);
    EXPECT_EQ(called, 0);
    StepFrames(2, 0.25);  // two seconds in all
    EXPECT_EQ(called, 1);
    EXPECT_EQ(Progress(0), 0.0f);
    EXPECT_FALSE(mc->hasEvent);
    // Reaching the end does not clear this flag or bring the old look back; the model keeps
    // showing the vanished copies until DisableDissolve.
    EXPECT_TRUE(mc->isDissolving);
    StepFrames(2, 0.25);
    EXPECT_EQ(called, 1);
    mc->DisableDissolve();
    EXPECT_EQ(renderer->sharedMaterials(), own);
}

TEST_F(MonsterTest, HitAfterAFinishedDissolveFlashesWithoutEndingItAgain) {
    mc->SetDissolve(dissolve);
    mc->EnableDissolve([this] { ++called; });
    // 2.5 s in all, past the two seconds of the dissolve, so it has already called back when the
    // hit arrives.
    StepFrames(10, 0.25);
    ASSERT_EQ(called, 1);
    // The hit sets the per-frame work going again while progress is still 0, and that must not be
    // taken for a dissolve ending now.
    mc->EnableHit();
    EXPECT_TRUE(Hit(0));
    StepFrames(1, 0.25);  // past hitTime
    EXPECT_EQ(called, 1) << "the monster is gone only once";
    EXPECT_FALSE(Hit(0) || Hit(1));
    EXPECT_TRUE(Normal(0) && Normal(1));
    EXPECT_FALSE(mc->hasEvent);
    EXPECT_TRUE(mc->isDissolving) << "the shadow pass still leaves the monster out";
    EXPECT_EQ(Progress(0), 0.0f);
}

TEST_F(MonsterTest, SecondDissolveRunsWhole) {
    mc->SetDissolve(dissolve);
    mc->EnableDissolve([this] { ++called; });
    StepFrames(10, 0.25);
    ASSERT_EQ(called, 1);
    // Adding 10 instead of 1 tells the callbacks apart: 11 at the end means each ran once, while a
    // repeat of the first would give 2 or 12.
    mc->EnableDissolve([this] { called += 10; });
    EXPECT_FLOAT_EQ(mc->progress, 1);
    StepFrames(2, 0.25);
    EXPECT_EQ(called, 1);
    EXPECT_FLOAT_EQ(Progress(0), 0.75f);
    // Six more frames complete a full two seconds, so the second run starts again from 1 and does
    // not end early on the first run's finished state.
    StepFrames(6, 0.25);
    EXPECT_EQ(called, 11);
}

TEST_F(MonsterTest, DissolveWithoutTemplateIsALoggedNoOp) {
    qmtest::LogCapture log;
    const auto before = renderer->sharedMaterials();
    mc->EnableDissolve([this] { ++called; });
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[MonsterController] EnableDissolve without a dissolve material"));
    EXPECT_FALSE(mc->isDissolving);
    EXPECT_FALSE(mc->hasEvent);
    EXPECT_EQ(renderer->sharedMaterials(), before);
    // Five seconds would be enough for a whole dissolve, so a callback left waiting by the refused
    // call would show up here.
    StepFrames(10, 0.5);
    EXPECT_EQ(called, 0);
}

TEST_F(MonsterTest, CopiesReleasedWhenTheMonsterGoes) {
    mc->SetDissolve(dissolve);
    // An empty callback is accepted; half a second later the dissolve is still under way, so the
    // monster goes in the middle of it.
    mc->EnableDissolve({});
    StepFrames(1, 0.5);
    // These shared pointers keep the C++ objects readable after the monster is gone, so alive()
    // reports the engine's release and not freed memory.
    std::vector<std::shared_ptr<Material>> copies = mc->disMats;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies[0]->alive());
    engine::Object::Destroy(monster);
    StepFrames(1);
    for (const auto& c : copies) EXPECT_FALSE(c->alive()) << c->name();
    // The template is shared input and not one of the copies, so it must outlive the monster.
    EXPECT_TRUE(dissolve->alive());
}

TEST_F(MonsterTest, ComponentRemovedAloneLeavesTheModelLookingNormal) {
    mc->SetDissolve(dissolve);
    mc->EnableDissolve({});
    mc->EnableHit();
    // Taken before the component is destroyed, because its list should not be read afterwards.
    const auto own = mc->oriMats;
    // Destroys the component alone, with both a dissolve and a hit flash running. The renderer
    // lives on, so the removal itself has to put the own materials back and reset their keywords.
    engine::Object::Destroy(mc);
    StepFrames(1);
    EXPECT_EQ(renderer->sharedMaterials(), own);
    EXPECT_TRUE(own[0]->alive());
    EXPECT_TRUE(own[0]->IsKeywordEnabled("IS_NORMAL"));
    EXPECT_FALSE(own[0]->IsKeywordEnabled("IS_HIT"));
}

}  // namespace
