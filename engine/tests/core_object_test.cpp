// Game objects, components and their lifecycle under the manual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Ref;
using engine::Transform;
using engine::Vector3;
using testing::ElementsAre;

namespace {

// Checks the order of engine callbacks by having components append tagged strings to one shared
// log, then comparing that log with an exact list. Recorder writes the entries and Take() hands
// them over while emptying the log, so an expectation covers just what happened since the last
// Take(). Tests drive time themselves with StepFrames. The fixture starts with a fixed step of
// 1/30 s; a test that wants no FixedUpdate entries raises it to 10 s before stepping. The
// late-request fixture builds on the same log and keeps only the LateUpdate entries.
std::vector<std::string> g_calls;

class Recorder : public Component {
  public:
    // The tag becomes the prefix of the log entries, so the default gives "r.Awake"; tests with
    // several recorders pass distinct tags to tell them apart.
    explicit Recorder(std::string tag = "r") : tag_(std::move(tag)) {}
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void Update() override { Log("Update"); }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    // The argument picks one of two names, so the log shows the direction of the event: true logs
    // "r.Pause", false logs "r.Resume".
    void OnApplicationPause(bool p) override { Log(p ? "Pause" : "Resume"); }
    void OnApplicationFocus(bool f) override { Log(f ? "Focus" : "Blur"); }
    void OnApplicationQuit() override { Log("Quit"); }

  private:
    // Writes to the file-wide log and not to a member, because the OnDisable and OnDestroy entries
    // have to be readable after the component is gone.
    void Log(const char* what) { g_calls.push_back(tag_ + "." + what); }
    std::string tag_;
};

// A Recorder with a chosen place in the frame: lower values run first, so -1000 comes before 0 and
// 0 before 1000.
class Ordered : public Recorder {
  public:
    Ordered(std::string tag, int order) : Recorder(std::move(tag)), order_(order) {}
    int executionOrder() const override { return order_; }

  private:
    int order_;
};

class CoreTest : public qmtest::EngineTest {
  protected:
    // The log is a global that outlives a test, so it is cleared here. The 1/30 s step gives one
    // FixedUpdate for each stepped frame in the tests that keep it.
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
        engine::Time::SetFixedDeltaTime(1.0f / 30.0f);
    }
    // The exchange leaves an empty log behind. Called without using the result, it discards
    // callbacks a test does not want to compare.
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
};

// Awake and OnEnable run inside AddComponent. Start waits for the first frame, where it comes
// before FixedUpdate, and is not repeated in the second.
TEST_F(CoreTest, CallbacksRunInOrderAcrossFrames) {
    GameObject* go = GameObject::Create("a");
    go->AddComponent<Recorder>();
    EXPECT_THAT(Take(), ElementsAre("r.Awake", "r.OnEnable"));
    StepFrames(1);
    EXPECT_THAT(Take(), ElementsAre("r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"));
    StepFrames(1);
    EXPECT_THAT(Take(), ElementsAre("r.FixedUpdate", "r.Update", "r.LateUpdate"));
    // The immediate form runs its callbacks before it returns, so the log can be read without
    // stepping another frame.
    Object::DestroyImmediate(go);
    EXPECT_THAT(Take(), ElementsAre("r.OnDisable", "r.OnDestroy"));
}

// Adding a component to an inactive object runs no callback at all; the activation later does what
// AddComponent would have done.
TEST_F(CoreTest, InactiveObjectDefersAwakeUntilActivated) {
    GameObject* go = GameObject::Create("a");
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    StepFrames(2);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(r->awoken());
    go->SetActive(true);
    EXPECT_THAT(Take(), ElementsAre("r.Awake", "r.OnEnable"));
    go->SetActive(false);
    EXPECT_THAT(Take(), ElementsAre("r.OnDisable"));
    Object::DestroyImmediate(go);
    // OnDisable was already delivered by the deactivation above, so destroying the object adds
    // OnDestroy alone.
    EXPECT_THAT(Take(), ElementsAre("r.OnDestroy"));
}

// OnDestroy is paired with Awake: a component that was never woken has nothing to undo and leaves
// without a callback.
TEST_F(CoreTest, NeverAwokenComponentGetsNoOnDestroy) {
    GameObject* go = GameObject::Create("a");
    go->SetActive(false);
    go->AddComponent<Recorder>();
    Object::DestroyImmediate(go);
    EXPECT_TRUE(Take().empty());
}

TEST_F(CoreTest, DisabledComponentStartsWhenEnabled) {
    auto* r = GameObject::Create("a")->AddComponent<Recorder>();
    r->SetEnabled(false);
    // Drops the Awake, OnEnable and OnDisable entries. The component is now awake but has not
    // started.
    Take();
    StepFrames(1);
    EXPECT_TRUE(Take().empty());
    r->SetEnabled(true);
    EXPECT_THAT(Take(), ElementsAre("r.OnEnable"));
    // Enabling gives OnEnable at once, while the pending Start is held for the next frame and
    // still runs ahead of the other phases.
    StepFrames(1);
    EXPECT_THAT(Take(), ElementsAre("r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"));
}

// A child's own flag and its effective state are separate: switching the parent off clears
// activeInHierarchy and leaves activeSelf true, which is why switching the parent on again is
// enough to bring the child back.
TEST_F(CoreTest, ParentDeactivationReachesChildren) {
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Recorder>("c");
    Take();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_THAT(Take(), ElementsAre("c.OnDisable"));
    StepFrames(1);
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);
    // No second Awake here: that ran when the component was added, and a later activation repeats
    // OnEnable only.
    EXPECT_THAT(Take(), ElementsAre("c.OnEnable"));
}

TEST_F(CoreTest, ExecutionOrderPutsFirstAndLast) {
    GameObject* go = GameObject::Create("a");
    // Added as mid, last, first, so an engine that merely kept the order of adding would fail the
    // expectation.
    go->AddComponent<Ordered>("mid", 0);
    go->AddComponent<Ordered>("last", 1000);
    go->AddComponent<Ordered>("first", -1000);
    // This frame uses up the Start calls, which leaves only per-frame callbacks for the frame that
    // is compared.
    StepFrames(1);
    Take();
    engine::Time::SetFixedDeltaTime(10.0f);  // no fixed step in this frame
    StepFrames(1);
    // A phase runs over all components before the next one begins, so the three Update calls
    // precede the first LateUpdate.
    EXPECT_THAT(Take(), ElementsAre("first.Update", "mid.Update", "last.Update", "first.LateUpdate",
                                    "mid.LateUpdate", "last.LateUpdate"));
}

// Components added in a later frame take their place by execution order among the ones
// already listed, in every phase, not after them.
TEST_F(CoreTest, ComponentsAddedLaterMergeIntoFrameOrder) {
    GameObject* go = GameObject::Create("a");
    go->AddComponent<Ordered>("a0", 0);
    go->AddComponent<Ordered>("b10", 10);
    engine::Time::SetFixedDeltaTime(10.0f);  // no fixed step
    // Puts a0 and b10 into the frame order first, so that the next three have to be merged into a
    // list already in use.
    StepFrames(1);
    // Orders 5, -1 and 10 cover the middle, the front and a tie. On the tie the component added
    // first stays first, so b10 runs before e10.
    go->AddComponent<Ordered>("c5", 5);
    go->AddComponent<Ordered>("d-1", -1);
    go->AddComponent<Ordered>("e10", 10);
    // The newcomers get their Start in this frame; its entries are thrown away and the settled
    // order is read from the next one.
    StepFrames(1);
    Take();
    StepFrames(1);
    EXPECT_THAT(Take(), ElementsAre("d-1.Update", "a0.Update", "c5.Update", "b10.Update", "e10.Update",
                                    "d-1.LateUpdate", "a0.LateUpdate", "c5.LateUpdate", "b10.LateUpdate",
                                    "e10.LateUpdate"));
}

// A phase calls every component whose type has its callback: declared by the type itself or by
// a class between it and Component; a component attached as a bare Component gets every phase.
TEST_F(CoreTest, EachPhaseCallsEveryTypeThatHasItsCallback) {
    struct LateOnly : Component {
        void LateUpdate() override { g_calls.push_back("late.LateUpdate"); }
    };
    struct FixedOnly : Component {
        void FixedUpdate() override { g_calls.push_back("fixed.FixedUpdate"); }
    };
    // Overrides no callback itself. Its phases have to be found through Recorder, the class
    // between it and Component.
    struct Inherits : Recorder {
        Inherits() : Recorder("inherits") {}
    };
    // Has no callback in any phase, so it must neither show up in the log nor disturb its
    // neighbours.
    struct Plain : Component {};
    GameObject* go = GameObject::Create("a");
    go->AddComponent<LateOnly>();
    go->AddComponent<Plain>();
    go->AddComponent<FixedOnly>();
    go->AddComponent<Inherits>();
    // Hands over a ready-made component instead of naming its type to AddComponent; this is the
    // bare case described above.
    ASSERT_TRUE(go->Attach(std::make_unique<Recorder>("bare")));
    StepFrames(1);
    Take();
    StepFrames(1);
    // Within a phase the order of attaching holds: LateOnly was attached before Inherits and the
    // bare Recorder, so the late calls run late, inherits, bare.
    EXPECT_THAT(Take(), ElementsAre("fixed.FixedUpdate", "inherits.FixedUpdate", "bare.FixedUpdate",
                                    "inherits.Update", "bare.Update", "late.LateUpdate",
                                    "inherits.LateUpdate", "bare.LateUpdate"));
}

// Late-on-request components: LateUpdate only in the frames that asked for it, in the component's
// place in the frame order.
class Lazy : public Ordered {
  public:
    // The mode is set during construction, before the component can be attached, so no frame gets
    // to call LateUpdate unasked. With askAtOnce the request also exists before the component
    // belongs to any object.
    Lazy(std::string tag, int order, bool askAtOnce = false) : Ordered(std::move(tag), order) {
        SetLateUpdateOnRequest();
        if (askAtOnce) RequestLateUpdate();  // before it is even attached
    }
};

// Asks, from its own LateUpdate, for the late calls of the components it is given.
class Asker : public Ordered {
  public:
    using Ordered::Ordered;
    // Plain pointers that are not owned: a target has to stay alive until the next LateUpdate has
    // used it.
    std::vector<Component*> targets;
    void LateUpdate() override {
        Ordered::LateUpdate();
        // The list is emptied before it is walked, so setting targets causes requests in one frame
        // only. The own call was logged first, which keeps "asker" visible in the results.
        for (Component* t : std::exchange(targets, {})) t->RequestLateUpdate();
    }
};

class LateRequestTest : public CoreTest {
  protected:
    // The long step has to be set after the base SetUp, which would otherwise overwrite it with
    // 1/30 s.
    void SetUp() override {
        CoreTest::SetUp();
        engine::Time::SetFixedDeltaTime(10.0f);  // no fixed steps
    }
    // The late calls of one frame, in order.
    std::vector<std::string> LateCallsOfAFrame() {
        // Discards what was logged before, so the result belongs to exactly one frame and a test
        // can call this several times in a row.
        Take();
        StepFrames(1);
        std::vector<std::string> late;
        // The suffix ".LateUpdate" has 11 characters, so cutting them off "early.LateUpdate"
        // leaves "early". Entries of other phases, such as Start and Update, are dropped.
        for (auto& c : Take())
            if (c.ends_with(".LateUpdate")) late.push_back(c.substr(0, c.size() - 11));
        return late;
    }
};

TEST_F(LateRequestTest, OnlyTheFramesThatAskedInFrameOrder) {
    GameObject* go = GameObject::Create("a");
    // Orders -10, 0 and 10 place one on-request component on each side of asker, which decides
    // whether a request made during the late phase is still served in it.
    auto* early = go->AddComponent<Lazy>("early", -10);
    auto* asker = go->AddComponent<Asker>("asker", 0);
    auto* late = go->AddComponent<Lazy>("late", 10);
    StepFrames(1);
    // Asker never switched to the on-request mode, so it appears in every frame; the two lazy ones
    // stay silent until asked.
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("asker"));
    // Asked twice before the phase: called once, each at its place.
    early->RequestLateUpdate();
    early->RequestLateUpdate();
    late->RequestLateUpdate();
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("early", "asker", "late"));
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("asker"));
    // Asked from inside the late phase: the one the walk has yet to reach in this phase, the one
    // it passed in the next frame's.
    asker->targets = {early, late};
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("asker", "late"));
    // Asker emptied its target list when it used it, so it asks for nothing in this frame and only
    // the held-over request of early is served.
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("early", "asker"));
    // A request while the component may not run waits until it may, then counts once.
    late->SetEnabled(false);
    late->RequestLateUpdate();
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("asker"));
    // A second frame while disabled shows that the waiting request is neither served nor dropped
    // with time.
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("asker"));
    late->SetEnabled(true);
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("asker", "late"));
    // Serving the request used it up, so enabling the component does not turn into a call in each
    // later frame.
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("asker"));
}

TEST_F(LateRequestTest, ARequestGoesWithItsComponent) {
    // One asked for before the component was attached counts from its first frame.
    auto* early = GameObject::Create("e")->AddComponent<Lazy>("early", 0, true);
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("early"));
    // The request made in the constructor is good for one call. An empty matcher list demands an
    // empty result.
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre());
    // A component destroyed with a request pending is not called, and a component made after it
    // (which may take its place in the world's books) does not inherit the request.
    early->RequestLateUpdate();
    // Destroying the object takes the component with it, so the pointer in early must not be used
    // after this line.
    Object::DestroyImmediate(early->gameObject());
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre());
    // Built without asking, so a late call for it in the next frame could only come from the
    // destroyed component's request.
    auto* fresh = GameObject::Create("f")->AddComponent<Lazy>("fresh", 0);
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre());
    // Shows that the new component still accepts requests of its own, so the silence before was
    // not a broken registration.
    fresh->RequestLateUpdate();
    EXPECT_THAT(LateCallsOfAFrame(), ElementsAre("fresh"));
}

// Moving objects between active and inactive parents keeps the whole subtree's active state
// (read by every frame) in step, grandchildren included.
TEST_F(CoreTest, ReparentingKeepsTheSubtreesActiveState) {
    GameObject* off = GameObject::Create("off");
    off->SetActive(false);
    GameObject* on = GameObject::Create("on");
    GameObject* child = GameObject::Create("child");
    GameObject* grandchild = GameObject::Create("grandchild");
    // The grandchild is attached first. From here on only child is moved, and the state of the
    // grandchild has to follow by itself.
    grandchild->transform()->SetParent(child->transform());
    grandchild->AddComponent<Recorder>("g");
    child->transform()->SetParent(off->transform());
    EXPECT_FALSE(grandchild->activeInHierarchy());
    // Drops the Awake and OnEnable from adding the recorder and the OnDisable caused by moving
    // under the inactive parent.
    Take();
    StepFrames(1);
    EXPECT_TRUE(Take().empty());
    child->transform()->SetParent(on->transform());
    EXPECT_TRUE(grandchild->activeInHierarchy());
    EXPECT_THAT(Take(), ElementsAre("g.OnEnable"));
    // Four switches but two log entries: turning on off gives OnDisable, turning child off and on
    // back on changes nothing for the grandchild, and turning child on gives OnEnable.
    on->SetActive(false);
    EXPECT_FALSE(grandchild->activeInHierarchy());
    child->SetActive(false);
    on->SetActive(true);
    EXPECT_FALSE(grandchild->activeInHierarchy());  // its own parent is still off
    child->SetActive(true);
    EXPECT_TRUE(grandchild->activeInHierarchy());
    EXPECT_THAT(Take(), ElementsAre("g.OnDisable", "g.OnEnable"));
    StepFrames(1);
    // Start was still pending, because this is the first frame in which the component was active
    // while a frame ran.
    EXPECT_THAT(Take(), ElementsAre("g.Start", "g.FixedUpdate", "g.Update", "g.LateUpdate"));
}

TEST_F(CoreTest, ComponentAddedDuringUpdateStartsNextFrame) {
    // Adds its recorder once, from inside the running Update phase; without the flag each later
    // frame would add another.
    struct Spawner : Component {
        void Update() override {
            if (!spawned) gameObject()->AddComponent<Recorder>("n"), spawned = true;
        }
        bool spawned = false;
    };
    engine::Time::SetFixedDeltaTime(10.0f);
    GameObject::Create("a")->AddComponent<Spawner>();
    StepFrames(1);
    // Only the callbacks made by AddComponent itself appear. The new component gets no LateUpdate
    // in this frame either, although that phase comes after the Update that added it.
    EXPECT_THAT(Take(), ElementsAre("n.Awake", "n.OnEnable"));
    StepFrames(1);
    EXPECT_THAT(Take(), ElementsAre("n.Start", "n.Update", "n.LateUpdate"));
}

TEST_F(CoreTest, DestroyWaitsForFrameEndAndHandlesReadNone) {
    GameObject* go = GameObject::Create("a");
    auto* r = go->AddComponent<Recorder>();
    Ref<GameObject> goRef(go);
    Ref<Recorder> rRef(r);
    // A handle converts to one of a base class and follows the same component, so it has to read
    // as empty at the same moment as rRef.
    Ref<Component> asBase = rRef;
    Take();
    Object::Destroy(go);
    EXPECT_TRUE(goRef);  // still usable until the frame ends
    EXPECT_TRUE(Take().empty());
    engine::Time::SetFixedDeltaTime(10.0f);
    StepFrames(1);
    // The object marked for destruction still lives through the whole frame, its first Start
    // included, and is taken down after LateUpdate.
    EXPECT_THAT(Take(), ElementsAre("r.Start", "r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"));
    EXPECT_FALSE(goRef);
    EXPECT_EQ(rRef.get(), nullptr);
    EXPECT_TRUE(asBase == nullptr);
    EXPECT_EQ(GameObject::Find("a"), nullptr);
}

TEST_F(CoreTest, DestroyComponentKeepsObject) {
    GameObject* go = GameObject::Create("a");
    Ref<Recorder> r(go->AddComponent<Recorder>());
    Object::DestroyImmediate(r.get());
    EXPECT_FALSE(r);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    // Removing one component leaves the object and its other components in place.
    EXPECT_NE(go->GetComponent<Transform>(), nullptr);
    qmtest::LogCapture log;
    // An object cannot exist without its transform, so this request is refused with a logged error
    // and the object stays alive.
    Object::DestroyImmediate(go->transform());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "a transform cannot be destroyed"));
    EXPECT_TRUE(go->alive());
}

// Destruction takes two passes over the tree, parent before child in both. When the first
// OnDestroy runs, the entire hierarchy is already disabled.
TEST_F(CoreTest, DestroyHierarchyDisablesAllBeforeDestroying) {
    GameObject* p = GameObject::Create("p");
    GameObject* c = GameObject::Create("c");
    c->transform()->SetParent(p->transform());
    p->AddComponent<Recorder>("p");
    c->AddComponent<Recorder>("c");
    Ref<GameObject> childRef(c);
    Take();
    Object::DestroyImmediate(p);
    EXPECT_THAT(Take(), ElementsAre("p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"));
    EXPECT_FALSE(childRef);
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

TEST_F(CoreTest, DestroyFromOnDestroyAndAddDuringDestroyAreSafe) {
    // Does two awkward things while its own object is being destroyed: it queues another object,
    // and it tries to add a component to the dying one, which has to yield null.
    struct Chain : Component {
        GameObject* other = nullptr;
        void OnDestroy() override {
            Object::Destroy(other);
            EXPECT_EQ(gameObject()->AddComponent<Recorder>(), nullptr);
        }
    };
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    a->AddComponent<Chain>()->other = b;
    Ref<GameObject> bRef(b);
    Object::Destroy(a);
    // One frame has to be enough for both: b is queued while a is being taken down and still goes
    // at the same frame end.
    StepFrames(1);
    EXPECT_FALSE(bRef);
}

// Only root and leaf carry a recorder; mid has none, so a search from mid shows which way it
// walks. Searches up and down both begin with the object itself.
TEST_F(CoreTest, ComponentQueries) {
    GameObject* root = GameObject::Create("root");
    GameObject* mid = GameObject::Create("mid");
    GameObject* leaf = GameObject::Create("leaf");
    mid->transform()->SetParent(root->transform());
    leaf->transform()->SetParent(mid->transform());
    auto* rl = leaf->AddComponent<Recorder>("leaf");
    auto* rr = root->AddComponent<Recorder>("root");
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), rr);
    EXPECT_EQ(mid->GetComponentInChildren<Recorder>(), rl);
    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), rl);
    EXPECT_EQ(mid->GetComponentInParent<Recorder>(), rr);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 2u);
    mid->SetActive(false);
    // Switching mid off makes leaf inactive too. Searches leave out inactive objects unless true
    // is passed.
    EXPECT_EQ(mid->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(mid->GetComponentInChildren<Recorder>(true), rl);
    // The recorder on leaf itself is passed over and the walk continues upwards to the one on
    // root.
    EXPECT_EQ(leaf->GetComponentInParent<Recorder>(), rr);  // inactive ones skipped
    EXPECT_EQ(engine::World::FindObjectOfType<Recorder>(), rr);
    EXPECT_EQ(engine::World::FindObjectsOfType<Recorder>(true).size(), 2u);
    EXPECT_EQ(rr->GetComponent<Transform>(), root->transform());
}

TEST_F(CoreTest, FindByNameAndPath) {
    GameObject* root = GameObject::Create("ui");
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(a->transform());
    EXPECT_EQ(GameObject::Find("b"), b);
    EXPECT_EQ(GameObject::Find("ui/a/b"), b);
    // A leading slash ties the path to a root object: "/ui/a" matches, while "/a" does not because
    // a has a parent.
    EXPECT_EQ(GameObject::Find("/ui/a"), a);
    EXPECT_EQ(GameObject::Find("/a"), nullptr);
    // The whole path has to match, so a correct last name under a wrong parent finds nothing.
    EXPECT_EQ(GameObject::Find("x/b"), nullptr);
    EXPECT_EQ(root->transform()->Find("a/b"), b->transform());
    EXPECT_EQ(root->transform()->Find("a/c"), nullptr);
    EXPECT_EQ(root->transform()->Find(""), nullptr);
    a->SetActive(false);
    EXPECT_EQ(GameObject::Find("b"), nullptr);                  // only active objects
    EXPECT_EQ(root->transform()->Find("a/b"), b->transform());  // transforms see inactive ones
}

TEST_F(CoreTest, ApplicationEventsAndLowMemory) {
    GameObject* go = GameObject::Create("a");
    go->AddComponent<Recorder>();
    auto* off = go->AddComponent<Recorder>("off");
    // A disabled component receives no application events, so no "off" entry is expected.
    off->SetEnabled(false);
    Take();
    engine::World::SendApplicationPause(true);
    engine::World::SendApplicationPause(false);
    engine::World::SendApplicationFocus(true);
    EXPECT_THAT(Take(), ElementsAre("r.Pause", "r.Resume", "r.Focus"));

    int calls = 0;
    // The callback holds a reference to the local counter, so it must be unsubscribed before the
    // test ends. Of the two sends only the first is counted.
    auto id = engine::World::SubscribeLowMemory([&] { ++calls; });
    engine::World::SendLowMemory();
    engine::World::UnsubscribeLowMemory(id);
    engine::World::SendLowMemory();
    EXPECT_EQ(calls, 1);
}

// An event sent in the middle of Update reaches the component added a moment earlier. Taking that
// one into the order, ahead of the spawner, must not make the running walk visit the spawner
// twice.
TEST_F(CoreTest, EventSentDuringUpdateKeepsEachUpdateOnce) {
    struct Spawner : Component {
        int updates = 0;
        void Update() override {
            ++updates;
            if (updates == 1) {
                gameObject()->AddComponent<Ordered>("early", -10);  // sorts before this one
                engine::World::SendApplicationPause(true);
            }
        }
    };
    engine::Time::SetFixedDeltaTime(10.0f);
    auto* s = GameObject::Create("a")->AddComponent<Spawner>();
    StepFrames(1);
    EXPECT_EQ(s->updates, 1);
    // The new component hears the pause at once, but its Start and Update wait for the next frame.
    EXPECT_THAT(Take(), ElementsAre("early.Awake", "early.OnEnable", "early.Pause"));
}

// The quit callback goes out while the objects are still intact; disabling and destroying follow,
// all before Quit returns.
TEST_F(CoreTest, QuitSendsQuitThenDestroysEverything) {
    GameObject::Create("a")->AddComponent<Recorder>();
    Take();
    engine::Loop::Quit();
    EXPECT_THAT(Take(), ElementsAre("r.Quit", "r.OnDisable", "r.OnDestroy"));
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

TEST_F(CoreTest, ExceptionInCallbackIsLoggedAndFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    GameObject* go = GameObject::Create("bad");
    // Added ahead of the recorder, so the recorder's Update comes after the throw in the same
    // phase and proves that the phase continues.
    go->AddComponent<Thrower>();
    go->AddComponent<Recorder>();
    qmtest::LogCapture log;
    engine::Time::SetFixedDeltaTime(10.0f);
    Take();
    StepFrames(1);
    // The logged error names the callback, the object and the text of the exception.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[Engine] Update on \"bad\" failed: boom"));
    EXPECT_THAT(Take(), ElementsAre("r.Start", "r.Update", "r.LateUpdate"));
}

TEST_F(CoreTest, KeepAcrossSceneLoadsMovesTheRootToTheKeptScene) {
    GameObject* root = GameObject::Create("root");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(root->transform());
    EXPECT_EQ(child->scene(), 0);
    // Called on the child, yet it is the root that changes scene: a tree is kept as a whole.
    Object::KeepAcrossSceneLoads(child);
    EXPECT_EQ(root->scene(), engine::kKeepAcrossLoadsScene);
    GameObject* other = GameObject::Create("other");
    // Acts at once, without a frame step. It removes other, which was still in scene 0, and leaves
    // the kept root alone.
    engine::World::DestroyScene(0);
    EXPECT_TRUE(root->alive());
    EXPECT_EQ(GameObject::Find("other"), nullptr);
    (void)other;
}

// Runs without the fixture, so it resets the loop itself and gives it a manual clock before
// creating objects.
TEST(CoreHandle, InstanceIdsAreUniqueAndRefsOutliveObjects) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
    Ref<GameObject> ra(a);
    Ref<GameObject> copy = ra;
    EXPECT_TRUE(copy == a);
    // The second reset discards the whole world. Handles to its objects, copies included, then
    // read as empty instead of dangling.
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    EXPECT_FALSE(ra);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(engine::World::AllObjects().empty());
}

}  // namespace

// A component destroyed by an earlier Update of the same phase is not called; the others keep
// their frame order and are each called once.
namespace doomed {
std::vector<int> g_log;
// Logs its id before running the optional hook, so a component whose hook destroys another is
// itself still recorded.
struct Logged : Component {
    int id = 0;
    std::function<void()> onUpdate;
    void Update() override {
        g_log.push_back(id);
        if (onUpdate) onUpdate();
    }
};
}  // namespace doomed

TEST_F(CoreTest, UpdateSkipsComponentDestroyedEarlierInThePhase) {
    using doomed::g_log;
    using doomed::Logged;
    constexpr int kCount = 30;
    constexpr int kKiller = 5;
    constexpr int kDoomed = 12;
    std::vector<Logged*> list;
    for (int i = 0; i < kCount; ++i) {
        // One object per component, so destroying the victim's object removes exactly one entry
        // from the frame order.
        list.push_back(GameObject::Create("h")->AddComponent<Logged>());
        list.back()->id = i;
    }
    // A frame without hooks gets all 30 started and listed; its ids are cleared before the frame
    // that counts.
    StepFrames(1);
    Logged* victim = list[kDoomed];
    // Number 5 updates before number 12, so the victim is gone before its turn. The hook keeps a
    // plain pointer and would run again in a further frame, so only one frame may follow.
    list[kKiller]->onUpdate = [victim] { Object::DestroyImmediate(victim->gameObject()); };
    g_log.clear();
    StepFrames(1);

    // The ids 0 to 29 in order without 12, which makes 29 entries. Comparing whole lists catches a
    // skipped neighbour as well as a repeated call.
    std::vector<int> expected;
    for (int i = 0; i < kCount; ++i)
        if (i != kDoomed) expected.push_back(i);
    EXPECT_EQ(g_log, expected);
}
