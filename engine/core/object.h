#pragma once
// Base of every engine object (game objects and components) and the weak handle Ref<T>.
//
// Contract (main thread only):
//  1. Every Object owns a small shared control block. A Ref<T> shares the block, never the
//     object, so a Ref can be tested at any time, also long after its object is gone.
//  2. A Ref reads as null from the moment its object is destroyed: at once for DestroyImmediate,
//     at the end of the current frame for Destroy. Until then the object is fully usable.
//  3. Objects are owned by the engine (game objects by the world, components by their game
//     object); raw pointers are fine within one call, Refs are for keeping.
//  4. Instance ids are unique for the whole run and never reused.
//  5. DestroyImmediate is allowed inside any callback, also on the object whose callback runs or
//     on one an engine walk has yet to reach: every engine walk over objects, components,
//     children, handlers or listeners holds Refs taken before its first call and skips what is
//     gone by its turn. Code that walks engine objects across callbacks follows the same rule.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Object;
using InstanceId = std::int64_t;

namespace detail {
struct ObjectControl {
    Object* object = nullptr;
    bool alive = true;
    bool destroyQueued = false;
};
}  // namespace detail

class Object {
  public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    InstanceId GetInstanceID() const { return id_; }
    // False once the object is destroyed (it is then about to be freed).
    bool alive() const { return control_->alive; }
    const std::shared_ptr<detail::ObjectControl>& control() const { return control_; }

    // Destroys the object (a game object with its children and components, or one component)
    // at the end of the current frame. A null or already destroyed object is ignored.
    static void Destroy(Object* obj);
    // Destroys the object now: OnDisable and OnDestroy run before this returns.
    static void DestroyImmediate(Object* obj);
    // Keeps the object's root game object across scene loads.
    static void KeepAcrossSceneLoads(Object* obj);

  protected:
    explicit Object(std::string name);
    // Performs the destruction of this kind of object (callbacks, detaching, freeing).
    virtual void DestroyNow() = 0;
    void MarkDead() { control_->alive = false; }

  private:
    std::string name_;
    InstanceId id_;
    std::shared_ptr<detail::ObjectControl> control_;
};

// True for a live object; false for null or destroyed ones (the engine's "reads as none").
inline bool IsAlive(const Object* obj) {
    return obj != nullptr && obj->alive();
}

// Weak handle to an engine object that reads as null once the object is destroyed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* obj) : ctl_(obj ? obj->control() : nullptr), ptr_(obj) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return ctl_ && ctl_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { *this = Ref(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

  private:
    std::shared_ptr<detail::ObjectControl> ctl_;
    T* ptr_ = nullptr;
};

}  // namespace engine
