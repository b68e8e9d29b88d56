/*
 * Checks how composite actions hand time to their children and when they end. Probe children
 * record their starts and the ratio of each step, so a test can read back exactly how much time
 * reached them. Time left over when a run ends is kept in dtr(): a sequence, a repeat and a random
 * choice pass it on, while a parallel reports zero. Trees are started with Started and stepped by
 * hand, except in the two stop tests, which attach to the actor and advance whole frames.
 */
#include "actions/composite_actions.h"

#include <gtest/gtest.h>

#include <functional>

#include "action_test_util.h"
#include "actions/appearance_actions.h"
#include "actions/message_actions.h"
#include "engine/render/renderer.h"

namespace {

using actiontest::ActorTest;
using actiontest::ProbeAction;
using namespace olvex;

// The random source is shared by all tests and the delay test hooks it with a lambda that refers
// to its own locals, so it is reset after each test, before the base class tears down.
class CompositeTest : public ActorTest {
  protected:
    void TearDown() override {
        ActionRandomSource::Reset();
        ActorTest::TearDown();
    }
};

// An instant action that counts its starts.
struct Counter : ActionInstant {
    // Points at a local of the test, which must outlive the action.
    int* hits;
    explicit Counter(int* h) : hits(h) {}
    void Start() override {
        ActionInstant::Start();
        ++*hits;
    }
};

TEST_F(CompositeTest, SequenceRunsLeadingInstantsAtStartAndRestsOnTheTimedChild) {
    int a = 0, b = 0;
    auto move = std::make_shared<ProbeAction>(1.0f);
    auto seq = std::make_shared<ActionSequence>(
        ActionList{std::make_shared<Counter>(&a), std::make_shared<Counter>(&b), move});
    // No step is made: Start itself walks past both counters, since an instant is over once
    // started, and halts at the first child that needs time.
    Started(seq);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(move->running());
    EXPECT_TRUE(seq->running());
}

TEST_F(CompositeTest, SequenceCarriesTheOvershootIntoTheNextChild) {
    auto first = std::make_shared<ProbeAction>(0.5f);
    auto second = std::make_shared<ProbeAction>(0.5f);
    auto seq = std::make_shared<ActionSequence>(first, second);
    Started(seq);
    seq->StepTimer(0.3f);
    // The two steps make 0.6 s, 0.1 s more than the first child needs, and that rest goes to the
    // second child in the same call.
    seq->StepTimer(0.3f);
    EXPECT_FALSE(first->running());
    ASSERT_TRUE(second->running());
    ASSERT_EQ(second->ratios.size(), 1u);
    EXPECT_NEAR(second->ratios[0], 0.2f, 1e-5f);  // 0.1 s into a 0.5 s run
    // The second child goes from 0.1 s to 0.4 s and then 0.7 s, which ends the sequence with 0.2 s
    // left over for whoever runs it.
    seq->StepTimer(0.3f);
    seq->StepTimer(0.3f);
    EXPECT_FALSE(seq->running());
    EXPECT_NEAR(seq->dtr(), 0.2f, 1e-5f);
}

TEST_F(CompositeTest, SequenceOfInstantsEndsOnItsFirstStepWithoutCarry) {
    int hits = 0;
    auto seq =
        std::make_shared<ActionSequence>(std::make_shared<Counter>(&hits), std::make_shared<Counter>(&hits));
    Started(seq);
    EXPECT_EQ(hits, 2);
    // Both children ran in Start, yet the sequence itself ends only here. The 0.1 s of this step
    // is not passed on, so a parent gets no carry from it.
    seq->StepTimer(0.1f);
    EXPECT_FALSE(seq->running());
    EXPECT_EQ(seq->dtr(), 0.0f);
}

TEST_F(CompositeTest, EmptySequenceAndRandomRaiseALibraryError) {
    EXPECT_THROW(Started(std::make_shared<ActionSequence>(ActionList{})), ActionError);
    EXPECT_THROW(Started(std::make_shared<ActionRandom>(ActionList{})), ActionError);
    // A null child does not stop the sequence from being built or started, because the first child
    // holds the walk. The error comes when the 0.2 s step ends the 0.1 s child and the walk
    // reaches the hole.
    auto withHole =
        std::make_shared<ActionSequence>(ActionList{std::make_shared<ProbeAction>(0.1f), nullptr});
    Started(withHole);
    EXPECT_THROW(withHole->StepTimer(0.2f), ActionError);
}

TEST_F(CompositeTest, StopInsideASequenceEndsItWithoutStartingLaterChildren) {
    int after = 0;
    auto seq = std::make_shared<ActionSequence>(ActionList{std::make_shared<ProbeAction>(0.1f),
                                                           std::make_shared<ActionStop>(),
                                                           std::make_shared<Counter>(&after)});
    actor->AttachAction(seq);
    StepFrames(1);  // listed in the late pass
    // These frames take the sequence past its 0.1 s child; the stop then starts and the counter
    // behind it must stay at 0.
    StepFrames(4);
    EXPECT_FALSE(seq->running());
    EXPECT_EQ(after, 0);
}

// A stop met while a sequence starts (here the first child of a nested sequence) ends the walk
// of that start: the children behind it never start.
TEST_F(CompositeTest, StopAsTheFirstChildEndsTheSequenceWhileItStarts) {
    int after = 0;
    auto inner = std::make_shared<ActionSequence>(ActionList{
        std::make_shared<ActionStop>(), std::make_shared<Counter>(&after), std::make_shared<ProbeAction>(1.0f)});
    // The probe in front delays the start of the inner sequence, so the stop is met from within a
    // step of the outer one and has to end both.
    auto outer = std::make_shared<ActionSequence>(ActionList{std::make_shared<ProbeAction>(0.1f), inner});
    actor->AttachAction(outer);
    StepFrames(1);  // listed in the late pass
    StepFrames(4);
    EXPECT_FALSE(outer->running());
    EXPECT_FALSE(inner->running());
    EXPECT_EQ(after, 0);
}

TEST_F(CompositeTest, ParallelEndsWithItsLongestChildAndCarriesNothing) {
    auto shortOne = std::make_shared<ProbeAction>(1.0f);
    auto longOne = std::make_shared<ProbeAction>(2.0f);
    auto par = std::make_shared<ActionParallel>(shortOne, longOne);
    Started(par);
    par->StepTimer(1.5f);
    EXPECT_FALSE(shortOne->running());
    EXPECT_TRUE(par->running());
    // The total is 2.5 s against a longest child of 2 s, but the 0.5 s beyond it is dropped.
    par->StepTimer(1.0f);
    EXPECT_FALSE(par->running());
    EXPECT_EQ(par->dtr(), 0.0f);
}

// One repeat setup: count is not used when forever is set, and expectedRuns is the number of times
// the child starts in at most ten steps.
struct RepeatCase {
    int count;
    bool forever;
    int expectedRuns;
};
void PrintTo(const RepeatCase& c, std::ostream* os) {
    *os << "count " << c.count << (c.forever ? " forever" : "");
}

class RepeatRuns : public CompositeTest, public testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatRuns, CountsRuns) {
    auto child = std::make_shared<ProbeAction>(1.0f);
    // Endless repeating is chosen by leaving the count out; a count of 0 passed explicitly gives
    // one run.
    auto rep = GetParam().forever ? std::make_shared<ActionRepeat>(child)
                                  : std::make_shared<ActionRepeat>(child, GetParam().count);
    Started(rep);
    // Each step is longer than the 1 s child. The endless case therefore shows 11 starts, the
    // first one and ten restarts, although 12.5 s would hold twelve full runs. The cap of ten is
    // what ends the loop for it.
    for (int i = 0; i < 10 && rep->running(); ++i) rep->StepTimer(1.25f);
    EXPECT_EQ(child->starts, GetParam().expectedRuns);
    EXPECT_EQ(rep->running(), GetParam().forever);
}

INSTANTIATE_TEST_SUITE_P(Counts, RepeatRuns,
                         testing::Values(RepeatCase{0, false, 1}, RepeatCase{1, false, 1},
                                         RepeatCase{3, false, 3}, RepeatCase{0, true, 11}));

TEST_F(CompositeTest, RepeatRestartsItsChildWithTheCarryInTheSameStep) {
    auto child = std::make_shared<ProbeAction>(1.0f);
    auto rep = std::make_shared<ActionRepeat>(child, 2);
    Started(rep);
    // The first run ends at 1 s and the remaining 0.2 s is stepped into the second at once. The
    // probe keeps its ratios across starts, so the new run's value is the last one.
    rep->StepTimer(1.2f);
    EXPECT_EQ(child->starts, 2);
    ASSERT_FALSE(child->ratios.empty());
    EXPECT_NEAR(child->ratios.back(), 0.2f, 1e-5f);
}

// A step of a deep tree goes straight down the path its last step took while nothing on the
// way has changed; each change between or during steps is followed as level-by-level steps
// would follow it.
TEST_F(CompositeTest, DeepTreeStepsFollowChangesOnTheWay) {
    struct Case {
        const char* name;
        // Between the second and third steps of repeat(sequence(a, b)), each 0.25 s.
        std::function<void(ActionRepeat&, ActionSequence&, ProbeAction&)> change;
        // All ratios the first child saw in three steps. With inner scale 2 the last step counts
        // as 0.5 s and gives 0.5 + 0.5 = 1; with outer scale 0 the step still reaches the child
        // and records 0.5 again; a restart drops back to 0.25.
        std::vector<float> aRatios;
        // True only when the first child was stopped. Reaching a ratio of exactly 1 does not yet
        // start the second child.
        bool bRunning;
    };
    const Case cases[] = {
        {"nothing", [](auto&, auto&, auto&) {}, {0.25f, 0.5f, 0.75f}, false},
        {"inner time scale", [](auto&, ActionSequence& s, auto&) { s.SetTimeScale(2); }, {0.25f, 0.5f, 1}, false},
        {"outer time scale", [](ActionRepeat& r, auto&, auto&) { r.SetTimeScale(0); }, {0.25f, 0.5f, 0.5f}, false},
        // The sequence goes on to its next child (started, not stepped: nothing to carry).
        {"leaf stopped", [](auto&, auto&, ProbeAction& a) { a.Stop(); }, {0.25f, 0.5f}, true},
        {"sequence restarted", [](auto&, ActionSequence& s, auto&) { s.Start(); }, {0.25f, 0.5f, 0.25f}, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new tree, so no path or time scale is left from the case before.
        auto a = std::make_shared<ProbeAction>(1.0f);
        auto b = std::make_shared<ProbeAction>(1.0f);
        auto seq = std::make_shared<ActionSequence>(a, b);
        auto rep = std::make_shared<ActionRepeat>(seq);
        Started(rep);
        rep->StepTimer(0.25f);
        rep->StepTimer(0.25f);
        c.change(*rep, *seq, *a);
        rep->StepTimer(0.25f);
        EXPECT_EQ(a->ratios, c.aRatios) << c.name;
        EXPECT_EQ(b->running(), c.bRunning) << c.name;
        EXPECT_TRUE(b->ratios.empty()) << c.name;
    }
}

// A run that a callback ends inside the working action's step is finished by every level above
// it in that same step: here the repeat starts its sequence again at once.
TEST_F(CompositeTest, DeepTreeStepStoppedFromInsideIsFinishedByEveryLevel) {
    struct Stopper : ProbeAction {
        using ProbeAction::ProbeAction;
        // Set after the tree is built, since the sequence holds this action and this action holds
        // the sequence.
        std::shared_ptr<ActionInstant> victim;
        void StepRatio(float r) override {
            ProbeAction::StepRatio(r);
            // Ratios are kept across restarts, so the size equals 2 just once and the restarted
            // run is not stopped again.
            if (victim && ratios.size() == 2) victim->Stop();
        }
    };
    auto a = std::make_shared<Stopper>(1.0f);
    auto seq = std::make_shared<ActionSequence>(a, std::make_shared<ProbeAction>(1.0f));
    a->victim = seq;
    auto rep = std::make_shared<ActionRepeat>(seq);
    Started(rep);
    rep->StepTimer(0.25f);
    rep->StepTimer(0.25f);
    EXPECT_TRUE(seq->running());
    // One start came from Started, the other from the repeat within the second step.
    EXPECT_EQ(a->starts, 2);
    // Breaks the ring of shared pointers between the action and its sequence; without this neither
    // would be freed.
    a->victim.reset();
}

// Only the library's own pass-on composites are gone through: a class derived from one steps
// as itself, wherever it sits in a tree.
TEST_F(CompositeTest, DerivedCompositeInsideATreeStepsAsItself) {
    struct CountingSequence : ActionSequence {
        using ActionSequence::ActionSequence;
        int steps = 0;
        // A shortcut straight to the leaf would pass this override by. Three counted steps show
        // that it was called each time, and the child's ratios show that the time arrived once per
        // step.
        void StepTimer(float dt) override {
            ++steps;
            ActionSequence::StepTimer(dt);
        }
    };
    auto a = std::make_shared<ProbeAction>(1.0f);
    auto seq = std::make_shared<CountingSequence>(a, std::make_shared<ProbeAction>(1.0f));
    auto rep = std::make_shared<ActionRepeat>(seq);
    Started(rep);
    for (int i = 0; i < 3; ++i) rep->StepTimer(0.25f);
    EXPECT_EQ(seq->steps, 3);
    EXPECT_EQ(a->ratios, (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST_F(CompositeTest, DelayDrawsItsDurationInRangeAtEveryStart) {
    std::vector<std::pair<float, float>> asked;
    // Returns the upper bound, which makes the drawn duration predictable, and logs each request.
    ActionRandomSource::floatBetween = [&](float lo, float hi) {
        asked.emplace_back(lo, hi);
        return hi;
    };
    auto ranged = std::make_shared<ActionDelay>(1.0f, 3.0f);
    Started(ranged);
    EXPECT_FLOAT_EQ(ranged->duration(), 3.0f);
    auto fixed = std::make_shared<ActionDelay>(2.0f);
    Started(fixed);
    EXPECT_FLOAT_EQ(fixed->duration(), 2.0f);
    // A maximum of 0 means no range: drawing from it would give 0 with this hook, but the duration
    // stays 2.
    auto keep = std::make_shared<ActionDelay>(2.0f, 0.0f);
    Started(keep);
    EXPECT_FLOAT_EQ(keep->duration(), 2.0f);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_pair(1.0f, 3.0f));
    EXPECT_THROW(ranged->Reverse(), ActionError);
}

TEST_F(CompositeTest, BlinkTogglesTwiceTheCountAndEndsAsVisibleAsItBegan) {
    auto* r = object->AddComponent<engine::Renderer>();
    // The renderer joins an actor that already exists, so the cached pointer is set by hand.
    actor->rendererCached = r;
    auto blink = std::make_shared<ActionBlink>(5, 1.0f);
    Started(blink);
    // Counts a toggle made by the start itself, which the loop below could not see.
    int toggles = r->enabled() ? 0 : 1;
    bool last = r->enabled();
    float elapsed = 0;
    while (blink->running() && elapsed < 5) {
        blink->StepTimer(0.05f);
        elapsed += 0.05f;
        // A change is noticed once per 0.05 s step. Ten toggles in about 2 s lie some 0.2 s apart,
        // so two do not fall into one step.
        if (r->enabled() != last) ++toggles, last = r->enabled();
    }
    EXPECT_EQ(toggles, 10);
    EXPECT_NEAR(elapsed, 2.0f, 0.06f);
    EXPECT_TRUE(r->enabled());
    auto copy = blink->Clone();
    EXPECT_STREQ(copy->ClassName(), "ActionBlink");
}

TEST_F(CompositeTest, RandomOfOneChildAlwaysRunsIt) {
    auto only = std::make_shared<ProbeAction>(0.5f);
    auto rnd = std::make_shared<ActionRandom>(ActionList{only});
    Started(rnd);
    EXPECT_EQ(rnd->chosen(), 0);
    // The chosen child ends after 0.5 s, and the other 0.25 s is reported as carry, as a sequence
    // would.
    rnd->StepTimer(0.75f);
    EXPECT_FALSE(rnd->running());
    EXPECT_NEAR(rnd->dtr(), 0.25f, 1e-6f);
}

TEST_F(CompositeTest, ReversesFollowTheirChildren) {
    auto seq = std::make_shared<ActionSequence>(std::make_shared<ActionFadeIn>(1.0f),
                                                std::make_shared<ActionHide>());
    // Reversing turns round both the order and each child: fade in then hide becomes show then
    // fade out.
    auto rev = std::dynamic_pointer_cast<ActionSequence>(seq->Reverse());
    ASSERT_TRUE(rev);
    EXPECT_STREQ(rev->children()[0]->ClassName(), "ActionShow");
    EXPECT_STREQ(rev->children()[1]->ClassName(), "ActionFadeOut");
    auto withDelay =
        std::make_shared<ActionParallel>(std::make_shared<ActionDelay>(1.0f), std::make_shared<ActionHide>());
    // One child without a reverse makes the reverse of the whole composite throw.
    EXPECT_THROW(withDelay->Reverse(), ActionError);
    auto forever = std::make_shared<ActionRepeat>(std::make_shared<ActionFadeIn>(1.0f));
    Started(forever);
    // A clone of a running endless repeat is endless too: 5 s over a 1 s child does not finish it.
    auto copy = forever->Clone();
    Started(copy);
    copy->StepTimer(5.0f);
    EXPECT_TRUE(copy->running());
}

}  // namespace
