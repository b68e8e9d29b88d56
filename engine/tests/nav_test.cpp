// Navigation over the fixture level: paths and their status, area masks, links, mesh ray casts,
// nearest points and the agent.

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "testing/engine_test.h"
#include "testing/fixture_level.h"
#include "testing/log_capture.h"

using engine::GameObject;
using engine::NavMesh;
using engine::NavMeshAgent;
using engine::NavMeshHit;
using engine::NavMeshPath;
using engine::NavMeshPathStatus;
using engine::Vector3;

namespace {

// Leaves y out of the comparison. Queries pass a y near the ground while the mesh answers with its
// own height, so only the horizontal error is held to 1e-3; height is checked separately with a
// wider tolerance.
float Flat(const Vector3& a, const Vector3& b) {
    return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z});
}

// Sums the segments between neighbouring corners. Starting at i = 1 keeps i - 1 in range, and a
// path with no corner or one corner gives 0.
float PathLength(const NavMeshPath& p) {
    float l = 0;
    for (size_t i = 1; i < p.corners().size(); ++i) l += Vector3::Distance(p.corners()[i - 1], p.corners()[i]);
    return l;
}

// An area mask has one bit per area index, so masks are joined with | and area 0 is bit 0, not an
// empty mask.
constexpr int kArea0 = 1 << 0;
constexpr int kRoad = 1 << qmtest::FixtureLevel::kRoadArea;
constexpr int kJump = 1 << qmtest::FixtureLevel::kJumpArea;

// Each test gets a freshly loaded level. The ASSERT in SetUp matters: when it fails, gtest skips
// the test body, so no query runs against a level that is not there.
class NavTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_NE(qmtest::FixtureLevel::Load(), nullptr);
    }
};

TEST_F(NavTest, OpenGroundGivesAStraightCompletePath) {
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, -5}, {-8, 0, 5}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
    // Start and goal only: on open ground no extra corner may be left where the path merely passes
    // from one polygon to the next.
    ASSERT_EQ(path.corners().size(), 2u);
    EXPECT_LT(Flat(path.corners().front(), {-8, 0, -5}), 1e-3f);
    EXPECT_LT(Flat(path.corners().back(), {-8, 0, 5}), 1e-3f);
    EXPECT_NEAR(path.corners().back().y, 0.0f, 0.15f);
}

TEST_F(NavTest, PathsGoAroundTheWall) {
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({3, 0, 0}, {7, 0, 0}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
    // A bend needs at least one corner between the two ends. For the length below: from (3, 0) to
    // the wall's end near (4.5, 6) is about 6.2, then 1 across and 6.2 back, about 13.4 in all.
    EXPECT_GE(path.corners().size(), 3u);
    // Round one end of the 12-unit wall: well over the 4 units straight across.
    EXPECT_GT(PathLength(path), 12.0f);
    // The forbidden box is 0.1 wider in x than the wall's faces at 4.5 and 5.5. Only the corners
    // are tested, not the segments between them; the length check above covers a path that cuts
    // straight through.
    for (const Vector3& c : path.corners())
        EXPECT_FALSE(c.x > 4.4f && c.x < 5.6f && c.z > -6.0f && c.z < 6.0f) << c;
}

TEST_F(NavTest, StairsUnderTheStepHeightAreWalkedTheLedgeIsNot) {
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({13, 0, -18}, {13, 1.2f, -10}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
    EXPECT_NEAR(path.corners().back().y, qmtest::FixtureLevel::kLandingTop, 0.2f);
    // The same path object is used again, so the second call must replace status and corners. It
    // returns true although the goal is not reached: the result says that there is some path, and
    // only the status tells a partial one from a complete one.
    ASSERT_TRUE(NavMesh::CalculatePath({-10, 0, 3}, {-10, 2, 10}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathPartial);
    // The partial path ends on the ground below the ledge, not at the goal's height of 2.
    EXPECT_LT(path.corners().back().y, 0.5f);
}

TEST_F(NavTest, LinkAcrossTheGapCountsOnlyWithItsArea) {
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({0, 0, 10}, {0, 0, 21}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
    bool crossed = false;
    // Looks for one segment that spans the whole gap, from before z = 15 to beyond z = 18. Corners
    // at z = 14 and 19 in a row would count; a corner inside the gap would split the segment and
    // leave crossed false.
    for (size_t i = 1; i < path.corners().size(); ++i)
        crossed |= path.corners()[i - 1].z < 15.0f && path.corners()[i].z > 18.0f;
    EXPECT_TRUE(crossed);
    // Without the jump area the island is out of reach: the path ends at the gap.
    ASSERT_TRUE(NavMesh::CalculatePath({0, 0, 10}, {0, 0, 21}, kArea0 | kRoad, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathPartial);
    EXPECT_LT(path.corners().back().z, 15.0f);
    EXPECT_TRUE(NavMesh::CalculatePath({0, 0, 10}, {0, 0, 21}, kArea0 | kRoad | kJump, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavTest, AreaMasksChooseTheGround) {
    NavMeshPath path;
    // Along the road on road only.
    ASSERT_TRUE(NavMesh::CalculatePath({0, 0, -15}, {0, 0, 10}, kRoad, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
    // A goal off the road is not on the mask's ground at all.
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, -15}, {-8, 0, -15}, kRoad, path));
    // The path still held the complete result from above. A failed call must clear it, or a caller
    // that ignores the return value would follow the old corners.
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners().empty());
    // Area 0 only: starting on the road fails.
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, -15}, {-8, 0, -15}, kArea0, path));
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({0, 0.5f, -15}, hit, 1.0f, NavMesh::AllAreas));
    // The hit reports the area as a mask bit, not as an index, so it compares directly with kRoad
    // and could be passed on as an area mask.
    EXPECT_EQ(hit.mask, kRoad);
    ASSERT_TRUE(NavMesh::SamplePosition({-8, 0.5f, -15}, hit, 1.0f, NavMesh::AllAreas));
    EXPECT_EQ(hit.mask, kArea0);
}

TEST_F(NavTest, MeshRayStopsAtTheWallAndRunsFreeElsewhere) {
    NavMeshHit hit;
    // True means that the ray was stopped before its end, false that the way is free.
    EXPECT_TRUE(NavMesh::Raycast({0, 0, 0}, {10, 0, 0}, hit, NavMesh::AllAreas));
    EXPECT_TRUE(hit.hit);
    EXPECT_LT(hit.position.x, 4.5f);
    EXPECT_GT(hit.position.x, 3.5f);  // eroded by the agent radius
    EXPECT_NEAR(hit.position.z, 0.0f, 1e-3f);
    // The ray starts at the origin and runs along +x, so the distance travelled equals the x of
    // the stopping point.
    EXPECT_NEAR(hit.distance, hit.position.x, 1e-3f);

    EXPECT_FALSE(NavMesh::Raycast({-8, 0, -5}, {-8, 0, 5}, hit, NavMesh::AllAreas));
    EXPECT_FALSE(hit.hit);
    // A free ray fills in the hit as well: its position is the end point asked for.
    EXPECT_LT(Flat(hit.position, {-8, 0, 5}), 1e-3f);
    // Up the stairs the end point takes the landing's height.
    EXPECT_FALSE(NavMesh::Raycast({13, 0, -18}, {13, 1.2f, -10}, hit, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.y, qmtest::FixtureLevel::kLandingTop, 0.2f);
    // An area left out of the mask stops the ray at its border.
    EXPECT_TRUE(NavMesh::Raycast({-8, 0, -15}, {8, 0, -15}, hit, kArea0));
    // The ray starts on area 0 at x = -8 and would cross the road round x = 0. It has to stop at
    // the road's near edge, although the mesh goes on there.
    EXPECT_LT(hit.position.x, -1.9f);
    // Off the mesh the ray cannot start.
    EXPECT_TRUE(NavMesh::Raycast({0, 10, 0}, {0, 10, 5}, hit, NavMesh::AllAreas));
    // A ray that cannot start counts as stopped, with the starting point handed back unchanged,
    // height included.
    EXPECT_EQ(hit.position, Vector3(0, 10, 0));
}

TEST_F(NavTest, SamplePositionWithinItsDistance) {
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({-8, 1, 0}, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.15f);
    // The point is 1 above the ground, so the distance found is about 1. The tolerance of 0.15
    // leaves room for the mesh lying slightly off the collider's surface.
    EXPECT_NEAR(hit.distance, 1.0f, 0.15f);
    // The ground is 10 below and the reach is only 2. The hit record is the one filled by the
    // success above, so its flag must be cleared.
    EXPECT_FALSE(NavMesh::SamplePosition({-8, 10, 0}, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_FALSE(hit.hit);
    // From y = 3 the ledge is within the reach of 2 while the ground at y = 0 is not, so only the
    // upper surface can answer.
    ASSERT_TRUE(NavMesh::SamplePosition({-10, 3, 10}, hit, 2.0f, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.y, qmtest::FixtureLevel::kLedgeTop, 0.15f);
    // Inside the wall: the nearest ground beside it, within reach.
    ASSERT_TRUE(NavMesh::SamplePosition({5, 0, 0}, hit, 2.0f, NavMesh::AllAreas));
    // x = 5 is the middle of the wall, equally far from both sides, so the test accepts ground on
    // either one.
    EXPECT_TRUE(hit.position.x < 4.5f || hit.position.x > 5.5f);
}

TEST_F(NavTest, ClearedMeshAnswersNothing) {
    // Clearing counts as a change of mesh: a version number remembered from before must no longer
    // match.
    int version = NavMesh::meshVersion();
    NavMesh::Clear();
    EXPECT_NE(NavMesh::meshVersion(), version);
    NavMeshPath path;
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::CalculatePath({-8, 0, -5}, {-8, 0, 5}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathInvalid);
    EXPECT_FALSE(NavMesh::SamplePosition({-8, 0, -5}, hit, 2.0f, NavMesh::AllAreas));
    // Without a mesh the ray reports itself stopped, as it does when it starts off the mesh, so a
    // caller that takes false for a free way does not get one here.
    EXPECT_TRUE(NavMesh::Raycast({-8, 0, -5}, {-8, 0, 5}, hit, NavMesh::AllAreas));
}

TEST_F(NavTest, BadSourcesLeaveTheCurrentMesh) {
    qmtest::LogCapture log;
    int polys = NavMesh::polygonCount();
    engine::NavMeshBuildSource src;
    src.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    // Three vertices allow the indices 0 to 2, so 3 is just out of range.
    src.triangles = {0, 1, 3};
    EXPECT_FALSE(NavMesh::Build(std::span(&src, 1), {}));
    // The indices are made valid again so that the second build can fail for its area alone; 16 is
    // the first value past the allowed 0..15.
    src.triangles = {0, 1, 2};
    src.area = 16;
    EXPECT_FALSE(NavMesh::Build(std::span(&src, 1), {}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[Engine] navigation mesh not built: area 16 outside 0..15"));
    // Both refused builds must leave the loaded level's mesh in place, with the polygon count
    // taken before them.
    EXPECT_EQ(NavMesh::polygonCount(), polys);
    EXPECT_TRUE(NavMesh::hasMesh());
}

TEST_F(NavTest, AgentWarpsOntoTheMeshAndQueriesFromThere) {
    GameObject* go = GameObject::Create("agent");
    go->transform()->SetPosition({-8, 0.8f, -5});
    auto* agent = go->AddComponent<NavMeshAgent>();
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_EQ(go->transform()->position(), Vector3(-8, 0.8f, -5));  // enabling moves nothing

    ASSERT_TRUE(agent->Warp({-8, 0.5f, -4}));
    EXPECT_NEAR(go->transform()->position().y, 0.0f, 0.15f);  // placed on the mesh
    NavMeshPath path;
    ASSERT_TRUE(agent->CalculatePath({-8, 0, 5}, path));
    // The agent's queries take no start point. The path begins at z = -4, where Warp put it, and
    // not at -5, where it was created.
    EXPECT_LT(Flat(path.corners().front(), {-8, 0, -4}), 1e-3f);
    NavMeshHit hit;
    EXPECT_FALSE(agent->Raycast({-8, 0, 5}, hit));
    // The agent's own mask applies to its queries. It stands on area 0, so with road only there is
    // no ground to start from.
    agent->SetAreaMask(kRoad);
    EXPECT_FALSE(agent->CalculatePath({-8, 0, 5}, path));

    go->transform()->SetPosition({0, 30, 0});
    // The nearest mesh is far below y = 30, so the warp fails, the agent counts as off the mesh
    // and the object keeps its position.
    EXPECT_FALSE(agent->Warp({0, 30, 0}));
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_EQ(go->transform()->position(), Vector3(0, 30, 0));
    EXPECT_FALSE(agent->CalculatePath({-8, 0, 5}, path));
    EXPECT_TRUE(agent->Raycast({-8, 0, 5}, hit));

    // The mask is still road only, yet the warp onto area 0 ground is expected to succeed.
    ASSERT_TRUE(agent->Warp({-8, 0, -4}));
    NavMesh::Clear();
    // Being on the mesh is not remembered from the warp: once the mesh is cleared the answer
    // changes without the agent moving.
    EXPECT_FALSE(agent->isOnNavMesh());
}

}  // namespace

// A level from a template carries its mesh: it is built when the level's objects start, from
// the colliders of every level loaded; ground on no collider layer of the mask gives no mesh.
using NavMeshDataTest = qmtest::EngineTest;

TEST_F(NavMeshDataTest, ALevelTemplateBuildsTheMeshWhenItStarts) {
    // The template names its components by string, so both sets of types are registered before
    // Instantiate reads it.
    engine::RegisterPhysicsComponents();
    engine::RegisterNavComponents();
    NavMesh::Clear();
    // The ground box is 1 high and centred at y = -0.5, so its top lies at y = 0, where the sample
    // below looks for it.
    auto* level = engine::Instantiate(nlohmann::json::parse(R"({"name": "L", "children": [
        {"name": "Ground", "layer": 11, "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "fields": {"size": [10, 1, 10]}}]}],
        "components": [{"type": "NavMeshData"}]})"));
    ASSERT_NE(level, nullptr);
    EXPECT_FALSE(NavMesh::hasMesh()) << "nothing is built before the level starts";
    StepFrames(1);
    EXPECT_TRUE(NavMesh::hasMesh());
    EXPECT_TRUE(level->GetComponent<engine::NavMeshData>()->built());
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition({2, 0, 2}, hit, 1.0f, NavMesh::AllAreas));

    // Without this the first level's mesh would still be there, and hasMesh() below would say
    // nothing about the second level.
    NavMesh::Clear();
    qmtest::LogCapture log;
    // A layerMask of 2 has only bit 1 set, so it selects layer 1. The first level's ground is
    // still loaded, but on layer 11, whose bit is 2048, so no collider is left to build from.
    auto* off = engine::Instantiate(nlohmann::json::parse(R"({"name": "Off", "components": [
        {"type": "NavMeshData", "fields": {"layerMask": 2}}]})"));
    StepFrames(1);
    EXPECT_FALSE(off->GetComponent<engine::NavMeshData>()->built());
    EXPECT_FALSE(NavMesh::hasMesh());
    EXPECT_TRUE(log.Contains("gave no walkable ground"));
}
