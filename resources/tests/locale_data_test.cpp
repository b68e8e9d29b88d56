/*
 * Checks that placeholder filling and error-code lookup in the locale table give the exact
 * expected texts.
 */
#include "resources/locale_data.h"

#include <gtest/gtest.h>

namespace {

using QM::ABTools::FormatText;
using QM::ABTools::LocaleData;

TEST(LocaleData, FormatsPlaceholdersInOrder) {
    LocaleData t;
    EXPECT_EQ(FormatText(t.DOWNLOAD_STATUS_SPEED_KB_TIPS, {"0.50", "2.00", "12.34"}),
              "正在下载更新: 0.50M/2.00M,  下载速度:12.34KB/s");
    EXPECT_EQ(FormatText(t.DOWNLOAD_STATUS_COMMON_TIPS, {t.STATUS_UPDATE_DISPOSE, "90"}),
              "正在进入游戏, 进度: 90%");
    EXPECT_EQ(FormatText("{1}{0}{1}", {"a", "b"}), "bab");
    // An index past the argument list, a name that is no number and an unclosed brace stay in the
    // text as written.
    EXPECT_EQ(FormatText("{0} {1} {x} {", {"a"}), "a {1} {x} {");
}

TEST(LocaleData, ErrorCodeTexts) {
    LocaleData t;
    EXPECT_EQ(t.ErrorCodeText(2), "网络连接超时");
    EXPECT_EQ(t.ErrorCodeText(108), "加载配置失败");
    EXPECT_EQ(t.ErrorCodeText(1005), "下载资源失败");
    EXPECT_EQ(t.ErrorCodeText(2001), "文件名不合法");
    // Codes without a text give an empty string.
    EXPECT_EQ(t.ErrorCodeText(0), "");
    EXPECT_EQ(t.ErrorCodeText(1006), "");
}

}  // namespace
