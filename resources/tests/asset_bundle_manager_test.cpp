/*
 * Runs the bundle manager against small stores packed from a few source files, and checks
 * launching, loading, unloading, callback delivery and scenes. The usual order is to pack a
 * description, launch the manager, start loads and then step frames, because the launch and the
 * delivery of found assets advance with the frames. Two stores take part: the packed one, and a
 * writable one that is looked up first and receives copies of the packed manifests. Messages are
 * matched by their text as the manager writes it, odd spellings included, so a log capture has to
 * exist before the action that logs.
 */
#include "resources/asset_bundle_manager.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "resources/tests/store_fixture.h"
#include "testing/log_capture.h"

namespace {

using QM::ABTools::AssetBundleManager;
using QM::ABTools::ResourcesManifest;
using Json = nlohmann::json;

// Writes the source files but packs nothing, so a test decides which stores exist when the manager
// launches: none, a packed one, or a packed one with a writable one beside it.
class ManagerTest : public qmtest::StoreTest {
  protected:
    // The names matter to the tests: Town.scene is later found as the scene "Town", and mixed-case
    // paths such as UI/Panel.prefab let the tests show that lookups ignore case.
    void SetUp() override {
        StoreTest::SetUp();
        WriteSource("Assets/Res/Common/shared.txt", "shared");
        WriteSource("Assets/Res/UI/Panel.prefab", R"({"name":"panel"})");
        WriteSource("Assets/Res/UI/icon.png", R"({"width":4,"height":4})");
        WriteSource("Assets/Res/UI/other.txt", "other");
        WriteSource("Assets/Res/Scenes/Town.scene", R"({"objects":[{"name":"town_root"}]})");
        WriteSource("Assets/Res/Orphan/lonely.txt", "lonely");
        WriteSource("Assets/Res/Video/intro.mp4", "video");
    }

    // Five bundles, the count the launch test expects in the whitelist. orphan.ab names a
    // dependency that no bundle supplies, scenes.ab has no tag, and intro.mp4 is stored as a plain
    // file through "origin". Only the version and the variants change between tests; an empty
    // variant list yields a plain "MainRes.cfg", which is the name used in the writable store.
    Json Description(int version, const std::vector<std::string>& variants = {"HD", "SD"}) const {
        return {
            {"main",
             {{"version", version},
              {"variants", variants},
              {"bundles",
               {{{"name", "common.ab"}, {"assets", {"Assets/Res/Common"}}, {"tag", "common"}},
                {{"name", "ui.ab"}, {"assets", {"Assets/Res/UI"}}, {"deps", {"common.ab"}}, {"tag", "ui"}},
                {{"name", "scenes.ab"}, {"assets", {"Assets/Res/Scenes"}}, {"deps", {"common.ab"}}},
                {{"name", "orphan.ab"}, {"assets", {"Assets/Res/Orphan"}}, {"deps", {"nothere.ab"}}},
                {{"name", "intro.mp4"}, {"origin", "Assets/Res/Video/intro.mp4"}}}}}},
            {"sub", {{"version", 3}}}};
    }
};

// The variant has to be set before the first GetInstance, since that call begins the launch and
// the variant picks the manifest: "MainRes.cfgSD" is copied to the writable store as
// "MainRes.cfg", without its suffix.
TEST_F(ManagerTest, LaunchCopiesThePackedVariantManifests) {
    Pack(Description(5));
    QM::GameMainValues::resVariant = "SD";
    qmtest::LogCapture log;
    auto* m = AssetBundleManager::GetInstance();
    EXPECT_FALSE(m->IsReady()) << "the launch is a routine over frames";
    EXPECT_FALSE(m->LoadAsset("Assets/Res/UI/Panel.prefab")) << "not ready: none without waiting";
    EXPECT_FALSE(m->Relaunch()) << "refused while launching";
    // Bounded, so a launch that gets stuck fails at the assertion below instead of hanging the
    // test run.
    for (int i = 0; i < 10 && !m->IsReady(); ++i) StepFrames(1);
    ASSERT_TRUE(m->IsReady());
    EXPECT_TRUE(log.Contains("save res cfg not exist, do copy SubRes.cfg"));
    EXPECT_TRUE(log.Contains("save res cfg not exist, do copy MainRes.cfgSD"));
    EXPECT_TRUE(std::filesystem::exists(Writable() + "/MainRes.cfg"));
    EXPECT_TRUE(std::filesystem::exists(Writable() + "/SubRes.cfg"));
    EXPECT_EQ(m->Version, 5u);
    EXPECT_EQ(m->SubVersion, 3u);
    // The text joins the main version 5 and the sub version 3 with a dot.
    EXPECT_EQ(m->VersionStr(), "5.3");
    EXPECT_FLOAT_EQ(m->Progress(), 1.0f);
    EXPECT_TRUE(m->ResWhitelistMap.at("ui.ab"));
    EXPECT_EQ(m->ResWhitelistMap.size(), 5u);
    EXPECT_EQ(AssetBundleManager::GetInstance(), m) << "one instance";
    EXPECT_EQ(m->gameObject()->name(), "SingletonOfQM.ABTools.AssetBundleManager");
}

// The launch compares the manifest versions of the two stores. With 5 packed and 7 writable the
// writable one stays; after repacking with 9 it is older, so the packed one is copied over it.
TEST_F(ManagerTest, WritableManifestIsKeptUnlessOlder) {
    Pack(Description(5));
    Pack(Description(7, {}), Writable());  // a newer downloaded store: "MainRes.cfg"
    auto* m = LaunchManager();
    EXPECT_EQ(m->Version, 7u) << "an equal or newer writable manifest is kept";

    Pack(Description(9));
    qmtest::LogCapture log;
    // Changing the packed store on disk is not enough; the versions are compared again during a
    // relaunch, which is accepted here because the manager is ready. In the message below, s is
    // the writable version and r the packed one.
    ASSERT_TRUE(m->Relaunch());
    for (int i = 0; i < 10 && !m->IsReady(); ++i) StepFrames(1);
    EXPECT_TRUE(log.Contains("version smaller, do copy MainRes.cfgHD s:7 r:9"));
    EXPECT_EQ(m->Version, 9u);
}

// No Pack call: the main manifest is unreadable and SubRes.cfg is absent, and both are reported
// with the same message. Copying nothing keeps the garbage out of the writable store, which is
// searched first. Being ready therefore does not mean that a manifest was loaded, and lookups must
// cope with none.
TEST_F(ManagerTest, BrokenPackedManifestIsNeitherWhitelistedNorCopied) {
    root.Write("streaming/AssetBundle/MainRes.cfgHD", "garbage");
    qmtest::LogCapture log;
    auto* m = LaunchManager();
    EXPECT_TRUE(m->IsReady()) << "a launch always ends ready";
    EXPECT_EQ(m->Version, 0u);
    EXPECT_TRUE(m->ResWhitelistMap.empty());
    EXPECT_FALSE(std::filesystem::exists(Writable() + "/MainRes.cfg"));
    EXPECT_TRUE(log.Contains("read only cfg not eixst MainRes.cfgHD"));
    EXPECT_TRUE(log.Contains("read only cfg not eixst SubRes.cfg"));
    EXPECT_FALSE(m->LoadAsset("Assets/Res/UI/Panel.prefab"));
    EXPECT_FALSE(m->IsAssetExist("Assets/Res/UI/Panel.prefab"));
}

// The manifest still comes from the packed store, but the ui.ab file is taken from the writable
// one, so the stores are combined file by file: the replaced panel is read from one and its
// dependency common.ab from the other.
TEST_F(ManagerTest, LoadsWritableFirstWithDependencies) {
    Pack(Description(5));
    // A downloaded ui.ab in the writable store holds a different panel.
    WriteSource("Alt/Assets/Res/UI/Panel.prefab", R"({"name":"downloaded"})");
    // Written directly rather than through the store builder, so the asset name has to be given in
    // lower case, the form the builder produces and the manager looks up.
    engine::BundleWriter w;
    w.Add("assets/res/ui/panel.prefab", engine::AssetKind::Template, R"({"name":"downloaded"})");
    w.Write(Writable() + "/ui.ab");
    auto* m = LaunchManager();
    auto panel = m->LoadAsset<engine::TemplateAsset>("Assets/Res/UI/Panel.PREFAB");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tree()["name"], "downloaded");
    EXPECT_EQ(m->CachedBundleCount(), 2u) << "the dependency was loaded too";
    EXPECT_TRUE(m->LoadAsset<engine::TextAsset>("assets/res/common/shared.txt"));
    // shared.txt lives in common.ab, which the panel's load already cached, so the count stays at
    // 2.
    EXPECT_EQ(m->CachedBundleCount(), 2u) << "cached bundles are not reloaded";

    qmtest::LogCapture log;
    EXPECT_TRUE(m->LoadAsset("assets/res/orphan/lonely.txt")) << "a missing dependency is only a warning";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "orphan.ab Dependencie AssetBundle can't find. Name is nothere.ab!"));
    EXPECT_FALSE(m->LoadAssetBundle("nothere.ab"));
    // Names come back lower-cased, whatever the case of the source path.
    EXPECT_EQ(m->FindAllAssetNames("common.ab"), std::vector<std::string>{"assets/res/common/shared.txt"});
    EXPECT_TRUE(m->IsExist("ui.ab"));
    EXPECT_FALSE(m->IsExist("nothere.ab"));
    EXPECT_TRUE(m->IsSceneExist("Town"));
    EXPECT_EQ(m->FindAssetBundleNameByScene("Town"), "scenes.ab");
    // No copy of the video exists in the writable store, so the path points into the read-only
    // one.
    EXPECT_EQ(m->GetVideoAssetPath("Assets/Res/Video/intro.mp4"),
              QM::ABTools::Common::AB_READONLY_PATH() + "/intro.mp4");
}

// The damaged copy sits in the writable store and hides the good packed one; there is no fallback.
// The failure is kept as an empty cache entry, so the count is 1 although the load gave nothing.
// ui.ab still loads with this dependency broken.
TEST_F(ManagerTest, DamagedBundleIsCachedEmptyUntilUnload) {
    Pack(Description(5));
    root.Write("persistent/AssetBundle/common.ab", "damaged");
    auto* m = LaunchManager();
    EXPECT_FALSE(m->LoadAssetBundle("common.ab"));
    EXPECT_EQ(m->CachedBundleCount(), 1u);
    ASSERT_TRUE(m->LoadAssetBundle("ui.ab"));
    qmtest::LogCapture log;
    // Clears both kinds of entry: the empty one has no bundle to unload and is logged as ignored,
    // the real one is unloaded.
    m->UnloadAssetBundleCache(false);
    EXPECT_TRUE(log.Contains("Ignore unload asset bundle common.ab, all:False"));
    EXPECT_TRUE(log.Contains("Unload asset bunlde ui.ab, all:False"));
    EXPECT_EQ(m->CachedBundleCount(), 0u);
}

// Three bundles are cached at first. Tag "ui" removes ui.ab but leaves its dependency common.ab,
// which has its own tag, so 2 remain; the empty optional then removes the untagged scenes.ab, and
// 1 remains.
TEST_F(ManagerTest, UnloadByTag) {
    Pack(Description(5));
    auto* m = LaunchManager();
    auto panel = m->LoadAsset("assets/res/ui/panel.prefab");  // ui.ab + common.ab
    ASSERT_TRUE(m->LoadAssetBundle("scenes.ab"));             // untagged
    qmtest::LogCapture log;
    m->UnloadAssetBundleCacheByTag(std::string("nope"), true);
    EXPECT_TRUE(log.Messages().empty()) << "an unknown tag logs nothing";
    // With true the loaded objects go as well: the panel pointer is still held here, yet its asset
    // is no longer alive.
    m->UnloadAssetBundleCacheByTag(std::string("ui"), true);
    EXPECT_TRUE(log.Contains("unload asset bundle count:1 tag:ui all:True"));
    EXPECT_FALSE(engine::IsAlive(panel)) << "unloaded with its objects";
    EXPECT_EQ(m->CachedBundleCount(), 2u);
    // An empty optional selects bundles without a tag. It is different from an unknown tag such as
    // "nope", which selects nothing.
    m->UnloadAssetBundleCacheByTag(std::nullopt, false);
    EXPECT_EQ(m->CachedBundleCount(), 1u) << "none matches the untagged bundle";
    EXPECT_TRUE(m->LoadAssetBundle("common.ab"));
}

// Two spellings of one path share a single pending request, and its callbacks receive the same
// asset in the order of the calls.
TEST_F(ManagerTest, AsyncLoadsMergeAndArriveInCallOrder) {
    Pack(Description(5));
    auto* m = LaunchManager();
    std::vector<std::string> calls;
    engine::AssetPtr first, second;
    m->LoadAssetAsync("Assets/Res/UI/Panel.prefab", [&](engine::AssetPtr a) {
        calls.push_back("a");
        first = a;
    });
    m->LoadAssetAsync("assets/res/ui/panel.PREFAB", [&](engine::AssetPtr a) {
        calls.push_back("b");
        second = a;
    });
    EXPECT_EQ(m->PendingRequestCount(), 1u) << "one request per asset";
    EXPECT_TRUE(calls.empty());
    StepFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(m->PendingRequestCount(), 0u);

    qmtest::LogCapture log;
    bool called = false;
    // An asset the manifest does not know has nothing to wait for, so the callback runs inside the
    // call, with null. Callers must have their state ready before they ask.
    m->LoadAssetAsync("assets/none.txt", [&](engine::AssetPtr a) {
        called = true;
        EXPECT_FALSE(a);
    });
    EXPECT_TRUE(called) << "an unknown asset calls back before returning";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[AssetBundle]asset not exist assets/none.txt"));
}

// A budget of 0 still lets one callback through per frame, otherwise the queue would never drain.
// Four callbacks wait on two assets: one runs in the first frame, the other three in the next
// three.
TEST_F(ManagerTest, BudgetZeroRunsOneCallbackPerFrame) {
    Pack(Description(5));
    auto* m = LaunchManager();
    m->SetMaxTicksOnUpdate(0);
    std::vector<int> calls;
    for (int i = 0; i < 3; ++i)
        m->LoadAssetAsync("assets/res/ui/other.txt", [&, i](engine::AssetPtr) { calls.push_back(i); });
    m->LoadAssetAsync("assets/res/common/shared.txt", [&](engine::AssetPtr) { calls.push_back(9); });
    StepFrames(1);
    EXPECT_EQ(calls.size(), 1u);
    StepFrames(3);
    ASSERT_EQ(calls.size(), 4u);
    // The 9 of the other asset may land anywhere in the sequence, so it is filtered out before the
    // order is compared.
    std::vector<int> others;
    for (int c : calls)
        if (c != 9) others.push_back(c);
    EXPECT_EQ(others, (std::vector<int>{0, 1, 2})) << "one asset's callbacks keep their order across frames";
    EXPECT_EQ(m->PendingRequestCount(), 0u);
}

// Uses the default budget and a hand-driven clock, which makes the cut-off exact. The budget
// starts anew in each frame: the second begins at 6 ms and its two callbacks use 4 ms, so both
// fit.
TEST_F(ManagerTest, BudgetIsMeasuredAfterEachCallback) {
    Pack(Description(5));
    auto* m = LaunchManager();
    double nowMs = 0;
    m->SetStopwatchClock([&] { return nowMs; });
    int ran = 0;
    for (int i = 0; i < 5; ++i)
        m->LoadAssetAsync("assets/res/ui/other.txt", [&](engine::AssetPtr) {
            ++ran;
            nowMs += 2;  // each callback takes 2 ms
        });
    StepFrames(1);
    EXPECT_EQ(ran, 3) << "2, 4 ms are under the 5 ms budget; 6 ms is spent";
    StepFrames(1);
    EXPECT_EQ(ran, 5);
}

// At budget 0 the first frame runs "first", which queues two more loads while "older" still waits.
// Three callbacks remain and four frames follow, so there is room to spare.
TEST_F(ManagerTest, CallbacksMayStartLoadsOfTheAssetBeingDelivered) {
    Pack(Description(5));
    auto* m = LaunchManager();
    m->SetMaxTicksOnUpdate(0);
    std::vector<std::string> calls;
    auto* mm = m;
    m->LoadAssetAsync("assets/res/ui/other.txt", [&](engine::AssetPtr) {
        calls.push_back("first");
        mm->LoadAssetAsync("assets/res/ui/other.txt",
                           [&](engine::AssetPtr a) { calls.push_back(a ? "reentrant" : "reentrant-null"); });
        mm->LoadAssetAsync("assets/res/common/shared.txt",
                           [&](engine::AssetPtr) { calls.push_back("shared"); });
    });
    m->LoadAssetAsync("assets/res/ui/other.txt", [&](engine::AssetPtr) { calls.push_back("older"); });
    StepFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"})) << "not called back in the same frame";
    StepFrames(4);
    // Order among different assets carries no meaning; within the asset, the re-entrant callback
    // comes before the older leftover.
    std::vector<std::string> ofAsset;
    for (const auto& c : calls)
        if (c != "shared") ofAsset.push_back(c);
    EXPECT_EQ(ofAsset, (std::vector<std::string>{"first", "reentrant", "older"}));
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(m->PendingRequestCount(), 0u);
}

// The exception is caught for each callback and logged as an error, so the next one waiting on the
// same asset still runs in that frame.
TEST_F(ManagerTest, ThrowingCallbackDoesNotStopTheOthers) {
    Pack(Description(5));
    auto* m = LaunchManager();
    bool second = false;
    m->LoadAssetAsync("assets/res/ui/other.txt", [](engine::AssetPtr) { throw std::runtime_error("boom"); });
    m->LoadAssetAsync("assets/res/ui/other.txt", [&](engine::AssetPtr) { second = true; });
    qmtest::LogCapture log;
    StepFrames(1);
    EXPECT_TRUE(second);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "boom"));
}

// Until activation is allowed, progress stops at 0.9 and the operation is not done, however many
// frames pass. Once allowed, a single frame finishes it and the scene's objects can be found. An
// unknown scene name gives null rather than an operation.
TEST_F(ManagerTest, SceneLoadsFromItsBundleWithActivationHold) {
    Pack(Description(5));
    auto* m = LaunchManager();
    auto op = m->LoadSceneAsync("Town", engine::LoadSceneMode::Additive);
    ASSERT_TRUE(op);
    op->SetAllowSceneActivation(false);
    StepFrames(3);
    EXPECT_FALSE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    op->SetAllowSceneActivation(true);
    StepFrames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(engine::GameObject::Find("town_root"));
    EXPECT_FALSE(m->LoadSceneAsync("Nowhere", engine::LoadSceneMode::Single));
}

// The file is removed after packing, so the manifest still maps "Town" to scenes.ab. The name
// lookup succeeds and the failure comes from opening the bundle, which gives null and a warning.
TEST_F(ManagerTest, MissingSceneBundleIsReported) {
    Pack(Description(5));
    std::filesystem::remove(Packed() + "/scenes.ab");
    auto* m = LaunchManager();
    qmtest::LogCapture log;
    EXPECT_FALSE(m->LoadSceneAsync("Town", engine::LoadSceneMode::Single));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "AssetBundleManager.LoadScene() - Can't Load AssetBundle(scenes.ab)"));
}

// Without any store the launch still ends ready, with version 0 and a null manifest, and the
// lookups return nothing.
TEST_F(ManagerTest, NoManifestsAnywhereStillEndsReady) {
    auto* m = LaunchManager();
    EXPECT_TRUE(m->IsReady());
    EXPECT_EQ(m->Version, 0u);
    EXPECT_FALSE(m->MainResCfgIns);
    EXPECT_FALSE(m->LoadAsset("assets/res/ui/panel.prefab"));
    EXPECT_FALSE(m->FindAssetBundleNameByAsset("assets/res/ui/panel.prefab"));

    qmtest::LogCapture log;
    // Reporting an error puts the manager into the failed state. A relaunch is accepted from there
    // and clears it.
    m->Error(QM::ABTools::emErrorCode::DownloadFailed, "file x");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[AssetBundleError] - DownloadFailed\nfile x"));
    EXPECT_TRUE(m->IsFailed());
    EXPECT_TRUE(m->Relaunch()) << "accepted in the failed state";
    for (int i = 0; i < 10 && !m->IsReady(); ++i) StepFrames(1);
    EXPECT_TRUE(m->IsReady());
    EXPECT_FALSE(m->IsFailed());
}

// A callback that destroys the manager's object at once: delivery stops there (the address
// sanitizer reports the use after free otherwise), both from a single waiting callback and from
// a list, and nothing else is called back by the dead manager.
class DestroyingCallbackTest : public ManagerTest, public ::testing::WithParamInterface<int> {};

// The parameter is the number of callbacks waiting on one asset: 1 or 3. The first destroys the
// manager in the middle of delivery, so the code that called it must not touch the manager
// afterwards.
TEST_P(DestroyingCallbackTest, DeliveryStopsWhenTheManagerIsDestroyedAtOnce) {
    Pack(Description(5));
    auto* m = LaunchManager();
    const int waiting = GetParam();
    std::vector<std::string> calls;
    m->LoadAssetAsync("assets/res/ui/other.txt", [&](engine::AssetPtr) {
        calls.push_back("destroyer");
        // Existing gives null once the manager is gone, which the check after the frames relies
        // on.
        engine::Object::DestroyImmediate(AssetBundleManager::Existing()->gameObject());
    });
    for (int i = 1; i < waiting; ++i)
        m->LoadAssetAsync("assets/res/ui/other.txt", [&](engine::AssetPtr) { calls.push_back("after"); });
    // Whether this one runs before the destroyer is left open, since different assets have no
    // fixed order; no assertion counts it.
    m->LoadAssetAsync("assets/res/common/shared.txt", [&](engine::AssetPtr) { calls.push_back("shared"); });
    StepFrames(3);
    EXPECT_EQ(AssetBundleManager::Existing(), nullptr);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroyer"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "after"), 0) << "no delivery after the destruction";
}

INSTANTIATE_TEST_SUITE_P(Waiting, DestroyingCallbackTest, ::testing::Values(1, 3),
                         [](const auto& info) { return info.param == 1 ? "Single" : "List"; });

// A frame's cost is the callbacks it runs, not the number waiting: delivering one callback of
// 1,000 copies none of the others (each copy of the callable is counted).
TEST_F(ManagerTest, DeliveryCopiesNoWaitingCallback) {
    Pack(Description(5));
    auto* m = LaunchManager();
    m->SetMaxTicksOnUpdate(0);
    // Counts through pointers, so the totals are shared by every copy of the callable. Moves are
    // not counted, which leaves the manager free to shift its queue.
    struct Counted {
        int* copies;
        int* ran;
        Counted(int* c, int* r) : copies(c), ran(r) {}
        Counted(const Counted& o) : copies(o.copies), ran(o.ran) { ++*copies; }
        Counted(Counted&&) noexcept = default;
        void operator()(engine::AssetPtr) const { ++*ran; }
    };
    int copies = 0, ran = 0;
    for (int i = 0; i < 1000; ++i) m->LoadAssetAsync("assets/res/ui/other.txt", Counted(&copies, &ran));
    // Queueing may copy the callables while storing them, so the count restarts here and covers
    // delivery alone.
    copies = 0;
    StepFrames(1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(copies, 0);
    // One callback per frame at budget 0: 1 + 9 = 10 have run, and the other 990 are still waiting
    // uncopied.
    StepFrames(9);
    EXPECT_EQ(ran, 10);
    EXPECT_EQ(copies, 0);
}

// The last (or only) callback of an asset asks for the same asset again: it is called back in a
// later frame, and later loads of the asset are still served.
struct ReentrantCase {
    int callbacks;
    int budgetMs;
};
// The test framework finds this by argument-dependent lookup and uses it to show the parameter in
// failure messages, so it has to stay in the namespace of the struct.
void PrintTo(const ReentrantCase& c, std::ostream* os) {
    *os << c.callbacks << " callbacks, budget " << c.budgetMs << " ms";
}

class ReentrantLastCallbackTest : public ManagerTest, public ::testing::WithParamInterface<ReentrantCase> {};

// With three callbacks and budget 0, frames 1 to 3 run "0", "1" and "2", the last asks again, and
// frame 4 delivers "again". Stepping n + 2 = 5 frames leaves one spare, and n + 1 = 4 entries are
// expected.
TEST_P(ReentrantLastCallbackTest, IsDeliveredAndLaterLoadsStillArrive) {
    Pack(Description(5));
    auto* m = LaunchManager();
    const auto [n, budget] = GetParam();
    m->SetMaxTicksOnUpdate(budget);
    std::vector<std::string> calls;
    for (int i = 0; i < n; ++i) {
        // n is copied by an init-capture because a structured binding cannot be captured directly
        // before C++20.
        m->LoadAssetAsync("assets/res/ui/other.txt", [&, i, n = n](engine::AssetPtr) {
            calls.push_back(std::to_string(i));
            // Only the last callback asks again, at the moment the request's list runs empty. That
            // is where a new callback could be lost along with the finished request.
            if (i != n - 1) return;
            m->LoadAssetAsync("Assets/Res/UI/other.txt",
                              [&](engine::AssetPtr a) { calls.push_back(a ? "again" : "again-none"); });
        });
    }
    StepFrames(n + 2);
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(calls.back(), "again");
    EXPECT_EQ(m->PendingRequestCount(), 0u) << "the request goes once every callback ran";
    // A leftover of the finished request would swallow this load, so it proves that the asset can
    // be requested afresh.
    m->LoadAssetAsync("assets/res/ui/other.txt", [&](engine::AssetPtr a) { calls.push_back(a ? "later" : "x"); });
    StepFrames(2);
    EXPECT_EQ(calls.back(), "later");
    EXPECT_EQ(m->PendingRequestCount(), 0u);
}

// Crosses a single callback and a list of three with a budget that allows several callbacks per
// frame and one that forces them into separate frames.
INSTANTIATE_TEST_SUITE_P(Cases, ReentrantLastCallbackTest,
                         ::testing::Values(ReentrantCase{1, 5}, ReentrantCase{1, 0}, ReentrantCase{3, 5},
                                           ReentrantCase{3, 0}),
                         [](const auto& info) {
                             // Test name suffixes may hold only letters and digits here, so the
                             // parts are joined without separators, as in "LastOfThreeBudget0".
                             return (info.param.callbacks == 1 ? std::string("Only") : std::string("LastOfThree")) +
                                    "Budget" + std::to_string(info.param.budgetMs);
                         });

}  // namespace
