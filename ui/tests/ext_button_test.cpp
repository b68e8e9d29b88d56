/*
 * Drives an ExtButton with simulated pointer events and checks which events it raises, in what
 * order and at what time. The fixture's listeners write into one shared log, which a test filters
 * by event name or clears between two holds. Time moves in two ways: At shifts the clock without a
 * frame, which is enough for clicks and double clicks, while the long-touch tests run frames, on
 * which the start and tick events are expected.
 */
#include "ui/ext_button.h"

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/ui/image.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using QM::ExtButton;

// Records the button's events as "<event>@<ms since the test start>".
class ExtButtonTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        auto* rect = scene.Element("button", Vector2(100, 40));
        rect->gameObject()->AddComponent<engine::Image>();
        button = rect->gameObject()->AddComponent<ExtButton>();
        button->onClick()->AddListener([this] { Log("click"); });
        button->onClickEventData->AddListener([this](Vector3 p) { clickAt = p; });
        button->onDoubleClick()->AddListener([this] { Log("double"); });
        button->onLongTouchStart()->AddListener([this] { Log("start"); });
        // The tick event is held by pointer and can be null, as a later test sets it, so one is
        // put in place before a listener is added.
        button->Set_onLongTouchTrigger(std::make_shared<ExtButton::LongClickEvent>());
        button->onLongTouchTrigger()->AddListener([this] { Log("tick"); });
        button->onPointDown()->AddListener([this](Vector3) { Log("down"); });
        button->onPointUp()->AddListener([this](Vector3) { Log("up"); });
        button->onPointExit()->AddListener([this] { Log("exit"); });
    }
    void Log(const std::string& what) {
        // Half a millisecond is added before the cut to int, so 349.9999 ms is written as 350.
        log.push_back(what + "@" + std::to_string(static_cast<int>(clock().Now() * 1000 + 0.5)));
    }
    // Moves the clock to t seconds (no frame), then acts.
    void At(double t) { clock().Advance(t - clock().Now()); }
    // Press and release run with no frame between them: Tap(0.3) presses at 300 ms and releases at
    // 350. Calls must go forward in time, because At advances by the difference.
    void Tap(double t, double hold = 0.05) {
        At(t);
        scene.events->PointerDown(inside);
        At(t + hold);
        scene.events->PointerUp(inside);
    }
    // Holds from the current time for ms milliseconds, running frames at 30 per second.
    void Hold(int ms) {
        scene.events->PointerDown(inside);
        // The loop allows 1e-9 for rounding, so a frame that ends just at the end still runs. The
        // rest is covered by the clock alone: 950 ms is 28 frames (933 ms) and 17 ms more.
        double end = clock().Now() + ms / 1000.0;
        while (clock().Now() + kFrame <= end + 1e-9) StepFrames(1);
        At(end);
        scene.events->PointerUp(inside);
    }
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : log)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    qmtest::UiScene scene;
    ExtButton* button = nullptr;
    std::vector<std::string> log;
    Vector3 clickAt;
    const Vector2 inside{650, 370};
};

TEST_F(ExtButtonTest, PressReleaseClickInOrder) {
    Tap(0.0);
    EXPECT_EQ(log, (std::vector<std::string>{"down@0", "up@50", "click@50"}));
    EXPECT_EQ(clickAt, Vector3(650, 370, 0));
}

TEST_F(ExtButtonTest, DoubleClickTimeline) {
    Tap(0.0);
    Tap(0.3);  // press to press 300 ms
    EXPECT_EQ(Only("double"), (std::vector<std::string>{"double@350"}));
    EXPECT_EQ(Only("click").size(), 2u);
    // A third press soon after compares with the first press of the double click (kept).
    Tap(0.399);
    EXPECT_EQ(Only("double").size(), 2u);
    Tap(0.6);
    // This press comes 600 ms after the first but just 201 ms after the third: no new double click
    // shows that the third press did not become the new base.
    EXPECT_EQ(Only("double").size(), 2u);
}

TEST_F(ExtButtonTest, SlowSecondPressStartsANewInterval) {
    Tap(0.0);
    Tap(0.5);  // 500 ms apart: the interval restarts at this release (550)
    EXPECT_TRUE(Only("double").empty());
    Tap(0.9);  // 350 ms after 550
    EXPECT_EQ(Only("double"), (std::vector<std::string>{"double@950"}));
}

TEST_F(ExtButtonTest, LongTouchAtThirtyFrames) {
    button->enableLongTouch = true;
    // The start is due at 800 ms and the first tick 200 ms later, so 950 ms gives a start without
    // a tick and 1100 ms gives one tick.
    Hold(950);
    EXPECT_EQ(Only("start").size(), 1u);
    EXPECT_TRUE(Only("tick").empty());
    log.clear();
    At(2.0);
    Hold(1100);
    EXPECT_EQ(Only("start").size(), 1u);
    ASSERT_EQ(Only("tick").size(), 1u);
    log.clear();
    At(4.0);
    Hold(1500);
    // Start on the first frame at or after 800 ms, ticks at or after 200 ms steps.
    std::vector<std::string> expected{"start@4800", "tick@5000", "tick@5200", "tick@5400"};
    std::vector<std::string> got = Only("start");
    for (auto& t : Only("tick")) got.push_back(t);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        int ms = std::stoi(got[i].substr(got[i].find('@') + 1));
        int want = std::stoi(expected[i].substr(expected[i].find('@') + 1));
        EXPECT_GE(ms, want) << got[i];
        EXPECT_LT(ms, want + 34) << got[i];
    }
}

TEST_F(ExtButtonTest, NoLongTouchUnlessEnabledOrWithoutTickEvent) {
    Hold(1500);
    EXPECT_TRUE(Only("start").empty());
    button->enableLongTouch = true;
    // A missing tick event must not stop the start event, nor fail when a tick falls due.
    button->Set_onLongTouchTrigger(nullptr);
    At(3.0);
    Hold(1500);
    EXPECT_EQ(Only("start").size(), 1u);
    EXPECT_TRUE(Only("tick").empty());
}

TEST_F(ExtButtonTest, ReleaseWhileNotInteractableStillEndsTheLongTouch) {
    button->enableLongTouch = true;
    scene.events->PointerDown(inside);
    StepFrames(27);  // 900 ms: started
    button->SetInteractable(false);
    scene.events->PointerUp(inside);
    // One more second of frames: the first tick would be due 1000 ms after the press, so a timer
    // left running would show here.
    StepFrames(30);
    EXPECT_EQ(Only("start").size(), 1u);
    EXPECT_TRUE(Only("tick").empty());
    EXPECT_TRUE(Only("up").empty());  // the release itself is still ignored
}

TEST_F(ExtButtonTest, ExitClearsEveryTimer) {
    button->enableLongTouch = true;
    scene.events->PointerDown(inside);
    StepFrames(3);
    scene.events->PointerMove(Vector2(5, 5));
    // 40 frames are 1.33 s, well past the 800 ms a hold needs, had the timer outlived the exit.
    StepFrames(40);
    scene.events->PointerUp(Vector2(5, 5));
    EXPECT_TRUE(Only("start").empty());
    EXPECT_EQ(Only("exit").size(), 1u);
    At(1.5);
    scene.events->PointerMove(inside);
    Tap(1.6);  // 300 ms after the exited press would have been a double click
    EXPECT_TRUE(Only("double").empty());
}

TEST_F(ExtButtonTest, SecondaryButtonPressStartsTimersAndParticles) {
    auto* child = scene.Element("fx", Vector2(1, 1), Vector2(), button->gameObject());
    auto* ps = child->gameObject()->AddComponent<engine::ParticleSystem>();
    button->enableLongTouch = true;
    // The right button raises the down event, plays the child's particles and runs the long touch,
    // but it neither sets isPointerDown nor gives a click.
    scene.events->PointerDown(inside, engine::InputButton::Right);
    EXPECT_EQ(Only("down").size(), 1u);
    EXPECT_EQ(ps->playCount(), 1);
    EXPECT_FALSE(button->isPointerDown());
    StepFrames(27);
    EXPECT_EQ(Only("start").size(), 1u);
    scene.events->PointerUp(inside, engine::InputButton::Right);
    EXPECT_TRUE(Only("click").empty());
}

TEST_F(ExtButtonTest, InjectedClockDecides) {
    double fake = 100.0;
    ExtButton::SetClock([&fake] { return fake; });
    scene.events->PointerDown(inside);
    scene.events->PointerUp(inside);
    fake += 0.399;
    scene.events->PointerDown(inside);
    scene.events->PointerUp(inside);
    // The clock is set on the class and its lambda refers to a local variable, so it is taken out
    // before the test ends.
    ExtButton::SetClock(nullptr);
    EXPECT_EQ(Only("double").size(), 1u);
}

TEST_F(ExtButtonTest, DragEventsIgnoreInteractable) {
    auto* rect = scene.Element("handle", Vector2(20, 20), Vector2(300, 0));
    rect->gameObject()->AddComponent<engine::Image>();
    auto* drag = rect->gameObject()->AddComponent<QM::ExtDragButton>();
    drag->SetInteractable(false);
    std::vector<std::string> seen;
    drag->onBeginDrag->AddListener([&](engine::PointerEventData&) { seen.push_back("begin"); });
    drag->onDragEventData->AddListener(
        [&](engine::PointerEventData& e) { seen.push_back(std::to_string(int(e.position.x))); });
    drag->onEndDrag->AddListener([&](engine::PointerEventData&) { seen.push_back("end"); });
    scene.events->PointerDown(Vector2(940, 360));
    // This single 20 px move raises both begin and drag, the latter with the position moved to.
    scene.events->PointerMove(Vector2(960, 360));
    scene.events->PointerUp(Vector2(960, 360));
    EXPECT_EQ(seen, (std::vector<std::string>{"begin", "960", "end"}));
}

}  // namespace
