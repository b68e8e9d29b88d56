#pragma once
// Component: the base of everything attached to a game object, with the lifecycle callbacks.
//
// Contract (main thread only). For one component, the engine calls, in this order:
//  1. Awake: once, when the component is added to an active game object, or when its object
//     first becomes active in the hierarchy.
//  2. OnEnable: after Awake, and each time it becomes enabled while its object is active.
//  3. Start: once, at the start of the first frame in which it is enabled and active; always
//     before its first FixedUpdate, Update or LateUpdate.
//  4. Each frame while enabled and active: FixedUpdate (zero or more fixed steps), Update,
//     LateUpdate. Components run in ascending executionOrder(), then in creation order.
//  5. OnDisable: when disabled, when its object leaves the active hierarchy, or before OnDestroy.
//  6. OnDestroy: once, when destroyed, only if Awake ran.
// Application events (OnApplicationPause/Focus/Quit) go to every enabled, active component.
// A component added during a frame's Update gets its Start at the next frame's start.
// Routines started on a component end when it is destroyed or its object is deactivated.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/object.h"

namespace engine {

namespace detail {
// What a cast from a component's base to a queried type gives, learnt once per pair of
// (dynamic component type, queried type): component queries then cost an array read per
// component instead of a dynamic_cast. Main thread only, as every component query.
struct CastTable {
    static constexpr std::int32_t kUnknown = INT32_MIN;
    static constexpr std::int32_t kNone = INT32_MIN + 1;
    std::vector<std::int32_t> offsets;  // by query slot: byte offset from the Component base
};
// The table of a dynamic component type (made on first use, kept for the run).
CastTable* CastTableOf(const std::type_info& dynamicType);
int NextCastSlot();
template <class T>
int CastSlot() {
    static const int slot = NextCastSlot();
    return slot;
}
}  // namespace detail

class GameObject;
class Transform;
template <class T>
class ValueRoutine;
using Routine = ValueRoutine<void>;
class RoutineHandle;
class Component;

namespace detail {
// The per-frame callbacks a component can have. The frame loop lists a component only in the
// phases whose callback its type declares, so a frame never visits the components that would
// only run an empty base callback.
enum FrameCallback : std::uint8_t {
    kFixedUpdateCallback = 1,
    kUpdateCallback = 2,
    kLateUpdateCallback = 4,
    kEveryFrameCallback = 7,
};
// Lets the component factories (which know the concrete type) say which callbacks it has.
struct FrameCallbackAccess {
    static void Set(Component& c, std::uint8_t callbacks);
};
}  // namespace detail

class Component : public Object {
  public:
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;

    bool enabled() const { return enabled_; }
    // Enables or disables the per-frame callbacks; OnEnable/OnDisable run at once when the
    // object is active. The transform is always enabled.
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

    // Lower values run earlier in every phase of the frame (0 is the default). Read once, when
    // the component is added.
    virtual int executionOrder() const { return 0; }

    template <class T>
    T* GetComponent() const;
    // This component as T (a class or interface it derives from), or null; a dynamic_cast whose
    // answer is remembered per component type.
    template <class T>
    T* As() const {
        Component* self = const_cast<Component*>(this);
        if constexpr (std::is_same_v<T, Component>) {
            return self;
        } else {
            if (!casts_) casts_ = detail::CastTableOf(typeid(*this));
            auto& offsets = casts_->offsets;
            const auto slot = static_cast<std::size_t>(detail::CastSlot<T>());
            if (slot >= offsets.size()) offsets.resize(slot + 1, detail::CastTable::kUnknown);
            std::int32_t off = offsets[slot];
            if (off == detail::CastTable::kUnknown) {
                T* t = dynamic_cast<T*>(self);
                off = t ? static_cast<std::int32_t>(reinterpret_cast<const char*>(t) -
                                                    reinterpret_cast<const char*>(self))
                        : detail::CastTable::kNone;
                offsets[slot] = off;
            }
            return off == detail::CastTable::kNone ? nullptr
                                                   : reinterpret_cast<T*>(reinterpret_cast<char*>(self) + off);
        }
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Starts a routine owned by this component; its first step runs inside this call. Returns
    // an empty handle (and logs) when the object is inactive or the component destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Asks for one LateUpdate call of a component made late-on-request (see
    // SetLateUpdateOnRequest): in this frame's late phase if that phase has not yet reached this
    // component, otherwise in the next frame's. Requests before the call count once; one made
    // while the component may not run (not started, disabled, inactive) waits until it may.
    // Does nothing for other components, which are called every frame anyway.
    void RequestLateUpdate();

    // Lifecycle callbacks; override what you need (see the contract above).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

  protected:
    Component();
    void DestroyNow() override;
    // For a type whose LateUpdate has work only in some frames; call it from the constructor.
    // The frame loop then calls LateUpdate only in the frames RequestLateUpdate asked for, at
    // the component's usual place in the frame order, and the frames in between cost the late
    // phase nothing for it.
    void SetLateUpdateOnRequest() {
        if (lateCell_ == 0) lateCell_ = kLateCellUnregistered;
    }

  private:
    friend class GameObject;
    friend struct WorldAccess;
    friend struct detail::FrameCallbackAccess;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroying_ = false;
    bool destroyCalled_ = false;  // OnDestroy ran (or was skipped for a component never awoken)
    bool isTransform_ = false;
    // Which per-frame callbacks the concrete type has; a component attached without its type
    // being known (a bare unique_ptr<Component>) is assumed to have them all.
    std::uint8_t frameCallbacks_ = detail::kEveryFrameCallback;
    int routines_ = 0;  // routines owned and not finished: stopping none costs nothing
    // 0: LateUpdate every frame. Otherwise late-on-request: the world's request flag for this
    // component, or one of the two values below until the component is registered.
    std::uint32_t lateCell_ = 0;
    static constexpr std::uint32_t kLateCellUnregistered = 0xFFFFFFFFu;
    static constexpr std::uint32_t kLateCellUnregisteredRequested = 0xFFFFFFFEu;
    mutable detail::CastTable* casts_ = nullptr;
};

namespace detail {
// A callback counts as declared unless name lookup in T finds Component's own (empty) one: T or
// a class between it and Component declares it. A declaration that lookup cannot reach from here
// (a private override, an overload) counts as declared too, which only costs a visit.
template <class T>
constexpr std::uint8_t FrameCallbacksOf() {
    std::uint8_t m = 0;
    if constexpr (!requires { &T::FixedUpdate; })
        m |= kFixedUpdateCallback;
    else if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
        m |= kFixedUpdateCallback;
    if constexpr (!requires { &T::Update; })
        m |= kUpdateCallback;
    else if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>)
        m |= kUpdateCallback;
    if constexpr (!requires { &T::LateUpdate; })
        m |= kLateUpdateCallback;
    else if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
        m |= kLateUpdateCallback;
    return m;
}
inline void FrameCallbackAccess::Set(Component& c, std::uint8_t callbacks) {
    c.frameCallbacks_ = callbacks;
}
}  // namespace detail

}  // namespace engine
