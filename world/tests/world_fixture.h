#pragma once
// The fixture world: a start scene, two neighbouring scenes (Town, dungeon 101, and Field,
// dungeon 102) joined by a middle scene, and level-object templates, packed into bundles by the
// store builder and loaded through the real bundle manager, resource facade and scene manager.

#include <string>

#include "engine/core/game_object.h"
#include "engine/scenes/scene_manager.h"
#include "resources/resources_manager.h"
#include "resources/tests/store_fixture.h"

namespace qmtest {

inline constexpr const char* kStartScene = "Assets/Res/Scenes/Start.scene";
inline constexpr const char* kTownScene = "Assets/Res/Scenes/Town.scene";
inline constexpr const char* kFieldScene = "Assets/Res/Scenes/Field.scene";
inline constexpr const char* kMiddleScene = "Assets/Res/Scenes/TownField.scene";
inline constexpr const char* kNpcModel = "Assets/Res/Sandbox/Models/guard.prefab";
inline constexpr int kTownDungeon = 101;
inline constexpr int kFieldDungeon = 102;

class WorldTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        WriteSource(kStartScene, R"({"objects":[{"name":"start_root"}]})");
        WriteSource(kTownScene, R"({"objects":[{"name":"town_root","children":[{"name":"well"}]},
                                              {"name":"town_light"}]})");
        WriteSource(kFieldScene, R"({"objects":[{"name":"field_root"}]})");
        WriteSource(kMiddleScene, R"({"objects":[{"name":"scene_middle_101"},{"name":"scene_middle_102"},
                                                {"name":"bridge"}]})");
        WriteSource(kNpcModel, R"({"name":"guard","children":[{"name":"guard_mesh"}]})");
        Pack({{"main",
               {{"version", 1},
                {"variants", {"HD"}},
                {"bundles",
                 {{{"name", "sandbox.ab"}, {"assets", {"Assets/Res/Sandbox"}}},
                  {{"name", "start.ab"}, {"assets", {kStartScene}}},
                  {{"name", "town.ab"}, {"assets", {kTownScene}}, {"deps", {"sandbox.ab"}}},
                  {{"name", "field.ab"}, {"assets", {kFieldScene}}},
                  {{"name", "middle.ab"}, {"assets", {kMiddleScene}}, {"deps", {"sandbox.ab"}}}}}}},
              {"sub", {{"version", 1}}}});
        LaunchManager();
    }

    static bool Loaded(const std::string& path) {
        return engine::SceneManager::GetSceneByPath(path).IsValid();
    }
};

}  // namespace qmtest
