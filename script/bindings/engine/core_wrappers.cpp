// Wrappers of the engine's scene objects: objects, game objects, components, transforms.

#include "engine/core/core.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Transform;

GameObject* NewGameObject() {
    return GameObject::Create();
}
GameObject* NewNamedGameObject(std::string name) {
    return GameObject::Create(std::move(name));
}
bool SetParentKeep(Transform* t, Transform* parent) {
    return t->SetParent(parent);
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

void Lua_engine_GameObject::reg(lua_State* L) {
    Class<GameObject>(L, "engine.GameObject")
        .Base<Object>()
        .Ctors<Fn<&NewGameObject>, Fn<&NewNamedGameObject>>()
        .Method<&GameObject::Find>("Find")
        .Method<&GameObject::SetActive>("SetActive")
        .Method<&GameObject::CompareTag>("CompareTag")
        .Property<&GameObject::transform, nullptr>("transform")
        .Property<&GameObject::activeSelf, nullptr>("activeSelf")
        .Property<&GameObject::activeInHierarchy, nullptr>("activeInHierarchy")
        .Property<&GameObject::layer, &GameObject::SetLayer>("layer")
        .Property<&GameObject::tag, &GameObject::SetTag>("tag")
        .Finish();
}

void Lua_engine_Component::reg(lua_State* L) {
    Class<Component>(L, "engine.Component")
        .Base<Object>()
        .Property<&Component::gameObject, nullptr>("gameObject")
        .Property<&Component::transform, nullptr>("transform")
        .Property<&Component::enabled, &Component::SetEnabled>("enabled")
        .Finish();
}

void Lua_engine_Transform::reg(lua_State* L) {
    Class<Transform>(L, "engine.Transform")
        .Base<Component>()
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
