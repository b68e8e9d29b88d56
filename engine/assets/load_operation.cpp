#include "engine/assets/load_operation.h"

#include <algorithm>
#include <vector>

#include "engine/loop/loop.h"
#include "engine/loop/time.h"

namespace engine {
namespace {

struct State {
    std::vector<std::shared_ptr<FrameLoad>> pending;
    int framesToComplete = 1;
    std::uint64_t steps = 0;
    bool hooked = false;
    bool resetHookAdded = false;
};

State& S() {
    static State s;
    return s;
}

void EnsureHooked() {
    auto& s = S();
    if (!s.resetHookAdded) {
        s.resetHookAdded = true;
        Loop::AddResetHook([] { LoadOperations::Reset(); });
    }
    if (!s.hooked) {
        s.hooked = true;
        Loop::AddHook(FramePhase::EarlyUpdate, [] { LoadOperations::AdvanceFrame(); });
    }
}

}  // namespace

void LoadOperations::Start(const std::shared_ptr<FrameLoad>& op) {
    EnsureHooked();
    op->framesLeft_ = std::max(1, S().framesToComplete);
    // A load started inside frame N (even by a hook that runs before the pump in the same phase)
    // first advances in frame N+1, whatever the hooks' order.
    op->startFrame_ = Loop::inFrame() ? Time::frameCount() : -1;
    S().pending.push_back(op);
}

void LoadOperations::AdvanceFrame() {
    ++S().steps;
    // Completions may start further loads: walk a snapshot, never the live list.
    auto now = S().pending;
    std::stable_sort(now.begin(), now.end(),
                     [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
    const int frame = Loop::inFrame() ? Time::frameCount() : -2;
    for (auto& op : now)
        if (!op->isDone() && op->startFrame_ != frame) op->Advance();
    auto& p = S().pending;
    p.erase(std::remove_if(p.begin(), p.end(), [](const auto& op) { return op->isDone(); }), p.end());
}

std::uint64_t LoadOperations::steps() {
    return S().steps;
}

std::size_t LoadOperations::PendingCount() {
    return S().pending.size();
}
void LoadOperations::SetFramesToComplete(int frames) {
    S().framesToComplete = std::max(1, frames);
}
int LoadOperations::FramesToComplete() {
    return S().framesToComplete;
}

void LoadOperations::Reset() {
    auto& s = S();
    s.pending.clear();
    s.framesToComplete = 1;
    s.hooked = false;  // Loop::Reset dropped the hook; the next load adds it again
}

}  // namespace engine
