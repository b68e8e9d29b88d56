#pragma once
// Typed-event adapters: LuaEvent<A...> gives every interface event with the argument list A...
// (engine::UIEvent<A...>) the script members AddListener(f), RemoveListener(f) and Invoke(a...).
//
// reg registers the engine's event class of that argument list under "LuaEvent_<kind>" with the
// three members and no constructor; an event class derived from it registers it first and
// links to it (Class::TypedEvent), so the members reach the event objects through the parent
// link. reg is idempotent: the first registration in a state makes the table, later ones keep it.
// A listener is made once per Lua function and kept in the function's one cached-callback slot
// (the slot the callback adapters use too), so RemoveListener(f) finds what AddListener(f)
// added, and a function already cached as another callback type is refused (invalid cast).
// The listener calls back on the main state under the runtime's protected call; a script error
// is logged and the event's next listener still runs. Event data handed by reference
// (PointerEventData&) reaches Lua as the object itself. Main thread only.

#include <string>
#include <type_traits>

#include "engine/device/video_player.h"
#include "engine/lua/callback.h"
#include "engine/lua/registry.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_event.h"

namespace QM::Lua {

// The Lua name of the adapter of one argument list.
template <class... A>
struct LuaEventName;
template <>
struct LuaEventName<bool> {
    static constexpr const char* kName = "LuaEvent_bool";
};
template <>
struct LuaEventName<float> {
    static constexpr const char* kName = "LuaEvent_float";
};
template <>
struct LuaEventName<int> {
    static constexpr const char* kName = "LuaEvent_int";
};
template <>
struct LuaEventName<std::u16string> {
    static constexpr const char* kName = "LuaEvent_string";
};
template <>
struct LuaEventName<engine::Vector2> {
    static constexpr const char* kName = "LuaEvent_Vector2";
};
template <>
struct LuaEventName<engine::Vector3> {
    static constexpr const char* kName = "LuaEvent_Vector3";
};
template <>
struct LuaEventName<engine::BaseEventData&> {
    static constexpr const char* kName = "LuaEvent_EventData";
};
template <>
struct LuaEventName<engine::PointerEventData&> {
    static constexpr const char* kName = "LuaEvent_PointerData";
};
template <>
struct LuaEventName<engine::MediaPlayer*, engine::MediaPlayer::EventType, engine::MediaPlayer::ErrorCode> {
    static constexpr const char* kName = "LuaEvent_MediaPlayerEvent";
};

namespace detail {
// How one event argument travels: by value, or (event data held by reference) as a pointer.
template <class A>
struct EventArg {
    using Lua = std::remove_cvref_t<A>;
    static Lua To(const Lua& a) { return a; }
    static Lua Read(lua_State* L, int i) { return engine::lua::LuaValue<Lua>::Check(L, i); }
    static A From(Lua& v) { return v; }
};
template <class A>
requires std::is_lvalue_reference_v<A> && std::is_class_v<std::remove_reference_t<A>>
struct EventArg<A> {
    using Object = std::remove_cvref_t<A>;
    using Lua = Object*;
    static Lua To(A a) { return &a; }
    static Lua Read(lua_State* L, int i) {
        Object* p = engine::lua::LuaValue<Object*>::Check(L, i);
        if (p == nullptr) throw engine::lua::HostError("arg " + std::to_string(i) + " is null");
        return p;
    }
    static A From(Lua v) { return *v; }
};
}  // namespace detail

template <class... A>
struct LuaEventListenerTag {};

template <class... A>
struct LuaEvent {
    using Event = engine::UIEvent<A...>;
    using Listener = engine::lua::Callback<LuaEventListenerTag<A...>, void(typename detail::EventArg<A>::Lua...)>;

    // A reopened table keeps its members: event classes registered earlier hold copies of them,
    // which must stay the adapter's own (new copies would read as members of those classes).
    static void reg(lua_State* L) {
        engine::lua::ClassInfo& cls = engine::lua::ClassOf<Event>();
        bool reopened = engine::lua::IsRegistered(L, &cls);
        engine::lua::ClassRegistration r(L, LuaEventName<A...>::kName, cls);
        if (!reopened) {
            r.AddStatusMethod("AddListener", &AddListener);
            r.AddStatusMethod("RemoveListener", &RemoveListener);
            r.AddStatusMethod("Invoke", &Invoke);
        }
        r.Finish(nullptr, nullptr);
        if (!reopened) {
            using K = engine::lua::MemberDecl::Kind;
            engine::lua::ClassDecl decl;
            decl.luaName = LuaEventName<A...>::kName;
            decl.cls = &cls;
            decl.members = {{"AddListener", K::Method, &AddListener},
                            {"RemoveListener", K::Method, &RemoveListener},
                            {"Invoke", K::Method, &Invoke}};
            engine::lua::NoteDecl(decl);
        }
    }

    // The listener of the Lua function at p (made on first use).
    static std::shared_ptr<Listener> checkType(lua_State* L, int p) {
        luaL_checktype(L, p, LUA_TFUNCTION);
        return engine::lua::CachedCallback<Listener>(L, p);
    }

    static int AddListener(lua_State* L) {
        return Guarded(L, [&] {
            Event* e = engine::lua::CheckSelf<Event>(L);
            std::shared_ptr<Listener> l = checkType(L, 2);
            const void* key = l.get();
            e->AddListener(
                [l](A... a) {
                    try {
                        (*l)(detail::EventArg<A>::To(a)...);
                    } catch (const std::exception& ex) {
                        engine::Log::Errorf("[Lua] event listener failed: {}", engine::lua::FullText(ex));
                    }
                },
                key);
            lua_pushboolean(L, 1);
            return 1;
        });
    }
    static int RemoveListener(lua_State* L) {
        return Guarded(L, [&] {
            Event* e = engine::lua::CheckSelf<Event>(L);
            std::shared_ptr<Listener> l = checkType(L, 2);
            e->RemoveListenerByKey(l.get());
            lua_pushboolean(L, 1);
            return 1;
        });
    }
    static int Invoke(lua_State* L) {
        return Guarded(L, [&] {
            Event* e = engine::lua::CheckSelf<Event>(L);
            InvokeWith(L, e, std::index_sequence_for<A...>{});
            lua_pushboolean(L, 1);
            return 1;
        });
    }

  private:
    template <std::size_t... I>
    static void InvokeWith(lua_State* L, Event* e, std::index_sequence<I...>) {
        std::tuple<typename detail::EventArg<A>::Lua...> args{
            detail::EventArg<A>::Read(L, 2 + static_cast<int>(I))...};
        e->Invoke(detail::EventArg<A>::From(std::get<I>(args))...);
    }
    template <class F>
    static int Guarded(lua_State* L, F&& f) {
        std::string message;
        try {
            return f();
        } catch (const std::exception& ex) {
            message = engine::lua::FullText(ex);
        }
        return engine::lua::ReportFailure(L, message);
    }
};

}  // namespace QM::Lua
