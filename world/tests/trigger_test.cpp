/*
 * Steps an engine world frame by frame and checks when areas notice the main player. The shape
 * cases ask a receiver directly whether a point is inside, with no manager involved. The poll
 * cases register areas with a manager, move the player between frames and compare a shared log, so
 * both the order and the number of notices count. A frame lasts 1/30 s and the manager first
 * pauses 0.2 s between polls, so seven frames reach the next poll and five do not. The last cases
 * cover objects the manager refuses.
 */
#include "world/trigger.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/physics/physics.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using QM::TriggerManager;
using QM::TriggerReceiver;
using QM::TriggerType;

struct ShapeCase {
    const char* name;
    const char* type;  // as the level data names it
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    Vector3 center;
    Vector3 size;  // box size; sphere radius in x; capsule radius in x, height in y
    // Matters in the box rows: false tests the world bounds of the turned box, true tests in the
    // box's own space.
    bool isRotate;
    Vector3 point;
    bool inside;
};

class TriggerShapeTest : public qmtest::EngineTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(TriggerShapeTest, PointAgainstShape) {
    const ShapeCase& c = GetParam();
    auto* go = GameObject::Create("area");
    go->transform()->SetPosition(c.position);
    go->transform()->SetRotation(c.rotation);
    go->transform()->SetLocalScale(c.scale);
    auto* receiver = go->AddComponent<TriggerReceiver>();
    receiver->IsRotate = c.isRotate;
    receiver->CreateCollider(c.type, c.center, c.size);
    EXPECT_EQ(receiver->Contains(c.point), c.inside);
}

const Quaternion kNone = Quaternion::identity();
const Vector3 kOne = Vector3::one();
const Vector3 kZero = Vector3::zero();

// Limits differ by shape: a point at distance 1 from a sphere of radius 1 is outside, while points
// on a capsule's or a box's surface are inside. A sphere's centre offset ignores rotation:
// position (10,0,0) with centre (0,0,2) gives (10,0,2), 0.5 from the tested point. The rounded cap
// has its centre at 2/2 - 0.5 = 0.5, so (0.5, 0.8, 0) is about 0.58 away and outside. A box turned
// by 45 degrees has world bounds of half width 1.41, which hold (0.9, 0, 0.9); in its own space
// that point is 1.27 along one axis, past 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerShapeTest,
    ::testing::Values(
        ShapeCase{"SphereSurfaceIsOutside", "Sphere", kZero, kNone, kOne, kZero, {1, 0, 0}, false, {1, 0, 0}, false},
        ShapeCase{"SphereJustInside", "Sphere", kZero, kNone, kOne, kZero, {1, 0, 0}, false, {0.999f, 0, 0}, true},
        ShapeCase{"SphereCentreIsNotRotated", "Sphere", {10, 0, 0}, Quaternion::Euler(0, 90, 0), kOne, {0, 0, 2},
                  {1, 0, 0}, false, {10, 0, 2.5f}, true},
        // Capsule radius 0.5, height 2 (caps included), along local y.
        ShapeCase{"CapsuleAxisEndIsInside", "Capsule", kZero, kNone, kOne, kZero, {0.5f, 2, 0}, false, {0, 1, 0}, true},
        ShapeCase{"CapsuleBelowAxisEndIsInside", "Capsule", kZero, kNone, kOne, kZero, {0.5f, 2, 0}, false,
                  {0, -1, 0}, true},
        ShapeCase{"CapsuleBeyondHalfHeightIsOutside", "Capsule", kZero, kNone, kOne, kZero, {0.5f, 2, 0}, false,
                  {0, 1.01f, 0}, false},
        ShapeCase{"CapsuleFullHeightAboveCentreIsOutside", "Capsule", kZero, kNone, kOne, kZero, {0.5f, 2, 0}, false,
                  {0, 1.9f, 0}, false},
        ShapeCase{"CapsuleRadiusIsInside", "Capsule", kZero, kNone, kOne, kZero, {0.5f, 2, 0}, false, {0.5f, 0, 0},
                  true},
        ShapeCase{"CapsuleCapIsRounded", "Capsule", kZero, kNone, kOne, kZero, {0.5f, 2, 0}, false, {0.5f, 0.8f, 0},
                  false},
        ShapeCase{"CapsuleHeightIsScaled", "Capsule", kZero, kNone, {1, 2, 1}, kZero, {0.5f, 2, 0}, false,
                  {0, 2, 0}, true},
        ShapeCase{"CapsuleScaledLimit", "Capsule", kZero, kNone, {1, 2, 1}, kZero, {0.5f, 2, 0}, false,
                  {0, 2.1f, 0}, false},
        ShapeCase{"CapsuleFollowsItsRotation", "Capsule", kZero, Quaternion::Euler(0, 0, 90), kOne, kZero,
                  {0.5f, 2, 0}, false, {0.99f, 0, 0}, true},
        ShapeCase{"CapsuleRotatedLeavesTheOldAxis", "Capsule", kZero, Quaternion::Euler(0, 0, 90), kOne, kZero,
                  {0.5f, 2, 0}, false, {0, 0.9f, 0}, false},
        ShapeCase{"CapsuleCentreIsRotated", "Capsule", kZero, Quaternion::Euler(90, 0, 0), kOne, {0, 1, 0},
                  {0.5f, 2, 0}, false, {0, 0, 1.9f}, true},
        ShapeCase{"CapsuleUnrotatedCentreIsOutside", "Capsule", kZero, Quaternion::Euler(90, 0, 0), kOne, {0, 1, 0},
                  {0.5f, 2, 0}, false, {0, 1, 0}, false},
        ShapeCase{"BoxFaceIsInside", "Box", kZero, kNone, kOne, kZero, {2, 2, 2}, false, {1, 0, 0}, true},
        ShapeCase{"BoxOutside", "Box", kZero, kNone, kOne, {0, 0, 1}, {2, 2, 2}, false, {0, 0, -0.1f}, false},
        ShapeCase{"BoxWorldBoundsOfATurnedBox", "Box", kZero, Quaternion::Euler(0, 45, 0), kOne, kZero, {2, 2, 2},
                  false, {0.9f, 0, 0.9f}, true},
        ShapeCase{"BoxOwnSpaceLeavesTheCornerOut", "Box", kZero, Quaternion::Euler(0, 45, 0), kOne, kZero, {2, 2, 2},
                  true, {0.9f, 0, 0.9f}, false},
        ShapeCase{"BoxOwnSpaceFaceIsInside", "Box", kZero, Quaternion(0, 1, 0, 0), {2, 2, 2}, kZero, {2, 2, 2}, true,
                  {2, 0, 0}, true},
        ShapeCase{"BoxOwnSpaceIsScaled", "Box", kZero, Quaternion(0, 1, 0, 0), {2, 2, 2}, kZero, {2, 2, 2}, true,
                  {2.1f, 0, 0}, false},
        ShapeCase{"BoxOwnSpaceCentreOffset", "Box", {5, 0, 0}, kNone, kOne, {1, 0, 0}, {2, 2, 2}, true, {7, 1, 1},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// Matching is case sensitive and an unmatched text such as "box" gives no error: it comes out as
// Capsule.
TEST(TriggerTypeTest, TextsAreExact) {
    EXPECT_EQ(QM::TriggerTypeFromText("Box"), TriggerType::Box);
    EXPECT_EQ(QM::TriggerTypeFromText("Sphere"), TriggerType::Sphere);
    EXPECT_EQ(QM::TriggerTypeFromText("box"), TriggerType::Capsule);
    EXPECT_EQ(QM::TriggerTypeFromText(""), TriggerType::Capsule);
}

// The helpers create areas but do not register them, so each test decides what takes part in the
// poll and from when.
class TriggerPollTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        player = GameObject::Create("player");
        player->transform()->SetPosition({0, -1, 0});  // test point (0, 0, 0)
        mgr = GameObject::Create("triggers")->AddComponent<TriggerManager>();
        mgr->SetMainPlayer(player);
    }
    // A sphere area of radius 1 at x, logging its notices.
    TriggerReceiver* Area(const std::string& name, float x) {
        auto* go = GameObject::Create(name);
        go->transform()->SetPosition({x, 0, 0});
        auto* r = go->AddComponent<TriggerReceiver>();
        r->CreateCollider("Sphere", Vector3::zero(), {1, 0, 0});
        // The name is captured by value because the handler runs after this call has returned,
        // when the caller's string may be gone.
        r->OnEnterTrigger.Add([this, name](Vector3) { log.push_back("enter:" + name); });
        r->OnExitTrigger.Add([this, name](Vector3) { log.push_back("exit:" + name); });
        return r;
    }
    // Keeps y at -1 so that the test point, one unit above the player, stays level with the areas
    // and only x decides. With radius 1, x = 5 is clear of an area at 0.
    void MoveTo(float x) { player->transform()->SetPosition({x, -1, 0}); }

    GameObject* player = nullptr;
    TriggerManager* mgr = nullptr;
    std::vector<std::string> log;
};

TEST_F(TriggerPollTest, EdgeTriggeredAtThePollInterval) {
    auto* a = Area("a", 0);
    EXPECT_TRUE(mgr->AddTrigger(a->gameObject()));
    EXPECT_TRUE(mgr->AddTrigger(a->gameObject())) << "already registered is fine";
    EXPECT_EQ(mgr->triggers().size(), 1u);
    StepFrames(1);  // the manager starts and polls at once: the player already stands inside
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a"}));
    EXPECT_TRUE(a->IsEnter());
    MoveTo(5);
    StepFrames(5);  // 0.167 s: the pause has not ended
    EXPECT_EQ(log.size(), 1u);
    // Seven frames since the move make 0.233 s, so the 0.2 s pause is over and a poll has seen the
    // player outside.
    StepFrames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a", "exit:a"}));
    EXPECT_FALSE(a->IsEnter());
    MoveTo(0);
    StepFrames(60);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a", "exit:a", "enter:a"})) << "once per change";
}

// The inside state is kept by the receiver, not by the manager's list. Removing an area while the
// player stands in it raises no exit, and the flag still says inside when the area is registered
// again.
TEST_F(TriggerPollTest, IsEnterSurvivesRemoval) {
    auto* a = Area("a", 0);
    mgr->AddTrigger(a->gameObject());
    StepFrames(1);
    EXPECT_TRUE(mgr->RemoveTrigger(a->gameObject()));
    EXPECT_FALSE(mgr->RemoveTrigger(a->gameObject()));
    MoveTo(5);
    StepFrames(10);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a"}));
    mgr->AddTrigger(a->gameObject());
    StepFrames(7);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a", "exit:a"})) << "the kept inside state meets the outside";
}

// A new interval leaves a pause that is already running as it is and counts from the one after it.
TEST_F(TriggerPollTest, IntervalChangeAppliesFromTheNextPause) {
    auto* a = Area("a", 0);
    mgr->AddTrigger(a->gameObject());
    StepFrames(1);
    mgr->SetCheckDistanceDuring(1.0f);
    MoveTo(5);
    StepFrames(7);  // the running 0.2 s pause ends: that poll sees the exit
    EXPECT_EQ(log.size(), 2u);
    MoveTo(0);
    // Half a second after the move back; at the old interval the enter would be logged by now. The
    // 16 frames that follow bring it to 1.03 s, past the longer pause.
    StepFrames(15);
    EXPECT_EQ(log.size(), 2u) << "now a 1 s pause";
    StepFrames(16);
    EXPECT_EQ(log.size(), 3u);
}

// A null player and a destroyed one both leave the poll without a test point. The area would
// otherwise log an enter at the first poll, because the player is created inside it.
TEST_F(TriggerPollTest, NoPlayerNoNotices) {
    mgr->SetMainPlayer(nullptr);
    auto* a = Area("a", 0);
    mgr->AddTrigger(a->gameObject());
    StepFrames(30);
    mgr->SetMainPlayer(player);
    // No frame runs between setting the player and destroying it, so no poll meets it alive.
    engine::Object::DestroyImmediate(player);
    StepFrames(30);
    EXPECT_TRUE(log.empty());
}

// The dead entry stands first in the list, so the poll has to get past it to reach b.
TEST_F(TriggerPollTest, DestroyedEntriesAreSkippedAndDropped) {
    auto* a = Area("a", 0);
    auto* b = Area("b", 0.5f);
    mgr->AddTrigger(a->gameObject());
    mgr->AddTrigger(b->gameObject());
    engine::Object::DestroyImmediate(a->gameObject());  // never removed from the manager
    StepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:b"}));
    EXPECT_EQ(mgr->triggers().size(), 1u);
}

TEST_F(TriggerPollTest, HandlersMayChangeTheListDuringThePoll) {
    auto* a = Area("a", 0);
    auto* b = Area("b", 0.5f);
    auto* c = Area("c", -0.5f);
    mgr->AddTrigger(a->gameObject());
    mgr->AddTrigger(b->gameObject());
    // Runs inside the poll while b is still ahead. b is destroyed right away, so a poll that
    // walked on to it would touch a dead object.
    a->OnEnterTrigger.Add([&](Vector3) {
        mgr->RemoveTrigger(b->gameObject());
        mgr->AddTrigger(c->gameObject());
        engine::Object::DestroyImmediate(b->gameObject());
    });
    StepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a"})) << "b was removed, c joins at the next poll";
    StepFrames(7);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a", "enter:c"}));
}

// The named hole of the poll: an area that a handler earlier in the same poll removed is not
// tested, though it is alive, and not when it was registered again in that poll either.
TEST_F(TriggerPollTest, AnAreaRemovedByAnEarlierHandlerIsSkipped) {
    auto* a = Area("a", 0);
    auto* b = Area("b", 0.5f);
    auto* c = Area("c", -0.5f);
    mgr->AddTrigger(a->gameObject());
    mgr->AddTrigger(b->gameObject());
    mgr->AddTrigger(c->gameObject());
    // Both b and c contain the player, so a missing notice means they were skipped, not that they
    // were found outside.
    a->OnEnterTrigger.Add([&](Vector3) {
        EXPECT_TRUE(mgr->RemoveTrigger(b->gameObject()));
        EXPECT_TRUE(mgr->RemoveTrigger(c->gameObject()));
        EXPECT_TRUE(mgr->AddTrigger(c->gameObject()));
    });
    StepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a"}));
    EXPECT_FALSE(b->IsEnter());
    EXPECT_EQ(mgr->triggers(), (std::vector<GameObject*>{a->gameObject(), c->gameObject()}));
    StepFrames(7);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a", "enter:c"})) << "c takes part again from the next poll";
}

// An object destroyed without removal may leave its address to a new object: that one is not
// taken for registered, and the dead entry is not taken for it.
TEST_F(TriggerPollTest, ANewObjectIsNotMistakenForADestroyedOne) {
    // Twenty rounds give the allocator many chances to hand out the same address again. The list
    // reads empty straight after each destruction, with no poll in between to clean it.
    for (int i = 0; i < 20; ++i) {
        auto* r = Area("x" + std::to_string(i), 0);
        ASSERT_TRUE(mgr->AddTrigger(r->gameObject()));
        engine::Object::DestroyImmediate(r->gameObject());
        EXPECT_TRUE(mgr->triggers().empty());
    }
    auto* a = Area("a", 0);
    EXPECT_FALSE(mgr->RemoveTrigger(a->gameObject()));
    ASSERT_TRUE(mgr->AddTrigger(a->gameObject()));
    StepFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a"}));
    EXPECT_EQ(mgr->triggers(), (std::vector<GameObject*>{a->gameObject()}));
}

// Without the early end b would log an enter too, since the player is 0.5 from its centre and its
// radius is 1.
TEST_F(TriggerPollTest, AHandlerMayDestroyTheManager) {
    auto* a = Area("a", 0);
    auto* b = Area("b", 0.5f);
    mgr->AddTrigger(a->gameObject());
    mgr->AddTrigger(b->gameObject());
    a->OnEnterTrigger.Add([&](Vector3) { engine::Object::DestroyImmediate(mgr->gameObject()); });
    // After the first frame mgr points to a destroyed object, so from here on the test reads only
    // the log.
    StepFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"enter:a"})) << "the poll ends with its manager";
}

struct RefusalCase {
    const char* name;
    const char* shape;  // "": no receiver
    const char* collider;
    const char* error;
};

class TriggerRefusalTest : public qmtest::EngineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TriggerRefusalTest, AddTriggerChecksReceiverAndCollider) {
    const RefusalCase& c = GetParam();
    auto* mgr = GameObject::Create("triggers")->AddComponent<TriggerManager>();
    auto* go = GameObject::Create("area");
    // Type is set directly instead of through CreateCollider, which lets the declared shape and
    // the collider on the object disagree.
    if (*c.shape) go->AddComponent<TriggerReceiver>()->Type = QM::TriggerTypeFromText(c.shape);
    if (std::string(c.collider) == "Box") go->AddComponent<engine::BoxCollider>();
    if (std::string(c.collider) == "Sphere") go->AddComponent<engine::SphereCollider>();
    qmtest::LogCapture log;
    EXPECT_FALSE(mgr->AddTrigger(go));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error)) << c.error;
    EXPECT_TRUE(mgr->triggers().empty());
}

// Each declared shape is paired with a collider of another kind, so having just any collider is
// not enough to be accepted.
INSTANTIATE_TEST_SUITE_P(
    Refusals, TriggerRefusalTest,
    ::testing::Values(RefusalCase{"NoReceiver", "", "", "Trigger doesn't have TriggerReceiver."},
                      RefusalCase{"SphereWithoutSphere", "Sphere", "Box", "doesn't have a SphereCollider."},
                      RefusalCase{"BoxWithoutBox", "Box", "Sphere", "doesn't have a BoxCollider."},
                      RefusalCase{"CapsuleWithoutCapsule", "Capsule", "Box", "doesn't have a CapsuleCollider."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
