// The scripts' surface is closed over components: every component class the four lists register
// is made by the factory that scene and template files use (under the same full name), or says
// why it cannot be made; a script adds each one, and a template declares each one with fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/play_fight_joystick.h"
#include "actions/story_timeline_util.h"
#include "app/startup/app_components.h"
#include "app/startup/tests/component_classes.h"
#include "app/startup/tests/reach_snippets.h"
#include "engine/core/template.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "script/bindings/tests/surface_fixture.h"
#include "testing/log_capture.h"
#include "ui/layer.h"
#include "world/audio_object.h"
#include "world/dynamic_resolution.h"

namespace {

using ::testing::IsEmpty;

class ComponentClosure : public qmtest::SurfaceBoot {
  protected:
    void SetUp() override {
        qmtest::SurfaceBoot::SetUp();
        QM::RegisterAppComponents();
        classes_ = qmtest::RegisteredComponentClasses();
        ASSERT_FALSE(classes_.empty());
        ASSERT_TRUE(Boot("function main() end"));
    }
    std::vector<qmtest::ComponentClass> classes_;
};

// The rule itself: a factory for every component class (the system's own under its Lua name),
// none for a refused one, so a scene cannot make what a script is told does not exist.
TEST_F(ComponentClosure, EveryComponentClassHasItsFactoryOrARefusal) {
    std::vector<std::string> faults;
    for (const auto& c : classes_) {
        std::string factory(engine::ComponentRegistry::NameOf(c.type));
        if (!c.notCreatable.empty()) {
            if (!factory.empty()) faults.push_back(c.luaName + " is refused, yet scenes make it as " + factory);
        } else if (factory.empty()) {
            faults.push_back(c.luaName + " has no factory");
        } else if (!c.luaName.starts_with("engine.") && factory != c.luaName) {
            faults.push_back(c.luaName + " has its factory under " + factory);
        }
    }
    EXPECT_THAT(faults, IsEmpty());
}

TEST_F(ComponentClosure, AScriptAddsEachComponentClassOnce) {
    ASSERT_TRUE(Run(qmtest::AddEachComponentSnippet(classes_)));
    EXPECT_EQ(String("report"), qmtest::ExpectedReport(classes_));
    StepFrames(2);  // every added component starts and runs its frames without a partner
}

// Each creatable class is a template's component under its full name, with nothing logged.
TEST_F(ComponentClosure, ATemplateDeclaresEachCreatableComponentClass) {
    qmtest::LogCapture log;
    for (const auto& c : classes_) {
        if (!c.notCreatable.empty()) continue;
        std::string factory(engine::ComponentRegistry::NameOf(c.type));
        engine::GameObject* go = engine::InstantiateFromText(
            R"({"name":"t","components":[{"type":")" + factory + R"("}]})");
        ASSERT_NE(go, nullptr) << c.luaName;
        bool found = false;
        for (const auto& comp : go->components()) found |= std::type_index(typeid(*comp)) == c.type;
        EXPECT_TRUE(found) << c.luaName;
    }
    for (const auto& m : log.Messages()) EXPECT_EQ(m.find("[Engine] template"), std::string::npos) << m;
}

// The fields the scene sets on the newly reachable classes.
TEST_F(ComponentClosure, TemplatesSetTheFieldsOfTheNewlyReachableClasses) {
    qmtest::LogCapture log;
    engine::GameObject* root = engine::InstantiateFromText(R"({"name":"root",
        "components":[
          {"type":"UI.RectTransform"},
          {"type":"QM.PlayFightJoystick","fields":{"thumb":"thumb","radiusBase":2,"radiusBaseValue":40,
                                                 "skillDistance":7.5}},
          {"type":"QM.StoryBillboard","fields":{"farScale":0.5,"maxFOV":60}},
          {"type":"QM.Layer","fields":{"swallowEvent":false}},
          {"type":"QM.AudioObject","fields":{"fadeSpeed":0.25}},
          {"type":"QM.DynamicResolutionBehaviour","fields":{"cameraList":["cam","cam2"]}}],
        "children":[{"name":"thumb","components":[{"type":"UI.RectTransform"}]},
                    {"name":"cam","components":[{"type":"Engine.Camera"}]},
                    {"name":"cam2","components":[{"type":"Engine.Camera"}]}]})");
    ASSERT_NE(root, nullptr);
    EXPECT_THAT(log.Messages(), IsEmpty());
    auto* stick = root->GetComponent<QM::PlayFightJoystick>();
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->thumb.get(), root->transform()->Find("thumb")->gameObject()->GetComponent<engine::RectTransform>());
    EXPECT_EQ(stick->radiusBase, QM::PlayFightJoystick::RadiusBase::UserDefined);
    EXPECT_FLOAT_EQ(stick->radiusBaseValue, 40);
    EXPECT_FLOAT_EQ(stick->skillDistance, 7.5f);
    EXPECT_FLOAT_EQ(root->GetComponent<QM::StoryBillboard>()->farScale, 0.5f);
    EXPECT_FLOAT_EQ(root->GetComponent<QM::StoryBillboard>()->maxFOV, 60);
    EXPECT_FALSE(root->GetComponent<QM::Layer>()->swallowEvent);
    EXPECT_FLOAT_EQ(root->GetComponent<QM::AudioObject>()->fadeSpeed, 0.25f);
    const auto& cams = root->GetComponent<QM::DynamicResolutionBehaviour>()->cameraList;
    ASSERT_EQ(cams.size(), 2u);
    EXPECT_EQ(cams[0].get(), root->transform()->Find("cam")->gameObject()->GetComponent<engine::Camera>());
    EXPECT_EQ(cams[1].get(), root->transform()->Find("cam2")->gameObject()->GetComponent<engine::Camera>());
}

// Each value and member that reaches the scripts only through a registered class, used by a
// snippet as a game's script would.
class ReachFromScripts : public ComponentClosure, public ::testing::WithParamInterface<qmtest::ReachSnippet> {};

TEST_P(ReachFromScripts, TheSnippetRuns) {
    auto [ok, message] = Try(GetParam().code);
    EXPECT_TRUE(ok) << message;
}

INSTANTIATE_TEST_SUITE_P(Items, ReachFromScripts, ::testing::ValuesIn(qmtest::ReachSnippets()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
