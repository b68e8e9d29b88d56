/*
 * Drives a QM::TileManager on the 15 x 15 grid and checks what a caller can see: the tile keys
 * showing, the children under a tile node, and the order of events. A test sets the visible size,
 * places the centre with ResetCenterPosition, moves it with ChangeCenterPosition, then calls
 * Settle so that pending template loads end before children are read. The reset has to come first,
 * as a change without it is refused. Its flag picks how templates load: true leaves them pending
 * over later frames, false merges them inside the call.
 */
#include "world/tile_manager.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/render/renderer.h"
#include "testing/log_capture.h"
#include "world/tests/tile_fixture.h"

namespace {

using qmtest::TileTest;

class TileManagerTest : public TileTest {
  protected:
    void SetUp() override {
        TileTest::SetUp();
        // Added before a test can add its own handlers, so a centre change is already in the list
        // when a test's handler reacts to it.
        mgr->onCenterPointChange.Add([this](int x, int z) {
            events.push_back("center:" + std::to_string(x) + "," + std::to_string(z));
        });
        mgr->onShowingTileChange.Add([this] { events.push_back("showing"); });
    }
    // How many objects named name are children of the node.
    int Count(int key, const std::string& name) const {
        // A template merged twice gives 2 here, which is how the tests tell one merge from two.
        auto c = Children(key);
        return static_cast<int>(std::count(c.begin(), c.end(), name));
    }
    std::vector<std::string> events;
};

// visible is the side length asked for and x, z the centre tile; first and last are the lowest and
// highest key expected, a key being column + row * 15.
struct SquareCase {
    const char* name;
    int visible, x, z;
    int count, first, last;
};

class TileSquareTest : public TileTest, public ::testing::WithParamInterface<SquareCase> {};

TEST_P(TileSquareTest, ShowsTheSquareClippedToTheGrid) {
    const SquareCase& c = GetParam();
    mgr->SetVisibleSize(c.visible);
    const auto& keys = mgr->GetShowTileNode(c.x, c.z);
    ASSERT_EQ(static_cast<int>(keys.size()), c.count);
    EXPECT_EQ(keys.front(), c.first);
    EXPECT_EQ(keys.back(), c.last);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));  // row by row, columns ascending
}

// Size 11 reaches 5 tiles each way: from column 7 that is 2 to 12, so 121 keys from 32 to 192. At
// (0, 0) columns and rows 0 to 5 remain, 36 keys. Size 10 becomes 9 and reaches 4, giving 3 to 11
// and 81 keys.
INSTANTIATE_TEST_SUITE_P(
    Squares, TileSquareTest,
    ::testing::Values(SquareCase{"ElevenInTheMiddle", 11, 7, 7, 121, 2 + 2 * 15, 12 + 12 * 15},
                      SquareCase{"ElevenInTheCorner", 11, 0, 0, 36, 0, 5 + 5 * 15},
                      SquareCase{"TenStoresNine", 10, 7, 7, 81, 3 + 3 * 15, 11 + 11 * 15},
                      SquareCase{"ThreeAtTheFarCorner", 3, 14, 14, 4, 13 + 13 * 15, 14 + 14 * 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TileManagerTest, PositionsOutsideTheGridReadMinusOneAndResetNothing) {
    int x = 0, z = 0;
    // -0.001 / 10 has to round down to -1; cutting towards zero would give 0 and accept the point
    // as column 0.
    EXPECT_FALSE(mgr->PositionToIndex({-0.001f, 0, 5}, x, z));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(z, 0);
    EXPECT_FALSE(mgr->PositionToIndex({5, 0, kN * kSpan}, x, z));
    EXPECT_EQ(z, -1);
    mgr->ResetCenterPosition({-0.001f, 0, 5}, true);
    EXPECT_EQ(mgr->showingCount(), 0u);
    EXPECT_TRUE(events.empty());
    mgr->SetVisibleSize(10);
    EXPECT_EQ(mgr->VisibleSize(), 9);
}

// Positions no tile holds, however far out: both axes read -1 (the conversion to a tile index
// must not see a value int cannot hold).
struct FarPosition {
    const char* name;
    engine::Vector3 position;
};
class TileFarPositionTest : public TileManagerTest, public ::testing::WithParamInterface<FarPosition> {};

TEST_P(TileFarPositionTest, ReadsMinusOne) {
    int x = 0, z = 0;
    EXPECT_FALSE(mgr->PositionToIndex(GetParam().position, x, z));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(z, -1);
}
// Converting a float that int cannot hold is undefined in C++, so the range must be checked before
// the conversion. 1e12 / 10 is 1e11, far above the int limit of about 2.1e9. NaN compares false
// with both bounds, so a check for "below or above" alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileFarPositionTest,
    ::testing::Values(
        FarPosition{"NotANumber", {std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::quiet_NaN()}},
        FarPosition{"Infinite", {std::numeric_limits<float>::infinity(), 0, -std::numeric_limits<float>::infinity()}},
        FarPosition{"BeyondInt", {1e12f, 0, 1e30f}}, FarPosition{"BelowInt", {-1e12f, 0, -1e30f}},
        FarPosition{"TheEndOfFloat", {std::numeric_limits<float>::max(), 0, std::numeric_limits<float>::lowest()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TileManagerTest, AChangeBeforeAnyResetIsRefused) {
    qmtest::LogCapture log;
    mgr->ChangeCenterPosition(Centre(3, 3));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Please call ResetCenterPosition first for this scene."));
    EXPECT_EQ(mgr->showingCount(), 0u);
}

// The default square is 11 wide, so moving the centre from column 7 to 8 turns columns 2 to 12
// into 3 to 13. Column 2 is emptied and column 13 filled, over rows 2 to 12.
TEST_F(TileManagerTest, MovingOneTileEastSwapsTheEdgeColumns) {
    mgr->ResetCenterPosition(Centre(7, 7), true);
    Settle();
    EXPECT_EQ(mgr->showingCount(), 121u);
    EXPECT_EQ(Count(Key(2, 7), "a" + std::to_string(Key(2, 7))), 1);
    events.clear();

    // Tile 7 runs from 70 to 80 with its centre at 75, so 78 is still inside it.
    mgr->ChangeCenterPosition(Centre(7, 7) + engine::Vector3(3, 0, 3));  // same tile
    EXPECT_TRUE(events.empty());

    mgr->ChangeCenterPosition(Centre(8, 7));
    // The centre event fires inside the call; the showing event waits until the pending loads are
    // done.
    EXPECT_EQ((std::vector<std::string>{"center:8,7"}), events);
    Settle();
    EXPECT_EQ((std::vector<std::string>{"center:8,7", "showing"}), events);
    EXPECT_EQ(mgr->showingCount(), 121u);
    for (int z = 2; z <= 12; ++z) {
        EXPECT_FALSE(mgr->IsShowing(Key(2, z)));
        EXPECT_EQ(Children(Key(2, z)), (std::vector<std::string>{"p" + std::to_string(Key(2, z))}));
        EXPECT_TRUE(mgr->IsShowing(Key(13, z)));
        EXPECT_EQ(Count(Key(13, z), "b" + std::to_string(Key(13, z))), 1);
    }
    // After loads spread over frames, batching is left to the caller: the flag stays up until
    // RefreshStaticBatch runs.
    EXPECT_TRUE(mgr->needStaticBatch());
    mgr->RefreshStaticBatch();
    EXPECT_FALSE(mgr->needStaticBatch());
}

// A centre-change handler that moves the centre again (here straight back): the nested change
// starts from empty scratch lists, so only the newest square is shown.
TEST_F(TileManagerTest, AChangeFromACentreHandlerShowsOnlyTheNewestSquare) {
    mgr->ResetCenterPosition(Centre(7, 7), true);
    Settle();
    events.clear();
    // The check on x ends the recursion, since the nested change reports column 7. The outer call
    // then resumes with the centre already moved back, and must not show column 13.
    mgr->onCenterPointChange.Add([this](int x, int) {
        if (x == 8) mgr->ChangeCenterPosition(Centre(7, 7));
    });
    mgr->ChangeCenterPosition(Centre(8, 7));
    Settle();
    EXPECT_EQ(mgr->showingCount(), 121u);
    for (int z = 0; z < kN; ++z)
        for (int x = 0; x < kN; ++x)
            EXPECT_EQ(mgr->IsShowing(Key(x, z)), std::abs(x - 7) <= 5 && std::abs(z - 7) <= 5) << x << "," << z;
    EXPECT_EQ(Children(Key(13, 7)), (std::vector<std::string>{"p" + std::to_string(Key(13, 7))}));
    EXPECT_EQ((std::vector<std::string>{"center:8,7", "center:7,7", "showing"}), events);
}

// Children are ordered by reach: a has 0, p has 1, q and b both have 2. On that tie the object
// already under the node stays before the loaded one.
TEST_F(TileManagerTest, MergeKeepsReachOrderAndAppliesLightmaps) {
    const int k = Key(5, 5);
    auto* second = engine::GameObject::Create("q");
    second->transform()->SetParent(mgr->TileNode(k)->transform());
    second->AddComponent<QM::TileInfo>()->RadiusCoverNumber = 2;
    std::vector<engine::GameObject*> loaded;
    mgr->onTileLoaded.Add([&](engine::GameObject* node) { loaded.push_back(node); });
    mgr->SetLightmapIndexOffest(10);
    mgr->SetVisibleSize(1);
    mgr->ResetCenterPosition(Centre(5, 5), false);  // blocking: merged inside the call
    const std::string s = std::to_string(k);
    EXPECT_EQ(Children(k), (std::vector<std::string>{"a" + s, "p" + s, "q", "b" + s}));
    EXPECT_EQ(loaded, (std::vector<engine::GameObject*>{mgr->TileNode(k)}));
    auto* r = mgr->TileNode(k)->transform()->Find("b" + s)->gameObject()->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lightmapIndex, 13);
    EXPECT_EQ(r->lightmapScaleOffset, engine::Vector4(0.5f, 0.5f, 0.25f, 0.75f));
    EXPECT_TRUE(r->isPartOfStaticBatch());  // a blocking load batches at once
    // A blocking reset finishes its tiles before it reports the centre, the reverse of the order
    // seen with pending loads.
    EXPECT_EQ(events, (std::vector<std::string>{"showing", "center:5,5"}));
}

TEST_F(TileManagerTest, AFailedTileLoadCountsAsDoneAndIsLogged) {
    qmtest::LogCapture log;
    mgr->SetVisibleSize(3);
    mgr->ResetCenterPosition(Centre(7, 3), true);  // the square reaches the missing template at (7, 4)
    Settle();
    EXPECT_FALSE(mgr->IsLoading(kMissingKey));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "TileManager: tile load failed: "));
    // A failed load has to leave the pending set just as a finished one does, or the wait would
    // not end and this event would not fire.
    EXPECT_EQ(std::count(events.begin(), events.end(), "showing"), 1);
    EXPECT_TRUE(mgr->needStaticBatch());
    // The next move is not blocked by the failure either.
    events.clear();
    mgr->ChangeCenterPosition(Centre(8, 3));
    Settle();
    EXPECT_EQ(events, (std::vector<std::string>{"center:8,3", "showing"}));
}

TEST_F(TileManagerTest, ATileShownAgainWhileItsLoadIsPendingMergesOnce) {
    qmtest::LogCapture log;
    mgr->SetVisibleSize(1);
    // No frame runs between these three calls, so the first load is still pending when (3, 3) is
    // shown again.
    mgr->ResetCenterPosition(Centre(3, 3), true);
    mgr->ChangeCenterPosition(Centre(4, 3));  // hides (3, 3) with its load pending
    mgr->ChangeCenterPosition(Centre(3, 3));  // and shows it again
    Settle();
    const int k = Key(3, 3);
    EXPECT_EQ(Count(k, "a" + std::to_string(k)), 1);
    EXPECT_EQ(Count(k, "b" + std::to_string(k)), 1);
    EXPECT_FALSE(log.Contains("_loadingTiles not include"));
    EXPECT_TRUE(mgr->IsShowing(k));
    EXPECT_EQ(std::count(events.begin(), events.end(), "showing"), 1);
}

TEST_F(TileManagerTest, ABlockingResetWhileALoadIsPendingMergesOnce) {
    mgr->SetVisibleSize(1);
    mgr->ResetCenterPosition(Centre(3, 3), true);
    mgr->ResetCenterPosition(Centre(3, 3), false);  // merges now; the pending load must not again
    Settle();
    const int k = Key(3, 3);
    EXPECT_EQ(Count(k, "a" + std::to_string(k)), 1);
    EXPECT_EQ(Count(k, "b" + std::to_string(k)), 1);
}

// The load for (3, 3) ends after that tile was hidden. Its result has to be dropped, or template
// objects would stay under a tile that no longer shows.
TEST_F(TileManagerTest, ACompletionForAHiddenTileDoesNotMerge) {
    mgr->SetVisibleSize(1);
    mgr->ResetCenterPosition(Centre(3, 3), true);
    mgr->ChangeCenterPosition(Centre(4, 3));
    Settle();
    EXPECT_EQ(Children(Key(3, 3)), (std::vector<std::string>{"p" + std::to_string(Key(3, 3))}));
    EXPECT_EQ(Count(Key(4, 3), "a" + std::to_string(Key(4, 3))), 1);
}

TEST_F(TileManagerTest, AStrayChildOfTheRootIsLoggedAndSkipped) {
    qmtest::LogCapture log;
    auto* stray = engine::GameObject::Create("lights");
    stray->transform()->SetParent(root->transform());
    // mgr built its table during SetUp, before the stray child existed. This second manager on the
    // same root builds its own in the next frame and meets a child whose name is not a tile
    // number.
    auto* other = root->AddComponent<QM::TileManager>();
    other->MaxNumX = kN;
    other->MaxNumZ = kN;
    other->Span = kSpan;
    StepFrames(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "lights"));
    other->SetVisibleSize(1);
    other->ResetCenterPosition(Centre(1, 1), false);
    EXPECT_TRUE(other->IsShowing(Key(1, 1)));
}

// The level is the larger of the column and row distances to the centre, less the object's reach.
// Tile (9, 7) is 2 away, so a with reach 0 gives 2 and b with reach 2 gives 0.
TEST_F(TileManagerTest, WalksReportDistanceLessReach) {
    mgr->SetVisibleSize(5);
    mgr->ResetCenterPosition(Centre(7, 7), false);
    std::map<std::string, int> seen;
    mgr->ForeachTiledGameObjects([&](int, int lv, engine::GameObject* go, QM::TileInfo*) { seen[go->name()] = lv; });
    EXPECT_EQ(seen.size(), 2u * 25u);
    EXPECT_EQ(seen["a" + std::to_string(Key(9, 7))], 2);
    EXPECT_EQ(seen["b" + std::to_string(Key(9, 7))], 0);
    seen.clear();
    mgr->ForeachPermanentGameObject([&](int, int lv, engine::GameObject* go, QM::TileInfo*) { seen[go->name()] = lv; });
    // Permanent objects are walked on all 225 tiles, shown or not: (0, 0) gives 7 - 1 = 6 and (8,
    // 8) gives 1 - 1 = 0.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kN * kN));
    EXPECT_EQ(seen["p" + std::to_string(Key(0, 0))], 6);
    EXPECT_EQ(seen["p" + std::to_string(Key(8, 8))], 0);
    EXPECT_EQ(mgr->GetCenterDistance(mgr->TileNode(Key(0, 0))->transform()->GetChild(0)->gameObject(), 0, 0), 6);
    EXPECT_EQ(mgr->GetCenterDistance(root, 0, 0), -1);
}

// The ranges are band widths: {1, 2} puts distance 0 in level 0, distances 1 and 2 in level 1 and
// the rest in level 2. Reach plays no part here, so objects with reach 0, 1 and 2 in one ring must
// share a level.
TEST_F(TileManagerTest, BandWalkGivesEachRingItsBandLevel) {
    qmtest::LogCapture log;
    mgr->ResetCenterPosition(Centre(7, 7), false);
    // A tile beyond the walk reaching over (8, 7), and a cover key with no node.
    const int far = Key(14, 7);
    // (14, 7) is 7 tiles from the centre, outside the square's 5, but a reach of 6 gets it to
    // column 8. The walk reports it under the covered tile's key, not its own.
    mgr->TileNode(far)->transform()->GetChild(0)->gameObject()->GetComponent<QM::TileInfo>()->RadiusCoverNumber = 6;
    mgr->TileNode(Key(8, 7))->GetComponent<QM::TileNodeInfo>()->CoveredByTiles = {far, 9999};
    std::vector<int> ranges{1, 2};
    std::map<int, std::map<int, int>> levels;  // tile distance -> level -> visits
    int farVisits = 0;
    mgr->__ForeachTiledGameObjects(&ranges, [&](int key, int lv, engine::GameObject* go, QM::TileInfo*) {
        if (go->name() == "p" + std::to_string(far)) {
            ++farVisits;
            EXPECT_EQ(key, Key(8, 7));
            return;
        }
        const int d = std::max(std::abs(key % kN - 7), std::abs(key / kN - 7));
        ++levels[d][lv];
    });
    EXPECT_EQ(farVisits, 1);
    EXPECT_TRUE(log.Contains("tile node missing (id: 9999"));
    const std::map<int, int> expected{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}};
    for (const auto& [d, byLevel] : levels) {
        ASSERT_EQ(byLevel.size(), 1u) << "distance " << d;
        EXPECT_EQ(byLevel.begin()->first, expected.at(d)) << "distance " << d;
    }
    EXPECT_EQ(levels.size(), 6u);
}

// The count rises by one per change and drops to 0 when it would pass the limit, so with limit 2
// four changes read 1, 2, 0, 1. A limit of 0 drops it at each change.
TEST_F(TileManagerTest, UnloadCountPurgesEveryNPlusOneChanges) {
    mgr->SetVisibleSize(1);
    mgr->ResetCenterPosition(Centre(1, 1), true);
    mgr->SetUnloadMaxCount(2);
    std::vector<int> counts;
    for (int x = 2; x <= 5; ++x) {
        mgr->ChangeCenterPosition(Centre(x, 1));
        counts.push_back(mgr->unloadCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 0, 1}));
    mgr->SetUnloadMaxCount(0);
    mgr->ChangeCenterPosition(Centre(6, 1));
    EXPECT_EQ(mgr->unloadCount(), 0);
}

TEST_F(TileManagerTest, FollowsThePlayerAtMostOncePerSecond) {
    auto* player = engine::GameObject::Create("mainPlayer");
    player->transform()->SetPosition(Centre(3, 3));
    mgr->SetVisibleSize(1);
    mgr->OnEnterDungeon(player, true, 0);
    EXPECT_EQ(mgr->centerX(), 3);
    StepFrames(2, 0.1);  // the first check
    player->transform()->SetPosition(Centre(4, 3));
    // This is 0.5 s after the check, so the move goes unseen; the six frames that follow bring it
    // to 1.1 s and column 4 is picked up.
    StepFrames(5, 0.1);  // within a second of it
    EXPECT_EQ(mgr->centerX(), 3);
    StepFrames(6, 0.1);
    EXPECT_EQ(mgr->centerX(), 4);
    mgr->OnEnterDungeon(nullptr, true, 0);
    EXPECT_EQ(mgr->centerX(), 4);
}

}  // namespace
