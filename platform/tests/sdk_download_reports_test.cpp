/*
 * Checks that both download report hooks are bound, and bound to the matching static SdkManager
 * functions.
 */
#include <gtest/gtest.h>

#include "platform/sdk_manager.h"
#include "resources/download_manager.h"

namespace {

TEST(SdkDownloadReports, DownloadEngineReportsReachTheBridge) {
    using QM::ABTools::DownloadReports;
    ASSERT_TRUE(DownloadReports::OnGameResLoading());
    ASSERT_TRUE(DownloadReports::OnGameResLoadError());
    // target<T>() gives a non-null pointer only when T is the exact stored type, hence the
    // decltype.
    EXPECT_EQ(*DownloadReports::OnGameResLoading().target<decltype(&QM::SdkManager::OnGameResLoading)>(),
              &QM::SdkManager::OnGameResLoading);
    EXPECT_EQ(*DownloadReports::OnGameResLoadError().target<decltype(&QM::SdkManager::OnGameResLoadError)>(),
              &QM::SdkManager::OnGameResLoadError);
}

}  // namespace
