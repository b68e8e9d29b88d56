#pragma once
// AsyncOperation: the awaitable result of an engine operation that finishes over several frames
// (scene loads, asset loads, ...). Producers derive from it to add their result (an asset, ...).
//
// Contract (main thread only): always held by std::shared_ptr (make it with std::make_shared),
// so a routine can wait on it. The producer calls SetProgress() and finally Complete() once;
// Complete() sets isDone, progress 1, and calls the completion handlers in order. A handler
// added after completion runs at once. A handler may be tied to an owner (a component or game
// object): it is skipped once the owner is destroyed. Handlers not yet called can be removed,
// also by an earlier handler of the same completion. Routines waiting on the operation resume
// in the routine step of the frame in which it completed (or the next one, if it completed
// after that step).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
  public:
    using Handler = std::function<void(AsyncOperation&)>;
    // Names a handler for RemoveCompletedHandler; 0 for one that ran at once.
    using HandlerId = std::uint64_t;
    virtual ~AsyncOperation() = default;

    bool isDone() const { return done_; }
    float progress() const { return progress_; }
    // Whether a finished load may take effect; producers that honour it (scene loads) hold at
    // progress 0.9 until it is true. True at start.
    bool allowSceneActivation() const { return allowActivation_; }
    void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
    int priority() const { return priority_; }
    void SetPriority(int p) { priority_ = p; }

    HandlerId OnCompleted(Handler handler) { return Add(nullptr, false, std::move(handler)); }
    // The same, skipped once owner is destroyed (a destroyed or null owner: never called).
    HandlerId OnCompleted(const Object* owner, Handler handler) {
        if (!IsAlive(owner)) return 0;
        return Add(owner->control(), true, std::move(handler));
    }
    // Removes a handler not yet called; false when there is none with that id.
    bool RemoveCompletedHandler(HandlerId id) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->id != id) continue;
            handlers_.erase(it);
            return true;
        }
        return false;
    }

    // Producer side.
    void SetProgress(float p) {
        if (!done_) progress_ = p;
    }
    void Complete() {
        if (done_) return;
        done_ = true;
        progress_ = 1.0f;
        // One at a time from the front, so a handler can still remove the ones after it.
        // Keeps the operation alive while its handlers run (one may drop the last handle).
        auto keep = weak_from_this().lock();
        while (!handlers_.empty()) {
            Entry e = std::move(handlers_.front());
            handlers_.erase(handlers_.begin());
            if (e.owned && !(e.owner && e.owner->alive)) continue;
            if (e.fn) e.fn(*this);
        }
    }

  private:
    struct Entry {
        HandlerId id;
        std::shared_ptr<detail::ObjectControl> owner;
        bool owned;
        Handler fn;
    };
    HandlerId Add(std::shared_ptr<detail::ObjectControl> owner, bool owned, Handler handler) {
        if (done_) {
            if (handler && (!owned || owner->alive)) handler(*this);
            return 0;
        }
        handlers_.push_back({nextHandler_, std::move(owner), owned, std::move(handler)});
        return nextHandler_++;
    }
    bool done_ = false;
    bool allowActivation_ = true;
    float progress_ = 0.0f;
    int priority_ = 0;
    std::vector<Entry> handlers_;
    HandlerId nextHandler_ = 1;
};

}  // namespace engine
