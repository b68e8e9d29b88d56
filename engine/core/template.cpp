// Templates: building game-object trees from JSON, and the component-type registry.

#include "engine/core/template.h"

#include <unordered_map>
#include <vector>

#include "engine/core/transform.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// Lookup in both directions: templates go from name to entry, cloning goes from a C++ type to its
// name and then to the entry. Map nodes don't move, so the reference Register returns and the
// pointers Find returns stay valid while other types are added.
struct Registry {
    std::map<std::string, ComponentType, std::less<>> byName;
    std::unordered_map<std::type_index, std::string> names;
};

Registry& Reg() {
    static Registry r;
    return r;
}

// Both at() and get() throw a json exception for a missing or non-numeric part. The math readers
// below let it pass; ReadKey and the setters built by Field catch it and report it.
float Num(const nlohmann::json& j, const char* key, std::size_t index) {
    if (j.is_array()) return j.at(index).get<float>();
    return j.at(key).get<float>();
}

}  // namespace

void from_json(const nlohmann::json& j, Vector2& v) {
    v = {Num(j, "x", 0), Num(j, "y", 1)};
}
void from_json(const nlohmann::json& j, Vector3& v) {
    v = {Num(j, "x", 0), Num(j, "y", 1), Num(j, "z", 2)};
}
void from_json(const nlohmann::json& j, Vector4& v) {
    v = {Num(j, "x", 0), Num(j, "y", 1), Num(j, "z", 2), Num(j, "w", 3)};
}
void from_json(const nlohmann::json& j, Quaternion& q) {
    // The shape decides the form: [0, 90, 0] and an object without "w" are Euler degrees, while
    // [0, 0, 0, 1] is a quaternion. An array of any other length takes the quaternion branch,
    // where a short one throws at its first missing index.
    bool euler = j.is_array() ? j.size() == 3 : !j.contains("w");
    if (euler) {
        q = Quaternion::Euler(Num(j, "x", 0), Num(j, "y", 1), Num(j, "z", 2));
    } else {
        // Normalized so that hand-written values need not have unit length: [0, 0, 0, 2] becomes
        // [0, 0, 0, 1].
        q = Quaternion(Num(j, "x", 0), Num(j, "y", 1), Num(j, "z", 2), Num(j, "w", 3)).normalized();
    }
}
void from_json(const nlohmann::json& j, Color& c) {
    // Alpha is optional and defaults to opaque: [1, 0, 0] reads as [1, 0, 0, 1].
    bool hasAlpha = j.is_array() ? j.size() > 3 : j.contains("a");
    c = Color(Num(j, "r", 0), Num(j, "g", 1), Num(j, "b", 2), hasAlpha ? Num(j, "a", 3) : 1.0f);
}

GameObject* TemplateContext::Resolve(std::string_view path) const {
    if (!root_) return nullptr;
    if (path.empty()) return root_;
    Transform* t = root_->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

ComponentType& ComponentRegistry::Register(std::string fullName, std::type_index type,
                                           std::function<std::unique_ptr<Component>()> create) {
    auto& r = Reg();
    ComponentType& entry = r.byName[fullName];
    // Assigning a whole new entry drops the fields and copiers of an earlier registration, so the
    // Field and Setter calls that follow start from empty lists. The name is copied here and moved
    // only on the next line.
    entry = ComponentType{fullName, type, std::move(create), {}, {}, {}};
    r.names[type] = std::move(fullName);
    return entry;
}

const ComponentType* ComponentRegistry::Find(std::string_view fullName) {
    auto& r = Reg();
    auto it = r.byName.find(fullName);
    return it == r.byName.end() ? nullptr : &it->second;
}

// The view points at the registry's own string, so it holds only until the same type is registered
// again.
std::string_view ComponentRegistry::NameOf(std::type_index type) {
    auto& r = Reg();
    auto it = r.names.find(type);
    return it == r.names.end() ? std::string_view() : std::string_view(it->second);
}

namespace {

// One component's "fields" object, waiting until the whole tree exists. `fields` points into the
// caller's JSON, which must therefore outlive the pending list.
struct PendingFields {
    Ref<Component> component;
    const ComponentType* type;
    const nlohmann::json* fields;
    std::string where;  // object name, for messages
};

// Reads an optional key; a badly typed value logs and leaves the target unchanged.
template <class T>
void ReadKey(const nlohmann::json& j, const char* key, const std::string& where, T& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    try {
        out = it->template get<T>();
    } catch (const nlohmann::json::exception& e) {
        Log::Errorf("[Engine] template: \"{}\" of \"{}\" ignored: {}", key, where, e.what());
    }
}

// Builds one object with its components, then recurses into its children. Field values are only
// queued, since a path may name an object that a later step of the recursion creates. `rootActive`
// is written for the root alone, which hands its flag back to Instantiate instead of applying it.
GameObject* Build(const nlohmann::json& j, Transform* parent, bool isRoot,
                  std::vector<PendingFields>& pending, bool& rootActive) {
    std::string name = "New Game Object";
    ReadKey(j, "name", "?", name);
    GameObject* go = GameObject::Create(name);
    bool active = true;
    ReadKey(j, "active", name, active);
    if (isRoot) {
        rootActive = active;
        go->SetActive(false);  // nothing wakes before the whole tree and its fields exist
    } else {
        // A child can take its flag at once: it has no template components yet, and after
        // SetParent below it hangs under the inactive root.
        go->SetActive(active);
    }
    if (parent) go->transform()->SetParent(parent, false);

    int layer = 0;
    ReadKey(j, "layer", name, layer);
    go->SetLayer(layer);
    std::string tag = go->tag();
    ReadKey(j, "tag", name, tag);
    go->SetTag(tag);
    Transform* t = go->transform();
    Vector3 pos = t->localPosition(), scale = t->localScale();
    Quaternion rot = t->localRotation();
    ReadKey(j, "position", name, pos);
    ReadKey(j, "rotation", name, rot);
    ReadKey(j, "scale", name, scale);
    t->SetLocalPosition(pos);
    t->SetLocalRotation(rot);
    t->SetLocalScale(scale);

    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array()) {
            Log::Errorf("[Engine] template: \"components\" of \"{}\" is not a list", name);
        } else {
            for (const auto& cj : *it) {
                const nlohmann::json::const_iterator typeIt = cj.is_object() ? cj.find("type") : cj.end();
                if (!cj.is_object() || typeIt == cj.end() || !typeIt->is_string()) {
                    Log::Errorf("[Engine] template: a component of \"{}\" has no \"type\"", name);
                    continue;
                }
                std::string typeName = typeIt->get<std::string>();
                const ComponentType* type = ComponentRegistry::Find(typeName);
                if (!type || !type->create) {
                    Log::Errorf("[Engine] template: unknown component type \"{}\" on \"{}\"", typeName, name);
                    continue;
                }
                auto comp = type->create();
                bool enabled = true;
                ReadKey(cj, "enabled", name, enabled);
                // Set before Attach, so the component already has its final flag when it joins the
                // object.
                comp->SetEnabled(enabled);
                // Attach takes over the unique_ptr, so the raw pointer is saved first. It is used
                // only if Attach succeeds; otherwise the component's fields are skipped too.
                Component* raw = comp.get();
                if (!go->Attach(std::move(comp))) continue;
                if (auto f = cj.find("fields"); f != cj.end()) {
                    if (f->is_object())
                        pending.push_back({Ref<Component>(raw), type, &*f, name});
                    else
                        Log::Errorf("[Engine] template: \"fields\" of {} on \"{}\" is not an object",
                                    typeName, name);
                }
            }
        }
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) {
            Log::Errorf("[Engine] template: \"children\" of \"{}\" is not a list", name);
        } else {
            // Fills the rootActive parameter, which Build leaves alone for children.
            bool unused = true;
            for (const auto& child : *it) {
                if (!child.is_object()) {
                    Log::Errorf("[Engine] template: a child of \"{}\" is not an object", name);
                    continue;
                }
                Build(child, t, false, pending, unused);
            }
        }
    }
    return go;
}

}  // namespace

// Works in three passes: Build creates the tree under an inactive root and queues the fields, the
// loop applies each queued value through its type's setter, and the last SetActive wakes the tree.
GameObject* Instantiate(const nlohmann::json& tree, Transform* parent) {
    if (!tree.is_object()) {
        Log::Error("[Engine] template: the tree is not a JSON object");
        return nullptr;
    }
    std::vector<PendingFields> pending;
    bool rootActive = true;
    GameObject* root = Build(tree, parent, true, pending, rootActive);
    TemplateContext ctx(root);
    for (auto& p : pending) {
        Component* c = p.component.get();
        // Setters can run arbitrary code, so one applied to an earlier component may have
        // destroyed this one.
        if (!c) continue;
        for (auto& [key, value] : p.fields->items()) {
            auto f = p.type->fields.find(key);
            if (f == p.type->fields.end()) {
                Log::Errorf("[Engine] template: {} has no field \"{}\" (on \"{}\")", p.type->name, key,
                            p.where);
                continue;
            }
            std::string error;
            if (!f->second(*c, value, ctx, error))
                Log::Errorf("[Engine] template: field \"{}\" of {} on \"{}\" ignored: {}", key, p.type->name,
                            p.where, error);
        }
    }
    // Activation runs callbacks that may destroy the new root. The Ref then reads as null, and the
    // caller gets null instead of a dangling pointer.
    Ref<GameObject> keep(root);
    root->SetActive(rootActive);
    return keep.get();
}

namespace {

struct ClonedComponent {
    Component* clone;
    const Component* original;
    const ComponentType* type;
};

// Copies one object and its subtree depth first, recording each original and its clone in `map`
// and each copied component in `cloned`. Field values are left to Instantiate, because a reference
// may point to an object not cloned yet.
GameObject* CloneTree(const GameObject* src, Transform* parent, bool isRoot, CloneMap& map,
                      std::vector<ClonedComponent>& cloned) {
    GameObject* go = GameObject::Create(isRoot ? src->name() + "(Clone)" : src->name());
    go->SetActive(false);  // woken after the whole tree exists, as templates are
    if (parent) go->transform()->SetParent(parent, false);
    go->SetLayer(src->layer());
    go->SetTag(src->tag());
    map.Add(src, go);
    const Transform* st = src->transform();
    Transform* t = go->transform();
    t->SetLocalPosition(st->localPosition());
    t->SetLocalRotation(st->localRotation());
    t->SetLocalScale(st->localScale());
    map.Add(st, t);
    for (const auto& c : src->components()) {
        // The clone's transform came with Create and was mapped above, so it must not be created
        // again. Destroyed components can still be in the list and are passed over.
        if (c.get() == st || !c->alive()) continue;
        // typeid on the dereferenced component gives its dynamic type, so a subclass needs its own
        // registration; that of its base class is not found here.
        const std::string_view name = ComponentRegistry::NameOf(std::type_index(typeid(*c)));
        const ComponentType* type = name.empty() ? nullptr : ComponentRegistry::Find(name);
        if (!type || !type->create) {
            Log::Errorf("[Engine] Instantiate: a component of \"{}\" has no registered type; left out", src->name());
            continue;
        }
        // Names just the first such field, which keeps it to one line per component.
        if (!type->uncopied.empty())
            Log::Errorf("[Engine] Instantiate: {} on \"{}\" cannot copy \"{}\"; the clone keeps its default",
                        type->name, src->name(), type->uncopied.front());
        auto copy = type->create();
        copy->SetEnabled(c->enabled());
        Component* raw = copy.get();
        if (!go->Attach(std::move(copy))) continue;
        map.Add(c.get(), raw);
        cloned.push_back({raw, c.get(), type});
    }
    for (int i = 0; i < st->childCount(); ++i) {
        const GameObject* child = st->GetChild(i)->gameObject();
        // The child gets its original's own flag once its subtree is complete. The root is still
        // inactive at this point, so even an active child does not wake. Destroyed children are
        // left out with everything below them.
        if (child->alive()) CloneTree(child, t, false, map, cloned)->SetActive(child->activeSelf());
    }
    return go;
}

}  // namespace

// Clones the tree inactive, copies the fields, then wakes it. If a panel's component refers to the
// panel's own label, the map turns that into the cloned label; a reference to an object elsewhere
// in the scene has no pair and is kept as it is.
GameObject* Instantiate(const GameObject* original, Transform* parent) {
    if (!IsAlive(original)) {
        Log::Error("[Engine] Instantiate: the original is null or destroyed");
        return nullptr;
    }
    CloneMap map;
    std::vector<ClonedComponent> cloned;
    GameObject* root = CloneTree(original, parent, true, map, cloned);
    // Map uses a binary search, so the pairs must be sorted after the last Add and before the
    // first copier runs.
    map.Seal();
    // Fields after the whole tree exists, so references resolve to the clone's own objects.
    for (const auto& c : cloned)
        for (const auto& copy : c.type->copiers) copy(*c.clone, *c.original, map);
    Ref<GameObject> keep(root);
    root->SetActive(original->activeSelf());
    return keep.get();
}

GameObject* InstantiateFromText(std::string_view json, Transform* parent) {
    // The false argument turns parse exceptions off, so bad text comes back as a discarded value
    // to test for. `tree` lives until Instantiate returns, as the queued field pointers require.
    nlohmann::json tree = nlohmann::json::parse(json, nullptr, false);
    if (tree.is_discarded()) {
        Log::Error("[Engine] template: not valid JSON");
        return nullptr;
    }
    return Instantiate(tree, parent);
}

}  // namespace engine
