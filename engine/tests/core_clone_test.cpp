// Cloning a live object tree without JSON: values, flags, placement, references into the tree,
// and what a clone cannot carry.

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

using engine::GameObject;

struct Walker : engine::Component {
    float speed = 0;
    engine::Ref<GameObject> follow;
    engine::Ref<engine::Transform> outside;
    // Stays 0 until Awake runs, then tells whether follow was already set: 2 if so, 1 if not.
    int woke = 0;
    int tuned = 0;  // set through a Setter with a copy
    int hidden = 0;  // set through a Setter without one
    void Awake() override { woke = follow ? 2 : 1; }  // fields are in place before Awake
};
// Never given to RegisterComponent, so cloning has no description of its fields to work from.
struct Unregistered : engine::Component {};

class CloneTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Fields are copied through their member pointers, while a Setter is a function that reads
        // JSON and can be cloned only if a second function copies the value from the original. The
        // comma expressions assign first and then return true.
        engine::RegisterComponent<Walker>("Test.Walker")
            .Field("speed", &Walker::speed)
            .Field("follow", &Walker::follow)
            .Field("outside", &Walker::outside)
            .Setter(
                "tuned", [](Walker& w, const nlohmann::json& v) { return (w.tuned = v.get<int>(), true); },
                [](Walker& clone, const Walker& original) { clone.tuned = original.tuned; })
            .Setter("hidden", [](Walker& w, const nlohmann::json& v) { return (w.hidden = v.get<int>(), true); });
    }
};

TEST_F(CloneTest, CloneCarriesValuesAndPointsReferencesIntoItself) {
    auto* anchor = GameObject::Create("anchor");
    // The follow text is a path from the root through its children, which ends up as a reference
    // to the eye object. The inactive lead and the disabled Walker on tail give the clone flags
    // that differ from the defaults.
    auto* root = engine::InstantiateFromText(R"({"name": "squad", "layer": 3, "tag": "Player",
        "position": [1, 2, 3],
        "components": [{"type": "Test.Walker", "fields": {"speed": 2.5, "follow": "lead/eye", "tuned": 7}}],
        "children": [{"name": "lead", "active": false, "scale": [2, 2, 2], "children": [{"name": "eye"}]},
                     {"name": "tail", "components": [{"type": "Test.Walker", "enabled": false}]}]})");
    ASSERT_TRUE(root);
    auto* w = root->GetComponent<Walker>();
    // Both values are set on the live object after it was built, so the template text knows
    // nothing of them.
    w->outside = anchor->transform();
    w->hidden = 9;

    // Capturing starts after the template was built, so the message found below comes from the
    // cloning.
    qmtest::LogCapture logs;
    // The const pointer selects the call that copies a live object, as opposed to the one that
    // builds from a parsed template.
    GameObject* clone = engine::Instantiate(static_cast<const GameObject*>(root));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->name(), "squad(Clone)");
    EXPECT_EQ(clone->layer(), 3);
    EXPECT_EQ(clone->tag(), "Player");
    EXPECT_EQ(clone->transform()->localPosition(), engine::Vector3(1, 2, 3));
    auto* cw = clone->GetComponent<Walker>();
    ASSERT_TRUE(cw);
    EXPECT_NE(cw, w);
    EXPECT_FLOAT_EQ(cw->speed, 2.5f);
    EXPECT_EQ(cw->tuned, 7);
    EXPECT_EQ(cw->hidden, 0) << "a Setter without a copy keeps its default";
    EXPECT_TRUE(logs.Contains("[Engine] Instantiate: Test.Walker on \"squad\" cannot copy \"hidden\""));
    EXPECT_EQ(cw->woke, 2) << "fields were copied before Awake";
    GameObject* lead = clone->transform()->Find("lead")->gameObject();
    // A plain copy of the reference would still point at the original's eye, so the clone's own
    // eye is looked up by the same path.
    EXPECT_EQ(cw->follow.get(), clone->transform()->Find("lead/eye")->gameObject()) << "into the clone";
    EXPECT_EQ(cw->outside.get(), anchor->transform()) << "outside the tree: kept";
    EXPECT_FALSE(lead->activeSelf());
    EXPECT_EQ(lead->transform()->localScale(), engine::Vector3(2, 2, 2));
    auto* tail = clone->transform()->Find("tail")->gameObject()->GetComponent<Walker>();
    ASSERT_TRUE(tail);
    EXPECT_FALSE(tail->enabled());
    // The three roots are anchor, squad and its clone; children do not count.
    EXPECT_EQ(engine::World::RootCount(engine::World::activeScene()), 3);
}

TEST_F(CloneTest, UnregisteredComponentsAreLeftOutWithAnError) {
    auto* go = GameObject::Create("o");
    go->AddComponent<Unregistered>();
    // This registered neighbour shows that leaving out one component does not stop the others from
    // being copied.
    go->AddComponent<Walker>()->speed = 4;
    qmtest::LogCapture logs;
    GameObject* clone = engine::Instantiate(static_cast<const GameObject*>(go));
    ASSERT_TRUE(clone);
    EXPECT_FALSE(clone->GetComponent<Unregistered>());
    EXPECT_FLOAT_EQ(clone->GetComponent<Walker>()->speed, 4.0f);
    EXPECT_TRUE(logs.Contains("[Engine] Instantiate: a component of \"o\" has no registered type; left out"));
    // The Ref turns null once its object is destroyed, whereas the raw pointer would dangle, so
    // the last call receives null and must answer with null and an error.
    engine::Ref<GameObject> gone(go);
    engine::Object::DestroyImmediate(go);
    EXPECT_EQ(engine::Instantiate(static_cast<const GameObject*>(gone.get())), nullptr);
    EXPECT_TRUE(logs.Contains("[Engine] Instantiate: the original is null or destroyed"));
}

}  // namespace
