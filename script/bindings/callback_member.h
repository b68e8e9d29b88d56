#pragma once
// Callback members that the host declares as std::function, seen by the scripts as write-only
// callback properties with the three member operations (replace, add, remove).
//
// The script's callbacks live in an invocation list (engine::lua::Delegate) that the host's
// std::function calls through a DelegateFunction; a later operation finds that list again through
// std::function::target, so "+=" and "-=" work on what the scripts set before. A function the
// host set itself is kept as the first callback of the list when a script adds or removes one.
// An empty list leaves the member empty, so the host's "only when set" tests keep working.
// The setters are member functions like the others; the class builder declares them
// (Class::Callback), so they are part of the class before it is finished and subclasses
// registered later inherit them. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/lua/callback.h"
#include "engine/lua/errors.h"
#include "engine/lua/registry.h"
#include "engine/lua/values.h"
#include "script/adapters/delegation.h"

namespace QM::Lua {

// The callback type, tagged by Tag, whose signature is a std::function member's.
template <class Tag, class F>
struct CallbackFor;
template <class Tag, class R, class... A>
struct CallbackFor<Tag, std::function<R(A...)>> {
    using type = engine::lua::Callback<Tag, R(A...)>;
};
template <class Tag, class F>
using CallbackOf = typename CallbackFor<Tag, F>::type;

template <class CB>
struct DelegateFunction {
    std::shared_ptr<engine::lua::Delegate<CB>> list;
    template <class... A>
    auto operator()(A&&... args) const {
        return (*list)(std::forward<A>(args)...);
    }
};

// Applies a member operation to a std::function member; `convert` turns a list into a value of
// the member's type (the identity for members whose signature is the callback's).
template <class CB, class F, class Convert>
void ApplyToFunction(std::function<F>& fn, int op, std::shared_ptr<CB> cb, Convert&& convert,
                     std::shared_ptr<engine::lua::Delegate<CB>> list) {
    if (!list) {
        list = std::make_shared<engine::lua::Delegate<CB>>();
        if (fn && op != 0) list->Add(std::make_shared<CB>(typename CB::Function(fn)));
    }
    list->Apply(op, std::move(cb));
    if (list->empty()) {
        fn = nullptr;
    } else {
        fn = convert(std::move(list));
    }
}

// The list a member currently calls, or null when it calls none of ours.
template <class CB, class F>
std::shared_ptr<engine::lua::Delegate<CB>> ListOf(const std::function<F>& fn) {
    const auto* d = fn.template target<DelegateFunction<CB>>();
    return d != nullptr ? d->list : nullptr;
}

namespace detail {
// Runs a setter body; a host failure is raised as the member's failure after the handler.
template <class Body>
int CallbackSetter(lua_State* L, Body&& body) {
    try {
        body();
        return 0;
    } catch (const std::exception&) {
        engine::lua::NoteHostFailure();
    }
    engine::lua::RaiseNotedFailure(L);
}

template <class CB, class F>
void ApplySame(std::function<F>& fn, int op, std::shared_ptr<CB> cb) {
    ApplyToFunction<CB>(
        fn, op, std::move(cb), [](auto list) { return DelegateFunction<CB>{std::move(list)}; },
        ListOf<CB>(fn));
}

template <auto P, class CB>
struct FieldCallback {
    using C = typename decltype([]<class Cl, class V>(V Cl::*) { return std::type_identity<Cl>{}; }(P))::type;
    static int Set(lua_State* L) {
        return CallbackSetter(L, [&] {
            C* self = engine::lua::CheckSelf<C>(L);
            std::shared_ptr<CB> cb;
            int op = LuaDelegation::checkDelegateCustom<CB>(L, 2, cb);
            ApplySame<CB>(self->*P, op, std::move(cb));
        });
    }
};

template <auto P, class CB>
struct StaticCallback {
    static int Set(lua_State* L) {
        return CallbackSetter(L, [&] {
            std::shared_ptr<CB> cb;
            int op = LuaDelegation::checkDelegateCustom<CB>(L, 2, cb);
            ApplySame<CB>(*P, op, std::move(cb));
        });
    }
};
}  // namespace detail

}  // namespace QM::Lua
