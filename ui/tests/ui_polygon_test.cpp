/*
 * Checks how a polygon graphic turns its point list into triangles in each draw type, and when it
 * falls back to a plain rectangle. Tests fill the list, then Rebuild marks the graphic dirty and
 * forces a canvas update, so the worker mesh can be read at once. Two tests leave that path: one
 * calls the strip and fan generators directly, the other updates without the dirty mark to see the
 * old mesh stay.
 */
#include "ui/ui_polygon.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/canvas_update_registry.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using Mode = QM::UIPolygon::TriangleType;
using qmtest::ExpectNear;

class UIPolygonTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        poly = scene.Element("poly", Vector2(40, 20))->gameObject()->AddComponent<QM::UIPolygon>();
        poly->SetColor(engine::Color(1, 0, 0, 1));
    }
    // Rebuilds the graphic now and answers its triangle count.
    int Rebuild() {
        poly->SetVerticesDirty();
        engine::ForceUpdateCanvases();
        // The mesh stores three indices per triangle.
        return static_cast<int>(poly->workerMesh().triangles.size() / 3);
    }
    void SetPoints(int n) {
        poly->ClearVertexs();
        // The points lie on a parabola, (0, 0), (1, 1), (2, 4) and so on, where no three are in
        // one line, so no triangle of three different points is flat.
        for (int i = 0; i < n; ++i)
            poly->AddVertex(Vector2(static_cast<float>(i), static_cast<float>(i * i)));
    }
    qmtest::UiScene scene;
    QM::UIPolygon* poly = nullptr;
};

struct Case {
    const char* name;
    Mode mode;
    int points;
    int triangles;  // -1: the plain rectangle (four corners, two triangles)
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class UIPolygonModes : public UIPolygonTest, public ::testing::WithParamInterface<Case> {};

TEST_P(UIPolygonModes, EachModeGivesItsTriangles) {
    const Case& c = GetParam();
    SetPoints(c.points);
    poly->SetDrawType(c.mode);
    int tris = Rebuild();
    const engine::Mesh& mesh = poly->workerMesh();
    if (c.triangles < 0) {
        EXPECT_EQ(tris, 2);
        ASSERT_EQ(mesh.vertices.size(), 4u);
        // The element is 40 by 20 around its centre, so this corner lies half of each away, at
        // (20, -10).
        ExpectNear(mesh.vertices[2], Vector3(20, -10, 0));
        return;
    }
    EXPECT_EQ(tris, c.triangles);
    // Triangles share no vertices: five triangles carry fifteen, even where corners coincide.
    ASSERT_EQ(mesh.vertices.size(), static_cast<std::size_t>(3 * c.triangles));
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        EXPECT_EQ(mesh.colors[i], engine::Color(1, 0, 0, 1));
        EXPECT_EQ(mesh.uv0[i], Vector2());
        EXPECT_EQ(mesh.vertices[i].z, 0.0f);
    }
}

// With n points, Triangles gives n / 3 rounded down (7 gives 2), strip and fan give n - 2 (5 gives
// 3), and Polygon gives one per edge of the closed outline (5 gives 5). Below two points the
// rectangle is shown. Exactly two points leave the first three modes empty, while Polygon yields
// two flat triangles, as the centre lies on the line between the points.
INSTANTIATE_TEST_SUITE_P(Cases, UIPolygonModes,
                         ::testing::Values(Case{"NoPointShowsTheRectangle", Mode::Polygon, 0, -1},
                                           Case{"OnePointShowsTheRectangle", Mode::Triangles, 1, -1},
                                           Case{"TwoPointsPolygonGivesTwoDegenerate", Mode::Polygon, 2, 2},
                                           Case{"TwoPointsTrianglesClears", Mode::Triangles, 2, 0},
                                           Case{"TwoPointsStripClears", Mode::TriangleStrip, 2, 0},
                                           Case{"TwoPointsFanClears", Mode::TriangleFan, 2, 0},
                                           Case{"SixPointsTrianglesGiveTwo", Mode::Triangles, 6, 2},
                                           Case{"SevenPointsTrianglesStillTwo", Mode::Triangles, 7, 2},
                                           Case{"FivePointsStripGivesThree", Mode::TriangleStrip, 5, 3},
                                           Case{"FivePointsFanGivesThree", Mode::TriangleFan, 5, 3},
                                           Case{"FivePointsPolygonGivesFive", Mode::Polygon, 5, 5}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST_F(UIPolygonTest, ASquareAsPolygonGivesFourTrianglesMeetingAtItsCentre) {
    // The centre is the mean of the corners: (0 + 10 + 10 + 0) / 4 = 5 on each axis.
    poly->SetVertexList({Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)});
    ASSERT_EQ(Rebuild(), 4);
    const auto& v = poly->workerMesh().vertices;
    for (int t = 0; t < 4; ++t) {
        ExpectNear(v[3 * t], Vector3(5, 5, 0));
        ExpectNear(v[3 * t + 1], Vector3(poly->vertexList[t].x, poly->vertexList[t].y, 0));
        // The remainder closes the outline: for t = 3 the next point is the first one again.
        auto next = poly->vertexList[(t + 1) % 4];
        ExpectNear(v[3 * t + 2], Vector3(next.x, next.y, 0));
    }
}

TEST_F(UIPolygonTest, StripAndFanKeepTheirVertexOrder) {
    poly->SetVertexList({Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)});
    std::vector<engine::UIVertex> strip, fan;
    poly->GenVertextListTriangleStrip(strip);
    poly->GenVertextListTriangleFan(fan);
    // Four points make two triangles and so six vertices; index 3 begins the second triangle.
    ASSERT_EQ(strip.size(), 6u);
    ASSERT_EQ(fan.size(), 6u);
    // Strip (p1, p2, p3) and fan (p0, p2, p3): the second triangles tell the two apart.
    ExpectNear(strip[3].position, Vector3(1, 0, 0));
    ExpectNear(fan[3].position, Vector3(0, 0, 0));
    ExpectNear(strip[5].position, Vector3(0, 1, 0));
    ExpectNear(fan[5].position, Vector3(0, 1, 0));
}

TEST_F(UIPolygonTest, NewPointsShowOnlyAfterTheGraphicIsMarkedDirty) {
    SetPoints(3);
    poly->SetDrawType(Mode::Triangles);
    ASSERT_EQ(Rebuild(), 1);
    // Changing the list does not mark the graphic, so the forced update keeps the three indices of
    // the old single triangle. Rebuild sets the mark, and the six points then give two.
    SetPoints(6);
    engine::ForceUpdateCanvases();
    EXPECT_EQ(poly->workerMesh().triangles.size(), 3u);
    EXPECT_EQ(Rebuild(), 2);
}

}  // namespace
