/*
 * Checks LoopScrollRect, which keeps items only for a window of entries, from itemTypeStart up to
 * but not including itemTypeEnd, out of totalCount. Tests make a list through the ListTest
 * fixture, act on it by velocity, count changes, edits or scroll requests, and compare the window
 * with the children, their fills and their pools. A scroll without animation moves the window at
 * once, but item boxes follow only with a layout pass, so those tests force a rebuild before they
 * measure.
 */
#include "ui/loop_scroll_rect.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_components.h"
#include "host/host_assets.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"
#include "ui/extension.h"
#include "ui/grid_layout_group.h"
#include "ui/tests/list_fixture.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using QM::LoopScrollRect;
using qmtest::kHeader;
using qmtest::kRow;
using qmtest::ListTest;

// ---- filling and recycling ----------------------------------------------------------------------

TEST_F(ListTest, VerticalFillCoversTheViewWithOneRowOfSlack) {
    LoopScrollRect* list = Vertical(100);
    // 3 rows fill 300; the bottom edge tolerance of 1 adds a fourth.
    EXPECT_EQ(list->itemTypeStart, 0);
    // The end is exclusive: a window of 0 to 4 holds rows 0 to 3.
    EXPECT_EQ(list->itemTypeEnd, 4);
    EXPECT_EQ(Names(), (std::vector<std::string>{"item_0", "item_1", "item_2", "item_3"}));
    EXPECT_EQ(fills, (std::vector<int>{0, 1, 2, 3}));
    // The view's space has its origin at the centre, so a view 300 high runs from 150 at the top
    // to -150 at the bottom, where row 2 ends.
    EXPECT_EQ(ItemBounds(list, 0).max().y, 150);
    EXPECT_EQ(ItemBounds(list, 2).min().y, -150);
    StepFrames(3);
    EXPECT_EQ(list->itemTypeEnd, 4);  // stable once filled
}

TEST_F(ListTest, FlingRecyclesRowsThroughThePool) {
    LoopScrollRect* list = Vertical(100);
    // A positive y speed moves the content up and brings later rows in from below.
    list->SetVelocity(Vector2(0, 1500));
    int maxChildren = 0;
    for (int i = 0; i < 30; ++i) {
        StepFrames(1);
        maxChildren = std::max(maxChildren, Children());
    }
    EXPECT_GT(list->itemTypeStart, 5);
    // At any scroll position 300 units cut at most four rows of 100. The bound leaves room for
    // slack but fails if rows pile up with the distance travelled.
    EXPECT_LE(maxChildren, 6);
    // Every present item shows its own index, in order.
    for (int i = list->itemTypeStart; i < list->itemTypeEnd; ++i) {
        GameObject* item = list->GetItemByIdx(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name(), "item_" + std::to_string(i));
        // A reused object that was renamed but not filled again would still carry its former index
        // here.
        EXPECT_EQ(filled[item], i);
    }
    // The default pool made only what was in use at once (plus its start size).
    QM::Pool* pool = list->prefabPool.FindPool(kRow);
    ASSERT_NE(pool, nullptr);
    EXPECT_LE(pool->Size(), 8);
    // The template is loaded once, and further rows come from that one asset.
    EXPECT_EQ(loads[kRow], 1);
}

// Three columns of 100 fill the 300 exactly, and no slack column is added as in the vertical list.
TEST_F(ListTest, HorizontalFillAndRecycle) {
    LoopScrollRect* list = Horizontal(50);
    EXPECT_EQ(list->itemTypeEnd - list->itemTypeStart, 3);
    EXPECT_EQ(ItemBounds(list, 0).min().x, -150);
    // A negative x speed moves the content left, which brings in later entries on the right.
    list->SetVelocity(Vector2(-1500, 0));
    StepFrames(20);
    EXPECT_GT(list->itemTypeStart, 3);
    for (int i = list->itemTypeStart; i < list->itemTypeEnd; ++i)
        EXPECT_EQ(list->GetItemByIdx(i)->name(), "item_" + std::to_string(i));
}

// Without loop mode, rows that leave the view are not handed back. The start stays at 0 and the
// child count equals the window's end, however far the list has moved.
TEST_F(ListTest, LoopModeOffKeepsEveryCreatedItem) {
    LoopScrollRect* list = Vertical(100, [](auto& l) { l.mEnableLoopMode = false; });
    list->SetVelocity(Vector2(0, 1500));
    StepFrames(20);
    EXPECT_EQ(list->itemTypeStart, 0);
    EXPECT_EQ(Children(), list->itemTypeEnd);
    EXPECT_GT(Children(), 8);
}

TEST_F(ListTest, GridContentFillsWholeRows) {
    qmtest::LogCapture log;
    LoopScrollRect* list = Make<QM::LoopVerticalScrollRect>(
        true, 7,
        [this](auto& l) {
            // The fixture's stacking group and its fitter are switched off, so that the grid added
            // below is alone in placing the cells and its own fitter in sizing the content.
            content->gameObject()->GetComponent<engine::VerticalLayoutGroup>()->SetEnabled(false);
            content->gameObject()->GetComponent<engine::ContentSizeFitter>()->SetEnabled(false);
            auto* grid = content->gameObject()->AddComponent<QM::GridLayoutGroup>();
            grid->SetConstraintCount(2);
            grid->SetCellSize(Vector2(150, 100));
            auto* fitter = content->gameObject()->AddComponent<engine::ContentSizeFitter>();
            fitter->SetVerticalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
            (void)l;
        },
        Vector2(150, 100));
    EXPECT_EQ(list->contentConstraintCount(), 2);
    EXPECT_EQ(list->itemTypeStart, 0);
    // Seven entries in two columns make rows of 2, 2, 2 and 1, so the end is even unless the short
    // last row is included, and then it is 7.
    EXPECT_EQ(list->itemTypeEnd % 2 == 0 || list->itemTypeEnd == 7, true);
    // Three grid rows of 100 are needed to cover the view, which makes at least 6 items.
    EXPECT_GE(list->itemTypeEnd, 6);
    EXPECT_FALSE(log.Contains("unsupported GridLayoutGroup constraint"));
}

// The grid keeps its default constraint, a fixed column count, which a horizontal list does not
// support. The mismatch is reported as an error but does not stop the filling.
TEST_F(ListTest, GridWithTheWrongConstraintIsLoggedAndRuns) {
    qmtest::LogCapture log;
    LoopScrollRect* list = Make<QM::LoopHorizontalScrollRect>(false, 5, [this](auto&) {
        content->gameObject()->AddComponent<QM::GridLayoutGroup>();  // FixedColumnCount
    });
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[LoopHorizontalScrollRect] unsupported GridLayoutGroup constraint"));
    EXPECT_GT(list->itemTypeEnd, 0);
}

TEST_F(ListTest, RefillFromTheEndShowsTheLastEntriesAtTheBottom) {
    LoopScrollRect* list = Vertical(100);
    list->RefillCellsFromEnd(0);
    // Three rows of 100 fill the view, so the window starts at 100 - 3 = 97.
    EXPECT_EQ(list->itemTypeStart, 97);
    EXPECT_EQ(list->itemTypeEnd, 100);
    EXPECT_EQ(content->anchoredPosition().y, 0.0f);  // exactly one view of rows
    StepFrames(2);
    EXPECT_TRUE(list->IsScrolledBottom());
    EXPECT_FLOAT_EQ(ItemBounds(list, 99).min().y, -150);
    // An offset counts back from the end; a grid of several items per row is not refilled so.
    list->RefillCellsFromEnd(10);
    // 100 - 10 = 90 becomes the exclusive end, so the last row shown is item_89.
    EXPECT_EQ(list->itemTypeEnd, 90);
}

TEST_F(ListTest, ReversedListFillsFromTheEnd) {
    LoopScrollRect* list = Vertical(100, [](auto& l) { l.reverseDirection = true; });
    EXPECT_EQ(list->itemTypeEnd, 100);
    EXPECT_LE(list->itemTypeStart, 97);
    EXPECT_EQ(list->GetItemByIdx(99)->name(), "item_99");
    // Filling starts from the other end, but the children still stand in ascending order, with the
    // last entry as the last child.
    EXPECT_EQ(content->transform()->GetChild(Children() - 1)->gameObject()->name(), "item_99");
}

// ---- total count ----------------------------------------------------------------------------------

TEST_F(ListTest, SetTotalCountBranches) {
    LoopScrollRect* list = Vertical(3);
    EXPECT_EQ(Children(), 3);
    // The rebind counter tells a call that did nothing from one that rebuilt the same rows, which
    // the names alone could not.
    const auto rebinds = list->rebindCount();
    list->SetTotalCount(3);  // unchanged: nothing
    EXPECT_EQ(list->rebindCount(), rebinds);

    // Everything was present and the list grew: refilled from 0.
    list->SetTotalCount(100);
    EXPECT_EQ(list->itemTypeStart, 0);
    // The end is checked only after a frame, by which time the slack row is in as well.
    StepFrames(1);
    EXPECT_EQ(list->itemTypeEnd, 4);

    // The new total still covers the window: nothing more.
    list->SetTotalCount(60);
    EXPECT_EQ(list->itemTypeEnd, 4);

    // Below the window with fewer present items than the new total: the window moves to end
    // at the new total and keeps its rows.
    list->ScrollToItemIdx(50, false);
    // The scroll leaves entries 47 to 50 in the window, so four items are present for the next
    // step.
    EXPECT_EQ(list->itemTypeStart, 47);
    // Four present items are fewer than 30, so the window slides to 30 - 4 = 26 and the rows stay
    // four.
    list->SetTotalCount(30);
    EXPECT_EQ(list->itemTypeStart, 26);
    EXPECT_EQ(list->itemTypeEnd, 30);
    EXPECT_EQ(Names(), (std::vector<std::string>{"item_26", "item_27", "item_28", "item_29"}));

    // Below the window with at least as many present items: refilled from 0.
    list->SetTotalCount(2);
    // Sliding would have put the start at 2 - 4 = -2, hence the refill from the front.
    EXPECT_EQ(list->itemTypeStart, 0);
    EXPECT_EQ(list->itemTypeEnd, 2);
    EXPECT_EQ(Children(), 2);

    // Everything present and the list shrank: refreshed.
    list->SetTotalCount(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"item_0"}));

    // A negative count clears the list just as zero does and is stored as 0. The list first grows
    // to 4, so that there are rows to clear.
    for (int cleared : {0, -5}) {
        list->SetTotalCount(4);
        list->SetTotalCount(cleared);
        EXPECT_EQ(list->totalCount, 0);
        EXPECT_EQ(Children(), 0);
        EXPECT_EQ(list->itemTypeEnd, 0);
    }
}

// ---- item kinds, insertion and removal ------------------------------------------------------------

TEST_F(ListTest, InsertInsideTheWindowGivesAnUnfilledItemInPlace) {
    LoopScrollRect* list = Vertical(10);
    // Drops the fills made while the list was built, so the check below sees only what the
    // insertion does.
    fills.clear();
    // The former rows 1 to 3 become 2 to 4. The window therefore grows from 0..4 to 0..5, and the
    // total from 10 to 11.
    GameObject* item = list->AddItemByPollName(1, kHeader);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(content->transform()->GetChild(1)->gameObject(), item);
    EXPECT_TRUE(fills.empty());  // the scripts fill it
    EXPECT_EQ(item->GetComponent<QM::PoolObject>()->mPoolName, kHeader);
    EXPECT_EQ(list->totalCount, 11);
    EXPECT_EQ(list->itemTypeEnd, 5);
    EXPECT_EQ(list->mItemPoolNameMap, (std::map<int, std::string>{{1, kHeader}}));

    // Outside the window: nothing returned, the count still grows.
    EXPECT_EQ(list->AddItemByPollName(8, ""), nullptr);
    EXPECT_EQ(list->totalCount, 12);
}

TEST_F(ListTest, PoolNamesMoveWithInsertAndRemove) {
    LoopScrollRect* list = Vertical(20);
    list->UpdateItemPoolMapByIndex(5, kHeader);
    list->UpdateItemPoolMapByIndex(9, kHeader);
    // Entries from 2 on move up by one and take their pool names along: 5 becomes 6 and 9 becomes
    // 10. The empty name puts no entry in the map for the new row.
    list->AddItemByPollName(2, "");
    EXPECT_EQ(list->mItemPoolNameMap, (std::map<int, std::string>{{6, kHeader}, {10, kHeader}}));
    // The removed entry's own name goes, and the later one moves down from 10 to 9.
    list->RemoveItemByIndex(6);
    EXPECT_EQ(list->mItemPoolNameMap, (std::map<int, std::string>{{9, kHeader}}));
    // A whole-map update needs both arrays of one length.
    std::vector<int> idx{1, 2};
    std::vector<std::string> one{kHeader};
    list->UpdateItemPoolMap(&idx, &one);
    list->UpdateItemPoolMap(&idx, nullptr);
    EXPECT_EQ(list->mItemPoolNameMap, (std::map<int, std::string>{{9, kHeader}}));
    std::vector<std::string> two{kHeader, kRow};
    // The given pairs replace the map as a whole, so the former name at 9 is gone.
    list->UpdateItemPoolMap(&idx, &two);
    EXPECT_EQ(list->mItemPoolNameMap, (std::map<int, std::string>{{1, kHeader}, {2, kRow}}));
}

TEST_F(ListTest, RefreshReplacesItemsOfTheWrongKind) {
    LoopScrollRect* list = Vertical(10);
    GameObject* before = list->GetItemByIdx(2);
    // The map now names another pool than the one the shown item came from. RefreshCells swaps
    // that item for one of the right kind in the same place, and the names around it stay as they
    // were.
    list->UpdateItemPoolMapByIndex(2, kHeader);
    list->RefreshCells();
    GameObject* after = list->GetItemByIdx(2);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->GetComponent<QM::PoolObject>()->mPoolName, kHeader);
    EXPECT_EQ(after->name(), "item_2");
    EXPECT_EQ(Names(), (std::vector<std::string>{"item_0", "item_1", "item_2", "item_3"}));
    EXPECT_EQ(loads[kHeader], 1);
}

TEST_F(ListTest, RemoveOutsideTheEntriesIsIgnored) {
    LoopScrollRect* list = Vertical(5);
    qmtest::LogCapture log;
    // With five entries the valid indices are 0 to 4, so 5 is the first one past the end.
    for (int bad : {-1, 5, 99}) EXPECT_FALSE(list->RemoveItemByIndex(bad)) << bad;
    EXPECT_EQ(list->totalCount, 5);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[LoopScrollRect] RemoveItemByIndex: no entry 5 in 5"));
    // An empty list stays bounded (a count of -1 would mean unbounded).
    list->SetTotalCount(0);
    EXPECT_FALSE(list->RemoveItemByIndex(0));
    EXPECT_EQ(list->totalCount, 0);

    list->SetTotalCount(5);
    const int end = list->itemTypeEnd;
    GameObject* second = list->GetItemByIdx(1);
    EXPECT_TRUE(list->RemoveItem(second));
    EXPECT_EQ(list->totalCount, 4);
    // The window loses the removed row at once; no later row is drawn in within the call.
    EXPECT_EQ(list->itemTypeEnd, end - 1);
    EXPECT_FALSE(list->RemoveItem(second));  // back in its pool: no longer present
    // An object that is not among the list's items is refused in the same way.
    EXPECT_FALSE(list->RemoveItem(scene.canvasObject));
}

// Indices come from the scripts and the server: only a place before an existing entry or at the
// end is taken; anything else changes nothing (the count, the window, the pool names, the items).
TEST_F(ListTest, InsertOutsideTheEntriesIsRefused) {
    LoopScrollRect* list = Vertical(10);
    // A pool name behind the front would give away a refused insertion that had still shifted the
    // map.
    list->UpdateItemPoolMapByIndex(3, kHeader);
    const std::vector<std::string> names = Names();
    const int start = list->itemTypeStart, end = list->itemTypeEnd;
    qmtest::LogCapture log;
    // Ten entries offer the places 0 to 10, so -1 and 11 are the nearest refusals. The int
    // extremes show that the range check holds at the limits of the type.
    for (int bad : {-1, -2, std::numeric_limits<int>::min(), 11, 12, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(list->AddItemByPollName(bad, kHeader), nullptr);
        EXPECT_EQ(list->totalCount, 10);
        EXPECT_EQ(list->itemTypeStart, start);
        EXPECT_EQ(list->itemTypeEnd, end);
        EXPECT_EQ(list->mItemPoolNameMap, (std::map<int, std::string>{{3, kHeader}}));
        EXPECT_EQ(Names(), names);
    }
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[LoopScrollRect] AddItemByPollName: no place -1 in 10"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[LoopScrollRect] AddItemByPollName: no place 11 in 10"));

    // The end and the front are places.
    EXPECT_EQ(list->AddItemByPollName(10, ""), nullptr);
    EXPECT_EQ(list->totalCount, 11);
    EXPECT_NE(list->AddItemByPollName(0, ""), nullptr);
    EXPECT_EQ(list->totalCount, 12);
    // An empty list takes its first entry at 0 only.
    list->SetTotalCount(0);
    EXPECT_EQ(list->AddItemByPollName(1, ""), nullptr);
    EXPECT_EQ(list->totalCount, 0);
    EXPECT_NE(list->AddItemByPollName(0, ""), nullptr);
    EXPECT_EQ(list->totalCount, 1);
    // A count that cannot grow takes nothing more.
    list->totalCount = std::numeric_limits<int>::max();
    EXPECT_EQ(list->AddItemByPollName(5, ""), nullptr);
    EXPECT_EQ(list->totalCount, std::numeric_limits<int>::max());
}

TEST_F(ListTest, EditsBeforeTheWindowKeepShownItemsOnTheirEntries) {
    LoopScrollRect* list = Vertical(100);
    list->ScrollToItemIdx(50, false);
    ASSERT_EQ(list->itemTypeStart, 47);
    // Keeps the objects themselves, so the comparisons below prove that the shown items were
    // renumbered and not replaced by others with the right names.
    std::vector<GameObject*> shown;
    for (int i = 47; i < list->itemTypeEnd; ++i) shown.push_back(list->GetItemByIdx(i));

    // Entry 10 inserted: entry 47 is now 48, and so on.
    EXPECT_EQ(list->AddItemByPollName(10, ""), nullptr);
    EXPECT_EQ(list->itemTypeStart, 48);
    for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(list->GetItemByIdx(48 + static_cast<int>(k)), shown[k]);

    // Entry 3 removed: back to where they were.
    EXPECT_TRUE(list->RemoveItemByIndex(3));
    EXPECT_EQ(list->itemTypeStart, 47);
    for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(list->GetItemByIdx(47 + static_cast<int>(k)), shown[k]);
    EXPECT_EQ(list->totalCount, 100);
}

TEST_F(ListTest, LookupsAmongPresentItems) {
    LoopScrollRect* list = Vertical(10);
    GameObject* third = list->GetItemByIdx(2);
    EXPECT_EQ(list->GetItemIndexBytItem(third), 2);
    EXPECT_EQ(list->GetItemIndexBytItem(scene.canvasObject), -1);
    // Entry 4 exists in the list of ten but lies at the exclusive end of the window, so it has no
    // item.
    EXPECT_EQ(list->GetItemByIdx(4), nullptr);
    EXPECT_EQ(list->GetItemByIdx(-1), nullptr);
}

TEST_F(ListTest, UnknownPoolCreatesNoItem) {
    qmtest::LogCapture log;
    LoopScrollRect* list = Vertical(10);
    list->UpdateItemPoolMapByIndex(1, "Assets/Res/UI/missing.prefab");
    list->RefreshCells();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "[ResourceManager] Invalide prefab name for pooling :Assets/Res/UI/missing.prefab"));
    // The window has to be without gaps, so filling stops at the entry that cannot be made. The
    // rows behind it go too, which leaves a window of 0 to 1.
    EXPECT_EQ(Names(), (std::vector<std::string>{"item_0"}));
    EXPECT_EQ(list->itemTypeEnd, 1);
}

TEST_F(ListTest, ClearCellsHandsEverythingBack) {
    LoopScrollRect* list = Vertical(10);
    list->UpdateItemPoolMapByIndex(3, kHeader);
    list->ClearCells();
    EXPECT_EQ(Children(), 0);
    EXPECT_EQ(list->totalCount, 0);
    EXPECT_TRUE(list->mItemPoolNameMap.empty());
    // As many idle objects as the pool holds means that every row was returned, not destroyed or
    // lost.
    EXPECT_EQ(list->prefabPool.FindPool(kRow)->IdleCount(), list->prefabPool.FindPool(kRow)->Size());
}

TEST_F(ListTest, DestroyingTheListDestroysItsPooledObjects) {
    LoopScrollRect* list = Vertical(10);
    // A Ref reads as empty once its object is destroyed, so it can be tested after the list is
    // gone.
    engine::Ref<GameObject> item = list->GetItemByIdx(0);
    list->ClearCells();
    // Clearing only returns the item to its pool, where it lives on; it is the end of the list
    // that destroys it.
    ASSERT_TRUE(item);
    engine::Object::DestroyImmediate(list->gameObject());
    EXPECT_FALSE(item);
}

// ---- scrolling to an entry ----------------------------------------------------------------------

TEST_F(ListTest, ImmediateScrollBringsTheEntryToTheViewEdge) {
    LoopScrollRect* list = Vertical(100);
    list->ScrollToItemIdx(50, false);
    // The entry comes in at the lower edge: rows 48, 49 and 50 fill the 300, and 47 is the slack
    // row above them.
    EXPECT_EQ(list->itemTypeStart, 47);
    EXPECT_EQ(list->itemTypeEnd, 51);
    EXPECT_EQ(list->GetItemByIdx(50)->name(), "item_50");
    // The boxes still hold the positions from before the scroll until the layout is rebuilt.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    EXPECT_FLOAT_EQ(ItemBounds(list, 50).min().y, -150);
    // Back up: the entry's top meets the view's top.
    list->ScrollToItemIdx(20, false);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    EXPECT_EQ(list->itemTypeStart, 20);
    EXPECT_FLOAT_EQ(ItemBounds(list, 20).max().y, 150);
    // Out of range and the empty-list bottom: nothing.
    list->ScrollToItemIdx(100, false);
    list->ScrollToItemIdx(-1, false);
    EXPECT_EQ(list->itemTypeStart, 20);
}

TEST_F(ListTest, ImmediateScrollOnAHorizontalList) {
    LoopScrollRect* list = Horizontal(100);
    list->ScrollToItemIdx(40, false);
    // The horizontal counterpart brings the entry to the right edge, so 40 is the last item and
    // the exclusive end is 41.
    EXPECT_EQ(list->itemTypeEnd, 41);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    EXPECT_FLOAT_EQ(ItemBounds(list, 40).max().x, 150);
}

TEST_F(ListTest, AnimatedScrollJumpsToWithinThreeWindowsAndSetsTheSpeed) {
    LoopScrollRect* list = Vertical(200);
    list->gameObject()->SetActive(false);  // the request is remembered with its speed
    // A window of five is set by hand; with the list inactive, no frame refills it before the
    // checks.
    list->itemTypeStart = 10;
    list->itemTypeEnd = 15;
    list->ScrollToItemIdx(100);
    // Entry 100 is 85 past the end at 15. All but three windows of 5 are jumped, 85 - 15 = 70,
    // which turns 10..15 into 80..85. The remaining |100 - 85| / 5 = 3 windows give the speed of 3
    // x 1000.
    EXPECT_EQ(list->itemTypeStart, 80);
    EXPECT_EQ(list->itemTypeEnd, 85);
    EXPECT_EQ(list->cacheScrollIndex, 100);
    EXPECT_EQ(list->cacheScrollSpeed, 3000.0f);

    list->itemTypeStart = 10;
    list->itemTypeEnd = 15;
    list->ScrollToItemIdx(17);
    // Entry 17 is only 2 past the end, within three windows, so nothing is jumped. The part of a
    // window that remains still gets the speed of a full one, 1000.
    EXPECT_EQ(list->itemTypeStart, 10);
    EXPECT_EQ(list->cacheScrollSpeed, 1000.0f);

    list->itemTypeStart = 50;
    list->itemTypeEnd = 55;
    list->ScrollToItemIdx(2);
    EXPECT_EQ(list->itemTypeStart, 17);  // 48 back, less three windows of 5
    EXPECT_EQ(list->cacheScrollSpeed, 4000.0f);  // |2 - 22| / 5 windows
}

TEST_F(ListTest, AnimatedScrollSurvivesAListenerDestroyingTheListOnItsLastStep) {
    // The clock is manual, so a second run takes the same steps as the first.
    int steps = 0;
    {
        // The first run only counts how often onMoving is raised, so that the second can pick out
        // the last call.
        LoopScrollRect* list = Vertical(100);
        list->onMoving->AddListener([&] { ++steps; });
        list->ScrollToItemIdx(30);
        StepFrames(60);
        engine::Object::DestroyImmediate(list->gameObject());
        // The second list gets a scene of its own and so the same starting state.
        scene = qmtest::UiScene::Create();
    }
    // With a single step the last call would also be the first, and the test would not reach the
    // end of a running scroll.
    ASSERT_GT(steps, 1);
    LoopScrollRect* list = Vertical(100);
    engine::Ref<GameObject> object(list->gameObject());
    int calls = 0;
    list->onMoving->AddListener([&] {
        // Destroys the list from inside its own event, while the scroll step that raised it has
        // yet to return.
        if (++calls == steps) engine::Object::DestroyImmediate(object.get());
    });
    list->ScrollToItemIdx(30);
    StepFrames(60);
    // No further call may come once the list is gone.
    EXPECT_EQ(calls, steps);
    EXPECT_FALSE(object);
}

TEST_F(ListTest, AnimatedScrollRunsToTheEntryAndEnds) {
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        LoopScrollRect* list = vertical ? Vertical(100) : Horizontal(100);
        int moving = 0;
        list->onMoving->AddListener([&] { ++moving; });
        list->ScrollToItemIdx(30);
        EXPECT_EQ(moving, 0);  // the routine waits for the next frame
        StepFrames(60);
        EXPECT_GT(moving, 0);
        GameObject* target = list->GetItemByIdx(30);
        ASSERT_NE(target, nullptr);
        const engine::Bounds b = ItemBounds(list, 30);
        if (vertical) {
            // The scroll goes forward, so the entry stops at the far edge: the bottom at -150, or
            // the right edge at 150 in the horizontal list. The tolerance allows for rounding over
            // many steps.
            EXPECT_NEAR(b.min().y, -150, 0.01);
        } else {
            EXPECT_NEAR(b.max().x, 150, 0.01);
        }
        // Five more frames without a call show that the routine stopped, not just that the entry
        // was reached.
        const int movedSoFar = moving;
        StepFrames(5);
        EXPECT_EQ(moving, movedSoFar);  // ended
        engine::Object::DestroyImmediate(list->gameObject());
        scene = qmtest::UiScene::Create();
    }
}

// The target of an animated scroll leaves the list mid-scroll: the scroll ends within a frame
// instead of moving on (and raising onMoving) for ever.
struct LeaveCase {
    const char* name;
    std::function<void(LoopScrollRect&)> leave;
};
// Makes GoogleTest print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class ListScrollTargetLeaves : public ListTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(ListScrollTargetLeaves, TheScrollEnds) {
    LoopScrollRect* list = Vertical(100);
    int moving = 0;
    list->onMoving->AddListener([&] { ++moving; });
    list->ScrollToItemIdx(60);
    // Three frames get the scroll going without reaching entry 60. The assertion below makes sure
    // that the target leaves during a scroll and not before it.
    StepFrames(3);
    ASSERT_GT(moving, 0);
    GetParam().leave(*list);
    // Long enough for any elastic return to the new edge to settle.
    StepFrames(120);
    // Both the number of calls and the content's position must stay put over another 60 frames, so
    // neither a silent drift nor an event without movement goes unnoticed.
    const int settled = moving;
    const Vector2 at = content->anchoredPosition();
    StepFrames(60);
    EXPECT_EQ(moving, settled);
    EXPECT_EQ(content->anchoredPosition(), at);
}

// The cases cover both sides of the count check and the emptied list. A count of 60 is the narrow
// one, as its last entry is 59 and the target 60 is just outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListScrollTargetLeaves,
    ::testing::Values(LeaveCase{"CountBelowTheTarget", [](LoopScrollRect& l) { l.SetTotalCount(20); }},
                      LeaveCase{"CountJustAtTheTarget", [](LoopScrollRect& l) { l.SetTotalCount(60); }},
                      LeaveCase{"CountZero", [](LoopScrollRect& l) { l.SetTotalCount(0); }},
                      LeaveCase{"Cleared", [](LoopScrollRect& l) { l.ClearCells(); }},
                      LeaveCase{"EntriesRemovedBelowIt",
                                [](LoopScrollRect& l) {
                                    // With 62 entries the target is still valid; it is the two
                                    // removals that bring the count down to 60 and the last entry
                                    // to 59.
                                    l.SetTotalCount(62);
                                    EXPECT_TRUE(l.RemoveItemByIndex(0));
                                    EXPECT_TRUE(l.RemoveItemByIndex(0));
                                }}),
    [](const ::testing::TestParamInfo<LeaveCase>& i) { return std::string(i.param.name); });

TEST_F(ListTest, ARememberedScrollWhoseTargetLeftDoesNotRun) {
    LoopScrollRect* list = Vertical(100);
    int moving = 0;
    list->onMoving->AddListener([&] { ++moving; });
    list->gameObject()->SetActive(false);
    // The inactive list can only remember the request. By the time it is back, the count of 30 has
    // left entry 60 without a place.
    list->ScrollToItemIdx(60);
    list->SetTotalCount(30);
    list->gameObject()->SetActive(true);
    // Calls from the list settling on its return are allowed, so counting starts after these
    // frames.
    StepFrames(120);
    const int settled = moving;
    StepFrames(60);
    EXPECT_EQ(moving, settled);
}

TEST_F(ListTest, ScrollRequestedWhileInactiveStartsWhenBack) {
    LoopScrollRect* list = Vertical(100);
    list->gameObject()->SetActive(false);
    list->ScrollToItemIdx(30);
    list->gameObject()->SetActive(true);
    // An index of -1 stands for no remembered request: activation has already taken it up, before
    // any frame runs.
    EXPECT_EQ(list->cacheScrollIndex, -1);
    StepFrames(60);
    ASSERT_NE(list->GetItemByIdx(30), nullptr);
}

// With no entries there is nothing to scroll to in either direction, and neither request may
// create an item.
TEST_F(ListTest, ScrollToBottomOfAnEmptyListDoesNothing) {
    LoopScrollRect* list = Vertical(0);
    list->ScrollToBottom();
    list->ScrollToTop(false);
    StepFrames(2);
    EXPECT_EQ(Children(), 0);
}

// ---- edges, tips, drag state, auto-fit ----------------------------------------------------------

TEST_F(ListTest, EdgeTestsAndTips) {
    GameObject* up = GameObject::Create("up");
    GameObject* down = GameObject::Create("down");
    LoopScrollRect* list = Vertical(100, [&](auto& l) {
        l.imgUp = up;
        l.imgDown = down;
    });
    StepFrames(1);
    EXPECT_TRUE(list->IsScrolledTop());
    EXPECT_FALSE(list->IsScrolledBottom());
    EXPECT_FALSE(up->activeSelf());
    EXPECT_TRUE(down->activeSelf());
    // Entry 99 is the last of the hundred, so bringing it into view means the bottom is reached.
    list->ScrollToItemIdx(99, false);
    StepFrames(2);
    EXPECT_FALSE(list->IsScrolledTop());  // itemTypeStart > 0, whatever the position
    EXPECT_TRUE(list->IsScrolledBottom());
    EXPECT_TRUE(up->activeSelf());
    EXPECT_FALSE(down->activeSelf());
}

// Two rows take 200 of the 300 and leave nothing to scroll, so dragging is off; fifty rows take
// 5000 and turn it back on.
TEST_F(ListTest, ShortContentCannotBeDraggedWithAutoDragState) {
    LoopScrollRect* list = Vertical(2, [](auto& l) { l.bEnableAutoUpdateDragSt = true; });
    StepFrames(1);
    EXPECT_FALSE(list->IsEnableDrag());
    list->SetTotalCount(50);
    StepFrames(2);
    EXPECT_TRUE(list->IsEnableDrag());
}

TEST_F(ListTest, AutoFitSizesTheViewToTheContentUpToAMaximum) {
    int fitted = 0;
    LoopScrollRect* list = Vertical(2, [&](auto& l) {
        l.bEnableAutoFitViewSize = true;
        // Attached before the list is activated, so the fitting done in the very first frame is
        // counted too.
        l.onAutoFitSizeEvent->AddListener([&] { ++fitted; });
    });
    StepFrames(1);
    EXPECT_GT(fitted, 0);
    // Two rows of 100 bring the height from 300 down to 200; the width, across the scroll axis, is
    // left alone.
    EXPECT_EQ(engine::GetRect(list->gameObject())->rect().size(), Vector2(300, 200));
    list->SetAutoFitViewMaxSizeValue(250);
    list->SetTotalCount(10);
    StepFrames(3);
    // Ten rows would ask for 1000, so the height stops at the maximum of 250.
    EXPECT_EQ(engine::GetRect(list->gameObject())->rect().height, 250);
}

}  // namespace
