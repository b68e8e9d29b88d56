#pragma once
// World: every live game object, scene membership, queries, and the frame phases the loop drives.
//
// Contract (main thread only):
//  1. Objects are kept in creation order; every query walks that order.
//  2. Reset() destroys every object at once (OnDisable/OnDestroy run), drops queued destroys and
//     makes scene 0 the active scene again; component registries and factories are kept.
//  3. The Run* phase functions are for the frame loop (engine/loop); components added during a
//     phase take part from the next frame on (Start first).
//  4. Scene handles are plain ints managed by the scene layer; 0 exists from the start and
//     kKeepAcrossLoadsScene holds objects kept across loads.

#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

class World {
  public:
    static void Reset();

    // Every game object (roots and children) in creation order, including inactive ones.
    static const std::vector<GameObject*>& AllObjects();
    // The scene's live root objects, in the order they became its roots (a root index is kept, so
    // this never walks other objects).
    static std::vector<GameObject*> RootObjects(SceneHandle scene);
    static int RootCount(SceneHandle scene);

    template <class T>
    static T* FindObjectOfType(bool includeInactive = false) {
        for (GameObject* go : AllObjects()) {
            if (!go->alive() || (!includeInactive && !go->activeInHierarchy())) continue;
            if (T* t = go->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
        std::vector<T*> out;
        for (GameObject* go : AllObjects()) {
            if (!go->alive() || (!includeInactive && !go->activeInHierarchy())) continue;
            for (T* t : go->GetComponents<T>()) out.push_back(t);
        }
        return out;
    }

    // Scenes (the scene layer gives the handles their meaning).
    static SceneHandle activeScene();
    static void SetActiveScene(SceneHandle scene);
    static SceneHandle NewSceneHandle();
    // Moves a root object (and its subtree) to another scene; false for a non-root object.
    static bool MoveToScene(GameObject* root, SceneHandle scene);
    // Destroys now every root object of the scene (and their subtrees).
    static void DestroyScene(SceneHandle scene);

    // Low-memory notice: subscribers are called in subscription order by SendLowMemory.
    using SubscriptionId = std::uint64_t;
    static SubscriptionId SubscribeLowMemory(std::function<void()> handler);
    static void UnsubscribeLowMemory(SubscriptionId id);
    // Application events to every enabled component of an active object, in frame order.
    static void SendApplicationPause(bool paused);
    static void SendApplicationFocus(bool focused);
    static void SendApplicationQuit();
    static void SendLowMemory();

    // Frame phases, driven by the loop.
    static void RunPendingStarts();
    static void RunFixedUpdate();
    static void RunUpdate();
    static void RunLateUpdate();
    // Destroys what Object::Destroy queued during the frame.
    static void ProcessDeferredDestroys();
};

}  // namespace engine
