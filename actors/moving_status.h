#pragma once
// Movement statuses: the numbers the scripts pass and compare (a fixed contract: they are not
// registered as names) and the record that carries one status change.
//
// A change record is shared by reference: SetMoveStatus writes oldStatus into the very record it
// is given and hands that record to the listeners, and a routine may reuse one record for many
// changes. Main thread only.

#include <memory>
#include <string>

namespace QM {

struct MovingStatus {
    static constexpr int None = -1;
    static constexpr int Idle = 0;
    static constexpr int Run = 1;
    static constexpr int Jump = 2;
    static constexpr int Zazen = 3;
    static constexpr int RideIdle = 4;
    static constexpr int RideRun = 5;
    static constexpr int AutoPathingJump = 6;
    static constexpr int Collect = 7;
    static constexpr int SwimIdle = 8;
    static constexpr int SwimRun = 9;
    static constexpr int Noninterrupt = 10;
    static constexpr int MoveNoninterrupt = 11;
    static constexpr int Interrupt = 12;
    static constexpr int MoveInterrupt = 13;
    static constexpr int RunJumpDown = 14;
    static constexpr int RideRunJumpDown = 15;
    static constexpr int VerticalDown = 16;
};

class MovingStatusChangeData {
  public:
    MovingStatusChangeData() = default;
    explicit MovingStatusChangeData(int newStatus_) : newStatus(newStatus_) {}
    MovingStatusChangeData(int newStatus_, bool isFromServer_, std::string action_)
        : newStatus(newStatus_), isFromServer(isFromServer_), action(std::move(action_)) {}
    MovingStatusChangeData(int newStatus_, bool isFromServer_, std::string action_, bool ignorePosition_)
        : newStatus(newStatus_), isFromServer(isFromServer_), action(std::move(action_)),
          ignorePosition(ignorePosition_) {}
    // Passing MovingStatus::None as oldStatus keeps SetMoveStatus from overwriting it.
    MovingStatusChangeData(int newStatus_, bool isFromServer_, std::string action_, int oldStatus_)
        : newStatus(newStatus_), isFromServer(isFromServer_), action(std::move(action_)), oldStatus(oldStatus_) {}

    int newStatus = MovingStatus::Idle;
    bool isFromServer = false;
    std::string action = "none";
    int oldStatus = MovingStatus::Idle;
    bool ignorePosition = false;
};

using MovingStatusChangeDataPtr = std::shared_ptr<MovingStatusChangeData>;

}  // namespace QM
