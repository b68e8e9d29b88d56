/*
 * Checks the text table and the label list of LocalizationMananger. Both are static, so each
 * fixture clears them on the way out to keep tests independent. The table tests need no engine;
 * the label tests do, because labels are components on game objects.
 */
#include "ui/localization_mananger.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "testing/engine_test.h"

namespace {

using QM::LocalizationMananger;

class LocalizationManangerTest : public ::testing::Test {
  protected:
    void SetUp() override { LocalizationMananger::Clear(); }
    void TearDown() override { LocalizationMananger::Clear(); }
};

// A missing id serves as its own text, so a lookup has something to show even before the table is
// filled.
TEST_F(LocalizationManangerTest, UnknownIdComesBackThenLaterSetWins) {
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("ui_ok"), "ui_ok");
    LocalizationMananger::UpdateLocalizeInfo("ui_ok", "OK");
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("ui_ok"), "OK");
    LocalizationMananger::UpdateLocalizeInfo("ui_ok", "Fine");
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("ui_ok"), "Fine");
}

TEST_F(LocalizationManangerTest, ListsOfUnequalLengthChangeNothing) {
    // Three ids against two texts: the call is dropped whole, not applied up to the shorter
    // length, so "a" still reads as its own id.
    LocalizationMananger::UpdateLocalizeList({"a", "b", "c"}, {"A", "B"});
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("a"), "a");
    // Equal lengths are applied in order, so the second "a" replaces A with A2.
    LocalizationMananger::UpdateLocalizeList({"a", "b", "a"}, {"A", "B", "A2"});
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("a"), "A2");
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("b"), "B");
}

class LocalizationLabels : public qmtest::EngineTest {
  protected:
    void TearDown() override {
        // The label list is emptied while the engine that made the labels is still up.
        LocalizationMananger::Clear();
        EngineTest::TearDown();
    }
    engine::Text* NewLabel(const char* name) {
        return engine::GameObject::Create(name)->AddComponent<engine::Text>();
    }
};

// The entries a, b, a lose only the first a, which leaves b, a. Removing a label that was never
// listed changes nothing.
TEST_F(LocalizationLabels, TextListKeepsDuplicatesAndRemovesFirst) {
    auto* a = NewLabel("a");
    auto* b = NewLabel("b");
    LocalizationMananger::AddText(a);
    LocalizationMananger::AddText(b);
    LocalizationMananger::AddText(a);
    LocalizationMananger::RemoveText(a);
    LocalizationMananger::RemoveText(NewLabel("never added"));
    const auto& list = LocalizationMananger::textList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].get(), b);
    EXPECT_EQ(list[1].get(), a);
}

// The table never keeps a label alive nor dangles: a destroyed label's entry reads as none.
TEST_F(LocalizationLabels, DestroyedLabelReadsAsNone) {
    auto* a = NewLabel("a");
    auto* b = NewLabel("b");
    LocalizationMananger::AddText(a);
    LocalizationMananger::AddText(b);
    engine::Object::DestroyImmediate(a->gameObject());
    const auto& list = LocalizationMananger::textList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].get(), nullptr);
    EXPECT_EQ(list[1].get(), b);
    // Only b's entry goes; the emptied entry of the destroyed label keeps its place, which leaves
    // a size of 1.
    LocalizationMananger::RemoveText(b);
    EXPECT_EQ(LocalizationMananger::textList().size(), 1u);
}

}  // namespace
