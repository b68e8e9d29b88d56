// The tile streaming, tile material, resolution, shader-detail, image-effect and scene-effect
// classes as the scripts see them: the golden surface, and a boot script that follows the tile
// centre, walks the shown tile objects and turns the resolution and shader detail down.

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "script/bindings/tests/surface_fixture.h"
#include "world/dynamic_resolution.h"
#include "world/image_effects.h"
#include "world/tile_manager.h"

namespace {

// The area's classes in the order of the own list.
const std::vector<std::string> kTileClasses = {
    "QM.MaterialQueueSetter", "QM.RadiasBlurEffects", "QM.ShaderLODController", "QM.DynamicResolutionBehaviour",
    "QM.TileInfo",            "QM.TileManager",       "QM.TileMaterialManager", "QM.TileNodeInfo",
    "QM.BillBoard",           "QM.ScaleTrajectory",
};

class TileSurface : public qmtest::SurfaceBoot {};

TEST_F(TileSurface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("tiles_surface.txt", kTileClasses);
}

// The host builds the scene and hands three components to Lua as globals, Boot runs the script's
// main, and the checks then read the globals main left behind as well as the host objects
// themselves.
TEST_F(TileSurface, BootScriptFollowsTheCentreAndWalksTheTiles) {
    // Starting from a known height of 1080 makes the 480 checked further down a real reduction and
    // not the size the screen already had.
    engine::Screen::SetResolution(1920, 1080);
    auto* root = engine::GameObject::Create("tile_root");
    for (int k = 0; k < 9; ++k) {  // 3 x 3 tiles of span 10, one permanent object each
        auto* node = engine::GameObject::Create(std::to_string(k));
        node->transform()->SetParent(root->transform());
        node->AddComponent<QM::TileNodeInfo>();
        auto* obj = engine::GameObject::Create("o" + std::to_string(k));
        obj->transform()->SetParent(node->transform());
        obj->AddComponent<QM::TileInfo>()->IsPermanent = true;
    }
    // The manager joins the root after the nine nodes are in place, and its span and counts are
    // set before the first frame step, so whatever it does on that step sees the full grid.
    auto* mgr = root->AddComponent<QM::TileManager>();
    mgr->Span = 10;
    mgr->MaxNumX = 3;
    mgr->MaxNumZ = 3;
    auto* lod = root->AddComponent<QM::ShaderLODController>();
    auto* dr = root->AddComponent<QM::DynamicResolutionBehaviour>();
    auto* cam = engine::GameObject::Create("scene_camera")->AddComponent<engine::Camera>();
    dr->cameraList = {engine::Ref<engine::Camera>(cam)};
    StepFrames(1);
    Give("tiles", mgr);
    Give("lod", lod);
    Give("dr", dr);
    ASSERT_TRUE(Boot(R"(
        centres = {}
        function main()
            tiles.VisibleSize = 4
            size = tiles.VisibleSize
            tiles.onCenterPointChange = function(x, z) centres[#centres + 1] = x .. "," .. z end
            ok, x, z = tiles:PositionToIndex({x = 25, y = 0, z = 5}, 0, 0)
            tiles:ResetCenterPosition({x = 25, y = 0, z = 5}, false)
            far = 0
            tiles:ForeachPermanentGameObject(function(idx, lv, go, info)
                if lv > far then far = lv end
                info.MaterialLv = lv
            end)
            lod:SetGlobalLODLevel(3)
            level = lod.TileShaderLevel
            dr.Level = 10
        end
    )"));
    // The script wrote 4 but reads back 3: the property adjusts what it is given, so a caller has
    // to read it again to learn the size in force.
    EXPECT_EQ(Integer("size"), 3);
    EXPECT_TRUE(Bool("ok"));
    // With a span of 10, x = 25 lies 2.5 tiles along and falls in tile 2, while z = 5 lies half a
    // tile along and falls in tile 0.
    EXPECT_EQ(Integer("x"), 2);
    EXPECT_EQ(Integer("z"), 0);
    ASSERT_TRUE(Run("first = centres[1]"));
    // The joined text also shows that the callback gets integers, since Lua would write floats as
    // "2.0,0.0".
    EXPECT_EQ(String("first"), "2,0");
    EXPECT_EQ(Integer("far"), 2);
    // Counted along x first, tile 6 is x 0, z 2, two tiles from the centre 2,0 on both axes. The
    // level the script wrote through its wrapper is read here from the host component.
    EXPECT_EQ(mgr->TileNode(6)->transform()->GetChild(0)->gameObject()->GetComponent<QM::TileInfo>()->MaterialLv(), 2);
    EXPECT_EQ(Integer("level"), 3);
    // Another frame runs so that work the components leave to their frame update is done before
    // the shader limit and the resolution are read.
    StepFrames(1);
    EXPECT_EQ(engine::Shader::globalMaximumLOD(), 100);
    int w = 0, h = 0;
    QM::DynamicResolution::Instance().GetLevelResolution(w, h);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(Run(R"(
        okNew = pcall(function() return QM.TileManager() end)
        cameras = {}
        for c in Tovel.iter(dr.cameraList) do cameras[#cameras + 1] = c.gameObject.name end
        local rt = dr.renderTexture
        hasTexture = rt ~= nil
        dr.renderTexture = rt
        dr.cameraList = dr.cameraList
    )"));
    EXPECT_FALSE(Bool("okNew")) << "components are not made by scripts";
    ASSERT_TRUE(Run("firstCamera, cameraCount = cameras[1], #cameras"));
    EXPECT_EQ(Integer("cameraCount"), 1);
    EXPECT_EQ(String("firstCamera"), "scene_camera");
    EXPECT_TRUE(Bool("hasTexture")) << "the resolution level renders the listed camera into a texture";
    EXPECT_EQ(cam->targetTexture, dr->renderTexture) << "a texture handed back is the same texture";
    // The size is asserted, not just expected, because the next line indexes the first element.
    ASSERT_EQ(dr->cameraList.size(), 1u);
    EXPECT_EQ(dr->cameraList[0].get(), cam);
}

}  // namespace
