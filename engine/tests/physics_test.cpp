// Physics queries: shapes, masks, triggers, colliders following their transforms, all-hits order.

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/core/layers.h"
#include "engine/physics/physics.h"
#include "testing/engine_test.h"
#include "testing/fixture_level.h"
#include "testing/log_capture.h"

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::GameObject;
using engine::MeshCollider;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::RaycastHit;
using engine::SphereCollider;
using engine::Vector3;

namespace {

using qmtest::ExpectNear;

using PhysicsTest = qmtest::EngineTest;

// The position is the box's centre, so the face toward a ray along +z lies at pos.z - size.z / 2:
// a unit box at z = 5 is met at 4.5. The distances expected in the tests below follow from this.
GameObject* MakeBox(Vector3 pos, Vector3 size, int layer = 0) {
    GameObject* go = GameObject::Create("box");
    go->SetLayer(layer);
    go->transform()->SetPosition(pos);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

// Each shape at (0, 0, 5), a ray from the origin along +z: the first surface and its normal.
struct ShapeCase {
    const char* name;
    // A plain function, called inside the test body, so the object is made after the fixture has
    // set up the engine and not while the table is initialised.
    GameObject* (*make)();
    float distance;
    // Allowed error for distance and point; the capsule needs a wider one than the other shapes.
    float eps;
};

GameObject* AtFive() {
    GameObject* go = GameObject::Create("shape");
    go->transform()->SetPosition({0, 0, 5});
    return go;
}

// Expected distances are 5 minus the half depth: the box gives 5 - 1 = 4, the sphere 5 - 1.5 =
// 3.5.
const ShapeCase kShapes[] = {
    {"Box", [] { auto* g = AtFive(); g->AddComponent<BoxCollider>()->SetSize({2, 2, 2}); return g; }, 4.0f, 1e-4f},
    {"Sphere", [] { auto* g = AtFive(); g->AddComponent<SphereCollider>()->SetRadius(1.5f); return g; }, 3.5f, 1e-4f},
    // A capsule lying along z: the ray meets its cap at centre - height / 2.
    {"CapsuleAlongZ",
     [] {
         auto* g = AtFive();
         auto* c = g->AddComponent<CapsuleCollider>();
         c->SetRadius(0.5f);
         // The height includes both caps: 5 - 4 / 2 = 3. If the caps were added on top, the ray
         // would meet the shape at 2.5.
         c->SetHeight(4.0f);
         c->SetDirection(2);
         return g;
     },
     3.0f, 2e-3f},
    {"ScaledBox",
     [] {
         auto* g = AtFive();
         // The scale stretches the collider as well: 1 * 3 = 3 deep, so the face is at 5 - 1.5 =
         // 3.5. Unscaled it would be at 4.5.
         g->transform()->SetLocalScale({1, 1, 3});
         g->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
         return g;
     },
     3.5f, 1e-4f},
    {"MeshQuad",
     [] {
         auto* g = AtFive();
         // A flat quad in its own z = 0 plane, so the distance is the full 5. The winding gives a
         // cross product along +z, the way the ray travels, yet the test expects the normal (0, 0,
         // -1): the triangles must be hit from this side and report a normal that faces the ray.
         g->AddComponent<MeshCollider>()->SetMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 1, 2, 0, 2, 3});
         return g;
     },
     5.0f, 1e-4f},
    {"CentreOffset",
     [] {
         auto* g = AtFive();
         auto* b = g->AddComponent<BoxCollider>();
         // No size is set, so the case also relies on the default of 1: 5 - 2 - 0.5 = 2.5. The
         // offset moves only the collider; the transform stays at z = 5.
         b->SetCenter({0, 0, -2});
         return g;
     },
     2.5f, 1e-4f},
};

class PhysicsShapeTest : public qmtest::EngineTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(PhysicsShapeTest, RayMeetsTheNearSurface) {
    GameObject* go = GetParam().make();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f));
    EXPECT_NEAR(hit.distance, GetParam().distance, GetParam().eps);
    // The ray starts at the origin along +z, so the hit's z and its distance are the same number.
    ExpectNear(hit.point, {0, 0, GetParam().distance}, GetParam().eps);
    ExpectNear(hit.normal, {0, 0, -1}, 1e-2f);
    EXPECT_EQ(hit.transform(), go->transform());
    // Short of the surface there is nothing.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, GetParam().distance - 0.01f));
}

// The case's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, PhysicsShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, MaskSelectsLayers) {
    MakeBox({0, 0, 5}, {1, 1, 1}, 11);
    MakeBox({0, 0, 8}, {1, 1, 1}, 12);
    RaycastHit hit;
    // Only bit 12 is set, so the nearer box on layer 11 is passed through and the far one is met
    // at 8 - 0.5 = 7.5.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, 1 << 12));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 1 << 3));
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, engine::LayerMask::kBlockLayers));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    // "Ignore Raycast" is left out unless asked for.
    MakeBox({0, 0, 2}, {1, 1, 1}, engine::LayerMask::kIgnoreRaycastLayer);
    // No mask is given here, and the box at z = 2, whose face is at 1.5, must not be seen. The
    // kEverything mask below does find it.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, engine::LayerMask::kEverything));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
}

TEST_F(PhysicsTest, TriggersAreHitUnlessIgnored) {
    GameObject* trigger = MakeBox({0, 0, 3}, {1, 1, 1});
    trigger->GetComponent<BoxCollider>()->SetIsTrigger(true);
    MakeBox({0, 0, 6}, {1, 1, 1});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // By default a trigger counts as a hit: 3 - 0.5 = 2.5, in front of the solid box at 5.5.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
    // The mask -1 has every bit set, so no layer is excluded and the trigger argument alone makes
    // the difference.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, -1, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
    // Changes the answer only for queries that name no trigger interaction; the one with Collide
    // below still hits the trigger.
    Physics::SetQueriesHitTriggers(false);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, -1, QueryTriggerInteraction::Collide));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
    // Switching the flag off makes it solid for every query.
    trigger->GetComponent<BoxCollider>()->SetIsTrigger(false);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, -1, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
}

TEST_F(PhysicsTest, EngineResetMakesTriggersHitAgain) {
    Physics::SetQueriesHitTriggers(false);
    // The switch is global state of the physics queries, so a reset of the engine has to put it
    // back to its default of true.
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    EXPECT_TRUE(Physics::queriesHitTriggers());
}

TEST_F(PhysicsTest, CollidersFollowTheirTransformsWithoutNotice) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* go = MakeBox({0, 0, 5}, {1, 1, 1});
    // The parent stands at the origin without rotation or scale, so the child's position is the
    // same in local and world space.
    go->transform()->SetParent(parent->transform());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);

    // Nothing tells the physics about the move. The next query must pick it up from the transform
    // by itself.
    go->transform()->SetPosition({0, 0, 9});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 8.5f, 1e-4f);
    // A move of the parent moves the child's collider too; so does a tiny move.
    parent->transform()->SetPosition({0, 0, -2});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The child's world z is now 9 - 2 = 7, so its face is at 6.5.
    EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
    parent->transform()->SetPosition({0, 0, -2.000002f});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The move is 2e-6 and the tolerance 1e-6, so a collider left at the old 6.5 would fail. This
    // guards against a change test with a threshold that skips small moves.
    EXPECT_NEAR(hit.distance, 6.499998f, 1e-6f);
    // Turning it by 45 degrees about y puts an edge toward the ray.
    go->transform()->SetRotation(engine::Quaternion::Euler(0, 45, 0));
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Half the diagonal of a unit square is sqrt(0.5), about 0.707, so the edge is met at 7 -
    // 0.707 = 6.293.
    EXPECT_NEAR(hit.distance, 7.0f - std::sqrt(0.5f), 1e-3f);
    // A new layer is seen at the next query.
    go->SetLayer(12);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 1 << 11));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 1 << 12));
    // So is a new size.
    go->transform()->SetRotation(engine::Quaternion::identity());
    go->GetComponent<BoxCollider>()->SetSize({1, 1, 3});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The centre is still at 7 and the half depth is now 1.5.
    EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
    // And a new centre, with nothing else changed in between.
    go->GetComponent<BoxCollider>()->SetCenter({0, 0, 1});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The centre moves to 7 + 1 = 8, less 1.5 gives 6.5.
    EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
    // A collider made after the last query takes part in the next.
    MakeBox({0, 0, 2}, {1, 1, 1});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
}

TEST_F(PhysicsTest, DisabledInactiveAndDestroyedCollidersLeaveTheQueries) {
    GameObject* go = MakeBox({0, 0, 5}, {1, 1, 1});
    auto* box = go->GetComponent<BoxCollider>();
    RaycastHit hit;
    // Shows that the box can be hit at all; otherwise the misses below would prove nothing.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    box->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    // Enabled again before the object is deactivated, so that each of the two causes is tested
    // alone.
    box->SetEnabled(true);
    go->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    go->SetActive(true);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Still one after the component and then the object were switched off and on: coming back must
    // not enter the collider a second time.
    EXPECT_EQ(Physics::colliderCount(), 1);
    // The hit record was filled just before, so it refers to the collider that is destroyed here.
    engine::Object::DestroyImmediate(go);
    EXPECT_FALSE(hit.collider);  // the record's handle reads as none
    EXPECT_EQ(hit.transform(), nullptr);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(Physics::colliderCount(), 0);
}

TEST_F(PhysicsTest, LinecastStopsAtItsEnd) {
    MakeBox({0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    // The face is at 4.5: a segment ending at 4.4 falls short of it and one ending at 4.6 reaches
    // it.
    EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 4.4f}, hit));
    ASSERT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 4.6f}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    // Backwards from the far side.
    ASSERT_TRUE(Physics::Linecast({0, 0, 10}, {0, 0, 0}, hit));
    // Coming from z = 10 the far face at 5.5 is met first, so 10 - 5.5 = 4.5, and the normal
    // points along +z.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ExpectNear(hit.normal, {0, 0, 1}, 1e-3f);
    // Both ends are the same point, so there is no direction to cast in; the answer is a miss.
    EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 0}, hit));
}

TEST_F(PhysicsTest, RaycastAllGivesOneHitPerColliderNearestFirst) {
    // Created far to near, so that creation order differs from distance order.
    MakeBox({0, 0, 9}, {1, 1, 1});
    GameObject* mesh = GameObject::Create("zigzag");
    // Three parallel quads at z = 5, 5.5 and 6 in one mesh.
    std::vector<Vector3> v;
    std::vector<int> t;
    for (float z : {5.0f, 5.5f, 6.0f}) {
        // The index of this quad's first vertex, taken before its four are added: 0, 4 and 8 for
        // the three quads. Without this offset all triangles would refer to the first quad.
        int b = static_cast<int>(v.size());
        v.insert(v.end(), {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
        t.insert(t.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    ASSERT_TRUE(mesh->AddComponent<MeshCollider>()->SetMesh(v, t));
    MakeBox({0, 0, 2}, {1, 1, 1});
    auto hits = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 100.0f);
    // Three colliders give three hits, although the ray crosses five surfaces facing it: of the
    // mesh's three quads only the nearest, at 5.0, is kept.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NEAR(hits[0].distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 5.0f, 1e-4f);
    EXPECT_EQ(hits[1].transform(), mesh->transform());
    EXPECT_NEAR(hits[2].distance, 8.5f, 1e-4f);
    RaycastHit two[2];
    // The buffer holds fewer than the three hits. It must receive the nearest two, not the first
    // two found: the box at z = 9 was created first and has to be the one left out.
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {0, 0, 1}, two, 100.0f), 2);
    EXPECT_NEAR(two[1].distance, 5.0f, 1e-4f);
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, {0, 0, -1}, 100.0f).empty());
}

TEST_F(PhysicsTest, BadMeshesAreRefusedAndTheOldMeshStays) {
    qmtest::LogCapture log;
    GameObject* go = AtFive();
    auto* mc = go->AddComponent<MeshCollider>();
    // A valid triangle that the ray along z passes through. The ray at the end of the test can
    // only hit this one, which shows that the refused meshes replaced nothing.
    ASSERT_TRUE(mc->SetMesh({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {0, 1, 2}));
    // With a single vertex only index 0 is valid, so the first bad index is 1, the one the message
    // names.
    EXPECT_FALSE(mc->SetMesh({{0, 0, 0}}, {0, 1, 2}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[Engine] MeshCollider: index 1 outside 1 vertices"));
    // Here every index is in range, but two of them do not make a triangle.
    EXPECT_FALSE(mc->SetMesh({{0, 0, 0}}, {0, 0}));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.0f));
}

TEST_F(PhysicsTest, EndlessRaysReachFarColliders) {
    MakeBox({0, 0, 5000}, {1, 1, 1});
    RaycastHit hit;
    // No length is passed, so the default must reach this far.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Floats near 5000 are about 0.0005 apart, so the 1e-4 used elsewhere would be finer than the
    // numbers can express.
    EXPECT_NEAR(hit.distance, 4999.5f, 1e-2f);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}));  // no direction
}

// Callers pass long finite lengths for "as far as it goes" (ground tests under a high point, the
// dash query's fall): they reach the colliders like an endless ray does.
struct LongRayCase {
    const char* name;
    // Lengths that are finite but break arithmetic: 1e20 squared is 1e40, beyond the largest float
    // of about 3.4e38, so a query that squares the length would end up with infinity.
    float length;
};

class PhysicsLongRayTest : public PhysicsTest, public ::testing::WithParamInterface<LongRayCase> {};

TEST_P(PhysicsLongRayTest, HitsLikeAnEndlessRay) {
    GameObject* box = MakeBox({0, 0, 5}, {2, 2, 2});
    // A second box behind the first, so that RaycastAll has two hits to find and the single ray
    // must still choose the nearer.
    MakeBox({0, 0, 9}, {2, 2, 2});
    const float length = GetParam().length;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, length));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_EQ(hit.collider->gameObject(), box);
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, length).size(), 2u);
    // The collider's own ray test takes the length separately from the scene queries and has to
    // cope with the same values.
    ASSERT_TRUE(box->GetComponent<BoxCollider>()->Raycast(engine::Ray({0, 0, 0}, {0, 0, 1}), hit, length));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    // Downward from far above, as the ground tests cast.
    ASSERT_TRUE(Physics::Raycast({0, 1e4f, 5}, {0, -1, 0}, hit, length));
    // The box's top is at y = 1. Starting from 1e4, where floats are about 0.001 apart, the point
    // can only be this exact.
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PhysicsLongRayTest,
                         ::testing::Values(LongRayCase{"Million", 1e6f}, LongRayCase{"TenToTheTwenty", 1e20f},
                                           LongRayCase{"TenToTheThirty", 1e30f},
                                           LongRayCase{"LargestFloat", std::numeric_limits<float>::max()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, RaysFromAPointThatIsNotANumberMiss) {
    MakeBox({0, 0, 5}, {2, 2, 2});
    // NaN compares false with everything, so a range check that only rejects values that are too
    // large would let it through. The rays must miss and not report a hit with meaningless
    // numbers.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(Physics::RaycastAll({0, std::numeric_limits<float>::infinity(), 0}, {0, 0, 1}).empty());
    // Here the starting point is fine and the direction alone is bad.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, nan}));
}

TEST_F(PhysicsTest, FixtureLevelGroundAndWalls) {
    ASSERT_NE(qmtest::FixtureLevel::Load(), nullptr);
    const int block = engine::LayerMask::kBlockLayers;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, Vector3::down(), hit, 10.0f, block, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({-10, 5, 10}, Vector3::down(), hit, 10.0f, block, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.point.y, qmtest::FixtureLevel::kLedgeTop, 1e-4f);
    // Over the pool the water trigger is passed through to the bottom.
    ASSERT_TRUE(Physics::Raycast({-16, 5, -16}, Vector3::down(), hit, 20.0f, -1, QueryTriggerInteraction::Ignore));
    // Every layer is in the mask, so the water is skipped by the Ignore argument alone. The same
    // ray with Collide below stops at the water's surface at y = 0.
    EXPECT_NEAR(hit.point.y, qmtest::FixtureLevel::kPoolBottom, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({-16, 5, -16}, Vector3::down(), hit, 20.0f, -1, QueryTriggerInteraction::Collide));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, Vector3::right(), hit, 20.0f, block));
    // The wall's near face, the same x = 4.5 that the navigation tests measure their distance
    // from.
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-4f);
    EXPECT_EQ(hit.transform()->gameObject()->name(), "Wall");
}

}  // namespace
