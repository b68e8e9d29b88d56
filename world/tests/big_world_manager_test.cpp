/*
 * These tests drive BigWorldManager through loading and unloading a middle scene and switching
 * between the Town and Field scenes. The fixture turns every callback into a word in one event
 * string, so the order of events can be compared as text. Most cases are short scripts that Run
 * plays step by step, after which the events, the status, both request stacks and the active scene
 * are checked. The separate tests look at what a string can't show: which roots are visible, and
 * in which scene the trigger and the weather object are.
 */
#include "world/big_world_manager.h"

#include <sstream>

#include <gtest/gtest.h>

#include "testing/log_capture.h"
#include "world/tests/world_fixture.h"

namespace {

using engine::GameObject;
using engine::LoadSceneMode;
using engine::SceneManager;
using QM::BigWorldManager;
using QM::BigWorldTriggerData;
using QM::SceneStatus;

// No scene exists under this path, so each load or switch towards it fails.
constexpr const char* kMissing = "Assets/Res/Scenes/Missing.scene";

class BigWorldManagerTest : public qmtest::WorldTest {
  protected:
    // Town is loaded first and alone, which makes it the active scene that new objects are created
    // in. The manager's host is kept across scene loads because a switch unloads Town, and the
    // manager would go with it. The trigger is left in Town on purpose, since moving it between
    // scenes is the manager's job.
    void SetUp() override {
        WorldTest::SetUp();
        LoadNow(qmtest::kTownScene, LoadSceneMode::Single);
        auto* host = GameObject::Create("big_world");
        engine::Object::KeepAcrossSceneLoads(host);
        mgr = host->AddComponent<BigWorldManager>();
        trigger = GameObject::Create("trigger");  // in Town, the active scene
        mgr->middleSceneLoadStart = [this](const std::string&) { Event("loadStart"); };
        // An exclamation mark after the event name means the manager reported failure: "loadEnd!"
        // is a load that ended without its scene.
        mgr->middleSceneLoadEnd = [this](const std::string&, bool ok) { Event(ok ? "loadEnd" : "loadEnd!"); };
        mgr->middleSceneUnloadStart = [this](const std::string&) { Event("unloadStart"); };
        mgr->middleSceneUnloadEnd = [this](const std::string&, bool ok) {
            Event(ok ? "unloadEnd" : "unloadEnd!");
        };
        mgr->onTryToSwitchScene = [this](const BigWorldTriggerData& d) { Event("try:" + Short(d.ToScene)); };
        mgr->switchSceneStart = [this](const BigWorldTriggerData& d) { Event("switchStart:" + Short(d.ToScene)); };
        mgr->switchSceneEnd = [this](const BigWorldTriggerData& d, GameObject* weather, bool ok) {
            Event(std::string(ok ? "switchEnd:" : "switchEnd!:") + Short(d.ToScene));
            endWeather = weather;
        };
    }
    void Event(const std::string& e) { events += (events.empty() ? "" : " ") + e; }
    // Gives the file name without folder and extension: "Assets/Res/Scenes/Missing.scene" becomes
    // "Missing". The case of the path is kept, which is why events say "Field" while the active
    // scene, whose path is in lower case, reads "field".
    static std::string Short(const std::string& path) {
        auto slash = path.find_last_of('/');
        auto dot = path.find_last_of('.');
        return path.substr(slash + 1, dot - slash - 1);
    }
    // The switch from Town to Field; Back is the same switch with the two ends exchanged, so the
    // manager can recognise one as the reverse of the other.
    static BigWorldTriggerData Forward(const std::string& to = qmtest::kFieldScene) {
        return {qmtest::kTownDungeon, qmtest::kTownScene, qmtest::kFieldDungeon, to, qmtest::kMiddleScene, 2, 0, 0.5f};
    }
    static BigWorldTriggerData Back() {
        return {qmtest::kFieldDungeon, qmtest::kFieldScene, qmtest::kTownDungeon, qmtest::kTownScene,
                qmtest::kMiddleScene, 2, 0, 0.5f};
    }
    // Load and Unload pass the same trigger, inside scene and dungeons, so a request pair differs
    // only in the operation and, for Lx and Ux, in the middle scene.
    void Load(const std::string& middle = qmtest::kMiddleScene) {
        mgr->LoadMiddleScene(middle, trigger, qmtest::kTownScene, qmtest::kTownDungeon, qmtest::kFieldDungeon);
    }
    void Unload(const std::string& middle = qmtest::kMiddleScene) {
        mgr->UnloadMiddleScene(middle, trigger, qmtest::kTownScene, qmtest::kTownDungeon, qmtest::kFieldDungeon);
    }
    std::string MiddleStack() const {
        std::string s;
        for (auto op : mgr->middleOpStack()) s += op == BigWorldManager::MiddleOp::Load ? "L" : "U";
        return s;
    }
    // The stack holds the scene each request leaves, not its target: a pending T> shows as "Town"
    // and a pending T< as "Field".
    std::string SwitchStack() const {
        std::string s;
        for (const auto& p : mgr->switchOpStack()) s += (s.empty() ? "" : ",") + Short(p);
        return s;
    }

    // Runs a request script: L/U middle load/unload (Lx/Ux: of a scene not in the store), M the
    // middle scene loaded directly, T>/T< switch requests (Tx: towards a missing scene), S>/S</Sx
    // switches granted, sN the status set to N, fN N frames, | a marker in the event log.
    void Run(const std::string& script) {
        std::istringstream in(script);
        std::string t;
        // Steps are separated by blanks and matched whole, and case matters: "S>" grants a switch
        // while "s3" sets the status. An unknown step fails the test and ends Run, but the checks
        // in the calling test still follow.
        while (in >> t) {
            if (t == "L") Load();
            else if (t == "U") Unload();
            else if (t == "Lx") Load(kMissing);
            else if (t == "Ux") Unload(kMissing);
            else if (t == "M") LoadNow(qmtest::kMiddleScene, LoadSceneMode::Additive);
            else if (t == "T>") mgr->TrySwitchScene(Forward());
            else if (t == "T<") mgr->TrySwitchScene(Back());
            else if (t == "Tx") mgr->TrySwitchScene(Forward(kMissing));
            else if (t == "S>") mgr->SwitchScene(Forward());
            else if (t == "S<") mgr->SwitchScene(Back());
            else if (t == "Sx") mgr->SwitchScene(Forward(kMissing));
            else if (t == "|") Event("|");
            else if (t[0] == 's') mgr->SetStatus(std::stoi(t.substr(1)));
            else if (t[0] == 'f') StepFrames(std::stoi(t.substr(1)));
            else FAIL() << "unknown step " << t;
        }
    }

    BigWorldManager* mgr = nullptr;
    GameObject* trigger = nullptr;
    std::string events;
    // Filled only when a switch ends, with the weather object the manager hands to switchSceneEnd.
    GameObject* endWeather = nullptr;
};

// The events must match exactly, markers included, so a marker pins down whether something
// happened inside a call or only in a later frame. The status, stacks and active scene are those
// after the last step.
struct SequenceCase {
    const char* name;
    const char* script;
    const char* events;
    int status;
    const char* middleStack;
    const char* switchStack;
    const char* activeScene;
};

class BigWorldSequenceTest : public BigWorldManagerTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(BigWorldSequenceTest, EventsStatusAndStacks) {
    const SequenceCase& c = GetParam();
    Run(c.script);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(mgr->Status(), c.status);
    EXPECT_EQ(MiddleStack(), c.middleStack);
    EXPECT_EQ(SwitchStack(), c.switchStack);
    EXPECT_EQ(Short(SceneManager::GetActiveScene().path), c.activeScene);
}

// Take "L U f1 | f1". L raises loadStart within the call, and U has to wait because the load is
// still running. The first frame ends the load and at once starts the queued unload; the second,
// after the marker, raises unloadEnd and leaves status 0. Status 3 stands for two scenes and 4 for
// a running switch. A switch takes two frames, so the six frames of the refused third switch would
// be enough for it to show up if it had been queued.
INSTANTIATE_TEST_SUITE_P(
    Requests, BigWorldSequenceTest,
    ::testing::Values(
        // Middle-scene requests.
        SequenceCase{"LoadStartsInsideTheCall", "L | f1", "loadStart | loadEnd", 3, "", "", "town"},
        SequenceCase{"UnloadWhileLoadingRunsAfterTheLoad", "L U f1 | f1",
                     "loadStart loadEnd unloadStart | unloadEnd", 0, "", "", "town"},
        SequenceCase{"SecondLoadCancelsTheQueuedUnload", "L U L f2", "loadStart loadEnd", 3, "", "", "town"},
        SequenceCase{"RepeatedLoadIsIgnored", "L L | f2", "loadStart | loadEnd", 3, "", "", "town"},
        SequenceCase{"LoadInTwoScenesWithEmptyStackIsDropped", "s3 L f1", "", 3, "", "", "town"},
        SequenceCase{"UnloadInSingleSceneIsDropped", "U f1", "", 0, "", "", "town"},
        SequenceCase{"LoadOfALoadedMiddleEndsAtOnce", "M L | s3 U f1", "| unloadStart unloadEnd", 0, "", "", "town"},
        SequenceCase{"UnloadOfAMiddleNotLoadedEndsAtOnce", "s3 U | s0 L f1", "| loadStart loadEnd", 3, "", "", "town"},
        SequenceCase{"FailedLoadEndsInADefinedState", "Lx | L f1", "loadStart loadEnd! | loadStart loadEnd", 3, "",
                     "", "town"},
        SequenceCase{"QueuedUnloadKeepsItsOwnArguments", "L Ux f2", "loadStart loadEnd", 3, "", "", "town"},
        // Switch requests and switches.
        SequenceCase{"SwitchToTheActiveSceneIsIgnored", "T<", "", 0, "", "", "town"},
        SequenceCase{"IdenticalRequestsAskOnce", "T> T>", "try:Field", 0, "", "Town", "town"},
        SequenceCase{"ReverseRequestIsQueuedThenCancelled", "T> T< | T>", "try:Field |", 0, "", "Town", "town"},
        SequenceCase{"GrantedSwitchEndsInTwoScenes", "M s3 T> S> f2", "try:Field switchStart:Field switchEnd:Field",
                     3, "", "", "field"},
        SequenceCase{"ReverseQueuedDuringASwitchReachesTheScripts", "M s3 T> S> T< f2",
                     "try:Field switchStart:Field switchEnd:Field try:Town", 3, "", "Field", "field"},
        SequenceCase{"SecondSwitchIsQueuedNotRunBeside", "M s3 T> S> S< | f2 | f2",
                     "try:Field switchStart:Field | switchEnd:Field switchStart:Town | switchEnd:Town", 3, "", "",
                     "town"},
        SequenceCase{"ThirdSwitchWhileOneIsQueuedIsRefused", "M s3 S> S< S< f6",
                     "switchStart:Field switchEnd:Field switchStart:Town switchEnd:Town", 3, "", "", "town"},
        SequenceCase{"SwitchInSwitchingStatusWaitsOneFrame", "M s4 S> | f1 | f2",
                     "| switchStart:Field | switchEnd:Field", 3, "", "", "field"},
        SequenceCase{"FailedSwitchEndsInTheMiddleScene", "M s3 Tx Sx f2",
                     "try:Missing switchStart:Missing switchEnd!:Missing", 3, "", "", "townfield"}),
    [](const auto& info) { return std::string(info.param.name); });

// No frame is stepped: the failure is logged and the state settled before LoadMiddleScene returns.
// The capture must exist before the load to see the message.
TEST_F(BigWorldManagerTest, FailedLoadLogsAndMiddleStaysOut) {
    qmtest::LogCapture log;
    Load(kMissing);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[BigWorldManager] middle scene Assets/Res/Scenes/Missing.scene"));
    EXPECT_EQ(mgr->Status(), SceneStatus::SingleScene);
    EXPECT_TRUE(mgr->middleOpStack().empty());
}

TEST_F(BigWorldManagerTest, LoadHidesDungeonRootsAndCarriesTheTrigger) {
    Load();
    StepFrames(1);
    engine::Scene middle = SceneManager::GetSceneByPath(qmtest::kMiddleScene);
    ASSERT_TRUE(SceneManager::IsLoaded(middle));
    // Only the two dungeon roots are hidden, because their content would overlap with the scenes
    // already loaded; other roots such as the bridge stay visible.
    EXPECT_FALSE(BigWorldManager::FindGameObjectInSceneRoot(middle, "scene_middle_101")->activeSelf());
    EXPECT_FALSE(BigWorldManager::FindGameObjectInSceneRoot(middle, "scene_middle_102")->activeSelf());
    EXPECT_TRUE(BigWorldManager::FindGameObjectInSceneRoot(middle, "bridge")->activeSelf());
    EXPECT_EQ(BigWorldManager::FindGameObjectInSceneRoot(middle, "Bridge"), nullptr) << "names match exactly";
    EXPECT_EQ(trigger->scene(), middle.handle);
    // The trigger must be out of the middle scene before the unload takes it away, so its scene is
    // checked before the frame is stepped and its survival after.
    Unload();
    EXPECT_EQ(trigger->scene(), SceneManager::GetSceneByPath(qmtest::kTownScene).handle)
        << "back in the inside scene before the middle scene goes";
    StepFrames(1);
    EXPECT_TRUE(engine::IsAlive(trigger));
}

TEST_F(BigWorldManagerTest, SwitchShowsRootsCarriesWeatherAndActivatesInOrder) {
    // The middle scene is loaded directly here, past the manager, so the status has to be set by
    // hand to match.
    LoadNow(qmtest::kMiddleScene, LoadSceneMode::Additive);
    mgr->SetStatus(SceneStatus::TwoScenes);
    auto* weather = GameObject::Create("weather");
    auto* sky = GameObject::Create("sky");
    // A child can't change scene by itself, so the manager has to detach the weather from its
    // parent before moving it.
    weather->transform()->SetParent(sky->transform());
    mgr->weatherSource = [&] { return weather; };
    std::vector<std::string> active;
    SceneManager::AddActiveSceneChanged(
        [&](const engine::Scene&, const engine::Scene& b) { active.push_back(Short(b.path)); });
    engine::Scene middle = SceneManager::GetSceneByPath(qmtest::kMiddleScene);
    auto* town = BigWorldManager::FindGameObjectInSceneRoot(middle, "scene_middle_101");
    // Puts the root in the hidden state that a load through the manager would have left it in.
    town->SetActive(false);
    mgr->SwitchScene(Forward());
    EXPECT_TRUE(town->activeSelf()) << "shown from the start of the switch";
    EXPECT_EQ(weather->transform()->parent(), nullptr);
    EXPECT_EQ(weather->scene(), middle.handle);
    StepFrames(2);
    // The middle scene is made active first and holds that place while Town goes and Field comes
    // in; only then does Field take over.
    EXPECT_EQ(active, (std::vector<std::string>{"townfield", "field"}));
    EXPECT_FALSE(town->activeSelf()) << "hidden again once the target scene is in";
    EXPECT_FALSE(Loaded(qmtest::kTownScene));
    EXPECT_TRUE(Loaded(qmtest::kMiddleScene)) << "the middle scene stays";
    EXPECT_TRUE(engine::IsAlive(weather)) << "carried through the unload of the scene left";
    EXPECT_EQ(endWeather, weather);
}

// A failed move must change nothing, so the parent is checked before the move that succeeds. That
// one makes the trigger a root object and keeps its position.
TEST_F(BigWorldManagerTest, MoveTriggerDetachesAChildFirst) {
    LoadNow(qmtest::kMiddleScene, LoadSceneMode::Additive);
    auto* parent = GameObject::Create("parent");
    trigger->transform()->SetParent(parent->transform());
    trigger->transform()->SetPosition({1, 2, 3});
    EXPECT_FALSE(mgr->MoveTrigger(trigger, kMissing));
    EXPECT_EQ(trigger->transform()->parent(), parent->transform()) << "nothing moved";
    ASSERT_TRUE(mgr->MoveTrigger(trigger, qmtest::kMiddleScene));
    EXPECT_EQ(trigger->transform()->parent(), nullptr);
    EXPECT_EQ(trigger->scene(), SceneManager::GetSceneByPath(qmtest::kMiddleScene).handle);
    EXPECT_EQ(trigger->transform()->position(), engine::Vector3(1, 2, 3));
}

// A scene that isn't loaded gives false. Town is already active and still gives true, and a path
// written in lower case finds its scene too.
TEST_F(BigWorldManagerTest, SetSceneActiveAnswers) {
    LoadNow(qmtest::kMiddleScene, LoadSceneMode::Additive);
    EXPECT_FALSE(mgr->SetSceneActive(kMissing));
    EXPECT_TRUE(mgr->SetSceneActive(qmtest::kTownScene));
    EXPECT_TRUE(mgr->SetSceneActive("assets/res/scenes/townfield.scene"));
    EXPECT_EQ(SceneManager::GetActiveScene().path, "assets/res/scenes/townfield.scene");
}

// The neighbouring numbers and names all differ, so two fields taken in the wrong order would
// show.
TEST(BigWorldTriggerDataTest, ConstructorTakesFieldsInOrder) {
    BigWorldTriggerData d(1, "a", 2, "b", "m", 1.5f, 3, 0.25f);
    EXPECT_EQ(d.FromDungeon, 1);
    EXPECT_EQ(d.ToScene, "b");
    EXPECT_EQ(d.MiddleScene, "m");
    EXPECT_EQ(d.SkyboxChangeType, 3);
    EXPECT_EQ(d.Offset, 0.25f);
    EXPECT_EQ(d.ToDungeonId, std::string());
}

}  // namespace
