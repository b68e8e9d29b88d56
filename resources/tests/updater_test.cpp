/*
 * Drives the updater through whole runs against a local HTTP server and checks the manifests and
 * bundles left in the writable store. A test usually publishes a version on the server, launches
 * the bundle manager on the packed version 1, starts an updater, and pumps frames until the run
 * ends or a stop condition holds. The updater reports its state changes to a list in the fixture,
 * while the server counts requests, so tests can check both the path taken and what was fetched.
 * The last group cuts runs off at chosen points, relaunches the manager, and requires a matching
 * pair of manifests before a second run completes the update.
 */
#include "resources/updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/app/preferences.h"
#include "engine/http/http.h"
#include "host/game_main_values.h"
#include "resources/async_workers.h"
#include "resources/common.h"
#include "resources/resources_manifest.h"
#include "resources/tests/store_fixture.h"
#include "testing/http_server.h"
#include "testing/log_capture.h"

namespace {

namespace fs = std::filesystem;
using QM::ABTools::AssetBundleManager;
using QM::ABTools::emErrorCode;
using QM::ABTools::Updater;
using State = Updater::emState;
using Json = nlohmann::json;

// Stores of three versions of one game. Version 1 is packed with the application; the server
// holds the newer ones under the names the updater asks for.
class UpdaterTest : public qmtest::StoreTest {
  protected:
    // The base goes first because it sets the folders used below. It also sets the variant, but
    // ResetValues runs after it, so the variant is set once more.
    void SetUp() override {
        StoreTest::SetUp();
        QM::GameMainValues::ResetValues();
        QM::GameMainValues::resVariant = "HD";
        engine::Preferences::DeleteAll();
        // One folder per bundle, holding its own letter as content. Bundle() maps bundle names
        // onto these folders.
        for (const char* f : {"a", "b", "c", "d", "e"})
            WriteSource(std::string("Assets/Res/") + f + "/x.txt", f);
        // 300000 bytes against a single byte in the other folders, which makes big.ab the bundle
        // the interrupted download and decompression cases work with.
        WriteSource("Assets/Res/big/x.txt", std::string(300000, 'q'));
        // The tag becomes part of the request names: with tag t1 and variant HD the version answer
        // is asked for as version-Android-t1-HD.
        auto cfg = std::make_shared<QM::ProjectConfigData>();
        cfg->VersionUrls = std::vector<std::string>{server.BaseUrl()};
        cfg->Tag = "t1";
        QM::GameMainValues::projectConfigData = cfg;
        server.ServeFolder((root.path() / "server").string());
        // Version 1 goes into the package store, so common.ab and ui.ab ship with the application
        // and a test that publishes nothing newer has nothing to download.
        Pack(Description(1, {"common.ab", "ui.ab"}), Packed());
    }
    // The replace hook can hold a lambda that refers to locals of a test body. A failed ASSERT
    // returns before the test clears it, so it is dropped here as well.
    void TearDown() override {
        server.ClearFaults();
        QM::ABTools::Common::ReplaceStopHook() = nullptr;
        QM::GameMainValues::ResetValues();
        StoreTest::TearDown();
    }

    // Maps a bundle name to its source folder; a name outside the list, such as more.ab, gets
    // folder e. Compressed bundles are requested with a .7z suffix, so extra.ab is served as
    // extra.ab.7z but ends up in the store as extra.ab.
    static Json Bundle(const std::string& name) {
        const std::string folder = name == "common.ab"  ? "a"
                                   : name == "ui.ab"    ? "b"
                                   : name == "extra.ab" ? "c"
                                   : name == "new.ab"   ? "d"
                                   : name == "big.ab"   ? "big"
                                                        : "e";
        Json b = {{"name", name}, {"assets", {"Assets/Res/" + folder}}};
        if (name == "big.ab" || name == "extra.ab") b["compress"] = true;
        return b;
    }
    // The main and sub manifests carry separate versions, which lets a test change one and leave
    // the other current. HD is the only variant, so the packer writes the main manifest as
    // MainRes.cfgHD.
    static Json Description(int version, const std::vector<std::string>& bundles, int subVersion = 1) {
        Json list = Json::array();
        for (const auto& b : bundles) list.push_back(Bundle(b));
        return {{"main", {{"version", version}, {"variants", {"HD"}}, {"bundles", list}}},
                {"sub", {{"version", subVersion}}}};
    }
    // Publishes a version on the server; a manifest is stored under its request name.
    void Publish(int version, const std::vector<std::string>& bundles, int subVersion = 1) {
        // Each version is built in its own folder, so files of an earlier build are not picked up.
        // The server folder does accumulate: bundles of older versions stay available there.
        const std::string dir = (root.path() / ("build" + std::to_string(version))).string();
        Pack(Description(version, bundles, subVersion), dir);
        const fs::path res = root.path() / "server/res";
        fs::create_directories(res);
        // Publish(2, ..., 1) turns MainRes.cfgHD into MainRes.cfg-Android-t1-HD-2 and SubRes.cfg
        // into SubRes.cfg-Android-t1-1; bundles keep their names. Overwriting is needed because a
        // later publish brings the same bundle names again, and often the same sub manifest name.
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            std::string target = n;
            if (n == "MainRes.cfgHD") target = "MainRes.cfg-Android-t1-HD-" + std::to_string(version);
            if (n == "SubRes.cfg") target = "SubRes.cfg-Android-t1-" + std::to_string(subVersion);
            fs::copy_file(e.path(), res / target, fs::copy_options::overwrite_existing);
        }
        // The announcement comes last, once the files it points to are in place.
        Answer(version, subVersion);
    }
    // Sets only the announced versions and the base address for downloads. No files are created,
    // so a test can announce a version that the server does not hold.
    void Answer(int main, int sub) {
        server.SetBody(
            "version-Android-t1-HD",
            Json({{"MainCfgVersion", main}, {"SubCfgVersion", sub}, {"Url", server.BaseUrl() + "res/"}})
                .dump());
    }

    // Consecutive callbacks with the same state are recorded once, so the list shows transitions
    // and not frames. The list belongs to the fixture: a second updater in the same test appends
    // to it unless the test clears it.
    Updater* NewUpdater() {
        auto* go = engine::GameObject::Create("updater");
        auto* u = go->AddComponent<Updater>();
        u->SetResConfig("HD");
        u->OnUpdate.push_back([this](Updater& up) {
            if (states.empty() || states.back() != up.CurrentState()) states.push_back(up.CurrentState());
        });
        return u;
    }
    // Frames of 1 ms until the run ends (or stop() says so); confirms when asked.
    bool Run(Updater* u, const std::function<bool()>& stop = nullptr) {
        // The cap turns a hung run into a test failure. stop() is asked before ConfirmUpdate(), so
        // a condition on WaitUpdateConfirm gets to act before the run is allowed to go on. The
        // short real sleep gives the server and the worker threads time, since simulated frames
        // alone would not.
        for (int i = 0; i < 200000; ++i) {
            if (u->IsDone() || (stop && stop())) return true;
            if (u->IsWaitingConfirm()) u->ConfirmUpdate();
            engine::HttpClient::Instance().Pump(std::chrono::milliseconds(0));
            StepFrames(1, 0.001);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // Reached only when the cap runs out; callers assert on the result.
        return false;
    }
    // Reads the manifest from disk and not from the manager, so it shows what a restart would
    // find. A missing or unbuilt manifest gives 0, which no test publishes. After a launch without
    // an update the expected value is 1.
    std::uint32_t WritableMainVersion() const {
        auto m = QM::ABTools::Common::LoadMainResCfgInSave();
        return m && m->IsBuild ? m->Data.Version : 0;
    }
    // Same reading for the sub manifest; the two versions are compared to prove that the pair was
    // replaced together.
    std::uint32_t WritableSubVersion() const {
        auto m = QM::ABTools::Common::LoadSubResCfgInSave();
        return m && m->IsBuild ? m->Data.Version : 0;
    }
    // Takes any file name in the writable store, including the temporary .download files.
    bool InSave(const std::string& name) const { return fs::exists(Writable() + "/" + name); }

    // Request counts add up over the runs of one test, so a count after a second run includes the
    // first.
    qmtest::HttpServer server;
    // States in the order they were entered, without consecutive repeats.
    std::vector<State> states;
};

TEST_F(UpdaterTest, EqualVersionsFetchNothingAndStillRelaunch) {
    Publish(1, {"common.ab", "ui.ab"});
    LaunchManager();
    // The staging folder is created up front so that its absence after the run shows that it was
    // removed.
    fs::create_directories(QM::ABTools::Common::AB_CACHE_PATH());
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    EXPECT_FALSE(u->StartUpdate()) << "a run is under way";
    ASSERT_TRUE(Run(u));
    EXPECT_EQ(u->CurrentState(), State::Completed);
    EXPECT_EQ(u->ErrorCode(), emErrorCode::None);
    // A run with nothing to fetch still walks through each step, including the copy and the
    // confirmation.
    EXPECT_EQ(states, (std::vector<State>{State::Initialize, State::VerifyURL, State::DownloadMainConfig,
                                          State::CaclUpdateAssetBundle, State::WaitUpdateConfirm,
                                          State::UpdateAssetBundle, State::CopyCacheFile, State::Dispose,
                                          State::Completed}));
    // Both announced versions equal the live ones, so neither manifest is requested.
    EXPECT_EQ(server.Requests("res/MainRes.cfg-Android-t1-HD-1"), 0);
    EXPECT_EQ(server.Requests("res/SubRes.cfg-Android-t1-1"), 0);
    EXPECT_FALSE(fs::exists(QM::ABTools::Common::AB_CACHE_PATH()));
    EXPECT_EQ(QM::GameMainValues::downloadUrl, server.BaseUrl() + "res/");
    EXPECT_NE(QM::GameMainValues::versionDataString.find("\"MainCfgVersion\":1"), std::string::npos);
    EXPECT_EQ(u->GetUpdateTotalSize(), 0);
    EXPECT_EQ(u->GetStateString(), "") << "no text table";
    QM::ABTools::LocaleData texts;
    // State text comes from the supplied table; before this call the string is empty.
    u->SetLocaleData(&texts);
    EXPECT_EQ(u->GetStateString(), "更新完成");
}

TEST_F(UpdaterTest, NewerMainFetchesNewBundlesOnlyAndLaterRunsDeleteRemovedOnes) {
    Publish(2, {"common.ab", "ui.ab", "extra.ab", "new.ab"});
    // The manager is kept because the updater must relaunch it: its loaded manifest has to show
    // version 2 without the test restarting it.
    auto* m = LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    ASSERT_EQ(u->CurrentState(), State::Completed);
    EXPECT_EQ(server.Requests("res/SubRes.cfg-Android-t1-1"), 0) << "the second manifest is current";
    EXPECT_EQ(server.Requests("res/ui.ab"), 0) << "packed bundles are never fetched";
    // The request carries the .7z suffix, while the store is checked below for the unpacked name.
    EXPECT_EQ(server.Requests("res/extra.ab.7z"), 1);
    EXPECT_TRUE(InSave("extra.ab"));
    EXPECT_TRUE(InSave("new.ab"));
    EXPECT_EQ(WritableMainVersion(), 2u);
    // The .new copies and the commit mark exist only during the manifest replace. If they were
    // left behind, the replace would look unfinished.
    EXPECT_FALSE(fs::exists(Writable() + "/MainRes.cfg.new"));
    EXPECT_FALSE(fs::exists(Writable() + "/ResCfg.commit"));
    EXPECT_TRUE(m->IsReady());
    EXPECT_EQ(m->MainResCfgIns->Data.Version, 2u) << "relaunched on the new manifests";

    // Version 3 drops extra.ab: its writable copy goes once the new manifests are in place.
    Publish(3, {"common.ab", "ui.ab", "new.ab"});
    states.clear();
    auto* again = NewUpdater();
    ASSERT_TRUE(again->StartUpdate());
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(again->CurrentState(), State::Completed);
    EXPECT_FALSE(InSave("extra.ab"));
    EXPECT_TRUE(InSave("new.ab"));
    // The count covers both runs: one fetch for version 2 and none for version 3, which lists the
    // same bundle.
    EXPECT_EQ(server.Requests("res/new.ab"), 1) << "present bundles are not fetched again";
}

TEST_F(UpdaterTest, ShortBundleIsFetchedAgain) {
    Publish(2, {"common.ab", "ui.ab", "new.ab"});
    LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    const std::string full = root.Read("persistent/AssetBundle/new.ab");
    // One byte is cut off while the name stays, so a check for existence alone would accept the
    // file.
    root.Write("persistent/AssetBundle/new.ab", full.substr(0, full.size() - 1));
    // Version 3 lists the same bundles as version 2, so the damaged copy is the only reason to
    // fetch anything.
    Publish(3, {"common.ab", "ui.ab", "new.ab"});
    auto* again = NewUpdater();
    ASSERT_TRUE(again->StartUpdate());
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(again->CurrentState(), State::Completed);
    // One request from the first run and one from the second.
    EXPECT_EQ(server.Requests("res/new.ab"), 2);
    EXPECT_EQ(root.Read("persistent/AssetBundle/new.ab"), full);
}

TEST_F(UpdaterTest, NoVersionAnswerStillPassesEveryStateToFailed) {
    qmtest::HttpFault down;
    down.status = 503;
    // The wildcard makes each request fail with 503, including the one for the version answer, so
    // the run never learns a download address.
    server.SetFault("*", down);
    LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    qmtest::LogCapture log;
    ASSERT_TRUE(Run(u));
    EXPECT_EQ(u->ErrorCode(), emErrorCode::InvalidURL);
    EXPECT_EQ(states.back(), State::Failed);
    // As many states as a successful run, with Failed in place of Completed: an early error is
    // carried through the remaining steps instead of jumping to the end.
    EXPECT_EQ(states.size(), 9u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Can't find valid Resources URL"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "InvalidURL"));
    // Staging is kept after a failure; the next run clears it when it starts.
    EXPECT_TRUE(fs::exists(QM::ABTools::Common::AB_CACHE_PATH()));
}

TEST_F(UpdaterTest, NoVersionAddressesIsConfigurationError) {
    // An empty address list is told apart from addresses that do not answer, which give
    // InvalidURL.
    QM::GameMainValues::projectConfigData->VersionUrls = std::vector<std::string>{};
    LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    // Compared as a number, so renumbering the enum fails here even if its names stay the same.
    EXPECT_EQ(static_cast<int>(u->ErrorCode()), 108);
}

TEST_F(UpdaterTest, FailedBundleKeepsOldManifestsAndDeletesNothing) {
    Publish(2, {"common.ab", "ui.ab", "extra.ab", "new.ab"});
    LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    Publish(3, {"common.ab", "ui.ab", "new.ab", "more.ab"});
    // The manifest of version 3 still lists more.ab, so the manifest step succeeds and the failure
    // comes from the bundle download.
    fs::remove(root.path() / "server/res/more.ab");
    auto* again = NewUpdater();
    ASSERT_TRUE(again->StartUpdate());
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(again->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);
    EXPECT_EQ(again->CurrentState(), State::Failed);
    // Version 3 drops extra.ab, but the live manifest stays at version 2 and still needs it.
    // Deleting before the manifests are replaced would leave version 2 with a missing bundle.
    EXPECT_TRUE(InSave("extra.ab")) << "still listed by the live manifest";
    EXPECT_EQ(WritableMainVersion(), 2u);
    EXPECT_TRUE(fs::exists(QM::ABTools::Common::GetCacheFileFullName("MainRes.cfg"))) << "staging kept";
}

// A staged manifest that is present but does not load fails the run before anything changes.
struct UnloadableCase {
    // Also used as the suffix of the generated test name, so it must be unique and made of
    // characters valid in a test name.
    const char* name;
    int main, sub;          // the versions announced by the second run
    const char* body;       // the request name answered with a broken manifest
    emErrorCode expected;
};
// GoogleTest finds this by argument lookup, so it has to share the namespace of the struct.
// Without it, a failing case would be printed as raw bytes.
void PrintTo(const UnloadableCase& c, std::ostream* os) {
    *os << c.name;
}
class UpdaterUnloadable : public UpdaterTest, public ::testing::WithParamInterface<UnloadableCase> {};

TEST_P(UpdaterUnloadable, StagedManifestThatDoesNotLoadIsAnError) {
    Publish(2, {"common.ab", "ui.ab", "extra.ab"});
    LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    // Only the announcement changes. The manifest that differs from version 2 and 1 is the only
    // one requested, so each case reaches its own error code.
    Answer(GetParam().main, GetParam().sub);
    // The request succeeds and the body is stored, so the failure happens on loading and not on
    // downloading.
    server.SetBody(GetParam().body, "this is not a manifest");
    auto* again = NewUpdater();
    ASSERT_TRUE(again->StartUpdate());
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(again->ErrorCode(), GetParam().expected);
    EXPECT_TRUE(InSave("extra.ab"));
    EXPECT_EQ(WritableMainVersion(), 2u);
    // The first run left main at 2 and sub at 1; neither may move, whichever manifest was broken.
    EXPECT_EQ(WritableSubVersion(), 1u);
}

// Main announces 3 and 1, so only the main manifest is new; Sub announces 2 and 2, so only the sub
// manifest is.
INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdaterUnloadable,
    ::testing::Values(UnloadableCase{"Main", 3, 1, "res/MainRes.cfg-Android-t1-HD-3",
                                     emErrorCode::LoadNewMainManifestFailed},
                      UnloadableCase{"Sub", 2, 2, "res/SubRes.cfg-Android-t1-2",
                                     emErrorCode::LoadNewSubManifestFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// The pair is replaced whole or not at all; a copy that fails says so with its own code.
TEST_F(UpdaterTest, FailedCopyKeepsTheLivePairAndReportsTheCopy) {
    // Both manifests get version 2, so both are staged and a half-done replace would show up as
    // two different versions.
    Publish(2, {"common.ab", "ui.ab", "new.ab"}, 2);
    LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    bool broken = false;
    // The callback is used to change files in the middle of the run, not to stop it: it returns
    // false throughout, and the run goes on to its own end.
    ASSERT_TRUE(Run(u, [&] {
        if (!broken && u->CurrentState() == State::WaitUpdateConfirm) {
            // The staged main manifest becomes unreadable after the comparison read it.
            const auto staged = QM::ABTools::Common::GetCacheFileFullName("MainRes.cfg");
            fs::remove(staged);
            // A directory under the file's name makes the copy fail, while the path itself still
            // exists.
            fs::create_directory(staged);
            broken = true;
        }
        return false;
    }));
    // Guards against a run that never showed the confirmation state, in which case nothing was
    // damaged and the checks below would prove nothing.
    ASSERT_TRUE(broken);
    EXPECT_EQ(u->ErrorCode(), emErrorCode::CopyCacheFileFailed);
    EXPECT_EQ(u->CurrentState(), State::Failed);
    EXPECT_EQ(WritableMainVersion(), 1u);
    EXPECT_EQ(WritableSubVersion(), 1u) << "the second manifest is not replaced alone";
    // A copy already written beside the live file has to be withdrawn, or a later launch could
    // find half of a replace.
    EXPECT_FALSE(fs::exists(Writable() + "/SubRes.cfg.new"));
    EXPECT_FALSE(fs::exists(Writable() + "/ResCfg.commit"));
    EXPECT_TRUE(InSave("new.ab")) << "fetched bundles stay";
}

// A manifest listing the store's own files as bundles can neither overwrite nor delete them.
TEST_F(UpdaterTest, BundlesNamedLikeTheStoresOwnFilesAreRefused) {
    Publish(2, {"common.ab", "ui.ab", "new.ab"});
    LaunchManager();
    // Decoy: a manifest of version 9 that lists nothing.
    Pack(Description(9, {"common.ab"}), (root.path() / "decoy").string());
    // The decoy is a loadable manifest, so if it ever replaced a live one the version would read 9
    // instead of 1.
    const std::string decoy = root.Read("decoy/MainRes.cfgHD");
    const auto served = (root.path() / "server/res/MainRes.cfg-Android-t1-HD-2").string();
    QM::ABTools::ResourcesManifest manifest;
    ASSERT_TRUE(manifest.Load(served));
    QM::ABTools::ResourcesManifestData::AssetBundle record;
    // Size and hash match the decoy exactly. A download would therefore pass verification, which
    // leaves the name as the only ground for refusal.
    record.Size = static_cast<std::int64_t>(decoy.size());
    record.Hash = QM::ABTools::FileMd5Hex((root.path() / "decoy/MainRes.cfgHD").string());
    // One name points into a subfolder, the other two are the live manifests. The files are really
    // put on the server, so zero requests below means they were not asked for, not that they were
    // not found.
    for (const char* name : {"Cache/MainRes.cfg", "SubRes.cfg", "MainRes.cfg"}) {
        manifest.Data.AssetBundles.Set(name, record);
        root.Write(std::string("server/res/") + name, decoy);
    }
    // Saved over the served file, so the updater receives the edited list under the normal request
    // name.
    ASSERT_TRUE(manifest.Save(served));
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    EXPECT_EQ(server.Requests("res/Cache/MainRes.cfg"), 0);
    EXPECT_EQ(server.Requests("res/SubRes.cfg"), 0);
    EXPECT_EQ(server.Requests("res/MainRes.cfg"), 0);
    // Refused entries count as failed bundles, so the run ends before the manifest replace and
    // both versions stay at 1.
    EXPECT_EQ(u->ErrorCode(), emErrorCode::DownloadAssetBundleFailed);
    EXPECT_EQ(WritableMainVersion(), 1u);
    EXPECT_EQ(WritableSubVersion(), 1u);
}

TEST_F(UpdaterTest, StagingOfAnEarlierRunIsClearedAtStart) {
    // The published version equals the packed one, so no manifest is downloaded that could
    // overwrite the stale one. Only clearing the staging folder keeps version 9 out of the store.
    Publish(1, {"common.ab", "ui.ab"});
    LaunchManager();
    // A staged manifest left behind by a failed run of version 9.
    Pack(Description(9, {"common.ab"}), (root.path() / "stale").string());
    fs::create_directories(QM::ABTools::Common::AB_CACHE_PATH());
    fs::copy_file(root.path() / "stale/MainRes.cfgHD",
                  QM::ABTools::Common::GetCacheFileFullName("MainRes.cfg"));
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    EXPECT_EQ(u->CurrentState(), State::Completed);
    // Would read 9 if the stale manifest had been taken for a fresh one.
    EXPECT_EQ(WritableMainVersion(), 1u);
}

TEST_F(UpdaterTest, BadManifestDownloadFailsTheManifestStep) {
    // Main is announced as 2 and sub stays at 1, so the missing main manifest is the only download
    // attempted.
    Answer(2, 1);  // announced but not on the server
    LaunchManager();
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    qmtest::LogCapture log;
    ASSERT_TRUE(Run(u));
    EXPECT_EQ(u->ErrorCode(), emErrorCode::DownloadMainConfigFileFailed);
    EXPECT_TRUE(log.Contains("DownloadMainConfigFileFailed - download failed!MainRes.cfg-Android-t1-HD-2"));
}

// Content mode: UPDATE_PARTIAL bundles follow the chosen tag of their type.
TEST_F(UpdaterTest, ContentModeFollowsThePreferredTagWhenTheManifestListsIt) {
    // Two bundles share this type under tags a and b, so exactly one of them should be chosen. In
    // decimal it is 33554433, which makes the preference key dlc_33554433.
    const std::uint32_t type = 0x2000001;
    auto description = [&](int version) {
        Json d = Description(version, {"common.ab", "ui.ab"});
        auto& list = d["main"]["bundles"];
        list.push_back(
            {{"name", "hero_a.ab"}, {"assets", {"Assets/Res/c"}}, {"dlcType", type}, {"dlcTag", "a"}});
        list.push_back(
            {{"name", "hero_b.ab"}, {"assets", {"Assets/Res/d"}}, {"dlcType", type}, {"dlcTag", "b"}});
        // Carries a different type, and the expectation is that the updater leaves it alone even
        // though it is listed and absent from the store.
        list.push_back(
            {{"name", "inside.ab"}, {"assets", {"Assets/Res/e"}}, {"dlcType", 0x1000000}, {"dlcTag", "a"}});
        // The manifest's default is tag a and the stored preference is b. Fetching hero_b.ab
        // therefore proves that the preference wins over the default.
        d["main"]["defaultDlc"] = Json::array({{{"Key", type}, {"Value", "a"}}});
        return d;
    };
    const std::string dir = (root.path() / "build2").string();
    // Packed by hand because Publish() builds its bundle entries through Bundle(), which has no
    // content fields.
    Pack(description(2), dir);
    fs::create_directories(root.path() / "server/res");
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        // Only the main manifest is renamed to its request name. The sub manifest is announced at
        // its current version 1, so it is never requested.
        fs::copy_file(e.path(),
                      root.path() / "server/res" / (n == "MainRes.cfgHD" ? "MainRes.cfg-Android-t1-HD-2" : n),
                      fs::copy_options::overwrite_existing);
    }
    Answer(2, 1);
    // The preference and the mode are both set before the run starts, since the choice of bundles
    // is made during it.
    engine::Preferences::SetString("dlc_" + std::to_string(type), "b");
    LaunchManager();
    auto* u = NewUpdater();
    u->SetDlcMode(true);
    qmtest::LogCapture log;
    ASSERT_TRUE(u->StartUpdate());
    ASSERT_TRUE(Run(u));
    EXPECT_EQ(u->CurrentState(), State::Completed);
    EXPECT_TRUE(log.Contains("[DLC]dlc type:" + std::to_string(type) + ", dlc tag:b, isPref:True"));
    EXPECT_TRUE(InSave("hero_b.ab"));
    EXPECT_FALSE(InSave("hero_a.ab"));
    EXPECT_FALSE(InSave("inside.ab")) << "fetched in game, not by the updater";
}

// Stopping a run at any step leaves one whole version; the next run finishes the update.
struct StopCase {
    const char* name;
    // Ignored when replaceStop is set; the hook alone then decides the moment.
    State at;
    bool stallBig;      // hold the big bundle's body after its first bytes
    const char* until;  // and stop once this writable-store file exists ("" for at once)
    // Compared with the point names that the manifest replace passes to its hook, such as written
    // or committed.
    const char* replaceStop = nullptr;  // or stop the manifest replace at this point
    // Steps outside the replace leave 0, because background work may or may not have got through
    // before the stop; the pair must match either way.
    int expected = 0;                   // the version of both manifests after a restart (0: 1 or 2)
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdaterFaults : public UpdaterTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(UpdaterFaults, StoppedRunLeavesAWholeVersionAndTheNextRunFinishes) {
    // Main and sub both move from 1 to 2, so a single number describes the pair and any difference
    // between them reveals a torn replace.
    Publish(2, {"common.ab", "ui.ab", "extra.ab", "new.ab", "big.ab"}, 2);
    auto* m = LaunchManager();
    if (GetParam().stallBig) {
        // The fault is set on the .7z name because big.ab is compressed. With the body held after
        // 1000 bytes, the download stays open long enough for its temporary file to be seen.
        qmtest::HttpFault stall;
        stall.stallAfter = 1000;
        server.SetFault("res/big.ab.7z", stall);
    }
    bool stopped = false;
    if (GetParam().replaceStop)
        QM::ABTools::Common::ReplaceStopHook() = [&](std::string_view point) {
            // Once the chosen point is reached the hook keeps answering true, so no later point of
            // the replace can be passed.
            stopped = stopped || point == GetParam().replaceStop;
            return stopped;
        };
    auto* u = NewUpdater();
    ASSERT_TRUE(u->StartUpdate());
    // Three kinds of stop in order of precedence: the replace hook, a state on its own, or a state
    // together with a file that has to appear.
    ASSERT_TRUE(Run(u, [&] {
        if (GetParam().replaceStop) return stopped;
        if (u->CurrentState() != GetParam().at) return false;
        if (std::string(GetParam().until).empty()) return true;
        return fs::exists(Writable() + "/" + GetParam().until);
    }));
    // The updater is destroyed and a frame runs while the hook and the stall are still active.
    // Lifting them earlier could let the stopped run move on beyond its stopping point.
    engine::Object::Destroy(u->gameObject());
    StepFrames(1, 0.001);
    QM::ABTools::Common::ReplaceStopHook() = nullptr;
    server.ClearFaults();
    // Destroying the updater must also remove partial files, whether the stop came during the
    // download or the decompression.
    EXPECT_FALSE(InSave("big.ab.download"));
    EXPECT_FALSE(InSave("big.ab.download.decompress"));

    // A relaunch requested before the stop runs to its end first, as the update screen waits for it;
    // then the application starts again and the bundle manager reads the store.
    for (int i = 0; i < 1000 && !m->WaitForLaunch(); ++i) StepFrames(1, 0.01);
    // Stands in for a restart of the application: the manager has to launch from whatever the
    // stopped run left on disk.
    ASSERT_TRUE(m->Relaunch());
    for (int i = 0; i < 1000 && !m->WaitForLaunch(); ++i) StepFrames(1, 0.01);
    ASSERT_TRUE(m->IsReady());
    // Read after the relaunch, when a replace that was cut off must already be settled: completed
    // if it was committed, dropped if it was not.
    const auto version = WritableMainVersion();
    EXPECT_EQ(WritableSubVersion(), version) << "the manifests are one pair";
    if (GetParam().expected) {
        EXPECT_EQ(version, static_cast<std::uint32_t>(GetParam().expected));
    } else {
        EXPECT_TRUE(version == 1 || version == 2);
    }
    // The manager's loaded manifests must agree with the files, or it would be running on a
    // version the store no longer holds.
    EXPECT_EQ(m->MainResCfgIns->Data.Version, version);
    EXPECT_EQ(m->SubResCfgIns->Data.Version, version);
    // Version 2 may only be live with its bundles present, which holds because they are fetched
    // before the manifests are replaced.
    if (version == 2) {
        for (const char* b : {"extra.ab", "new.ab", "big.ab"}) EXPECT_TRUE(InSave(b)) << b;
    }
    EXPECT_FALSE(fs::exists(Writable() + "/MainRes.cfg.new"));
    EXPECT_FALSE(fs::exists(Writable() + "/SubRes.cfg.new"));
    EXPECT_FALSE(fs::exists(Writable() + "/ResCfg.commit"));

    // The second run uses a new updater with no faults. It must reach version 2 from any of the
    // states above, including those where the pair is already there.
    auto* again = NewUpdater();
    ASSERT_TRUE(again->StartUpdate());
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(again->CurrentState(), State::Completed);
    EXPECT_EQ(WritableMainVersion(), 2u);
    EXPECT_EQ(WritableSubVersion(), 2u);
    for (const char* b : {"extra.ab", "new.ab", "big.ab"}) EXPECT_TRUE(InSave(b)) << b;
}

// The commit mark decides the outcome. Stopping at written, before the mark, gives version 1;
// stopping at committed or after either rename gives 2. SubRes.cfg is renamed first, so stopping
// right after it leaves the files at sub 2 and main 1 until the replace is finished.
INSTANTIATE_TEST_SUITE_P(Steps, UpdaterFaults,
                         ::testing::Values(StopCase{"AfterStaging", State::CaclUpdateAssetBundle, false, ""},
                                           StopCase{"MidDownload", State::UpdateAssetBundle, true,
                                                    "big.ab.download"},
                                           StopCase{"DuringDecompression", State::UpdateAssetBundle, false,
                                                    "big.ab.download.decompress"},
                                           StopCase{"BeforeCopy", State::CopyCacheFile, false, ""},
                                           StopCase{"BothWrittenBesideBeforeTheCommit", State::CopyCacheFile,
                                                    false, "", "written", 1},
                                           StopCase{"CommittedBeforeTheRenames", State::CopyCacheFile, false,
                                                    "", "committed", 2},
                                           StopCase{"BetweenTheTwoRenames", State::CopyCacheFile, false, "",
                                                    "renamed:SubRes.cfg", 2},
                                           StopCase{"AfterBothRenames", State::CopyCacheFile, false, "",
                                                    "renamed:MainRes.cfg", 2},
                                           StopCase{"AfterCopy", State::Dispose, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
