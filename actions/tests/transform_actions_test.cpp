/*
 * Tests the actions that scale, turn, move and place an object through its transform. A test sets
 * the transform, starts an action on the fixture's actor with Started, advances it by StepTimer or
 * Run, and compares the transform. The order matters because actions read their start values from
 * the transform when they start. Many runs step past the duration on purpose, to check that an
 * action lands on its end value and does not overshoot.
 */
#include "actions/transform_actions.h"

#include <gtest/gtest.h>

#include "action_test_util.h"
#include "engine/core/transform.h"

namespace {

using actiontest::ActorTest;
using namespace olvex;
using engine::Vector3;

using qmtest::ExpectNear;

class TransformActionTest : public ActorTest {
  protected:
    engine::Transform& t() { return *object->transform(); }
    // The step count is only an upper limit, as the loop ends once the action has finished.
    // Callers can pass more steps than needed, but too few leave the action halfway.
    void Run(const ActionPtr& a, float dt, int steps) {
        for (int i = 0; i < steps && a->running(); ++i) a->StepTimer(dt);
    }
};

struct TurnCase {
    float from, to, turn;
};
// GoogleTest finds this by argument lookup and uses it to name the failing case, so it has to stay
// in the namespace of TurnCase.
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << "from " << c.from << " to " << c.to;
}

class ShortestTurn : public testing::TestWithParam<TurnCase> {};

TEST_P(ShortestTurn, PerAxis) {
    auto c = GetParam();
    Vector3 path = ActionRotateTo::ShortestTurn(Vector3(0, 0, c.from), Vector3(0, 0, c.to));
    EXPECT_FLOAT_EQ(path.z, c.turn);
}

// From 350 to 10 the plain difference is -340, and one full turn more gives 20. A half turn is
// left as it is, so 0 to 180 and 180 to 0 keep opposite signs.
INSTANTIATE_TEST_SUITE_P(Table, ShortestTurn,
                         testing::Values(TurnCase{350, 10, 20}, TurnCase{10, 350, -20}, TurnCase{0, 180, 180},
                                         TurnCase{180, 0, -180}, TurnCase{90, 45, -45},
                                         TurnCase{0, 270, -90}));

TEST_F(TransformActionTest, RotateToTurnsTheShortWayAndTheSingleAngleFormKeepsXAndY) {
    t().SetEulerAngles(Vector3(0, 0, 350));
    auto rot = std::make_shared<ActionRotateTo>(Vector3(0, 0, 10), 1.0f);
    Started(rot);
    rot->StepTimer(0.5f);
    // Halfway through the turn of 20 degrees, 350 + 10 = 360, which is the same angle as 0.
    ExpectNear(t().eulerAngles(), Vector3(0, 0, 0), 1e-3f);
    Run(rot, 0.5f, 2);
    ExpectNear(t().eulerAngles(), Vector3(0, 0, 10), 1e-3f);

    t().SetEulerAngles(Vector3(30, 0, 0));
    // The single angle is a turn about z, and the 30 degrees about x must survive it.
    auto single = std::make_shared<ActionRotateTo>(90.0f, 1.0f);
    Started(single);
    Run(single, 0.6f, 3);
    ExpectNear(t().eulerAngles(), Vector3(30, 0, 90), 1e-3f);
}

TEST_F(TransformActionTest, ScaleByMultipliesAndTheTwoComponentFormZeroesZ) {
    auto s = std::make_shared<ActionScaleBy>(Vector3(2, 2, 1), 1.0f);
    Started(s);
    Run(s, 0.6f, 3);
    ExpectNear(t().localScale(), Vector3(2, 2, 1));
    t().SetLocalScale(Vector3(1, 1, 1));
    // The missing z counts as a factor of 0, not 1, so the z scale shrinks to nothing.
    auto flat = std::make_shared<ActionScaleBy>(engine::Vector2(2, 2), 1.0f);
    Started(flat);
    Run(flat, 0.6f, 3);
    ExpectNear(t().localScale(), Vector3(2, 2, 0));
    // The reverse divides by the same factors: 2 * 0.5 and 4 * 0.25 both come back to 1.
    auto back = std::make_shared<ActionScaleBy>(Vector3(2, 4, 1), 1.0f)->Reverse();
    t().SetLocalScale(Vector3(2, 4, 1));
    Started(back);
    Run(back, 0.6f, 3);
    ExpectNear(t().localScale(), Vector3(1, 1, 1));
}

TEST_F(TransformActionTest, BezierAbsPassesTheMidpointAndLandsExactlyOnTheEnd) {
    auto b = std::make_shared<ActionBezierAbs>(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0),
                                               Vector3(1, 0, 0), 1.0f);
    Started(b);
    b->StepTimer(0.5f);
    // At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8, so x = 3/8 + 1/8 = 0.5 and y = 3/8 +
    // 3/8 = 0.75.
    ExpectNear(t().position(), Vector3(0.5f, 0.75f, 0));
    b->StepTimer(0.7f);
    // Compared exactly: the timer stands at 1.2, but progress is held at 1.
    EXPECT_EQ(t().position(), Vector3(1, 0, 0));
    EXPECT_FALSE(b->running());
}

TEST_F(TransformActionTest, BezierRelWorksItsPointsOutFromTheStartPosition) {
    t().SetPosition(Vector3(10, 0, 0));
    auto b = std::make_shared<ActionBezierRel>(Vector3(0, 2, 0), Vector3(4, 2, 0), Vector3(4, 0, 0), 2.0f);
    Started(b);
    b->StepTimer(1.0f);
    // Half of the 2 seconds gives x = 10 + 4 * 3/8 + 4 * 1/8 = 12 and y = 2 * 3/8 + 2 * 3/8 = 1.5.
    ExpectNear(t().position(), Vector3(12, 1.5f, 0));
    b->StepTimer(1.5f);
    ExpectNear(t().position(), Vector3(14, 0, 0));
    auto back = b->Reverse();
    Started(back);
    Run(back, 0.5f, 10);
    ExpectNear(t().position(), Vector3(10, 0, 0));
}

TEST_F(TransformActionTest, JumpsChainTheirArcs) {
    auto jump = std::make_shared<ActionJumpBy>(Vector3(-10, 0, 0), 1.0f, 4, 1.0f);
    Started(jump);
    // Four arcs in one second take 0.25 each, so this is the middle of the first one, where y is
    // 0.75 of the height.
    jump->StepTimer(0.125f);
    EXPECT_GT(t().position().y, 0.5f);  // mid-arc, above the ground
    Run(jump, 0.125f, 20);
    ExpectNear(t().position(), Vector3(-10, 0, 0));

    t().SetPosition(Vector3(0, 0, 0));
    auto to = std::make_shared<ActionJumpTo>(Vector3(10, 10, 10), 2.0f, 3, 0.9f);
    Started(to);
    Run(to, 0.1f, 20);
    ExpectNear(t().position(), Vector3(10, 10, 10));
    EXPECT_FALSE(to->running());
}

TEST_F(TransformActionTest, MoveForwardAndItsReverse) {
    auto fwd = std::make_shared<ActionMoveForward>(5.0f, 2.0f);
    Started(fwd);
    // Seven steps of 0.3 make 2.1 seconds, so landing on 5 needs the last step to count only up to
    // the duration of 2.
    Run(fwd, 0.3f, 10);
    ExpectNear(t().position(), Vector3(0, 0, 5));
    auto back = fwd->Reverse();
    Started(back);
    Run(back, 0.3f, 10);
    ExpectNear(t().position(), Vector3(0, 0, 0));
}

TEST_F(TransformActionTest, ZeroDurationCurvesJumpToTheEndAndZeroJumpsIsAnError) {
    auto b = std::make_shared<ActionBezierAbs>(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0),
                                               Vector3(3, 0, 0), 0.0f);
    Started(b);
    b->StepTimer(0.1f);
    EXPECT_EQ(t().position(), Vector3(3, 0, 0));
    auto f = std::make_shared<ActionMoveForward>(2.0f, 0.0f);
    Started(f);
    f->StepTimer(0.1f);
    ExpectNear(t().position(), Vector3(3, 0, 2));
    // The count is checked when the jump starts, so building the action does not throw.
    EXPECT_THROW(Started(std::make_shared<ActionJumpBy>(Vector3(1, 0, 0), 1.0f, 0, 1.0f)), ActionError);
}

TEST_F(TransformActionTest, SetDirectionFacesTheOtherActorWhereItIsAtTheStart) {
    auto* otherObj = engine::GameObject::Create("other");
    auto* other = otherObj->AddComponent<Actor>();
    otherObj->transform()->SetPosition(Vector3(0, 0, 10));
    auto face = std::make_shared<ActionSetDirection>(other);
    // Moved after the action was built but before it starts; facing +x shows that the later
    // position is the one used.
    otherObj->transform()->SetPosition(Vector3(10, 0, 0));
    Started(face);
    ExpectNear(t().forward(), Vector3(1, 0, 0));
    EXPECT_THROW(face->Reverse(), ActionError);
}

TEST_F(TransformActionTest, InstantPlacementsWithLocks) {
    t().SetPosition(Vector3(1, 2, 3));
    Started(std::make_shared<ActionSetPlace>(engine::Vector2(7, 8)));
    ExpectNear(t().position(), Vector3(7, 8, 3));  // the two-component form keeps z
    t().SetEulerAngles(Vector3(20, 0, 0));
    // The single-angle form turns about z only, so the 20 degrees about x have to stay.
    Started(std::make_shared<ActionSetRotation>(45.0f));
    ExpectNear(t().eulerAngles(), Vector3(20, 0, 45), 1e-3f);
}

}  // namespace
