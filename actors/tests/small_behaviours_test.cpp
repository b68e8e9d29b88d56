// The small behaviours and the path helpers.

#include <cmath>

#include "actors/anim_extension.h"
#include "actors/small_behaviours.h"
#include "actors/tests/actor_test.h"
#include "engine/core/template.h"
#include "engine/render/line_renderer.h"

namespace {

using actortest::ExpectNear;
using engine::GameObject;
using engine::Vector3;
using QM::AnimExtension;

using SmallBehavioursTest = actortest::ActorTest;

TEST_F(SmallBehavioursTest, LandingIndicatorSitsOnTheGroundOrFarBelow) {
    LoadLevel();
    GameObject* player = GameObject::Create("player");
    // The expected heights depend on the level LoadLevel puts in place: at this x and z the ground
    // the indicator must find is at y 2, four units under the player.
    player->transform()->SetPosition({-10, 6, 10});
    auto* ind = GameObject::Create("indicator")->AddComponent<QM::LandingIndicator>();
    StepFrames(1);  // no player yet: stays
    ExpectNear(ind->transform()->position(), {0, 0, 0});
    // Until a player is set the indicator has nothing to follow, so the frame before this call
    // must leave it at the origin.
    ind->SetMainPlayer(player);
    StepFrames(1);
    ExpectNear(ind->transform()->position(), {-10, 2, 10});
    player->transform()->SetPosition({-16, 1, -16});  // over the pool: the water trigger is passed
    StepFrames(1);
    ExpectNear(ind->transform()->position(), {-16, -4.5f, -16});
    player->transform()->SetPosition({100, 5, 100});
    StepFrames(1);
    // No ground is found under this spot, so the indicator drops by the whole ray length from the
    // player's height: 5 - 100 = -95. The 100 is the default that RaycastDistance returns below.
    ExpectNear(ind->transform()->position(), {100, -95, 100});
    EXPECT_EQ(ind->RaycastDistance(), 100);
}

TEST_F(SmallBehavioursTest, LineLinkStretchesAndTurnsFromSourceToTarget) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    a->transform()->SetPosition({0, 0, 0});
    b->transform()->SetPosition({4, 0, 0});
    auto* link = GameObject::Create("link")->AddComponent<QM::LineLink>();
    link->source = a;
    link->target = b;
    StepFrames(1);
    ExpectNear(link->transform()->position(), {2, 0, 0});
    // The y scale is half the gap between the ends, here 4 / 2 = 2, while x and z keep their 1.
    // The position is the midpoint, so both change together when an end moves.
    ExpectNear(link->transform()->localScale(), {1, 2, 1});
    // The link's own up axis is what points from source to target; swapping the two ends would
    // flip this sign.
    ExpectNear(link->transform()->up(), {1, 0, 0});
    // Straight above: no turn.
    b->transform()->SetPosition({0, 6, 0});
    StepFrames(1);
    EXPECT_TRUE(link->transform()->rotation() == engine::Quaternion::identity());
    ExpectNear(link->transform()->localScale(), {1, 3, 1});
    // Straight below: a half turn, still a valid rotation.
    b->transform()->SetPosition({0, -6, 0});
    StepFrames(1);
    // Up and its exact opposite have no single turning axis between them, so this direction needs
    // its own handling. Only the up axis is checked, since any half turn about a horizontal axis
    // is a valid answer.
    ExpectNear(link->transform()->up(), {0, -1, 0});
    // Without centring it stays put; a missing end stops it.
    link->adjustToCenter = false;
    link->transform()->SetPosition({9, 9, 9});
    StepFrames(1);
    ExpectNear(link->transform()->position(), {9, 9, 9});
    // The immediate form removes the object before the next frame, so the link runs that frame
    // with its target already gone.
    engine::Object::DestroyImmediate(b);
    // The last frame left a y scale of 3. Setting it to 1 makes a skipped update visible: had the
    // link still run, the scale would be back at 3.
    link->transform()->SetLocalScale({1, 1, 1});
    StepFrames(1);
    ExpectNear(link->transform()->localScale(), {1, 1, 1});
}

TEST_F(SmallBehavioursTest, LockRotationUndoesTurns) {
    auto* lock = GameObject::Create("locked")->AddComponent<QM::LockRotation>();
    lock->transform()->SetRotation(engine::Quaternion::Euler(10, 20, 30));
    StepFrames(1);
    EXPECT_TRUE(lock->transform()->rotation() == engine::Quaternion::identity());
}

TEST_F(SmallBehavioursTest, MoverLandsOnTheTargetAndTouchesFirstOnlyOnce) {
    GameObject* target = GameObject::Create("target");
    // The distance from the origin is sqrt(0.09 + 0.01 + 0.49), about 0.77, which takes one full
    // step of 0.5 and a shorter second one.
    target->transform()->SetPosition({0.3f, 0.1f, 0.7f});
    auto* mover = GameObject::Create("mover")->AddComponent<QM::MoveTowardsTarget>();
    mover->target = target;
    int touches = 0;
    mover->OnFirstTouch = [&] { ++touches; };
    StepFrames(2);
    ExpectNear(mover->transform()->position(), {0, 0, 0});  // not started
    mover->StartMove();
    StepFrames(1);  // 15 * 1/30 = 0.5 of 0.77
    EXPECT_EQ(touches, 0);
    StepFrames(1);  // the step passes the rest: on the target exactly
    // Exact equality is deliberate: the last step has to take over the target's own coordinates,
    // because adding up partial steps could leave a rounding error.
    EXPECT_EQ(mover->transform()->position().x, 0.3f);
    EXPECT_EQ(mover->transform()->position().z, 0.7f);
    EXPECT_EQ(touches, 1);
    mover->StopMove();
    target->transform()->SetPosition({5, 0, 0});
    // Stopping and starting again does not rearm OnFirstTouch, so the count must still be 1 after
    // the second arrival.
    mover->StartMove();
    // The new target is about 4.75 away, ten steps of 0.5, so 30 frames leave ample room.
    StepFrames(30);
    ExpectNear(mover->transform()->position(), {5, 0, 0});
    EXPECT_EQ(touches, 1);
}

TEST_F(SmallBehavioursTest, NestedPrefabAdoptsTheChildrenWithTheirLocalPlacement) {
    auto tpl = std::make_shared<engine::TemplateAsset>(
        "t", nlohmann::json::parse(R"({"name": "inner", "children": [
            {"name": "c1", "position": [1, 0, 0]}, {"name": "c2", "position": [0, 2, 0], "scale": [2, 2, 2]}]})"));
    GameObject* host = GameObject::Create("host");
    // The host is inactive while the component is added and filled in, because the prefab is built
    // on activation. On an active host that could happen before prefabObject and the path are set.
    host->SetActive(false);
    host->transform()->SetPosition({10, 0, 0});
    auto* nest = host->AddComponent<QM::NestedPrefab>();
    nest->prefabObject = tpl;
    // The path has to be set for anything to be built, yet the children come from prefabObject,
    // not from this file name.
    nest->SetPrefabPath("Assets/Res/unused.prefab");
    host->SetActive(true);
    // No frame is stepped before this check: the children must be in place as soon as SetActive
    // returns.
    ASSERT_EQ(host->transform()->childCount(), 2);
    EXPECT_EQ(host->transform()->GetChild(0)->gameObject()->name(), "c1");
    ExpectNear(host->transform()->GetChild(0)->localPosition(), {1, 0, 0});
    // The local position survives the change of parent, so the world position shifts with the
    // host: 10 + 1 = 11.
    ExpectNear(host->transform()->GetChild(0)->position(), {11, 0, 0});
    ExpectNear(host->transform()->GetChild(1)->localScale(), {2, 2, 2});
    EXPECT_EQ(GameObject::Find("inner"), nullptr);  // the emptied instance is gone
    // Without a path nothing is made.
    GameObject* other = GameObject::Create("other");
    other->SetActive(false);
    other->AddComponent<QM::NestedPrefab>()->prefabObject = tpl;
    other->SetActive(true);
    EXPECT_EQ(other->transform()->childCount(), 0);
}

TEST_F(SmallBehavioursTest, BezierPointAndSamples) {
    std::vector<Vector3> pts{{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    auto p = AnimExtension::Lerp(pts, 0.5f);
    ASSERT_EQ(p.size(), 1u);
    // The three points are the controls of a quadratic curve. At 0.5 the weights are 0.25, 0.5 and
    // 0.25, giving x = 0.5 * 1 + 0.25 * 2 = 1 and y = 0.5 * 2 = 1, so the middle point is
    // approached but not reached.
    ExpectNear(p[0], {1, 1, 0});
    auto one = AnimExtension::Lerp({{3, 4, 5}}, 0.7f);
    ASSERT_EQ(one.size(), 1u);  // one point is its own curve
    ExpectNear(one[0], {3, 4, 5});
    // No points give an empty result, so a caller must check the size before taking element 0.
    EXPECT_TRUE(AnimExtension::Lerp({}, 0.5f).empty());

    auto samples = AnimExtension::GetBezierPath(pts, 1.0f, nullptr);
    ASSERT_EQ(samples.size(), 11u);  // 0, 0.1, ..., 1: the end is always taken
    ExpectNear(samples[1], AnimExtension::Lerp(pts, 0.1f)[0]);
    ExpectNear(samples.back(), {2, 0, 0});
    // The sample count follows the duration, about one step per 0.1 s plus the starting point: 0.7
    // gives 7 steps and 8 samples.
    EXPECT_EQ(AnimExtension::GetBezierPath(pts, 0.7f, nullptr).size(), 8u);  // steps of 1/7
    // The easing function receives the progress from 0 to 1 rather than seconds, with 1 for each
    // of the other three arguments, whatever duration was asked for.
    auto eased = AnimExtension::GetBezierPath(pts, 0.5f, [](float t, float d, float o, float per) {
        EXPECT_EQ(d, 1);
        EXPECT_EQ(o, 1);
        EXPECT_EQ(per, 1);
        return t * t;
    });
    ASSERT_EQ(eased.size(), 6u);
    // A duration of 0.5 makes 5 steps, so sample 1 has progress 0.2, which the easing squares to
    // 0.04 before the curve is evaluated.
    ExpectNear(eased[1], AnimExtension::Lerp(pts, 0.04f)[0]);
}

TEST_F(SmallBehavioursTest, PathTweens) {
    engine::Transform* t = GameObject::Create("mover")->transform();
    int calls = 0;
    auto seq = AnimExtension::DOPath(t, {{9, 9, 9}, {1, 0, 0}, {1, 0, 1}}, [&] { ++calls; });
    // The first point adds no move. Two moves and the callback make 3 items, and the single-point
    // path below holds the callback alone.
    EXPECT_EQ(seq->itemCount(), 3);
    // Eight frames of 1/30 s are about 0.27 s, enough to pass both moves and reach the callback.
    StepFrames(8);  // 0.2 s of moves, then the callback
    ExpectNear(t->localPosition(), {1, 0, 1});
    EXPECT_EQ(calls, 1);
    auto lone = AnimExtension::DOPath(t, {{5, 5, 5}}, [&] { ++calls; });
    EXPECT_EQ(lone->itemCount(), 1);
    StepFrames(1);
    EXPECT_EQ(calls, 2);
    // The lone point (5, 5, 5) is never moved to; the transform stays where the earlier path
    // ended.
    ExpectNear(t->localPosition(), {1, 0, 1});

    t->SetLocalPosition({0, 0, 0});
    auto bez = AnimExtension::DOBezierPath(t, {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}, 0.5f);
    // Twenty frames are about 0.67 s, past the 0.5 s duration, so the tween has finished and its
    // handle can still be asked about it.
    StepFrames(20);
    ExpectNear(t->localPosition(), {2, 0, 0});
    EXPECT_TRUE(bez->IsComplete());
}

TEST_F(SmallBehavioursTest, DebugLineIsOneObjectPerName) {
    AnimExtension::DrawLine({{0, 0, 0}, {1, 0, 0}}, engine::Color(1, 0, 0, 1), "path");
    AnimExtension::DrawLine({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}, engine::Color(0, 1, 0, 1), "path");
    GameObject* go = AnimExtension::FindGameObjectInScene(engine::SceneManager::GetActiveScene(), "debug_line:path");
    ASSERT_NE(go, nullptr);
    auto* line = go->GetComponent<engine::LineRenderer>();
    ASSERT_NE(line, nullptr);
    // The second call replaces the points of the first: 3, not 2 + 3 = 5. The colour is replaced
    // as well, so green is now 1.
    EXPECT_EQ(line->positionCount(), 3);
    EXPECT_FLOAT_EQ(line->startWidth, 0.05f);
    EXPECT_FLOAT_EQ(line->endColor.g, 1.0f);
    EXPECT_EQ(AnimExtension::FindGameObjectInScene(engine::SceneManager::GetActiveScene(), "debug_line:other"),
              nullptr);
}

TEST_F(SmallBehavioursTest, RouteWithDebugLineDrawsItsCorners) {
    LoadLevel();
    auto* c = MakeCharacter({-8, 0, -5});
    // The flag is set before the route is requested, since the line is looked up right after
    // AutoPathing with no frame in between.
    c->SetEnableDebugLine(true);
    ASSERT_TRUE(c->AutoPathing({-8, 0, 5}, 0, 0));
    GameObject* go = GameObject::Find("debug_line:path");
    ASSERT_NE(go, nullptr);
    // This route is a straight run along z, so its corners are just the start and the end.
    EXPECT_EQ(go->GetComponent<engine::LineRenderer>()->positionCount(), 2);
    EXPECT_FLOAT_EQ(go->GetComponent<engine::LineRenderer>()->startColor.r, 1.0f);
}

TEST_F(SmallBehavioursTest, TemplatesNameTheComponents) {
    // Registration comes before the template is built so that the type names in its text can be
    // resolved to components.
    QM::RegisterActorComponents();
    GameObject* go = engine::InstantiateFromText(R"({"name": "npc", "components": [
        {"type": "QM.MoveController"}, {"type": "QM.MoveTowardsTarget", "fields": {"speed": 3}},
        {"type": "QM.LandingIndicator", "fields": {"RaycastDistance": 50}}]})");
    ASSERT_NE(go, nullptr);
    EXPECT_NE(go->GetComponent<QM::MoveController>(), nullptr);
    // The template's fields replace the component defaults: speed 3 instead of 15 here, and a ray
    // length of 50 instead of 100 below.
    EXPECT_EQ(go->GetComponent<QM::MoveTowardsTarget>()->speed, 3);
    EXPECT_EQ(go->GetComponent<QM::LandingIndicator>()->RaycastDistance(), 50);
}

}  // namespace
