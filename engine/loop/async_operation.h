#pragma once
// AsyncOperation: the awaitable result of an engine operation that finishes over several frames
// (scene loads, asset loads, ...). Producers derive from it to add their result (an asset, ...).
//
// Contract (main thread only): always held by std::shared_ptr (make it with std::make_shared),
// so a routine can wait on it. The producer calls SetProgress() and finally Complete() once;
// Complete() sets isDone, progress 1, and calls the completion handlers in order. A handler
// added after completion runs at once. Routines waiting on the operation resume in the routine
// step of the frame in which it completed (or the next one, if it completed after that step).

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
  public:
    using Handler = std::function<void(AsyncOperation&)>;
    virtual ~AsyncOperation() = default;

    bool isDone() const { return done_; }
    float progress() const { return progress_; }
    // Whether a finished load may take effect; producers that honour it (scene loads) hold at
    // progress 0.9 until it is true. True at start.
    bool allowSceneActivation() const { return allowActivation_; }
    void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
    int priority() const { return priority_; }
    void SetPriority(int p) { priority_ = p; }

    void OnCompleted(Handler handler) {
        if (done_) {
            if (handler) handler(*this);
        } else {
            handlers_.push_back(std::move(handler));
        }
    }

    // Producer side.
    void SetProgress(float p) {
        if (!done_) progress_ = p;
    }
    void Complete() {
        if (done_) return;
        done_ = true;
        progress_ = 1.0f;
        auto handlers = std::move(handlers_);
        handlers_.clear();
        for (auto& h : handlers)
            if (h) h(*this);
    }

  private:
    bool done_ = false;
    bool allowActivation_ = true;
    float progress_ = 0.0f;
    int priority_ = 0;
    std::vector<Handler> handlers_;
};

}  // namespace engine
