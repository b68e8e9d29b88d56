#pragma once
// Time as the frame loop measures it (all values in seconds).
//
// Contract (main thread only): the values are fixed at the start of each frame, except
// realtimeSinceStartup(), which reads the clock at each call. Scaled values follow timeScale();
// "unscaled" and "real" ones do not. Inside FixedUpdate, deltaTime() is fixedDeltaTime() and
// time() is fixedTime(). fixedTime() never runs ahead of time() (beyond a microsecond of slack)
// nor behind it by a whole step.
// Loop::Reset puts every value back to its start value.

namespace engine {

class Time {
  public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static double unscaledTimeAsDouble();
    static double realtimeSinceStartup();
    static float fixedTime();
    // Frames begun since the start; 1 during the first frame.
    static int frameCount();
    static bool inFixedTimeStep();

    static float timeScale();
    static void SetTimeScale(float scale);  // negative values are taken as 0
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);  // at least 0.0001
    // A frame's scaled delta never exceeds this (also bounds the fixed steps per frame).
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    // At most this many fixed steps run in one frame (20 at start, at least 1): a frame's scaled
    // delta is also cut to the game time these steps cover, so game time slows down under load.
    static int maximumFixedStepsPerFrame();
    static void SetMaximumFixedStepsPerFrame(int steps);
    // The part of a fixed step left in the accumulator after this frame's steps, 0..1: how far
    // the frame lies between the last fixed step and the next, for smoothing what the physics
    // step moves.
    static float fixedStepFraction();
    // Frames per second the real loop paces to; -1 (the start value) runs unpaced. The same
    // setting as Application::targetFrameRate.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
};

}  // namespace engine
