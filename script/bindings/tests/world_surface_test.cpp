// The world classes as the scripts see them: the golden surface, and a boot script that streams
// the middle scene in between two neighbouring scenes, loads a scene through the scene loader,
// fills a streaming level object from a table and listens to an area trigger.

#include <gtest/gtest.h>

#include "script/bindings/tests/surface_fixture.h"
#include "world/big_world_manager.h"
#include "world/big_world_trigger.h"
#include "world/scene_util.h"
#include "world/tests/world_fixture.h"
#include "world/trigger.h"

namespace {

using engine::GameObject;
using engine::LoadSceneMode;

// The area's classes in the order of the own list (the ones not built read "missing").
const std::vector<std::string> kWorldClasses = {
    "QM.AudioObject",
    "QM.MaterialQueueSetter",
    "QM.RadiasBlurEffects",
    "QM.RainFX",
    "QM.ShaderLODController",
    "QM.ShadowMapCamera",
    "QM.VirtualLightFollow",
    "QM.BigWorldTrigger",
    "QM.SceneStatus",
    "QM.BigWorldTriggerData",
    "QM.BigWorldManager",
    "QM.DepthOfFieldParam",
    "QM.DynamicResolutionBehaviour",
    "QM.SceneSettingManager",
    "QM.SceneUtil",
    "QM.TileInfo",
    "QM.TileManager",
    "QM.TileMaterialManager",
    "QM.TileNodeInfo",
    "QM.WeatherController",
    "QM.BillBoard",
    "QM.ScaleTrajectory",
    "QM.TriggerManager",
    "QM.TriggerReceiver",
    "QM.RenderTarget",
};

// Scripts reach the components through the globals given in SetUp, while the tests check the same
// objects from C++ through the pointers kept here.
class WorldSurface : public qmtest::SurfaceBootOn<qmtest::WorldTest> {
  protected:
    void SetUp() override {
        SurfaceBootOn::SetUp();
        LoadNow(qmtest::kTownScene, LoadSceneMode::Single);
        auto* host = GameObject::Create("big_world");
        // The host carries both the manager and the loader, whose loads and callbacks run over
        // several frames, so it must not go away with a scene.
        engine::Object::KeepAcrossSceneLoads(host);
        mgr = host->AddComponent<QM::BigWorldManager>();
        util = host->AddComponent<QM::SceneUtil>();
        trigger = GameObject::Create("trigger");
        receiver = trigger->AddComponent<QM::TriggerReceiver>();
        level = GameObject::Create("gate")->AddComponent<QM::BigWorldTrigger>();
        // One frame passes before the objects are handed to Lua, so the new components have been
        // through their first update.
        StepFrames(1);
        Give("mgr", mgr);
        Give("util", util);
        Give("trigger", trigger);
        Give("receiver", receiver);
        Give("gate", level);
    }
    void TearDown() override {
        // The hook is static and the script puts a Lua function in it. It is cleared before the
        // base tears down, or the function would stay set after its test and could be called by a
        // later load.
        QM::SceneUtil::sceneLoaded = nullptr;
        SurfaceBootOn::TearDown();
    }
    QM::BigWorldManager* mgr = nullptr;
    QM::SceneUtil* util = nullptr;
    GameObject* trigger = nullptr;
    QM::TriggerReceiver* receiver = nullptr;
    QM::BigWorldTrigger* level = nullptr;
};

TEST_F(WorldSurface, LiveRegistryMatchesTheGoldenFile) {
    // The list fixes which classes are compared and in what order, so adding or moving a class
    // also concerns the golden file.
    CheckGolden("world_surface.txt", kWorldClasses);
}

TEST_F(WorldSurface, BootScriptStreamsTheMiddleSceneIn) {
    // The start and end callbacks are set before LoadMiddleScene so that the start is noted. The
    // status is read in the same call, before any frame has run, and so still says loading. The
    // static hook is set after that request but in time to hear it finish, since the load
    // completes in later frames.
    std::string boot = std::string(R"(
        events = {}
        local function note(e) events[#events + 1] = e end
        function main()
            mgr.middleSceneLoadStart = function(path) note("start " .. path) end
            mgr.middleSceneLoadEnd = function(path, ok) note("end " .. tostring(ok)) end
            mgr:LoadMiddleScene(MIDDLE, trigger, TOWN, 101, 102)
            statusWhileLoading = mgr.Status
            QM.SceneUtil.sceneLoaded = function(scene, mode) note("loaded " .. mode) end
            util:LoadScene(FIELD, 1, function(ok) fieldOk = ok end)
            local root = mgr:FindGameObjectInSceneRoot(engine.SceneManager.GetActiveScene(), "town_root")
            rootName = root and root.name
        end
    )");
    boot = "MIDDLE, TOWN, FIELD = '" + std::string(qmtest::kMiddleScene) + "', '" + qmtest::kTownScene + "', '" +
           qmtest::kFieldScene + "'\n" + boot;
    ASSERT_TRUE(Boot(boot));
    // The loads take an unknown number of frames, so the loop stops as soon as both scenes are in.
    // The limit of 30 turns a load that never ends into failed checks instead of a hang.
    for (int i = 0; i < 30 && !(Loaded(qmtest::kMiddleScene) && Loaded(qmtest::kFieldScene)); ++i) StepFrames(1);
    // Two more frames let callbacks that follow the loads arrive before the events are read.
    StepFrames(2);
    // Only the first event has a fixed place. The two loads may finish in either order, so the
    // script searches the list for the end and counts the additive reports.
    ASSERT_TRUE(Run(R"(
        status = mgr.Status
        twoScenes = QM.SceneStatus.TwoScenes
        first = events[1]
        ended, additive = false, 0
        for _, e in ipairs(events) do
            if e == "end true" then ended = true end
            if e == "loaded 1" then additive = additive + 1 end
        end
    )"));
    EXPECT_TRUE(Loaded(qmtest::kMiddleScene));
    EXPECT_EQ(Integer("statusWhileLoading"), QM::SceneStatus::LoadingMiddleScene);
    EXPECT_EQ(String("rootName"), "town_root") << "the root lookup is called on the manager";
    EXPECT_EQ(Integer("status"), Integer("twoScenes"));
    EXPECT_EQ(String("first"), std::string("start ") + qmtest::kMiddleScene);
    EXPECT_TRUE(Bool("ended"));
    EXPECT_TRUE(Bool("fieldOk"));
    // Mode 1 is the additive one. The middle scene and the field each add a report; the town was
    // loaded as Single in SetUp, before the hook was set.
    EXPECT_EQ(Integer("additive"), 2) << "both additive loads reported through the static hook";
}

// Level data, switch records and the area trigger's script callbacks beside the host's own.
TEST_F(WorldSurface, ScriptsFillLevelObjectsAndListenToTriggers) {
    int hostEnters = 0;
    // This handler is added from C++ before the script assigns its own, to show that a script's
    // plain assignment replaces script handlers only.
    receiver->OnEnterTrigger.Add([&](engine::Vector3) { ++hostEnters; });
    // The refused import comes after the good one, so the level fields checked below also show
    // that it overwrote nothing. It answers false and raises no error, or main would stop there.
    // The write to SANDBOXTYPE does raise, which is why it is wrapped in pcall.
    ASSERT_TRUE(Boot(R"(
        enters = 0
        local function onEnter(p) enters = enters + 1; lastY = p.y end
        function main()
            imported = gate:OnImportData({xid = 7, position = {1, 2, 3}, rotation = {0, 0, 0, 1},
                                          scale = {1, 1, 1}, hasTrigger = false, outsideScene = "a",
                                          outsideDungeon = 101, middleScene = "m", insideScene = "b",
                                          insideDungeon = 102, switchTime = 1.5, skyboxChangeType = 2,
                                          skyboxEndTransparent = 0.25, skyboxOffsetY = 40})
            refused = gate:OnImportData({xid = "seven"})
            kind = QM.BigWorldTrigger.SANDBOXTYPE
            baseHidden = gate.Xid == nil and gate.GetGameObjectName == nil
            okKind = pcall(function() QM.BigWorldTrigger.SANDBOXTYPE = "x" end)
            local d = QM.BigWorldTriggerData(101, "a", 102, "b", "m", 2, 0, 0.5)
            d.ToDungeonId = "d7"
            toScene, dungeonId = d.ToScene, d.ToDungeonId
            QM.SceneStatus.TwoScenes = 3
            receiver.OnEnterTrigger = onEnter
            receiver.OnEnterTrigger = {"+=", onEnter}
            receiver:EnterTrigger({x = 0, y = 5, z = 0})
            receiver.OnEnterTrigger = {"-=", onEnter}
            receiver:EnterTrigger({x = 0, y = 6, z = 0})
            receiver.Type = 3
            shape = receiver.Type
        end
    )"));
    EXPECT_EQ(String("kind"), "BigWorldTrigger");
    EXPECT_FALSE(Bool("okKind")) << "SANDBOXTYPE is read-only";
    EXPECT_TRUE(Bool("baseHidden")) << "the level-object base is registered by no list";
    // The fourth constructor argument becomes ToScene.
    EXPECT_EQ(String("toScene"), "b");
    // The id was given as the number 102 and then overwritten with a string, so the field can be
    // set after construction and takes text.
    EXPECT_EQ(String("dungeonId"), "d7");
    // The first EnterTrigger finds onEnter twice in the list and counts 2. After one removal the
    // second call counts 1 more, which makes 3.
    EXPECT_EQ(Integer("enters"), 3) << "replaced, added once more, then one removed";
    EXPECT_EQ(Number("lastY"), 6);
    // One call for each EnterTrigger, untouched by the script's assignment, addition and removal.
    EXPECT_EQ(hostEnters, 2) << "the host's own handler stays";
    EXPECT_EQ(Integer("shape"), 3);
    // The script writes and reads a plain integer, and the C++ side sees the matching enumerator.
    EXPECT_EQ(receiver->Type, QM::TriggerType::Capsule);
    EXPECT_TRUE(Bool("imported"));
    EXPECT_FALSE(Bool("refused")) << "a table of the wrong kinds is refused and changes nothing";
    // These values come from the first table and are still in place after the refused one.
    EXPECT_EQ(level->InsideSceneName, "b");
    EXPECT_EQ(level->InsideDungeonXid, 102);
}

}  // namespace
