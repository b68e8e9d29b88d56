#pragma once
// Routines: C++20 coroutines that the frame loop steps, for work spread over frames.
//
//   engine::Routine Blink(Light* l) {
//       while (true) {
//           co_await engine::WaitForSeconds{0.5f};   // scaled game time
//           l->Toggle();
//       }
//   }
//   auto h = component->StartRoutine(Blink(light));   // first step runs inside this call
//   engine::ValueRoutine<bool> Check();                // co_return true; a caller awaits the value:
//   bool ok = co_await Check();                        // nested routine, awaited to its end
//
// Waits: NextFrame, WaitForSeconds (scaled), WaitForSecondsRealtime, EndOfFrame, WaitUntil,
// WaitWhile, an AsyncOperation (co_await *op or co_await op), a nested routine.
//
// Contract (main thread only):
//  1. The first step of a started routine runs inside StartRoutine; later steps run in the frame
//     loop: time and frame waits after Update, EndOfFrame after LateUpdate. A wait other than
//     WaitUntil/WaitWhile and a finished AsyncOperation always lasts at least until the next
//     frame's routine step (EndOfFrame: until the current frame's end).
//  2. A nested routine starts at once, in the caller's step; if it ends without waiting, the
//     caller goes on in the same step (no frame is lost, and no stack grows across a loop of them).
//  3. A routine ends when it returns, when stopped by handle or StopAllRoutines, when its owner
//     component is destroyed or its object deactivated. Stopping destroys the coroutine frame
//     (its locals are destroyed); a routine stopping itself ends at its next wait.
//  4. An exception leaving a nested routine rethrows in the caller at its co_await; one leaving the
//     top routine is logged ("[Engine] routine failed: ...") and ends it.
//  5. g++ 12: keep a co_await out of aggregate initialisers, ?: branches and braced lists; await into a
//     local first (`auto v = co_await X(); use(T{v});`).

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/loop/async_operation.h"

namespace engine {

class Component;

namespace detail {

struct RoutineRoot;

struct PromiseBase {
    RoutineRoot* root = nullptr;
    std::coroutine_handle<> continuation;
    bool inlineStart = false;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (p.inlineStart || !p.continuation) return std::noop_coroutine();
            return p.continuation;
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Async, Until };

// Parks the root routine on a wait; `resume` is the innermost suspended frame.
void Park(RoutineRoot* root, std::coroutine_handle<> resume, WaitKind kind, double seconds,
          std::shared_ptr<AsyncOperation> op, std::function<bool()> pred);

struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    std::shared_ptr<AsyncOperation> op;
    std::function<bool()> pred;

    explicit WaitAwaiter(WaitKind k, double s = 0, std::shared_ptr<AsyncOperation> o = nullptr,
                         std::function<bool()> p = nullptr)
        : kind(k), seconds(s), op(std::move(o)), pred(std::move(p)) {}

    bool await_ready() const {
        if (kind == WaitKind::Async) return !op || op->isDone();
        if (kind == WaitKind::Until) return !pred || pred();
        return false;
    }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Park(h.promise().root, h, kind, seconds, std::move(op), std::move(pred));
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

// A routine that finishes with a value of type T (void: no value).
template <class T>
class [[nodiscard]] ValueRoutine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct ValueHolder {
        std::optional<T> value;
        void return_value(T v) { value = std::move(v); }
    };
    struct VoidHolder {
        void return_void() {}
    };
    struct promise_type : detail::PromiseBase,
                          std::conditional_t<std::is_void_v<T>, VoidHolder, ValueHolder> {
        ValueRoutine get_return_object() { return ValueRoutine(Handle::from_promise(*this)); }
    };

    ValueRoutine(ValueRoutine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    ValueRoutine& operator=(ValueRoutine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~ValueRoutine() {
        if (h_) h_.destroy();
    }

    // Awaiting a routine runs it as a nested routine of the caller.
    bool await_ready() const noexcept { return !h_; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> caller) {
        auto& p = h_.promise();
        p.root = caller.promise().root;
        p.continuation = caller;
        p.inlineStart = true;
        h_.resume();
        if (h_.done()) return false;  // finished without waiting: the caller goes straight on
        p.inlineStart = false;
        return true;
    }
    T await_resume() {
        if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
        if constexpr (!std::is_void_v<T>) {
            if (!h_ || !h_.promise().value) throw std::logic_error("awaited a routine that gave no value");
            return std::move(*h_.promise().value);
        }
    }

    // Hands the coroutine frame to the scheduler (used by StartRoutine).
    Handle Release() { return std::exchange(h_, {}); }

  private:
    explicit ValueRoutine(Handle h) : h_(h) {}
    Handle h_;
};

using Routine = ValueRoutine<void>;

// Identifies a started routine; empty when it could not be started. Reads as not running once it
// ended for any reason.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    bool running() const;
    explicit operator bool() const { return running(); }

  private:
    friend struct RoutineAccess;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineRoot> r) : root_(std::move(r)) {}
    std::weak_ptr<detail::RoutineRoot> root_;
};

// A routine that belongs to no component (ends only by itself, by handle, or at engine reset).
RoutineHandle StartGlobalRoutine(Routine routine);
void StopGlobalRoutine(const RoutineHandle& handle);

// ---- waits ----

struct NextFrame {
    detail::WaitAwaiter operator co_await() const { return detail::WaitAwaiter(detail::WaitKind::NextFrame); }
};
struct WaitForSeconds {
    float seconds = 0;
    detail::WaitAwaiter operator co_await() const {
        return detail::WaitAwaiter(detail::WaitKind::Seconds, seconds);
    }
};
struct WaitForSecondsRealtime {
    float seconds = 0;
    detail::WaitAwaiter operator co_await() const {
        return detail::WaitAwaiter(detail::WaitKind::RealSeconds, seconds);
    }
};
struct EndOfFrame {
    detail::WaitAwaiter operator co_await() const {
        return detail::WaitAwaiter(detail::WaitKind::EndOfFrame);
    }
};
// Resumes in the first routine step in which the condition holds (at once if it holds now).
struct WaitUntil {
    std::function<bool()> condition;
    detail::WaitAwaiter operator co_await() const {
        return detail::WaitAwaiter(detail::WaitKind::Until, 0, nullptr, condition);
    }
};
struct WaitWhile {
    std::function<bool()> condition;
    detail::WaitAwaiter operator co_await() const {
        auto c = condition;
        return detail::WaitAwaiter(detail::WaitKind::Until, 0, nullptr, [c] { return !c || !c(); });
    }
};

inline detail::WaitAwaiter operator co_await(AsyncOperation& op) {
    return detail::WaitAwaiter(detail::WaitKind::Async, 0, op.shared_from_this());
}
inline detail::WaitAwaiter operator co_await(std::shared_ptr<AsyncOperation> op) {
    return detail::WaitAwaiter(detail::WaitKind::Async, 0, std::move(op));
}
template <class Op>
requires std::is_base_of_v<AsyncOperation, Op> &&(!std::is_same_v<Op, AsyncOperation>)detail::WaitAwaiter
operator co_await(std::shared_ptr<Op> op) {
    return detail::WaitAwaiter(detail::WaitKind::Async, 0, std::move(op));
}

}  // namespace engine
