/*
 * Checks how TileMaterialManager swaps the materials of tile objects by their distance from the
 * centre. A tile event makes the next frame build a job list of objects whose level changed, and
 * later frames work through it under a time budget. New materials come from a cache or a pending
 * load, found either by name plus a level suffix or by an index table on the object. A test
 * attaches its renderers first, then fires onShowingTileChange and runs frames, since the building
 * frame switches nothing.
 */
#include "world/tile_material_manager.h"

#include <gtest/gtest.h>

#include "engine/render/shader.h"
#include "testing/log_capture.h"
#include "world/tests/tile_fixture.h"

namespace {

using QM::TileMaterialManager;

constexpr const char* kMat = "Assets/Res/Materials/";

class TileMaterialTest : public qmtest::TileTest {
  protected:
    // Runs before packing, so these files end up in the bundle that holds the materials folder.
    // There is no plain "rock" or "moss", just the level variants.
    void WriteExtraSources() override {
        for (const char* n : {"rock_mid", "rock_far", "moss_mid", "moss_far"})
            WriteSource(std::string(kMat) + n + ".mat", R"({"shader":"Scene/Tile"})");
        WriteSource(std::string(kMat) + "notes.txt", "not a material");
    }

    void SetUp() override {
        TileTest::SetUp();
        // Keeps the tile templates out, so that child 0 of a node is its permanent object and the
        // job list holds one object per tile.
        for (int k = 0; k < kN * kN; ++k) mgr->TileNode(k)->GetComponent<QM::TileNodeInfo>()->HasChild = false;
        table = root->AddComponent<QM::TileMaterialInfo>();
        // Keys and paths pair up by position, and MaterialIndexTbl refers to these positions.
        // Index 5 names a file that is not a material and index 6 a file that was not written, one
        // for each kind of load error.
        table->_keys = {"none", "rock_mid", "rock_far", "moss_mid", "moss_far", "bad", "rock_far_typo"};
        const std::string m = kMat;
        table->_mats = {"", m + "rock_mid.mat", m + "rock_far.mat", m + "moss_mid.mat", m + "moss_far.mat",
                        m + "notes.txt", m + "missing.mat"};
        tmm = root->AddComponent<TileMaterialManager>();
        tmm->SetStopwatchClock([this] { return nowMs; });
        mgr->SetVisibleSize(5);
        StepFrames(1);  // Start of both
        mgr->ResetCenterPosition(Centre(7, 7), false);
    }

    // A renderer on the permanent object of tile (x, z), with shared materials of these names.
    engine::MeshRenderer* Renderer(int x, int z, std::vector<std::string> names) {
        auto* go = mgr->TileNode(Key(x, z))->transform()->GetChild(0)->gameObject();
        auto* r = go->AddComponent<engine::MeshRenderer>();
        std::vector<std::shared_ptr<engine::Material>> ms;
        for (auto& n : names) ms.push_back(std::make_shared<engine::Material>(n));
        r->SetSharedMaterials(ms);
        return r;
    }
    static std::vector<std::string> Names(engine::Renderer* r) {
        std::vector<std::string> out;
        for (const auto& m : r->sharedMaterials()) out.push_back(m ? m->name() : "-");
        return out;
    }
    // Frames until the job list is worked off and no material load is pending.
    void Run(int frames = 6) { StepFrames(frames); }

    QM::TileMaterialInfo* table = nullptr;
    TileMaterialManager* tmm = nullptr;
    double nowMs = 0;
};

// range lists band widths from the centre outwards; distanceLevel pairs a distance with the level
// expected for it.
struct LevelCase {
    const char* name;
    std::vector<int> range;
    std::vector<std::pair<int, int>> distanceLevel;
};

class TileLevelTest : public qmtest::EngineTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(TileLevelTest, DistanceGivesTheBandLevel) {
    auto* go = engine::GameObject::Create("m");
    auto* m = go->AddComponent<TileMaterialManager>();
    m->SetRange(GetParam().range);
    for (auto [d, lv] : GetParam().distanceLevel) {
        EXPECT_EQ(m->CalcLvByDistance(d), lv) << d;
        EXPECT_EQ(m->LevelOf(d), lv) << d;
    }
    engine::Object::DestroyImmediate(go);
}

// With {2, 2}, distances 0 and 1 are level 0, 2 and 3 are level 1, and 4 upwards is level 2. Past
// the last band the level stays at the number of bands, however large the distance. An empty list
// leaves the default bands in place.
INSTANTIATE_TEST_SUITE_P(
    Levels, TileLevelTest,
    ::testing::Values(LevelCase{"TwoTwo", {2, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {29, 2}, {30, 2}, {100, 2}}},
                      LevelCase{"One", {1}, {{0, 0}, {1, 1}, {40, 1}}},
                      LevelCase{"OneOneOne", {1, 1, 1}, {{2, 2}, {3, 3}, {31, 3}}},
                      LevelCase{"EmptyKeepsTwoTwo", {}, {{1, 0}, {2, 1}, {4, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TileMaterialTest, StartDisablesTheGlobalKeywordsAndSizesTheCache) {
    EXPECT_EQ(engine::Shader::keywordCalls(), (std::vector<std::string>{"-WITH_SHADOW", "-WITH_GI_SPECULAR"}));
    EXPECT_EQ(tmm->matCachePool().size(), table->_keys.size());
    EXPECT_EQ(*table->GetMaterialPath("rock_mid"), std::string(kMat) + "rock_mid.mat");
    EXPECT_EQ(table->GetMaterialPath(99), nullptr);
    table->AddMaterial("rock_mid", "elsewhere");  // the map has it: nothing appended
    EXPECT_EQ(table->_keys.size(), 7u);

    qmtest::LogCapture log;
    auto* bare = engine::GameObject::Create("bare");
    bare->AddComponent<QM::TileManager>();
    bare->AddComponent<TileMaterialManager>();
    StepFrames(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Fatal Error: No TileMaterialInfo Found in tile manager"));
}

// The level picks the suffix: (10, 7) has 3 - 1 = 2, which is level 1 and looks up "rock_mid",
// while (12, 7) has 5 - 1 = 4, level 2 and "rock_far". A slot whose name is not in the table keeps
// its material and does not hold up the object's other slots.
TEST_F(TileMaterialTest, TheNamePathLoadsLevelMaterialsOnceAndSetsTheirKeywords) {
    auto* mid = Renderer(10, 7, {"rock"});   // distance 3 less reach 1: level 1
    auto* far = Renderer(12, 7, {"rock"});   // distance 5 less reach 1: level 2
    auto* mid2 = Renderer(7, 10, {"rock"});  // level 1 again: from the cache
    auto* lost = Renderer(7, 12, {"rock", "stone"});  // no "stone_far" anywhere
    qmtest::LogCapture log;
    mgr->onShowingTileChange();
    Run();
    EXPECT_EQ(Names(mid), (std::vector<std::string>{"rock_mid"}));
    EXPECT_EQ(Names(far), (std::vector<std::string>{"rock_far"}));
    EXPECT_EQ(mid2->sharedMaterials()[0], mid->sharedMaterials()[0]);
    EXPECT_EQ(Names(lost), (std::vector<std::string>{"rock_far", "stone (Instance)"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "TileMaterialManager: name: 找不到材质球: stone_far"));
    const auto& m = *mid->sharedMaterials()[0];
    EXPECT_EQ(m.shaderKeywords(), (std::vector<std::string>{"NO_SHADOW", "WITH_GI_SPECULAR"}));
    EXPECT_GE(m.passActivations(0), 1);
    EXPECT_EQ(far->sharedMaterials()[0]->shaderKeywords(), (std::vector<std::string>{"NO_GI_SPECULAR", "NO_SHADOW"}));
    auto* info = mid->GetComponent<QM::TileInfo>();
    EXPECT_EQ(info->MaterialLv(), 1);
    // Back to near: the pure name "rock" is not in the table, so the slot keeps its material.
    tmm->SetRange({10});
    Run();
    EXPECT_EQ(Names(mid), (std::vector<std::string>{"rock_mid"}));
    EXPECT_EQ(info->MaterialLv(), 0);
}

TEST_F(TileMaterialTest, TheIndexPathAppliesAllSlotsAfterTheLastLoad) {
    auto* first = Renderer(10, 7, {"a"});
    first->gameObject()->AddComponent<QM::MaterialIndexTbl>()->Mid = {1};
    mgr->onShowingTileChange();
    Run();
    ASSERT_EQ(Names(first), (std::vector<std::string>{"rock_mid"}));
    ASSERT_TRUE(tmm->matCachePool()[1]);

    // Three slots: index 1 from the cache, 3 and 4 loaded one per frame, 0 = keep.
    auto* abm = QM::ABTools::AssetBundleManager::GetInstance();
    double abmMs = 0;
    // Each reading moves this clock on by a second, which uses up the bundle manager's frame
    // budget and spreads the two loads over separate frames.
    abm->SetStopwatchClock([&abmMs] { return abmMs += 1000; });
    auto* r = Renderer(10, 8, {"x", "y", "z", "w"});
    r->gameObject()->AddComponent<QM::MaterialIndexTbl>()->Mid = {1, 3, 4, 0};
    // The first pass already recorded level 1, the level due here, so without another value the
    // object would not be queued.
    r->GetComponent<QM::TileInfo>()->SetMaterialLv(3);  // its level was set while it had no renderer
    mgr->onShowingTileChange();
    r->materials();  // the switch starts from the renderer's own copies
    const std::vector<std::string> before = Names(r);
    for (int i = 0; i < 3; ++i) {
        StepFrames(1);
        EXPECT_EQ(Names(r), before) << "frame " << i;
    }
    Run();
    EXPECT_EQ(Names(r), (std::vector<std::string>{"rock_mid", "moss_mid", "moss_far", "w (Instance)"}));
    EXPECT_EQ(r->GetComponent<QM::TileInfo>()->MaterialLv(), 1);
    EXPECT_EQ(r->sharedMaterials()[1]->passActivations(0), 1);
    // The bundle manager is a singleton and its clock refers to the local abmMs, so it must be
    // replaced before this function returns.
    abm->SetStopwatchClock([] { return 0.0; });
}

TEST_F(TileMaterialTest, LoadErrorsKeepTheSlotAndAreLogged) {
    auto* r = Renderer(10, 7, {"a", "b"});
    // Both slots fail, each with its own message, and keep the renderer's own copies, hence the
    // "(Instance)" names.
    r->gameObject()->AddComponent<QM::MaterialIndexTbl>()->Mid = {5, 6};
    qmtest::LogCapture log;
    mgr->onShowingTileChange();
    Run();
    EXPECT_EQ(Names(r), (std::vector<std::string>{"a (Instance)", "b (Instance)"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             std::string("TileMaterialManager: async, type error: 找不到材质球: ") + kMat + "notes.txt"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             std::string("TileMaterialManager: async, load error: 找不到材质球: ") + kMat + "missing.mat"));
}

TEST_F(TileMaterialTest, AStaleCompletionIsDroppedAndTheObjectIsQueuedAgain) {
    auto* r = Renderer(10, 7, {"rock"});
    auto* info = r->GetComponent<QM::TileInfo>();
    mgr->onShowingTileChange();
    StepFrames(1);  // builds the list
    StepFrames(1);  // works it: the load is requested
    ASSERT_EQ(Names(r), (std::vector<std::string>{"rock (Instance)"}));
    const int batch = tmm->jobContext().curBatchId;
    mgr->onShowingTileChange();
    // Tick is called directly so that the list is rebuilt without a frame in which the load could
    // arrive. The batch id goes up by one, which marks the earlier request as stale when it
    // completes.
    tmm->Tick();  // a new list before the load arrives
    EXPECT_EQ(tmm->jobContext().curBatchId, batch + 1);
    EXPECT_NE(info->MaterialLv(), 1);  // not applied, so queued again
    Run();
    EXPECT_EQ(Names(r), (std::vector<std::string>{"rock_mid"}));
    EXPECT_EQ(info->MaterialLv(), 1);
}

TEST_F(TileMaterialTest, TheBudgetBoundsTheObjectsSwitchedPerFrame) {
    // 225 permanent objects, none at level 3 yet: all are queued.
    mgr->onShowingTileChange();
    StepFrames(1);
    const auto& jobs = tmm->jobContext();
    ASSERT_EQ(jobs.items.size(), static_cast<std::size_t>(kN * kN));
    EXPECT_EQ(jobs.nextItemIdx, 0);  // the building frame switches nothing

    tmm->SetMaxTicksOnSwitchMaterials(0);
    // Even with no budget one object is switched, so the list still moves forward.
    StepFrames(1);
    EXPECT_EQ(jobs.nextItemIdx, 1);
    // Each object costs 1 ms on this stopwatch: a 5 ms budget takes five.
    tmm->SetStopwatchClock([this] { return nowMs += 1.0; });
    // Index 1 plus five objects gives 6.
    tmm->SetMaxTicksOnSwitchMaterials(5);
    StepFrames(1);
    EXPECT_EQ(jobs.nextItemIdx, 6);
    // Only changed levels are queued again.
    tmm->SetStopwatchClock([] { return 0.0; });
    // With the clock standing still the budget is not used up, so the remaining 219 objects are
    // done in this one frame.
    StepFrames(1);
    // The centre is still (7, 7), so no object's level differs from the recorded one and the new
    // list comes out empty.
    mgr->onCenterPointChange(7, 7);
    StepFrames(1);
    EXPECT_TRUE(jobs.items.empty());
}

}  // namespace
