#pragma once
// A 15 x 15 tile grid (span 10, lower corner at the origin) under a tile root in the scene
// "Tiles". Every tile node holds one permanent object (reach 1) and has a tile template with two
// objects (reach 0, and reach 2 with a lightmapped renderer), except kMissingKey, whose template
// is missing from the store. Templates load through the real bundle manager and resource facade.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/scenes/scene_manager.h"
#include "resources/resources_manager.h"
#include "resources/tests/store_fixture.h"
#include "world/tile_manager.h"
#include "world/world_components.h"

namespace qmtest {

class TileTest : public StoreTest {
  protected:
    static constexpr int kN = 15;
    static constexpr float kSpan = 10;
    static constexpr int kMissingKey = 7 + 4 * kN;  // column 7, row 4
    static constexpr const char* kScene = "Assets/Res/Scenes/Tiles.scene";

    static int Key(int x, int z) { return x + z * kN; }
    static engine::Vector3 Centre(int x, int z) { return {(x + 0.5f) * kSpan, 0, (z + 0.5f) * kSpan}; }

    // Extra sources (materials, ...) before packing.
    virtual void WriteExtraSources() {}

    void SetUp() override {
        StoreTest::SetUp();
        QM::RegisterWorldComponents();
        WriteSource(kScene, R"({"objects":[{"name":"tiles_scene"}]})");
        for (int k = 0; k < kN * kN; ++k) {
            if (k == kMissingKey) continue;
            nlohmann::json tpl = {
                {"name", std::to_string(k)},
                {"children",
                 {{{"name", "a" + std::to_string(k)},
                   {"components", {{{"type", "QM.TileInfo"}, {"fields", {{"RadiusCoverNumber", 0}}}}}}},
                  {{"name", "b" + std::to_string(k)},
                   {"components",
                    {{{"type", "QM.TileInfo"}, {"fields", {{"RadiusCoverNumber", 2}}}},
                     {{"type", "Engine.MeshRenderer"}},
                     {{"type", "QM.LightmapInfo"},
                      {"fields", {{"LightmapIndex", 3}, {"LightmapOffset", {0.5, 0.5, 0.25, 0.75}}}}}}}}}}};
            WriteSource("Assets/Res/Scenes/Prefabs/Tiles/" + std::to_string(k) + ".prefab", tpl.dump());
        }
        WriteSource("Assets/Res/Materials/base.mat", R"({"shader":"Standard"})");
        WriteExtraSources();
        Pack({{"main",
               {{"version", 1},
                {"variants", {"HD"}},
                {"bundles",
                 {{{"name", "tiles.ab"}, {"assets", {"Assets/Res/Scenes/Prefabs"}}},
                  {{"name", "extra.ab"}, {"assets", {"Assets/Res/Materials"}}},
                  {{"name", "scene.ab"}, {"assets", {kScene}}}}}}},
              {"sub", {{"version", 1}}}});
        LaunchManager();
        auto op = QM::ABTools::SceneResourcesManager::LoadSceneAsync(kScene, engine::LoadSceneMode::Single);
        ASSERT_TRUE(op);
        for (int i = 0; i < 20 && !op->isDone(); ++i) StepFrames(1);
        ASSERT_TRUE(op->isDone());

        root = engine::GameObject::Create("tile_root");
        for (int k = 0; k < kN * kN; ++k) {
            auto* node = engine::GameObject::Create(std::to_string(k));
            node->transform()->SetParent(root->transform());
            node->AddComponent<QM::TileNodeInfo>()->HasChild = true;
            auto* perm = engine::GameObject::Create("p" + std::to_string(k));
            perm->transform()->SetParent(node->transform());
            auto* info = perm->AddComponent<QM::TileInfo>();
            info->IsPermanent = true;
            info->RadiusCoverNumber = 1;
        }
        mgr = root->AddComponent<QM::TileManager>();
        mgr->MinX = 0;
        mgr->MinZ = 0;
        mgr->Span = kSpan;
        mgr->MaxNumX = kN;
        mgr->MaxNumZ = kN;
        StepFrames(1);  // Start: the tile table
    }

    // Runs frames until no template load is pending (at most 30).
    void Settle() {
        for (int i = 0; i < 30; ++i) {
            bool pending = false;
            for (int k = 0; k < kN * kN && !pending; ++k) pending = mgr->IsLoading(k);
            if (!pending) return;
            StepFrames(1);
        }
    }

    // Names of the node's children in order.
    std::vector<std::string> Children(int key) const {
        std::vector<std::string> out;
        engine::Transform* t = mgr->TileNode(key)->transform();
        for (int i = 0; i < t->childCount(); ++i) out.push_back(t->GetChild(i)->gameObject()->name());
        return out;
    }

    engine::GameObject* root = nullptr;
    QM::TileManager* mgr = nullptr;
};

}  // namespace qmtest
