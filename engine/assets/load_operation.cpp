#include "engine/assets/load_operation.h"

#include <algorithm>

namespace engine {
namespace {

struct State {
    std::vector<std::shared_ptr<LoadOperation>> pending;
    int framesToComplete = 1;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

void LoadOperation::MarkDone() {
    if (done_) return;
    done_ = true;
    if (completed) {
        auto cb = std::move(completed);
        completed = nullptr;
        cb(*this);
    }
}

void LoadOperations::Start(const std::shared_ptr<LoadOperation>& op) {
    op->framesLeft_ = std::max(1, S().framesToComplete);
    S().pending.push_back(op);
}

void LoadOperations::AdvanceFrame() {
    // Completions may start further operations: walk a snapshot, never the live list.
    auto now = S().pending;
    std::stable_sort(now.begin(), now.end(),
                     [](const auto& a, const auto& b) { return a->priority > b->priority; });
    std::vector<LoadOperation*> finished;
    for (auto& op : now)
        if (op->Advance() || op->isDone()) finished.push_back(op.get());
    auto& p = S().pending;
    p.erase(std::remove_if(p.begin(), p.end(),
                           [&](const auto& op) {
                               return std::find(finished.begin(), finished.end(), op.get()) != finished.end();
                           }),
            p.end());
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
    S().pending.clear();
    S().framesToComplete = 1;
}

}  // namespace engine
