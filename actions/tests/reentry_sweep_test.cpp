// The call-out sweep of the story tracks: the scripts' story hooks are raised by the tracks'
// mixers with a listener that destroys the track's bound object at once, and with one that
// re-enters (evaluates the graph again and sets another hook while the running one runs). Run
// under the address sanitizer; the re-entry rows also check that each clip asks once.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "actions/story_timeline_util.h"
#include "actions/story_tracks.h"
#include "actions/tests/reentry_sweep_rows.h"
#include "engine/core/game_object.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"
#include "ui/rich_text.h"

namespace {

using engine::GameObject;
using engine::Vector2;
using QM::StoryTimelineUtil;

enum class Listener { Destroy, ReEnter };

// Declared ahead because Row takes it by reference, while the fixture's parameter type needs Row
// complete.
class ActionsSweep;
// One hook to raise. The name goes into the test's name, cls and member are reported as coverage,
// and the member's prefix also decides which cases are skipped. run is a plain function pointer,
// so the lambdas in the table can capture nothing.
struct Row {
    const char* name;
    const char* cls;
    const char* member;
    void (*run)(ActionsSweep& t, Listener l);
};

class ActionsSweep : public qmtest::EngineTest, public ::testing::WithParamInterface<std::tuple<Row, Listener>> {
  public:
    // Builds two places for text: a label three levels below the npc, and a subtitle inside its
    // box. The bubble track is bound to the npc alone, so the text has to find its way down to
    // that label.
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        npc = scene.Element("npc", Vector2(100, 100))->gameObject();
        container = scene.Element("container", Vector2(100, 100), Vector2(), npc)->gameObject();
        auto* bg = scene.Element("text_bg", Vector2(100, 100), Vector2(), container)->gameObject();
        bubbleLabel = scene.Element("text", Vector2(100, 100), Vector2(), bg)->gameObject()->AddComponent<engine::Text>();
        subtitleBox = scene.Element("subtitleBox", Vector2(400, 100))->gameObject();
        subtitle = scene.Element("subtitle", Vector2(400, 100), Vector2(), subtitleBox)
                       ->gameObject()
                       ->AddComponent<QM::RichText>();
    }
    void TearDown() override {
        // The graph goes first, while the objects its tracks are bound to still exist. The hooks
        // are static and capture this fixture or a test's locals by reference, so they are cleared
        // before another test can raise them.
        graph.reset();
        StoryTimelineUtil::onGetStoryText = nullptr;
        StoryTimelineUtil::onStoryScriptBegin = nullptr;
        StoryTimelineUtil::onStoryScriptEnd = nullptr;
        EngineTest::TearDown();
    }
    template <class Clip>
    static engine::TimelineClip MakeClip(std::shared_ptr<Clip> asset, double start, double duration) {
        engine::TimelineClip c;
        c.start = start;
        c.duration = duration;
        c.asset = std::move(asset);
        return c;
    }

    qmtest::UiScene scene;
    GameObject* npc = nullptr;
    GameObject* container = nullptr;
    engine::Text* bubbleLabel = nullptr;
    GameObject* subtitleBox = nullptr;
    QM::RichText* subtitle = nullptr;
    std::unique_ptr<engine::PlayableGraph> graph = std::make_unique<engine::PlayableGraph>();
    // Counts text requests: the first hook adds 1 and its replacement adds 10, so the sum tells
    // which of them ran.
    int asked = 0;
};

// A text track whose text hook destroys what the track shows the text on, or evaluates the
// graph again and sets another hook from inside the running one.
template <class Track, class Clip>
void TextHook(ActionsSweep& t, Listener l, engine::Object* binding, GameObject* victim, bool transit) {
    // The binding is what the track is given, and the victim is what the listener destroys; the
    // two may be different objects. The clip spans 0 to 2, so both evaluations below fall inside
    // it.
    auto clip = std::make_shared<Clip>();
    clip->template_.text = "line";
    auto track = std::make_shared<Track>();
    track->clips = {ActionsSweep::MakeClip(clip, 0.0, 2.0)};
    t.graph->AddTrack(track, binding);
    t.graph->Play();
    // Tracks the victim's life, because the raw pointer says nothing once the object is destroyed.
    engine::Ref<GameObject> gone(victim);
    StoryTimelineUtil::onGetStoryText = [&t, l, victim](const std::string& text, const std::string&) {
        ++t.asked;
        if (l == Listener::Destroy) {
            // The mixer gets its text back after the target is gone, and must neither touch the
            // target nor ask again in the evaluation at 1.0.
            engine::Object::DestroyImmediate(victim);
            return text;
        }
        // Replaces the function object that is running right now, while the lines after it still
        // read its captures. This holds only if the caller keeps that object alive for the length
        // of the call.
        StoryTimelineUtil::onGetStoryText = [&t](const std::string& s, const std::string&) {
            t.asked += 10;
            return s + "?";
        };
        // Evaluates the same time again, so the same clip is met. If the clip were marked as asked
        // only after its hook returned, the new hook would run and asked would become 11.
        t.graph->Evaluate(0.5);  // the mixer again, from inside its own hook
        return text + "!";
    };
    t.graph->Evaluate(0.5);
    t.graph->Evaluate(1.0);
    if (l == Listener::Destroy) {
        EXPECT_FALSE(gone);
        EXPECT_EQ(t.asked, 1);
        return;
    }
    EXPECT_EQ(t.asked, 1) << "the clip asked once, also when its mixer ran again inside the hook";
    const std::string shown = transit || binding == t.subtitle ? engine::Utf16ToUtf8(t.subtitle->text())
                                                               : engine::Utf16ToUtf8(t.bubbleLabel->text());
    // The outer hook's answer is the one shown; a question mark at the end would mean the
    // replacement had been asked.
    EXPECT_EQ(shown, "line!");
}

// A script clip's hooks: the first clip's begin or end hook evaluates the graph again at the next
// clip and sets other hooks while it runs; every clip still begins and ends once, in order.
void ScriptHooks(ActionsSweep& t, Listener, bool endHook) {
    // The listener is ignored, as the destroy cases are skipped before they get here. The two
    // clips lie end to end, so time 0.5 is in the first and 1.5 in the second.
    auto a = std::make_shared<StoryScriptClip>();
    a->template_.scriptType = 1;
    auto b = std::make_shared<StoryScriptClip>();
    b->template_.scriptType = 2;
    auto track = std::make_shared<QM::StoryScriptTrack>();
    track->name = "talk";
    track->clips = {ActionsSweep::MakeClip(a, 0.0, 1.0), ActionsSweep::MakeClip(b, 1.0, 1.0)};
    t.graph->AddTrack(track, nullptr);
    t.graph->Play();
    std::vector<std::string> calls;
    // Makes a hook that logs its kind and the clip's script type, for example begin1.
    auto rec = [&calls](const char* kind) {
        return [&calls, kind](const std::string&, int type, const std::vector<std::string>&) {
            calls.push_back(std::string(kind) + std::to_string(type));
        };
    };
    StoryTimelineUtil::onStoryScriptBegin = rec("begin");
    StoryTimelineUtil::onStoryScriptEnd = rec("end");
    bool once = false;
    auto reenter = [&t, &once, &calls, rec](const char* kind, int type) {
        // Logged before the nested evaluation, so that this call stands ahead of those it causes.
        calls.push_back(std::string(kind) + std::to_string(type));
        if (once) return;
        once = true;
        // Plain recorders take over first, so the nested evaluation logs its calls without
        // entering here again.
        StoryTimelineUtil::onStoryScriptBegin = rec("begin");
        StoryTimelineUtil::onStoryScriptEnd = rec("end");
        t.graph->Evaluate(1.5);
    };
    if (endHook) {
        StoryTimelineUtil::onStoryScriptEnd = [reenter](const std::string&, int type, const std::vector<std::string>&) {
            reenter("end", type);
        };
    } else {
        StoryTimelineUtil::onStoryScriptBegin = [reenter](const std::string&, int type,
                                                          const std::vector<std::string>&) { reenter("begin", type); };
    }
    // With the begin hook, this evaluation logs begin1 and, nested inside it, end1 and begin2.
    // With the end hook it logs only begin1; the next one logs end1 and, nested, begin2. Either
    // way the outer evaluation must not repeat what the nested one did, and end2 comes from Stop.
    t.graph->Evaluate(0.5);
    t.graph->Evaluate(1.5);
    t.graph->Stop();
    EXPECT_EQ(calls, (std::vector<std::string>{"begin1", "end1", "begin2", "end2"}));
}

// Feeds both the tests and the coverage list, so a hook added here is raised and reported
// together. The class and member strings must match the registered names.
const Row kRows[] = {
    {"BubbleText", "QM.StoryTimelineUtil", "onGetStoryText",
     [](ActionsSweep& t, Listener l) {
         // The victim is the container below the bound npc, so the binding itself survives while
         // the label goes with its parent.
         TextHook<QM::StoryBubbleTextTrack, StoryBubbleTextClip>(t, l, t.npc, t.container, false);
     }},
    {"SubtitleText", "QM.StoryTimelineUtil", "onGetStoryText",
     [](ActionsSweep& t, Listener l) {
         TextHook<QM::StoryTextTrack, StoryTextClip>(t, l, t.subtitle, t.subtitle->gameObject(), false);
     }},
    {"MovingSubtitleText", "QM.StoryTimelineUtil", "onGetStoryText",
     [](ActionsSweep& t, Listener l) {
         TextHook<QM::StoryTextTransitTrack, StoryTextTransitClip>(t, l, t.subtitle, t.subtitle->gameObject(), true);
     }},
    {"ScriptBegin", "QM.StoryTimelineUtil", "onStoryScriptBegin",
     [](ActionsSweep& t, Listener l) { ScriptHooks(t, l, false); }},
    {"ScriptEnd", "QM.StoryTimelineUtil", "onStoryScriptEnd", [](ActionsSweep& t, Listener l) { ScriptHooks(t, l, true); }},
};

TEST_P(ActionsSweep, ListenerMayDestroyOrReEnterTheRaiser) {
    const auto& [row, listener] = GetParam();
    // A search from the end limited to position 0 is a test for the prefix, which covers both the
    // begin and the end hook.
    if (listener == Listener::Destroy && std::string(row.member).rfind("onStoryScript", 0) == 0)
        GTEST_SKIP() << "a script track binds no object; what raises its hooks is the graph's mixer";
    row.run(*this, listener);
}

// Five rows with two listeners give ten cases, two of them skipped. The suffix keeps the names
// apart, as in BubbleTextDestroyed and BubbleTextReEntered.
INSTANTIATE_TEST_SUITE_P(Rows, ActionsSweep,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(Listener::Destroy, Listener::ReEnter)),
                         [](const ::testing::TestParamInfo<std::tuple<Row, Listener>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Listener::Destroy ? "Destroyed" : "ReEntered");
                         });

}  // namespace

namespace qmtest {

// Several rows raise the same hook, so a set removes the repeats: the five rows give three pairs,
// in sorted order.
std::vector<std::pair<std::string, std::string>> ActionsSweepCoverage() {
    std::set<std::pair<std::string, std::string>> pairs;
    for (const Row& r : kRows) pairs.emplace(r.cls, r.member);
    return {pairs.begin(), pairs.end()};
}

}  // namespace qmtest
