// The re-entry sweep: every script-settable event of the characters, the player motor, the input
// hub, the aim stick and the follow camera, raised along its real path with a listener that
// destroys the raising object at once and with one that re-enters it. Run under the address
// sanitizer, a member touched after the raise is a failure; the re-entering rows also check the
// state the object is left in.

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "actors/camera_controller.h"
#include "actors/hero_input_controller.h"
#include "actors/monster_controller.h"
#include "actors/play_fight_joystick.h"
#include "actors/player_controller.h"
#include "actors/small_behaviours.h"
#include "actors/tests/actor_test.h"
#include "actors/tests/camera_test.h"
#include "actors/tests/reentry_sweep_rows.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace {

using actortest::ExpectNear;
using actortest::TestController;
using actorsweep::SweepRow;
using engine::GameObject;
using engine::Ref;
using engine::Vector2;
using engine::Vector3;
using QM::MovingStatus;
using QM::MovingStatusChangeData;

// What the row's listener does when the event reaches it. The parameterised test turns the value
// into the fixture's `destroys` flag before it runs a driver, so the drivers ask Destroys() and do
// not see this type.
enum class Listener { DestroyAtOnce, ReEnter };

// One row of the table paired with one listener. Cases() makes two of these from each row, so the
// two runs pass or fail as separate tests.
struct SweepCase {
    SweepRow row;
    Listener listener;
};
// googletest finds this by argument-dependent lookup and prints the parameter with it. Without it,
// a failure would show the raw bytes of the struct.
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.row.luaClass << "." << c.row.event << ": " << c.row.path; }

// The fixture the drivers work on. It takes no parameter itself, so that a plain TEST_F can use it
// too. The drivers are free functions that receive it by reference, so all they need must be
// public, which is what the using declarations below do for the base members.
class SweepFixture : public actortest::ActorTest {
  public:
    void SetUp() override {
        ActorTest::SetUp();
        LoadLevel();
    }
    using ActorTest::log;
    using ActorTest::MakeCharacter;
    using ActorTest::Pos;
    using EngineTest::StepFrames;
    // Each listener asks this first: true means destroy the raising object and return, false means
    // go on to the re-entering work.
    bool Destroys() const { return destroys; }
    Vector3 P(const QM::PlayerController* p) const { return p->transform()->position(); }
    // Destroys the object now, once: a later call finds the handle empty (a listener may be
    // raised again by what the destruction itself raises).
    static void DestroyNow(Ref<GameObject>& go) {
        if (GameObject* g = go.get()) engine::Object::DestroyImmediate(g);
    }
    // Wraps a status in the shared change data that SetMoveStatus takes, so a driver can put a
    // controller into a status directly, without the motion that normally leads there.
    static auto Record(int status) { return std::make_shared<MovingStatusChangeData>(status); }

    // A character on the open floor with a scripted straight route of `length` toward +z.
    TestController* Walker(float length = 20, Vector3 at = {-8, 0, -10}) {
        // The route ends `length` beyond `at`: with the defaults it runs from z = -10 to z = 10,
        // which is the target the drivers pass to AutoPathing, and Walker(2) ends at z = -8. The
        // character also becomes `self`, the object a destroying listener removes.
        TestController* c = MakeCharacter(at);
        c->scripted = {at, at + Vector3(0, 0, length)};
        self = c->gameObject();
        return c;
    }
    // The touch-input hub (no controls: the tests call its entry points) and the main player.
    QM::HeroInputController* Hub() {
        // Made on first use and kept, so Player, Camera and the hub drivers all reach the same hub
        // however often they ask for it. It sits on its own object and therefore survives the
        // destruction of a player or a camera.
        if (!hub) {
            hubObj = GameObject::Create(QM::kTouchInputCanvasName);
            hub = hubObj->AddComponent<QM::HeroInputController>();
        }
        return hub;
    }
    // Builds the agent, the move controller and the motor on one object, so destroying `self`
    // takes all three down together. The hub is made first, since HoldFor uses the `hub` pointer
    // without creating it. One frame passes before the player is handed back, so a driver's
    // listeners do not see what that first frame raises.
    QM::PlayerController* Player(Vector3 at, bool enableJump = true) {
        Hub();
        GameObject* go = GameObject::Create("mainPlayer");
        go->transform()->SetPosition(at);
        go->AddComponent<engine::NavMeshAgent>();
        mc = go->AddComponent<QM::MoveControllerWithAgent>();
        log.Attach(*mc);
        auto* p = go->AddComponent<QM::PlayerController>();
        p->SetRunSpeed(6);
        p->SetEnableJump(enableJump);
        self = go;
        StepFrames(1);
        return p;
    }
    // Holds the joystick forward for `frames` frames (the stick reports every frame it is held).
    void HoldFor(int frames) {
        // Start is sent only if the stick is not already held, so two calls in a row continue one
        // hold and do not raise a second start.
        if (hub->joystickState() != QM::HeroInputController::EventState::START &&
            hub->joystickState() != QM::HeroInputController::EventState::MOVE)
            hub->JoystickMoveStart();
        for (int i = 0; i < frames; ++i) {
            // The loop goes on after a listener has destroyed the player. The hub is a separate
            // object, so the remaining reports still go out and would reach any subscription the
            // dead player had left behind.
            if (hub) hub->JoystickMove({0, 1});
            StepFrames(1);
        }
    }

    // The follow camera 3.5 from its centre (just above Normal's switch distance), bound to a
    // player at the origin, listening to the hub.
    QM::CameraController* Camera(QM::CameraControllerParameters p = cameratest::Record()) {
        Hub();
        GameObject* camObj = GameObject::Create("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<engine::Camera>();
        auto* ctl = camObj->AddComponent<QM::CameraController>();
        GameObject* player = GameObject::Create("player");
        // `p` is a copy, so this override does not change the caller's record. The zoom parameters
        // hang on a pointer inside it, so changes a driver makes to them beforehand do arrive
        // here.
        p.defaultDistance = 3.5f;
        ctl->SetControllerParameters(p, true);
        ctl->BindPlayer(player);
        ctl->FollowPlayerImmidiate();
        ctl->SetEnableEnsureGround(false);
        ctl->SetPinchEnabled(true);
        self = camObj;
        return ctl;
    }
    // A whole pinch gesture in one call, with no frame in between. If a listener destroys the
    // camera during one of the three events, the others are still sent, because the hub lives on.
    void Pinch(float v) {
        hub->onTouchPadPinchStart.Invoke();
        hub->onTouchPadPinch.Invoke(v);
        hub->onTouchPadPinchEnd.Invoke();
    }
    // Steps until the camera is in `mode`, for at most `frames` frames; it steps none if the mode
    // is already reached. `self` is tested before each use of `ctl`, because a listener may
    // destroy the camera in any of the steps and leave `ctl` dangling. The result is false after a
    // timeout and after a destruction.
    bool RunUntil(QM::CameraController* ctl, QM::CameraZoomMode mode, int frames = 120) {
        for (int i = 0; i < frames && self && ctl->CurrentZoomMode() != mode; ++i) StepFrames(1);
        return self && ctl->CurrentZoomMode() == mode;
    }

    // Set from the test parameter before the driver runs, and not changed during it.
    bool destroys = true;
    // The object under test. It is a handle and not a plain pointer because it reads as empty once
    // the object is destroyed, which is how the drivers check that the destruction took place.
    Ref<GameObject> self;
    GameObject* hubObj = nullptr;
    QM::HeroInputController* hub = nullptr;
    // Set by Player(). A plain pointer, so it may be used only while the player's move controller
    // exists; the drivers check `self` before they read through it.
    QM::MoveControllerWithAgent* mc = nullptr;
};

// Adds the row and listener to the fixture. Drivers take the base class, so a driver cannot depend
// on which row started it.
class ReentrySweepTest : public SweepFixture, public ::testing::WithParamInterface<SweepCase> {};

using Driver = std::function<void(SweepFixture&)>;

// ---- move controller ----

void RouteStart(SweepFixture& t) {
    TestController* c = t.Walker();
    c->OnAutoPathingStart = [&t, c] {
        // Nothing may follow the destruction here. The listener is stored in the character it
        // destroys, so its captures may be gone as soon as the call returns; returning the void
        // call leaves at once. The other listeners keep to the same form.
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopPathing(true);
    };
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    t.StepFrames(5);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    // Stopped by its own start: Idle where it stood, the end told once.
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    // Five frames have passed, enough for a running route to carry the character away, so the
    // unchanged position below shows that no step was taken after the stop.
    EXPECT_FALSE(c->IsAutoPathing());
    ExpectNear(t.Pos(c), {-8, 0, -10});
    EXPECT_EQ(t.log.Count("end"), 1);
}

// Stops or destroys the character from its change to Run, the status a route takes on when it sets
// off. The filter lets other statuses by, among them the Idle that stopping leads to, so the
// listener does not answer its own stop.
void RouteRunStatus(SweepFixture& t) {
    TestController* c = t.Walker();
    c->OnStatusChanged = [&t, c](const QM::MovingStatusChangeDataPtr& d) {
        if (d->newStatus != MovingStatus::Run) return;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopPathing(true);
    };
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    t.StepFrames(5);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_FALSE(c->IsAutoPathing());
    ExpectNear(t.Pos(c), {-8, 0, -10});
}

// The last corner's Idle: the scripts answer it by despawning the character or by sending it on.
void RouteIdleStatus(SweepFixture& t) {
    // A route of 2, from z = -10 to z = -8, so that the last corner is reached within the twelve
    // frames stepped below.
    TestController* c = t.Walker(2);
    bool sentBack = false;
    c->OnStatusChanged = [&t, c, &sentBack](const QM::MovingStatusChangeDataPtr& d) {
        // This listener takes the place of whatever was assigned to the member before, so it
        // records the status in the log itself.
        t.log.statuses.push_back(d->newStatus);
        if (d->newStatus != MovingStatus::Idle || sentBack) return;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        // Set before the new route is started, because starting it can raise further status
        // changes into this same listener. It also makes the Idle at the end of the way back pass
        // without sending the character off again.
        sentBack = true;
        c->scripted = {t.Pos(c), {-8, 0, -10}};
        EXPECT_TRUE(c->AutoPathing({-8, 0, -10}, 0, 0));
    };
    ASSERT_TRUE(c->AutoPathing({-8, 0, -8}, 0, 0));
    t.StepFrames(12);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    ASSERT_TRUE(sentBack);
    // The new route is running: the old one's end neither cleared its flag nor told its end.
    EXPECT_TRUE(c->IsAutoPathing());
    EXPECT_EQ(t.log.Count("end"), 0);
    // Time for the way back. The log then holds one end and not two: the first route was replaced
    // from inside its last status change, so only the second one reports an end.
    t.StepFrames(20);
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_EQ(t.log.Count("end"), 1);
    ExpectNear(t.Pos(c), {-8, 0, -10});
}

// Starts the way back from the end notice of the way out. The counter is raised before it is
// tested, so the first end starts the new route and the second, which belongs to that route, is
// only counted.
void RouteEnd(SweepFixture& t) {
    TestController* c = t.Walker(2);
    int ends = 0;
    c->OnAutoPathingEnd = [&t, c, &ends] {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (++ends > 1) return;
        c->scripted = {t.Pos(c), {-8, 0, -10}};
        EXPECT_TRUE(c->AutoPathing({-8, 0, -10}, 0, 0));
    };
    ASSERT_TRUE(c->AutoPathing({-8, 0, -8}, 0, 0));
    t.StepFrames(12);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    // The new route must still be running here. If the old route cleared its state after telling
    // its end, it would wipe out the one the listener had just started.
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(c->IsAutoPathing());
    t.StepFrames(20);
    EXPECT_EQ(ends, 2);
    ExpectNear(t.Pos(c), {-8, 0, -10});
}

// StopPathing raises the end first: a listener may destroy the character or send it on anew.
void StopPathingEnd(SweepFixture& t) {
    TestController* c = t.Walker();
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    // The route runs for three frames before the listener is set, so the end it hears is the one
    // raised by the StopPathing call below, halfway along a long route.
    t.StepFrames(3);
    bool sentOn = false;
    c->OnAutoPathingEnd = [&t, c, &sentOn] {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (sentOn) return;
        sentOn = true;
        c->scripted = {t.Pos(c), {-8, 0, -10}};
        EXPECT_TRUE(c->AutoPathing({-8, 0, -10}, 0, 0));
    };
    c->StopPathing(true);
    // Checked without stepping a frame: the end is raised inside StopPathing, so the object must
    // already be gone when that call returns.
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    // The route the listener started is the one that runs.
    EXPECT_TRUE(c->IsAutoPathing());
    // Run shows that StopPathing did not go on to set its own Idle over the route started from its
    // end notice.
    EXPECT_EQ(c->Status(), MovingStatus::Run);
    t.StepFrames(30);
    EXPECT_FALSE(c->IsAutoPathing());
    ExpectNear(t.Pos(c), {-8, 0, -10});
}

// Drives both rush notices with the same listener, hung on one member or the other. The
// re-entering form stops the route at the notice, after which the character must stay where it is.
void RushEvent(SweepFixture& t, bool start) {
    TestController* c = t.Walker();
    auto listener = [&t, c] {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopPathing(true);
    };
    if (start) {
        c->OnAutoPathingStartRush = listener;
    } else {
        c->OnAutoPathingEndRush = listener;
    }
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 4, 5));
    t.StepFrames(80);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_FALSE(c->IsAutoPathing());
    const Vector3 stopped = t.Pos(c);
    // The route ends at z = 10 and the last argument of AutoPathing is 5, so the end notice is due
    // around z = 5. One unit of slack gives the limit of 6. The start notice comes earlier on the
    // route and meets the same limit.
    EXPECT_LT(stopped.z, 10 - 5 + 1);
    t.StepFrames(5);
    ExpectNear(t.Pos(c), stopped);
}

// A route on the floor walked from 4.5 above it: the first step finds the floor only with the
// water probe, in a water area whose surface is above the character's waist.
void RouteSwim(SweepFixture& t) {
    TestController* c = t.Walker(20, {-8, 4.5f, -10});
    // Replaces the route Walker laid at the character's own height of 4.5 with one on the floor,
    // so the first step has to look for ground far below.
    c->scripted = {{-8, 0, -10}, {-8, 0, 10}};
    c->AddPool({-8, 1, -10}, 3, 3, 0, 1);
    int swims = 0;
    c->OnChangeToSwim = [&t, c, &swims](float) {
        ++swims;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopPathing(true);
    };
    ASSERT_TRUE(c->AutoPathing({-8, 0, 10}, 0, 0));
    t.StepFrames(3);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    // The frames after the stop are spent in the same pool, so a count of one also shows that the
    // stopped route raises no second notice.
    EXPECT_EQ(swims, 1);
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_FALSE(c->IsAutoPathing());
}

// The end of a server move is the scripts' cue for the next move (or for despawning).
void MoveEndWithPrediction(SweepFixture& t) {
    // Starts a second move from the end of the first. The first passes 1.0 as its fourth argument
    // and the second passes 0, so anything left running from the first would show as a final
    // position other than z = -6. `next` keeps the second move's own end from starting a third.
    TestController* c = t.Walker();
    bool next = false;
    c->OnMovingCoroutineEnd = [&t, c, &next](float) {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (next) return;
        next = true;
        c->MoveToPoint({-8, 0, -6}, 0, 0.5f, 0, 0);
    };
    c->MoveToPoint({-8, 0, -8}, 0, 0.5f, 1.0f, 0);
    t.StepFrames(16);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    ASSERT_TRUE(next);
    t.StepFrames(30);
    // The old move's prediction never ran over the new move.
    ExpectNear(t.Pos(c), {-8, 0, -6});
}

// The target lies 0.005 from the start, so the move ends through its near-target path: the end
// must come within two frames, although 0.5 is passed as in the longer moves. The move started
// from that end then has to run in full, from z = -10 to z = -8.
void MoveEndNear(SweepFixture& t) {
    TestController* c = t.Walker();
    bool next = false;
    c->OnMovingCoroutineEnd = [&t, c, &next](float) {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (next) return;
        next = true;
        c->MoveToPoint({-8, 0, -8}, 0, 0.5f, 0, 0);
    };
    c->MoveToPoint({-8, 0, -10.005f}, 0, 0.5f, 1.0f, 0);
    t.StepFrames(2);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    ASSERT_TRUE(next);
    t.StepFrames(30);
    ExpectNear(t.Pos(c), {-8, 0, -8});
}

// Stops the motion from the status change that precedes it. Only the motion is stopped and nothing
// ends the status, so the character hangs at its starting height of 2 and MoveNoninterrupt
// remains.
void JumpDownStatus(SweepFixture& t) {
    TestController* c = t.Walker(20, {-8, 2, -10});
    c->OnStatusChanged = [&t, c](const QM::MovingStatusChangeDataPtr& d) {
        if (d->newStatus != MovingStatus::MoveNoninterrupt) return;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopMovingCoroutine();
    };
    c->JumpDownToPoint({-8, 0, -6}, 4, "jump_down");
    t.StepFrames(3);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    // Stopped before its first step.
    ExpectNear(t.Pos(c), {-8, 2, -10});
    EXPECT_EQ(c->Status(), MovingStatus::MoveNoninterrupt);
}

// Starts a second jump from the exit of the first. The second exit is only counted, so exactly two
// are expected, with the character at the second target, z = -6, and not at the first.
void JumpDownExit(SweepFixture& t) {
    TestController* c = t.Walker();
    int exits = 0;
    c->OnExitCurrentStatus = [&t, c, &exits](int, bool, bool) {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (++exits == 1) c->JumpDownToPoint({-8, 0, -6}, 4, "jump_down");
    };
    c->JumpDownToPoint({-8, 0, -8}, 4, "jump_down");
    t.StepFrames(40);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(exits, 2);
    ExpectNear(t.Pos(c), {-8, 0, -6}, 1e-2f);
}

// Straight timed motions that enter MoveNoninterrupt before their routine starts.
void NoninterruptStart(SweepFixture& t, const std::function<void(TestController*)>& start) {
    TestController* c = t.Walker();
    int entered = 0;
    c->OnStatusChanged = [&t, c, &entered, &start](const QM::MovingStatusChangeDataPtr& d) {
        if (d->newStatus != MovingStatus::MoveNoninterrupt) return;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        ++entered;
        c->ExitCurrentStatus();  // the scripts end the status before the motion has begun
    };
    start(c);
    t.StepFrames(30);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    // The motion starts after its status all the same, and leaves the status the listener set.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    ExpectNear(t.Pos(c), {-8, 0, -5}, 1e-2f);
}

// Answers the status change raised by resuming a paused move. The listener is set after the pause,
// so it hears only what ResumeMoveToPoint raises and needs no filter. Both flags are read without
// stepping a frame: the pause must be lifted even though the listener ended the move.
void ResumeStatus(SweepFixture& t) {
    TestController* c = t.Walker();
    c->MoveToPoint({-8, 0, -5}, 0, 1.0f, 0, 0);
    t.StepFrames(3);
    c->PauseMoveToPoint();
    c->OnStatusChanged = [&t, c](const QM::MovingStatusChangeDataPtr&) {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopMovingCoroutine();
    };
    c->ResumeMoveToPoint(true);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_FALSE(c->GetPauseMoveToPoint());
    EXPECT_FALSE(c->IsMovingToPoint());
}

// The agent form stops a route when a non-interruptible status comes in.
void AgentNoninterruptEndsRoute(SweepFixture& t) {
    // Built by hand, because Walker makes the scripted TestController and this path belongs to the
    // form that follows a navigation agent.
    GameObject* go = GameObject::Create("npc");
    go->transform()->SetPosition({-8, 0, -10});
    go->AddComponent<engine::NavMeshAgent>();
    auto* c = go->AddComponent<QM::MoveControllerWithAgent>();
    t.self = go;
    ASSERT_TRUE(c->AutoPathing({-8, 0, 5}, 0, 0));
    t.StepFrames(3);
    c->OnAutoPathingEnd = [&t, c] {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopMovingCoroutine();
    };
    // The jump brings in MoveNoninterrupt, and that ends the route inside this call. The
    // listener's StopMovingCoroutine therefore runs in the middle of the jump's start, and the
    // status must come out as MoveNoninterrupt all the same.
    c->JumpWithLine(2, 0.5f);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_FALSE(c->EnableAutoPathing());
    EXPECT_EQ(c->Status(), MovingStatus::MoveNoninterrupt);
}

// A route over the fixture's gap enters AutoPathingJump at the gap's corner and leaves it on the
// island's side.
void GapJumpStatus(SweepFixture& t, int answered) {
    GameObject* go = GameObject::Create("npc");
    go->transform()->SetPosition({0, 0, 10});
    go->AddComponent<engine::NavMeshAgent>();
    auto* c = go->AddComponent<QM::MoveControllerWithAgent>();
    c->SetAutoPathingJumpUpSpeed(5);
    t.self = go;
    int seen = 0;
    bool jumped = false;
    c->OnStatusChanged = [&t, c, answered, &seen, &jumped](const QM::MovingStatusChangeDataPtr& d) {
        // Remembers that the jump has begun. A route is in Run before the gap as well, so without
        // this the row for the far side would answer the first Run at the start. When
        // AutoPathingJump itself is the answered status, the same change sets the flag and passes
        // the test below.
        jumped = jumped || d->newStatus == MovingStatus::AutoPathingJump;
        if (!jumped || d->newStatus != answered || seen++ > 0) return;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        c->StopPathing(true);
    };
    ASSERT_TRUE(c->AutoPathing({0, 0, 21}, 0, 0));
    t.StepFrames(120);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(seen, 1);
    EXPECT_FALSE(c->IsAutoPathing());
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    const Vector3 stopped = go->transform()->position();
    t.StepFrames(5);
    ExpectNear(go->transform()->position(), stopped);
}

// ---- player motor ----

void StartRush(SweepFixture& t) {
    QM::PlayerController* p = t.Player({0, 0, -10});
    // At a run speed of 6 a frame covers 0.2, so the distance of 0.6 is used up in three frames.
    // Twelve held frames have room for four notices; the check below asks for three, which leaves
    // a margin for the first frames of the hold.
    p->SetStartRushDistance(0.2f * 3);
    int rushes = 0;
    p->OnStartRush = [&t, p, &rushes] {
        ++rushes;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        p->ResetRushDistance();
    };
    t.HoldFor(12);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    // Counted again from the notice on: a notice every three frames.
    EXPECT_GE(rushes, 3);
    EXPECT_EQ(t.mc->Status(), MovingStatus::Run);
}

// The feet are at -0.3 - 0.79 = -1.09, which is 0.79 below the pool's surface. Player() steps a
// frame before the pool exists, so the water is first met in the three frames after the listener
// is set. Answering with SwimIdle must leave it at one notice.
void StandingSwim(SweepFixture& t) {
    QM::PlayerController* p = t.Player({-16, -0.3f - 0.79f, -16});
    p->AddPool({-16, -0.3f, -16}, 4, 4, 0, 1);
    int notices = 0;
    p->OnChangeToSwim = [&t, &notices](float) {
        ++notices;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        t.mc->SetMoveStatus(SweepFixture::Record(MovingStatus::SwimIdle));
    };
    t.StepFrames(3);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(t.mc->Status(), MovingStatus::SwimIdle);
}

// Below the lowest height, from a jump, from the vertical landing and from a drop.
void DropToEdge(SweepFixture& t, int from) {
    QM::PlayerController* p = t.Player({0, 0.05f, 30});  // beyond the floor: nothing below
    // The lowest height is 0 and the player starts at 0.05, so a short fall is enough to go below
    // it.
    p->SetJumpMinHeight(0);
    float v[43] = {};
    v[42] = -20;
    v[41] = -10;
    p->SetJumpParameters(v);
    int drops = 0;
    p->OnDropToEdge = [&t, p, &drops](Vector3) {
        ++drops;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        // The listener ends the fall completely: jump state cleared, status Idle, position back on
        // the floor. If one of these were undone by the rest of the motor's frame, the player
        // would fall again or be left in the wrong place, and the checks below would show it.
        p->ResetJump();
        t.mc->SetMoveStatus(SweepFixture::Record(MovingStatus::Idle));
        p->MoveToInstant({0, 0, 0});
    };
    // Three ways into the same notice: a real jump, the vertical landing entered through StopJump,
    // and any other status set directly. The first two assert that the state was really entered,
    // so a refused jump is not mistaken for a missing notice.
    if (from == MovingStatus::Jump) {
        ASSERT_TRUE(p->StartJump());
    } else if (from == MovingStatus::VerticalDown) {
        p->MoveToInstant({0, 0.05f, 30});
        p->StopJump();
        ASSERT_EQ(t.mc->Status(), MovingStatus::VerticalDown);
    } else {
        t.mc->SetMoveStatus(SweepFixture::Record(from));
    }
    t.StepFrames(10);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(t.mc->Status(), MovingStatus::Idle);
    ExpectNear(t.P(p), {0, 0, 0});
}

// The first position notice sets Idle while the stick is still held. The hold lasts twenty frames,
// yet one notice is expected: the motor must respect the status set during its own frame and not
// move the player again.
void PositionNotice(SweepFixture& t) {
    QM::PlayerController* p = t.Player({0, 0, -10});
    int notices = 0;
    p->OnPositionChanged = [&t, &notices](Vector3, Vector3, float, float) {
        ++notices;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        t.mc->SetMoveStatus(SweepFixture::Record(MovingStatus::Idle));
    };
    t.HoldFor(20);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(t.mc->Status(), MovingStatus::Idle);
}

// A status listener of the player's own move controller, reached from the motor: the first
// change to `raised` after `drive` starts is answered.
void PlayerStatus(SweepFixture& t, int before, int raised, const std::function<void(QM::PlayerController*)>& drive,
                  Vector3 at = {0, 0, -10}) {
    QM::PlayerController* p = t.Player(at);
    // Set before the listener, so this change is not counted. That lets a row use the same status
    // for `before` and `raised`, as the landing rows do with Idle: only the return to it is
    // answered.
    t.mc->SetMoveStatus(SweepFixture::Record(before));
    int seen = 0;
    t.mc->OnStatusChanged = [&t, p, raised, &seen](const QM::MovingStatusChangeDataPtr& d) {
        if (d->newStatus != raised) return;
        ++seen;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        // Collect is a status that none of the drives leads to, so finding it at the end shows
        // that the motor did not write its own status over the listener's. The change comes back
        // into this listener and the filter drops it.
        t.mc->SetMoveStatus(SweepFixture::Record(MovingStatus::Collect));
        p->ResetRushDistance();
    };
    // A drive may use `p` only before the step or hub call that raises the change, since the
    // destroying listener frees it there. The rows do their setup on `p` first and then work
    // through the hub or the fixture.
    drive(p);
    t.StepFrames(2);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(t.mc->Status(), MovingStatus::Collect);
}

void JoystickStartEndsRoute(SweepFixture& t) {
    QM::PlayerController* p = t.Player({0, 0, -10});
    ASSERT_TRUE(t.mc->AutoPathing({0, 0, 0}, 0, 0));
    t.StepFrames(2);
    t.mc->OnAutoPathingEnd = [&t, p] {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        t.mc->SetMoveStatus(SweepFixture::Record(MovingStatus::Idle));
        p->ResetRushDistance();
    };
    // The joystick's start ends the running route inside this call. The checks below show that the
    // start was carried through after the listener returned: automatic routes are off and the
    // motor counts the stick as moving.
    t.hub->JoystickMoveStart();
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_FALSE(t.mc->IsAutoPathing());
    EXPECT_FALSE(t.mc->EnableAutoPathing());
    EXPECT_TRUE(p->IsJoystickMoving());
}

// ---- input hub and aim stick ----

// `raise` raises the event; `reenter` is the re-entering listener's work. A second listener
// added before the raise must still run whatever the first one did.
template <class E>
void HubEvent(SweepFixture& t, std::shared_ptr<E> QM::HeroInputController::*list,
              const std::function<void(QM::HeroInputController*)>& raise,
              const std::function<void(QM::HeroInputController*)>& reenter) {
    // `list` is a pointer to member, so each use reads the list the hub holds at that moment.
    // `reenter` is held by reference and belongs to the caller, so it goes on existing even if
    // replacing the list frees the closure that called it.
    QM::HeroInputController* hub = t.Hub();
    t.self = t.hubObj;
    int second = 0;
    // Only the hub holds the list: the listener's work may free it.
    (hub->*list)->AddListener([&t, hub, &reenter] {
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        reenter(hub);
    });
    (hub->*list)->AddListener([&second] { ++second; });
    raise(hub);
    // Checked in both runs: the raise must reach the second listener even when the first has
    // destroyed the hub or put a new list in place of the one being raised.
    EXPECT_EQ(second, 1);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
}

// Replacing the list from its own listener (scripts assign the event property).
template <class E>
void ReplaceList(std::shared_ptr<E>& list) {
    // Gives up the hub's hold on the list while it is being raised. If the raise did not keep a
    // hold of its own, the old list would be freed together with its listeners, including the one
    // now running.
    list = std::make_shared<E>();
}

void StickEvent(SweepFixture& t, const std::function<void(QM::PlayFightJoystick*)>& raise) {
    GameObject* go = GameObject::Create("fight_joystick");
    auto* stick = go->AddComponent<QM::PlayFightJoystick>();
    stick->radiusBase = QM::PlayFightJoystick::RadiusBase::UserDefined;
    stick->radiusBaseValue = 100;
    stick->skillDistance = 5;
    t.self = go;
    GameObject* aim = GameObject::Create("aim");
    auto* indicator = aim->AddComponent<QM::PlayFightJoystickController>();
    t.StepFrames(1);
    int reports = 0;
    bool replaced = false;
    stick->onMove.AddListener([&t, stick, &reports, &replaced](Vector2) {
        ++reports;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (replaced) return;
        replaced = true;
        // The handler is a plain value here, not a shared list, so the assignment drops the
        // running listener from it. The next line still reads the captured `stick`, so the raise
        // has to keep its listeners alive until it is finished. Setting the offset raises the
        // event again, this time on the empty handler.
        stick->onMove = QM::PlayFightJoystick::OnMoveHandler{};  // what the scripts' setter does
        stick->SetStartOffsetPos({1, 0, 0});
    });
    int after = 0;
    stick->onMove.AddListener([&after](Vector2) { ++after; });
    raise(stick);
    // One row passes a `raise` that does nothing, so its report must come from the stick's own
    // frame update in these steps. The other row's report comes from SetStartOffsetPos.
    t.StepFrames(2);
    EXPECT_GE(reports, 1);
    EXPECT_GE(after, 1);  // present when the raise began
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
    } else {
        EXPECT_EQ(reports, 1);  // the replaced list no longer holds it
        EXPECT_EQ(stick->GetStartOffsetPos(), Vector3(1, 0, 0));
    }
    // The indicator is on its own object, which neither listener removes, so the driver clears it
    // away in both runs.
    engine::Object::DestroyImmediate(indicator->gameObject());
}

// ---- follow camera ----

void CameraZoomedOnParameters(SweepFixture& t) {
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<engine::Camera>();
    auto* ctl = camObj->AddComponent<QM::CameraController>();
    GameObject* player = GameObject::Create("player");
    // The first record and the player are applied before the listener is added, so the zoom they
    // may raise is not counted.
    ctl->SetControllerParameters(cameratest::Record(), true);
    ctl->BindPlayer(player);
    t.self = camObj;
    int zooms = 0;
    bool again = false;
    ctl->OnCameraZoomed.AddListener([&t, ctl, &zooms, &again](float) {
        ++zooms;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (again) return;
        again = true;
        auto p = cameratest::Record();
        p.defaultDistance = 6;
        // A second record is applied while the first is still being applied, which raises the
        // event again. `again` ends the recursion there, giving the two zooms expected below: the
        // outer one and the nested one. The outer call must then not put its own values back over
        // the nested distance of 6.
        ctl->SetControllerParameters(p, true);
    });
    ctl->SetControllerParameters(cameratest::Record(), true);
    t.StepFrames(2);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(zooms, 2);
    // The nested record is the one in force, its zoom chain complete.
    EXPECT_NEAR(ctl->GetDistanceToCenter(), 6, 0.5f);
    EXPECT_EQ(ctl->GetControllerParameters().defaultDistance, 6);
    ASSERT_NE(ctl->CurrentZoom(), nullptr);
    EXPECT_NE(ctl->CurrentZoom()->NextZoom(), nullptr);
}

// A camera event raised along `drive`; the re-entering listener runs `reenter` once. The camera
// must come out of either with finite state.
void CameraEvent(SweepFixture& t, QM::CameraController* ctl,
                 const std::function<void(QM::CameraController*, std::function<void()>)>& listen,
                 const std::function<void()>& drive, const std::function<void(QM::CameraController*)>& reenter) {
    // Each event has its own signature, so `listen` adapts it to a function without arguments.
    // `done` is set before `reenter` runs because that work may raise the same event again. Some
    // drives raise the event several times, so the check asks for at least one.
    int raised = 0;
    bool done = false;
    listen(ctl, [&t, ctl, &raised, &done, &reenter] {
        ++raised;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        if (done) return;
        done = true;
        reenter(ctl);
    });
    drive();
    t.StepFrames(3);
    EXPECT_GE(raised, 1);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_TRUE(std::isfinite(ctl->GetDistanceToCenter()));
}

// Adapts the zoom event for CameraEvent by dropping the distance it carries.
auto OnZoomed() {
    return [](QM::CameraController* c, std::function<void()> f) {
        c->OnCameraZoomed.AddListener([f](float) { f(); });
    };
}

// Drives the close-up camera in or out. The row for going in is finished once Face is reached. The
// row for going out has to get there first, then leave by a pinch; the changed zoom parameters
// give Face a quit move to 6 over 0.5.
void CameraCloseUp(SweepFixture& t, bool in) {
    auto p = cameratest::Record();
    (*p.cameraZoomParams)[2].isToFront = true;
    (*p.cameraZoomParams)[2].quitDefDistance = 6;
    (*p.cameraZoomParams)[2].quitDefTime = 0.5f;
    QM::CameraController* ctl = t.Camera(p);
    auto listen = [in](QM::CameraController* c, std::function<void()> f) {
        if (in) {
            c->SetInCloseUpModeEvent(f);
        } else {
            c->SetOutCloseUpModeEvent(f);
        }
    };
    CameraEvent(
        t, ctl, listen,
        [&t, ctl, in] {
            ctl->MoveToZoom(QM::CameraZoomMode::Face);
            // Stops as well if the camera was destroyed on the way, because RunUntil then returns
            // false. After this line only the fixture and the hub are used, not `ctl`.
            if (!t.RunUntil(ctl, QM::CameraZoomMode::Face) || in) return;
            t.StepFrames(30);
            t.Pinch(-1);  // out of Face toward the front: the quit move
            t.StepFrames(30);
        },
        [](QM::CameraController* c) { c->MoveToZoom(QM::CameraZoomMode::Normal); });
}

void FirstTouch(SweepFixture& t) {
    GameObject* go = GameObject::Create("mover");
    auto* m = go->AddComponent<QM::MoveTowardsTarget>();
    GameObject* target = GameObject::Create("target");
    target->transform()->SetPosition({0, 0, 1});
    m->target = target;
    t.self = go;
    int touches = 0;
    // Stops and restarts the movement from its own first-touch notice. The restart must not raise
    // the notice again, although the mover is already at the target, and it must not leave the
    // mover anywhere else.
    m->OnFirstTouch = [&t, m, &touches] {
        ++touches;
        if (t.Destroys()) return SweepFixture::DestroyNow(t.self);
        m->StopMove();
        m->StartMove();
    };
    m->StartMove();
    t.StepFrames(10);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        return;
    }
    EXPECT_EQ(touches, 1);
    ExpectNear(go->transform()->position(), {0, 0, 1});
}

// The dissolve's end callback: the scripts remove the monster there, or start another dissolve
// (which replaces the running callback). Either way the callback still reads its own state after.
void DissolveDone(SweepFixture& t) {
    GameObject* go = GameObject::Create("monster");
    auto* renderer = go->AddComponent<engine::SkinnedMeshRenderer>();
    renderer->SetSharedMaterials({std::make_shared<engine::Material>("body", "QM/Monster")});
    auto* m = go->AddComponent<QM::MonsterController>();
    m->SetDissolve(std::make_shared<engine::Material>("dissolve", "QM/Dissolve", nlohmann::json{{"_EdgeWidth", 0.1}}));
    t.self = go;
    // Held by shared pointer and copied into both callbacks, so the count outlives the monster as
    // well as the callbacks.
    auto calls = std::make_shared<int>(0);
    m->EnableDissolve([&t, m, calls] {
        // There is deliberately no early return here, unlike in the other listeners: the count
        // below is read through the callback's own capture after the monster has been destroyed or
        // the callback replaced.
        if (t.Destroys()) {
            SweepFixture::DestroyNow(t.self);
        } else if (*calls == 0) {
            m->EnableDissolve([calls] { *calls += 10; });
        }
        ++*calls;
    });
    // Twenty steps of 0.25 make 5 seconds, time for the first dissolve and for the one started
    // from its end.
    t.StepFrames(20, 0.25);
    if (t.Destroys()) {
        EXPECT_FALSE(t.self);
        EXPECT_EQ(*calls, 1);
        return;
    }
    // The first end adds 1 and the second dissolve's adds 10. A total of 1 would mean that the
    // second never ended, and 12 that the first callback ran twice.
    EXPECT_EQ(*calls, 11);  // the first end, then the second dissolve's
}

// Links a row's name to the code that drives it. The map is built on the first call and then
// shared by the parameterised test, which looks names up, and by the check that every driver has a
// row.
const std::map<std::string, Driver>& Drivers() {
    static const std::map<std::string, Driver> drivers = {
        {"RouteStart", RouteStart},
        {"RouteRunStatus", RouteRunStatus},
        {"RouteIdleStatus", RouteIdleStatus},
        {"RouteEnd", RouteEnd},
        {"StopPathingEnd", StopPathingEnd},
        {"RushStart", [](SweepFixture& t) { RushEvent(t, true); }},
        {"RushEnd", [](SweepFixture& t) { RushEvent(t, false); }},
        {"RouteSwim", RouteSwim},
        {"MoveEndWithPrediction", MoveEndWithPrediction},
        {"MoveEndNear", MoveEndNear},
        {"JumpDownStatus", JumpDownStatus},
        {"JumpDownExit", JumpDownExit},
        {"LineJumpStatus",
         [](SweepFixture& t) { NoninterruptStart(t, [](TestController* c) { c->JumpWithLine(5, 0.5f); }); }},
        {"LineSlideStatus",
         [](SweepFixture& t) {
             NoninterruptStart(t, [&t](TestController* c) {
                 const bool free = c->AutoPathingWithLine(5, 0.5f);
                 // The return value is checked only when the character survives the call, because
                 // a destroying listener removes it while the motion is being started.
                 if (!t.Destroys()) {
                     EXPECT_TRUE(free);
                 }
             });
         }},
        {"ResumeStatus", ResumeStatus},
        {"AgentNoninterruptEndsRoute", AgentNoninterruptEndsRoute},
        {"GapJumpStart", [](SweepFixture& t) { GapJumpStatus(t, MovingStatus::AutoPathingJump); }},
        {"GapJumpEnd", [](SweepFixture& t) { GapJumpStatus(t, MovingStatus::Run); }},
        {"QueuedJump",
         [](SweepFixture& t) {
             // The player is already in Jump when the listener is set, so the only change answered
             // is the queued jump that follows the first landing. Starting 2 above the floor gives
             // the fall that leads to it.
             PlayerStatus(
                 t, MovingStatus::Jump, MovingStatus::Jump,
                 [&t](QM::PlayerController* p) {
                     float v[43] = {};
                     v[42] = -20;
                     p->SetJumpParameters(v);
                     p->SetJumpAccelerate(-10);
                     p->SetHasNextJump(true);
                     t.StepFrames(3);
                 },
                 {0, 2, -10});
         }},
        {"StartRush", StartRush},
        {"StandingSwim", StandingSwim},
        {"DropFromJump", [](SweepFixture& t) { DropToEdge(t, MovingStatus::Jump); }},
        {"DropFromLanding", [](SweepFixture& t) { DropToEdge(t, MovingStatus::VerticalDown); }},
        {"DropFromRunDrop", [](SweepFixture& t) { DropToEdge(t, MovingStatus::RunJumpDown); }},
        {"PositionNotice", PositionNotice},
        {"JoystickStartStatus",
         [](SweepFixture& t) {
             PlayerStatus(t, MovingStatus::Idle, MovingStatus::Run,
                          [&t](QM::PlayerController*) { t.hub->JoystickMoveStart(); });
         }},
        {"JoystickEndStatus",
         [](SweepFixture& t) {
             // The start takes the player out of Idle, which the filter ignores; the release
             // brings Idle back, and that is the change answered.
             PlayerStatus(t, MovingStatus::Idle, MovingStatus::Idle, [&t](QM::PlayerController*) {
                 t.hub->JoystickMoveStart();
                 t.hub->JoystickMoveEnd();
             });
         }},
        {"HeldInterruptStatus",
         [](SweepFixture& t) {
             PlayerStatus(t, MovingStatus::Interrupt, MovingStatus::Run, [&t](QM::PlayerController*) {
                 t.hub->JoystickMoveStart();
                 t.StepFrames(1);
             });
         }},
        {"JoystickStartEndsRoute", JoystickStartEndsRoute},
        {"JumpLands",
         [](SweepFixture& t) {
             PlayerStatus(
                 t, MovingStatus::Idle, MovingStatus::Idle,
                 [&t](QM::PlayerController* p) {
                     float v[43] = {};
                     v[42] = -20;
                     v[41] = -10;
                     p->SetJumpParameters(v);
                     // This assertion leaves only the lambda. If the jump were refused,
                     // PlayerStatus would carry on and fail again on the missing Idle.
                     ASSERT_TRUE(p->StartJump());
                     t.StepFrames(10);
                 },
                 {0, 0.5f, -10});
         }},
        {"VerticalLandingEnds",
         [](SweepFixture& t) {
             PlayerStatus(
                 t, MovingStatus::Idle, MovingStatus::Idle,
                 [&t](QM::PlayerController* p) {
                     // The floor is at 0, so a lowest height of -10 keeps the fall from being
                     // taken for a drop to the edge before the player has landed.
                     p->SetJumpMinHeight(-10);
                     p->StopJump();
                     t.StepFrames(5);
                 },
                 {0, 0.5f, -10});
         }},
        {"DropLands",
         [](SweepFixture& t) {
             PlayerStatus(
                 t, MovingStatus::RunJumpDown, MovingStatus::Idle, [&t](QM::PlayerController*) { t.StepFrames(10); },
                 {0, 0.5f, -10});
         }},
        {"RunOffTheLedge",
         [](SweepFixture& t) {
             PlayerStatus(
                 t, MovingStatus::Idle, MovingStatus::RunJumpDown,
                 [&t](QM::PlayerController* p) {
                     p->SetRunJumpMinHeight(1);
                     p->SetRunSpeed(3);
                     t.HoldFor(40);
                 },
                 {-10, 2, 12});
         }},
        {"SwimReleased",
         [](SweepFixture& t) {
             PlayerStatus(
                 t, MovingStatus::SwimRun, MovingStatus::SwimIdle,
                 [&t](QM::PlayerController* p) {
                     // The status was set to SwimRun without water, and no frame has run since.
                     // The pool must be there before the first one, or the motor would end the
                     // swim, which is what the row after this one does on purpose.
                     p->AddPool({-16, -0.3f, -16}, 4, 4, 0, 1);
                     t.hub->JoystickMoveStart();
                     t.hub->JoystickMoveEnd();
                 },
                 {-16, -2, -16});
         }},
        {"SwimAreaLeft",
         [](SweepFixture& t) {
             // No pool is added, so a player set to SwimIdle is out of the water in the first
             // frame and falls back to Idle.
             PlayerStatus(
                 t, MovingStatus::SwimIdle, MovingStatus::Idle, [&t](QM::PlayerController*) { t.StepFrames(1); },
                 {-16, -2, -16});
         }},
        {"SwimOntoTheBank",
         [](SweepFixture& t) {
             PlayerStatus(
                 t, MovingStatus::SwimIdle, MovingStatus::Run,
                 [&t](QM::PlayerController* p) {
                     p->AddPool({-16, -0.3f, -16}, 4, 4, 0, 1);
                     // Stick forward follows the camera, so this turns the hold toward +x, out of
                     // the pool. The player is yawed by 90 degrees to face the same way from the
                     // start.
                     p->SetCameraForward({1, 0, 0});
                     p->transform()->SetRotation(engine::Quaternion::Euler(0, 90, 0));
                     t.HoldFor(40);
                 },
                 {-14, -1.1f, -16});  // at the swimming height of the fixture's water
         }},
        {"HubJoystickStart",
         [](SweepFixture& t) {
             HubEvent(
                 t, &QM::HeroInputController::onJoystickMoveStart,
                 [](QM::HeroInputController* h) { h->JoystickMoveStart(); },
                 [](QM::HeroInputController* h) {
                     // The list is replaced before the stick is released, so the release happens
                     // while the old list's raise is still running and the hub already holds the
                     // new one.
                     ReplaceList(h->onJoystickMoveStart);
                     h->JoystickMoveEnd();
                 });
         }},
        {"HubJoystickEnd",
         [](SweepFixture& t) {
             HubEvent(
                 t, &QM::HeroInputController::onJoystickMoveEnd,
                 [](QM::HeroInputController* h) {
                     h->JoystickMoveStart();
                     h->JoystickMoveEnd();
                 },
                 [](QM::HeroInputController* h) {
                     ReplaceList(h->onJoystickMoveEnd);
                     h->JoystickMoveStart();
                 });
         }},
        {"HubJoystickOff",
         [](SweepFixture& t) {
             HubEvent(
                 t, &QM::HeroInputController::onJoystickMoveEnd,
                 [](QM::HeroInputController* h) {
                     h->JoystickMoveStart();
                     h->SetJoystickEnabled(false);
                 },
                 [](QM::HeroInputController* h) {
                     ReplaceList(h->onJoystickMoveEnd);
                     h->SetJoystickEnabled(true);
                 });
         }},
        {"HubMountClick",
         [](SweepFixture& t) {
             // The click needs the mount control switched on. HubEvent gets the same hub from its
             // own call to Hub(), so the setting holds there.
             t.Hub()->SetMountEnabled(true);
             HubEvent(
                 t, &QM::HeroInputController::onClickMount, [](QM::HeroInputController* h) { h->MountClick(); },
                 [](QM::HeroInputController* h) {
                     ReplaceList(h->onClickMount);
                     h->SetMountEnabled(false);
                 });
         }},
        {"StickReport", [](SweepFixture& t) { StickEvent(t, [](QM::PlayFightJoystick*) {}); }},
        {"StickStartOffset",
         [](SweepFixture& t) { StickEvent(t, [](QM::PlayFightJoystick* s) { s->SetStartOffsetPos({}); }); }},
        {"CameraParameters", CameraZoomedOnParameters},
        {"CameraPinchZoom",
         [](SweepFixture& t) {
             QM::CameraController* ctl = t.Camera();
             CameraEvent(
                 t, ctl, OnZoomed(), [&t] { t.Pinch(-2); }, [](QM::CameraController* c) { c->ResetMoveValue(); });
         }},
        {"CameraAutoZoom",
         [](SweepFixture& t) {
             QM::CameraController* ctl = t.Camera();
             t.Pinch(20);
             t.StepFrames(1);
             // The large pinch must have taken the camera to Photo before the listener is added.
             // The zooms then counted are those the camera makes by itself in the following
             // frames, not the pinch.
             ASSERT_EQ(ctl->CurrentZoomMode(), QM::CameraZoomMode::Photo);
             CameraEvent(
                 t, ctl, OnZoomed(), [&t] { t.StepFrames(30); },
                 [](QM::CameraController* c) { c->MoveToZoom(QM::CameraZoomMode::Normal); });
         }},
        {"CameraReturnToDefault",
         [](SweepFixture& t) {
             QM::CameraController* ctl = t.Camera();
             auto p = cameratest::Record();
             p.defaultDistance = 8;
             CameraEvent(
                 t, ctl, OnZoomed(), [&t, ctl, p] {
                     // The camera stands at 3.5 and the new default is 8, so it has a distance to
                     // cover in the frames that follow. `ctl` is used before those frames and not
                     // after them.
                     ctl->SetControllerParameters(p, false);
                     t.StepFrames(3);
                 },
                 [](QM::CameraController* c) { c->SetControllerParameters(cameratest::Record(), true); });
         }},
        {"CameraBlock",
         [](SweepFixture& t) {
             QM::CameraController* ctl = t.Camera();
             const Vector3 cam = t.self->transform()->position();
             GameObject* wall = GameObject::Create("wall");
             wall->SetLayer(11);
             wall->AddComponent<engine::BoxCollider>()->SetSize({6, 6, 0.2f});
             // The player is at the origin, so half the camera's x and z puts the wall midway
             // between the two. The height becomes 0.8, and with a size of 6 the wall reaches from
             // -2.2 to 3.8, across the line of sight.
             wall->transform()->SetPosition(Vector3(cam.x, 1.6f, cam.z) * 0.5f);
             CameraEvent(
                 t, ctl, OnZoomed(), [&t] { t.StepFrames(1); },
                 [](QM::CameraController* c) { c->SetDistanceToSure(3.5f); });
         }},
        {"CameraSureDistance",
         [](SweepFixture& t) {
             QM::CameraController* ctl = t.Camera();
             CameraEvent(
                 t, ctl, OnZoomed(), [ctl] { ctl->SetDistanceToSure(5); },
                 [](QM::CameraController* c) { c->SetDistanceToSure(4); });
         }},
        {"CameraDrag",
         [](SweepFixture& t) {
             QM::CameraController* ctl = t.Camera();
             auto listen = [](QM::CameraController* c, std::function<void()> f) {
                 c->OnMove.AddListener([f] { f(); });
             };
             CameraEvent(
                 t, ctl, listen,
                 [&t] {
                     // The drag must be opened before it is moved. The listener turns movement off
                     // inside the second call, while the camera is still handling it.
                     t.hub->onTouchPadMoveStart.Invoke();
                     t.hub->onTouchPadMove.Invoke(Vector2(1, 0));
                 },
                 [](QM::CameraController* c) { c->SetMoveEnabled(false); });
         }},
        {"CameraCloseUpIn", [](SweepFixture& t) { CameraCloseUp(t, true); }},
        {"CameraCloseUpOut", [](SweepFixture& t) { CameraCloseUp(t, false); }},
        {"FirstTouch", FirstTouch},
        {"DissolveDone", DissolveDone},
    };
    return drivers;
}

// Lists the two runs of a row next to each other, in the order of the table.
std::vector<SweepCase> Cases() {
    std::vector<SweepCase> cases;
    for (const SweepRow& row : actorsweep::ActorsSweepRows()) {
        cases.push_back({row, Listener::DestroyAtOnce});
        cases.push_back({row, Listener::ReEnter});
    }
    return cases;
}

TEST_P(ReentrySweepTest, ListenerDestroysOrReenters) {
    const auto& drivers = Drivers();
    auto it = drivers.find(GetParam().row.name);
    // Catches a row that has no driver. The opposite case, a driver without a row, is caught by
    // DriversAndRowsMatch.
    ASSERT_NE(it, drivers.end()) << "no driver for " << GetParam().row.name;
    // The drivers are shared free functions, so a failure in one would name only its own line. The
    // trace adds the class, event and path being driven.
    SCOPED_TRACE(GetParam().row.luaClass + "." + GetParam().row.event + ": " + GetParam().row.path);
    // Must be set before the driver is called, since the listeners read it as soon as the event is
    // raised.
    destroys = GetParam().listener == Listener::DestroyAtOnce;
    it->second(*this);
}

// The name is the row's plus the listener, such as RouteEndDestroyed and RouteEndReentered.
// googletest needs these to be unique and made of letters, digits and underscores, so the row
// names have to be as well.
INSTANTIATE_TEST_SUITE_P(Rows, ReentrySweepTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return info.param.row.name + (info.param.listener == Listener::DestroyAtOnce ? "Destroyed" : "Reentered");
});

// Every driver belongs to a row, and every row names a class and event of the surface.
TEST(ReentrySweepRows, DriversAndRowsMatch) {
    std::set<std::string> names;
    for (const SweepRow& row : actorsweep::ActorsSweepRows()) {
        EXPECT_TRUE(names.insert(row.name).second) << "row named twice: " << row.name;
        // rfind with position 0 can match only at the start, so this tests for the "QM." prefix.
        EXPECT_EQ(row.luaClass.rfind("QM.", 0), 0u) << row.name;
        EXPECT_FALSE(row.event.empty()) << row.name;
    }
    for (const auto& [name, driver] : Drivers()) EXPECT_TRUE(names.count(name)) << "driver without a row: " << name;
}

}  // namespace

namespace {

// A listener that removes only the player's move controller in the middle of the motor's frame:
// the rest of that frame (the water test, the settle, the notice) and every later one do nothing.
TEST_F(SweepFixture, MotorWhoseMoveControllerGoesMidFrameDoesNothingMore) {
    QM::PlayerController* p = Player({-16, -0.3f - 0.79f, -16});  // deep in the pool's water
    p->AddPool({-16, -0.3f, -16}, 4, 4, 0, 1);
    mc->SetMoveStatus(Record(MovingStatus::Interrupt));
    Hub()->JoystickMoveStart();
    mc->OnStatusChanged = [this](const QM::MovingStatusChangeDataPtr& d) {
        // Removes the component alone and leaves the player's object and its motor in place. The
        // listener is stored in that component, so nothing follows the call. From here on `mc`
        // dangles, which is why the check below asks the object for the component instead.
        if (d->newStatus == MovingStatus::Run) engine::Object::DestroyImmediate(mc);
    };
    int swims = 0;
    p->OnChangeToSwim = [&swims](float) { ++swims; };
    StepFrames(3);  // the held joystick turns Interrupt into Run in the first of them
    EXPECT_TRUE(self);
    EXPECT_EQ(p->GetComponent<QM::MoveControllerWithAgent>(), nullptr);
    // The player stands at the same depth as in StandingSwim, where the motor does give a notice,
    // so a count of zero comes from the missing move controller and not from a lack of water.
    EXPECT_EQ(swims, 0);
}

}  // namespace
