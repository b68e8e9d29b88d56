/*
 * Drives a border trigger between two scenes through import, enter, exit and destruction, and
 * checks what it asks of its manager. The fixture's callbacks append "load", "unload" or "try" to
 * one event list, so a test reads the manager's reactions as an ordered log. Some tests call
 * TriggerEnter and TriggerExit directly, while others move a player object and let the trigger
 * manager find it. In both routes the trigger must have its managers set and must have run one
 * frame before it can react.
 */
#include "world/big_world_trigger.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "testing/log_capture.h"
#include "world/tests/world_fixture.h"

namespace {

using engine::GameObject;
using engine::LoadSceneMode;
using engine::SceneManager;
using engine::Vector3;
using QM::BigWorldManager;
using QM::BigWorldTrigger;
using QM::ScriptTable;

// A complete, valid import table that tests copy and then spoil one key at a time. The two
// fractional values tell truncation from rounding: 102.9 must become 102 and -2.9 must become -2,
// where rounding would give 103 and -3. With no rotation and unit scale, the box spans x -5 to 5,
// y -1 to 3 and z -1 to 1, which decides which player positions below count as inside.
ScriptTable TriggerTable() {
    return {{"xid", 9},
            {"position", {0, 0, 0}},
            {"rotation", {0, 0, 0, 1}},
            {"scale", {1, 1, 1}},
            {"hasTrigger", true},
            {"triggerType", "Box"},
            {"triggerCenter", {0, 1, 0}},
            {"triggerSize", {10, 4, 2}},
            {"outsideScene", qmtest::kFieldScene},
            {"outsideDungeon", 102.9},
            {"middleScene", qmtest::kMiddleScene},
            {"insideScene", qmtest::kTownScene},
            {"insideDungeon", 101},
            {"switchTime", 1.5},
            {"skyboxChangeType", -2.9},
            {"skyboxEndTransparent", 0.25},
            {"skyboxOffsetY", 40}};
}

// Holds one manager pair for the trigger under test and records the callbacks that the manager
// raises.
class BigWorldTriggerTest : public qmtest::WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        LoadNow(qmtest::kTownScene, LoadSceneMode::Single);
        auto* host = GameObject::Create("world");
        // Later scene loads must not take the managers with them, since the tests keep raw
        // pointers to both components.
        engine::Object::KeepAcrossSceneLoads(host);
        mgr = host->AddComponent<BigWorldManager>();
        triggers = host->AddComponent<QM::TriggerManager>();
        mgr->middleSceneLoadStart = [this](const std::string&) { events.push_back("load"); };
        mgr->middleSceneUnloadStart = [this](const std::string&) { events.push_back("unload"); };
        // The request is only recorded and no switch is carried out, so the scenes stay as the
        // test arranged them. The copy in asked means something only after a "try" event.
        mgr->onTryToSwitchScene = [this](const QM::BigWorldTriggerData& d) {
            events.push_back("try");
            asked = d;
        };
    }
    // Returns a trigger that is imported but not yet started; it starts, and registers itself, in
    // the next stepped frame. The managers therefore have to be set here, before any StepFrames
    // call. Passing false leaves them out for the test of a trigger without managers.
    BigWorldTrigger* MakeTrigger(bool withManagers = true) {
        auto* t = GameObject::Create("border")->AddComponent<BigWorldTrigger>();
        if (withManagers) {
            t->SetBigWorldMgr(mgr);
            t->SetTriggerManager(triggers);
        }
        EXPECT_TRUE(t->OnImportData(TriggerTable()));
        return t;
    }
    // The middle scene in, so the manager may unload it (status TwoScenes).
    void MiddleIn(BigWorldTrigger* t) {
        // Enters directly, without a player or a poll. The frame lets the load finish, and
        // clearing the log afterwards drops the "load" entry so that the next event belongs to the
        // exit under test.
        t->TriggerEnter({});
        StepFrames(1);
        ASSERT_EQ(mgr->Status(), QM::SceneStatus::TwoScenes);
        events.clear();
    }

    BigWorldManager* mgr = nullptr;
    QM::TriggerManager* triggers = nullptr;
    std::vector<std::string> events;
    QM::BigWorldTriggerData asked;
};

TEST_F(BigWorldTriggerTest, ImportReadsItsKeysTruncatingIntegers) {
    auto* t = MakeTrigger();
    EXPECT_EQ(t->gameObject()->name(), "BigWorldTrigger9");
    EXPECT_EQ(t->OutsideDungeonXid, 102);
    EXPECT_EQ(t->SkyboxChangeType, -2);
    EXPECT_EQ(t->SwitchTime, 1.5f);
    EXPECT_EQ(t->SkyboxOffsetY, 40.0f);
    EXPECT_TRUE(t->GetIsStatic());
    EXPECT_EQ(t->GetSandboxType(), "BigWorldTrigger");
    EXPECT_TRUE(t->GetComponent<engine::BoxCollider>());
}

// A failed import must be all or nothing. The table's other keys, among them xid and middleScene,
// are valid, yet the object keeps the name "border" and MiddleSceneName stays empty, so values may
// be stored only after every key has passed.
TEST_F(BigWorldTriggerTest, ImportWithAMissingKeyChangesNothing) {
    qmtest::LogCapture log;
    auto* t = GameObject::Create("border")->AddComponent<BigWorldTrigger>();
    ScriptTable table = TriggerTable();
    table.erase("skyboxOffsetY");
    EXPECT_FALSE(t->OnImportData(table));
    // Starts again from a full table so that insideDungeon is the sole bad key. The text "101" is
    // refused and not converted to a number.
    table = TriggerTable();
    table["insideDungeon"] = "101";
    EXPECT_FALSE(t->OnImportData(table));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[SandboxBase] BigWorldTrigger import: \"skyboxOffsetY\""));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"insideDungeon\" is missing or not a number"));
    EXPECT_EQ(t->gameObject()->name(), "border");
    EXPECT_TRUE(t->MiddleSceneName.empty());
}

// One exit direction and the first event it should cause, with "none" standing for an empty log.
struct ExitCase {
    const char* name;
    float angle;        // degrees between the trigger's forward and the exit point
    bool insideActive;  // else the outside scene is the active one
    const char* expected;
};

class BigWorldTriggerExitTest : public BigWorldTriggerTest, public ::testing::WithParamInterface<ExitCase> {};

// The side on which the player leaves is judged against the trigger's forward. At 0 degrees the
// point is (0, 0, 3), ahead of the trigger, and the middle scene is unloaded. At 180 degrees it is
// (0, 0, -3), behind it, and the manager asks to switch to the outside scene, unless that scene is
// already active.
TEST_P(BigWorldTriggerExitTest, ExitSideDecides) {
    const ExitCase& c = GetParam();
    auto* t = MakeTrigger();
    StepFrames(1);
    MiddleIn(t);
    if (!c.insideActive) {
        // Loaded additively, so the town and middle scenes remain and only the active scene
        // differs from the other cases.
        engine::Scene field = LoadNow(qmtest::kFieldScene, LoadSceneMode::Additive);
        SceneManager::SetActiveScene(field);
    }
    // In float arithmetic the cosine of 90 degrees is a tiny non-zero number whose sign would pick
    // the side, so the perpendicular case needs its exact zero.
    const float rad = c.angle * engine::Mathf::Deg2Rad;
    // Forward is +z; the point lies in the x-z plane at that angle (cos 90 is taken as exactly 0).
    Vector3 p(3 * std::sin(rad), 0, c.angle == 90.0f ? 0.0f : 3 * std::cos(rad));
    t->TriggerExit(p);
    std::string got = events.empty() ? "none" : events.front();
    EXPECT_EQ(got, c.expected);
    if (got == "try") {
        // Leaving outwards always asks for inside to outside: from dungeon 101 in the town to 102,
        // the truncated 102.9, in the field.
        EXPECT_EQ(asked.FromDungeon, 101);
        EXPECT_EQ(asked.FromScene, qmtest::kTownScene);
        EXPECT_EQ(asked.ToDungeon, 102);
        EXPECT_EQ(asked.ToScene, qmtest::kFieldScene);
        EXPECT_EQ(asked.MiddleScene, qmtest::kMiddleScene);
        EXPECT_EQ(asked.SwitchTime, 1.5f);
        EXPECT_EQ(asked.SkyboxChangeType, -2);
        EXPECT_EQ(asked.Offset, 0.25f) << "the end transparency, not the skybox height";
        EXPECT_FALSE(asked.ToDungeonId.has_value());
    }
}

// The rows at 89.9, 90 and 90.1 degrees pin the boundary: z is about +0.005, 0 and -0.005, and
// zero belongs to the inside. The last two rows show that an active outside scene suppresses the
// switch request but not the unload.
INSTANTIATE_TEST_SUITE_P(
    Angles, BigWorldTriggerExitTest,
    ::testing::Values(ExitCase{"StraightBackInside", 0, true, "unload"},
                      ExitCase{"AlmostPerpendicular", 89.9f, true, "unload"},
                      ExitCase{"PerpendicularCountsAsInside", 90, true, "unload"},
                      ExitCase{"JustOutside", 90.1f, true, "try"},
                      ExitCase{"StraightOut", 180, true, "try"},
                      ExitCase{"OutWhileOutsideIsActive", 180, false, "none"},
                      ExitCase{"BackWhileOutsideIsActive", 0, false, "unload"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the whole path from player position to manager. The player starts at z -10, outside the
// box, moves to its centre, and then leaves to z 5, which lies on the forward side and so counts
// as a return inside.
TEST_F(BigWorldTriggerTest, PlayerWalkingThroughDrivesTheManager) {
    auto* t = MakeTrigger();
    auto* player = GameObject::Create("player");
    player->transform()->SetPosition({0, 0, -10});
    triggers->SetMainPlayer(player);
    StepFrames(1);
    EXPECT_EQ(triggers->triggers().size(), 1u) << "registered when it started";
    player->transform()->SetPosition({0, 0, 0});
    // The player is polled and not checked in each frame, so several frames pass before the move
    // must have been noticed.
    StepFrames(7);
    EXPECT_EQ(events, (std::vector<std::string>{"load"}));
    StepFrames(2);
    EXPECT_TRUE(t->IsInMiddleScene()) << "carried into the middle scene once it loaded";
    player->transform()->SetPosition({0, 0, 5});  // turns back into the inside scene
    StepFrames(7);
    EXPECT_EQ(events, (std::vector<std::string>{"load", "unload"}));
    StepFrames(2);
    EXPECT_FALSE(t->IsInMiddleScene());
    EXPECT_FALSE(Loaded(qmtest::kMiddleScene));
    engine::Object::DestroyImmediate(t->gameObject());
    EXPECT_TRUE(triggers->triggers().empty()) << "removed itself when destroyed";
}

// Switching streaming off silences the manager's reactions but not the detection: the receiver
// still follows the player in at z 0 and out at z -5.
TEST_F(BigWorldTriggerTest, DisabledStreamingIgnoresThePlayerButTheReceiverTracks) {
    auto* t = MakeTrigger();
    mgr->SetEnableBigWorld(false);
    auto* player = GameObject::Create("player");
    player->transform()->SetPosition({0, 0, 0});
    triggers->SetMainPlayer(player);
    StepFrames(8);  // the trigger registers as it starts; the next poll finds the player inside
    EXPECT_TRUE(t->GetComponent<QM::TriggerReceiver>()->IsEnter());
    player->transform()->SetPosition({0, 0, -5});
    StepFrames(7);
    EXPECT_FALSE(t->GetComponent<QM::TriggerReceiver>()->IsEnter());
    EXPECT_TRUE(events.empty());
}

TEST_F(BigWorldTriggerTest, StartWithoutItsManagersStaysInert) {
    qmtest::LogCapture log;
    auto* t = MakeTrigger(false);
    StepFrames(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[BigWorldTrigger] BigWorldTrigger9 starts without its BigWorldMgr"));
    EXPECT_TRUE(triggers->triggers().empty());
    // Tries both routes, through the receiver and by a direct call. Neither may reach a manager,
    // and the enter notice is logged as an error.
    t->GetComponent<QM::TriggerReceiver>()->EnterTrigger({});
    t->TriggerEnter({});
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "got an enter notice without its BigWorldMgr"));
    // Destroying a trigger that never registered has to work without a manager too.
    engine::Object::DestroyImmediate(t->gameObject());
}

}  // namespace
