#pragma once
// Raising a callback field of a component.
//
// A listener may destroy the component that raises (freeing the field and every member an
// argument could refer to) or replace the field while it runs. Notify calls through copies of
// the callable and the arguments, so the running call never reads what the listener freed. The
// raiser still checks its own liveness after the call (engine::CallOut).

namespace QM {

template <class F, class... A>
void Notify(const F& handler, A... args) {
    if (!handler) return;
    const F fn = handler;
    fn(args...);
}

}  // namespace QM
