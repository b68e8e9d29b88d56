#pragma once
// Scenes: object trees loaded from asset bundles, single or additive, with progress and an
// activation hold; unloads; the active scene; scene events; moving objects between scenes.
//
// Contract (main thread only):
//  1. A scene is found by level name (file name without extension, case-insensitive) or by its
//     path among the scenes of the loaded asset bundles. Its content is {"objects": [template,
//     ...]}: each template becomes a root object of the new scene.
//  2. LoadSceneAsync completes in later frames (the asset-load pump): the call only finds the
//     scene; its content is read from the bundle in the first frame step. Progress climbs to
//     0.9; while allowSceneActivation is false the load holds there, not done; once allowed, the
//     frame steps build the scene's root objects, at most activationBudget() objects per frame
//     step for all loads together (at least one root per step), with progress from 0.9 towards
//     1, and the step that builds the last one completes the operation. A single load begins
//     building only once no other scene is being built (it waits at 0.9 until then). A scene being built is not loaded: it is not among the
//     loaded scenes, IsLoaded() is false and objects cannot be moved into it. Content that
//     cannot be read completes the operation with an invalid scene() and an error line.
//  6. IsLoaded, GetRootGameObjects and rootCount answer from the live state (a Scene value is a
//     snapshot: its isLoaded field does not change when the scene is unloaded later); root queries
//     use the world's root index and never walk other objects.
//  3. Single mode unloads every other loaded scene (objects kept across loads stay) and makes the
//     new scene active; Additive adds it and leaves the active scene. There is always an active
//     scene: unloading the active one makes the first scene still loaded active (an
//     activeSceneChanged follows its sceneUnloaded), and the last loaded scene cannot be unloaded.
//     Objects created while a scene unloads go to the scene that will be active.
//  4. Events run in this order: sceneUnloaded for each scene a single load removed, sceneLoaded,
//     then activeSceneChanged. Listeners may add or remove listeners.
//  5. Loop::Reset forgets every scene but the start scene (handle 0, active), drops scenes being
//     built and restores the activation budget.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/bundle_file.h"
#include "engine/assets/load_operation.h"
#include "engine/core/core.h"

namespace engine {

enum class LoadSceneMode { Single, Additive };

struct Scene {
    SceneHandle handle = -2;  // -2: not a valid scene
    std::string name;
    std::string path;
    bool isLoaded = false;
    bool IsValid() const { return handle != -2; }
    friend bool operator==(const Scene& a, const Scene& b) { return a.handle == b.handle; }
};

class AssetBundle;

class SceneLoadOperation : public FrameLoad {
  public:
    SceneLoadOperation(std::string name, std::string path, std::shared_ptr<AssetBundle> bundle,
                       BundleEntry entry, LoadSceneMode mode);
    ~SceneLoadOperation() override;
    void Advance() override;
    // The scene made by this load (valid once done, unless its content could not be read).
    const Scene& scene() const { return scene_; }

  private:
    struct Build;
    bool Read();
    std::string name_;
    std::string path_;
    std::shared_ptr<AssetBundle> bundle_;
    BundleEntry entry_;
    LoadSceneMode mode_;
    int step_ = 0;
    Scene scene_;
    std::unique_ptr<Build> build_;
};

class SceneManager {
  public:
    using ListenerId = std::uint64_t;

    // Null (and an error) when no loaded bundle holds the scene.
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view sceneNameOrPath,
                                                              LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads a loaded scene in the next frame step; null when it is not loaded or is the only one.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(const Scene& scene);
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view sceneName);

    // Live: the scene is loaded now (built and not unloaded since).
    static bool IsLoaded(const Scene& scene);
    // The live root objects of a loaded scene, in root order; empty when it is not loaded.
    static std::vector<GameObject*> GetRootGameObjects(const Scene& scene);
    static int rootCount(const Scene& scene);
    // Objects the scene loads build per frame step, all together (at least one root per step).
    static int activationBudget();
    static void SetActivationBudget(int objectsPerStep);

    static Scene GetActiveScene();
    // False when the scene is not loaded.
    static bool SetActiveScene(const Scene& scene);
    static int sceneCount();
    static Scene GetSceneAt(int index);
    static Scene GetSceneByName(std::string_view name);
    static Scene GetSceneByPath(std::string_view path);
    // Moves a root object into a loaded scene; false for a child object or a scene not loaded.
    static bool MoveGameObjectToScene(GameObject* go, const Scene& scene);

    static ListenerId AddSceneLoaded(std::function<void(const Scene&, LoadSceneMode)> fn);
    static ListenerId AddSceneUnloaded(std::function<void(const Scene&)> fn);
    static ListenerId AddActiveSceneChanged(std::function<void(const Scene& previous, const Scene& next)> fn);
    // The same, tied to an owner (a component or game object): skipped, and forgotten, once the
    // owner is destroyed, so a listener never runs on a freed owner.
    static ListenerId AddSceneLoaded(const Object* owner, std::function<void(const Scene&, LoadSceneMode)> fn);
    static ListenerId AddSceneUnloaded(const Object* owner, std::function<void(const Scene&)> fn);
    static ListenerId AddActiveSceneChanged(const Object* owner,
                                            std::function<void(const Scene& previous, const Scene& next)> fn);
    static void RemoveListener(ListenerId id);

  private:
    friend class SceneLoadOperation;
    friend class SceneUnloadOperation;
    // Starts building a scene: a single load unloads the other scenes first.
    static Scene BeginActivation(const std::string& name, const std::string& path, LoadSceneMode mode,
                                 Scene& previousActive);
    // The scene is built: it joins the loaded scenes and its events run.
    static void FinishActivation(Scene& scene, LoadSceneMode mode, const Scene& previousActive);
    static void UnloadNow(SceneHandle handle);
};

}  // namespace engine
