#pragma once
// Calls out of a component: the rule every raising member follows, and its two tools.
//
// Contract (main thread only):
//  1. A call out to a listener, a script or a message may destroy anything, the caller
//     included, or call back into the caller (stop it, restart it, reset it).
//  2. Make every such call through CallOut and touch no member of your own after it reports
//     the caller gone: the object may already be freed.
//  3. Walk copies or guarded lists across a call out, never a live container; where the order
//     of the work allows, raise last.
//  4. A routine that what it calls may stop or restart takes a RunSerial ticket when it starts
//     and carries on after each call out only while the ticket is current.
//  5. Event lists (the toolkit's UIEvent, the world's Multicast) survive being freed by one of
//     their own listeners; the owner's members do not, hence CallOut. A callback field is
//     called through CallField, so a callback that replaces itself keeps its closure.

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/core/object.h"

namespace engine {

// Makes a call out of `self` and tells whether `self` lived through it.
template <class F>
[[nodiscard]] bool CallOut(const Object* self, F&& call) {
    const std::shared_ptr<detail::ObjectControl> ctl = self->control();
    std::forward<F>(call)();
    return ctl->alive;
}

// Tells one run of a restartable routine from the next: a run takes a ticket when it starts,
// a stop or restart calls Invalidate (or Begin for the newer run).
class RunSerial {
  public:
    using Ticket = std::uint64_t;
    Ticket Begin() { return ++serial_; }
    void Invalidate() { ++serial_; }
    bool Current(Ticket t) const { return t == serial_; }

  private:
    Ticket serial_ = 0;
};

// CallOut for one run: true when `self` lived through the call and the run's ticket is still
// current. The serial is read only once `self` is known to be alive.
template <class F>
[[nodiscard]] bool CallOut(const Object* self, const RunSerial& serial, RunSerial::Ticket ticket,
                           F&& call) {
    const std::shared_ptr<detail::ObjectControl> ctl = self->control();
    std::forward<F>(call)();
    return ctl->alive && serial.Current(ticket);
}

// Calls a callback field (a std::function a script sets) through copies of the callable and of
// the arguments: a callback that sets the field again while it runs (a script replacing its own
// handler), or that destroys the raiser and every member an argument could refer to, never
// frees what the running call reads. An empty field is not called. The raiser still checks its
// own liveness afterwards (CallOut).
template <class Fn, class... A>
void CallField(const Fn& field, A... args) {
    if (!field) return;
    const Fn running = field;
    running(args...);
}

}  // namespace engine
