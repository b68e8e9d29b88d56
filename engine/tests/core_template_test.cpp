// Templates: instantiating JSON trees with registered components and serialized fields.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

using engine::Component;
using engine::GameObject;
using engine::Ref;
using engine::Vector3;

namespace {

// Builds object trees from JSON text and checks the resulting objects, their component fields and
// the order of Awake calls. Two small component types are registered by name once per suite, which
// has to happen before a template can mention them. Their Awake methods append to this shared
// list, and the fixture empties it before each test. Faulty templates are kept in a table and run
// through a single parameterised test that compares the logged error and whether an object was
// still built.
std::vector<std::string> g_awake;

// Logs its text from Awake, so the list shows whether the field was set by then; an unset text
// gives just "Label:".
struct Label : Component {
    std::string text;
    void Awake() override { g_awake.push_back("Label:" + text); }
};

// Holds one field for each kind of value under test, from plain numbers to references. seenInAwake
// is not registered: it is a result, written by Awake.
struct Widget : Component {
    int count = 0;
    float speed = 0;
    bool flag = false;
    Vector3 offset;
    std::vector<std::string> names;
    Ref<GameObject> target;
    Ref<Label> label;
    std::string seenInAwake;
    void Awake() override {
        // Reads through the reference during Awake, so it can only yield the label's text if
        // references were resolved before the first Awake.
        seenInAwake = label ? label->text : "<none>";
        g_awake.push_back("Widget");
    }
};

class TemplateTest : public qmtest::EngineTest {
  protected:
    // TemplateErrorTest inherits this and is a suite of its own, so the registration runs again
    // for it and the same names have to be accepted twice.
    static void SetUpTestSuite() {
        engine::RegisterComponent<Label>("Test.Label").Field("text", &Label::text);
        engine::RegisterComponent<Widget>("Test.Widget")
            .Field("count", &Widget::count)
            .Field("speed", &Widget::speed)
            .Field("flag", &Widget::flag)
            .Field("offset", &Widget::offset)
            .Field("names", &Widget::names)
            .Field("target", &Widget::target)
            .Field("label", &Widget::label);
    }
    void SetUp() override {
        EngineTest::SetUp();
        g_awake.clear();
    }
};

TEST_F(TemplateTest, BuildsTreeAndSetsFieldsBeforeAwake) {
    // The widget on the root refers to "panel/title" before the text has described that object, so
    // references can only be resolved once the tree exists.
    GameObject* root = engine::InstantiateFromText(R"({
        "name": "ui", "layer": 5, "tag": "Menu", "position": [1, 2, 3], "rotation": [0, 90, 0],
        "components": [ { "type": "Test.Widget", "fields": {
            "count": 3, "speed": 1.5, "flag": true, "offset": {"x": 1, "y": 0, "z": -1},
            "names": ["a", "b"], "target": "panel/title", "label": "panel/title" } } ],
        "children": [
            { "name": "panel", "scale": [2, 2, 2], "children": [
                { "name": "title", "components": [ { "type": "Test.Label", "fields": { "text": "hello" } } ] } ] },
            { "name": "hidden", "active": false } ]
    })");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "ui");
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(root->tag(), "Menu");
    EXPECT_EQ(root->transform()->localPosition(), Vector3(1, 2, 3));
    // A heading of 90 degrees turns forward from +z to +x. The length of the difference is
    // compared, which allows for rounding.
    EXPECT_NEAR((root->transform()->forward() - Vector3(1, 0, 0)).magnitude(), 0, 1e-5);
    auto* w = root->GetComponent<Widget>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->count, 3);
    EXPECT_FLOAT_EQ(w->speed, 1.5f);
    EXPECT_TRUE(w->flag);
    EXPECT_EQ(w->offset, Vector3(1, 0, -1));
    EXPECT_THAT(w->names, testing::ElementsAre("a", "b"));
    // Reference paths start below the root of the template: "panel/title" there is the same object
    // as "ui/panel/title" in the world.
    EXPECT_EQ(w->target.get(), GameObject::Find("ui/panel/title"));
    EXPECT_EQ(w->seenInAwake, "hello");  // references and fields were set before any Awake
    // The parent wakes before its child, although the parent's Awake already reads the child's
    // field.
    EXPECT_THAT(g_awake, testing::ElementsAre("Widget", "Label:hello"));
    EXPECT_EQ(root->transform()->Find("panel")->localScale(), Vector3(2, 2, 2));
    EXPECT_FALSE(root->transform()->Find("hidden")->gameObject()->activeSelf());
}

// An active parent does not wake an inactive template. Awake stays pending until the root is
// switched on, and then runs inside SetActive.
TEST_F(TemplateTest, InactiveRootStaysAsleepUnderAParent) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* root = engine::InstantiateFromText(
        R"({"name": "t", "active": false, "components": [{"type": "Test.Label"}]})", parent->transform());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->transform()->parent(), parent->transform());
    EXPECT_FALSE(root->activeSelf());
    EXPECT_TRUE(g_awake.empty());
    root->SetActive(true);
    EXPECT_THAT(g_awake, testing::ElementsAre("Label:"));
}

// One faulty template. message is text that a logged error must contain, and builds tells whether
// an object is expected in spite of the fault.
struct BadCase {
    std::string name;
    std::string json;
    std::string message;
    bool builds;
};

class TemplateErrorTest : public TemplateTest, public testing::WithParamInterface<BadCase> {};

TEST_P(TemplateErrorTest, LogsAndSkipsOnlyTheFault) {
    qmtest::LogCapture log;
    GameObject* root = engine::InstantiateFromText(GetParam().json);
    // Text that is no JSON object yields null. A fault in a component, field or layer costs only
    // that part, and the object is still returned.
    EXPECT_EQ(root != nullptr, GetParam().builds);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, GetParam().message))
        << testing::PrintToString(log.Messages());
}

// The lambda turns the case name into part of the test name, so names have to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateErrorTest,
    testing::Values(
        BadCase{"NotJson", "{", "[Engine] template: not valid JSON", false},
        BadCase{"NotObject", "[1]", "[Engine] template: the tree is not a JSON object", false},
        BadCase{"UnknownType", R"({"name":"a","components":[{"type":"Nope.Thing"}]})",
                "unknown component type \"Nope.Thing\" on \"a\"", true},
        BadCase{"UnknownField", R"({"name":"a","components":[{"type":"Test.Label","fields":{"size":3}}]})",
                "Test.Label has no field \"size\"", true},
        BadCase{"WrongFieldType",
                R"({"name":"a","components":[{"type":"Test.Widget","fields":{"count":"x"}}]})",
                "field \"count\" of Test.Widget on \"a\" ignored", true},
        BadCase{"MissingRef",
                R"({"name":"a","components":[{"type":"Test.Widget","fields":{"target":"x/y"}}]})",
                "no object at path \"x/y\"", true},
        BadCase{"BadLayer", R"({"name":"a","layer":"five"})", "\"layer\" of \"a\" ignored", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(TemplateTest, RegistryKnowsNames) {
    // Lookup works in both directions. A type that was never registered, such as the base class,
    // has an empty name, and an unknown name finds null.
    EXPECT_EQ(engine::ComponentRegistry::NameOf<Widget>(), "Test.Widget");
    EXPECT_EQ(engine::ComponentRegistry::NameOf<Component>(), "");
    ASSERT_NE(engine::ComponentRegistry::Find("Test.Label"), nullptr);
    EXPECT_EQ(engine::ComponentRegistry::Find("Test.Missing"), nullptr);
}

}  // namespace
