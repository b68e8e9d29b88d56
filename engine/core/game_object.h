#pragma once
// GameObject: a named node of the scene tree that holds components; its Transform is always the
// first component.
//
// Contract (main thread only):
//  1. Create() hands back a pointer owned by the world; the object lives until destroyed (by
//     Object::Destroy, its parent's destruction, a scene unload or the engine's reset).
//  2. activeInHierarchy() is activeSelf() of the object and of every ancestor. Changing either
//     runs Awake/OnEnable/OnDisable on the affected components at once, parents first.
//  3. A new root object belongs to the active scene; children belong to their root's scene.
//  4. Component queries search in component order; the "InChildren" forms search the object
//     itself first, then children depth first; includeInactive = false skips inactive objects.
//  5. A component added to an object being destroyed is refused (null).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

using SceneHandle = int;
// The scene of objects kept across scene loads.
inline constexpr SceneHandle kKeepAcrossLoadsScene = -1;

class GameObject final : public Object {
  public:
    // A new, active root object in the active scene.
    static GameObject* Create(std::string name = "New Game Object");
    // First active object with this name, in creation order; a name with '/' is a path from a
    // root object ("root/child/leaf"). Null when none.
    static GameObject* Find(std::string_view name);
    // Every active object with this tag, in creation order.
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    ~GameObject() override;

    Transform* transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    int layer() const { return layer_; }
    void SetLayer(int layer) {
        if (layer != layer_) ++layerChanges_;
        layer_ = layer;
    }
    // Grows with every change of any object's layer (for readers that poll many objects).
    static std::uint64_t layerChangeCount() { return layerChanges_; }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    // The scene of the object's root.
    SceneHandle scene() const;
    bool destroying() const { return destroying_; }

    // Constructs T(args...) and attaches it (Awake and OnEnable run now if the object is active).
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        detail::FrameCallbackAccess::Set(*raw, detail::FrameCallbacksOf<T>());
        return Attach(std::move(c)) ? raw : nullptr;
    }
    // Attaches an already constructed component (used by factories); false if refused.
    bool Attach(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = c->template As<T>(); t && c->alive()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = c->template As<T>(); t && c->alive()) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  protected:
    void DestroyNow() override;

  private:
    friend class Transform;
    friend class Component;
    friend struct WorldAccess;
    explicit GameObject(std::string name);

    // Runs Awake/OnEnable or OnDisable for this subtree after its active-in-hierarchy changed.
    void PropagateActive(bool nowActive);
    // Recomputes activeInHierarchy_ for this subtree from activeSelf_ and the parent's (the
    // subtree below an unchanged flag is unchanged too). Runs no callback: it is done at once
    // after every change of an active flag or of a parent, before any callback can read it.
    void RefreshActiveInHierarchy();
    void DetachComponent(Component* c);

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    // activeSelf_ of this object and of every ancestor: the frame loop reads it for every
    // component, so it is kept rather than walked up to the root each time.
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
    int layer_ = 0;
    static inline std::uint64_t layerChanges_ = 0;
    std::string tag_ = "Untagged";
    SceneHandle scene_ = 0;  // meaningful on roots only
    std::size_t slot_ = 0;      // place in the world's object lists
    std::size_t rootSlot_ = 0;  // place in its scene's root list (roots only)
};

}  // namespace engine

#include "engine/core/transform.h"

namespace engine {

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (int i = 0; i < transform_->childCount(); ++i)
        if (T* t = transform_->GetChild(i)->gameObject()->template GetComponentInChildren<T>(includeInactive))
            return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (int i = 0; i < transform_->childCount(); ++i)
        for (T* t :
             transform_->GetChild(i)->gameObject()->template GetComponentsInChildren<T>(includeInactive))
            out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = transform_; t != nullptr; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (T* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInParent<T>(includeInactive) : nullptr;
}

}  // namespace engine
