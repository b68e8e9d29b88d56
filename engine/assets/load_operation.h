#pragma once
// Pending asynchronous loads (assets and scenes) and the per-frame step that completes them.
//
// Contract (main thread only):
//  1. A load started during frame N is never done before the asset-load pump of frame N+1 (the
//     frame loop's EarlyUpdate phase): completion comes after a frame, as on the real engine.
//     FramesToComplete (default 1) sets how many frame steps a load takes.
//  2. The pump hooks itself into the frame loop when the first load starts (and again after a
//     Loop::Reset, which drops pending loads). Tests without a loop call AdvanceFrame directly.
//  3. Completion handlers may start new loads; those advance from the next frame step on.
//  4. Loads are shared: the caller and the pending list hold the same object, so dropping the
//     caller's handle never cancels or frees a load that is still running.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/loop/async_operation.h"

namespace engine {

// An AsyncOperation that the asset-load pump advances once per frame.
class FrameLoad : public AsyncOperation {
  public:
    // One frame step; the implementation calls Complete() when it is finished.
    virtual void Advance() = 0;

  protected:
    friend class LoadOperations;
    int framesLeft_ = 1;
    int startFrame_ = -1;  // frame count at Start inside a frame, else -1
};

class LoadOperations {
  public:
    static void Start(const std::shared_ptr<FrameLoad>& op);
    static void AdvanceFrame();
    // The number of AdvanceFrame steps run so far: tells one frame step from the next, also
    // where tests step the pump without a frame loop.
    static std::uint64_t steps();
    static std::size_t PendingCount();
    static void SetFramesToComplete(int frames);
    static int FramesToComplete();
    // Drops every pending load (they stay not done) and restores the defaults.
    static void Reset();
};

}  // namespace engine
