// The interface graphics and model components as the scripts see them: the golden surface, a
// boot script that paints on a drawing board and hears its points, shapes a polygon, and waits
// for a panel backdrop's frame.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/render_texture.h"
#include "script/bindings/tests/surface_fixture.h"
#include "testing/ui_scene.h"
#include "ui/drawing_board.h"
#include "ui/ui_mask_gauss.h"
#include "ui/ui_material_producer.h"
#include "ui/ui_polygon.h"

namespace {

using engine::GameObject;
using engine::Vector2;

// The area's classes in the order of the own list.
const std::vector<std::string> kStoryUiClasses = {
    "QM.UIPlayAudio",
    "QM.UICamera",
    "QM.UIMaterialProducer",
    "QM.DrawingBoard",
    "QM.DrawingBoard.DrawPointEvent",
    "QM.UIPolygon",
    "QM.UIMaskGauss",
};

class StoryUiSurface : public qmtest::SurfaceBoot {};

TEST_F(StoryUiSurface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("story_ui_surface.txt", kStoryUiClasses);
}

TEST_F(StoryUiSurface, ScriptsPaintShapeAndWaitForTheBackdrop) {
    qmtest::UiScene scene = qmtest::UiScene::Create();
    auto* boardObj = scene.Element("board", Vector2(64, 32))->gameObject();
    boardObj->AddComponent<engine::RawImage>();
    auto* board = boardObj->AddComponent<QM::DrawingBoard>();
    auto* poly = scene.Element("poly", Vector2(10, 10))->gameObject()->AddComponent<QM::UIPolygon>();
    auto* camObj = GameObject::Create("MainCamera");
    auto* camera = camObj->AddComponent<engine::Camera>();
    camObj->AddComponent<QM::RapidBlurEffect>();
    auto* panel = scene.Element("panel", Vector2(64, 64))->gameObject();
    scene.Element("img", Vector2(64, 64), Vector2(), panel)->gameObject()->AddComponent<engine::RawImage>();
    auto* mask = panel->AddComponent<QM::UIMaskGauss>();
    Give("mask", mask);
    auto* producer = GameObject::Create("model")->AddComponent<QM::UIMaterialProducer>();
    Give("producer", producer);
    Give("board", board);
    Give("poly", poly);
    ASSERT_TRUE(Boot(R"(
        points = {}
        shown = 0
        function main()
            board.onDrawPoint:AddListener(function(p) points[#points + 1] = p.x .. "," .. p.y end)
            producer:SetIsNpc(false)
            board.paintSize = 2
            board:AddPoint({x = 5, y = 6, z = 0})
            board:AddPoint({x = 10, y = 6, z = 0}, false)
            board:AddPoint({x = 20, y = 6, z = 0}, {x = 10, y = 6, z = 0}, false)
            picture = board:GetImageData()
            board:Clean()
            loaded = board:SetImageData(picture)
            refused = board:SetImageData("AAAA")
            same = board:GetImageData() == picture
            poly:AddVertex({x = 0, y = 0}); poly:AddVertex({x = 4, y = 0}); poly:AddVertex({x = 0, y = 4})
            poly.drawType = 1
            mask.CameraName = "MainCamera"
            mask.OnEnableGauss = function() shown = shown + 1 end
        end
    )"));
    EXPECT_EQ(poly->vertexList.size(), 3u);
    EXPECT_EQ(poly->drawType, QM::UIPolygon::TriangleType::Triangles);
    EXPECT_TRUE(Bool("loaded"));
    EXPECT_FALSE(Bool("refused"));
    EXPECT_TRUE(Bool("same"));
    ASSERT_TRUE(Run("n = #points; first, second = points[1], points[2]"));
    EXPECT_EQ(Integer("n"), 2);
    EXPECT_EQ(String("first"), "10.0,6.0");
    EXPECT_EQ(String("second"), "20.0,6.0");
    EXPECT_EQ(board->paintSize(), 2);
    EXPECT_FALSE(producer->isNpc);

    // The vertex generators fill a list of interface vertices: a script hands a table (or nil) and
    // walks the filled list it gets back; anything else is refused with the parameter named.
    ASSERT_TRUE(Run(R"(
        generated, firstX = 0, nil
        for v in Tovel.iter(poly:GenVertextListTriangles({})) do
            generated = generated + 1
            firstX = firstX or v.position.x
        end
        fromNil = 0
        for _ in Tovel.iter(poly:GenVertextListTriangles(nil)) do fromNil = fromNil + 1 end
        genOk, genErr = pcall(function() poly:GenVertextListTriangles(5) end)
        genErr = tostring(genErr)
    )"));
    EXPECT_EQ(Integer("generated"), 3);
    EXPECT_EQ(Integer("fromNil"), 3);
    EXPECT_EQ(Type("firstX"), "number");
    EXPECT_FALSE(Bool("genOk"));
    EXPECT_NE(String("genErr").find("arg 2 is not type of"), std::string::npos) << String("genErr");
    StepFrames(1);  // the backdrop starts and listens
    engine::RenderCamera(*camera);
    ASSERT_TRUE(Run("n = shown"));
    EXPECT_EQ(Integer("n"), 1);
}

// Strokes of other players are replayed by the scripts: coordinates that are not numbers paint and
// raise nothing, and any radius paints the board without walking past it.
TEST_F(StoryUiSurface, ScriptsReplayingBadStrokesPaintOnlyTheBoard) {
    qmtest::UiScene scene = qmtest::UiScene::Create();
    auto* boardObj = scene.Element("board", Vector2(64, 32))->gameObject();
    boardObj->AddComponent<engine::RawImage>();
    auto* board = boardObj->AddComponent<QM::DrawingBoard>();
    Give("board", board);
    ASSERT_TRUE(Boot(R"(
        heard = 0
        function main()
            board.onDrawPoint:AddListener(function() heard = heard + 1 end)
            board:Clean()
            blank = board:GetImageData()
            board:AddPoint({x = 0/0, y = 6, z = 0}, false)
            board:AddPoint({x = 5, y = math.huge, z = 0}, {x = 1, y = 1, z = 0}, false)
            board:AddPoint({x = 5, y = 6, z = 0}, {x = -math.huge, y = 1, z = 0}, false)
            untouched = board:GetImageData() == blank
            board.paintSize = 2147483647
            board:AddPoint({x = -1e9, y = 6, z = 0}, false)
        end
    )"));
    EXPECT_TRUE(Bool("untouched"));
    EXPECT_EQ(Integer("heard"), 1);
    const auto* t = board->paintTexture.get();
    for (int y = 0; y < t->height(); ++y)
        for (int x = 0; x < t->width(); ++x) ASSERT_EQ(t->GetPixel(x, y), engine::Color(0, 1, 0, 1)) << x << "," << y;
}

}  // namespace
