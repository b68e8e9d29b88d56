/*
 * Gives the character tests a controller that can walk scripted corners, a log of the controller's
 * callbacks and a fixture that ties them together. The fixture starts the engine, steps one frame,
 * and on request loads the level and creates characters with the log attached. After that the
 * controller under test drives everything: stepping frames moves the character, its callbacks
 * append to the log, and the test compares both with what it expects.
 */
#pragma once
// Fixtures of the character tests: a fresh engine with the fixture level, and a character.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/move_controller.h"
#include "actors/move_controller_with_agent.h"
#include "actors/player_controller.h"
#include "engine/core/core.h"
#include "engine/nav/nav.h"
#include "testing/engine_test.h"
#include "testing/fixture_level.h"

namespace actortest {

// Character positions are compared at millimetre tolerance.
inline void ExpectNear(const engine::Vector3& a, const engine::Vector3& b, float eps = 1e-3f) {
    qmtest::ExpectNear(a, b, eps);
}

// Exposes the protected parts the tests drive directly.
class TestController : public QM::MoveController {
  public:
    using MoveController::CalcAutoPathingJumpPara;
    using MoveController::CheckNeedJump;
    using MoveController::ChangeStatusCo;
    using MoveController::GetWalkableMask;
    using MoveController::Init;
    using MoveController::SetJumpPosition;
    using MoveController::SetMoveToPosition;
    using MoveController::SetStepPosition;
    using MoveController::SetSwimPosition;
    using MoveController::StartMoving;
    float acc() const { return _acc; }
    float upTime() const { return _upTime; }
    float totalTime() const { return _totalTime; }
    float ySpeed() const { return _ySpeed; }
    bool moveYImmediate() const { return _moveYImmediate; }
    // Routes along these corners instead of the mesh's path when set.
    std::vector<engine::Vector3> scripted;
    // A scripted route ignores the target and reports itself complete, so a test can use corners
    // the mesh would not produce, even a single one. With no corners set the base search runs.
    bool CalculatePath(const engine::Vector3& target, engine::NavMeshPath& path) override {
        if (scripted.empty()) return MoveController::CalculatePath(target, path);
        path.SetCorners(scripted, engine::NavMeshPathStatus::PathComplete);
        return true;
    }
};

class TestAgentController : public QM::MoveControllerWithAgent {
  public:
    using MoveControllerWithAgent::GetWalkableMask;
    bool CheckNeedJumpPublic(const engine::Vector3& a, const engine::Vector3& b) { return CheckNeedJump(a, b); }
};

// Records the events of a controller in order.
struct EventLog {
    std::vector<std::string> events;
    std::vector<QM::MovingStatusChangeDataPtr> records;
    std::vector<int> statuses;
    std::vector<float> usedTimes;
    std::vector<float> swimHeights;
    // The handlers capture this log's address, so it must stay in place while the controller can
    // raise events. Each assignment replaces the whole handler: a test that later sets its own
    // rush handler no longer sees those events in the log.
    void Attach(QM::MoveController& c) {
        c.OnStatusChanged = [this](const QM::MovingStatusChangeDataPtr& d) {
            records.push_back(d);
            statuses.push_back(d->newStatus);
            events.push_back("status " + std::to_string(d->newStatus));
        };
        c.OnAutoPathingStart = [this] { events.push_back("start"); };
        c.OnAutoPathingEnd = [this] { events.push_back("end"); };
        c.OnAutoPathingStartRush = [this] { events.push_back("rush start"); };
        c.OnAutoPathingEndRush = [this] { events.push_back("rush end"); };
        c.OnMovingCoroutineEnd = [this](float used) {
            usedTimes.push_back(used);
            events.push_back("moved");
        };
        c.OnChangeToSwim = [this](float h) {
            swimHeights.push_back(h);
            events.push_back("swim");
        };
    }
    // Matches whole strings, so counting "status 1" does not pick up "status 10".
    int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

// A fresh engine at frame 1 (frame time 1/30 s), with or without the fixture level.
class ActorTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        StepFrames(1);
    }
    // A failed load returns only from this helper, but the fatal failure raised during SetUp makes
    // the test framework skip the test body.
    void LoadLevel() { ASSERT_NE(qmtest::FixtureLevel::Load(), nullptr); }
    template <class C = TestController>
    C* MakeCharacter(engine::Vector3 at, float heading = 0) {
        engine::GameObject* go = engine::GameObject::Create("character");
        go->transform()->SetPosition(at);
        go->transform()->SetRotation(engine::Quaternion::Euler(0, heading, 0));
        // Added after the placement, so whatever the component reads on creation already sees the
        // final position and heading. The log is attached afterwards and therefore misses anything
        // raised during creation.
        C* c = go->AddComponent<C>();
        log.Attach(*c);
        return c;
    }
    engine::Vector3 Pos(const QM::MoveController* c) const { return c->transform()->position(); }
    EventLog log;
};

}  // namespace actortest
