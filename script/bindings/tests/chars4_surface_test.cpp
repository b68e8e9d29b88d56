// Head turning, the monster effects and the voice messages as the scripts see them: the golden
// surface, and boot scripts that start a head following, dissolve a monster with a callback and
// play a voice message through a login, answered by the voice SDK's results.

#include <gtest/gtest.h>

#include <memory>

#include "actors/head_follow.h"
#include "actors/monster_controller.h"
#include "engine/anim/animator.h"
#include "engine/assets/material.h"
#include "engine/device/voice_sdk.h"
#include "engine/render/renderer.h"
#include "platform/voice_manager.h"
#include "script/bindings/tests/surface_fixture.h"

namespace {

// Fixes which class blocks are compared with chars4_surface.txt: CheckGolden is handed this list,
// so a class bound later joins the check when its Lua name is added here and the golden file is
// rewritten.
const std::vector<std::string> kClasses = {"QM.HeadFollow", "QM.MonsterController", "QM.VoiceManager"};

class Chars4Surface : public qmtest::SurfaceBoot {};

TEST_F(Chars4Surface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("chars4_surface.txt", kClasses);
}

TEST_F(Chars4Surface, ScriptsTurnAHeadAndDissolveAMonster) {
    auto* model = engine::GameObject::Create("model");
    model->AddComponent<engine::Animator>()->Play("idle");
    auto* headBone = engine::GameObject::Create("head");
    headBone->transform()->SetParent(model->transform(), false);
    // The bone hangs 1.6 above the model's origin and the target stands at the same height, ten
    // units off along x, so following it asks for a turn to the side and no nod.
    headBone->transform()->SetLocalPosition({0, 1.6f, 0});
    auto* head = model->AddComponent<QM::HeadFollow>();
    head->skeletonList = {headBone};
    auto* target = engine::GameObject::Create("target");
    target->transform()->SetPosition({-10, 1.6f, 0});
    auto* monster = engine::GameObject::Create("monster");
    monster->AddComponent<engine::SkinnedMeshRenderer>()->SetSharedMaterials(
        {std::make_shared<engine::Material>("skin", "QM/Monster")});
    auto* mc = monster->AddComponent<QM::MonsterController>();
    mc->SetDissolve(std::make_shared<engine::Material>("dissolve", "QM/Dissolve"));
    // One frame runs before the script, because main reads head._animator and the component looks
    // its animator up at start.
    StepFrames(1);
    Give("head", head);
    Give("target", target->transform());
    Give("monster", mc);
    // The globals must be given before Boot, since main uses them. Assigning rotationCurve to
    // itself sends the curve through getter and setter, and gone is a counter rather than a flag,
    // so a callback raised twice would read 2.
    ASSERT_TRUE(Boot(R"(
        gone = 0
        function main()
            head.turnHeadRight = 60
            head:StartFollow(target)
            following = rawequal(head._target, target)
            bones = {}
            for b in Tovel.iter(head.skeletonList) do bones[#bones + 1] = b.name end
            animatorOn = head._animator and head._animator.gameObject.name
            head.rotationCurve = head.rotationCurve
            monster.speed = 1
            monster:EnableDissolve(function() gone = gone + 1 end)
            dissolving = monster.isDissolving
        end
    )"));
    EXPECT_TRUE(Bool("dissolving"));
    EXPECT_TRUE(Bool("following")) << "the followed target reads back as the same transform";
    EXPECT_EQ(String("animatorOn"), "model") << "the model's animator, found at start, seen as a component";
    ASSERT_TRUE(Run("boneCount, firstBone = #bones, bones[1]"));
    EXPECT_EQ(Integer("boneCount"), 1);
    EXPECT_EQ(String("firstBone"), "head");
    // Five frames of 0.25 advance the clock by 1.25 seconds, enough for the angle to settle at the
    // 60 set in turnHeadRight and for the dissolve to call back once.
    StepFrames(5, 0.25);
    EXPECT_NEAR(head->turnHeadAngle(), 60, 0.05f);
    EXPECT_EQ(Integer("gone"), 1);
}

TEST_F(Chars4Surface, ScriptsPlayAVoiceMessageThroughALogin) {
    auto& sdk = engine::VoiceSdk::Instance();
    sdk.SetAudioCachePath("/tmp/qm-voice-cache");
    // The SDK's answers are set before the component exists, so the calls made later by the login,
    // download, playback and volume steps find a result of 0 waiting.
    sdk.SetResult("Login", 0);
    sdk.SetResult("DownloadFile", 0);
    sdk.SetResult("StartPlayAudio", 0);
    sdk.SetResult("SetVolume", 0);
    auto* voice = engine::GameObject::Create("voice")->AddComponent<QM::VoiceManager>();
    StepFrames(1);
    Give("voice", voice);
    ASSERT_TRUE(Boot(R"(
        function main()
            voice.onPlayAudioStart = function(url) started = url end
            voice.onPlayAudioEnd = function(ok, path) ended, endPath = ok, path end
            voice:SetLoginAccount("10086")
            first = voice:PlayAudioByUrl("http://v.example/7")
            loggedIn = voice:CheckLogin(0)
        end
    )"));
    // Both read false because main ran before a login was answered: the play request is kept
    // pending, and PostLogin below is what lets it go on.
    EXPECT_FALSE(Bool("first"));
    EXPECT_FALSE(Bool("loggedIn"));
    sdk.PostLogin(0, "10086");
    StepFrames(1);  // the login runs the pending download
    // Download and completion are posted together, and the single frame after them must deliver
    // both. The url has to match the requested one and the path the downloaded one, since the
    // callbacks report them back.
    sdk.PostDownloadFile(0, "http://v.example/7", "/tmp/qm-voice-cache/talk.wav");
    sdk.PostPlayCompletion(0, "/tmp/qm-voice-cache/talk.wav");
    StepFrames(1);
    EXPECT_EQ(String("started"), "http://v.example/7");
    EXPECT_TRUE(Bool("ended"));
    EXPECT_EQ(String("endPath"), "/tmp/qm-voice-cache/talk.wav");
    ASSERT_TRUE(Run("playing = voice:IsPlaying(); voice:SetVolume(0.5)"));
    EXPECT_FALSE(Bool("playing"));
    EXPECT_FLOAT_EQ(sdk.volume(), 0.5f);
}

}  // namespace
