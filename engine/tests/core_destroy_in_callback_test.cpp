// Destroying objects at once from inside lifecycle callbacks: every walk over components,
// children and scene roots must survive it (the sanitizer build turns a slip into a failure),
// and the components the walk has not reached yet still get their callbacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "testing/engine_test.h"

using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Ref;
using testing::ElementsAre;

namespace {

// Shared by all Actors and outlives each fixture, so SetUp empties it before a test begins.
std::vector<std::string> g_calls;

// Records its callbacks as "<tag>.<callback>" and runs an optional action inside one of them.
class Actor : public Component {
  public:
    std::string tag = "a";
    std::string when;  // the callback that runs the action
    std::function<void(Actor&)> action;

    void Awake() override { Run("Awake"); }
    void OnEnable() override { Run("OnEnable"); }
    void Start() override { Run("Start"); }
    void OnDisable() override { Run("OnDisable"); }
    void OnDestroy() override { Run("OnDestroy"); }

  private:
    // The entry is written before the action runs, so callbacks caused by the action are listed
    // after the one that caused them.
    void Run(const char* what) {
        g_calls.push_back(tag + "." + what);
        if (when == what && action) {
            // The action may destroy this Actor and its members with it, so the function is moved
            // to a local that lives through the call. Emptying the member first also keeps a
            // nested callback from running it again. Nothing of the Actor may be touched after the
            // call.
            auto act = std::exchange(action, nullptr);  // once
            act(*this);
        }
    }
};

// On an active object AddComponent runs Awake and OnEnable before the tag and action are set.
// Tests that act in those callbacks therefore deactivate the object first, and the others drop the
// early entries with Take.
Actor* AddActor(GameObject* go, std::string tag, std::string when = "",
                std::function<void(Actor&)> action = nullptr) {
    auto* a = go->AddComponent<Actor>();
    a->tag = std::move(tag);
    a->when = std::move(when);
    a->action = std::move(action);
    return a;
}

class DestroyInCallbackTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
    }
    // Returns the calls so far and leaves the list empty, so each check sees only what happened
    // since the last one.
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
};

TEST_F(DestroyInCallbackTest, AwakeThatDestroysItselfLeavesTheNextComponentItsCallbacks) {
    GameObject* go = GameObject::Create("o");
    go->SetActive(false);
    AddActor(go, "first", "Awake", [](Actor& a) { Object::DestroyImmediate(&a); });
    AddActor(go, "second");
    go->SetActive(true);
    // The first Actor was destroyed before it was enabled, so it gets OnDestroy without an
    // OnDisable.
    EXPECT_THAT(Take(), ElementsAre("first.Awake", "first.OnDestroy", "second.Awake", "second.OnEnable"));
}

TEST_F(DestroyInCallbackTest, OnEnableThatDestroysItselfDoesNotSkipTheNextComponent) {
    GameObject* go = GameObject::Create("o");
    go->SetActive(false);
    AddActor(go, "first", "OnEnable", [](Actor& a) { Object::DestroyImmediate(&a); });
    auto* second = AddActor(go, "second");
    go->SetActive(true);
    // This time the first was already enabled, so its OnDisable comes before OnDestroy. Both run
    // inside its OnEnable, and only then does the walk reach the second.
    EXPECT_THAT(Take(), ElementsAre("first.Awake", "first.OnEnable", "first.OnDisable", "first.OnDestroy",
                                    "second.Awake", "second.OnEnable"));
    StepFrames(1);
    // The first is gone before the frame that would start it, so only the second gets Start.
    EXPECT_THAT(Take(), ElementsAre("second.Start"));
    EXPECT_TRUE(second->awoken());
}

TEST_F(DestroyInCallbackTest, OnDisableThatDestroysItsObjectEndsTheDeactivation) {
    GameObject* root = GameObject::Create("root");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(root->transform(), false);
    AddActor(child, "c1", "OnDisable", [](Actor& a) { Object::DestroyImmediate(a.gameObject()); });
    AddActor(child, "c2");
    GameObject* sibling = GameObject::Create("sibling");
    sibling->transform()->SetParent(root->transform(), false);
    AddActor(sibling, "s");
    // Drops the Awake and OnEnable entries made while the objects were being built.
    Take();
    root->SetActive(false);
    // Destroying the child inside c1.OnDisable disables c2 and then destroys both, without
    // disabling c1 again. The walk over root's children then still reaches the sibling.
    EXPECT_THAT(Take(), ElementsAre("c1.OnDisable", "c2.OnDisable", "c1.OnDestroy", "c2.OnDestroy", "s.OnDisable"));
    EXPECT_EQ(root->transform()->childCount(), 1);
}

TEST_F(DestroyInCallbackTest, ChildAwakeThatDestroysTheRootStopsTheActivationWalk) {
    GameObject* root = GameObject::Create("root");
    root->SetActive(false);
    // Lets the test ask whether root is gone without following the raw pointer after it was freed.
    Ref<GameObject> rootRef(root);
    GameObject* a = GameObject::Create("a");
    a->transform()->SetParent(root->transform(), false);
    // The lambda holds root by value as a plain pointer, which works because the action runs once,
    // while root is still alive.
    AddActor(a, "a", "Awake", [root](Actor&) { Object::DestroyImmediate(root); });
    GameObject* b = GameObject::Create("b");
    b->transform()->SetParent(root->transform(), false);
    AddActor(b, "b");
    root->SetActive(true);
    EXPECT_FALSE(rootRef);
    // b never woke, so it gets no OnDestroy either.
    EXPECT_THAT(Take(), ElementsAre("a.Awake", "a.OnDestroy"));
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

TEST_F(DestroyInCallbackTest, AwakeThatDestroysItsOwnObjectRefusesTheComponent) {
    GameObject* go = GameObject::Create("o");
    Ref<GameObject> ref(go);
    // Built by hand so that the tag and action are in place before Attach wakes it; AddComponent
    // would have woken it too early.
    auto c = std::make_unique<Actor>();
    c->tag = "d";
    c->when = "Awake";
    c->action = [](Actor& self) { Object::DestroyImmediate(self.gameObject()); };
    // Attach takes ownership and gives a false result here, because the component did not outlive
    // its own Awake. The caller must not keep a pointer to it.
    EXPECT_FALSE(go->Attach(std::move(c)));
    EXPECT_FALSE(ref);
    EXPECT_THAT(Take(), ElementsAre("d.Awake", "d.OnDestroy"));
}

TEST_F(DestroyInCallbackTest, TemplateWhoseAwakeDestroysItsRootGivesNull) {
    // The first child's Actor destroys the template's root from its Awake.
    auto tree = nlohmann::json::parse(R"({"name": "root", "children": [
        {"name": "a", "components": [{"type": "Test.Actor", "fields": {"tag": "a"}}]},
        {"name": "b", "components": [{"type": "Test.Actor", "fields": {"tag": "b"}}]}]})");
    Actor* a = nullptr;
    // Climbs from whichever Actor it is given to the top of its tree, since the root does not
    // exist yet when this is written.
    std::function<void(Actor&)> destroyRoot = [](Actor& self) {
        Object::DestroyImmediate(self.transform()->root()->gameObject());
    };
    // Fields are set before anything wakes; hook the action onto a's Actor through a setter.
    engine::RegisterComponent<Actor>("Test.Actor")
        .Field("tag", &Actor::tag)
        .Setter("destroyRootOnAwake", [&](Actor& x, const nlohmann::json&) {
            // Kept only to show that the setter ran. The Actor is destroyed by the time this is
            // checked, so it is compared with null and never followed.
            a = &x;
            x.when = "Awake";
            x.action = destroyRoot;
            return true;
        });
    // Added to the first child alone, so b's Actor would stay passive; b never wakes, and so it
    // leaves no entries.
    tree["children"][0]["components"][0]["fields"]["destroyRootOnAwake"] = true;
    EXPECT_EQ(engine::Instantiate(tree), nullptr);
    EXPECT_TRUE(a);
    EXPECT_THAT(Take(), ElementsAre("a.Awake", "a.OnDestroy"));
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

TEST_F(DestroyInCallbackTest, ChildOnDestroyThatDestroysItsParent) {
    GameObject* root = GameObject::Create("root");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(root->transform(), false);
    AddActor(root, "r");
    // The child is already being destroyed when it destroys its parent, so the parent's walk over
    // its children must not destroy it a second time.
    AddActor(child, "c", "OnDestroy", [root](Actor&) { Object::DestroyImmediate(root); });
    Take();
    Object::DestroyImmediate(child);
    // One OnDisable and one OnDestroy per Actor shows that the nested destruction did not repeat
    // the child's callbacks.
    EXPECT_THAT(Take(), ElementsAre("c.OnDisable", "c.OnDestroy", "r.OnDisable", "r.OnDestroy"));
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

TEST_F(DestroyInCallbackTest, ComponentOnDisableThatDestroysItsObject) {
    GameObject* go = GameObject::Create("o");
    auto* a = AddActor(go, "a", "OnDisable", [](Actor& self) { Object::DestroyImmediate(self.gameObject()); });
    AddActor(go, "b");
    Take();
    // Only the component is being destroyed here, but its OnDisable takes the whole object with
    // it. The outer call must then find its work done: b is disabled before either OnDestroy, and
    // a gets each callback once.
    Object::DestroyImmediate(a);
    EXPECT_THAT(Take(), ElementsAre("a.OnDisable", "b.OnDisable", "a.OnDestroy", "b.OnDestroy"));
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

TEST_F(DestroyInCallbackTest, SceneUnloadWhereOneRootDestroysAnother) {
    engine::SceneHandle scene = engine::World::NewSceneHandle();
    // New objects go into the active scene, so it is switched for the three roots and set back to
    // 0 before the unload.
    engine::World::SetActiveScene(scene);
    GameObject* first = GameObject::Create("first");
    GameObject* second = GameObject::Create("second");
    GameObject* third = GameObject::Create("third");
    engine::World::SetActiveScene(0);
    // Removes the next root while the unload is still busy with this one, so the walk must pass
    // over second and carry on to third.
    AddActor(first, "1", "OnDestroy", [second](Actor&) { Object::DestroyImmediate(second); });
    AddActor(second, "2");
    AddActor(third, "3");
    Take();
    engine::World::DestroyScene(scene);
    // The second root's callbacks run nested inside 1.OnDestroy, yet the list reads as if the
    // roots went one after another, because each entry is written before its action.
    EXPECT_THAT(Take(), ElementsAre("1.OnDisable", "1.OnDestroy", "2.OnDisable", "2.OnDestroy", "3.OnDisable",
                                    "3.OnDestroy"));
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

}  // namespace
