#pragma once
// SingletonComponent<T>: the base of components of which one instance serves the whole run.
//
// The first read of Instance() finds the first live T on an active object in the loaded scenes, or
// creates a scene object "SingletonOf" + T::TypeName() (the full type name, namespace included,
// e.g. "SingletonOfQM.ABTools.AssetBundleManager") holding a new T; the instance's object is kept
// across scene loads. An instance whose object (or itself) was destroyed reads as empty, so the
// next read finds or creates another. At quit, OnApplicationQuit empties it.
//
// Main thread only. T derives as `class T : public SingletonComponent<T>`, declares
// `static constexpr std::string_view TypeName() { return "QM.Full.Name"; }`, and an override of
// OnApplicationQuit must call SingletonComponent<T>::OnApplicationQuit().

#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace QM {

template <class T>
class SingletonComponent : public engine::Component {
  public:
    static T* Instance() {
        if (T* live = instance_.get()) return live;
        T* found = engine::World::FindObjectOfType<T>();
        if (!found) {
            engine::GameObject* go = engine::GameObject::Create("SingletonOf" + std::string(T::TypeName()));
            found = go->template AddComponent<T>();
        }
        instance_ = found;
        if (found) engine::Object::KeepAcrossSceneLoads(found->gameObject());
        return instance_.get();
    }
    // Makes sure the instance exists and returns it.
    static T* CreateSingleton() { return Instance(); }

    void OnApplicationQuit() override { instance_.reset(); }

  protected:
    SingletonComponent() = default;

  private:
    static inline engine::Ref<T> instance_;
};

}  // namespace QM
