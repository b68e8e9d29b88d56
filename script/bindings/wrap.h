#pragma once
// Class wrappers: declarative bindings of host classes, written as templates over member
// pointers so a binding can never drift from the host signature.
//
//   void Lua_QM_Foo::reg(lua_State* L) {
//       QM::Lua::Class<Foo>(L, "QM.Foo").Base<Bar>()
//           .Ctors<Ctor<>, Ctor<int, std::string>>()
//           .Method<&Foo::Play>("Play")
//           .Overloads<Fn<OVL(void(), Foo::Stop)>, Fn<OVL(void(float), Foo::Stop)>>("Stop")
//           .Method<&Foo::Find, Out<1>>("Find")          // out parameter at C++ index 1
//           .Method<&Foo::Create>("Create")              // a static function: static member
//           .Property<&Foo::speed>("speed")              // field: getter and setter
//           .Property<&Foo::GetSize, &Foo::SetSize>("size")
//           .ReadOnly<&Foo::count>("count")
//           .Property<&Foo::onFinish>("OnFinish")        // Delegate<CB> field: write-only, op 0/1/2
//           .Finish();
//   }
//
// Every member function is compiled once, in the form scripts call: the result and out/ref
// values, or its failure (a host error's full text, "No matched override function to call")
// raised as a Lua error after every handler has been left. The status-first contract (true +
// values, or false + message) is the registry's generic trampoline over the same function
// (PushStatusMethod); Lua errors raised by the number/boolean checks stay Lua errors there. Registration only builds tables: keep each class's block in a small
// translation unit. Main thread only.

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/lua/callback.h"
#include "engine/lua/errors.h"
#include "engine/lua/registry.h"
#include "engine/lua/values.h"
#include "script/adapters/delegation.h"
#include "script/adapters/lua_event.h"
#include "script/bindings/callback_member.h"

// Picks one overload of a member or function: OVL(void(float), Foo::Stop).
#define OVL(Sig, ...) ::QM::Lua::detail::PickOverload<Sig>(&__VA_ARGS__)

namespace QM::Lua {

using engine::lua::LuaValue;

// --- options of one overload ---
template <std::size_t... I>
struct Out {};         // C++ parameter indexes that are out parameters (take a placeholder, not read)
struct ParamArray {};  // the last parameter (a std::vector<T>) takes every value to the top

template <auto F, class... Opts>
struct Fn {};
template <class... Args>
struct Ctor {};

namespace detail {

template <class Sig, class C>
constexpr auto PickOverload(Sig C::*p) {
    return p;
}
template <class Sig>
constexpr auto PickOverload(Sig* p) {
    return p;
}

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Result = R;
    using Class = void;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...)> {
    using Result = R;
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr bool kMember = true;
};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (C::*)(A...)> {};

template <std::size_t I, class O>
struct OutHas : std::false_type {};
template <std::size_t I, std::size_t... J>
struct OutHas<I, Out<J...>> : std::bool_constant<((I == J) || ...)> {};
template <std::size_t I, class... Opts>
constexpr bool IsOut() {
    return (OutHas<I, Opts>::value || ...);
}

template <class... Opts>
constexpr bool HasParamArray() {
    return (std::is_same_v<Opts, ParamArray> || ...);
}

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// Storage for one parameter while the call is made.
template <class P>
using Storage = std::conditional_t<std::is_same_v<std::remove_cvref_t<P>, const char*> ||
                                       std::is_same_v<std::remove_cvref_t<P>, std::string_view>,
                                   std::string, std::remove_cvref_t<P>>;

template <class P, class S>
decltype(auto) Pass(S& s) {
    if constexpr (std::is_same_v<std::remove_cvref_t<P>, const char*>) {
        return s.c_str();
    } else if constexpr (std::is_same_v<std::remove_cvref_t<P>, std::string_view>) {
        return std::string_view(s);
    } else if constexpr (std::is_rvalue_reference_v<P>) {
        return std::move(s);
    } else if constexpr (std::is_lvalue_reference_v<P>) {
        return static_cast<P>(s);
    } else {
        return static_cast<S&>(s);
    }
}

// A non-const lvalue reference parameter is a ref parameter (its final value is returned).
template <class P>
constexpr bool kIsRef = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

template <class R>
void PushResult(lua_State* L, R&& r) {
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<V> && !std::is_copy_constructible_v<V>) {
        engine::lua::PushPointer(L, &r);
    } else {
        LuaValue<V>::Push(L, r);
    }
}

// PushResult for what a member of `self` returns: a pointer (or a non-copyable reference) into
// an engine object is tied to that object's lifetime (values.h, PushPointerOwnedBy).
template <class R, class Self>
void PushResultOf(lua_State* L, R&& r, [[maybe_unused]] Self self) {
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<Self>) {
        using Owner = std::remove_cv_t<std::remove_pointer_t<Self>>;
        if constexpr (std::is_base_of_v<engine::Object, Owner>) {
            if constexpr (std::is_pointer_v<V> && std::is_class_v<std::remove_pointer_t<V>>) {
                engine::lua::PushPointerOwnedBy(L, r, self);
                return;
            } else if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<V> &&
                                 !std::is_copy_constructible_v<V>) {
                engine::lua::PushPointerOwnedBy(L, &r, self);
                return;
            }
        }
    }
    PushResult<R>(L, std::forward<R>(r));
}

// A value through which scripts are called back: a callback operation (Delegate) or a listener
// list, held by value, pointer or shared pointer.
template <class V>
struct EventValueOf {
    using type = std::remove_cvref_t<V>;
};
template <class V>
struct EventValueOf<V*> : EventValueOf<V> {};
template <class V>
struct EventValueOf<std::shared_ptr<V>> : EventValueOf<V> {};
template <class V>
constexpr bool kIsEventValue = [] {
    using U = typename EventValueOf<std::remove_cvref_t<V>>::type;
    if constexpr (engine::lua::IsDelegate<U>::value) {
        return true;
    } else {
        return requires(U& u) {
            u.GetListenerCount();
            u.RemoveAllListeners();
        };
    }
}();

enum class Mode { Instance, Static, Ctor, Extension };

// Every member function is compiled once, in the form scripts call; the registry's generic
// trampoline gives its status-first answer (engine/lua/registry.h). PushOk/kOk mark where the
// status would go.
inline void PushOk(lua_State*) {}
constexpr int kOk = 0;
[[noreturn]] inline void Fail(lua_State* L, std::string_view message) {
    engine::lua::RaiseFailure(L, message);
}
template <class C>
constexpr bool kValueClass = std::is_copy_constructible_v<C> && !std::is_polymorphic_v<C>;

inline bool RuntimeValueClass(const engine::lua::ClassInfo& c) {
    return c.isValueType;
}

// The values of one call while it is made: an aggregate of one leaf per parameter, filled in
// parameter order by a braced list (no tuple machinery to instantiate per signature).
template <std::size_t I, class S>
struct ArgLeaf {
    S v;
};
template <class Seq, class... S>
struct ArgPack;
template <std::size_t... I, class... S>
struct ArgPack<std::index_sequence<I...>, S...> : ArgLeaf<I, S>... {};
template <std::size_t I, class S>
S& ArgAt(ArgLeaf<I, S>& leaf) {
    return leaf.v;
}

// Calls one overload: reads values, calls, pushes the results. May throw. Shared by every member
// of the same signature, options and mode: the function is an argument, not part of the type.
template <Mode M, class Fn, class... Opts>
struct CallBody {
    using Tr = FnTraits<Fn>;
    using AllArgs = typename Tr::Args;
    using R = typename Tr::Result;
    // A non-member function among instance overloads takes the object as its first parameter.
    static constexpr bool kExt = M == Mode::Extension || (M == Mode::Instance && !Tr::kMember);
    static constexpr std::size_t kSkip = kExt ? 1 : 0;  // an extension's object parameter
    static constexpr std::size_t kParams = std::tuple_size_v<AllArgs> - kSkip;
    static constexpr int kFirst = M == Mode::Static ? 1 : 2;
    static constexpr int kValues = static_cast<int>(kParams) + (M == Mode::Static ? 0 : 1);
    static constexpr bool kArray = HasParamArray<Opts...>();
    using Seq = std::make_index_sequence<kParams>;

    template <std::size_t I>
    using Param = std::tuple_element_t<I + kSkip, AllArgs>;

    static bool CountMatches(int n) { return kArray ? n >= kValues - 1 : n == kValues; }

    template <std::size_t... I>
    static bool TestAll([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
        return (TestOne<I>(L) && ...);
    }
    template <std::size_t I>
    static bool TestOne(lua_State* L) {
        if constexpr (IsOut<I, Opts...>()) {
            return true;
        } else if constexpr (kArray && I + 1 == kParams) {
            using E = typename std::remove_cvref_t<Param<I>>::value_type;
            for (int i = kFirst + static_cast<int>(I); i <= lua_gettop(L); ++i)
                if (!LuaValue<Storage<E>>::Test(L, i)) return false;
            return true;
        } else {
            return LuaValue<Storage<Param<I>>>::Test(L, kFirst + static_cast<int>(I));
        }
    }
    static bool Test(lua_State* L) { return TestAll(L, Seq{}); }

    template <std::size_t I>
    static Storage<Param<I>> Read(lua_State* L) {
        using S = Storage<Param<I>>;
        constexpr int pos = kFirst + static_cast<int>(I);
        if constexpr (IsOut<I, Opts...>()) {
            return S{};
        } else if constexpr (kArray && I + 1 == kParams) {
            S all;
            for (int i = pos; i <= lua_gettop(L); ++i)
                all.push_back(LuaValue<typename S::value_type>::Check(L, i));
            return all;
        } else {
            return LuaValue<S>::Check(L, pos);
        }
    }

    template <std::size_t... I>
    static constexpr bool HasOuts(std::index_sequence<I...>) {
        return ((IsOut<I, Opts...>() || kIsRef<Param<I>>) || ... || false);
    }
    static constexpr bool kHasOuts = HasOuts(Seq{});

    template <class Pack, std::size_t... I>
    static int PushOuts([[maybe_unused]] lua_State* L, [[maybe_unused]] Pack& args, std::index_sequence<I...>) {
        int n = 0;
        (
            [&] {
                if constexpr (IsOut<I, Opts...>() || kIsRef<Param<I>>) {
                    LuaValue<Storage<Param<I>>>::Push(L, ArgAt<I>(args));
                    ++n;
                }
            }(),
            ...);
        return n;
    }

    // Pushes the result and out/ref values; returns their count.
    static int Call(lua_State* L, Fn f) {
        if constexpr (M == Mode::Static || M == Mode::Ctor) {
            return CallWith(L, f, nullptr, Seq{});
        } else if constexpr (kExt) {
            using First = std::tuple_element_t<0, AllArgs>;
            using C = std::remove_cvref_t<std::remove_pointer_t<First>>;
            // A table-form value (vector, colour) has no box to point into: the extension works
            // on a copy read from the table, written back after one that returns nothing.
            if constexpr (engine::lua::TableValue<C>) return CallOnValue<C>(L, f);
            return CallWith(L, f, engine::lua::CheckSelf<C>(L), Seq{});
        } else {
            using C = typename Tr::Class;
            if constexpr (kValueClass<C>) {
                if (RuntimeValueClass(engine::lua::ClassOf<C>())) return CallOnValue<C>(L, f);
            }
            return CallWith(L, f, engine::lua::CheckSelf<C>(L), Seq{});
        }
    }

    // `self` the object (a pointer), or nullptr for statics and constructors.
    template <class Self, std::size_t... I>
    static int CallWith(lua_State* L, Fn f, Self self, std::index_sequence<I...>) {
        using Pack = ArgPack<Seq, Storage<Param<I>>...>;
        Pack args{{Read<I>(L)}...};
        int n = 0;
        if constexpr (std::is_void_v<R>) {
            Invoke(f, self, Pass<Param<I>>(ArgAt<I>(args))...);
        } else {
            PushResultOf<R>(L, Invoke(f, self, Pass<Param<I>>(ArgAt<I>(args))...), self);
            n = 1;
        }
        if constexpr (kHasOuts) n += PushOuts(L, args, Seq{});
        return n;
    }

    template <class Self, class... A>
    static R Invoke(Fn f, Self self, A&&... a) {
        if constexpr (M == Mode::Static || M == Mode::Ctor) {
            return f(std::forward<A>(a)...);
        } else if constexpr (kExt) {
            if constexpr (std::is_pointer_v<std::tuple_element_t<0, AllArgs>>) {
                return f(self, std::forward<A>(a)...);
            } else {
                return f(*self, std::forward<A>(a)...);
            }
        } else {
            return (self->*f)(std::forward<A>(a)...);
        }
    }

    // Value types: work on a copy; write it back after a method that returns nothing.
    template <class C>
    static int CallOnValue(lua_State* L, Fn f) {
        if (lua_isnoneornil(L, 1)) throw engine::lua::HostError("expect self, but get null");
        C copy = LuaValue<C>::Check(L, 1);
        int n = CallWith(L, f, &copy, Seq{});
        if constexpr (std::is_void_v<R>) LuaValue<C>::WriteBack(L, 1, copy);
        return n;
    }
};

// One overload of one member: its function over the shared body.
template <Mode M, class T, auto F, class... Opts>
struct Invoker : CallBody<M, decltype(F), Opts...> {
    using Body = CallBody<M, decltype(F), Opts...>;
    static int Call(lua_State* L) { return Body::Call(L, F); }
};

template <Mode M, class T, class Spec>
struct InvokerOf;
template <Mode M, class T, auto F, class... Opts>
struct InvokerOf<M, T, Fn<F, Opts...>> {
    using type = Invoker<M, T, F, Opts...>;
};

// Constructors: a ref class is made shared; a value type is pushed by value.
template <class T, class... Args>
struct CtorInvoker {
    static constexpr int kValues = static_cast<int>(sizeof...(Args)) + 1;
    static constexpr bool kArray = false;
    static bool CountMatches(int n) { return n == kValues; }
    template <std::size_t... I>
    static bool TestAll([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
        return (LuaValue<Storage<Args>>::Test(L, 2 + static_cast<int>(I)) && ...);
    }
    static bool Test(lua_State* L) { return TestAll(L, std::index_sequence_for<Args...>{}); }
    template <std::size_t... I>
    static int CallSeq([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
        ArgPack<std::index_sequence<I...>, Storage<Args>...> args{
            {LuaValue<Storage<Args>>::Check(L, 2 + static_cast<int>(I))}...};
        if constexpr (kValueClass<T> && std::is_constructible_v<T, Args...>) {
            if (RuntimeValueClass(engine::lua::ClassOf<T>())) {
                LuaValue<T>::Push(L, T(Pass<Args>(ArgAt<I>(args))...));
                return 1;
            }
        }
        if constexpr (std::is_constructible_v<T, Args...>) {
            engine::lua::PushShared(L, std::make_shared<T>(Pass<Args>(ArgAt<I>(args))...));
        } else {
            lua_pushnil(L);
        }
        return 1;
    }
    static int Call(lua_State* L) {
        return CallSeq(L, std::index_sequence_for<Args...>{});
    }
};

template <class T, class Spec>
struct CtorOf;
template <class T, class... Args>
struct CtorOf<T, Ctor<Args...>> {
    using type = CtorInvoker<T, Args...>;
};
// A static factory function as a constructor (engine objects, objects the host owns).
template <class T, auto F, class... Opts>
struct CtorOf<T, Fn<F, Opts...>> {
    using type = Invoker<Mode::Ctor, T, F, Opts...>;
};

template <class... Inv>
constexpr bool UniqueCount(int values) {
    return ((Inv::kValues == values ? 1 : 0) + ...) == 1 && !(Inv::kArray || ...);
}

// The status-first member function over a set of overloads.
template <bool IsCtor, class... Inv>
int Dispatch(lua_State* L) {
    if constexpr (sizeof...(Inv) == 1) {
        return (Inv::Call(L), ...);
    } else {
        int count = lua_gettop(L);
        bool done = false;
        int n = 0;
        (
            [&] {
                if (done || !Inv::CountMatches(count)) return;
                if (UniqueCount<Inv...>(Inv::kValues) || Inv::Test(L)) {
                    done = true;
                    n = Inv::Call(L);
                }
            }(),
            ...);
        if (!done) Fail(L, IsCtor ? "New object failed." : "No matched override function to call");
        return n;
    }
}

template <class T, bool IsCtor, class... Inv>
struct DispatchFn {
    static int Raw(lua_State* L) {
        if constexpr (sizeof...(Inv) == 1) {
            // One overload: its body behind the shared failure path, no dispatcher in between.
            try {
                return (Inv::Call(L), ...);
            } catch (const std::exception&) {
                engine::lua::NoteHostFailure();
            }
            engine::lua::RaiseNotedFailure(L);
        } else {
            return engine::lua::ProtectPlain(L, &Dispatch<IsCtor, Inv...>);
        }
    }
    // 1 when some overload's parameters fit the values on the stack (count and type test).
    static int Matches(lua_State* L) {
        int n = lua_gettop(L);
        return ((Inv::CountMatches(n) && Inv::Test(L)) || ...) ? 1 : 0;
    }
};

// Property accessors. Each accessor a class declares is one small function (its address is what
// the registry holds) calling a body shared by every accessor of the same class and value type,
// with the field or function as an argument: the bodies, their handler and their checks are
// compiled once per (class, value type), not once per member.

template <class D>
struct DelegateCbOf;
template <class CB>
struct DelegateCbOf<engine::lua::Delegate<CB>> {
    using type = CB;
};

// Reads the value at position 2 into `out` (a Delegate takes its callback operation).
template <class V>
void ReadPropertyValue(lua_State* L, V& out) {
    if constexpr (engine::lua::IsDelegate<V>::value) {
        using CB = typename DelegateCbOf<V>::type;
        std::shared_ptr<CB> cb;
        int op = engine::lua::CallbackAdapter<CB>::Check(L, 2, cb);
        out.Apply(op, std::move(cb));
    } else {
        out = LuaValue<V>::Check(L, 2);
    }
}

// How an accessor reaches its value: a field (V C::*), a getter/setter pair of member functions
// or of functions over the object, or a static variable / static functions (C = void).
enum class Via { Field, Member, Free, Static };

template <Via K, class C, class V, class G, class S>
struct AccessBody {
    // The object at position 1 (value types: a copy, written back after a write).
    static int Get(lua_State* L, G g) {
        try {
            if constexpr (K == Via::Static) {
                return Push(L, g, nullptr);
            } else {
                if constexpr (kValueClass<C>) {
                    if (RuntimeValueClass(engine::lua::ClassOf<C>())) {
                        if (lua_isnoneornil(L, 1)) throw engine::lua::HostError("expect self, but get null");
                        C copy = LuaValue<C>::Check(L, 1);
                        return Push(L, g, &copy);
                    }
                }
                return Push(L, g, engine::lua::CheckSelf<C>(L));
            }
        } catch (const std::exception&) {
            engine::lua::NoteHostFailure();
        }
        engine::lua::RaiseNotedFailure(L);
    }
    static int Set(lua_State* L, G g, S s) {
        try {
            if constexpr (K == Via::Static) {
                Assign(L, g, s, nullptr);
            } else {
                if constexpr (kValueClass<C>) {
                    if (RuntimeValueClass(engine::lua::ClassOf<C>())) {
                        if (lua_isnoneornil(L, 1)) throw engine::lua::HostError("expect self, but get null");
                        C copy = LuaValue<C>::Check(L, 1);
                        Assign(L, g, s, &copy);
                        LuaValue<C>::WriteBack(L, 1, copy);
                        return 0;
                    }
                }
                Assign(L, g, s, engine::lua::CheckSelf<C>(L));
            }
            return 0;
        } catch (const std::exception&) {
            engine::lua::NoteHostFailure();
        }
        engine::lua::RaiseNotedFailure(L);
    }

  private:
    // `self` is the object (C*), or nullptr for statics.
    template <class Self>
    static decltype(auto) Read(G g, Self self) {
        if constexpr (K == Via::Field) {
            return (self->*g);
        } else if constexpr (K == Via::Member) {
            return (self->*g)();
        } else if constexpr (K == Via::Free) {
            return g(self);
        } else if constexpr (std::is_function_v<std::remove_pointer_t<G>>) {
            return g();
        } else {
            return (*g);  // a static variable
        }
    }
    template <class Self>
    static int Push(lua_State* L, G g, Self self) {
        if constexpr (K == Via::Field || (K == Via::Static && !std::is_function_v<std::remove_pointer_t<G>>)) {
            PushResultOf<const V&>(L, Read(g, self), self);
        } else {
            PushResultOf<decltype(Read(g, self))>(L, Read(g, self), self);
        }
        return 1;
    }
    template <class Self>
    static void Write(S s, Self self, const V& v) {
        if constexpr (K == Via::Member) {
            (self->*s)(v);
        } else if constexpr (K == Via::Free) {
            s(self, v);
        } else {
            s(v);
        }
    }
    // Writes the value at position 2. A Delegate's callback operation is read first, then the
    // current list is read, changed and written whole, so its setter sees the new list.
    template <class Self>
    static void Assign(lua_State* L, G g, S s, Self self) {
        if constexpr (std::is_same_v<S, std::nullptr_t>) {
            ReadPropertyValue<V>(L, Read(g, self));  // a field or a static variable
        } else if constexpr (engine::lua::IsDelegate<V>::value) {
            static_assert(!std::is_same_v<G, std::nullptr_t>, "a callback property needs its getter");
            using CB = typename DelegateCbOf<V>::type;
            std::shared_ptr<CB> cb;
            int op = engine::lua::CallbackAdapter<CB>::Check(L, 2, cb);
            V current = Read(g, self);
            current.Apply(op, std::move(cb));
            Write(s, self, current);
        } else {
            Write(s, self, LuaValue<V>::Check(L, 2));
        }
    }
};

template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};

template <auto P>
struct FieldAccess {
    using Tr = MemberTraits<decltype(P)>;
    using C = typename Tr::Class;
    using V = std::remove_cv_t<typename Tr::Value>;
    using Body = AccessBody<Via::Field, C, V, decltype(P), std::nullptr_t>;
    static int Get(lua_State* L) { return Body::Get(L, P); }
    static int Set(lua_State* L) { return Body::Set(L, P, nullptr); }
};

template <auto P>
struct StaticAccess {
    using V = std::remove_cv_t<std::remove_pointer_t<decltype(P)>>;
    using Body = AccessBody<Via::Static, void, V, decltype(P), std::nullptr_t>;
    static int Get(lua_State* L) { return Body::Get(L, P); }
    static int Set(lua_State* L) { return Body::Set(L, P, nullptr); }
};

template <class F>
using FirstArg = std::remove_cvref_t<std::tuple_element_t<0, typename FnTraits<F>::Args>>;

// Getter/setter functions (members or static functions).
template <auto G, auto S>
struct AccessorPair {
    static constexpr bool kHasGet = !std::is_same_v<decltype(G), std::nullptr_t>;
    static constexpr bool kHasSet = !std::is_same_v<decltype(S), std::nullptr_t>;
    static constexpr bool kInstance = [] {
        if constexpr (kHasGet) {
            return FnTraits<decltype(G)>::kMember;
        } else {
            return FnTraits<decltype(S)>::kMember;
        }
    }();
    // The getter's and the setter's own classes (a getter may be a base class's member).
    template <bool Member, class F>
    struct OwnClassOf {
        using type = void;
    };
    template <class F>
    struct OwnClassOf<true, F> {
        using type = typename FnTraits<F>::Class;
    };
    template <class F>
    using OwnClass = typename OwnClassOf<kInstance && !std::is_same_v<F, std::nullptr_t>, F>::type;
    static auto ValueProbe() {
        if constexpr (kHasSet) {
            return std::type_identity<FirstArg<decltype(S)>>{};
        } else {
            return std::type_identity<std::remove_cvref_t<typename FnTraits<decltype(G)>::Result>>{};
        }
    }
    using V = typename decltype(ValueProbe())::type;
    static constexpr Via kVia = kInstance ? Via::Member : Via::Static;
    static int Get(lua_State* L) {
        if constexpr (kHasGet) {
            return AccessBody<kVia, OwnClass<decltype(G)>, V, decltype(G), decltype(S)>::Get(L, G);
        } else {
            return 0;
        }
    }
    static int Set(lua_State* L) {
        if constexpr (kHasSet) {
            return AccessBody<kVia, OwnClass<decltype(S)>, V, decltype(G), decltype(S)>::Set(L, G, S);
        } else {
            return 0;
        }
    }
};

// Instance accessors written as free functions over the object (V G(const C*), void S(C*, V)):
// a member computed from others, an element of an array, an event object held by value.
template <auto G, auto S>
struct FreeAccessor {
    using Self = std::remove_cvref_t<std::remove_pointer_t<FirstArg<decltype(G)>>>;
    using V = std::remove_cvref_t<typename FnTraits<decltype(G)>::Result>;
    static constexpr bool kHasSet = !std::is_same_v<decltype(S), std::nullptr_t>;
    static auto SetValueProbe() {
        if constexpr (kHasSet) {
            return std::type_identity<std::remove_cvref_t<std::tuple_element_t<1, typename FnTraits<decltype(S)>::Args>>>{};
        } else {
            return std::type_identity<V>{};
        }
    }
    using Body = AccessBody<Via::Free, Self, typename decltype(SetValueProbe())::type, decltype(G), decltype(S)>;
    static int Get(lua_State* L) { return Body::Get(L, G); }
    static int Set(lua_State* L) {
        if constexpr (kHasSet) {
            return Body::Set(L, G, S);
        } else {
            return 0;
        }
    }
};

}  // namespace detail

namespace detail {
// --- the host classes a member takes or gives (engine::lua::MemberDecl::uses) ---
template <class T, template <class...> class Tmpl>
struct IsSpecOf : std::false_type {};
template <template <class...> class Tmpl, class... A>
struct IsSpecOf<Tmpl<A...>, Tmpl> : std::true_type {};

// The class a value of type P reaches the scripts as: through pointers, references, shared and
// weak handles, optionals and list elements; none for numbers, enumerations, text, callbacks.
template <class P>
void AddUse(std::vector<const engine::lua::ClassInfo*>& out) {
    using V = std::remove_cvref_t<P>;
    if constexpr (std::is_pointer_v<V>) {
        if constexpr (std::is_class_v<std::remove_pointer_t<V>>) AddUse<std::remove_pointer_t<V>>(out);
    } else if constexpr (IsSpecOf<V, std::shared_ptr>::value) {
        if constexpr (!std::is_base_of_v<engine::lua::CallbackBase, typename V::element_type>)
            AddUse<typename V::element_type>(out);
    } else if constexpr (IsSpecOf<V, engine::Ref>::value) {
        AddUse<decltype(std::declval<const V&>().get())>(out);
    } else if constexpr (IsSpecOf<V, std::optional>::value || IsVector<V>::value) {
        AddUse<typename V::value_type>(out);
    } else if constexpr (IsSpecOf<V, std::map>::value || IsSpecOf<V, std::unordered_map>::value) {
        AddUse<typename V::key_type>(out);
        AddUse<typename V::mapped_type>(out);
    } else if constexpr (std::is_class_v<V> && !std::is_same_v<V, std::string> &&
                         !std::is_same_v<V, std::u16string> && !std::is_same_v<V, std::string_view> &&
                         !IsSpecOf<V, std::function>::value && !engine::lua::IsDelegate<V>::value &&
                         !engine::lua::HasOwnLuaForm<V>::value) {
        out.push_back(&engine::lua::ClassOf<V>());
    }
}
template <class Tuple>
struct TupleUses;
template <class... A>
struct TupleUses<std::tuple<A...>> {
    static void Add([[maybe_unused]] std::vector<const engine::lua::ClassInfo*>& out) { (AddUse<A>(out), ...); }
};
template <class F>
void AddFnUses(std::vector<const engine::lua::ClassInfo*>& out) {
    if constexpr (!std::is_same_v<F, std::nullptr_t>) {
        AddUse<typename FnTraits<F>::Result>(out);
        TupleUses<typename FnTraits<F>::Args>::Add(out);
    }
}
template <class Spec>
struct SpecUses;
template <auto F, class... Opts>
struct SpecUses<Fn<F, Opts...>> {
    static void Add(std::vector<const engine::lua::ClassInfo*>& out) { AddFnUses<decltype(F)>(out); }
};
template <class... Specs>
void OverloadUses(std::vector<const engine::lua::ClassInfo*>& out) {
    (SpecUses<Specs>::Add(out), ...);
}
template <class V>
void ValueUses(std::vector<const engine::lua::ClassInfo*>& out) {
    AddUse<V>(out);
}
// A callback property hands its arguments to the script and takes its result back.
template <class CB>
struct CallbackUses {
    static void Add(std::vector<const engine::lua::ClassInfo*>&) {}
};
template <class Tag, class R, class... A>
struct CallbackUses<engine::lua::Callback<Tag, R(A...)>> {
    static void Add(std::vector<const engine::lua::ClassInfo*>& out) {
        AddUse<R>(out);
        (AddUse<A>(out), ...);
    }
};

// The non-template half of every class builder: it collects the declaration, so each member
// line compiles to one record and the registration itself is shared code.
class ClassBuilder {
  public:
    ClassBuilder(lua_State* L, std::string_view luaName, engine::lua::ClassInfo& cls) : L_(L) {
        decl_.luaName = luaName;
        decl_.cls = &cls;
    }
    ClassBuilder(const ClassBuilder&) = delete;
    ClassBuilder& operator=(const ClassBuilder&) = delete;

  protected:
    using Kind = engine::lua::MemberDecl::Kind;
    using Uses = void (*)(std::vector<const engine::lua::ClassInfo*>&);
    void AddMember(std::string_view name, Kind kind, lua_CFunction fn, lua_CFunction get = nullptr,
                   lua_CFunction set = nullptr, Uses uses = nullptr, bool event = false) {
        decl_.members.push_back(engine::lua::MemberDecl{name, kind, fn, get, set, uses, event});
    }
    void Register() { engine::lua::RegisterClass(L_, decl_); }

    lua_State* L_;
    engine::lua::ClassDecl decl_;
};

template <class D>
struct DelegateOf;
template <class CB>
struct DelegateOf<engine::lua::Delegate<CB>> {
    using type = CB;
};
}  // namespace detail

// The builder of one class's binding (see the header comment): one line per member, each
// adding one record to the class's declaration; Finish registers the declaration.
template <class T>
class Class : public detail::ClassBuilder {
  public:
    Class(lua_State* L, std::string_view luaName, bool valueType = false)
        : ClassBuilder(L, luaName, engine::lua::ClassOf<T>()) {
        if (valueType) engine::lua::ClassOf<T>().isValueType = true;
        if constexpr (engine::lua::TableValue<T>) engine::lua::ClassOf<T>().tableForm = true;
        if constexpr (std::is_base_of_v<engine::Component, T>) engine::lua::ClassOf<T>().isComponent = true;
    }

    // A component class that scripts and scene files may not create, and why (completes
    // "AddComponent: <class> ..."): an abstract base, or a class only the host makes. Every other
    // component class registers its factory under its Lua name (engine/core/template.h).
    Class& NotCreatable(const char* reason) {
        static_assert(std::is_base_of_v<engine::Component, T>, "only component classes are added to objects");
        engine::lua::ClassOf<T>().notCreatable = reason;
        return *this;
    }

    // The declared direct base (registered or not).
    template <class B>
    Class& Base() {
        engine::lua::DeclareBase<T, B>();
        decl_.base = &engine::lua::ClassOf<B>();
        return *this;
    }

    // An interface event with arguments A...: registers the typed-event adapter first and
    // links to it, so AddListener, RemoveListener and Invoke reach the objects.
    template <class... A>
    Class& TypedEvent() {
        LuaEvent<A...>::reg(L_);
        return Base<engine::UIEvent<A...>>();
    }

    template <auto F, class... Opts>
    Class& Method(std::string_view name) {
        return Overloads<Fn<F, Opts...>>(name);
    }

    // Overloads sharing one member function, tried in the order given (see Fn, OVL).
    template <class... Specs>
    Class& Overloads(std::string_view name) {
        constexpr bool isStatic = (!detail::FnTraits<decltype(SpecFn<Specs>())>::kMember && ...);
        constexpr auto mode = isStatic ? detail::Mode::Static : detail::Mode::Instance;
        using D = detail::DispatchFn<T, false, typename detail::InvokerOf<mode, T, Specs>::type...>;
        AddMember(name, isStatic ? Kind::StaticMethod : Kind::Method, &D::Raw, nullptr, nullptr,
                  &detail::OverloadUses<Specs...>);
        return *this;
    }

    // A static function whose first parameter is the object, bound as an instance member.
    template <auto F, class... Opts>
    Class& Extension(std::string_view name) {
        using D = detail::DispatchFn<T, false, detail::Invoker<detail::Mode::Extension, T, F, Opts...>>;
        AddMember(name, Kind::Method, &D::Raw, nullptr, nullptr, &detail::OverloadUses<Fn<F, Opts...>>);
        return *this;
    }

    // Overloads of static functions whose first parameter is the object, bound as one instance
    // member (tried in the order given).
    template <class... Specs>
    Class& ExtensionOverloads(std::string_view name) {
        using D = detail::DispatchFn<T, false, typename detail::InvokerOf<detail::Mode::Extension, T, Specs>::type...>;
        AddMember(name, Kind::Method, &D::Raw, nullptr, nullptr, &detail::OverloadUses<Specs...>);
        return *this;
    }

    // An operator (op_Addition, op_Equality, ...): a static function serving Lua's metamethod.
    template <auto F>
    Class& Operator(std::string_view opName) {
        using D = detail::DispatchFn<T, false, detail::Invoker<detail::Mode::Static, T, F>>;
        AddMember(opName, Kind::Method, &D::Raw);  // op_ names go to the static side
        return *this;
    }

    // A field (member or static variable): getter and setter; a const one is read-only; a
    // Delegate field is write-only and takes the callback operations.
    template <auto P>
    Class& Property(std::string_view name) {
        AddField<P>(name, true, true);
        return *this;
    }
    template <auto G, auto S>
    Class& Property(std::string_view name) {
        using A = detail::AccessorPair<G, S>;
        using V = PropertyValue<G, S>;
        constexpr bool cbOnly = engine::lua::IsDelegate<V>::value;
        AddMember(name, A::kInstance ? Kind::Property : Kind::StaticProperty, nullptr,
                  A::kHasGet && !cbOnly ? &A::Get : nullptr, A::kHasSet ? &A::Set : nullptr, &detail::ValueUses<V>,
                  detail::kIsEventValue<V>);
        return *this;
    }
    // An instance property over free accessor functions (see detail::FreeAccessor); S may be
    // nullptr for a read-only one.
    template <auto G, auto S>
    Class& FreeProperty(std::string_view name) {
        using A = detail::FreeAccessor<G, S>;
        constexpr bool hasSet = !std::is_same_v<decltype(S), std::nullptr_t>;
        AddMember(name, Kind::Property, nullptr, &A::Get, hasSet ? &A::Set : nullptr, &detail::ValueUses<typename A::V>,
                  detail::kIsEventValue<typename detail::FnTraits<decltype(G)>::Result>);
        return *this;
    }
    template <auto P>
    Class& ReadOnly(std::string_view name) {
        if constexpr (std::is_member_function_pointer_v<decltype(P)> ||
                      std::is_function_v<std::remove_pointer_t<decltype(P)>>) {
            return Property<P, nullptr>(name);
        } else {
            AddField<P>(name, true, false);
            return *this;
        }
    }
    template <auto P>
    Class& WriteOnly(std::string_view name) {
        if constexpr (std::is_member_function_pointer_v<decltype(P)> ||
                      std::is_function_v<std::remove_pointer_t<decltype(P)>>) {
            return Property<nullptr, P>(name);
        } else {
            AddField<P>(name, false, true);
            return *this;
        }
    }
    // A std::function field (member or static variable) as a write-only callback property of
    // callback type CB, with the three member operations (see callback_member.h).
    template <auto P, class CB>
    Class& Callback(std::string_view name) {
        if constexpr (std::is_member_object_pointer_v<decltype(P)>) {
            AddMember(name, Kind::Property, nullptr, nullptr, &detail::FieldCallback<P, CB>::Set,
                      &detail::CallbackUses<CB>::Add, true);
        } else {
            AddMember(name, Kind::StaticProperty, nullptr, nullptr, &detail::StaticCallback<P, CB>::Set,
                      &detail::CallbackUses<CB>::Add, true);
        }
        return *this;
    }
    // A write-only property with a setter of its own (status-first, value at position 2).
    Class& Setter(std::string_view name, lua_CFunction set, bool instance = true) {
        AddMember(name, instance ? Kind::Property : Kind::StaticProperty, nullptr, nullptr, set);
        return *this;
    }
    // A write-only callback property with a setter of its own (a multicast field's, say).
    Class& EventSetter(std::string_view name, lua_CFunction set) {
        AddMember(name, Kind::Property, nullptr, nullptr, set, nullptr, true);
        return *this;
    }
    // A member function written by hand (results, or RaiseFailure / a host error through
    // ProtectPlain), for members whose arguments no converter reads (a type table, say).
    Class& Function(std::string_view name, lua_CFunction fn, bool instance = true) {
        AddMember(name, instance ? Kind::Method : Kind::StaticMethod, fn);
        return *this;
    }
    // A placeholder: type table and parent link only, its surface reads "missing" (see
    // custom/pending_wrappers.cpp).
    Class& Pending() {
        decl_.pending = true;
        return *this;
    }
    // A host member kept from the scripts (recorded, so the surface can show it is absent).
    Class& Hidden(std::string_view name) {
        decl_.hidden.push_back(name);
        return *this;
    }
    // An indexer: the instance methods getItem and setItem.
    template <auto G, auto S>
    Class& Indexer() {
        Method<G>("getItem");
        if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>) Method<S>("setItem");
        return *this;
    }

    // The parameterless constructor where the class has one (placeholders).
    Class& DefaultCtor() {
        if constexpr (std::is_default_constructible_v<T>) Ctor<>();
        return *this;
    }
    template <class... Args>
    Class& Ctor() {
        return Ctors<QM::Lua::Ctor<Args...>>();
    }
    template <class... Specs>
    Class& Ctors() {
        using D = detail::DispatchFn<T, true, typename detail::CtorOf<T, Specs>::type...>;
        decl_.ctor = &D::Raw;
        decl_.ctorMatches = &D::Matches;
        return *this;
    }

    // "finish class": the constructor (value types without one get the zero value), the
    // parent link and the operators. Call once, last.
    void Finish() {
        if (decl_.ctor == nullptr && engine::lua::ClassOf<T>().isValueType) {
            if constexpr (std::is_default_constructible_v<T> && detail::kValueClass<T>)
                decl_.ctor = &detail::DispatchFn<T, true, detail::CtorInvoker<T>>::Raw;
        }
        Register();
    }

  private:
    template <class S>
    static constexpr auto SpecFn() {
        return []<auto F, class... O>(Fn<F, O...>*) {
            return F;
        }
        (static_cast<S*>(nullptr));
    }
    template <auto G, auto S>
    struct PropertyValueOf {
        static auto Probe() {
            if constexpr (!std::is_same_v<decltype(S), std::nullptr_t>) {
                return std::type_identity<std::remove_cvref_t<
                    std::tuple_element_t<0, typename detail::FnTraits<decltype(S)>::Args>>>{};
            } else {
                return std::type_identity<
                    std::remove_cvref_t<typename detail::FnTraits<decltype(G)>::Result>>{};
            }
        }
        using type = typename decltype(Probe())::type;
    };
    template <auto G, auto S>
    using PropertyValue = typename PropertyValueOf<G, S>::type;

    template <auto P>
    void AddField(std::string_view name, bool get, bool set) {
        constexpr bool member = std::is_member_object_pointer_v<decltype(P)>;
        using A = std::conditional_t<member, detail::FieldAccess<P>, detail::StaticAccess<P>>;
        using V = typename A::V;
        constexpr bool isConst = [] {
            if constexpr (member) {
                return std::is_const_v<typename detail::MemberTraits<decltype(P)>::Value>;
            } else {
                return std::is_const_v<std::remove_pointer_t<decltype(P)>>;
            }
        }();
        constexpr bool isCb = engine::lua::IsDelegate<V>::value;
        lua_CFunction g = get && !isCb ? &A::Get : nullptr;
        lua_CFunction s = nullptr;
        if constexpr (!isConst) s = set ? &A::Set : nullptr;
        AddMember(name, member ? Kind::Property : Kind::StaticProperty, nullptr, g, s, &detail::ValueUses<V>,
                  detail::kIsEventValue<V>);
    }
};

// A value type: boxed by value (or in table form), copied into members, written back.
template <class T>
Class<T> ValueClass(lua_State* L, std::string_view luaName) {
    return Class<T>(L, luaName, true);
}

// An enumeration: a plain table of named integers, registered value by value.
template <class E>
class Enum {
  public:
    Enum(lua_State* L, std::string_view luaName) : L_(L), guard_(L, lua_gettop(L)) {
        decl_.luaName = luaName;
        decl_.cls = &engine::lua::ClassOf<E>();
        decl_.isEnum = true;
        engine::lua::NoteLuaName(*decl_.cls, luaName);
        engine::lua::OpenEnum(L, luaName);
    }
    ~Enum() {
        if (std::uncaught_exceptions() == 0) engine::lua::NoteDecl(decl_);
    }
    Enum(const Enum&) = delete;
    Enum& operator=(const Enum&) = delete;
    Enum& Value(E v, std::string_view name) {
        engine::lua::AddEnumValue(L_, static_cast<lua_Integer>(v), name);
        decl_.values.emplace_back(name, static_cast<lua_Integer>(v));
        return *this;
    }

  private:
    lua_State* L_;
    engine::lua::StackGuard guard_;
    engine::lua::ClassDecl decl_;
};

}  // namespace QM::Lua
