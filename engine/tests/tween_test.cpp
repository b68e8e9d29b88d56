// Tweens driven by the frame loop: moves, eases, sequences with callbacks and intervals, kills,
// Catmull-Rom paths and lost targets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/tween/tween.h"
#include "testing/engine_test.h"

using engine::Tweens;
using engine::Ease;
using engine::GameObject;
using engine::Vector3;

namespace {

using qmtest::ExpectNear;

// Gives each test a fresh object to tween; t starts at the local origin with a scale of one.
class TweenTest : public qmtest::EngineTest {
  protected:
    engine::Transform* t = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        t = GameObject::Create("mover")->transform();
    }
};

TEST_F(TweenTest, MoveStartsNextFrameAndCompletesOnce) {
    int completed = 0;
    auto tw = engine::DOLocalMove(t, {10, 0, 0}, 1.0f);
    tw->SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    // Moved after the tween was made but before its first frame, so the run is from 2 to 10: a
    // quarter of the way is 2 + 8 * 0.25 = 4, and half is 6.
    t->SetLocalPosition({2, 0, 0});  // the start is taken when the tween first advances
    StepFrames(1, 0.25);
    ExpectNear(t->localPosition(), {4, 0, 0});
    StepFrames(1, 0.25);
    ExpectNear(t->localPosition(), {6, 0, 0});
    // The second of these frames reaches 1.0 s and completes the tween; the third must neither
    // move the target past 10 nor call back again.
    StepFrames(3, 0.25);
    ExpectNear(t->localPosition(), {10, 0, 0});
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(tw->IsActive());
    EXPECT_TRUE(tw->IsComplete());
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, DefaultAndCustomEases) {
    auto tw = engine::DOLocalMove(t, {10, 0, 0}, 1.0f);  // OutQuad unless set
    StepFrames(2, 0.25);
    // OutQuad at half time is 1 - (1 - 0.5)^2 = 0.75, so x is 7.5.
    EXPECT_NEAR(t->localPosition().x, 7.5f, 1e-4f);
    tw->Kill();
    t->SetLocalPosition({});
    std::vector<float> args;
    // A custom ease gets elapsed time and duration in seconds and returns the eased fraction.
    // After 1 s of 2 s that is 1 / 4, so the scale goes from 1 to 1 + 2 * 0.25 = 1.5.
    engine::DOScale(t, {3, 3, 3}, 2.0f).get()->SetEase([&](float time, float duration, float, float) {
        args.push_back(time);
        args.push_back(duration);
        return time * time / (duration * duration);
    });
    StepFrames(4, 0.25);
    ExpectNear(t->localScale(), {1.5f, 1.5f, 1.5f});
    // One ease call per frame, two values logged per call: entries 6 and 7 come from the fourth
    // frame.
    ASSERT_EQ(args.size(), 8u);
    EXPECT_FLOAT_EQ(args[6], 1.0f);
    EXPECT_FLOAT_EQ(args[7], 2.0f);
    EXPECT_FLOAT_EQ(engine::Evaluate(Ease::InOutSine, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(engine::Evaluate(Ease::InQuad, 0.5f), 0.25f);
}

TEST_F(TweenTest, SequenceRunsItsItemsInOrder) {
    std::vector<std::string> order;
    auto seq = Tweens::Sequence();
    seq->Append(engine::DOLocalMove(t, {1, 0, 0}, 0.1f));
    // The position is read when the callback runs, so the text shows that the first move had
    // already reached its end.
    seq->AppendCallback([&] { order.push_back("a@" + std::to_string(t->localPosition().x)); });
    seq->AppendInterval(0.2f);
    seq->Append(engine::DOLocalMove(t, {1, 2, 0}, 0.1f));
    seq->AppendCallback([&] { order.push_back("b"); });
    seq->OnComplete([&] { order.push_back("done"); });
    // 0.1 + 0.2 + 0.1; callbacks take no time.
    EXPECT_FLOAT_EQ(seq->Duration(), 0.4f);
    EXPECT_EQ(Tweens::activeCount(), 1);  // members are driven by the sequence only
    // The frame that ends the first move also runs the callback placed right after it.
    StepFrames(1, 0.1);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "a@1.000000");
    StepFrames(2, 0.1);
    ExpectNear(t->localPosition(), {1, 0, 0});  // the interval
    StepFrames(1, 0.05);
    // The second move starts from where the first left the target, so x stays 1 while y is 2 *
    // 0.75 = 1.5. The wider tolerance allows for rounding in the summed frame times.
    ExpectNear(t->localPosition(), {1, 1.5f, 0}, 1e-3f);  // OutQuad half way
    StepFrames(1, 0.05);
    EXPECT_EQ(order, (std::vector<std::string>{"a@1.000000", "b", "done"}));
}

TEST_F(TweenTest, KillWithoutAndWithCompleting) {
    int calls = 0;
    auto seq = Tweens::Sequence();
    auto move = engine::DOLocalMove(t, {4, 0, 0}, 1.0f);
    move->SetEase(Ease::Linear);
    seq->Append(move);
    seq->AppendCallback([&] { ++calls; });
    seq->OnComplete([&] { ++calls; });
    StepFrames(2, 0.25);
    // Killing the sequence also ends its member, which stays at 4 * 0.5 = 2. Neither the pending
    // callback nor OnComplete runs.
    seq->Kill();
    EXPECT_FALSE(move->IsActive());
    StepFrames(4, 0.25);
    ExpectNear(t->localPosition(), {2, 0, 0});
    EXPECT_EQ(calls, 0);

    auto seq2 = Tweens::Sequence();
    seq2->Append(engine::DOLocalMove(t, {0, 0, 9}, 1.0f));
    seq2->AppendCallback([&] { ++calls; });
    seq2->OnComplete([&] { calls += 10; });
    StepFrames(1, 0.1);
    // Kill(true) jumps to the end state and runs what was still due: 1 from the callback and 10
    // from OnComplete, so 11 means once each.
    seq2->Kill(true);
    ExpectNear(t->localPosition(), {0, 0, 9});
    EXPECT_EQ(calls, 11);
    seq2->Kill(true);  // once ended, nothing more
    EXPECT_EQ(calls, 11);
}

TEST_F(TweenTest, CallbackOnlySequenceCallsBackOnItsFirstFrame) {
    int calls = 0;
    auto seq = Tweens::Sequence();
    seq->AppendCallback([&] { ++calls; });
    // Appending must not call back at once, even though the sequence has no length to wait for.
    EXPECT_EQ(calls, 0);
    StepFrames(1);
    EXPECT_EQ(calls, 1);
    StepFrames(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(TweenTest, KillingFromInsideACallbackStopsTheRest) {
    int later = 0;
    auto seq = Tweens::Sequence();
    // The sequence owns its callbacks, so a shared_ptr captured in one would make a cycle and keep
    // the sequence alive for good. The lock succeeds because the manager still holds the sequence
    // while it plays.
    std::weak_ptr<engine::Sequence> weak = seq;
    seq->AppendCallback([weak] { weak.lock()->Kill(); });
    seq->AppendCallback([&] { ++later; });
    seq.reset();  // the manager keeps it alive while it plays
    StepFrames(2);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, CatmullRomPathPassesItsPointsAtConstantSpeed) {
    t->SetLocalPosition({0, 0, 0});
    std::vector<Vector3> pts{{1, 0, 1}, {2, 0, 0}, {3, 0, 1}};
    auto path = engine::DOLocalPath(t, pts, 1.0f, engine::PathType::CatmullRom, engine::PathMode::Full3D, 10);
    // A linear ease keeps the fraction of time equal to the fraction of the path.
    path->SetEase([](float time, float duration, float, float) { return time / duration; });
    // The path begins at the target's own position, which is taken on the first advance, so a tiny
    // frame is stepped before the curve is queried.
    StepFrames(1, 0.0001);
    // Start and waypoints are joined by three straight chords of length sqrt(2), and a curve
    // through the same points can't be shorter than their sum, about 4.243.
    EXPECT_GT(path->pathLength(), 3.0f * std::sqrt(2.0f) - 0.01f);
    ExpectNear(path->PathPoint(0.0f), {0, 0, 0});
    ExpectNear(path->PathPoint(1.0f), {3, 0, 1});
    // Each waypoint is on the curve: some fraction lands on it.
    for (const Vector3& w : pts) {
        float best = 1e9f;
        for (int i = 0; i <= 1000; ++i) best = std::min(best, Vector3::Distance(path->PathPoint(i / 1000.0f), w));
        EXPECT_LT(best, 0.02f) << w;
    }
    // Equal time, equal distance along the curve (within the table's resolution).
    float d1 = Vector3::Distance(path->PathPoint(0.1f), path->PathPoint(0.2f));
    float d2 = Vector3::Distance(path->PathPoint(0.6f), path->PathPoint(0.7f));
    EXPECT_NEAR(d1, d2, 0.05f);
    // Brings the total to 1.0001 s, just past the duration, so the path ends on its last point.
    StepFrames(4, 0.25);
    ExpectNear(t->localPosition(), {3, 0, 1});
    EXPECT_TRUE(path->IsComplete());
}

TEST_F(TweenTest, LostTargetEndsTheTweenQuietly) {
    int calls = 0;
    auto tw = engine::DOLocalMove(t, {1, 0, 0}, 1.0f);
    tw->OnComplete([&] { ++calls; });
    auto seq = Tweens::Sequence();
    GameObject* other = GameObject::Create("other");
    seq->Append(engine::DOLocalMove(other->transform(), {1, 0, 0}, 1.0f));
    seq->AppendCallback([&] { ++calls; });
    // Both targets go before any frame has run, and t must not be used after this.
    engine::Object::DestroyImmediate(t->gameObject());
    engine::Object::DestroyImmediate(other);
    StepFrames(6, 0.25);
    EXPECT_FALSE(tw->IsActive());
    // The single call is the sequence's callback; the lone tween ends without its OnComplete. Six
    // frames make 1.5 s, enough to get past the lost member's second.
    EXPECT_EQ(calls, 1);  // the sequence goes on without its lost member
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, EngineResetDropsEveryTween) {
    int calls = 0;
    engine::DOLocalMove(t, {1, 0, 0}, 1.0f)->OnComplete([&] { ++calls; });
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    EXPECT_EQ(Tweens::activeCount(), 0);
    // t is pointed at a new object before it is used again, as the old one belonged to the state
    // before the reset.
    t = GameObject::Create("again")->transform();
    engine::DOLocalMove(t, {1, 0, 0}, 0.5f)->SetEase(Ease::Linear);
    StepFrames(1, 0.25);
    // Half of 0.5 s at linear speed. The dropped tween's OnComplete stays silent, so calls is
    // still 0.
    ExpectNear(t->localPosition(), {0.5f, 0, 0});  // the manager hooks into the new loop
    EXPECT_EQ(calls, 0);
}

}  // namespace
