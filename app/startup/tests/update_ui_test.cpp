/*
 * Tests the update screen in three steps: its static helpers for delays and texts, the screen on
 * its own, and whole updates against a loopback server. The screen tests add the component to an
 * object, step a frame so that its start sequence builds the screen, then read widgets by path and
 * press buttons by invoking their click events. Platform, network state and the chosen variant are
 * global, so they are set before the frame that reads them, and the fixture resets the variant and
 * the application's settings around each test. Run tests also sleep between frames, because the
 * server answers in real time.
 */
#include "app/startup/update_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "app/startup/tests/startup_fixture.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "resources/asset_bundle_manager.h"
#include "resources/updater.h"
#include "testing/log_capture.h"
#include "ui/ext_button.h"
#include "ui/radio_button.h"
#include "ui/rich_text.h"

namespace {

using QM::UpdateUI;

// A retry count with the smallest and largest delay allowed for it, both included.
struct DelayCase {
    int retryTimes;
    int lo, hi;
};

class RetryDelay : public ::testing::TestWithParam<DelayCase> {};

// Draws many delays for one retry count, checks each against the bounds and collects the distinct
// values, so a range that is too narrow fails as well as one that is too wide.
TEST_P(RetryDelay, StaysInItsRangeAndCoversIt) {
    const auto& c = GetParam();
    // The fixed seed makes the draws repeat from run to run, so the coverage check below cannot
    // fail by chance.
    std::mt19937 rng(7);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        int d = UpdateUI::StartDelayFor(c.retryTimes, rng);
        ASSERT_GE(d, c.lo);
        ASSERT_LE(d, c.hi);
        seen.insert(d);
    }
    // With both bounds included, 5 to 14 must yield 14 - 5 + 1 = 10 different values, and 0 to 0
    // exactly one.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.hi - c.lo + 1));
}

// The counts sit on both sides of each step: 2 and 3, 9 and 10, 49 and 50. The row with 500 shows
// that the last range no longer grows.
INSTANTIATE_TEST_SUITE_P(BackOff, RetryDelay,
                         ::testing::Values(DelayCase{0, 0, 0}, DelayCase{2, 0, 0}, DelayCase{3, 1, 4},
                                           DelayCase{9, 1, 4}, DelayCase{10, 3, 7}, DelayCase{49, 3, 7},
                                           DelayCase{50, 5, 14}, DelayCase{500, 5, 14}));

TEST(UpdateUIText, CarrierConfirmationNotice) {
    QM::ABTools::LocaleData t;
    // The size is cut down to whole megabytes: 614400 / 1048576 gives 0, yet the notice with a
    // size is still used.
    EXPECT_EQ(UpdateUI::ConfirmNotice(t, 600 * 1024),
              "系统检测到您未使用wifi网络，本次需要下载大约0M数据，是否继续");
    // 1023 bytes is the largest size below 1 KB, where the notice leaves out the amount.
    EXPECT_EQ(UpdateUI::ConfirmNotice(t, 1023), "即将下载资源，点击确定继续");
    EXPECT_EQ(UpdateUI::ConfirmNotice(t, 0), "即将下载资源，点击确定继续");
    // One byte over 5 MB still reads 5M, so the size is not rounded up.
    EXPECT_EQ(UpdateUI::ConfirmNotice(t, 5LL * 1024 * 1024 + 1),
              "系统检测到您未使用wifi网络，本次需要下载大约5M数据，是否继续");
}

TEST(UpdateUIText, ProgressByState) {
    QM::ABTools::LocaleData t;
    float maxTotal = 0;
    // 90 of 100 gives the bar 0.9 and the text 90%.
    auto view = UpdateUI::ComposeProgress(t, false, false, t.STATUS_UPDATE_DISPOSE, 90, 100, maxTotal, 0);
    EXPECT_EQ(view.text, "正在进入游戏, 进度: 90%");
    EXPECT_FLOAT_EQ(view.bar, 0.9f);
    // This state moves the bar to 1 / 2 = 0.5 but shows no percentage in its text.
    view = UpdateUI::ComposeProgress(t, false, false, t.STATUS_UPDATE_DOWNLAD_MAIN_CFG, 1, 2, maxTotal, 0);
    EXPECT_EQ(view.text, "正在获取更新信息");
    EXPECT_FLOAT_EQ(view.bar, 0.5f);
    // A total of 0 must give an empty bar; a plain 0 / 0 would be NaN, which never compares equal
    // to 0.
    view = UpdateUI::ComposeProgress(t, false, false, t.STATUS_UPDATE_DOWNLOAD_AB, 0, 0, maxTotal, 0);
    EXPECT_EQ(view.bar, 0.0f);
    // With both flags set the reconnect text wins over the download figures, even though a total
    // is known.
    view = UpdateUI::ComposeProgress(t, true, true, t.STATUS_UPDATE_UPDATE_AB, 0, 1048576, maxTotal, 0);
    EXPECT_EQ(view.text, "正在尝试重新连接更新服务器，请稍候");
}

TEST(UpdateUIText, BundleDownloadKeepsTheLargestTotalAndShowsTheSpeed) {
    QM::ABTools::LocaleData t;
    float maxTotal = 0;
    const float MB = 1048576;
    // The last argument is a speed in megabytes per second: 0.5 is below 1 and is shown as
    // 512.00KB/s.
    auto view = UpdateUI::ComposeProgress(t, true, false, "", 1 * MB, 4 * MB, maxTotal, 0.5f);
    EXPECT_EQ(view.text, "正在下载更新: 1.00M/4.00M,  下载速度:512.00KB/s");
    // maxTotal belongs to the caller and is updated by the call. The next call needs it to work
    // out what earlier runs fetched: 4 MB - 1 MB = 3 MB, plus 0.5 MB of its own makes 3.50M, and
    // 3.5 / 4 = 0.875.
    EXPECT_FLOAT_EQ(maxTotal, 4 * MB);
    // A second run after 3 MB arrived: its total is 1 MB; shown against the first total.
    view = UpdateUI::ComposeProgress(t, true, false, "", 0.5f * MB, 1 * MB, maxTotal, 2.5f);
    EXPECT_EQ(view.text, "正在下载更新: 3.50M/4.00M,  下载速度:2.50M/s");
    EXPECT_FLOAT_EQ(view.bar, 0.875f);
    // A second without bytes shows the speed 0.00 in KB/s.
    view = UpdateUI::ComposeProgress(t, true, false, "", 0.5f * MB, 1 * MB, maxTotal, 0);
    EXPECT_EQ(view.text, "正在下载更新: 3.50M/4.00M,  下载速度:0.00KB/s");
}

TEST(UpdateUIText, NumberForms) {
    EXPECT_EQ(UpdateUI::FormatF2(0), "0.00");
    // The binary value nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not
    // 1.01. Multiplying and dividing by a power of two leaves the value unchanged.
    EXPECT_EQ(UpdateUI::FormatF2(1.005 * 1048576 / 1048576), "1.00");
    EXPECT_EQ(UpdateUI::FormatF2(12.345678), "12.35");
    EXPECT_EQ(UpdateUI::FormatPlain(0), "0");
    EXPECT_EQ(UpdateUI::FormatPlain(50), "50");
    EXPECT_EQ(UpdateUI::FormatPlain(100), "100");
    // FormatPlain writes no trailing zeros: whole values have no decimal point and a half keeps
    // one digit.
    EXPECT_EQ(UpdateUI::FormatPlain(0.5f), "0.5");
}

// Uses the fixture's bare templates, which have no buttons or panels, so these tests also show
// that the start copes without them.
class UpdateUITest : public qmtest::StartupTest {};

TEST_F(UpdateUITest, MissingScreenTemplatesStopTheStart) {
    std::filesystem::remove(dir.path() / "package/Resources/Common/prefab/ui_update_default.prefab");
    // Setting the root again drops cached resources, so the removed template cannot be served from
    // memory.
    engine::Resources::SetRoot(dir.str() + "/package/Resources");
    qmtest::LogCapture cap;
    auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    bool done = false;
    ui->SetFinishCallback([&] { done = true; });
    StepFrames(5);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "ui gameobject and prefab not found"));
    EXPECT_EQ(ui->progressText(), "");
    EXPECT_FALSE(done);
    // The variant stays unset as well, so the start stops before choosing one when a template is
    // missing.
    EXPECT_EQ(QM::GameMainValues::resVariant, "");
}

TEST_F(UpdateUITest, TheVariantIsChosenAtStart) {
    qmtest::LogCapture cap;
    engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    StepFrames(1);
    // The stand-in device has no ASTC support and is no Windows player.
    EXPECT_EQ(QM::GameMainValues::resVariant, "SD");
    EXPECT_TRUE(cap.Contains(">>> select res config: SD"));
}

TEST_F(UpdateUITest, OnAWindowsPlayerTheDefaultIsHD) {
    // The platform has to be set before the first frame, since the variant is chosen there.
    engine::Application::SetPlatform(engine::RuntimePlatform::WindowsPlayer);
    engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    StepFrames(1);
    EXPECT_EQ(QM::GameMainValues::resVariant, "HD");
}

TEST_F(UpdateUITest, DestroyingTheScreenComponentTakesTheScreenObjectAlong) {
    auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    StepFrames(1);
    ASSERT_NE(engine::GameObject::Find("ui_update_default"), nullptr);
    engine::Object::Destroy(ui);
    StepFrames(1);
    EXPECT_EQ(engine::GameObject::Find("ui_update_default"), nullptr);
    // Only the update screen goes with its component; the background object stays.
    EXPECT_NE(engine::GameObject::Find("ui_background"), nullptr);
}

// Runs on the demo's package, whose templates contain the panels, buttons and labels that the
// paths below refer to.
class UpdateUIScreenTest : public qmtest::StartupTest {
  protected:
    void SetUp() override {
        StartupTest::SetUp();
        UseDemoStores();
    }
    // Returns null for an unknown path below the screen, but the screen object itself must already
    // exist, so at least one frame has to be stepped first.
    engine::GameObject* Part(const std::string& path) {
        auto* t = engine::GameObject::Find("ui_update_default")->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }
    QM::RadioButton* Radio(const std::string& v) {
        return Part("debug_panel/resource_options/" + v + "_res_btn/btn")->GetComponent<QM::RadioButton>();
    }
    // The widget stores UTF-16; converting it lets the tests compare with plain UTF-8 literals.
    std::string Label(const std::string& path) {
        return engine::Utf16ToUtf8(Part(path)->GetComponent<engine::Text>()->text());
    }
};

TEST_F(UpdateUIScreenTest, StartShowsTheChosenVariantAndHidesThePanels) {
    auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    StepFrames(1);
    EXPECT_EQ(QM::GameMainValues::resVariant, "SD");
    EXPECT_TRUE(Radio("SD")->isCheck());
    EXPECT_FALSE(Radio("HD")->isCheck());
    // On the default platform the options for the other variants are hidden; the test on the
    // editor platform finds the HD option visible.
    EXPECT_FALSE(Part("debug_panel/resource_options/old_res_btn")->activeSelf());
    EXPECT_FALSE(Part("debug_panel/resource_options/HD_res_btn")->activeSelf());
    EXPECT_EQ(Label("debug_panel/resource_options/SD_res_btn/nd_sel/text"), "标清资源");
    EXPECT_EQ(Label("debug_panel/resource_options/HD_res_btn/nd_unsel/text"), "高清资源");
    for (const char* p : {"button_panel", "confirm_panel", "debug_panel", "pop_panel"})
        EXPECT_FALSE(Part(p)->activeSelf()) << p;
    EXPECT_TRUE(Part("update_bg/vidbox")->activeSelf());
    // The writable folder holds no video here, so the path falls back to the package.
    EXPECT_EQ(ui->videoPath(), engine::Application::packagePath() + "/" + UpdateUI::VIDEO_PATH);
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::INIT);
    // The label on the screen and progressText() must show the same text.
    EXPECT_EQ(Label("update_panel/update_progress_text"), ui->progressText());
}

TEST_F(UpdateUIScreenTest, AVideoInTheWritableFolderIsPreferred) {
    // Written before the component is created, because the start sequence picks the path.
    dir.Write(std::string("data/") + UpdateUI::VIDEO_PATH, "mp4");
    auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    StepFrames(1);
    EXPECT_EQ(ui->videoPath(), engine::Application::writableDataPath() + "/" + UpdateUI::VIDEO_PATH);
}

TEST_F(UpdateUIScreenTest, CheckingAnotherVariantSelectsItAndUnchecksTheRest) {
    // On the editor platform the start picks HD, which leaves SD as a real change of choice.
    engine::Application::SetPlatform(engine::RuntimePlatform::WindowsEditor);
    qmtest::LogCapture cap;
    engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    StepFrames(1);
    EXPECT_TRUE(Radio("HD")->isCheck());
    EXPECT_TRUE(Part("debug_panel/resource_options/HD_res_btn")->activeSelf());
    Radio("SD")->SetCheck(true, true);
    EXPECT_EQ(QM::GameMainValues::resVariant, "SD");
    EXPECT_FALSE(Radio("HD")->isCheck());
    // The first entry comes from the start and the second from the click, so the capture has to
    // begin before the first frame.
    EXPECT_TRUE(cap.Contains(">>> select res config: HD"));
    EXPECT_TRUE(cap.Contains(">>> select res config: SD"));
}

TEST_F(UpdateUIScreenTest, TheDebugPanelWaitsForAButtonAndDirectEnterCompletesOnce) {
    auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    ui->isEnabledDebugPanel = true;
    int done = 0;
    ui->SetFinishCallback([&] { ++done; });
    StepFrames(1);
    // The start sequence clears the switch before INIT's first wait is over, so only a switch set
    // after the start reaches WAIT_CHOOSE_MODE.
    EXPECT_FALSE(ui->isEnabledDebugPanel);
    ui->isEnabledDebugPanel = true;
    for (int i = 0; i < 100 && ui->currentStatus() == UpdateUI::Status::INIT; ++i) StepFrames(1);
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::WAIT_CHOOSE_MODE);
    EXPECT_EQ(ui->versionText(), "引擎版本号:" + engine::Application::version() + "，资源版本号:" +
                                     QM::ABTools::AssetBundleManager::Existing()->VersionStr());
    EXPECT_EQ(ui->progressText(), "选择模式");
    EXPECT_TRUE(Part("debug_panel")->activeSelf());

    auto click = [&](const char* path) { Part(path)->GetComponent<QM::ExtButton>()->onClick()->Invoke(); };
    click("debug_panel/direct_enter_btn");
    // Checked without stepping a frame: the click itself finishes the run and calls the callback.
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::FINISHED);
    EXPECT_FALSE(Part("debug_panel")->activeSelf());
    EXPECT_EQ(done, 1);
    click("debug_panel/direct_enter_btn");  // FINISHED again: the callback was forgotten
    EXPECT_EQ(done, 1);
    EXPECT_EQ(ui->progressText(), "更新完成");
}

TEST_F(UpdateUIScreenTest, FailedLaunchesRetryTenTimesThenTheRepeatPopUpWaits) {
    using QM::ABTools::AssetBundleManager;
    qmtest::LogCapture cap;
    auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    // Every launch fails while it runs.
    auto failLaunches = [] {
        auto* m = AssetBundleManager::Existing();
        // Called before the first frame too, when there may be no manager yet, hence the null
        // check. A launch that is already through is left alone.
        if (m && !m->WaitForLaunch()) m->Error(QM::ABTools::emErrorCode::LoadMainManifestFailed);
    };
    for (int i = 0; i < 100 && ui->confirmTimes() == 0; ++i) {
        failLaunches();
        StepFrames(1);
    }
    EXPECT_EQ(ui->confirmTimes(), 1);
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::INIT);  // the retry runs at once, with a relaunch
    EXPECT_EQ(ui->progressText(), "资源初始化失败");         // the failure text replaces the retry's
    // The limit is far higher than above because nine more retries have to fail before the pop-up
    // appears.
    for (int i = 0; i < 3000 && !Part("pop_panel")->activeSelf(); ++i) {
        failLaunches();
        StepFrames(1);
    }
    EXPECT_EQ(ui->confirmTimes(), 10);
    ASSERT_TRUE(Part("pop_panel")->activeSelf());
    EXPECT_EQ(engine::Utf16ToUtf8(Part("pop_panel/panel/tf_rich")->GetComponent<QM::RichText>()->text()),
              "更新进行中");
    EXPECT_EQ(engine::Utf16ToUtf8(Part("pop_panel/panel/tf_rich2")->GetComponent<QM::RichText>()->text()),
              "下载失败，请检查储存空间和网络状况！");
    EXPECT_EQ(Label("pop_panel/panel/btn2/text"), "重试");
    // The tenth retry is under way; its failure waits for the pop-up's button.
    for (int i = 0; i < 100 && ui->currentStatus() != UpdateUI::Status::INIT_FAILED; ++i) {
        failLaunches();
        StepFrames(1);
    }
    // Without a click the state must hold: no eleventh retry starts during these frames.
    StepFrames(30);
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::INIT_FAILED);
    EXPECT_EQ(ui->confirmTimes(), 10);
    // The button allows one more retry, which now succeeds.
    Part("pop_panel/panel/btn2")->GetComponent<QM::ExtButton>()->onClick()->Invoke();
    EXPECT_FALSE(Part("pop_panel")->activeSelf());
    // The click takes the count from 10 down to 9, which makes room for one retry, and INIT is
    // entered at once.
    EXPECT_EQ(ui->confirmTimes(), 9);
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::INIT);
    // failLaunches is no longer called, so this launch can run to its end.
    for (int i = 0; i < 100 && ui->currentStatus() == UpdateUI::Status::INIT; ++i) StepFrames(1);
    EXPECT_NE(ui->currentStatus(), UpdateUI::Status::INIT_FAILED);
}

class UpdateUIRunTest : public UpdateUIScreenTest {
  protected:
    void SetUp() override {
        // Skips the parent's SetUp on purpose: ServeDemoUpdate() calls UseDemoStores() itself, and
        // the demo would otherwise be packed twice.
        StartupTest::SetUp();
        ServeDemoUpdate();
        // What GameMain's creation does: the updater reads the version addresses from it.
        ASSERT_EQ(QM::ReadProjectConfig(QM::GameMainValues::projectConfigData), "");
    }
    // Steps frames (giving the loopback server real time) until done() holds.
    template <class F>
    bool RunUntil(F done, int frames = 20000) {
        for (int i = 0; i < frames && !done(); ++i) {
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more, so a condition met by the very last frame still counts. The condition
        // can therefore be evaluated twice in a row and should have no side effects.
        return done();
    }
    UpdateUI* MakeScreen(int* completions) {
        auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
        // The callback keeps the pointer, so the counter must outlive the screen's run; the tests
        // pass a local that lives until their end.
        ui->SetFinishCallback([completions] { ++*completions; });
        StepFrames(1);  // the start sequence builds the screen
        return ui;
    }
};

TEST_F(UpdateUIRunTest, OnALocalNetworkTheRunNeverAsksAndCompletesOnce) {
    engine::Application::SetInternetReachability(engine::NetworkReachability::ViaLocalArea);
    qmtest::LogCapture cap;
    int done = 0;
    auto* ui = MakeScreen(&done);
    ASSERT_TRUE(RunUntil([&] { return done > 0; }));
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::FINISHED);
    EXPECT_FALSE(Part("pop_panel")->activeSelf());
    EXPECT_EQ(ui->progressText(), "更新完成");
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Debug, "[UpdateUI] 正在连接更新服务器"));
    // Extra frames after the end show that the callback is not called a second time.
    StepFrames(5);
    EXPECT_EQ(done, 1);
}

TEST_F(UpdateUIRunTest, OnACarrierNetworkTheDownloadWaitsForTheConfirmation) {
    engine::Application::SetInternetReachability(engine::NetworkReachability::ViaCarrier);
    int done = 0;
    auto* ui = MakeScreen(&done);
    // The pop-up marks the point where the updater knows the download size and has stopped for an
    // answer.
    ASSERT_TRUE(RunUntil([&] { return Part("pop_panel")->activeSelf(); }));
    ASSERT_NE(ui->updater(), nullptr);
    EXPECT_TRUE(ui->updater()->IsWaitingConfirm());
    EXPECT_EQ(ui->progressText(), "资源等待确认中");
    auto rich = [&](const char* p) {
        return engine::Utf16ToUtf8(Part(p)->GetComponent<QM::RichText>()->text());
    };
    EXPECT_EQ(rich("pop_panel/panel/tf_rich"), "更新进行中");
    // The demo's version 2 is a few hundred bytes: below 1 KB the continue notice is shown.
    EXPECT_EQ(rich("pop_panel/panel/tf_rich2"),
              UpdateUI::ConfirmNotice({}, ui->updater()->GetUpdateTotalSize()));
    EXPECT_EQ(Label("pop_panel/panel/btn2/text"), "确定");
    StepFrames(30);
    EXPECT_EQ(done, 0);  // nothing happens without the player
    Part("pop_panel/panel/btn2")->GetComponent<QM::ExtButton>()->onClick()->Invoke();
    EXPECT_FALSE(Part("pop_panel")->activeSelf());
    ASSERT_TRUE(RunUntil([&] { return done > 0; }));
    // The package's store holds version 1 and the server offers 2, so this shows that the update
    // was really applied after the click.
    EXPECT_EQ(QM::ABTools::AssetBundleManager::Existing()->Version, 2u);
}

TEST_F(UpdateUIRunTest, WhileTheNetworkIsUnreachableTheConfirmationIsAskedOnceItIsBack) {
    // Reachable for the version check and the manifests, gone when the confirmation is due.
    engine::Application::SetInternetReachability(engine::NetworkReachability::ViaLocalArea);
    qmtest::LogCapture cap;
    int done = 0;
    auto* ui = MakeScreen(&done);
    // Set after MakeScreen() has stepped the first frame, so the start itself still saw a network.
    engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    ASSERT_TRUE(RunUntil([&] { return ui->updater() && ui->updater()->IsWaitingConfirm(); }));
    // With no network the updater keeps waiting and only a warning is logged; no pop-up asks the
    // player.
    StepFrames(60);
    EXPECT_TRUE(ui->updater()->IsWaitingConfirm());
    EXPECT_FALSE(Part("pop_panel")->activeSelf());
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "[UpdateUI] network not reachable"));
    engine::Application::SetInternetReachability(engine::NetworkReachability::ViaLocalArea);
    // Nobody presses a button here: once the local network is back, the run confirms by itself and
    // completes.
    ASSERT_TRUE(RunUntil([&] { return done > 0; }));
    EXPECT_EQ(ui->currentStatus(), UpdateUI::Status::FINISHED);
}

TEST_F(UpdateUIRunTest, AFailedRunShowsItsErrorTextAndRetriesOnItsOwn) {
    // The manifests cannot be fetched: the run fails with 1004 and is retried.
    std::filesystem::rename(ServerStore(), dir.path() / "built/server_gone");
    qmtest::LogCapture cap;
    int done = 0;
    auto* ui = MakeScreen(&done);
    ASSERT_TRUE(RunUntil([&] { return ui->confirmTimes() > 0; }));
    EXPECT_NE(ui->errorCode(), 0);
    std::string shown = "更新失败，错误:" + QM::ABTools::LocaleData().ErrorCodeText(ui->errorCode());
    // Looked up in the log, which keeps the failure text even after the retry has put its own text
    // on the screen.
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Debug, "[UpdateUI] " + shown)) << ui->errorCode();
    // The store comes back: the automatic retry completes.
    std::filesystem::rename(dir.path() / "built/server_gone", ServerStore());
    ASSERT_TRUE(RunUntil([&] { return done > 0; }));
    EXPECT_EQ(done, 1);
}

TEST_F(UpdateUIScreenTest, TheTestMenuButtonReportsAMissingTemplate) {
    auto* ui = engine::GameObject::Create("GameMain")->AddComponent<UpdateUI>();
    StepFrames(1);
    // Set after the first frame, since the start sequence clears it, and needed to reach the panel
    // that holds the button.
    ui->isEnabledDebugPanel = true;
    for (int i = 0; i < 100 && ui->currentStatus() == UpdateUI::Status::INIT; ++i) StepFrames(1);
    // The capture starts only now, so the error found below must come from the click and not from
    // building the screen.
    qmtest::LogCapture cap;
    Part("debug_panel/test_btn")->GetComponent<QM::ExtButton>()->onClick()->Invoke();
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "ui gameobject and prefab not found"));
}

}  // namespace
