/*
 * Holds the table of situations in which this folder's script events are raised, and boils it down
 * to the distinct class and event pairs that it covers. ActorsSweepRows builds the table on first
 * use; ActorsSweepCoverage walks it and keeps the first appearance of each pair. The coverage test
 * compares those pairs with the script event list by exact text, so a class or event spelled
 * differently here counts as not covered. The comparison runs from the list to the rows: a row
 * whose event is not listed does not fail it.
 */
#include "actors/tests/reentry_sweep_rows.h"

#include <set>

namespace actorsweep {

// An event has one row for each place that raises it, since the state around the call differs from
// place to place: OnDropToEdge has three, for a jump, a vertical landing and a drop. Each row
// gives the class, the event, the situation in words and a short name, and the short names are
// unique in the table. The class is part of the key, so OnStatusChanged under QM.MoveController
// does not cover OnStatusChanged under QM.MoveControllerWithAgent.
const std::vector<SweepRow>& ActorsSweepRows() {
    // A function-local static is built once, on the first call, so the returned reference stays
    // valid between calls and does not depend on the order in which other files' globals are set
    // up.
    static const std::vector<SweepRow> rows = {
        // The move controller (Parts of the characters' movement).
        {"QM.MoveController", "OnAutoPathingStart", "first frame of a route", "RouteStart"},
        {"QM.MoveController", "OnStatusChanged", "a route applies Run in its first frame", "RouteRunStatus"},
        {"QM.MoveController", "OnStatusChanged", "the last corner of a route applies Idle", "RouteIdleStatus"},
        {"QM.MoveController", "OnAutoPathingEnd", "the last corner of a route", "RouteEnd"},
        {"QM.MoveController", "OnAutoPathingEnd", "StopPathing during a route", "StopPathingEnd"},
        {"QM.MoveController", "OnAutoPathingStartRush", "a route walks past its rush start", "RushStart"},
        {"QM.MoveController", "OnAutoPathingEndRush", "a route walks past its rush end", "RushEnd"},
        {"QM.MoveController", "OnChangeToSwim", "a route's walking step lands in deep water", "RouteSwim"},
        {"QM.MoveController", "OnMovingCoroutineEnd", "a walked move to a point ends before its prediction",
         "MoveEndWithPrediction"},
        {"QM.MoveController", "OnMovingCoroutineEnd", "a move to a point closer than 0.01 ends next frame",
         "MoveEndNear"},
        {"QM.MoveController", "OnStatusChanged", "a jump-down's first frame enters MoveNoninterrupt",
         "JumpDownStatus"},
        {"QM.MoveController", "OnExitCurrentStatus", "a jump-down ends", "JumpDownExit"},
        {"QM.MoveController", "OnStatusChanged", "a line jump enters MoveNoninterrupt", "LineJumpStatus"},
        {"QM.MoveController", "OnStatusChanged", "a line slide (AutoPathingWithLine) enters MoveNoninterrupt",
         "LineSlideStatus"},
        {"QM.MoveController", "OnStatusChanged", "ResumeMoveToPoint re-applies the paused status", "ResumeStatus"},
        {"QM.MoveControllerWithAgent", "OnAutoPathingEnd", "a non-interruptible status stops the route",
         "AgentNoninterruptEndsRoute"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a route over the gap enters AutoPathingJump",
         "GapJumpStart"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a route over the gap leaves AutoPathingJump",
         "GapJumpEnd"},
        // The player motor and its move controller.
        {"QM.PlayerController", "OnStartRush", "the run step passes StartRushDistance", "StartRush"},
        {"QM.PlayerController", "OnChangeToSwim", "standing in deep enough water", "StandingSwim"},
        {"QM.PlayerController", "OnDropToEdge", "a jump falls below JumpMinHeight", "DropFromJump"},
        {"QM.PlayerController", "OnDropToEdge", "the vertical landing goes below JumpMinHeight", "DropFromLanding"},
        {"QM.PlayerController", "OnDropToEdge", "a drop goes below JumpMinHeight", "DropFromRunDrop"},
        {"QM.PlayerController", "OnPositionChanged", "the position notice while running", "PositionNotice"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "the joystick's start in Idle", "JoystickStartStatus"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "the joystick's end in Run", "JoystickEndStatus"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a held joystick turns Interrupt into Run",
         "HeldInterruptStatus"},
        {"QM.MoveControllerWithAgent", "OnAutoPathingEnd", "the joystick's start during a route",
         "JoystickStartEndsRoute"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a jump lands", "JumpLands"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a queued jump starts the next stage", "QueuedJump"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "the vertical landing ends", "VerticalLandingEnds"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a drop lands", "DropLands"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "running off a ledge starts a drop", "RunOffTheLedge"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "the joystick's end while swimming", "SwimReleased"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a swimmer outside every water area", "SwimAreaLeft"},
        {"QM.MoveControllerWithAgent", "OnStatusChanged", "a swimmer reaches a low bank", "SwimOntoTheBank"},
        // The touch input hub.
        {"QM.HeroInputController", "onJoystickMoveStart", "the stick's start", "HubJoystickStart"},
        {"QM.HeroInputController", "onJoystickMoveEnd", "the stick's end", "HubJoystickEnd"},
        {"QM.HeroInputController", "onJoystickMoveEnd", "switching the joystick off while held", "HubJoystickOff"},
        {"QM.HeroInputController", "onClickMount", "a mount click with the mount on", "HubMountClick"},
        // The skill-aim stick.
        {"QM.PlayFightJoystick", "onMove", "the late-frame report", "StickReport"},
        {"QM.PlayFightJoystick", "onMove", "SetStartOffsetPos", "StickStartOffset"},
        // The follow camera.
        {"QM.CameraController", "OnCameraZoomed", "applying parameters at once", "CameraParameters"},
        {"QM.CameraController", "OnCameraZoomed", "a pinch zooms the first mode", "CameraPinchZoom"},
        {"QM.CameraController", "OnCameraZoomed", "the automatic zoom into the second mode", "CameraAutoZoom"},
        {"QM.CameraController", "OnCameraZoomed", "the gradual return to the default distance",
         "CameraReturnToDefault"},
        {"QM.CameraController", "OnCameraZoomed", "the block test pulls the camera in front of a wall",
         "CameraBlock"},
        {"QM.CameraController", "OnCameraZoomed", "SetDistanceToSure", "CameraSureDistance"},
        {"QM.CameraController", "OnMove", "a touch-pad drag", "CameraDrag"},
        {"QM.CameraController", "SetInCloseUpModeEvent", "the automatic zoom into a front-facing mode",
         "CameraCloseUpIn"},
        {"QM.CameraController", "SetOutCloseUpModeEvent", "quitting a front-facing mode", "CameraCloseUpOut"},
        // Small behaviours.
        {"QM.MoveTowardsTarget", "OnFirstTouch", "the mover reaches its target", "FirstTouch"},
        // Monster hit and dissolve.
        {"QM.MonsterController", "EnableDissolve", "the dissolve runs out", "DissolveDone"},
    };
    return rows;
}

// ActorsSweepCoverage does not read this list, so an entry here would not make a listed event
// count as covered; that takes a row.
const std::vector<SweepGap>& ActorsSweepGaps() {
    static const std::vector<SweepGap> gaps = {};
    return gaps;
}

}  // namespace actorsweep

// Lies outside the actorsweep namespace, because the coverage test calls it unqualified. The pairs
// come back in the order of the table, each of them once.
std::vector<std::pair<std::string, std::string>> ActorsSweepCoverage() {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& row : actorsweep::ActorsSweepRows()) {
        // insert reports in second whether the pair was new, so one lookup both tests and records
        // it. The six OnStatusChanged rows of QM.MoveController, for example, add a single pair:
        // the first row inserts it and the other five get false.
        if (seen.insert({row.luaClass, row.event}).second) pairs.emplace_back(row.luaClass, row.event);
    }
    return pairs;
}
