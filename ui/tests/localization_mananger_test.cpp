#include "ui/localization_mananger.h"

#include <gtest/gtest.h>

namespace {

using QM::LocalizationMananger;

class LocalizationManangerTest : public ::testing::Test {
  protected:
    void SetUp() override { LocalizationMananger::Clear(); }
    void TearDown() override { LocalizationMananger::Clear(); }
};

TEST_F(LocalizationManangerTest, UnknownIdComesBackThenLaterSetWins) {
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("ui_ok"), "ui_ok");
    LocalizationMananger::UpdateLocalizeInfo("ui_ok", "OK");
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("ui_ok"), "OK");
    LocalizationMananger::UpdateLocalizeInfo("ui_ok", "Fine");
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("ui_ok"), "Fine");
}

TEST_F(LocalizationManangerTest, ListsOfUnequalLengthChangeNothing) {
    LocalizationMananger::UpdateLocalizeList({"a", "b", "c"}, {"A", "B"});
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("a"), "a");
    LocalizationMananger::UpdateLocalizeList({"a", "b", "a"}, {"A", "B", "A2"});
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("a"), "A2");
    EXPECT_EQ(LocalizationMananger::GetTextStringByTextId("b"), "B");
}

TEST_F(LocalizationManangerTest, TextListKeepsDuplicatesAndRemovesFirst) {
    auto* a = reinterpret_cast<engine::Text*>(0x10);
    auto* b = reinterpret_cast<engine::Text*>(0x20);
    LocalizationMananger::AddText(a);
    LocalizationMananger::AddText(b);
    LocalizationMananger::AddText(a);
    LocalizationMananger::RemoveText(a);
    LocalizationMananger::RemoveText(reinterpret_cast<engine::Text*>(0x30));
    EXPECT_EQ(LocalizationMananger::textList(), (std::vector<engine::Text*>{b, a}));
}

}  // namespace
