#pragma once
// Host callbacks that call Lua functions back, and the invocation lists of callback members.
//
// Contract:
//  1. Callback<Tag, R(A...)> is one callback type per Tag: two types of the same signature are
//     distinct (an adapter's class test is an identity test). Its target is either a native
//     function or a CallbackClosure {l: the main Lua state, ld: the FunctionRef}.
//  2. A callback may be raised on any thread. Off the state's main thread the invocation logs
//     "Can't call lua function in bg thread" and returns the result kind's default without
//     touching the state. On the main thread it runs the function under lua_pcall with the
//     runtime's error handler (a script error is one error log line) and always sets the stack
//     back to the height it found, also when a host failure leaves it.
//  3. Results are read without raising: a result of the wrong kind logs one error line and
//     gives the default (a raising read would run outside any protected call). Vectors, colours,
//     quaternions and objects of the wrong kind are host failures, as their checks say.
//  4. One FunctionRef caches at most one callback, of whatever type it was made for.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/log/log.h"
#include "engine/lua/values.h"

namespace engine::lua {

class CallbackBase {
  public:
    virtual ~CallbackBase() = default;
    virtual const ClassInfo& classInfo() const = 0;
};

struct CallbackClosure {
    lua_State* l = nullptr;
    std::shared_ptr<FunctionRef> ld;
};

template <class R>
R DefaultOf() {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (requires { LuaValue<R>::Zero(); }) {
        return LuaValue<R>::Zero();
    } else {
        return R{};
    }
}

namespace detail {
struct StackReset {
    lua_State* L;
    int top;
    ~StackReset() { lua_settop(L, top); }
};

template <class R>
R ReadResult(lua_State* L, int idx) {
    R out = DefaultOf<R>();
    if (LuaValue<R>::Read(L, idx, out)) return out;
    if constexpr (requires { LuaValue<R>::kHostChecked; }) {
        return LuaValue<R>::Check(L, idx);  // raises the kind's host failure
    } else {
        engine::Log::Errorf("[Lua] callback result: expected {}, got {}", ClassOf<R>().shortName,
                            luaL_typename(L, idx));
        return DefaultOf<R>();
    }
}

// Pushes one callback argument. Text goes to Lua up to its first NUL, as callbacks hand text over
// (member results keep every byte).
template <class A>
void PushArg(lua_State* L, const A& a) {
    using V = std::decay_t<A>;
    if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
        std::string_view t(a);
        lua_pushlstring(L, t.data(), std::min(t.size(), t.find('\0')));
    } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
        if (a) {
            PushArg(L, *a);
        } else {
            lua_pushnil(L);
        }
    } else {
        LuaValue<V>::Push(L, a);
    }
}

[[noreturn]] void ThrowClosed();
void LogBackgroundCall();
}  // namespace detail

// The invocation body of every callback made from a Lua function.
template <class R, class... A>
R InvokeLua(const CallbackClosure& c, const A&... args) {
    const std::shared_ptr<StateHandle>& st = c.ld->state();
    if (st->closed.load()) detail::ThrowClosed();
    if (!st->OnMainThread()) {
        detail::LogBackgroundCall();
        return DefaultOf<R>();
    }
    lua_State* L = c.l;
    int h = st->owner->PushErrorHandler(L);
    detail::StackReset reset{L, h - 1};
    // The function goes to h + 1 before its arguments (nothing to move below them later).
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, c.ld->ref()) != LUA_TFUNCTION)
        throw HostError("Call invalid function.");
    (detail::PushArg(L, args), ...);
    bool ok = LuaState::ProtectedCall(L, static_cast<int>(sizeof...(A)), h);
    if constexpr (std::is_void_v<R>) {
        (void)ok;
    } else {
        if (!ok) return DefaultOf<R>();
        return detail::ReadResult<R>(L, h + 1);
    }
}

template <class Tag, class Sig>
class Callback;

template <class Tag, class R, class... A>
class Callback<Tag, R(A...)> : public CallbackBase {
  public:
    using Result = R;
    using Function = std::function<R(A...)>;

    explicit Callback(Function fn) : fn_(std::move(fn)) {}
    explicit Callback(CallbackClosure closure) : closure_(std::move(closure)) {}

    // Raises the callback (any thread; see the contract).
    R operator()(A... args) const {
        if (closure_.ld) return InvokeLua<R, A...>(closure_, args...);
        if (fn_) return fn_(args...);
        return DefaultOf<R>();
    }
    const CallbackClosure& closure() const { return closure_; }
    const ClassInfo& classInfo() const override { return ClassOf<Callback>(); }

  private:
    Function fn_;
    CallbackClosure closure_;
};

// The base library's parameterless action (Tovel.CreateAction makes one from a Lua function).
using Action = Callback<struct ActionTag, void()>;

// The callback of the Lua function at idx for callback type CB: the FunctionRef's cached one
// (which must be exactly of type CB, else an invalid cast), or a new one bound to the main Lua
// state and cached. A value that is not a function raises the standard Lua argument error.
template <class CB>
std::shared_ptr<CB> CachedCallback(lua_State* L, int idx) {
    LuaState& s = detail::StateOf(L);
    std::shared_ptr<FunctionRef> fr = s.FunctionRefAt(L, idx);
    if (std::shared_ptr<CallbackBase> cached = fr->cached()) {
        if (&cached->classInfo() != &ClassOf<CB>()) throw InvalidCast();
        return std::static_pointer_cast<CB>(cached);
    }
    if (!s.handle()->OnMainThread()) throw HostError("the Lua state is used off its main thread");
    auto cb = std::make_shared<CB>(CallbackClosure{LuaState::MainOf(L), std::move(fr)});
    cb->closure().ld->SetCached(cb);
    return cb;
}

// The invocation list of a callback-typed field or property. Raising calls a snapshot, so
// callbacks may change the list; a host failure of one callback is logged and the rest run.
template <class CB>
class Delegate {
  public:
    Delegate() = default;
    Delegate(std::shared_ptr<CB> cb) { Set(std::move(cb)); }  // NOLINT(google-explicit-constructor)

    void Set(std::shared_ptr<CB> cb) {
        list_.clear();
        if (cb) list_.push_back(std::move(cb));
    }
    void Add(std::shared_ptr<CB> cb) {
        if (cb) list_.push_back(std::move(cb));
    }
    // Removes the last identical callback; nothing when it is not in the list.
    void Remove(const std::shared_ptr<CB>& cb) {
        auto it = std::find(list_.rbegin(), list_.rend(), cb);
        if (it != list_.rend()) list_.erase(std::next(it).base());
    }
    // Member operation code: 0 replace, 1 add, 2 remove.
    void Apply(int op, std::shared_ptr<CB> cb) {
        if (op == 1) {
            Add(std::move(cb));
        } else if (op == 2) {
            Remove(cb);
        } else {
            Set(std::move(cb));
        }
    }
    void Clear() { list_.clear(); }
    bool empty() const { return list_.empty(); }
    std::size_t size() const { return list_.size(); }
    const std::vector<std::shared_ptr<CB>>& list() const { return list_; }
    explicit operator bool() const { return !list_.empty(); }

    // Raises every callback in order; the result is the last callback's (or the default).
    template <class... A>
    auto operator()(A&&... args) const {
        using R = typename CB::Result;
        auto snapshot = list_;
        if constexpr (std::is_void_v<R>) {
            for (const auto& cb : snapshot) Guarded([&] { (*cb)(args...); });
        } else {
            R r = DefaultOf<R>();
            for (const auto& cb : snapshot) Guarded([&] { r = (*cb)(args...); });
            return r;
        }
    }

  private:
    template <class F>
    static void Guarded(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            engine::Log::Errorf("[Lua] callback failed: {}", FullText(e));
        }
    }
    std::vector<std::shared_ptr<CB>> list_;
};

template <class CB>
struct IsDelegate : std::false_type {};
template <class CB>
struct IsDelegate<Delegate<CB>> : std::true_type {};

// The callback adapter of a callback type (defined by the script delegate adapters).
template <class CB>
struct CallbackAdapter;

template <class CB>
struct LuaValue<std::shared_ptr<CB>, std::enable_if_t<std::is_base_of_v<CallbackBase, CB>>> {
    static void Push(lua_State* L, const std::shared_ptr<CB>& v) { PushShared(L, v); }
    // As a method or constructor parameter: the adapter's callback, its operation ignored.
    static std::shared_ptr<CB> Check(lua_State* L, int i) {
        std::shared_ptr<CB> ua;
        CallbackAdapter<CB>::Check(L, i, ua);
        return ua;
    }
    static bool Test(lua_State* L, int i) {
        return lua_isnil(L, i) || lua_isfunction(L, i) || TestObject(L, i, &ClassOf<CB>());
    }
    static bool Read(lua_State* L, int i, std::shared_ptr<CB>& out) {
        if (lua_isnoneornil(L, i)) return (out = nullptr), true;
        void* p = ToObject(L, i, &ClassOf<CB>());
        if (p == nullptr) return false;
        out = std::shared_ptr<CB>(ToBox(L, i)->keep, static_cast<CB*>(p));
        return true;
    }
};

}  // namespace engine::lua
