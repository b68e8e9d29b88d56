#pragma once
// Pending asynchronous loads (assets and scenes) and the per-frame step that completes them.
//
// Contract (main thread only):
//  1. An operation started during frame N is never done before the frame step that follows it:
//     completion comes after a frame, as on the real engine. FramesToComplete (default 1) sets
//     how many frame steps a load takes; tests raise it to observe pending state.
//  2. AdvanceFrame() is called once per frame by the frame loop (tests call it directly). It may
//     start new operations from completions; those advance from the next frame step on.
//  3. Operations are shared: the caller and the pending list hold the same object, so dropping
//     the caller's handle never cancels or frees a load that is still running.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class LoadOperation {
  public:
    virtual ~LoadOperation() = default;
    bool isDone() const { return done_; }
    // 0 to 1; a scene load waiting for activation holds at 0.9.
    virtual float progress() const { return done_ ? 1.0f : 0.0f; }
    int priority = 0;
    // Called once when the operation completes (after the result is set).
    std::function<void(LoadOperation&)> completed;

  protected:
    friend class LoadOperations;
    // One frame step; returns true when the operation completed in this step.
    virtual bool Advance() = 0;
    void MarkDone();
    int framesLeft_ = 1;

  private:
    bool done_ = false;
};

class LoadOperations {
  public:
    static void Start(const std::shared_ptr<LoadOperation>& op);
    static void AdvanceFrame();
    static std::size_t PendingCount();
    static void SetFramesToComplete(int frames);
    static int FramesToComplete();
    // Drops every pending operation (they stay not done) and restores the defaults.
    static void Reset();
};

}  // namespace engine
