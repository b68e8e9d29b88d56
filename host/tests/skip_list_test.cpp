/*
 * Tests a sorted list that keeps duplicates and gives each node a random height. Most tests use
 * only the public operations and compare the contents in iteration order through Items. Tests of
 * the level structure replace the random source with Draws, so that each Add gets a known height.
 * The last test runs a long random sequence against std::multiset.
 */
#include "host/skip_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using QM::SkipList;

template <class T>
std::vector<T> Items(const SkipList<T>& l) {
    return std::vector<T>(l.begin(), l.end());
}

// Hands out the given draws, then zeros.
SkipList<int>::RandomSource Draws(std::deque<std::uint32_t> draws) {
    // The lambda owns its queue and shortens it on each call, hence mutable. After the queue is
    // empty the zeros give new nodes height 1, so the level count stops growing.
    return [d = std::move(draws)]() mutable {
        if (d.empty()) return std::uint32_t{0};
        auto v = d.front();
        d.pop_front();
        return v;
    };
}

TEST(SkipList, EmptyList) {
    SkipList<int> l;
    EXPECT_FALSE(l.Contains(1));
    EXPECT_FALSE(l.Remove(1));
    EXPECT_TRUE(Items(l).empty());
    EXPECT_EQ(l.Levels(), 1);
}

TEST(SkipList, EnumeratesInAscendingOrder) {
    SkipList<int> l;
    l.AddRange(std::vector<int>{5, 1, 3});
    EXPECT_EQ(Items(l), (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(l.Contains(3));
    EXPECT_FALSE(l.Contains(4));
    // The cast gives the null pointer a sequence type, which a bare nullptr lacks.
    l.AddRange(static_cast<const std::vector<int>*>(nullptr));  // a missing sequence does nothing
    EXPECT_EQ(Items(l).size(), 3u);
}

TEST(SkipList, DuplicatesRemoveOneAtATime) {
    SkipList<int> l;
    l.Add(2);
    l.Add(2);
    EXPECT_TRUE(l.Remove(2));
    EXPECT_EQ(Items(l), (std::vector<int>{2}));
    EXPECT_TRUE(l.Contains(2));
    EXPECT_TRUE(l.Remove(2));
    EXPECT_FALSE(l.Remove(2));
    EXPECT_TRUE(Items(l).empty());
}

TEST(SkipList, EqualValuesGoAfterExistingOnes) {
    // Order by the first member only; the second tells insertion order apart.
    SkipList<std::pair<int, int>> l(
        [](const auto& a, const auto& b) { return a.first < b.first ? -1 : (a.first > b.first ? 1 : 0); });
    l.Add({1, 0});
    l.Add({1, 1});
    l.Add({0, 2});
    l.Add({1, 3});
    std::vector<int> order;
    for (const auto& v : l) order.push_back(v.second);
    // {0, 2} was added third but sorts first; the three pairs starting with 1 keep their insertion
    // order 0, 1, 3.
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3}));
}

TEST(SkipList, HeightFromRandomDraw) {
    // 0b11 raises the levels to 2, 0b111 to 3; twenty low bits set on three levels give height 4.
    SkipList<int> l({}, Draws({0b11, 0b111, 0xFFFFF, 0}));
    l.Add(10);
    EXPECT_EQ(l.Levels(), 2);
    l.Add(20);
    EXPECT_EQ(l.Levels(), 3);
    l.Add(30);
    EXPECT_EQ(l.Levels(), 4);
    // Index 3 is the fourth level. 10 and 20 sort before 30 but were added when the list had only
    // 2 and 3 levels, so the first node up here is 30.
    const auto* top = l.HeadNode().Next()[3];
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Value(), 30);
    EXPECT_EQ(top->Height(), 4);
    l.Add(40);  // draw 0: height 1
    EXPECT_EQ(l.Levels(), 4);
    EXPECT_EQ(Items(l), (std::vector<int>{10, 20, 30, 40}));
}

TEST(SkipList, NodeRefusesNegativeLevels) {
    SkipList<int> l;
    l.Add(1);
    const auto* n = l.HeadNode().Next()[0];
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->HasNextAtLevel(0));
    EXPECT_TRUE(l.HeadNode().HasNextAtLevel(0));
    // A level above the node's height is simply a level without a follower; only a negative level
    // throws.
    EXPECT_FALSE(l.HeadNode().HasNextAtLevel(40));
    // Written out instead of EXPECT_THROW because the message text is checked too.
    try {
        n->HasNextAtLevel(-1);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Level must be >= 0!");
    }
    EXPECT_THROW(QM::SkipListNode<int>(1, -1), std::invalid_argument);
}

TEST(SkipList, ClearResets) {
    // The first draw lifts the list above one level, so the level check after Clear has something
    // to reset.
    SkipList<int> l({}, Draws({0b1111}));
    l.Add(1);
    l.Add(2);
    l.Clear();
    EXPECT_EQ(l.Levels(), 1);
    EXPECT_TRUE(Items(l).empty());
    l.Add(3);
    EXPECT_EQ(Items(l), (std::vector<int>{3}));
}

// Random adds and removes with many duplicates agree with a multiset at every step.
TEST(SkipList, AgreesWithMultiset) {
    SkipList<int> l;
    std::multiset<int> ref;
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    for (int i = 0; i < 20000; ++i) {
        // Only 64 different values over 20000 steps, with about two adds for each remove, so
        // duplicates pile up.
        int v = static_cast<int>(rng() % 64);
        if (rng() % 3 == 0) {
            bool had = ref.count(v) != 0;
            // Erasing through an iterator takes out one copy, as Remove does. Erasing by value
            // would take out all equal copies and the two would drift apart.
            if (had) ref.erase(ref.find(v));
            ASSERT_EQ(l.Remove(v), had);
        } else {
            l.Add(v);
            ref.insert(v);
        }
        ASSERT_EQ(l.Contains(v), ref.count(v) != 0);
    }
    EXPECT_EQ(Items(l), std::vector<int>(ref.begin(), ref.end()));
}

}  // namespace
