// Animator layer states: entered at once or through a timed transition.

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/core.h"
#include "testing/engine_test.h"

namespace {

// Static engine state such as the frame clock is handled by the shared fixture, whose StepFrames
// drives the animator.
class AnimatorTest : public qmtest::EngineTest {};

TEST_F(AnimatorTest, StatesAndTransitions) {
    auto* animator = engine::GameObject::Create("model")->AddComponent<engine::Animator>();
    EXPECT_EQ(animator->GetCurrentAnimatorClipInfoCount(0), 0);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "");
    animator->Play("idle");
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("idle"));
    EXPECT_EQ(animator->GetCurrentAnimatorClipInfoCount(0), 1);
    EXPECT_FALSE(animator->IsInTransition(0));
    // The target becomes the current state at once; the 0.25 s affect just IsInTransition.
    animator->CrossFade("run", 0.25f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("run"));
    EXPECT_TRUE(animator->IsInTransition(0));
    // Two steps give 0.2 s, short of 0.25; the third gives 0.3 and ends the transition.
    StepFrames(2, 0.1);
    EXPECT_TRUE(animator->IsInTransition(0));
    StepFrames(1, 0.1);
    EXPECT_FALSE(animator->IsInTransition(0));
    // State time counts from the CrossFade call, not from the end of the transition.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).time, 0.3f, 1e-4f);
    animator->Stop();
    EXPECT_EQ(animator->GetCurrentAnimatorClipInfoCount(0), 0);
    // Layer 3 was never played, yet asking about it must answer false.
    EXPECT_FALSE(animator->IsInTransition(3));
}

}  // namespace
