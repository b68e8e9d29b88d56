/*
 * Checks how JSON templates become action trees and how an actor loads and caches them by name.
 * FactoryTest replaces the factory's text loader with one that reads an in-memory map and counts
 * its calls; tests then either parse text directly or register a template with AddTemplate and ask
 * for it by name. The loader and the factory's ready state are global and outlive a test, so the
 * fixture sets and resets both. The last fixture loads from packed resources instead.
 */
#include "actions/action_factory.h"

#include <gtest/gtest.h>

#include <map>

#include "action_test_util.h"
#include "actions/appearance_actions.h"
#include "actions/composite_actions.h"
#include "actions/message_actions.h"
#include "actions/transform_actions.h"
#include "resources/tests/store_fixture.h"

namespace {

using actiontest::ActorTest;
using namespace olvex;

class FactoryTest : public ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        ActionFactory::Init(true);
        // The lambda captures this fixture, so it must be removed before the fixture goes away.
        // Each request counts, even one for an unknown path, which is answered with nullopt.
        ActionFactory::SetTextLoader([this](const std::string& path) -> std::optional<std::string> {
            ++loads;
            auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
        });
    }
    // Removes the loader that points into this fixture, then forces Init so that a Clear made by
    // one test does not leave the factory switched off for the next.
    void TearDown() override {
        ActionFactory::SetTextLoader(nullptr);
        ActionFactory::Init(true);
        ActorTest::TearDown();
    }
    // Stores the text under the full path the factory asks for: popup becomes
    // Assets/Res/UI/animation/act/popup.bytes. With another folder or extension, lookups by name
    // would miss.
    void AddTemplate(const std::string& name, std::string json) {
        files["Assets/Res/UI/animation/act/" + name + ".bytes"] = std::move(json);
    }
    std::map<std::string, std::string> files;
    int loads = 0;
};

// A template text and the ClassName expected of the action built from it, which can differ from
// the actionType in the text.
struct KindCase {
    const char* json;
    const char* cls;
};
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.cls;
}

class TemplateKinds : public FactoryTest, public testing::WithParamInterface<KindCase> {};

TEST_P(TemplateKinds, BuildsTheClass) {
    ActionPtr a = ActionFactory::DeSerializeObject(std::string_view(GetParam().json));
    ASSERT_TRUE(a) << GetParam().json;
    EXPECT_STREQ(a->ClassName(), GetParam().cls);
}

// A trailing Node in the type does not change the class: ActionMoveToNode builds ActionMoveTo.
// Several rows give nothing but the type, so the other fields must be optional.
INSTANTIATE_TEST_SUITE_P(
    All, TemplateKinds,
    testing::Values(KindCase{R"({"actionType":"ActionParallel"})", "ActionParallel"},
                    KindCase{R"({"actionType":"ActionSequenceNode"})", "ActionSequence"},
                    KindCase{R"({"actionType":"ActionSendMessage"})", "ActionSendMessage"},
                    KindCase{R"({"actionType":"ActionDelay","duration":1})", "ActionDelay"},
                    KindCase{R"({"actionType":"ActionMoveToNode","moveX":1})", "ActionMoveTo"},
                    KindCase{R"({"actionType":"ActionMoveBy"})", "ActionMoveBy"},
                    KindCase{R"({"actionType":"ActionScaleTo"})", "ActionScaleTo"},
                    KindCase{R"({"actionType":"ActionScaleBy"})", "ActionScaleBy"},
                    KindCase{R"({"actionType":"ActionRotateTo"})", "ActionRotateTo"},
                    KindCase{R"({"actionType":"ActionRotateBy"})", "ActionRotateBy"},
                    KindCase{R"({"actionType":"ActionFadeIn"})", "ActionFadeIn"},
                    KindCase{R"({"actionType":"ActionFadeOut"})", "ActionFadeOut"},
                    KindCase{R"({"actionType":"ActionFadeBy","alpha":-0.5})", "ActionFadeBy"},
                    KindCase{R"({"actionType":"ActionFadeTo","alpha":0.3})", "ActionFadeTo"},
                    KindCase{R"({"actionType":"ActionTintBy","r":1})", "ActionTintBy"},
                    KindCase{R"({"actionType":"ActionTintTo","a":1})", "ActionTintTo"}));

// Two failures are kept apart: a well-formed template with no class to build gives null, which a
// parent can leave out, while text of the wrong shape throws.
TEST_F(FactoryTest, UnbuildableAndUnknownTypesGiveNothingMalformedTextRaises) {
    EXPECT_EQ(ActionFactory::DeSerializeObject(std::string_view(R"({"actionType":"ActionRepeat"})")),
              nullptr);
    EXPECT_EQ(ActionFactory::DeSerializeObject(std::string_view(R"({"actionType":"Teleport"})")), nullptr);
    // In order: a root that is not an object, cut-off text, a missing actionType, a child that is
    // not an object, and a string where a number belongs.
    for (const char* bad :
         {"[1,2]", "{", R"({"duration":1})", R"({"actionType":"ActionSequence","children":[3]})",
          R"({"actionType":"ActionMoveBy","moveX":"far"})"})
        EXPECT_THROW(ActionFactory::DeSerializeObject(std::string_view(bad)), ActionError) << bad;
    // A hundred nested sequences, properly closed and of a known type, so depth alone makes this
    // text fail.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += R"({"actionType":"ActionSequence","children":[)";
    deep += R"({"actionType":"ActionFadeIn"})";
    for (int i = 0; i < 100; ++i) deep += "]}";
    EXPECT_THROW(ActionFactory::DeSerializeObject(std::string_view(deep)), ActionError);
}

TEST_F(FactoryTest, DefaultsAndTruncation) {
    auto scale = std::dynamic_pointer_cast<ActionScaleTo>(ActionFactory::DeSerializeObject(std::string_view(
        R"({"actionType":"ActionScaleTo","scaleX":2,"scaleY":3,"duration":1,"repeatTimes":2.9})")));
    ASSERT_TRUE(scale);
    EXPECT_FLOAT_EQ(scale->GetRepeatTimes(), 2.0f);
    Started(scale);
    // One 5 s step passes the 1 s duration, so the scale lands on its target.
    scale->StepTimer(5.0f);
    EXPECT_EQ(object->transform()->localScale(), engine::Vector3(2, 3, 0));  // absent scaleZ targets 0

    auto neg = std::dynamic_pointer_cast<ActionInterval>(ActionFactory::DeSerializeObject(
        std::string_view(R"({"actionType":"ActionFadeBy","repeatTimes":-1.5,"moveMethod":2,"delay":0.25})")));
    // Truncation goes toward zero: 2.9 gave 2 above, and -1.5 gives -1, where rounding down would
    // give -2.
    EXPECT_FLOAT_EQ(neg->GetRepeatTimes(), -1.0f);
    EXPECT_EQ(neg->GetMoveMethod(), MoveMethod::EaseOut);
    EXPECT_FLOAT_EQ(neg->GetDelay(), 0.25f);

    auto msg = std::dynamic_pointer_cast<ActionSendMessage>(
        ActionFactory::DeSerializeObject(std::string_view(R"({"actionType":"ActionSendMessage"})")));
    EXPECT_EQ(msg->messageName(), "message");

    // Missing children give an empty sequence, not null and not an error.
    auto seq = std::dynamic_pointer_cast<ActionSequence>(
        ActionFactory::DeSerializeObject(std::string_view(R"({"actionType":"ActionSequence"})")));
    ASSERT_TRUE(seq);
    EXPECT_TRUE(seq->children().empty());
}

TEST_F(FactoryTest, NestedTemplateBuildsTheExpectedTree) {
    AddTemplate("popup", R"({"actionType":"ActionSequenceNode","children":[
        {"actionType":"ActionScaleToNode","scaleX":1.2,"scaleY":1.2,"scaleZ":1,"duration":0.1},
        {"actionType":"ActionParallelNode","children":[
            {"actionType":"ActionFadeInNode","duration":0.2},
            {"actionType":"ActionRepeat"},
            {"actionType":"ActionRotateByNode","rotateZ":90,"duration":0.2}]},
        {"actionType":"ActionSendMessageNode","message":"OnPopupShown"}]})");
    ActionPtr tree = ActionFactory::CreateActionByName("popup");
    auto seq = std::dynamic_pointer_cast<ActionSequence>(tree);
    ASSERT_TRUE(seq);
    ASSERT_EQ(seq->children().size(), 3u);
    EXPECT_STREQ(seq->children()[0]->ClassName(), "ActionScaleTo");
    auto par = std::dynamic_pointer_cast<ActionParallel>(seq->children()[1]);
    ASSERT_TRUE(par);
    ASSERT_EQ(par->children().size(), 2u);  // the unbuildable child is left out
    // The rotation is third in the text but second here, because leaving out ActionRepeat closes
    // the gap.
    EXPECT_STREQ(par->children()[1]->ClassName(), "ActionRotateBy");
    EXPECT_EQ(std::dynamic_pointer_cast<ActionSendMessage>(seq->children()[2])->messageName(),
              "OnPopupShown");
    // The first tree is still held, so the second cannot reuse its address and compare equal by
    // chance.
    EXPECT_NE(ActionFactory::CreateActionByName("popup"), tree);  // a new tree every time
    EXPECT_EQ(ActionFactory::CreateActionByName("missing"), nullptr);
}

// The template stays in the map throughout, so the nulls come from the factory's state, not from a
// failed load. Init(false) does not bring a cleared factory back.
TEST_F(FactoryTest, ClearStopsBuildingUntilAForcedInit) {
    AddTemplate("fade", R"({"actionType":"ActionFadeIn","duration":1})");
    ActionFactory::Clear();
    EXPECT_EQ(ActionFactory::CreateActionByName("fade"), nullptr);
    ActionFactory::Init(false);
    EXPECT_EQ(ActionFactory::CreateActionByName("fade"), nullptr);
    ActionFactory::Init(true);
    EXPECT_NE(ActionFactory::CreateActionByName("fade"), nullptr);
}

TEST_F(FactoryTest, RunActionTemplateCachesOnlyTheActorsOwnTemplate) {
    AddTemplate("spin", R"({"actionType":"ActionRotateBy","rotateZ":90,"duration":1})");
    actor->animationName = "spin";
    actor->cacheAction = true;
    // The name matches animationName and caching is on, so the first run loads the text and the
    // second needs no load.
    EXPECT_TRUE(actor->RunActionTemplate("spin"));
    EXPECT_TRUE(actor->RunActionTemplate("spin"));
    EXPECT_EQ(loads, 1);
    // Now neither condition for caching holds, so both runs ask the loader again and the count
    // goes from 1 to 3.
    actor->cacheAction = false;
    actor->animationName = "other";
    EXPECT_TRUE(actor->RunActionTemplate("spin"));
    EXPECT_TRUE(actor->RunActionTemplate("spin"));
    EXPECT_EQ(loads, 3);
    EXPECT_FALSE(actor->RunActionTemplate("nothing"));
}

TEST_F(FactoryTest, PlayOnStartRunsTheTemplateAtCreationOnlyWithAName) {
    AddTemplate("grow", R"({"actionType":"ActionScaleTo","scaleX":2,"scaleY":2,"scaleZ":2,"duration":0.1})");
    // Sets the fields in the constructor, so they are in place before the actor can act on them;
    // setting them after AddComponent could be too late.
    struct Preset : Actor {
        explicit Preset(std::string n) {
            animationName = std::move(n);
            playAnimationOnStart = true;
        }
    };
    auto* a = engine::GameObject::Create("a")->AddComponent<Preset>("grow");
    auto* b = engine::GameObject::Create("b")->AddComponent<Preset>("");
    StepFrames(6);
    EXPECT_EQ(a->transform()->localScale(), engine::Vector3(2, 2, 2));
    EXPECT_EQ(b->transform()->localScale(), engine::Vector3(1, 1, 1));
    // The single load belongs to a; b has no name and does not reach the loader.
    EXPECT_EQ(loads, 1);
}

}  // namespace

namespace {

// Installs no loader here, so it depends on FactoryTest having put the default one back.
class FactoryStoreTest : public qmtest::StoreTest {};

TEST_F(FactoryStoreTest, TemplatesLoadThroughTheResourceFacade) {
    WriteSource(
        "Assets/Res/UI/animation/act/pop.bytes",
        R"({"actionType":"ActionSequenceNode","children":[{"actionType":"ActionFadeInNode","duration":0.2}]})");
    // The bundle lists the folder Assets/Res/UI, which takes in the template written above.
    Pack({{"main",
           {{"version", 1},
            {"variants", {"HD"}},
            {"bundles", {{{"name", "ui.ab"}, {"assets", {"Assets/Res/UI"}}}}}}},
          {"sub", {{"version", 1}}}});
    EXPECT_EQ(olvex::ActionFactory::CreateActionByName("pop"), nullptr);  // the manager is not ready yet
    LaunchManager();
    // The same call that gave null before the launch now succeeds, so an early failure must not be
    // remembered.
    olvex::ActionPtr tree = olvex::ActionFactory::CreateActionByName("pop");
    ASSERT_TRUE(tree);
    EXPECT_STREQ(tree->ClassName(), "ActionSequence");
    EXPECT_EQ(olvex::ActionFactory::CreateActionByName("nothing"), nullptr);
}

}  // namespace
