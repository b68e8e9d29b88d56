/*
 * Drives the download component for optional bundle groups against a local HTTP server, covering
 * missing bundles, runs that start, grow, stop or fail, and the clearing of files. SetUp packs
 * five bundles into the server's folder but copies just the manifests and base.ab into the
 * package, so four bundles start out missing. A typical test queues a group with DownloadDlc,
 * calls StartDownload, and then pumps the HTTP client and steps frames until the run ends. Start
 * codes and finish results arrive through callbacks and are collected in the fixture.
 */
#include "resources/dlc_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/http/http.h"
#include "host/game_main_values.h"
#include "resources/tests/store_fixture.h"
#include "testing/http_server.h"
#include "testing/log_capture.h"

namespace {

namespace fs = std::filesystem;
using QM::ABTools::DlcManager;
using Json = nlohmann::json;

constexpr std::uint32_t kHero = 0x1000001;

// A packed store with the base bundles; the content bundles exist only on the server.
class DlcTest : public qmtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        QM::GameMainValues::ResetValues();
        for (const char* f : {"a", "b", "c", "d", "e", "f"})
            WriteSource(std::string("Assets/Res/") + f + "/x.txt", f);
        // hero_dep.ab has neither type nor tag, so it enters a group only as a dependency of
        // hero_a1.ab.
        Json bundles = Json::array({
            {{"name", "base.ab"}, {"assets", {"Assets/Res/a"}}},
            {{"name", "hero_dep.ab"}, {"assets", {"Assets/Res/b"}}},
            {{"name", "hero_a1.ab"},
             {"assets", {"Assets/Res/c"}},
             {"deps", {"hero_dep.ab"}},
             {"dlcType", kHero},
             {"dlcTag", "a"}},
            {{"name", "hero_a2.ab"}, {"assets", {"Assets/Res/d"}}, {"dlcType", kHero}, {"dlcTag", "a"}},
            {{"name", "hero_b1.ab"}, {"assets", {"Assets/Res/e"}}, {"dlcType", kHero}, {"dlcTag", "b"}},
        });
        Json d = {{"main", {{"version", 1}, {"variants", {"HD"}}, {"bundles", bundles}}},
                  {"sub", {{"version", 1}}}};
        const std::string all = (root.path() / "server/res").string();
        Pack(d, all);
        // The package holds the manifests and the base bundle only.
        fs::create_directories(Packed());
        for (const char* n : {"MainRes.cfgHD", "SubRes.cfg", "base.ab"})
            fs::copy_file(fs::path(all) / n, fs::path(Packed()) / n);
        server.ServeFolder((root.path() / "server").string());
        QM::GameMainValues::downloadUrl = server.BaseUrl() + "res/";
        // Has to agree with the variant packed above, whose main manifest is stored with the
        // suffix as MainRes.cfgHD.
        QM::GameMainValues::resVariant = "HD";
        // The package, the address and the variant are in place before the launch, and the
        // component is added after it, so it finds a store that is ready.
        LaunchManager();
        dlc = engine::GameObject::Create("dlc")->AddComponent<DlcManager>();
        dlc->OnDownloadStart = [this](int code) { starts.push_back(code); };
        dlc->OnDownloadFinish = [this](bool ok) { finishes.push_back(ok); };
    }
    void TearDown() override {
        server.ClearFaults();
        QM::GameMainValues::ResetValues();
        StoreTest::TearDown();
    }
    // Alternates pumping, which moves the transfers, with frames, which let the component act on
    // them. After 100000 rounds it gives false, so a stuck run fails the test instead of hanging
    // it.
    bool RunToEnd() {
        for (int i = 0; i < 100000; ++i) {
            if (!dlc->IsDownloading()) return true;
            engine::HttpClient::Instance().Pump(std::chrono::milliseconds(1));
            StepFrames(1, 0.001);
        }
        return false;
    }
    bool InSave(const std::string& n) const { return fs::exists(Writable() + "/" + n); }

    qmtest::HttpServer server;
    DlcManager* dlc = nullptr;
    std::vector<int> starts;
    std::vector<bool> finishes;
};

TEST_F(DlcTest, MissingBundlesAndGroupLists) {
    EXPECT_TRUE(dlc->IsInit);
    EXPECT_EQ(dlc->GetMissingAssetBundleCount(), 4);
    // The dependency follows directly after the bundle that needs it, ahead of hero_a2.ab. Without
    // a tag, hero_b1.ab joins the other three and makes 4.
    EXPECT_EQ(*dlc->GetDownloadList(kHero, "a"),
              (std::vector<std::string>{"hero_a1.ab", "hero_dep.ab", "hero_a2.ab"}));
    EXPECT_EQ(dlc->GetDownloadList(kHero, "")->size(), 4u) << "an empty tag takes every tag of the type";
    // A type that no bundle carries has no list, yet it counts as finished, since there is nothing
    // left to fetch.
    EXPECT_FALSE(dlc->GetDownloadList(0x2000000, "a"));
    EXPECT_TRUE(dlc->IsDlcDownloadFinish(0x2000000, ""));
    EXPECT_TRUE(dlc->IsFileExist("base.ab"));
    EXPECT_FALSE(dlc->IsFileExist("hero_a1.ab"));
    EXPECT_FALSE(dlc->IsFileExist("unknown.ab"));
}

TEST_F(DlcTest, StartCodesAndAFinishedRun) {
    // Nothing has been queued yet, so the start is refused and the reason reaches OnDownloadStart
    // as a code.
    EXPECT_FALSE(dlc->StartDownload());
    EXPECT_EQ(starts, std::vector<int>{DlcManager::DOWNLOAD_START_CODE_NO_FILE});
    ASSERT_TRUE(dlc->DownloadDlc(kHero, "a"));
    dlc->SetShuffle(false);
    qmtest::LogCapture log;
    ASSERT_TRUE(dlc->StartDownload());
    // A second start during a run is refused with its own code and leaves the run alone, which
    // still ends with a single true.
    EXPECT_FALSE(dlc->StartDownload());
    EXPECT_EQ(starts.back(), DlcManager::DOWNLOAD_START_CODE_DOWNLOADING);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(finishes, std::vector<bool>{true});
    EXPECT_TRUE(log.Contains("add download files count:3"));
    EXPECT_TRUE(log.Contains("remove finish files count:3"));
    EXPECT_TRUE(dlc->IsAllDownloadFinish());
    // Four bundles were missing and the group brought three, which leaves hero_b1.ab.
    EXPECT_EQ(dlc->GetMissingAssetBundleCount(), 1);
    EXPECT_TRUE(InSave("hero_a1.ab") && InSave("hero_dep.ab") && InSave("hero_a2.ab"));
    EXPECT_EQ(dlc->ErrorCode, 0);
}

TEST_F(DlcTest, EverythingArrivedMeanwhileGivesCodeThree) {
    ASSERT_TRUE(dlc->DownloadDlc(kHero, "b"));
    fs::create_directories(Writable());
    fs::copy_file(root.path() / "server/res/hero_b1.ab", fs::path(Writable()) / "hero_b1.ab");
    // The queue is not empty here, but the check at the start finds the bundle already in the
    // writable folder and drops it. That gives a different code from starting with nothing queued.
    EXPECT_FALSE(dlc->StartDownload());
    EXPECT_EQ(starts.back(), DlcManager::DOWNLOAD_START_CODE_NO_FILE_ON_CHECK);
    EXPECT_TRUE(dlc->IsAllDownloadFinish());
}

TEST_F(DlcTest, GroupsJoinAHealthyRunAndAFailedRunKeepsItsQueue) {
    qmtest::HttpFault stall;
    // Stalling before the first byte keeps hero_a2.ab, and with it the run, open while group b is
    // added.
    stall.stallAfter = 0;
    server.SetFault("res/hero_a2.ab", stall);
    ASSERT_TRUE(dlc->DownloadDlc(kHero, "a"));
    ASSERT_TRUE(dlc->StartDownload());
    ASSERT_TRUE(dlc->DownloadDlc(kHero, "b"));
    EXPECT_EQ(dlc->CurrentRun()->Data().Count(), 4) << "added to the running run";
    server.ClearFaults();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(InSave("hero_b1.ab"));

    // A failing run keeps what did not arrive queued for the next start.
    fs::remove(root.path() / "server/res/hero_b1.ab");
    // The local copy has to go as well, or the next start would find the bundle present and
    // request nothing.
    fs::remove(fs::path(Writable()) / "hero_b1.ab");
    DlcManager* fresh = engine::GameObject::Create("dlc2")->AddComponent<DlcManager>();
    // The fixture's callbacks belong to the first component, so this one needs its own to report
    // into finishes.
    fresh->OnDownloadFinish = [this](bool ok) { finishes.push_back(ok); };
    ASSERT_TRUE(fresh->DownloadDlc(kHero, "b"));
    ASSERT_TRUE(fresh->StartDownload());
    // RunToEnd polls dlc, so it has to point at the component that is now running.
    dlc = fresh;
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(finishes.back(), false);
    EXPECT_EQ(fresh->ErrorCode, 1003);
    EXPECT_EQ(fresh->FailTimes, 1);
    EXPECT_FALSE(fresh->IsAllDownloadFinish());
}

TEST_F(DlcTest, StopRaisesNoEventAndKeepsTheQueue) {
    qmtest::HttpFault stall;
    stall.stallAfter = 0;
    server.SetFault("*", stall);
    ASSERT_TRUE(dlc->DownloadDlc(kHero, "a"));
    ASSERT_TRUE(dlc->StartDownload());
    dlc->StopDownload();
    EXPECT_FALSE(dlc->IsDownloading());
    // These frames give a late finish event the chance to appear; none may come after a stop.
    StepFrames(2, 0.001);
    EXPECT_TRUE(finishes.empty());
    EXPECT_FALSE(dlc->IsAllDownloadFinish());
}

TEST_F(DlcTest, ClearDeletesOnlyWritableFilesInsideTheStore) {
    EXPECT_FALSE(dlc->ClearAssetBundleFile("base.ab")) << "package only";
    EXPECT_TRUE(fs::exists(fs::path(Packed()) / "base.ab"));
    root.Write("persistent/AssetBundle/old.ab", "x");
    root.Write("persistent/outside.txt", "keep");
    EXPECT_TRUE(dlc->ClearAssetBundleFile("old.ab"));
    EXPECT_FALSE(InSave("old.ab"));
    // The target exists one level above the bundle folder, so the false result is not simply a
    // missing file.
    EXPECT_FALSE(dlc->ClearAssetBundleFile("../outside.txt"));
    EXPECT_TRUE(fs::exists(root.path() / "persistent/outside.txt"));
}

// The scripts clear bundles by name; the store's own files are the host's and stay.
TEST_F(DlcTest, ClearRefusesTheStoresOwnFiles) {
    const char* own[] = {"MainRes.cfg", "SubRes.cfg", "MainRes.cfg.new", "ResCfg.commit", "Cache/part.ab"};
    // The files are all created first, so a refusal cannot be mistaken for an absent file.
    // Cache/part.ab shows that the .ab ending alone does not make a name clearable.
    for (const char* name : own) root.Write(std::string("persistent/AssetBundle/") + name, "host");
    qmtest::LogCapture cap;
    for (const char* name : own) {
        EXPECT_FALSE(dlc->ClearAssetBundleFile(name)) << name;
        EXPECT_TRUE(InSave(name)) << name;
        EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, std::string("remove failed:") + name +
                                                              " e:not a bundle file name"))
            << name;
    }
}

TEST_F(DlcTest, CreationMakesTheBundleManagerWhenThereIsNone) {
    // The object has to be gone at once, because the component created below must find no manager.
    engine::Object::DestroyImmediate(QM::ABTools::AssetBundleManager::Existing()->gameObject());
    ASSERT_EQ(QM::ABTools::AssetBundleManager::Existing(), nullptr);
    engine::GameObject::Create("dlc3")->AddComponent<DlcManager>();
    EXPECT_NE(QM::ABTools::AssetBundleManager::Existing(), nullptr);
}

// A failing abort (here: the log sink refusing the abort's warning line) is logged, and the
// component is idle afterwards with its queue kept.
TEST_F(DlcTest, AFailingAbortIsLoggedAndStopStillEndsTheRun) {
    qmtest::HttpFault stall;
    stall.stallAfter = 0;
    server.SetFault("*", stall);
    ASSERT_TRUE(dlc->DownloadDlc(kHero, "a"));
    ASSERT_TRUE(dlc->StartDownload());
    // A few rounds get the transfers under way, so that the stop has requests to abort.
    for (int i = 0; i < 5; ++i) {
        engine::HttpClient::Instance().Pump(std::chrono::milliseconds(1));
        StepFrames(1, 0.001);
    }
    qmtest::LogCapture log;
    bool thrown = false;
    auto sink = engine::Log::AddSink(
        [&thrown](const engine::LogRecord& r) {
            if (!thrown && r.message.find("Abort request on abort:") != std::string::npos) {
                // Setting the flag before throwing limits the sink to one exception, so later
                // lines of the same kind pass through.
                thrown = true;
                throw std::runtime_error("log device full");
            }
        },
        false);
    EXPECT_NO_THROW(dlc->StopDownload());
    // The sink refers to the local variable thrown, so it has to be removed before the test
    // returns.
    engine::Log::RemoveSink(sink);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "stop download failed: log device full"));
    EXPECT_FALSE(dlc->IsDownloading());
    EXPECT_FALSE(dlc->IsAllDownloadFinish());
}

}  // namespace
