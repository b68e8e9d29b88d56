// The action runner and story classes as the scripts see them: the golden surface, a boot
// script that runs a template action on an actor and caches the message it ends with, and one
// that hooks into story playback while a story timeline plays.

#include <gtest/gtest.h>

#include <map>

#include "actions/action_factory.h"
#include "actions/actor.h"
#include "actions/story_timeline_util.h"
#include "actions/story_tracks.h"
#include "engine/ui/utf16.h"
#include "script/bindings/tests/surface_fixture.h"
#include "testing/ui_scene.h"
#include "ui/rich_text.h"

namespace {

// The area's classes in the order of the own list (the ones not built read "missing").
const std::vector<std::string> kStoryClasses = {
    "TweenParamsForwarder",
    "QM.StoryBillboard",
    "QM.StoryTimelineUtil",
    "olvex.Actor",
};

class StorySurface : public qmtest::SurfaceBoot {
  protected:
    void TearDown() override {
        olvex::ActionFactory::SetTextLoader(nullptr);
        QM::StoryTimelineUtil::onGetStoryText = nullptr;
        QM::StoryTimelineUtil::onStoryScriptBegin = nullptr;
        QM::StoryTimelineUtil::onStoryScriptEnd = nullptr;
        qmtest::SurfaceBoot::TearDown();
    }
};

TEST_F(StorySurface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("story_surface.txt", kStoryClasses);
}

// The template moves the object and ends with a message; the script's cached method gets it.
TEST_F(StorySurface, ActorRunsATemplateActionTheScriptStarted) {
    std::map<std::string, std::string> files = {
        {"Assets/Res/UI/animation/act/hop.bytes", R"({"actionType":"ActionSequenceNode","children":[
            {"actionType":"ActionMoveBy","moveX":2,"duration":0.2},
            {"actionType":"ActionSendMessage","message":"landed"}]})"}};
    olvex::ActionFactory::SetTextLoader([files](const std::string& path) -> std::optional<std::string> {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    });
    qmtest::UiScene scene = qmtest::UiScene::Create();
    auto* actor = scene.Element("hopper", {100, 100})->gameObject()->AddComponent<olvex::Actor>();
    StepFrames(1);
    Give("actor", actor);
    ASSERT_TRUE(Boot(R"(
        landed = 0
        function main()
            x0 = actor.transform.localPosition.x
            actor:AddMethodToCacheByName("landed", function() landed = landed + 1 end)
            started = actor:RunActionTemplate("hop")
            unknown = actor:RunActionTemplate("no_such_template")
            running = actor.hasRunningActions
            okWrite = pcall(function() actor.hasRunningActions = false end)
        end
    )"));
    EXPECT_TRUE(Bool("started"));
    EXPECT_FALSE(Bool("unknown"));
    EXPECT_FALSE(Bool("okWrite")) << "hasRunningActions is read-only";
    StepFrames(10);
    ASSERT_TRUE(Run("x = actor.transform.localPosition.x - x0; runningAfter = actor.hasRunningActions"));
    EXPECT_NEAR(Number("x"), 2.0, 1e-4);
    EXPECT_EQ(Integer("landed"), 1);
    EXPECT_FALSE(Bool("runningAfter"));
}

// A story timeline with a script clip and a subtitle clip: the scripts' hooks report the script
// clip's begin and end and give the subtitle its text.
TEST_F(StorySurface, StoryClipReachesTheScriptsHooks) {
    qmtest::UiScene scene = qmtest::UiScene::Create();
    auto* box = scene.Element("subtitleBox", {400, 100})->gameObject();
    auto* subtitle = scene.Element("subtitle", {400, 100}, {}, box)->gameObject()->AddComponent<QM::RichText>();
    ASSERT_TRUE(Boot(R"lua(
        calls = {}
        function main()
            QM.StoryTimelineUtil.onStoryScriptBegin = function(track, kind, data)
                local words = {}
                for w in Tovel.iter(data) do words[#words + 1] = w end
                calls[#calls + 1] = "begin " .. track .. " " .. kind .. " " .. table.concat(words, ",")
            end
            QM.StoryTimelineUtil.onStoryScriptEnd = function(track, kind) calls[#calls + 1] = "end " .. kind end
            QM.StoryTimelineUtil.onGetStoryText = function(text, id) return text .. "|" .. id end
            readBack = QM.StoryTimelineUtil.onGetStoryText
            noInstanceMember = QM.StoryTimelineUtil().ConvertClip == nil
        end
    )lua"));
    auto script = std::make_shared<StoryScriptClip>();
    script->template_.scriptType = 4;
    script->template_.scriptData = {"wave", "smile"};
    auto scriptTrack = std::make_shared<QM::StoryScriptTrack>();
    scriptTrack->name = "talk";
    engine::TimelineClip c;
    c.start = 0;
    c.duration = 1;
    c.asset = script;
    scriptTrack->clips = {c};
    auto text = std::make_shared<StoryTextClip>();
    text->template_.text = "hello";
    text->template_.textId = "t1";
    auto textTrack = std::make_shared<QM::StoryTextTrack>();
    c.asset = text;
    textTrack->clips = {c};
    engine::PlayableGraph graph;
    graph.AddTrack(scriptTrack, nullptr);
    graph.AddTrack(textTrack, subtitle);
    graph.Play();
    graph.Evaluate(0.2);
    graph.Evaluate(0.5);
    EXPECT_EQ(engine::Utf16ToUtf8(subtitle->text()), "hello|t1");
    graph.Stop();
    ASSERT_TRUE(Run("first, second = calls[1], calls[2]; count = #calls"));
    EXPECT_EQ(String("first"), "begin talk 4 wave,smile");
    EXPECT_EQ(String("second"), "end 4");
    EXPECT_EQ(Integer("count"), 2);
    EXPECT_EQ(Type("readBack"), "nil") << "callback properties are write-only";
    EXPECT_TRUE(Bool("noInstanceMember"));
}

}  // namespace
