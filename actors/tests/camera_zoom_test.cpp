/*
 * Tests the zoom objects by themselves, without the camera controller. A test makes one, places
 * the camera at an offset from the centre, and calls Zoom, GetZoomDelta or AssignedMove directly.
 * The first kind moves at once by a delta and stops at its limits. The second kind starts a timed
 * zoom that goes on over the next frames and tells its progress through callbacks. The fixture
 * turns these callbacks into strings in one list, so their order can be compared, and it collects
 * log messages in the same way.
 */
#include "actors/camera_zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "testing/engine_test.h"

namespace {

using engine::Vector3;
using QM::CameraZoomMode;
using QM::CameraZoomParameters;
using QM::CameraZoomState;

// A zoom object's world: the camera object (which also hosts the routines) and a player.
class ZoomTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        camObj = engine::GameObject::Create("Main Camera");
        cam = camObj->AddComponent<engine::Camera>();
        player = engine::GameObject::Create("player");
        logSink = engine::Log::AddSink([this](const engine::LogRecord& r) { logs.push_back(r.message); }, false);
    }
    void TearDown() override {
        // The sink refers to this fixture, so it has to go before the fixture does, or later
        // messages would be written to a dead object.
        engine::Log::RemoveSink(logSink);
        EngineTest::TearDown();
    }

    template <class Z>
    std::shared_ptr<Z> Make(CameraZoomMode mode, CameraZoomParameters p, float min = 1, float max = 20) {
        auto z = std::make_shared<Z>(mode, cam);
        // A record type of zero counts as unset and takes the mode passed in. A type that a test
        // did set is kept, which lets record and constructor disagree.
        p.type = p.type == static_cast<CameraZoomMode>(0) ? mode : p.type;
        z->InitParam(p, camObj->transform(), player->transform(), nullptr, centre, nullptr, nullptr, min, max);
        Record(*z);
        return z;
    }
    void Record(QM::CameraZoomBase& z) {
        z.ZoomStart = [this] { events.push_back("start"); };
        z.ZoomFinished = [this] { events.push_back("finished"); };
        z.ZoomWithoutRotStart = [this] { events.push_back("withoutRot"); };
        z.CentreChangeEvent = [this](Vector3, int dir) {
            // Calls with direction 0 are left out, so the list shows just the centre changes that
            // lead to a neighbouring mode.
            if (dir != 0) events.push_back("centre " + std::to_string(dir));
        };
        z.HidePlayer = [this] { events.push_back("hide"); };
        z.ShowPlayer = [this] { events.push_back("show"); };
    }
    // Places the camera at centre + offset and hands both to the zoom object.
    void Place(QM::CameraZoomBase& z, Vector3 offset) {
        camObj->transform()->SetPosition(centre + offset);
        // The third argument must be the length of the second. Going through this helper keeps the
        // two and the camera's real position in step.
        z.SetParam(centre, offset, offset.magnitude());
    }
    float Distance() const { return (camObj->transform()->position() - centre).magnitude(); }
    // The box is 0.2 thick and z is its middle, so the face towards the centre is 0.1 nearer. It
    // stands at the centre's height of 1.
    void Wall(float z) {
        auto* wall = engine::GameObject::Create("wall");
        wall->SetLayer(11);
        wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(20, 20, 0.2f));
        wall->transform()->SetPosition(Vector3(0, 1, z));
    }

    engine::GameObject* camObj = nullptr;
    engine::GameObject* player = nullptr;
    engine::Camera* cam = nullptr;
    Vector3 centre{0, 1, 0};
    std::vector<std::string> events;
    std::vector<std::string> logs;
    engine::Log::SinkId logSink = 0;
};

TEST_F(ZoomTest, BlockForwardStopsBeforeTheWallAndNeverAtTheCentre) {
    auto z = Make<QM::CameraZoomMode1Disp>(CameraZoomMode::Normal, {});
    z->SetBlockParam(0.3f);
    // Starts as true, so the first expectation fails if an open path leaves the flag unwritten.
    bool blocked = true;
    Vector3 out;
    z->CameraBlockTest(Vector3(0, 0, -8), centre, blocked, out);
    EXPECT_FALSE(blocked);
    EXPECT_EQ(out, Vector3(0, 0, -8));
    Wall(-5.1f);  // near face at 5 from the centre
    z->CameraBlockTest(Vector3(0, 0, -8), centre, blocked, out);
    EXPECT_TRUE(blocked);
    EXPECT_NEAR(out.magnitude(), 5.0f - 0.3f, 1e-3f);
    z->SetBlockParam(5.2f);  // the reserve reaches past the centre
    // Taking 5.2 off the free 5 would put the camera 0.2 beyond the centre. The result is held at
    // 0.01 on the camera's own side instead.
    EXPECT_NEAR(z->CameraBlockForward(Vector3(0, 0, -8), centre).magnitude(), 0.01f, 1e-4f);
}

TEST_F(ZoomTest, TypeAndCentreHeightFallBacks) {
    CameraZoomParameters p;
    p.type = CameraZoomMode::Face;
    p.centreY = 1.5f;
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Photo, p);
    // The record's Face wins over the constructor's Photo. The centre height is relative to the
    // player, 2 + 1.5 = 3.5, and a new object counts as fully zoomed out.
    EXPECT_EQ(z->Type(), CameraZoomMode::Face);
    player->transform()->SetPosition(Vector3(0, 2, 0));
    EXPECT_FLOAT_EQ(z->CurrentCentreY(), 3.5f);
    EXPECT_EQ(z->ZoomState(), CameraZoomState::BackwardEnd);
}

// One row of the table: design is the starting distance, delta the change with negative meaning
// inwards, and length the distance expected afterwards. withNext decides whether a closer mode is
// attached.
struct FirstModeCase {
    const char* name;
    bool withNext;
    float design;
    float delta;
    CameraZoomState state;
    float length;
};

class FirstModeZoomTest : public ZoomTest, public ::testing::WithParamInterface<FirstModeCase> {};

TEST_P(FirstModeZoomTest, LimitsAndHandOver) {
    const FirstModeCase& c = GetParam();
    CameraZoomParameters p;
    p.switchDistance = 3;
    auto z = Make<QM::CameraZoomMode1Disp>(CameraZoomMode::Normal, p, 1, 20);
    auto next = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Photo, {});
    if (c.withNext) z->SetNextZoom(next);
    Place(*z, Vector3(0, 0, -c.design));
    float reported = -1;
    EXPECT_EQ(z->Zoom(c.delta, [&](Vector3, float d) { reported = d; }), c.state);
    EXPECT_NEAR(Distance(), c.length, 1e-4f);
    // The callback is compared only in rows where the camera moves, since the hand-over at 2.9
    // keeps its distance and makes no claim about a report.
    if (c.length != c.design) {
        EXPECT_NEAR(reported, c.length, 1e-4f);
    }
}

// With a next mode the inner limit is the switch distance 3, without one it is the minimum 1. So
// 3.5 - 1 stops at 3, and 1.5 - 1 stops at 1. A camera already below the switch distance is not
// pushed out to 3: zooming in stays at 2.9, and zooming out moves normally to 3.4.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstModeZoomTest,
    ::testing::Values(FirstModeCase{"ZoomInBelowSwitchHandsOver", true, 2.9f, -0.5f, CameraZoomState::ForwardEnd, 2.9f},
                      FirstModeCase{"ZoomOutBelowSwitchMoves", true, 2.9f, 0.5f, CameraZoomState::Moving, 3.4f},
                      FirstModeCase{"ZoomInToSwitchStops", true, 3.5f, -1.0f, CameraZoomState::ForwardEnd, 3.0f},
                      FirstModeCase{"WithoutNextStopsAtMinimum", false, 1.5f, -1.0f, CameraZoomState::ForwardEnd, 1.0f},
                      FirstModeCase{"PastMaximumStopsThere", false, 19.5f, 1.0f, CameraZoomState::BackwardEnd, 20.0f},
                      FirstModeCase{"BetweenLimitsMoves", false, 8.0f, -1.0f, CameraZoomState::Moving, 7.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZoomTest, FirstModeCoastsOutAlongItsCurve) {
    CameraZoomParameters p;
    p.zoomSpeed = 2;
    p.zoomPower = 1;
    p.zoomEndInterval = 0.5f;
    auto z = Make<QM::CameraZoomMode1Disp>(CameraZoomMode::Normal, p);
    StepFrames(1, 0.1);
    EXPECT_NEAR(z->GetZoomDelta(4), -2.0f * 0.1f, 1e-5f);  // pinch 4 over speed 2, per second
    std::vector<float> coast;
    // No frame passes between these calls, so each uses the same frame time of 0.1 s. The interval
    // falls from 1 in steps of 0.2 and reaches zero on the fifth call. The sixth shows that it
    // stays there instead of turning negative.
    for (int i = 0; i < 6; ++i) coast.push_back(z->GetZoomDelta(0));
    // 0.8 per frame to start, the interval falling by 0.1 / 0.5 each frame, the sign kept.
    const std::vector<float> expected{-0.8f, -0.6f, -0.4f, -0.2f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(coast[i], expected[i], 1e-4f) << i;
}

TEST_F(ZoomTest, FirstModeWithoutSpeedOrCoastingTimeNeverDivides) {
    CameraZoomParameters p;
    p.zoomPower = 1;
    auto z = Make<QM::CameraZoomMode1Disp>(CameraZoomMode::Normal, p);
    StepFrames(1, 0.1);
    EXPECT_EQ(z->GetZoomDelta(4), 0.0f);  // zoomSpeed 0
    CameraZoomParameters q = p;
    q.zoomSpeed = 2;
    auto coast = Make<QM::CameraZoomMode1Disp>(CameraZoomMode::Normal, q);
    // The pinch comes first so that there is a speed to coast with. Without it the zero after the
    // release would prove nothing.
    EXPECT_NE(coast->GetZoomDelta(4), 0.0f);
    EXPECT_EQ(coast->GetZoomDelta(0), 0.0f);  // zoomEndInterval 0: stops with the fingers
    EXPECT_EQ(coast->currZoomSpeed, 0.0f);
}

TEST_F(ZoomTest, SecondModeZoomsInAndOutOnceEach) {
    CameraZoomParameters last;
    last.switchDistance = 6;
    last.fov = 60;
    // The previous mode supplies the aim of the way out: the view angle has to return to its 60.
    auto normal = Make<QM::CameraZoomMode1Disp>(CameraZoomMode::Normal, last);
    CameraZoomParameters p;
    p.switchDistance = 2;
    p.zoomDuration = 1;
    p.fov = 40;
    p.centreY = 1.5f;
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Photo, p);
    z->SetLastZoom(normal);
    z->RefreshCentreY(1.5f, 1.0f);
    cam->fieldOfView = 60;
    Place(*z, Vector3(0, 0, -6));
    // The call only starts the zoom and answers Moving. The camera gets to its aim in the frames
    // stepped below.
    EXPECT_EQ(z->Zoom(-1, nullptr), CameraZoomState::Moving);
    EXPECT_TRUE(z->forwarding);
    StepFrames(31);  // a little over the second
    EXPECT_EQ(z->ZoomState(), CameraZoomState::ForwardEnd);
    EXPECT_FALSE(z->IsZooming());
    EXPECT_NEAR(Distance(), 2.0f, 1e-3f);
    EXPECT_NEAR(cam->fieldOfView, 40.0f, 1e-3f);
    EXPECT_FLOAT_EQ(z->CurrentCentreY(), 1.5f);  // the zoom's own height is unset again
    EXPECT_EQ(z->Zoom(-1, nullptr), CameraZoomState::ForwardEnd);  // already in: ignored
    // Cleared so that the first and last entries, and the single change of centre, belong to the
    // outward zoom alone.
    events.clear();
    // The centre is worked back from where the camera stands, two units in front of it, so that
    // centre, offset and length agree.
    z->SetParam(camObj->transform()->position() - Vector3(0, 0, -2), Vector3(0, 0, -2), 2);
    z->Zoom(1, nullptr);
    StepFrames(31);
    EXPECT_EQ(z->ZoomState(), CameraZoomState::BackwardEnd);
    EXPECT_NEAR(cam->fieldOfView, 60.0f, 1e-3f);
    EXPECT_EQ(std::count(events.begin(), events.end(), "centre -1"), 1);
    EXPECT_EQ(events.front(), "start");
    EXPECT_EQ(events.back(), "finished");
}

TEST_F(ZoomTest, SecondModeZoomSpeedLastsOneZoom) {
    CameraZoomParameters p;
    p.switchDistance = 2;
    p.zoomDuration = 1;
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Photo, p);
    Place(*z, Vector3(0, 0, -6));
    z->SetZoomSpeed(5);
    z->Zoom(-1, nullptr);
    // At speed 5 the one-second zoom is over after a fifth of its time. The next one takes the
    // full second again, as it is still running after the same six frames.
    StepFrames(6);  // 0.2 s
    EXPECT_FALSE(z->IsZooming());
    z->Zoom(1, nullptr);
    StepFrames(6);
    EXPECT_TRUE(z->IsZooming());
    StepFrames(25);
    EXPECT_FALSE(z->IsZooming());
}

TEST_F(ZoomTest, SecondModeWithoutDurationFinishesAtOnce) {
    CameraZoomParameters p;
    p.switchDistance = 2;
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Photo, p);
    Place(*z, Vector3(0, 0, -6));
    z->Zoom(-1, nullptr);
    // No frame has been stepped, so both events and the final position must come from within the
    // Zoom call. A zero duration must not be divided by.
    EXPECT_EQ(z->ZoomState(), CameraZoomState::ForwardEnd);
    EXPECT_FALSE(z->IsZooming());
    EXPECT_NEAR(Distance(), 2.0f, 1e-3f);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "finished"}));
}

TEST_F(ZoomTest, SecondModeWithoutPlayerRaisesNoStart) {
    CameraZoomParameters p;
    p.zoomDuration = 1;
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Photo, p);
    z->SetPlayerTransform(nullptr);
    // The player is checked before the start is announced. The state stays as it was and the
    // reason is logged.
    EXPECT_EQ(z->Zoom(-1, nullptr), CameraZoomState::BackwardEnd);
    EXPECT_TRUE(events.empty());  // a ZoomStart here would lock the camera's turning for good
    EXPECT_FALSE(z->IsZooming());
    EXPECT_EQ(logs, (std::vector<std::string>{"_playerTransform is null..."}));
}

TEST_F(ZoomTest, AssignedMoveDropsTheCentreThenMovesLinearly) {
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Face, {});
    CameraZoomParameters aim;
    aim.centreY = 1.2f;
    aim.fov = 50;
    cam->fieldOfView = 30;
    Place(*z, Vector3(0, 0, -2));
    std::vector<float> distances;
    z->AssignedMove([&](Vector3, float d) { distances.push_back(d); }, aim, 1.6f, 8, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"withoutRot", "centre -1", "centre -1"}));
    // The centre falls by the difference of the heights, 1.2 - 1.6 = -0.4, already before the
    // first frame. The two changes of -1 stand for the two steps from Face to Normal.
    EXPECT_NEAR(camObj->transform()->position().y, centre.y - 0.4f, 1e-5f);
    StepFrames(12, 0.1);  // ten steps of 0.1 s, give or take the sum's rounding, then the finish
    ASSERT_GE(distances.size(), 10u);
    // From 2 to 8 in one second is 0.6 per step of 0.1 s. The check stops before the tenth entry,
    // where rounding may leave an uneven last step.
    for (std::size_t i = 1; i < 9; ++i) EXPECT_NEAR(distances[i] - distances[i - 1], 0.6f, 1e-3f) << i;
    EXPECT_NEAR(distances.back(), 8.0f, 1e-3f);
    EXPECT_EQ(cam->fieldOfView, 50.0f);
    EXPECT_EQ(events.back(), "finished");
}

TEST_F(ZoomTest, AssignedMoveRefusesLittleFreeRoom) {
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Face, {});
    Wall(-2.2f);  // 2.1 free from the centre, 1.9 with the reserve
    z->SetBlockParam(0.2f);
    Place(*z, Vector3(0, 0, -1));
    const Vector3 before = camObj->transform()->position();
    z->AssignedMove(nullptr, {}, 0, 8, 1);
    EXPECT_EQ(camObj->transform()->position(), before);
    // A refused move still reports its end, whereas the call with no distance further down raises
    // no event at all.
    EXPECT_EQ(events.back(), "finished");
    ASSERT_FALSE(logs.empty());
    const std::string prefix = "Blocked... Doing nothing..  ";
    // The text is compared exactly but the number after it is parsed and compared with a
    // tolerance, because its printed digits depend on float rounding.
    ASSERT_EQ(logs.back().rfind(prefix, 0), 0u) << logs.back();
    EXPECT_NEAR(std::strtof(logs.back().c_str() + prefix.size(), nullptr), 1.9f, 1e-4f);
    events.clear();
    z->AssignedMove(nullptr, {}, 0, 0, 1);  // no distance: nothing at all
    EXPECT_TRUE(events.empty());
}

TEST_F(ZoomTest, FastInwardAssignedMoveNeverPassesTheCentre) {
    auto z = Make<QM::CameraZoomMode2Disp>(CameraZoomMode::Face, {});
    Place(*z, Vector3(0, 0, -5));
    std::vector<float> distances;
    // 12.9 inward a second over 0.35 s: the second frame of 0.3 s overshoots the aim.
    z->AssignedMove([&](Vector3 offset, float d) { distances.push_back(offset.z < 0 ? d : -d); }, {}, 0, 0.5f, 0.35f);
    StepFrames(4, 0.3);
    ASSERT_FALSE(distances.empty());
    for (float d : distances) EXPECT_GT(d, 0.0f);
    EXPECT_LT(camObj->transform()->position().z, centre.z);
}

TEST_F(ZoomTest, HideTestAtHalfAUnit) {
    auto z = Make<QM::CameraZoomMode1Disp>(CameraZoomMode::Normal, {});
    z->HideOrShowPlayerTest(Vector3(0, 0, -0.4f));
    z->HideOrShowPlayerTest(Vector3(0, 0, -0.5f));
    // Exactly 0.5 already shows the player again, so hiding needs a distance strictly below it.
    EXPECT_EQ(events, (std::vector<std::string>{"hide", "show"}));
}

}  // namespace
