// The engine's own script-settable events raised with a listener that destroys the raising
// object at once and with one that re-enters it (raises it again, stops or restarts it); the
// sanitizer build turns any read of a freed object into a failure. The rows cover every line of
// the script event list that names this folder.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/device/video_player.h"
#include "engine/ui/event_system.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/selectable.h"
#include "testing/engine_test.h"
#include "testing/sweep_list.h"
#include "testing/temp_dir.h"

namespace {

using engine::GameObject;
using engine::MediaPlayer;
using engine::Object;
using engine::Ref;

enum class Listener { DestroysAtOnce, ReEnters };

class EngineSweep : public qmtest::EngineTest {
  public:
    void SetUp() override {
        EngineTest::SetUp();
        // Set after the base SetUp, so that the engine's own setup is done before the path is
        // changed.
        engine::Application::SetTemporaryCachePath(dir.str());  // the clip is one of the game's files
    }
    void TearDown() override {
        EngineTest::TearDown();
        // The path is application-wide and points into this test's temporary directory, so it must
        // not be left behind for the next test. The base TearDown runs first, while the path is
        // still valid.
        engine::Application::ResetToDefaults();
    }
    // Lets the free functions that drive the rows, such as PlayClip, advance the engine through
    // the fixture they are given.
    void Frames(int n) { StepFrames(n); }
    // A member, so the directory outlives the whole test including TearDown, and the clip stays
    // readable while a player may have it open.
    qmtest::TempDir dir;
    // Writes the file anew at each call. The clip lasts only 0.1 seconds, so its end comes within
    // the few frames that PlayClip steps.
    std::string Clip() { return dir.Write("clip.mp4", R"({"duration": 0.1, "width": 8, "height": 4})").string(); }
};

struct Row {
    // The class and member are compared as text with the script event list by the coverage test at
    // the end, so they must be spelled as they are there.
    const char* cls;
    const char* member;
    const char* name;
    // Builds the raiser, arms `listener` on the member, drives the path; true when the path ran.
    std::function<bool(EngineSweep&, Listener)> drive;
};

bool PressButton(EngineSweep&, Listener how) {
    auto* go = GameObject::Create("button");
    auto* button = go->AddComponent<engine::Button>();
    int calls = 0;
    button->onClick()->AddListener([&, go] {
        ++calls;
        // The button goes away while its own OnSubmit is still on the stack, so nothing after the
        // listener may touch the button or its event.
        if (how == Listener::DestroysAtOnce) {
            Object::DestroyImmediate(go);
        } else if (calls == 1) {
            engine::BaseEventData data;
            button->OnSubmit(data);  // a second press from inside the first
        }
    });
    engine::BaseEventData data;
    button->OnSubmit(data);
    // Only in this case does the object still exist; in the other one the listener has already
    // destroyed it.
    if (how == Listener::ReEnters) {
        EXPECT_EQ(calls, 2);
        Object::DestroyImmediate(go);
    } else {
        EXPECT_EQ(calls, 1);
    }
    return true;
}

bool MoveScrollbar(EngineSweep&, Listener how) {
    auto* go = GameObject::Create("bar");
    auto* bar = go->AddComponent<engine::Scrollbar>();
    std::vector<float> heard;
    bar->onValueChanged().AddListener([&, go](float v) {
        heard.push_back(v);
        if (how == Listener::DestroysAtOnce)
            Object::DestroyImmediate(go);
        else if (heard.size() == 1)
            bar->SetValue(0.75f);
    });
    bar->SetValue(0.25f);
    if (how == Listener::ReEnters) {
        // The second value is set from inside the raise of the first, so 0.75 must be heard after
        // 0.25 and must stay: the outer SetValue may not write 0.25 back once its listener
        // returns.
        EXPECT_EQ(heard, (std::vector<float>{0.25f, 0.75f}));
        EXPECT_FLOAT_EQ(bar->value(), 0.75f);
        Object::DestroyImmediate(go);
    }
    return true;
}

// Every kind the player raises on its way from opening to the end of the clip.
bool PlayClip(EngineSweep& t, Listener how, MediaPlayer::EventType at) {
    auto* go = GameObject::Create("video");
    auto* player = go->AddComponent<MediaPlayer>();
    // Tells after each frame whether the player still exists, which the raw pointer cannot.
    Ref<MediaPlayer> alive(player);
    bool reached = false;
    player->events().AddListener([&, go](MediaPlayer* p, MediaPlayer::EventType k, MediaPlayer::ErrorCode) {
        // Playing the clip again raises the same kind again, so without the reached flag the
        // listener would stop and restart the player each time.
        if (k != at || reached) return;
        reached = true;
        if (how == Listener::DestroysAtOnce) {
            Object::DestroyImmediate(go);
        } else {
            p->Stop();
            p->OpenMedia(t.Clip(), true);
        }
    });
    // Called after the listener is added, so that an event raised while opening is heard too.
    player->OpenMedia(t.Clip(), true);
    // Ends early when the player is destroyed. The limit of 10 frames turns an event that never
    // comes into a failure below instead of an endless loop.
    for (int i = 0; i < 10 && alive; ++i) t.Frames(1);
    EXPECT_TRUE(reached);
    if (how == Listener::DestroysAtOnce) {
        EXPECT_FALSE(alive);
    }
    if (alive) Object::DestroyImmediate(go);
    return reached;
}

const std::vector<Row>& Rows() {
    using K = MediaPlayer::EventType;
    // Built at the first call and the same from then on, so the indices handed out by AllCases
    // stay valid.
    static const std::vector<Row> rows = {
        {"engine.Button", "onClick", "ButtonPress", PressButton},
        {"engine.Scrollbar", "onValueChanged", "ScrollbarValue", MoveScrollbar},
        {"VideoMediaPlayer", "Events", "VideoReady", [](EngineSweep& t, Listener h) { return PlayClip(t, h, K::ReadyToPlay); }},
        {"VideoMediaPlayer", "Events", "VideoStarted", [](EngineSweep& t, Listener h) { return PlayClip(t, h, K::Started); }},
        {"VideoMediaPlayer", "Events", "VideoFirstFrame",
         [](EngineSweep& t, Listener h) { return PlayClip(t, h, K::FirstFrameReady); }},
        {"VideoMediaPlayer", "Events", "VideoFinished",
         [](EngineSweep& t, Listener h) { return PlayClip(t, h, K::FinishedPlaying); }},
    };
    return rows;
}

class EngineSweepRow : public EngineSweep, public ::testing::WithParamInterface<std::pair<std::size_t, Listener>> {};

// The parameter holds an index into Rows() and the kind of listener; the row's function does the
// work and reports whether its event was raised.
TEST_P(EngineSweepRow, SurvivesItsListener) {
    const auto& [index, how] = GetParam();
    EXPECT_TRUE(Rows()[index].drive(*this, how));
}

// Pairs every row with both listeners, so the six rows give twelve tests.
std::vector<std::pair<std::size_t, Listener>> AllCases() {
    std::vector<std::pair<std::size_t, Listener>> out;
    for (std::size_t i = 0; i < Rows().size(); ++i) {
        out.emplace_back(i, Listener::DestroysAtOnce);
        out.emplace_back(i, Listener::ReEnters);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineSweepRow, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                             // Joins the row's name and the listener, as in ButtonPressDestroyed.
                             // The four video rows share class and member, so only this name keeps
                             // their tests apart.
                             return std::string(Rows()[info.param.first].name) +
                                    (info.param.second == Listener::DestroysAtOnce ? "Destroyed" : "ReEntered");
                         });

TEST(EngineSweepCoverage, RowsCoverEveryListedEngineEvent) {
    std::set<std::pair<std::string, std::string>> covered;
    // The set folds the four video rows into one class and member pair, since coverage is counted
    // per event and not per kind.
    for (const Row& r : Rows()) covered.emplace(r.cls, r.member);
    // The check goes one way: a listed event without a row fails, while a row that is not in the
    // list goes unnoticed.
    for (const auto& e : qmtest::SweptEventsOf("engine"))
        EXPECT_TRUE(covered.count(e)) << "no sweep row raises " << e.first << " " << e.second;
}

}  // namespace
