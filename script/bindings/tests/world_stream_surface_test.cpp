// The world classes together as a session of the game uses them: the main player walks over the
// border of the town, the streaming level object brings the middle scene in (and asks to switch
// scenes when the player leaves it on the far side), the tile ahead
// comes into view as the tile centre follows the player, and the weather switches when the
// middle scene is in. One boot script wires it all; the host only moves the player.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/ui/ui_components.h"
#include "resources/tests/store_fixture.h"
#include "script/bindings/tests/surface_fixture.h"
#include "world/big_world_manager.h"
#include "world/big_world_trigger.h"
#include "world/scene_setting_manager.h"
#include "world/tile_manager.h"
#include "world/trigger.h"
#include "world/weather.h"
#include "world/world_components.h"

namespace {

using engine::GameObject;

// The weather and tile prefabs below lie in folders named Town, like this scene, and the bundle
// list in SetUp names all three scene paths.
constexpr const char* kTown = "Assets/Res/Scenes/Town.scene";
constexpr const char* kField = "Assets/Res/Scenes/Field.scene";
constexpr const char* kMiddle = "Assets/Res/Scenes/TownField.scene";
// Tiles are numbered row by row from the low corner, row * 5 + column. The start at x 0, z 5 is
// column (0 + 25) / 10 = 2 in row 0, so tile 2; z 26 is row 2, so tile 12.
constexpr int kGrid = 5;       // 5 x 5 tiles of span 10 over x -25..25, z 0..50
constexpr float kSpan = 10;

// The town (scene settings, main camera, main player) with a tile template per tile and two
// weathers, the field and the middle scene between them, packed into a real store.
class StreamingWorld : public qmtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        engine::RegisterUiComponents();
        QM::RegisterWorldComponents();
        QM::RegisterWeatherComponents();
        // The object names matter: the surface fixture finds mainPlayer and MainCamera by name
        // once the town is loaded. The player starts at z 5, inside the first row of tiles.
        WriteSource(kTown, R"({"objects":[
            {"name":"SceneSettings","components":[{"type":"QM.WeatherParam"}]},
            {"name":"MainCamera","components":[{"type":"Engine.Camera"}]},
            {"name":"mainPlayer","position":[0,0,5]}]})");
        WriteSource(kField, R"({"objects":[{"name":"field_root"}]})");
        // The numbers in the two scene_middle names are the dungeon ids the boot script hands to
        // the gate, 101 for the inside and 102 for the outside.
        WriteSource(kMiddle, R"({"objects":[{"name":"scene_middle_101"},{"name":"scene_middle_102"},
                                           {"name":"bridge"}]})");
        // Each prefab is named after its tile number and has one child, ground plus the number.
        // The test later looks for ground12 below node 12 to prove that the template itself
        // arrived and not just the showing flag.
        for (int k = 0; k < kGrid * kGrid; ++k) {
            nlohmann::json tpl = {{"name", std::to_string(k)},
                                  {"children", {{{"name", "ground" + std::to_string(k)},
                                                 {"components", {{{"type", "QM.TileInfo"}}}}}}}};
            WriteSource("Assets/Res/Scenes/Prefabs/Town/" + std::to_string(k) + ".prefab", tpl.dump());
        }
        // The object is called w6001, but the test expects the load callback to see 6001_sun,
        // which is the Xid and the Description joined. Changing either field changes the expected
        // names.
        WriteSource("Assets/Res/PluginRes/Weather/Town/6001.prefab", R"({"name":"w6001",
            "components":[{"type":"QM.Weather","fields":{"Xid":6001,"Description":"sun","Rain":0}}]})");
        WriteSource("Assets/Res/PluginRes/Weather/Town/6003.prefab", R"({"name":"w6003",
            "components":[{"type":"QM.Weather","fields":{"Xid":6003,"Description":"rain","Rain":1}}]})");
        // Weathers and tiles are packed by folder, so all 25 tile prefabs share one bundle, while
        // each scene has a bundle of its own. The sources must be written before this call, and
        // the manager is launched on the packed result.
        Pack({{"main",
               {{"version", 1},
                {"variants", {"HD"}},
                {"bundles",
                 {{{"name", "weather.ab"}, {"assets", {"Assets/Res/PluginRes/Weather"}}},
                  {{"name", "tiles.ab"}, {"assets", {"Assets/Res/Scenes/Prefabs"}}},
                  {{"name", "town.ab"}, {"assets", {kTown}}},
                  {{"name", "field.ab"}, {"assets", {kField}}},
                  {{"name", "middle.ab"}, {"assets", {kMiddle}}}}}}},
              {"sub", {{"version", 1}}}});
        LaunchManager();
    }
};

class WorldStreamSurface : public qmtest::SurfaceBootOn<StreamingWorld> {
  protected:
    void SetUp() override {
        SurfaceBootOn::SetUp();
        // The town goes in first, as a Single load replaces the scenes that are open; the objects
        // created below would otherwise be at risk, and the player could not be found.
        LoadNow(kTown, engine::LoadSceneMode::Single);
        player = GameObject::Find("mainPlayer");
        auto* host = GameObject::Create("big_world");
        // The managers must outlive any scene change during the test, since the fixture holds raw
        // pointers to them and the script holds them as globals.
        engine::Object::KeepAcrossSceneLoads(host);
        mgr = host->AddComponent<QM::BigWorldManager>();
        triggers = host->AddComponent<QM::TriggerManager>();
        auto* root = GameObject::Create("tile_root");
        // The nodes get the names 0 to 24 that the tile callbacks report. They hang below the root
        // before the frame step that builds the table, so that they are there to be found.
        for (int k = 0; k < kGrid * kGrid; ++k) {
            auto* node = GameObject::Create(std::to_string(k));
            node->transform()->SetParent(root->transform());
            node->AddComponent<QM::TileNodeInfo>()->HasChild = true;
        }
        tiles = root->AddComponent<QM::TileManager>();
        // The left edge is -5 * 10 / 2 = -25, which puts the player's x of 0 in the middle column,
        // 2.
        tiles->MinX = -kGrid * kSpan / 2;
        tiles->Span = kSpan;
        tiles->MaxNumX = kGrid;
        tiles->MaxNumZ = kGrid;
        StepFrames(1);  // the tile table
        gate = GameObject::Create("gate")->AddComponent<QM::BigWorldTrigger>();
        // The names given here are the globals the boot script uses, so they have to be set before
        // Boot runs.
        Give("player", player);
        Give("camera", GameObject::Find("MainCamera"));
        Give("mgr", mgr);
        Give("triggers", triggers);
        Give("tiles", tiles);
        Give("gate", gate);
    }
    // The player walks along +z at 6 units a second (0.2 a frame) until z reaches `toZ`.
    void WalkTo(float toZ) {
        // Small steps make sure the player is seen inside the gate's box: it is 2 deep, so
        // crossing it takes about ten frames. The walk from z 5 to 26 takes about 105 frames and
        // may end up to one step beyond the goal.
        while (player->transform()->position().z < toZ) {
            engine::Vector3 p = player->transform()->position();
            player->transform()->SetPosition({p.x, p.y, p.z + 0.2f});
            StepFrames(1);
        }
    }
    GameObject* player = nullptr;
    QM::BigWorldManager* mgr = nullptr;
    QM::TriggerManager* triggers = nullptr;
    QM::TileManager* tiles = nullptr;
    QM::BigWorldTrigger* gate = nullptr;
};

TEST_F(WorldStreamSurface, WalkOverTheBorderStreamsTheSceneShowsATileAndSwitchesTheWeather) {
    // The rotation is a half turn about y, so the gate's forward is -z, towards the town. The box
    // is centred on z 20 and 2 deep, so it spans z 19 to 21. Callbacks for weather and tiles are
    // set before the calls that start loading, or the first load could go unrecorded.
    std::string boot = R"(
        weathers, shown, events = {}, {}, {}
        local S = QM.SceneSettingManager
        function main()
            S.onWeatherLoad = function(go) weathers[#weathers + 1] = go.name end
            S.SetSceneSetting(6001, camera, 0, nil)
            triggers.MainPlayer = player
            gate.BigWorldMgr = mgr
            gate.TriggerManager = triggers
            -- facing the town: the inside scene lies on the trigger's forward side
            imported = gate:OnImportData({xid = 9, position = {0, 0, 20}, rotation = {0, 1, 0, 0},
                scale = {1, 1, 1}, hasTrigger = true, triggerType = "Box", triggerCenter = {0, 1, 0},
                triggerSize = {50, 4, 2}, outsideScene = FIELD, outsideDungeon = 102,
                middleScene = MIDDLE, insideScene = TOWN, insideDungeon = 101, switchTime = 1.5,
                skyboxChangeType = 0, skyboxEndTransparent = 0, skyboxOffsetY = 0})
            mgr.middleSceneLoadStart = function(path) events[#events + 1] = "start" end
            mgr.middleSceneLoadEnd = function(path, ok)
                events[#events + 1] = "end " .. tostring(ok)
                streamedAtZ = player.transform.position.z
                S.ChangeWeather(6003, 2)
            end
            mgr.onTryToSwitchScene = function(d) askedTo = d.ToScene end
            tiles.VisibleSize = 1
            tiles.onTileLoaded = function(node) shown[#shown + 1] = node.name end
            tiles.onCenterPointChange = function(x, z) centre = x .. "," .. z end
            tiles:OnEnterDungeon(player, true, 1)
        end
    )";
    // The scene paths are put in front as Lua globals, because the raw string cannot take the C++
    // constants.
    boot = "TOWN, FIELD, MIDDLE = '" + std::string(kTown) + "', '" + kField + "', '" + kMiddle + "'\n" + boot;
    ASSERT_TRUE(Boot(boot));
    StepFrames(2);
    // The first results are copied to globals before the walk, as the tables go on growing during
    // it.
    ASSERT_TRUE(Run("firstTile, firstWeather, eventsBefore = shown[1], weathers[1], #events"));
    EXPECT_EQ(String("firstTile"), "2") << "the tile under the player at the start";
    EXPECT_EQ(String("firstWeather"), "6001_sun");
    EXPECT_EQ(Integer("eventsBefore"), 0);
    EXPECT_TRUE(Bool("imported"));

    // z 26 is past the far face of the gate at 21 and also inside the third row of tiles, 20 to
    // 30, so one walk covers both the switch request and the tile change.
    WalkTo(26);
    StepFrames(40);  // the last centre check and the loads settle
    ASSERT_TRUE(Run(R"(
        first, last = events[1], events[#events]
        tileCount, lastTile, lastWeather = #shown, shown[#shown], weathers[#weathers]
        status = mgr.Status
        current = QM.SceneSettingManager.GetWeatherXid()
    )"));
    EXPECT_EQ(String("first"), "start");
    EXPECT_EQ(String("last"), "end true");
    EXPECT_TRUE(engine::SceneManager::GetSceneByPath(kMiddle).IsValid()) << "the middle scene streamed in";
    EXPECT_EQ(Integer("status"), QM::SceneStatus::TwoScenes);
    // 19 is the near face of the box, 20 - 2 / 2. The position is taken when the load ends, which
    // can only be at or after the entry.
    EXPECT_GE(Number("streamedAtZ"), 19) << "loaded once the player reached the border";
    EXPECT_EQ(String("askedTo"), kField) << "leaving on the far side asks the scripts to switch";
    EXPECT_EQ(String("centre"), "2,2");
    EXPECT_EQ(String("lastTile"), "12") << "the tile ahead came into view";
    EXPECT_TRUE(tiles->IsShowing(12));
    // Tile 2 is in row 0, two rows behind the new centre row.
    EXPECT_FALSE(tiles->IsShowing(2)) << "and the one left behind went";
    EXPECT_NE(tiles->TileNode(12)->transform()->Find("ground12"), nullptr);
    // The switch to 6003 is made inside middleSceneLoadEnd, so this name also shows that the
    // callback ran.
    EXPECT_EQ(String("lastWeather"), "6003_rain") << "the weather switched when the scene was in";
    EXPECT_EQ(Number("current"), 6003.0);
}

}  // namespace
