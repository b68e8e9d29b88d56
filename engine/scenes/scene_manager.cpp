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
    std::shared_ptr<detail::ObjectControl> owner;  // set for listeners tied to an owner
    std::function<void(const Scene&, LoadSceneMode)> loaded;
    std::function<void(const Scene&)> unloaded;
    std::function<void(const Scene&, const Scene&)> activeChanged;
};

constexpr int kDefaultActivationBudget = 256;

struct State {
    std::vector<Scene> scenes;  // loaded scenes, in load order
    std::vector<SceneHandle> building;  // scenes whose objects are being built
    int activationBudget = kDefaultActivationBudget;
    // The budget is shared by every load that builds in a frame step: what the step has spent.
    std::uint64_t budgetStep = 0;
    int spentInStep = 0;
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
            S().building.clear();
            S().activationBudget = kDefaultActivationBudget;
            S().spentInStep = 0;
        });
    }
    return s;
}

Scene* FindLoaded(SceneHandle h) {
    for (auto& sc : S().scenes)
        if (sc.handle == h) return &sc;
    return nullptr;
}

// Listeners may add or remove listeners (an owner destroyed by an earlier listener unsubscribes
// in its OnDestroy): call a snapshot, re-checking before each call that the listener is still
// subscribed, so a removed one is never called on its freed owner.
template <class F>
void Notify(F&& call) {
    auto snapshot = S().listeners;
    for (const auto& l : snapshot) {
        const auto& live = S().listeners;
        if (std::none_of(live.begin(), live.end(), [&](const Listener& x) { return x.id == l.id; })) continue;
        if (l.owner && !l.owner->alive) {
            SceneManager::RemoveListener(l.id);  // its owner is gone: it never runs again
            continue;
        }
        call(l);
    }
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
        if (SceneManager::sceneCount() <= 1 && FindLoaded(handle_))
            Log::Error("[Engine] the last loaded scene cannot be unloaded; it stays");
        else
            SceneManager::UnloadNow(handle_);
        Complete();
    }

  private:
    SceneHandle handle_;
};

// The parsed content and how far building has gone.
struct SceneLoadOperation::Build {
    nlohmann::json tree;
    std::size_t next = 0;   // next root template to build
    std::size_t total = 0;  // root templates
    bool begun = false;
    Scene previousActive;
};

SceneLoadOperation::SceneLoadOperation(std::string name, std::string path, std::shared_ptr<AssetBundle> bundle,
                                       BundleEntry entry, LoadSceneMode mode)
    : name_(std::move(name)), path_(std::move(path)), bundle_(std::move(bundle)), entry_(std::move(entry)),
      mode_(mode) {}

SceneLoadOperation::~SceneLoadOperation() = default;

namespace {

// Objects in a template: the root and every descendant.
int CountObjects(const nlohmann::json& tree) {
    int n = 1;
    if (auto it = tree.find("children"); it != tree.end() && it->is_array())
        for (const auto& c : *it) n += c.is_object() ? CountObjects(c) : 0;
    return n;
}

}  // namespace

bool SceneLoadOperation::Read() {
    std::vector<std::uint8_t> content;
    if (!bundle_ || !bundle_->ReadEntry(entry_, content)) {
        Log::Errorf("[Engine] scene {} could not be read from its bundle", path_);
        return false;
    }
    bundle_.reset();
    build_ = std::make_unique<Build>();
    build_->tree = nlohmann::json::parse(content.begin(), content.end(), nullptr, false);
    if (build_->tree.is_discarded() || !build_->tree.is_object()) {
        Log::Errorf("[Engine] scene {} is not a JSON object; it loads empty", path_);
        build_->tree = nlohmann::json::object();
    }
    if (auto it = build_->tree.find("objects"); it != build_->tree.end() && it->is_array()) {
        build_->total = it->size();
    } else {
        build_->tree["objects"] = nlohmann::json::array();
    }
    return true;
}

void SceneLoadOperation::Advance() {
    if (step_ < framesLeft_) {
        ++step_;
        // Reading happens in the pump, never inside the call that asked for the scene.
        if (step_ == 1 && !Read()) {
            Complete();
            return;
        }
        SetProgress(0.9f * static_cast<float>(step_) / static_cast<float>(framesLeft_));
        if (step_ < framesLeft_) return;
    }
    // Loaded: becomes the scene only once activation is allowed (checked from the next step on
    // when it was held, so a caller can release it between frames).
    if (!allowSceneActivation()) return;
    Build& b = *build_;
    if (!b.begun) {
        // A single load unloads the loaded scenes when it begins; a scene still being built is
        // not among them and would escape. So it begins only once nothing else is being built,
        // and the last single load to begin leaves its scene alone, however loads overlap.
        if (mode_ == LoadSceneMode::Single && !S().building.empty()) return;
        b.begun = true;
        scene_ = SceneManager::BeginActivation(name_, path_, mode_, b.previousActive);
    }
    State& s = S();
    if (s.budgetStep != LoadOperations::steps()) {
        s.budgetStep = LoadOperations::steps();
        s.spentInStep = 0;
    }
    // Build inside the new scene, so its objects belong to it from their Awake on.
    SceneHandle restore = World::activeScene();
    World::SetActiveScene(scene_.handle);
    const auto& roots = b.tree["objects"];
    const int budget = s.activationBudget;
    // The budget is per frame step, shared by every load building in it; the step's first root
    // is built whatever its size, so a root larger than the budget still gets built.
    while (b.next < b.total) {
        const auto& root = roots[b.next];
        int cost = root.is_object() ? CountObjects(root) : 1;
        if (s.spentInStep > 0 && s.spentInStep + cost > budget) break;
        ++b.next;
        s.spentInStep += cost;
        Instantiate(root);
    }
    World::SetActiveScene(restore);
    if (b.next < b.total) {
        SetProgress(0.9f + 0.1f * static_cast<float>(b.next) / static_cast<float>(b.total));
        return;
    }
    SceneManager::FinishActivation(scene_, mode_, b.previousActive);
    build_.reset();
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
    auto op = std::make_shared<SceneLoadOperation>(AssetObjectName(found.entry->name), found.entry->name,
                                                   found.bundle, *found.entry, mode);
    LoadOperations::Start(op);
    return op;
}

Scene SceneManager::BeginActivation(const std::string& name, const std::string& path, LoadSceneMode mode,
                                    Scene& previousActive) {
    previousActive = GetActiveScene();
    Scene scene{World::NewSceneHandle(), name, path, false};
    S().building.push_back(scene.handle);
    if (mode == LoadSceneMode::Single) {
        // The new scene is the active one before the old ones go, so an object made in an
        // OnDestroy during the unload lands in the scene that stays, not in a dying one.
        World::SetActiveScene(scene.handle);
        auto old = S().scenes;
        for (const auto& sc : old) UnloadNow(sc.handle);
    }
    return scene;
}

void SceneManager::FinishActivation(Scene& scene, LoadSceneMode mode, const Scene& previous) {
    std::erase(S().building, scene.handle);
    scene.isLoaded = true;
    S().scenes.push_back(scene);
    if (mode == LoadSceneMode::Single) World::SetActiveScene(scene.handle);
    Notify([&](const Listener& l) {
        if (l.loaded) l.loaded(scene, mode);
    });
    if (mode == LoadSceneMode::Single) {
        Scene now = GetActiveScene();
        Notify([&](const Listener& l) {
            if (l.activeChanged) l.activeChanged(previous, now);
        });
    }
}

void SceneManager::UnloadNow(SceneHandle handle) {
    auto& v = S().scenes;
    auto it = std::find_if(v.begin(), v.end(), [&](const Scene& s) { return s.handle == handle; });
    if (it == v.end()) return;
    Scene gone = *it;
    v.erase(it);
    // Unloading the active scene makes the first scene still loaded active first, so objects
    // created while it goes (in OnDestroy, in listeners) land in a scene that stays.
    Scene next;
    if (World::activeScene() == handle && !v.empty()) {
        next = v.front();
        World::SetActiveScene(next.handle);
    }
    World::DestroyScene(handle);
    gone.isLoaded = false;
    Notify([&](const Listener& l) {
        if (l.unloaded) l.unloaded(gone);
    });
    if (next.IsValid() && World::activeScene() == next.handle) {
        Notify([&](const Listener& l) {
            if (l.activeChanged) l.activeChanged(gone, next);
        });
    }
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const Scene& scene) {
    if (!scene.IsValid() || !FindLoaded(scene.handle)) return nullptr;
    if (sceneCount() <= 1) {
        Log::Error("[Engine] the last loaded scene cannot be unloaded; it stays");
        return nullptr;
    }
    auto op = std::make_shared<SceneUnloadOperation>(scene.handle);
    LoadOperations::Start(op);
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view sceneName) {
    return UnloadSceneAsync(GetSceneByName(sceneName));
}

bool SceneManager::IsLoaded(const Scene& scene) {
    return scene.IsValid() && FindLoaded(scene.handle) != nullptr;
}

std::vector<GameObject*> SceneManager::GetRootGameObjects(const Scene& scene) {
    if (!IsLoaded(scene)) return {};
    return World::RootObjects(scene.handle);
}

int SceneManager::rootCount(const Scene& scene) {
    return IsLoaded(scene) ? World::RootCount(scene.handle) : 0;
}

int SceneManager::activationBudget() {
    return S().activationBudget;
}

void SceneManager::SetActivationBudget(int objectsPerStep) {
    S().activationBudget = std::max(1, objectsPerStep);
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

namespace {
std::shared_ptr<detail::ObjectControl> OwnerControl(const Object* owner) {
    // A destroyed owner gets a dead control block, so the listener never runs.
    return IsAlive(owner) ? owner->control() : std::make_shared<detail::ObjectControl>(detail::ObjectControl{nullptr, false, false});
}
SceneManager::ListenerId AddListener(Listener l) {
    const auto id = S().nextId++;
    l.id = id;
    S().listeners.push_back(std::move(l));
    return id;
}
}  // namespace

SceneManager::ListenerId SceneManager::AddSceneLoaded(std::function<void(const Scene&, LoadSceneMode)> fn) {
    return AddListener({0, nullptr, std::move(fn), nullptr, nullptr});
}

SceneManager::ListenerId SceneManager::AddSceneUnloaded(std::function<void(const Scene&)> fn) {
    return AddListener({0, nullptr, nullptr, std::move(fn), nullptr});
}

SceneManager::ListenerId SceneManager::AddActiveSceneChanged(
    std::function<void(const Scene&, const Scene&)> fn) {
    return AddListener({0, nullptr, nullptr, nullptr, std::move(fn)});
}

SceneManager::ListenerId SceneManager::AddSceneLoaded(const Object* owner,
                                                      std::function<void(const Scene&, LoadSceneMode)> fn) {
    return AddListener({0, OwnerControl(owner), std::move(fn), nullptr, nullptr});
}

SceneManager::ListenerId SceneManager::AddSceneUnloaded(const Object* owner, std::function<void(const Scene&)> fn) {
    return AddListener({0, OwnerControl(owner), nullptr, std::move(fn), nullptr});
}

SceneManager::ListenerId SceneManager::AddActiveSceneChanged(const Object* owner,
                                                             std::function<void(const Scene&, const Scene&)> fn) {
    return AddListener({0, OwnerControl(owner), nullptr, nullptr, std::move(fn)});
}

void SceneManager::RemoveListener(ListenerId id) {
    auto& v = S().listeners;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Listener& l) { return l.id == id; }), v.end());
}

}  // namespace engine
