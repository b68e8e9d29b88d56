/*
 * Tests the story timeline tracks: bubble and subtitle texts, a moving subtitle, visibility,
 * particles, camera shake and script callbacks. The usual path is to build a track with clips,
 * bind it through Add, call Play, evaluate the graph at chosen times and look at the bound object.
 * The fixture owns the graph and a small UI tree, and installs a text hook in static members of
 * StoryTimelineUtil, which must be cleared after each test. Where exact blends matter, clip
 * weights are set by hand and do not come from clip times. Several tests go on past Stop to check
 * what state the bound object is left in.
 */
#include "actions/story_tracks.h"

#include <gtest/gtest.h>

#include "actions/story_timeline_util.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/timeline/camera_rig.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"
#include "ui/rich_text.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// With the default times all clips of a track cover the same 0 to 10 seconds, so a test that
// overrides weights decides by them alone which clip is active.
template <class Clip>
engine::TimelineClip MakeClip(std::shared_ptr<Clip> asset, double start = 0.0, double duration = 10.0) {
    engine::TimelineClip c;
    c.start = start;
    c.duration = duration;
    c.asset = std::move(asset);
    return c;
}

// An empty id makes the fixture's hook end the text with "!", so only texts that need to show an
// id have to pass one.
std::shared_ptr<StoryBubbleTextClip> Bubble(const char* text, const char* id = "") {
    auto c = std::make_shared<StoryBubbleTextClip>();
    c->template_.text = text;
    c->template_.textId = id;
    return c;
}
std::shared_ptr<StoryTextClip> Subtitle(const char* text) {
    auto c = std::make_shared<StoryTextClip>();
    c->template_.text = text;
    return c;
}

// A graph whose clip weights are set per frame by the test, as a timeline's blends would.
class StoryTracksTest : public qmtest::EngineTest {
  protected:
    // The names matter: the bubble track is bound to npc and looks for "container", "text_bg" and
    // "text" below it. The subtitle sits in a box of its own because its track shows and hides
    // that parent, not the label.
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        npc = scene.Element("npc", Vector2(100, 100))->gameObject();
        container = scene.Element("container", Vector2(100, 100), Vector2(), npc)->gameObject();
        auto* bg = scene.Element("text_bg", Vector2(100, 100), Vector2(), container)->gameObject();
        bubbleLabel = scene.Element("text", Vector2(100, 100), Vector2(), bg)->gameObject()->AddComponent<engine::Text>();
        subtitleBox = scene.Element("subtitleBox", Vector2(400, 100))->gameObject();
        subtitle = scene.Element("subtitle", Vector2(400, 100), Vector2(), subtitleBox)->gameObject()->AddComponent<QM::RichText>();
        // The hook marks each text it handles: "hello" becomes "hello!", "world" with id "w1"
        // becomes "world#w1", and an empty text stays empty. A label without the mark was not
        // filled through the hook.
        QM::StoryTimelineUtil::onGetStoryText = [](const std::string& t, const std::string& id) {
            return t.empty() ? std::string() : t + (id.empty() ? "!" : "#" + id);
        };
    }
    // The graph goes first, while the scene objects it is bound to still exist. The hooks are
    // static and outlive the fixture, and the script test's hooks refer to a local vector, so a
    // hook left set could be called by a later test after that vector is gone.
    void TearDown() override {
        graph.reset();
        QM::StoryTimelineUtil::onGetStoryText = nullptr;
        QM::StoryTimelineUtil::onStoryScriptBegin = nullptr;
        QM::StoryTimelineUtil::onStoryScriptEnd = nullptr;
        EngineTest::TearDown();
    }
    // The returned index is the one the graph uses for weights, bindings and behaviours. It stays
    // right only while every track of the test is added through this method.
    int Add(std::shared_ptr<engine::TrackAsset> track, engine::Object* binding) {
        graph->AddTrack(std::move(track), binding);
        return tracks++;
    }
    // Sets the weights of one track's clips for the next frames.
    void Weights(int track, std::vector<float> w) {
        // The position in the list is the clip index; a list shorter than the track leaves the
        // weights of the later clips as they were.
        for (size_t i = 0; i < w.size(); ++i) graph->SetWeightOverride(track, static_cast<int>(i), w[i]);
    }
    std::string BubbleText() const { return engine::Utf16ToUtf8(bubbleLabel->text()); }
    std::string SubtitleText() const { return engine::Utf16ToUtf8(subtitle->text()); }

    qmtest::UiScene scene;
    GameObject* npc = nullptr;
    GameObject* container = nullptr;
    engine::Text* bubbleLabel = nullptr;
    GameObject* subtitleBox = nullptr;
    QM::RichText* subtitle = nullptr;
    // GoogleTest builds a new fixture object for each test, so the graph and the track counter
    // start out together, with the first track at index 0.
    std::unique_ptr<engine::PlayableGraph> graph = std::make_unique<engine::PlayableGraph>();
    int tracks = 0;
};

// The steps run on one graph and their order matters. The last row repeats the first after another
// clip and a gap, so it passes only if a clip that lost its weight forgets that its text was
// already set; otherwise "world#w1" would stay in the bubble.
TEST_F(StoryTracksTest, TextTracksFollowTheWeightScheduleAndShowARenteredClipAgain) {
    auto bubbles = std::make_shared<QM::StoryBubbleTextTrack>();
    bubbles->clips = {MakeClip(Bubble("hello")), MakeClip(Bubble("world", "w1"))};
    auto subs = std::make_shared<QM::StoryTextTrack>();
    subs->clips = {MakeClip(Subtitle("one")), MakeClip(Subtitle("two"))};
    const int b = Add(bubbles, npc);
    const int s = Add(subs, subtitle);
    graph->Play();

    struct Step {
        std::vector<float> w;
        bool shown;
        const char* bubble;
        const char* sub;
    };
    // 0.5 is not "active": the test is strictly greater.
    const Step steps[] = {
        {{1.0f, 0.0f}, true, "hello!", "one!"},
        {{0.5f, 0.6f}, true, "world#w1", "two!"},  // back to back: the second replaces the first
        {{0.0f, 0.0f}, false, "world#w1", ""},     // gap hides; subtitles also empty their text
        {{1.0f, 0.0f}, true, "hello!", "one!"},    // re-entered clip shows its text again
    };
    for (const Step& st : steps) {
        Weights(b, st.w);
        Weights(s, st.w);
        // The time stays at 0 for every row, so the overridden weights are the only thing that
        // changes between them.
        graph->Evaluate(0.0);
        EXPECT_EQ(container->activeSelf(), st.shown);
        EXPECT_EQ(subtitleBox->activeSelf(), st.shown);
        EXPECT_EQ(BubbleText(), st.bubble);
        EXPECT_EQ(SubtitleText(), st.sub);
    }
    // Both are hidden once more before Stop, so finding them active afterwards proves that Stop
    // shows them again. The subtitle's text is not brought back with its box.
    Weights(b, {0.0f, 0.0f});
    Weights(s, {0.0f, 0.0f});
    graph->Evaluate(0.0);
    graph->Stop();
    EXPECT_TRUE(container->activeSelf());
    EXPECT_TRUE(subtitleBox->activeSelf());
    EXPECT_EQ(SubtitleText(), "");
}

TEST_F(StoryTracksTest, AnEmptyHookTextHidesABubbleButKeepsASubtitleShown) {
    // Replaces the hook set by the fixture, so both clips have a text of their own but get an
    // empty one back.
    QM::StoryTimelineUtil::onGetStoryText = [](const std::string&, const std::string&) { return std::string(); };
    // A known text in both labels tells a label that was left alone from one that was overwritten
    // with an empty string: the bubble keeps "before", the subtitle loses it.
    bubbleLabel->SetText(u"before");
    subtitle->SetText(u"before");
    auto bubbles = std::make_shared<QM::StoryBubbleTextTrack>();
    bubbles->clips = {MakeClip(Bubble("x"))};
    auto subs = std::make_shared<QM::StoryTextTrack>();
    subs->clips = {MakeClip(Subtitle("y"))};
    Add(bubbles, npc);
    Add(subs, subtitle);
    graph->Play();
    graph->Evaluate(1.0);
    EXPECT_FALSE(container->activeSelf());
    EXPECT_EQ(BubbleText(), "before");
    EXPECT_TRUE(subtitleBox->activeSelf());
    EXPECT_EQ(SubtitleText(), "");
}

// The two tracks fail at different depths: "bare" has a container with no text below it, and
// subtitleBox has no container at all. Each case has its own message.
TEST_F(StoryTracksTest, ABubbleWithoutItsChildrenWarnsOnceAndDrivesNothing) {
    qmtest::LogCapture log;
    GameObject* bare = scene.Element("bare", Vector2(10, 10))->gameObject();
    GameObject* c = scene.Element("container", Vector2(10, 10), Vector2(), bare)->gameObject();
    auto bubbles = std::make_shared<QM::StoryBubbleTextTrack>();
    bubbles->clips = {MakeClip(Bubble("x"))};
    auto noContainer = std::make_shared<QM::StoryBubbleTextTrack>();
    noContainer->clips = {MakeClip(Bubble("x"))};
    Add(bubbles, bare);
    Add(noContainer, subtitleBox);
    graph->Play();
    graph->Evaluate(20.0);  // no clip active: a working track would hide the container
    // The second frame would raise the counts to 2 if the warning were repeated on every frame.
    graph->Evaluate(20.0);
    EXPECT_TRUE(c->activeSelf());
    int textWarnings = 0, containerWarnings = 0;
    for (const auto& m : log.Messages()) {
        // The comparison gives a bool that adds 0 or 1, so this counts messages, not repeats of
        // the phrase inside one message.
        textWarnings += m.find("child not exist: text or text_bg") != std::string::npos;
        containerWarnings += m.find("child not exist: container") != std::string::npos;
    }
    EXPECT_EQ(textWarnings, 1);
    EXPECT_EQ(containerWarnings, 1);
}

// The clip runs for 2 seconds, so at 1.0 its progress is 0.5 and the anchors stand at x = 0.5 *
// 1.0 = 0.5 and y = 0.5 * 0.5 = 0.25. The blend weight at that time is also 0.5 and becomes the
// alpha. Unlike the other text tracks, this one shows its text at a weight of one half.
TEST_F(StoryTracksTest, AMovingSubtitleFollowsItsClipTimeAndBlendWeight) {
    auto clip = std::make_shared<StoryTextTransitClip>();
    clip->template_.text = "move";
    clip->template_.startPercent = Vector2(0.0f, 0.0f);
    clip->template_.endPercent = Vector2(1.0f, 0.5f);
    auto track = std::make_shared<QM::StoryTextTransitTrack>();
    engine::TimelineClip tc = MakeClip(clip, 0.0, 2.0);
    tc.blendIn = 2.0;  // weight rises from 0 to 1 over the whole clip
    track->clips = {tc};
    Add(track, subtitle);
    // An offset other than zero is set first so that its reset can be seen: during the clip the
    // anchors alone place the label.
    subtitle->rectTransform()->SetAnchoredPosition(Vector2(30, 40));
    graph->Play();
    graph->Evaluate(1.0);
    auto* rt = subtitle->rectTransform();
    EXPECT_FLOAT_EQ(subtitle->color().a, 0.5f);
    // Only the alpha follows the weight; the color itself is not dimmed.
    EXPECT_FLOAT_EQ(subtitle->color().r, 1.0f);
    EXPECT_FLOAT_EQ(rt->anchorMin().x, 0.5f);
    EXPECT_FLOAT_EQ(rt->anchorMin().y, 0.25f);
    EXPECT_FLOAT_EQ(rt->anchorMax().x, 0.5f);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 0.0f);
    EXPECT_EQ(SubtitleText(), "move!");
    // Past the end at 2.0 the label's own object is switched off, not its parent box, and Stop
    // switches it on again.
    graph->Evaluate(3.0);
    EXPECT_FALSE(subtitle->gameObject()->activeSelf());
    EXPECT_EQ(SubtitleText(), "");
    graph->Stop();
    EXPECT_TRUE(subtitle->gameObject()->activeSelf());
}

TEST_F(StoryTracksTest, VisibilityScalesToZeroAndBackAndRestoresAtStop) {
    GameObject* prop = GameObject::Create("prop");
    // A scale other than one shows that the track brings back the scale it found and does not
    // simply set one.
    prop->transform()->SetLocalScale(Vector3(2, 2, 2));
    auto track = std::make_shared<QM::StoryObjectVisibleTrack>();
    track->clips = {MakeClip(std::make_shared<StoryObjectVisibleClip>(), 1.0, 1.0)};
    Add(track, prop);
    graph->Play();
    graph->Evaluate(0.0);  // no clip on the first frame hides at once
    EXPECT_EQ(prop->transform()->localScale(), Vector3());
    graph->Evaluate(1.5);
    EXPECT_EQ(prop->transform()->localScale(), Vector3(2, 2, 2));
    graph->Evaluate(3.0);
    EXPECT_EQ(prop->transform()->localScale(), Vector3());
    graph->Stop();
    EXPECT_EQ(prop->transform()->localScale(), Vector3(2, 2, 2));
}

// The mixer is driven without a graph so that the same object can be run twice. OnGraphStop takes
// no target, so the mixer has to remember the prop from ProcessFrame. The second run hides the
// prop only if Stop also put back the first-frame state.
TEST_F(StoryTracksTest, AVisibilityMixerRunAgainAfterStopHidesOnItsFirstFrame) {
    GameObject* prop = GameObject::Create("prop");
    StoryObjectVisibleMixerBehaviour mixer;
    StoryObjectVisibleBehaviour record;
    engine::MixerInput off{0.0f, &record, 0.0, 1.0};
    mixer.ProcessFrame(prop, std::span(&off, 1));
    EXPECT_EQ(prop->transform()->localScale(), Vector3());
    mixer.OnGraphStop();
    EXPECT_EQ(prop->transform()->localScale(), Vector3::one());
    EXPECT_TRUE(mixer.isVisible());
    mixer.ProcessFrame(prop, std::span(&off, 1));
    EXPECT_EQ(prop->transform()->localScale(), Vector3());
}

// The clip starts at 1.0, so the graph times 1.5 and 2.5 are 0.5 and 1.5 inside it.
TEST_F(StoryTracksTest, ParticlesPlayAtTheClipTimeAndStopAfter) {
    GameObject* fx = GameObject::Create("fx");
    auto* ps = fx->AddComponent<engine::ParticleSystem>();
    auto track = std::make_shared<QM::StoryParticleTrack>();
    track->clips = {MakeClip(std::make_shared<StoryParticleClip>(), 1.0, 2.0)};
    const int t = Add(track, fx);
    graph->Play();
    graph->Evaluate(1.5);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FLOAT_EQ(ps->time, 0.5f);
    graph->Evaluate(2.5);
    // Still one: the system is started when the clip becomes active and not again on each later
    // frame.
    EXPECT_EQ(ps->playCount(), 1);
    EXPECT_FLOAT_EQ(ps->time, 1.5f);
    Weights(t, {0.5f});  // not above one half: inactive
    graph->Evaluate(2.5);
    EXPECT_FALSE(ps->isPlaying());
    graph->SetBinding(t, GameObject::Create("noParticles"));
    graph->Evaluate(1.5);  // wrong kind of binding: nothing happens
    EXPECT_FALSE(ps->isPlaying());
}

// The cut happens between two frames in the middle of one clip, so the track has to remember which
// camera it shook last. On the next frame it sets that one to zero and moves the gains to the new
// one; Stop then clears the camera that is active at the end.
TEST_F(StoryTracksTest, ACameraCutDuringAShakeZeroesTheOldCamera) {
    auto makeCam = [](const char* name) {
        auto* vc = GameObject::Create(name)->AddComponent<engine::VirtualCamera>();
        // The shake is written into the noise settings, so each camera needs an object of its own
        // to compare.
        vc->noise = std::make_unique<engine::CameraNoise>();
        return vc;
    };
    engine::VirtualCamera* cam1 = makeCam("cam1");
    engine::VirtualCamera* cam2 = makeCam("cam2");
    auto* brain = GameObject::Create("main")->AddComponent<engine::CameraBrain>();
    brain->SetActiveVirtualCamera(cam1);
    auto shake = std::make_shared<StoryScreenShakeClip>();
    shake->template_.amplitudeGain = 1.5f;
    shake->template_.frequencyGain = 2.0f;
    auto track = std::make_shared<QM::StoryScreenShakeTrack>();
    track->clips = {MakeClip(shake, 0.0, 5.0)};
    // The binding is the brain, and the camera to shake is whichever one is active on it in that
    // frame.
    Add(track, brain);
    graph->Play();
    graph->Evaluate(1.0);
    EXPECT_FLOAT_EQ(cam1->noise->amplitudeGain, 1.5f);
    EXPECT_FLOAT_EQ(cam1->noise->frequencyGain, 2.0f);
    brain->SetActiveVirtualCamera(cam2);
    graph->Evaluate(2.0);
    EXPECT_FLOAT_EQ(cam1->noise->amplitudeGain, 0.0f);
    EXPECT_FLOAT_EQ(cam1->noise->frequencyGain, 0.0f);
    EXPECT_FLOAT_EQ(cam2->noise->amplitudeGain, 1.5f);
    graph->Stop();
    EXPECT_FLOAT_EQ(cam2->noise->amplitudeGain, 0.0f);
    EXPECT_FLOAT_EQ(cam2->noise->frequencyGain, 0.0f);
}

TEST_F(StoryTracksTest, ScriptClipsRaiseEndThenBeginAndStopEndsTheOpenClip) {
    std::vector<std::string> calls;
    // Builds a recorder that writes a call as kind, track name, type and data joined by colons,
    // such as "begin:talk:2:b:c". The vector is held by reference and must outlive the graph's
    // last callback; the kind is copied into the inner lambda, since the outer parameter is gone
    // by the time it runs.
    auto rec = [&calls](const char* kind) {
        return [&calls, kind](const std::string& track, int type, const std::vector<std::string>& data) {
            std::string s = std::string(kind) + ":" + track + ":" + std::to_string(type);
            for (const auto& d : data) s += ":" + d;
            calls.push_back(s);
        };
    };
    QM::StoryTimelineUtil::onStoryScriptBegin = rec("begin");
    QM::StoryTimelineUtil::onStoryScriptEnd = rec("end");
    auto a = std::make_shared<StoryScriptClip>();
    a->template_.scriptType = 1;
    a->template_.scriptData = {"a"};
    auto b = std::make_shared<StoryScriptClip>();
    b->template_.scriptType = 2;
    b->template_.scriptData = {"b", "c"};
    auto track = std::make_shared<QM::StoryScriptTrack>();
    track->name = "talk";
    track->clips = {MakeClip(a, 0.0, 1.0), MakeClip(b, 1.0, 1.0)};
    // The track works without a bound object; the callbacks tell tracks apart by the name set
    // above.
    Add(track, nullptr);
    graph->Play();
    graph->Evaluate(0.5);
    // Still inside the first clip, so this frame must add no call.
    graph->Evaluate(0.6);
    // This frame leaves the first clip and enters the second, so it raises two calls, the end
    // before the begin. Stop adds the last end, as the second clip would have run until 2.0.
    graph->Evaluate(1.5);
    graph->Stop();
    EXPECT_EQ(calls, (std::vector<std::string>{"begin:talk:1:a", "end:talk:1:a", "begin:talk:2:b:c", "end:talk:2:b:c"}));
}

TEST_F(StoryTracksTest, EveryGraphGetsItsOwnRecordsWithFlagsClearedAtStart) {
    auto clip = Bubble("hi");
    clip->template_.isSet = true;  // a stale run state in the template is not carried into a run
    auto bubbles = std::make_shared<QM::StoryBubbleTextTrack>();
    bubbles->clips = {MakeClip(clip)};
    Add(bubbles, npc);
    graph->Play();
    graph->Evaluate(1.0);
    // If the stale flag had reached the run, the text would count as already set and the label
    // would not change.
    EXPECT_EQ(BubbleText(), "hi!");
    EXPECT_TRUE(static_cast<StoryBubbleTextBehaviour*>(graph->behaviour(0, 0))->isSet);
    EXPECT_NE(graph->behaviour(0, 0), nullptr);
    // The flag was cleared on the graph's own record, so the clip's template still holds what the
    // test put there.
    EXPECT_TRUE(clip->template_.isSet);
}

}  // namespace
