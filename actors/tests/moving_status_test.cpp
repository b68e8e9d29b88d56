// The movement status machine: status sets, changes, exits and what Init resets.

#include "actors/tests/actor_test.h"

namespace {

using QM::MoveController;
using QM::MovingStatus;
using QM::MovingStatusChangeData;

struct StatusSets {
    int status;
    bool changesPosition;
    bool nonInterrupt;
};

class StatusSetTest : public ::testing::TestWithParam<StatusSets> {};

// The two sets overlap but neither contains the other: 10 cannot be interrupted yet does not
// change the position, while 1, 5, 9 and 13 change it and can be interrupted. The numbers -2 and
// 17 belong to neither set.
TEST_P(StatusSetTest, Sets) {
    EXPECT_EQ(MoveController::IsChangePositionStatus(GetParam().status), GetParam().changesPosition);
    EXPECT_EQ(MoveController::IsNonInterruptStatus(GetParam().status), GetParam().nonInterrupt);
}

INSTANTIATE_TEST_SUITE_P(
    AllStatuses, StatusSetTest,
    ::testing::Values(StatusSets{-1, false, false}, StatusSets{0, false, false}, StatusSets{1, true, false},
                      StatusSets{2, true, true}, StatusSets{3, false, false}, StatusSets{4, false, false},
                      StatusSets{5, true, false}, StatusSets{6, true, true}, StatusSets{7, false, false},
                      StatusSets{8, false, false}, StatusSets{9, true, false}, StatusSets{10, false, true},
                      StatusSets{11, true, true}, StatusSets{12, false, false}, StatusSets{13, true, false},
                      StatusSets{14, true, true}, StatusSets{15, true, true}, StatusSets{16, true, true},
                      StatusSets{17, false, false}, StatusSets{-2, false, false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the minus sign is spelled
        // out: -2 becomes Minus2.
        int s = info.param.status;
        return s < 0 ? "Minus" + std::to_string(-s) : "Status" + std::to_string(s);
    });

using StatusTest = actortest::ActorTest;

TEST_F(StatusTest, ChangeWritesOldStatusIntoTheSameRecordUnlessNone) {
    auto* c = MakeCharacter({0, 0, 0});
    auto data = std::make_shared<MovingStatusChangeData>(MovingStatus::Run, true, "walk");
    c->SetMoveStatus(data);
    ASSERT_EQ(log.records.size(), 1u);
    // Compares the shared pointers, not their contents. Listeners get the caller's own object, so
    // what SetMoveStatus writes into it is visible on both sides.
    EXPECT_EQ(log.records[0], data);  // the very record
    EXPECT_EQ(data->oldStatus, MovingStatus::Idle);
    EXPECT_EQ(c->Status(), MovingStatus::Run);
    EXPECT_EQ(c->Action(), "walk");
    // The same status again is applied and announced again.
    data->oldStatus = 5;
    c->SetMoveStatus(data);
    EXPECT_EQ(log.records.size(), 2u);
    // The 5 is overwritten because only None protects the field. A record that is used again
    // therefore carries the status before its latest use.
    EXPECT_EQ(data->oldStatus, MovingStatus::Run);

    // None as the old status tells SetMoveStatus to leave the field alone; the status itself still
    // changes.
    auto keep = std::make_shared<MovingStatusChangeData>(MovingStatus::Zazen, false, "sit", MovingStatus::None);
    c->SetMoveStatus(keep);
    EXPECT_EQ(keep->oldStatus, MovingStatus::None);
    EXPECT_EQ(c->Status(), MovingStatus::Zazen);
}

TEST_F(StatusTest, RecordDefaultsAndConstructors) {
    MovingStatusChangeData d;
    EXPECT_EQ(d.newStatus, 0);
    EXPECT_FALSE(d.isFromServer);
    EXPECT_EQ(d.action, "none");
    EXPECT_EQ(d.oldStatus, 0);
    EXPECT_FALSE(d.ignorePosition);
    // The type of the fourth argument picks the constructor: a bool sets ignorePosition, a status
    // number sets oldStatus. Passing 1 for true would silently fill the other field.
    MovingStatusChangeData withIgnore(3, true, "a", true);
    EXPECT_TRUE(withIgnore.ignorePosition);
    EXPECT_EQ(withIgnore.oldStatus, 0);
    MovingStatusChangeData withOld(3, true, "a", MovingStatus::None);
    EXPECT_FALSE(withOld.ignorePosition);
    EXPECT_EQ(withOld.oldStatus, -1);
}

struct ExitCase {
    int from;
    int to;
};

class ExitTest : public actortest::ActorTest, public ::testing::WithParamInterface<ExitCase> {};

// Without a listener the controller picks the next status itself and announces it through a new
// record, which carries both flags and the status just left. The action falls back to "none".
TEST_P(ExitTest, WithoutListener) {
    auto* c = MakeCharacter({0, 0, 0});
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(GetParam().from, false, "act"));
    c->ExitCurrentStatus(true, true);
    EXPECT_EQ(c->Status(), GetParam().to);
    EXPECT_EQ(c->Action(), "none");
    const auto& r = *log.records.back();
    EXPECT_TRUE(r.isFromServer);
    EXPECT_TRUE(r.ignorePosition);
    EXPECT_EQ(r.oldStatus, GetParam().from);
}

// RideRun is the one row that leads to Run. SwimRun, although also a run, ends in Idle.
INSTANTIATE_TEST_SUITE_P(Exits, ExitTest,
                         ::testing::Values(ExitCase{MovingStatus::RideRun, MovingStatus::Run},
                                           ExitCase{MovingStatus::SwimRun, MovingStatus::Idle},
                                           ExitCase{MovingStatus::Jump, MovingStatus::Idle},
                                           ExitCase{MovingStatus::MoveNoninterrupt, MovingStatus::Idle},
                                           ExitCase{MovingStatus::RideIdle, MovingStatus::Idle}),
                         [](const auto& info) { return "From" + std::to_string(info.param.from); });

// A listener takes the exit over completely: it gets the current status and both flags, and the
// controller keeps its status and action. Whoever sets the listener has to make the change.
TEST_F(StatusTest, ExitWithListenerChangesNothing) {
    auto* c = MakeCharacter({0, 0, 0});
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::RideRun, false, "gallop"));
    std::vector<int> args;
    c->OnExitCurrentStatus = [&](int s, bool server, bool ignore) { args = {s, server, ignore}; };
    c->ExitCurrentStatus(true, false);
    // The flags are stored as ints, so true and false arrive as 1 and 0, in the order server,
    // ignore position.
    EXPECT_EQ(args, (std::vector<int>{MovingStatus::RideRun, 1, 0}));
    EXPECT_EQ(c->Status(), MovingStatus::RideRun);
    EXPECT_EQ(c->Action(), "gallop");
    // The single record is the one from entering RideRun.
    EXPECT_EQ(log.records.size(), 1u);
}

TEST_F(StatusTest, WritingTheActionRaisesNothing) {
    auto* c = MakeCharacter({0, 0, 0});
    c->SetAction("rush");
    EXPECT_EQ(c->Action(), "rush");
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(StatusTest, InitOnReEnableResetsSomeStateAndKeepsTheRest) {
    auto* c = MakeCharacter({0, 0, 0});
    c->SetSpeed(3);
    c->SetStopDistance(4);
    c->SetMoveTime(2);
    c->SetAction("sit");
    // Sets the flag alone, with no move running, to show that Init clears it.
    c->SetIsMovingToPoint(true);
    c->AddPool({0, 0, 0}, 1, 1, 0, 1);
    c->SetMoveStatus(std::make_shared<MovingStatusChangeData>(MovingStatus::Zazen, false, "sit"));
    // Drops the Zazen record, so the empty log further down speaks for the re-enable alone.
    log.records.clear();
    c->SetEnabled(false);
    // Enabling again runs Init. Speeds, stop distance, status and the moving flag return to their
    // defaults, while the action, the move time and the pools survive.
    c->SetEnabled(true);
    EXPECT_EQ(c->Speed(), 8);
    EXPECT_EQ(c->StopDistance(), 0);
    EXPECT_EQ(c->MoveToSpeed(), 8);
    EXPECT_EQ(c->Status(), MovingStatus::Idle);
    EXPECT_TRUE(log.records.empty());  // written directly
    EXPECT_FALSE(c->IsMovingToPoint());
    // The action is kept although the status went back to Idle, so after a re-enable the two need
    // not belong together.
    EXPECT_EQ(c->Action(), "sit");
    EXPECT_EQ(c->MoveTime(), 2);
    EXPECT_EQ(c->pools().size(), 1u);
}

// The setter derives the flag anew on each write, so a later nonzero speed clears it. This is the
// switch that makes Jump plans linear in height.
TEST_F(StatusTest, MoveToYSpeedPropertySetsTheImmediateFlagOnZero) {
    auto* c = MakeCharacter({0, 0, 0});
    EXPECT_FALSE(c->moveYImmediate());
    c->SetMoveToYSpeed(0);
    EXPECT_TRUE(c->moveYImmediate());
    c->SetMoveToYSpeed(2.5f);
    EXPECT_FALSE(c->moveYImmediate());
    EXPECT_EQ(c->MoveToYSpeed(), 2.5f);
}

}  // namespace
