#include "actions/actor.h"

#include <gtest/gtest.h>

#include "action_test_util.h"
#include "actions/composite_actions.h"
#include "actions/message_actions.h"
#include "actions/transform_actions.h"
#include "testing/log_capture.h"

namespace {

using actiontest::ActorTest;
using actiontest::ProbeAction;
using namespace olvex;

TEST_F(ActorTest, InstantActionsActAtOnceAndAreNeverListed) {
    int hits = 0;
    actor->AttachAction(std::make_shared<ActionSendMessage>(std::function<void()>([&] { ++hits; })));
    EXPECT_EQ(hits, 1);
    StepFrames(1);
    EXPECT_TRUE(actor->listedActions().empty());
    EXPECT_FALSE(actor->hasRunningActions());
}

TEST_F(ActorTest, AnActionAttachedDuringAFrameIsFirstSteppedInTheNext) {
    auto probe = std::make_shared<ProbeAction>(1.0f);
    actor->AttachAction(probe);
    EXPECT_TRUE(probe->ratios.empty());
    StepFrames(1);  // listed in this frame's late pass, not stepped
    EXPECT_TRUE(probe->ratios.empty());
    EXPECT_TRUE(actor->hasRunningActions());
    StepFrames(1);
    ASSERT_EQ(probe->ratios.size(), 1u);
    EXPECT_NEAR(probe->ratios[0], static_cast<float>(kFrame), 1e-5f);
}

// Attaches its action to the actor from its own late pass.
class LateAttacher : public engine::Component {
  public:
    explicit LateAttacher(int order) : order_(order) {}
    int executionOrder() const override { return order_; }
    olvex::Actor* actor = nullptr;
    olvex::ActionPtr action;
    void LateUpdate() override {
        if (action) actor->AttachAction(std::exchange(action, nullptr));
    }

  private:
    int order_;
};

// An action attached inside the late pass joins the list in the actor's own late pass: in the
// same frame from a component that runs before the actor, in the next from one that runs after.
TEST_F(ActorTest, AnActionAttachedInTheLatePassJoinsAtTheActorsPlaceInIt) {
    auto* before = object->AddComponent<LateAttacher>(-1);
    auto* after = object->AddComponent<LateAttacher>(1);
    StepFrames(1);
    auto early = std::make_shared<ProbeAction>(1.0f);
    auto late = std::make_shared<ProbeAction>(1.0f);
    before->actor = after->actor = actor;
    before->action = early;
    after->action = late;
    StepFrames(1);
    ASSERT_EQ(actor->listedActions().size(), 1u);
    EXPECT_EQ(actor->listedActions()[0], early);
    StepFrames(1);
    EXPECT_EQ(actor->listedActions().size(), 2u);
    EXPECT_EQ(early->ratios.size(), 1u);
    EXPECT_TRUE(late->ratios.empty());
}

// A finished action leaves the list in the late pass of the frame it ended in, and the actor
// reports no running actions from then on.
TEST_F(ActorTest, AFinishedActionLeavesTheListInItsLastFramesLatePass) {
    auto probe = std::make_shared<ProbeAction>(static_cast<float>(kFrame) * 1.5f);
    actor->AttachAction(probe);
    StepFrames(2);
    EXPECT_TRUE(probe->running());
    EXPECT_EQ(actor->listedActions().size(), 1u);
    StepFrames(1);
    EXPECT_FALSE(probe->running());
    EXPECT_TRUE(actor->listedActions().empty());
    EXPECT_FALSE(actor->hasRunningActions());
}

TEST_F(ActorTest, StopAllLeavesNewAndUnstoppableActionsRunning) {
    auto listed = std::make_shared<ProbeAction>(10.0f);
    auto keeper = std::make_shared<ProbeAction>(10.0f);
    keeper->unstopable = true;
    actor->AttachAction(listed);
    actor->AttachAction(keeper);
    StepFrames(1);
    auto fresh = std::make_shared<ProbeAction>(10.0f);
    actor->AttachAction(fresh);
    actor->StopAllActions();
    EXPECT_FALSE(listed->running());
    EXPECT_TRUE(keeper->running());
    EXPECT_TRUE(fresh->running());
}

TEST_F(ActorTest, WhilePausedARemovedActionStaysListedUntilTheFirstUnpausedFrame) {
    auto probe = std::make_shared<ProbeAction>(10.0f);
    actor->AttachAction(probe);
    StepFrames(1);
    actor->PauseActions();
    actor->RemoveAction(probe);
    StepFrames(3);
    EXPECT_TRUE(actor->hasRunningActions());
    EXPECT_TRUE(probe->ratios.empty());
    actor->UnpauseActions();
    StepFrames(1);
    EXPECT_FALSE(actor->hasRunningActions());
}

TEST_F(ActorTest, TimeScaleReachesOnlyListedTimedActions) {
    auto listed = std::make_shared<ProbeAction>(10.0f);
    actor->AttachAction(listed);
    StepFrames(1);
    actor->SetTimeScale(0.5f);
    auto later = std::make_shared<ProbeAction>(10.0f);
    actor->AttachAction(later);
    StepFrames(2);
    EXPECT_FLOAT_EQ(listed->GetTimeScale(), 0.5f);
    EXPECT_FLOAT_EQ(later->GetTimeScale(), 1.0f);
    EXPECT_NEAR(listed->ratios.back(), static_cast<float>(kFrame) / 10, 1e-6f);  // two half frames of 10 s
}

TEST_F(ActorTest, AnInstanceAttachedTwiceIsSteppedOnceAFrame) {
    auto probe = std::make_shared<ProbeAction>(10.0f);
    actor->AttachAction(probe);
    actor->AttachAction(probe);
    StepFrames(2);
    EXPECT_EQ(actor->listedActions().size(), 1u);
    EXPECT_EQ(probe->ratios.size(), 1u);
}

TEST_F(ActorTest, MethodCacheByNameReplacesAndByFunctionRefusesDuplicates) {
    int first = 0, second = 0;
    actor->AddMethodToCacheByName("Hello", [&] { ++first; });
    actor->AddMethodToCacheByName("Hello", [&] { ++second; });
    actor->ReceiveMessage("Hello");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    actor->AddMethodToCache(NamedCallback<void()>{"OnDone", [] {}});
    EXPECT_THROW(actor->AddMethodToCache(NamedCallback<void()>{"OnDone", [] {}}), ActionError);
    try {
        actor->RemoveMethodFromCache("Missing");
        FAIL();
    } catch (const ActionError& e) {
        EXPECT_STREQ(e.what(), "Method Missing not found in cache.");
    }
}

TEST_F(ActorTest, MessagesGoToTheCacheFirstThenToRegisteredHandlers) {
    int component = 0, cached = 0;
    std::string got;
    engine::RegisterMessageHandler(actor, "MessageHello", [&](const std::any&) { ++component; });
    engine::RegisterMessageHandler(actor, "Other", [&](const std::any&) { ++component; });
    actor->AddMethodToCacheByName("MessageHello", [&] { ++cached; });
    actor->AddMethodToCache(
        NamedCallback<void(std::string)>{"MessageHelloTo", [&](std::string s) { got = s; }});

    actor->AttachAction(std::make_shared<ActionSendMessage>("MessageHello"));
    EXPECT_EQ(cached, 1);
    EXPECT_EQ(component, 0);
    actor->AttachAction(
        std::make_shared<ActionSendMessage>("MessageHelloTo", std::any(std::string("world"))));
    EXPECT_EQ(got, "world");
    EXPECT_THROW(actor->ReceiveMessage("MessageHelloTo", std::any(42)), ActionError);
    actor->ReceiveMessage("Other");
    EXPECT_EQ(component, 1);

    qmtest::LogCapture log;
    actor->AttachAction(std::make_shared<ActionSendMessage>("Nobody"));
    EXPECT_TRUE(log.Messages().empty());
    actor->ReceiveMessage("Nobody", {}, engine::SendMessageOptions::RequireReceiver);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "SendMessage Nobody has no receiver!"));
}

TEST_F(ActorTest, SendMessageCallbackCopiesAndReversesCallTheSameCallback) {
    int hits = 0;
    auto send = std::make_shared<ActionSendMessage>(std::function<void()>([&] { ++hits; }));
    actor->AttachAction(send);
    actor->AttachAction(send->Clone());
    actor->AttachAction(send->Reverse());
    EXPECT_EQ(hits, 3);
}

TEST_F(ActorTest, UpdateBetweenHandsOutTheRangeAndEndsOnItsEnd) {
    std::vector<float> values;
    auto tween =
        std::make_shared<ActionUpdateBetween>(0.0f, 100.0f, 2.0f, [&](float v) { values.push_back(v); });
    Started(tween);
    tween->StepTimer(1.0f);
    EXPECT_NEAR(values.back(), 50.0f, 1e-3f);
    tween->StepTimer(1.5f);
    EXPECT_FLOAT_EQ(values.back(), 100.0f);
    EXPECT_FALSE(tween->running());
    auto eased = std::make_shared<ActionUpdateBetween>(
        0.0f, 100.0f, 2.0f, [&](float v) { values.push_back(v); }, MoveMethod::EaseOut);
    Started(eased);
    eased->StepTimer(1.0f);
    EXPECT_GT(values.back(), 60.0f);
    auto silent = std::make_shared<ActionUpdateBetween>(0.0f, 1.0f, 0.5f, nullptr);
    Started(silent);
    silent->StepTimer(1.0f);
    EXPECT_FALSE(silent->running());
}

TEST_F(ActorTest, RoamingPointDrawsWithinTheBoxAndLogWritesWhenReached) {
    auto roam = std::make_shared<ActionSelectRoamingPoint>(engine::Vector3(2, 0, 1), engine::Vector3());
    for (int i = 0; i < 50; ++i) {
        Started(roam);
        EXPECT_LE(std::abs(roam->point().x), 2.0f);
        EXPECT_EQ(roam->point().y, 0.0f);
        EXPECT_LE(std::abs(roam->point().z), 1.0f);
    }
    EXPECT_EQ(object->transform()->position(), engine::Vector3());

    qmtest::LogCapture log;
    auto seq = std::make_shared<ActionSequence>(std::make_shared<ProbeAction>(0.5f),
                                                std::make_shared<ActionLog>("[Test] reached"));
    Started(seq);
    EXPECT_FALSE(log.Contains("[Test] reached"));
    seq->StepTimer(0.75f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "[Test] reached"));
}

}  // namespace

namespace {

// Restarts the given jumps from its own Update: each start refills the jump's slots with a new
// arc and frees the old one in the middle of the update phase.
class Restarter : public engine::Component {
  public:
    std::vector<std::shared_ptr<olvex::ActionJumpBy>> jumps;
    int restarts = 0;
    void Update() override {
        for (auto& j : jumps) j->Start();
        ++restarts;
    }
};

}  // namespace

// Many actors in one update phase: the frame loop asks for each actor's tree ahead of its
// update, link by link, while a component between them restarts (and so rebuilds) the trees of
// the actors before and after it; every tree keeps running, and nothing freed is read (the
// sanitizer build checks that).
TEST_F(ActorTest, ManyActorsKeepRunningWhileTheirTreesAreRebuiltMidFrame) {
    using namespace olvex;
    Restarter* restarter = nullptr;
    std::vector<engine::GameObject*> objects;
    std::vector<std::shared_ptr<ActionJumpBy>> jumps;
    for (int i = 0; i < 32; ++i) {
        if (i == 16) restarter = engine::GameObject::Create("restarter")->AddComponent<Restarter>();
        auto* go = engine::GameObject::Create("a");
        auto* a = go->AddComponent<Actor>();
        jumps.push_back(std::make_shared<ActionJumpBy>(engine::Vector3(3, 0, 0), 1.0f, 2, 10.0f));
        a->AttachAction(std::make_shared<ActionRepeat>(jumps.back()));
        objects.push_back(go);
    }
    restarter->jumps = jumps;
    StepFrames(12);
    EXPECT_EQ(restarter->restarts, 12);
    for (auto* go : objects) {
        auto* a = go->GetComponent<Actor>();
        EXPECT_TRUE(a->hasRunningActions());
        // Each frame's restart begins a new arc from where the object stands, so it keeps moving.
        EXPECT_GT(go->transform()->position().x, 0.0f);
    }
}
