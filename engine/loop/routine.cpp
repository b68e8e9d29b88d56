// The routine scheduler.

#include "engine/loop/routine.h"

#include <algorithm>
#include <vector>

#include "engine/core/world_internal.h"
#include "engine/log/log.h"
#include "engine/loop/scheduler_internal.h"
#include "engine/loop/time.h"

namespace engine {

namespace detail {

// State of one started routine. The scheduler's list owns it, while a RoutineHandle locks it only
// for the length of a call.
struct RoutineRoot {
    std::coroutine_handle<> top;  // owned: destroyed when the routine ends
    PromiseBase* topPromise = nullptr;
    // What the next Resume continues, as given to Park. Only top is ever destroyed.
    std::coroutine_handle<> waiting;
    WaitKind kind = WaitKind::None;
    double until = 0;
    int frameSet = 0;
    // Position in the sequence of all Park calls; Pass uses it to tell old waits from new ones.
    std::uint64_t serial = 0;
    std::shared_ptr<AsyncOperation> op;
    std::function<bool()> pred;
    Component* owner = nullptr;
    // Keeps the alive flag readable after the component is gone, when owner itself must not be
    // dereferenced.
    std::shared_ptr<ObjectControl> ownerControl;
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

}  // namespace detail

using detail::RoutineRoot;
using detail::WaitKind;

struct RoutineAccess {
    static RoutineHandle Make(const std::shared_ptr<RoutineRoot>& r) { return RoutineHandle(r); }
    static std::shared_ptr<RoutineRoot> Lock(const RoutineHandle& h) { return h.root_.lock(); }
};

namespace {

struct Scheduler {
    std::vector<std::shared_ptr<RoutineRoot>> roots;
    std::uint64_t serial = 0;
    // Above zero while a loop walks roots by index. Compact then removes nothing, so no entry
    // shifts under the loop.
    int passDepth = 0;
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

// Ends a routine for good and frees its coroutine. Must not be called while the coroutine is
// running, since destroying one that isn't suspended is undefined.
void Finish(RoutineRoot& r) {
    if (r.finished) return;
    // Set before anything else: destroying the coroutine runs its locals' destructors, and a stop
    // issued from there must find nothing left to do. It also keeps the owner's count from
    // dropping twice.
    r.finished = true;
    // The owner's memory is still there while its control block points at it.
    if (r.owner && r.ownerControl && r.ownerControl->object) --WorldAccess::RoutineCount(r.owner);
    if (r.top) {
        // An error is reported only when the routine ran to its end; one stopped at a wait isn't
        // done.
        if (r.top.done() && r.topPromise && r.topPromise->error) {
            try {
                std::rethrow_exception(r.topPromise->error);
            } catch (const std::exception& e) {
                Log::Errorf("[Engine] routine failed: {}", e.what());
            } catch (...) {
                Log::Error("[Engine] routine failed: unknown exception");
            }
        }
        auto top = std::exchange(r.top, {});
        r.waiting = {};
        r.op.reset();
        r.pred = nullptr;
        top.destroy();
    }
}

void Compact() {
    auto& s = S();
    if (s.passDepth == 0) std::erase_if(s.roots, [](const auto& r) { return r->finished; });
}

// Runs the routine up to its next wait or its end. The kind is cleared first because Park, called
// during the resume, sets the new one; clearing it afterwards would lose that wait.
void Resume(const std::shared_ptr<RoutineRoot>& r, std::coroutine_handle<> h) {
    r->kind = WaitKind::None;
    r->running = true;
    h.resume();
    r->running = false;
    if (r->stopped || !r->top || r->top.done()) Finish(*r);
}

void Stop(const std::shared_ptr<RoutineRoot>& r) {
    if (!r || r->finished) return;
    r->stopped = true;
    if (!r->running) Finish(*r);  // a running routine ends when it next suspends
}

void StopOwnedBy(Component* c);

RoutineHandle StartRoot(Routine routine, Component* owner) {
    g_stopRoutinesOf = &StopOwnedBy;  // from now on, deactivations and destroys end routines
    auto h = routine.Release();
    if (!h) return {};
    auto r = std::make_shared<RoutineRoot>();
    r->top = h;
    r->topPromise = &h.promise();
    h.promise().root = r.get();
    if (owner) {
        r->owner = owner;
        r->ownerControl = owner->control();
        ++WorldAccess::RoutineCount(owner);
    }
    // Listed before its first run, so a StopOwnedBy triggered from the routine's own opening code
    // finds it. That run happens at once, inside the start call, and the returned handle may
    // already be finished.
    S().roots.push_back(r);
    Resume(r, h);
    Compact();
    return RoutineAccess::Make(r);
}

void StopOwnedBy(Component* c) {
    if (WorldAccess::RoutineCount(c) == 0) return;  // most components own none: no scan
    auto& s = S();
    ++s.passDepth;
    // The size is read again each turn and the entry is copied, because ending a routine runs
    // destructors that may start others and reallocate the list.
    for (std::size_t i = 0; i < s.roots.size(); ++i) {
        auto r = s.roots[i];
        if (r->owner == c) Stop(r);
    }
    --s.passDepth;
    Compact();
}

bool Due(const RoutineRoot& r, int frame, double now, double real) {
    switch (r.kind) {
        case WaitKind::NextFrame:
            return frame > r.frameSet;
        case WaitKind::Seconds:
            return frame > r.frameSet && now >= r.until;
        case WaitKind::RealSeconds:
            return frame > r.frameSet && real >= r.until;
        case WaitKind::Async:
            return !r.op || r.op->isDone();
        case WaitKind::Until:
            return !r.pred || r.pred();
        default:
            return false;
    }
}

template <class Pred>
void Pass(Pred due) {
    auto& s = S();
    ++s.passDepth;
    // With the counter at 7 here, a routine started during the pass parks as 8 or higher and is
    // skipped when the loop reaches it. Otherwise a condition that is already true would resume it
    // in the same pass.
    std::uint64_t serialAtStart = s.serial;
    for (std::size_t i = 0; i < s.roots.size(); ++i) {
        auto r = s.roots[i];  // copy: resuming may start routines and grow the list
        if (r->finished || r->running || r->kind == WaitKind::None) continue;
        // Checked before due, so a dead owner's predicate is never called.
        if (r->owner && !r->ownerControl->alive) {
            Stop(r);
            continue;
        }
        if (r->serial > serialAtStart) continue;  // parked during this pass
        if (due(*r)) Resume(r, r->waiting);
    }
    --s.passDepth;
    Compact();
}

}  // namespace

namespace detail {

void Park(RoutineRoot* root, std::coroutine_handle<> resume, WaitKind kind, double seconds,
          std::shared_ptr<AsyncOperation> op, std::function<bool()> pred) {
    root->waiting = resume;
    root->kind = kind;
    root->frameSet = Time::frameCount();
    root->serial = ++S().serial;
    // Inside a fixed step this clock reads the step's time, so the wait counts from there.
    if (kind == WaitKind::Seconds) root->until = Time::timeAsDouble() + seconds;
    if (kind == WaitKind::RealSeconds) root->until = Time::realtimeSinceStartup() + seconds;
    root->op = std::move(op);
    root->pred = std::move(pred);
}

void ResumeFrameRoutines() {
    // Read once, so every routine in the pass is judged against the same instant.
    int frame = Time::frameCount();
    double now = Time::timeAsDouble();
    double real = Time::realtimeSinceStartup();
    Pass([&](const RoutineRoot& r) { return Due(r, frame, now, real); });
}

void ResumeEndOfFrameRoutines() {
    Pass([](const RoutineRoot& r) { return r.kind == WaitKind::EndOfFrame; });
}

void ClearRoutines() {
    auto& s = S();
    // Emptying the shared list first lets a pass that is under way run out of entries, and keeps
    // routines started by destructors below out of this loop.
    auto roots = std::move(s.roots);
    s.roots.clear();
    for (auto& r : roots) {
        r->stopped = true;
        // A running routine can't be destroyed here; the Resume call it is inside finishes it when
        // it suspends.
        if (!r->running) Finish(*r);
    }
}

}  // namespace detail

// False as soon as a stop is requested, even if the routine is still executing up to its next
// wait.
bool RoutineHandle::running() const {
    auto r = root_.lock();
    return r && !r->finished && !r->stopped;
}

// With no owner, no deactivation or destroy ends it: it lasts until it returns, throws, is stopped
// or ClearRoutines runs.
RoutineHandle StartGlobalRoutine(Routine routine) {
    return StartRoot(std::move(routine), nullptr);
}
void StopGlobalRoutine(const RoutineHandle& handle) {
    Stop(RoutineAccess::Lock(handle));
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!alive() || destroying_ || !gameObject_ || !gameObject_->activeInHierarchy()) {
        Log::Warningf("[Engine] routine not started: \"{}\" is inactive or destroyed",
                      gameObject_ ? gameObject_->name() : std::string());
        return {};
    }
    return StartRoot(std::move(routine), this);
}

void Component::StopRoutine(const RoutineHandle& handle) {
    auto r = RoutineAccess::Lock(handle);
    // A handle to another component's routine, or to a global one, is ignored.
    if (r && r->owner == this) Stop(r);
}

void Component::StopAllRoutines() {
    StopOwnedBy(this);
}

}  // namespace engine
