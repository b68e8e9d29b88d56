// Wrappers of the engine's scene objects: objects, game objects, components, transforms.

#include <string>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Transform;

// Ctors on engine.GameObject takes one function for each argument list, so creation without a name
// and creation with one are two separate functions.
GameObject* NewGameObject() {
    return GameObject::Create();
}
// The name comes in by value so that it can be moved on into Create instead of being copied a
// second time.
GameObject* NewNamedGameObject(std::string name) {
    return GameObject::Create(std::move(name));
}
// Leaves every parameter of Transform::SetParent after the parent at its default. A member pointer
// carries no default arguments, so the one-argument call from a script needs this function beside
// the full member.
bool SetParentKeep(Transform* t, Transform* parent) {
    return t->SetParent(parent);
}

// The class a script names at position i: a registered type table, or a Lua or C++ class name.
const engine::lua::ClassInfo* ClassArg(lua_State* L, int i) {
    const engine::lua::ClassInfo* cls = nullptr;
    // lua_type is compared exactly because lua_isstring would also accept numbers. With
    // GetComponent(5), position 2 is a number, both branches are skipped and the call ends in the
    // error below.
    if (lua_type(L, i) == LUA_TTABLE) {
        cls = engine::lua::ClassOfTypeTable(L, i);
    } else if (lua_type(L, i) == LUA_TSTRING) {
        cls = engine::lua::FindClassByName(lua_tostring(L, i));
    }
    // A missing argument, a wrong Lua type and an unknown name or table all end here. Whether the
    // class found is a component is not checked: a lookup then simply has no match, and
    // AddComponentOfType makes its own check against the component registry.
    if (cls == nullptr) throw engine::lua::HostError("arg " + std::to_string(i) + " is not a component type");
    return cls;
}

// The game object of self at position 1: a game object or any of its components.
GameObject* ObjectOfSelf(lua_State* L) {
    // Only a live component gives a result here. A game object itself, another kind of value or a
    // destroyed component gives null, so SelfObject has to test for a game object before it calls
    // this.
    if (auto* c = engine::lua::LuaValue<Component*>::Check(L, 1); c != nullptr && c->alive()) return c->gameObject();
    return nullptr;
}
GameObject* SelfObject(lua_State* L) {
    if (engine::lua::TestObject(L, 1, &engine::lua::ClassOf<GameObject>()))
        return engine::lua::CheckSelf<GameObject>(L);
    GameObject* go = ObjectOfSelf(L);
    if (go == nullptr) throw engine::lua::HostError("expect self, but get null");
    return go;
}

// First live component of the object that is of class `want` (or derives from it).
Component* FindComponent(const GameObject* go, const engine::lua::ClassInfo* want) {
    for (const auto& c : go->components()) {
        if (!c->alive()) continue;
        // typeid of the dereferenced pointer gives the component's own class rather than
        // Component, which lets a search for a base class find a derived one.
        const engine::lua::ClassInfo* dyn = engine::lua::FindClass(typeid(*c));
        // A component whose class is not registered with Lua has a null entry and is passed over,
        // even when one of its C++ bases is the class wanted.
        if (dyn != nullptr && engine::lua::IsA(dyn, want)) return c.get();
    }
    return nullptr;
}

int GetComponentOfType(lua_State* L) {
    // SelfObject and ClassArg report bad arguments by throwing HostError. The body therefore runs
    // inside ProtectPlain, since a C++ exception must not travel out through the interpreter's C
    // frames.
    return engine::lua::ProtectPlain(L, [](lua_State* L) -> int {
        GameObject* go = SelfObject(L);
        // Finding nothing is not an error: the null goes to PushPointer like any other result and
        // the call still returns one value.
        engine::lua::PushPointer(L, FindComponent(go, ClassArg(L, 2)));
        return 1;
    });
}

int GetComponentsOfType(lua_State* L) {
    return engine::lua::ProtectPlain(L, [](lua_State* L) -> int {
        GameObject* go = SelfObject(L);
        const engine::lua::ClassInfo* want = ClassArg(L, 2);
        // Made after both arguments have been checked, and returned empty when nothing matches.
        lua_newtable(L);
        lua_Integer n = 0;
        for (const auto& c : go->components()) {
            const engine::lua::ClassInfo* dyn = c->alive() ? engine::lua::FindClass(typeid(*c)) : nullptr;
            if (dyn == nullptr || !engine::lua::IsA(dyn, want)) continue;
            engine::lua::PushPointer(L, c.get());
            // The table sits at -2 while the component is on top, and lua_rawseti pops the
            // component again. The counter rises only on a match, so the list starts at 1 and has
            // no gaps: of three components where the second is dead, the others get slots 1 and 2.
            lua_rawseti(L, -2, ++n);
        }
        return 1;
    });
}

// Searches depth first: the object itself, then each child's whole subtree in child order. If the
// first child has a match only in its own child and the second child matches directly, the deeper
// one under the first child is returned.
Component* InChildren(GameObject* go, const engine::lua::ClassInfo* want, bool includeInactive) {
    // An inactive object ends the search for its whole subtree, not just for itself, unless
    // inactive ones are included. A component's own enabled flag plays no part.
    if (!go->activeInHierarchy() && !includeInactive) return nullptr;
    if (Component* c = FindComponent(go, want)) return c;
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i)
        if (Component* c = InChildren(t->GetChild(i)->gameObject(), want, includeInactive)) return c;
    return nullptr;
}

int GetComponentInChildrenOfType(lua_State* L) {
    return engine::lua::ProtectPlain(L, [](lua_State* L) -> int {
        GameObject* go = SelfObject(L);
        const engine::lua::ClassInfo* want = ClassArg(L, 2);
        // An absent third argument counts as false, so inactive objects are skipped by default.
        // Lua treats the number 0 as true, so passing 0 includes them.
        bool includeInactive = lua_toboolean(L, 3) != 0;
        engine::lua::PushPointer(L, InChildren(go, want, includeInactive));
        return 1;
    });
}

// Adds a component made by the factory its class registered with the engine.
int AddComponentOfType(lua_State* L) {
    return engine::lua::ProtectPlain(L, [](lua_State* L) -> int {
        // Accepts only a game object, unlike the lookups above, which also take a component as
        // self. For that reason it is registered on GameObject and not on Component.
        GameObject* go = engine::lua::CheckSelf<GameObject>(L);
        const engine::lua::ClassInfo* want = ClassArg(L, 2);
        const std::string& shown = want->luaName.empty() ? want->cppName : want->luaName;
        // Tested before the registry so that the script gets the specific reason. The text
        // continues the sentence, as in "AddComponent: engine.Transform is made with its game
        // object (every object has exactly one)".
        if (want->notCreatable != nullptr)
            throw engine::lua::HostError("AddComponent: " + shown + " " + want->notCreatable);
        // The registry is asked in two steps, from C++ type to name and from name to entry. An
        // empty name means the type has no entry, and an entry without a create function is
        // refused in the same way.
        std::string_view name = engine::ComponentRegistry::NameOf(want->type);
        const engine::ComponentType* type = name.empty() ? nullptr : engine::ComponentRegistry::Find(name);
        if (type == nullptr || !type->create)
            throw engine::lua::HostError("AddComponent: " + shown + " is not a component type");
        std::unique_ptr<Component> made = type->create();
        // The plain pointer has to be taken before the move, because made is empty afterwards. If
        // Attach refuses the component, raw is cleared so that the script never receives a pointer
        // to a component the object did not take.
        Component* raw = made.get();
        if (!go->Attach(std::move(made))) raw = nullptr;
        engine::lua::PushPointer(L, raw);
        return 1;
    });
}
}  // namespace

void Lua_engine_Object::reg(lua_State* L) {
    Class<Object>(L, "engine.Object")
        .Method<&Object::GetInstanceID>("GetInstanceID")
        .Method<&Object::Destroy>("Destroy")
        .Method<&Object::DestroyImmediate>("DestroyImmediate")
        .Method<&Object::KeepAcrossSceneLoads>("KeepAcrossSceneLoads")
        .Property<&Object::name, &Object::SetName>("name")
        .Finish();
}

// The component functions go in through Function as raw Lua functions because their class argument
// may be a type table or a string, which a typed C++ signature does not express. Properties with
// nullptr in second place have no setter, so activeSelf is changed through SetActive.
void Lua_engine_GameObject::reg(lua_State* L) {
    Class<GameObject>(L, "engine.GameObject")
        .Base<Object>()
        .Ctors<Fn<&NewGameObject>, Fn<&NewNamedGameObject>>()
        .Method<&GameObject::Find>("Find")
        .Method<&GameObject::SetActive>("SetActive")
        .Method<&GameObject::CompareTag>("CompareTag")
        .Function("GetComponent", &GetComponentOfType)
        .Function("GetComponents", &GetComponentsOfType)
        .Function("GetComponentInChildren", &GetComponentInChildrenOfType)
        .Function("AddComponent", &AddComponentOfType)
        .Property<&GameObject::transform, nullptr>("transform")
        .Property<&GameObject::activeSelf, nullptr>("activeSelf")
        .Property<&GameObject::activeInHierarchy, nullptr>("activeInHierarchy")
        .Property<&GameObject::layer, &GameObject::SetLayer>("layer")
        .Property<&GameObject::tag, &GameObject::SetTag>("tag")
        .Finish();
}

// Shares its three lookups with GameObject, which works because SelfObject resolves either kind of
// self to the game object. The NotCreatable text is what AddComponentOfType shows when a script
// names this class.
void Lua_engine_Component::reg(lua_State* L) {
    Class<Component>(L, "engine.Component")
        .Base<Object>()
        .NotCreatable("is the abstract base of every component (add one of its derived classes)")
        .Function("GetComponent", &GetComponentOfType)
        .Function("GetComponents", &GetComponentsOfType)
        .Function("GetComponentInChildren", &GetComponentInChildrenOfType)
        .Property<&Component::gameObject, nullptr>("gameObject")
        .Property<&Component::transform, nullptr>("transform")
        .Property<&Component::enabled, &Component::SetEnabled>("enabled")
        .Finish();
}

// SetParent has two forms, told apart by their arguments: the parent alone goes to SetParentKeep,
// the full list to the member itself. The parent property has no setter, so a script changes the
// parent through SetParent.
void Lua_engine_Transform::reg(lua_State* L) {
    Class<Transform>(L, "engine.Transform")
        .Base<Component>()
        .NotCreatable("is made with its game object (every object has exactly one)")
        .Overloads<Fn<&SetParentKeep>, Fn<&Transform::SetParent>>("SetParent")
        .Method<&Transform::GetChild>("GetChild")
        .Method<&Transform::Find>("Find")
        .Method<&Transform::TransformPoint>("TransformPoint")
        .Method<&Transform::InverseTransformPoint>("InverseTransformPoint")
        .Method<&Transform::IsChildOf>("IsChildOf")
        .Property<&Transform::position, &Transform::SetPosition>("position")
        .Property<&Transform::localPosition, &Transform::SetLocalPosition>("localPosition")
        .Property<&Transform::rotation, &Transform::SetRotation>("rotation")
        .Property<&Transform::localRotation, &Transform::SetLocalRotation>("localRotation")
        .Property<&Transform::localScale, &Transform::SetLocalScale>("localScale")
        .Property<&Transform::eulerAngles, &Transform::SetEulerAngles>("eulerAngles")
        .Property<&Transform::parent, nullptr>("parent")
        .Property<&Transform::root, nullptr>("root")
        .Property<&Transform::childCount, nullptr>("childCount")
        .Property<&Transform::forward, nullptr>("forward")
        .Property<&Transform::right, nullptr>("right")
        .Property<&Transform::up, nullptr>("up")
        .Finish();
}

}  // namespace QM::Lua
