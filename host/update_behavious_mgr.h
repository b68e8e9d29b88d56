#pragma once
// Frame timing for the scripts: how long each frame's update work took, and frames per second.
//
// PreUpdateBehaviour stamps the real time at the start of every frame (first of all per-frame
// steps); PostUpdateBehaviour, last of all late steps, measures the time since the stamp, hands it
// to the scripts' callback and recomputes the frame rate once per FPSUpdateInterval. All times are
// real seconds since start-up, unaffected by the time scale.
//
// Main thread only. The shared values are statics, as the scripts read them without an instance;
// ResetStatics() puts them back to their start values (engine reset, tests).

#include <climits>
#include <functional>

#include "engine/core/component.h"

namespace QM {

class UpdateBehaviousMgr : public engine::Component {
  public:
    using OnUpdateFinished = std::function<void(double dt)>;

    // Real time at the start of the current frame's update; 0 until the first stamp.
    static inline double updateBeginTs = 0;
    // Time from the stamp to the end of the last frame's late steps.
    static inline double lastUpdateTotalTime = 0;
    // Offered to the scripts; not read by this system.
    static inline float fpsUpdateInterval = 0.5f;
    // Length of one frame-rate measuring interval.
    static inline float FPSUpdateInterval = 0.5f;
    // Frames per second of the last measuring interval.
    static inline float fps = 0;
    static inline OnUpdateFinished onUpdateFinished;

    // Replaces the callback; an empty one removes it.
    static void SetOnUpdateFinished(OnUpdateFinished func) { onUpdateFinished = std::move(func); }
    static float FPS() { return fps; }
    // Time spent in the current frame so far; 0 while no frame was stamped.
    static double CurrentFrameUpdateDtime();
    static void ResetStatics();
};

// Runs before every other component in the frame.
class PreUpdateBehaviour : public engine::Component {
  public:
    int executionOrder() const override { return INT_MIN; }
    void Update() override;
};

// Runs after every other component in the late pass.
class PostUpdateBehaviour : public engine::Component {
  public:
    int executionOrder() const override { return INT_MAX; }
    void LateUpdate() override;

    // Real time at which the current measuring interval began (0: the application's start).
    double fpsLastInterval = 0;
    // Frames counted in the current interval.
    int fpsFrames = 0;
};

// Placed by scenes; no behaviour of its own.
class UpdateBehaviour : public engine::Component {};

}  // namespace QM
