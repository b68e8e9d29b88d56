#pragma once
// Templates: game-object trees described as JSON, and the registry of component types that lets
// a template name its components by full type name ("QM.GameMain").
//
// Template JSON (every key optional except where noted):
//   { "name": "ui_root", "active": true, "layer": 5, "tag": "Untagged",
//     "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],      // local; rotation as
//                                                   // Euler degrees [x,y,z] or a quaternion [x,y,z,w]
//     "components": [ { "type": "QM.ExtButton", "enabled": true,             // "type" required
//                       "fields": { "interactable": true, "target": "child/label" } } ],
//     "children": [ { ...the same shape... } ] }
// A field whose member is a Ref<GameObject> or Ref<SomeComponent> takes a path relative to the
// template's root ("" is the root itself, "a/b" a descendant), resolved after the whole tree exists.
//
// Contract (main thread only):
//  1. Instantiate builds the whole tree and sets every field before any Awake/OnEnable runs; then
//     the tree is activated parents first (as its "active" flags say).
//  2. Errors never throw: a tree that is not an object gives null and an error line; an unknown
//     component type, unknown field or badly typed value logs an error ("[Engine] template ...")
//     and skips just that component or field.
//  3. Registration: call a folder's registration function (e.g. RegisterHostComponents()) at start;
//     don't rely on static registrar objects, which a static library may drop at link time.
//     Registering a name again replaces the earlier entry.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/math/math.h"

namespace engine {

// JSON forms of the math types: arrays [x, y, (z, (w))] or objects {"x":..}; colours [r,g,b(,a)].
void from_json(const nlohmann::json& j, Vector2& v);
void from_json(const nlohmann::json& j, Vector3& v);
void from_json(const nlohmann::json& j, Vector4& v);
void from_json(const nlohmann::json& j, Quaternion& q);  // [x,y,z] Euler degrees or [x,y,z,w]
void from_json(const nlohmann::json& j, Color& c);

// Resolves paths relative to the root of the template being instantiated.
class TemplateContext {
  public:
    explicit TemplateContext(GameObject* root) : root_(root) {}
    GameObject* root() const { return root_; }
    // "" is the root; "a/b" a descendant (inactive ones included). Null when missing.
    GameObject* Resolve(std::string_view path) const;

  private:
    GameObject* root_;
};

// Sets one serialized field; returns false with a reason when the value does not fit.
using FieldSetter =
    std::function<bool(Component&, const nlohmann::json&, const TemplateContext&, std::string& error)>;

class CloneMap;
// Copies one serialized field from a live component to its clone (references pointed into the
// clone's tree).
using FieldCopier = std::function<void(Component& clone, const Component& original, const CloneMap& map)>;

struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::map<std::string, FieldSetter, std::less<>> fields;
    // One per field that a clone carries: every Field, and each Setter given a copy function.
    std::vector<FieldCopier> copiers;
    std::vector<std::string> uncopied;  // Setter fields without one (clones keep the defaults)
};

// Original to clone, for the objects and components of one cloned tree.
class CloneMap {
  public:
    void Add(const Object* original, Object* clone) { pairs_.emplace_back(original, clone); }
    // Call once every pair is in, before Map.
    void Seal() { std::sort(pairs_.begin(), pairs_.end()); }
    // The clone of original; original itself when it lies outside the cloned tree.
    template <class T>
    T* Map(T* original) const {
        const Object* key = original;
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key,
                                   [](const auto& p, const Object* k) { return p.first < k; });
        return it == pairs_.end() || it->first != key ? original : static_cast<T*>(it->second);
    }

  private:
    std::vector<std::pair<const Object*, Object*>> pairs_;
};

class ComponentRegistry {
  public:
    static ComponentType& Register(std::string fullName, std::type_index type,
                                   std::function<std::unique_ptr<Component>()> create);
    static const ComponentType* Find(std::string_view fullName);
    // The registered full name of a component type; empty when not registered.
    static std::string_view NameOf(std::type_index type);
    template <class T>
    static std::string_view NameOf() {
        return NameOf(std::type_index(typeid(T)));
    }
};

namespace detail {
template <class M>
struct IsRef : std::false_type {};
template <class X>
struct IsRef<Ref<X>> : std::true_type {
    using Target = X;
};
template <class M>
struct IsRefList : std::false_type {};
template <class X>
struct IsRefList<std::vector<Ref<X>>> : std::true_type {
    using Target = X;
};

// A reference field's value: a path string (the object, or its component X), or null for none.
template <class X>
bool ReadRef(const nlohmann::json& v, const TemplateContext& ctx, Ref<X>& out, std::string& error) {
    if (v.is_null()) {
        out = Ref<X>();
        return true;
    }
    if (!v.is_string()) {
        error = "a reference must be a path string";
        return false;
    }
    GameObject* go = ctx.Resolve(v.get<std::string>());
    if (!go) {
        error = "no object at path \"" + v.get<std::string>() + "\"";
        return false;
    }
    if constexpr (std::is_same_v<X, GameObject>) {
        out = Ref<X>(go);
    } else {
        X* target = go->GetComponent<X>();
        if (!target) {
            error = "the object at \"" + v.get<std::string>() + "\" lacks the component";
            return false;
        }
        out = Ref<X>(target);
    }
    return true;
}
}  // namespace detail

// Fluent registration of a component type T and its serialized fields:
//   engine::RegisterComponent<QM::GameMain>("QM.GameMain").Field("speed", &QM::GameMain::speed);
template <class T>
class ComponentRegistration {
  public:
    using Type = T;
    explicit ComponentRegistration(ComponentType& type) : type_(type) {}

    // A data member of a base class, registered for this type.
    template <class M, class B>
        requires(!std::is_same_v<B, T> && std::is_base_of_v<B, T>)
    ComponentRegistration& Field(std::string name, M B::*member) {
        return Field<M>(std::move(name), static_cast<M T::*>(member));
    }
    // A data member set from JSON (any type nlohmann can read, the math types, or a Ref by path).
    template <class M>
    ComponentRegistration& Field(std::string name, M T::*member) {
        type_.fields[std::move(name)] = [member](Component& c, const nlohmann::json& v,
                                                 const TemplateContext& ctx, std::string& error) {
            T& t = static_cast<T&>(c);
            if constexpr (detail::IsRef<M>::value) {
                return detail::ReadRef(v, ctx, t.*member, error);
            } else if constexpr (detail::IsRefList<M>::value) {
                // A list of references: an array of paths, taken whole or not at all.
                if (!v.is_array()) {
                    error = "a reference list must be an array of path strings";
                    return false;
                }
                M list(v.size());
                for (std::size_t i = 0; i < v.size(); ++i)
                    if (!detail::ReadRef(v[i], ctx, list[i], error)) return false;
                t.*member = std::move(list);
                return true;
            } else {
                try {
                    t.*member = v.get<M>();
                    return true;
                } catch (const nlohmann::json::exception& e) {
                    error = e.what();
                    return false;
                }
            }
        };
        type_.copiers.push_back([member](Component& clone, const Component& original, const CloneMap& map) {
            const M& from = static_cast<const T&>(original).*member;
            if constexpr (detail::IsRef<M>::value) {
                static_cast<T&>(clone).*member = M(map.Map(from.get()));
            } else if constexpr (detail::IsRefList<M>::value) {
                M list;
                for (const auto& r : from) list.emplace_back(map.Map(r.get()));
                static_cast<T&>(clone).*member = std::move(list);
            } else {
                static_cast<T&>(clone).*member = from;
            }
        });
        return *this;
    }
    // A field applied by a function (for setters with side effects or computed values). copy, when
    // given, carries the field to a clone (Instantiate of a live object): copy(clone, original).
    ComponentRegistration& Setter(std::string name, std::function<bool(T&, const nlohmann::json&)> set,
                                  std::function<void(T&, const T&)> copy) {
        const bool copied = static_cast<bool>(copy);
        if (copied) {
            type_.copiers.push_back([copy = std::move(copy)](Component& clone, const Component& original,
                                                             const CloneMap&) {
                copy(static_cast<T&>(clone), static_cast<const T&>(original));
            });
        }
        return AddSetter(std::move(name), std::move(set), copied);
    }
    ComponentRegistration& Setter(std::string name, std::function<bool(T&, const nlohmann::json&)> set) {
        return AddSetter(std::move(name), std::move(set), false);
    }

  private:
    ComponentRegistration& AddSetter(std::string name, std::function<bool(T&, const nlohmann::json&)> set,
                                     bool copied) {
        if (!copied) type_.uncopied.push_back(name);
        type_.fields[std::move(name)] = [set = std::move(set)](Component& c, const nlohmann::json& v,
                                                               const TemplateContext&, std::string& error) {
            try {
                if (set(static_cast<T&>(c), v)) return true;
                error = "value not accepted";
            } catch (const nlohmann::json::exception& e) {
                error = e.what();
            }
            return false;
        };
        return *this;
    }

    ComponentType& type_;
};

template <class T>
ComponentRegistration<T> RegisterComponent(std::string fullName) {
    static_assert(std::is_base_of_v<Component, T>, "templates hold components");
    return ComponentRegistration<T>(ComponentRegistry::Register(
        std::move(fullName), typeid(T), [] {
            auto c = std::make_unique<T>();
            detail::FrameCallbackAccess::Set(*c, detail::FrameCallbacksOf<T>());
            return std::unique_ptr<Component>(std::move(c));
        }));
}

// Builds a template under parent (null: a new root in the active scene). Returns its root or null.
GameObject* Instantiate(const nlohmann::json& tree, Transform* parent = nullptr);
// Clones a live object tree under parent (null: a new root in the active scene) without reading
// any JSON: names, active flags, layers, tags, local placement, and every component of a
// registered type with its serialized fields (Field members, Setters given a copy function;
// references into the original tree point into the clone). A component of an unregistered type
// is left out and a Setter field without a copy keeps its default, each with an error line. The
// root is named "<name>(Clone)". As with templates, nothing wakes before the whole tree exists.
// Null (and an error) for a null or destroyed original.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
// Parses text as a template and builds it; a parse error gives null and an error line.
GameObject* InstantiateFromText(std::string_view json, Transform* parent = nullptr);

}  // namespace engine
