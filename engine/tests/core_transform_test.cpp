// Transforms: local and world placement, reparenting, and the rotation conventions.

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

namespace {

using qmtest::ExpectNear;

using TransformTest = qmtest::EngineTest;

// Places transforms and compares the results with vectors worked out by hand, within a small
// tolerance because rotations round. The rotation conventions come first, since the later tests
// rely on a heading of 90 degrees turning +z into +x. Parent chains are then checked from local to
// world and back, followed by reparenting in both modes and the refusal of cycles.
TEST_F(TransformTest, HeadingNinetyLooksAlongPlusX) {
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), {1, 0, 0});
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), {0, -1, 0});  // pitch down
    // z first, then x, then y
    Quaternion q = Quaternion::Euler(30, 40, 50);
    // In a quaternion product the rightmost factor acts first, so this reads z, x, y from right to
    // left.
    Quaternion manual = Quaternion::AngleAxis(40, Vector3::up()) *
                        Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(50, Vector3::forward());
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared and not its sign.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(q, manual)), 1.0f, 1e-5f);
    ExpectNear(q.eulerAngles(), {30, 40, 50}, 1e-2f);
}

TEST_F(TransformTest, WorldFromParentChain) {
    Transform* p = GameObject::Create("p")->transform();
    Transform* c = GameObject::Create("c")->transform();
    c->SetParent(p, false);
    p->SetPosition({10, 0, 0});
    p->SetRotation(Quaternion::Euler(0, 90, 0));
    p->SetLocalScale({2, 2, 2});
    c->SetLocalPosition({0, 0, 1});
    // The local point (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by (10, 0,
    // 0), which gives (12, 0, 0).
    ExpectNear(c->position(), {12, 0, 0});
    ExpectNear(c->lossyScale(), {2, 2, 2});
    ExpectNear(p->InverseTransformPoint(c->position()), {0, 0, 1});
    c->SetPosition({10, 4, 0});
    // The offset from the parent is (0, 4, 0). Turning about y leaves it alone and the scale of 2
    // halves it to (0, 2, 0).
    ExpectNear(c->localPosition(), {0, 2, 0});
    ExpectNear(c->forward(), {1, 0, 0});
}

TEST_F(TransformTest, SetParentKeepsWorldOrLocal) {
    Transform* p = GameObject::Create("p")->transform();
    p->SetPosition({5, 0, 0});
    p->SetRotation(Quaternion::Euler(0, 90, 0));
    Transform* a = GameObject::Create("a")->transform();
    a->SetPosition({1, 2, 3});
    a->SetParent(p, true);
    ExpectNear(a->position(), {1, 2, 3});
    // The world direction is kept as well as the position, so the local rotation has to cancel the
    // parent's 90 degrees.
    ExpectNear(a->forward(), {0, 0, 1});
    Transform* b = GameObject::Create("b")->transform();
    b->SetPosition({1, 2, 3});
    b->SetParent(p, false);
    ExpectNear(b->localPosition(), {1, 2, 3});
    EXPECT_EQ(p->childCount(), 2);
    EXPECT_EQ(p->GetChild(1), b);
    b->SetSiblingIndex(0);
    EXPECT_EQ(p->GetChild(0), b);
    // Without a second argument the world placement is kept, so a stays at (1, 2, 3) when it
    // leaves its parent.
    a->SetParent(nullptr);
    ExpectNear(a->position(), {1, 2, 3});
    EXPECT_EQ(p->childCount(), 1);
}

// Both the loop through a child and an object as its own parent are refused with false and a
// logged message, and the parent stays as it was.
TEST_F(TransformTest, CycleIsRefused) {
    Transform* p = GameObject::Create("p")->transform();
    Transform* c = GameObject::Create("c")->transform();
    c->SetParent(p);
    qmtest::LogCapture log;
    EXPECT_FALSE(p->SetParent(c));
    EXPECT_FALSE(p->SetParent(p));
    EXPECT_EQ(p->parent(), nullptr);
    EXPECT_TRUE(log.Contains("inside its own subtree"));
}

}  // namespace
