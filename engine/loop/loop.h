#pragma once
// The frame loop: one call of Step() runs one frame.
//
// Frame order:
//   1. time advances (from the clock), frameCount + 1
//   2. hooks of FramePhase::EarlyUpdate (pumps of HTTP, sockets, asset loads, ...)
//   3. pending Starts
//   4. fixed steps: while the accumulator holds fixedDeltaTime, at most maximumFixedStepsPerFrame:
//      FixedUpdate of every component
//   5. Update of every component
//   6. routines waiting for the next frame, seconds, real seconds, async operations, conditions
//   7. hooks of FramePhase::AfterUpdate
//   8. LateUpdate of every component
//   9. hooks of FramePhase::AfterLateUpdate
//  10. routines waiting for the end of the frame, then hooks of FramePhase::EndOfFrame
//  11. destroys queued by Object::Destroy
//
// Contract (main thread only): Reset() gives a fresh engine (every object destroyed, time at
// zero, routines and frame hooks dropped, reset hooks run) on the given clock. A module that
// keeps a frame hook re-adds it on next use: clear its "hooked" flag in its reset hook. Quit() sends
// OnApplicationQuit and then destroys every object. A hook may add or remove hooks; one added
// while its own phase runs waits for that phase's next turn.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/loop/clock.h"

namespace engine {

enum class FramePhase { EarlyUpdate, AfterUpdate, AfterLateUpdate, EndOfFrame };

class Loop {
  public:
    using HookId = std::uint64_t;

    // A fresh engine world on this clock (a RealClock when null).
    static void Reset(std::unique_ptr<Clock> clock = nullptr);
    static Clock& clock();
    // The manual clock when the loop runs on one, else null.
    static ManualClock* manualClock();

    // Runs one frame at the clock's current time.
    static void Step();
    // Manual clock: advances it by dt, then runs one frame. On a real clock: just Step().
    static void Step(double dt);

    // Runs frames paced to Application::targetFrameRate (when unset: 30 on a mobile platform, the
    // stand-in's default, else unpaced) until quit is requested or a limit is reached (a limit <= 0
    // means none), then quits (Quit()). Returns the number of frames run.
    static int Run(int maxFrames = 0, double maxSeconds = 0);
    // True while Step() runs a frame.
    static bool inFrame();
    static void RequestQuit();
    static bool quitRequested();
    // Sends OnApplicationQuit to every component, then destroys every object.
    static void Quit();

    static HookId AddHook(FramePhase phase, std::function<void()> fn);
    static void RemoveHook(HookId id);

    // Called by every Reset (after objects are gone), for modules that keep engine-wide state.
    // Registered for the whole run; reset hooks survive Reset.
    static void AddResetHook(std::function<void()> fn);
};

}  // namespace engine
