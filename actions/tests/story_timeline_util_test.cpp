/*
 * Tests a billboard that sizes an object by camera depth and field of view, the helpers that
 * retarget animation clips and bind control tracks, and the forwarding of tween parameters. The
 * billboard and tween cases build objects in a test scene and advance them with StepFrames, so
 * they check the result of frame updates. The two timeline helpers are called directly on tracks
 * built in memory, with no graph playing.
 */
#include "actions/story_timeline_util.h"

#include <gtest/gtest.h>

#include "actions/tween_params_forwarder.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/timeline/timeline.h"
#include "testing/engine_test.h"

namespace {

using engine::GameObject;
using engine::Vector3;

class StoryBillboardTest : public qmtest::EngineTest {};

TEST_F(StoryBillboardTest, ScalesWithDepthAndFieldOfViewAndFacesTheCamera) {
    auto* cam = GameObject::Create("StoryCamera")->AddComponent<engine::Camera>();
    cam->fieldOfView = 35.0f;
    cam->transform()->SetPosition(Vector3(1, 0, 0));
    GameObject* obj = GameObject::Create("board");
    obj->transform()->SetPosition(Vector3(2, 1, 3.75f));
    auto* bb = obj->AddComponent<QM::StoryBillboard>();
    StepFrames(1);
    // Depth counts along the view axis, so the board's offset of 1 in x and y from the camera adds
    // nothing. 3.75 is half of the far distance 7.5 and 35 degrees is half of 70, which gives
    // 0.00005 + 0.25 * 0.01495 = 0.0037875.
    const float want = 0.00005f + 0.5f * (0.5f * (0.015f - 0.00005f));
    EXPECT_FLOAT_EQ(obj->transform()->localScale().x, want);
    EXPECT_FLOAT_EQ(bb->scale().z, want);
    // The board takes the camera's own direction and does not aim at its position: it sits off the
    // view axis, so aiming would tilt it away from +z.
    EXPECT_NEAR(Vector3::Dot(obj->transform()->forward(), Vector3::forward()), 1.0f, 1e-5f);

    // Not clamped: twice the far distance at the widest view is twice the far scale, less near.
    obj->transform()->SetPosition(Vector3(0, 0, 15.0f));
    // Both inputs change after the component has started, which shows that they are read again on
    // later frames.
    cam->fieldOfView = 70.0f;
    StepFrames(1);
    EXPECT_FLOAT_EQ(obj->transform()->localScale().y, 0.00005f + 2.0f * (1.0f * (0.015f - 0.00005f)));
}

// The named camera looks along +z and would see the board at depth 0, while the camera set by hand
// sees it at 7.5, the full far distance. The expected scale can therefore come only from the
// second one.
TEST_F(StoryBillboardTest, ACameraSetBeforeStartIsUsedInsteadOfTheNamedOne) {
    auto* named = GameObject::Create("StoryCamera")->AddComponent<engine::Camera>();
    named->fieldOfView = 70.0f;
    auto* own = GameObject::Create("own")->AddComponent<engine::Camera>();
    own->fieldOfView = 35.0f;
    own->transform()->SetEulerAngles(Vector3(0, 90, 0));  // looks along +x
    GameObject* obj = GameObject::Create("board");
    obj->transform()->SetPosition(Vector3(7.5f, 0, 0));
    auto* bb = obj->AddComponent<QM::StoryBillboard>();
    bb->SetCamera(own);
    StepFrames(1);
    EXPECT_FLOAT_EQ(bb->scale().x, 0.00005f + 1.0f * (0.5f * (0.015f - 0.00005f)));
    EXPECT_NEAR(Vector3::Dot(obj->transform()->forward(), Vector3::right()), 1.0f, 1e-5f);
}

// Two frames are stepped so that a frame after the first is covered as well.
TEST_F(StoryBillboardTest, WithoutACameraNothingChanges) {
    GameObject* obj = GameObject::Create("board");
    obj->AddComponent<QM::StoryBillboard>();
    StepFrames(2);
    EXPECT_EQ(obj->transform()->localScale(), Vector3::one());
}

std::shared_ptr<engine::AnimationClip> Anim(const char* name) {
    return std::make_shared<engine::AnimationClip>(engine::AnimationClip{name});
}

// The controller holds two different clips called "walk", and the checks compare pointers, so they
// tell which of the two was taken. "jump" has no match, keeps its clip and does not turn the
// result to false.
TEST(StoryTimelineUtilTest, ConvertClipRetargetsByNameWithTheLaterAnimationWinning) {
    auto first = Anim("walk"), later = Anim("walk"), run = Anim("run");
    engine::RuntimeAnimatorController controller{"npc", {first, run, later}};
    engine::AnimationTrack track;
    std::vector<std::shared_ptr<engine::AnimationPlayableAsset>> assets;
    for (const char* n : {"walk", "jump", "run"}) {
        auto a = std::make_shared<engine::AnimationPlayableAsset>();
        a->clip = Anim(n);
        assets.push_back(a);
        engine::TimelineClip c;
        c.asset = a;
        track.clips.push_back(c);
    }
    // Kept before the call, because ConvertClip swaps the pointer inside the shared asset.
    auto jump = assets[1]->clip;
    EXPECT_TRUE(QM::StoryTimelineUtil::ConvertClip(&controller, &track));
    EXPECT_EQ(assets[0]->clip, later);
    EXPECT_EQ(assets[1]->clip, jump);
    EXPECT_EQ(assets[2]->clip, run);
}

class StoryControlTrackTest : public qmtest::EngineTest {};

// The animation clip comes first, so the control clip has to be found by its type and not by its
// position.
TEST_F(StoryControlTrackTest, BindControlTrackSetsTheFallbackOfControlClipsOnly) {
    GameObject* target = GameObject::Create("target");
    engine::ControlTrack track;
    auto control = std::make_shared<engine::ControlPlayableAsset>();
    auto other = std::make_shared<engine::AnimationPlayableAsset>();
    track.clips.resize(2);
    track.clips[0].asset = other;
    track.clips[1].asset = control;
    QM::StoryTimelineUtil::BindControlTrack(target, &track);
    EXPECT_EQ(control->sourceGameObjectDefault.get(), target);
}

class TweenParamsForwarderTest : public qmtest::EngineTest {};

TEST_F(TweenParamsForwarderTest, SetAsHandsTheParametersToTheTweenAndTheSequence) {
    int completed = 0;
    auto params = std::make_shared<engine::TweenParams>();
    params->SetEase(engine::Ease::InCubic).OnComplete([&completed] { ++completed; });
    GameObject* obj = GameObject::Create("mover");
    auto tween = engine::DOLocalMove(obj->transform(), Vector3(1, 0, 0), 0.1f);
    QM::TweenParamsForwarder::SetAs(std::shared_ptr<engine::Tween>(tween), params);
    EXPECT_EQ(tween->ease(), engine::Ease::InCubic);
    auto seq = engine::Tweens::Sequence();
    seq->AppendInterval(0.1f);
    QM::TweenParamsForwarder::SetAs(seq, params);
    EXPECT_EQ(seq->ease(), engine::Ease::InCubic);
    StepFrames(6);
    // One completion comes from the tween and one from the sequence, as both were given the same
    // parameter object.
    EXPECT_EQ(completed, 2);

    auto untouched = engine::DOLocalMove(obj->transform(), Vector3(2, 0, 0), 0.1f);
    // Null parameters are accepted and leave the tween with the ease it was created with.
    QM::TweenParamsForwarder::SetAs(std::shared_ptr<engine::Tween>(untouched), nullptr);
    EXPECT_EQ(untouched->ease(), engine::Ease::OutQuad);
}

}  // namespace
