#include "engine/scenes/scene_manager.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "engine/core/template.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"

namespace engine {
namespace {

struct Listener {
    SceneManager::ListenerId id;
    std::function<void(const Scene&, LoadSceneMode)> loaded;
    std::function<void(const Scene&)> unloaded;
    std::function<void(const Scene&, const Scene&)> activeChanged;
};

struct State {
    std::vector<Scene> scenes;  // loaded scenes, in load order
    std::vector<Listener> listeners;
    SceneManager::ListenerId nextId = 1;
    bool resetHookAdded = false;
};

void ResetScenes(State& s) {
    s.scenes.clear();
    s.scenes.push_back(Scene{0, "", "", true});
}

State& S() {
    static State s = [] {
        State st;
        ResetScenes(st);
        return st;
    }();
    if (!s.resetHookAdded) {
        s.resetHookAdded = true;
        Loop::AddResetHook([] {
            ResetScenes(S());
            S().listeners.clear();
        });
    }
    return s;
}

Scene* FindLoaded(SceneHandle h) {
    for (auto& sc : S().scenes)
        if (sc.handle == h) return &sc;
    return nullptr;
}

// Listeners may add or remove listeners: call a snapshot.
template <class F>
void Notify(F&& call) {
    auto snapshot = S().listeners;
    for (const auto& l : snapshot) call(l);
}

struct Found {
    std::shared_ptr<AssetBundle> bundle;
    const BundleEntry* entry = nullptr;
};

Found FindScene(std::string_view nameOrPath) {
    for (auto& b : AssetBundle::AllLoaded()) {
        const BundleEntry* e = b->FindEntry(nameOrPath);
        if (e && e->kind != AssetKind::Scene) e = nullptr;
        if (!e) e = b->FindSceneByLevelName(nameOrPath);
        if (e) return {b, e};
    }
    return {};
}

}  // namespace

class SceneUnloadOperation : public FrameLoad {
  public:
    explicit SceneUnloadOperation(SceneHandle h) : handle_(h) {}
    void Advance() override {
        SceneManager::UnloadNow(handle_);
        Complete();
    }

  private:
    SceneHandle handle_;
};

void SceneLoadOperation::Advance() {
    if (step_ < framesLeft_) {
        ++step_;
        SetProgress(0.9f * static_cast<float>(step_) / static_cast<float>(framesLeft_));
        if (step_ < framesLeft_) return;
    }
    // Loaded: becomes the scene only once activation is allowed (checked from the next step on
    // when it was held, so a caller can release it between frames).
    if (!allowSceneActivation()) return;
    scene_ = SceneManager::Activate(name_, path_, content_, mode_);
    content_.clear();
    Complete();
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view sceneNameOrPath,
                                                                 LoadSceneMode mode) {
    auto found = FindScene(sceneNameOrPath);
    if (!found.entry) {
        Log::Errorf(
            "Scene '{}' couldn't be loaded because it has not been added to the build settings or the "
            "AssetBundle "
            "has not been loaded.",
            sceneNameOrPath);
        return nullptr;
    }
    std::vector<std::uint8_t> content;
    if (!found.bundle->ReadEntry(*found.entry, content)) {
        Log::Errorf("Scene '{}' could not be read from its bundle", sceneNameOrPath);
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>(AssetObjectName(found.entry->name), found.entry->name,
                                                   std::move(content), mode);
    LoadOperations::Start(op);
    return op;
}

Scene SceneManager::Activate(const std::string& name, const std::string& path,
                             const std::vector<std::uint8_t>& content, LoadSceneMode mode) {
    auto tree = nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) {
        Log::Errorf("[Engine] scene {} is not a JSON object; it loads empty", path);
        tree = nlohmann::json::object();
    }
    Scene previous = GetActiveScene();
    if (mode == LoadSceneMode::Single) {
        auto old = S().scenes;
        for (const auto& sc : old) UnloadNow(sc.handle);
    }
    Scene scene{World::NewSceneHandle(), name, path, true};
    S().scenes.push_back(scene);
    // Build the content inside the new scene, so its objects belong to it from their Awake on.
    SceneHandle restore = World::activeScene();
    World::SetActiveScene(scene.handle);
    if (auto it = tree.find("objects"); it != tree.end() && it->is_array()) {
        for (const auto& obj : *it) Instantiate(obj);
    }
    if (mode == LoadSceneMode::Additive && FindLoaded(restore)) World::SetActiveScene(restore);
    Notify([&](const Listener& l) {
        if (l.loaded) l.loaded(scene, mode);
    });
    if (mode == LoadSceneMode::Single) {
        Scene now = GetActiveScene();
        Notify([&](const Listener& l) {
            if (l.activeChanged) l.activeChanged(previous, now);
        });
    }
    return scene;
}

void SceneManager::UnloadNow(SceneHandle handle) {
    auto& v = S().scenes;
    auto it = std::find_if(v.begin(), v.end(), [&](const Scene& s) { return s.handle == handle; });
    if (it == v.end()) return;
    Scene gone = *it;
    v.erase(it);
    World::DestroyScene(handle);
    gone.isLoaded = false;
    Notify([&](const Listener& l) {
        if (l.unloaded) l.unloaded(gone);
    });
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const Scene& scene) {
    if (!scene.IsValid() || !FindLoaded(scene.handle)) return nullptr;
    auto op = std::make_shared<SceneUnloadOperation>(scene.handle);
    LoadOperations::Start(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view sceneName) {
    return UnloadSceneAsync(GetSceneByName(sceneName));
}

Scene SceneManager::GetActiveScene() {
    if (auto* s = FindLoaded(World::activeScene())) return *s;
    return Scene{};
}

bool SceneManager::SetActiveScene(const Scene& scene) {
    if (!scene.IsValid() || !FindLoaded(scene.handle)) return false;
    Scene previous = GetActiveScene();
    World::SetActiveScene(scene.handle);
    if (!(previous == scene)) {
        Notify([&](const Listener& l) {
            if (l.activeChanged) l.activeChanged(previous, scene);
        });
    }
    return true;
}

int SceneManager::sceneCount() {
    return static_cast<int>(S().scenes.size());
}

Scene SceneManager::GetSceneAt(int index) {
    if (index < 0 || index >= sceneCount()) return Scene{};
    return S().scenes[static_cast<std::size_t>(index)];
}

Scene SceneManager::GetSceneByName(std::string_view name) {
    auto lower = ToLowerAscii(name);
    for (const auto& s : S().scenes)
        if (ToLowerAscii(s.name) == lower) return s;
    return Scene{};
}

Scene SceneManager::GetSceneByPath(std::string_view path) {
    auto lower = ToLowerAscii(path);
    for (const auto& s : S().scenes)
        if (s.path == lower) return s;
    return Scene{};
}

bool SceneManager::MoveGameObjectToScene(GameObject* go, const Scene& scene) {
    if (!go || !scene.IsValid() || !FindLoaded(scene.handle)) return false;
    return World::MoveToScene(go, scene.handle);
}

SceneManager::ListenerId SceneManager::AddSceneLoaded(std::function<void(const Scene&, LoadSceneMode)> fn) {
    auto id = S().nextId++;
    S().listeners.push_back({id, std::move(fn), nullptr, nullptr});
    return id;
}

SceneManager::ListenerId SceneManager::AddSceneUnloaded(std::function<void(const Scene&)> fn) {
    auto id = S().nextId++;
    S().listeners.push_back({id, nullptr, std::move(fn), nullptr});
    return id;
}

SceneManager::ListenerId SceneManager::AddActiveSceneChanged(
    std::function<void(const Scene&, const Scene&)> fn) {
    auto id = S().nextId++;
    S().listeners.push_back({id, nullptr, nullptr, std::move(fn)});
    return id;
}

void SceneManager::RemoveListener(ListenerId id) {
    auto& v = S().listeners;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Listener& l) { return l.id == id; }), v.end());
}

}  // namespace engine
