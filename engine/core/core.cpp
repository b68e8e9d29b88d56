// Objects, components, game objects and the world's bookkeeping.

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "engine/core/world_internal.h"
#include "engine/log/log.h"

namespace engine {

void (*g_stopRoutinesOf)(Component*) = nullptr;

namespace {
InstanceId g_nextId = 1;

// Handles for a walk across callbacks; the first N live inline, so small walks allocate nothing.
template <class T, std::size_t N>
class SmallRefs {
  public:
    void Push(T* p) {
        if (n_ < N)
            inline_[n_] = Ref<T>(p);
        else
            more_.emplace_back(p);
        ++n_;
    }
    std::size_t size() const { return n_; }
    Ref<T>& operator[](std::size_t i) { return i < N ? inline_[i] : more_[i - N]; }

  private:
    Ref<T> inline_[N];
    std::vector<Ref<T>> more_;
    std::size_t n_ = 0;
};

void StopRoutines(Component* c) {
    if (g_stopRoutinesOf) g_stopRoutinesOf(c);
}
}  // namespace

WorldState& State() {
    static WorldState state;
    return state;
}

void LogCallbackFailure(const char* what, const Component* c, const char* message) {
    const GameObject* go = c ? c->gameObject() : nullptr;
    Log::Errorf("[Engine] {} on \"{}\" failed: {}", what, go ? go->name() : std::string(), message);
}

// ---- Object ----

Object::Object(std::string name)
    : name_(std::move(name)), id_(g_nextId++), control_(std::make_shared<detail::ObjectControl>()) {
    control_->object = this;
}

Object::~Object() {
    control_->alive = false;
    control_->object = nullptr;
}

void Object::Destroy(Object* obj) {
    if (!IsAlive(obj) || obj->control_->destroyQueued) return;
    obj->control_->destroyQueued = true;
    State().destroyQueue.push_back(obj->control_);
}

void Object::DestroyImmediate(Object* obj) {
    if (IsAlive(obj)) obj->DestroyNow();
}

void Object::KeepAcrossSceneLoads(Object* obj) {
    if (!IsAlive(obj)) return;
    GameObject* go = dynamic_cast<GameObject*>(obj);
    if (!go) go = static_cast<Component*>(obj)->gameObject();
    if (!go) return;
    WorldAccess::SetScene(go->transform()->root()->gameObject(), kKeepAcrossLoadsScene);
}

// ---- WorldAccess ----

void WorldAccess::Register(Component* c) {
    auto& s = State();
    std::uint32_t cell = 0;
    if (c->lateCell_ != 0) {
        const bool requested = c->lateCell_ == Component::kLateCellUnregisteredRequested;
        if (!s.freeLateCells.empty()) {
            cell = s.freeLateCells.back();
            s.freeLateCells.pop_back();
        } else {
            cell = static_cast<std::uint32_t>(s.lateCells.size());
            s.lateCells.push_back(0);
        }
        s.lateCells[cell] = 0;
        if (requested) SetLateRequest(cell);
        c->lateCell_ = cell;
    }
    s.pending.push_back({c, c->control(), c->executionOrder(), s.nextSeq++, cell});
}

void WorldAccess::FreeLateCell(std::uint32_t cell) {
    if (cell == 0) return;
    ClearLateRequest(cell);
    State().freeLateCells.push_back(cell);
}

void WorldAccess::Awake(Component* c) {
    c->awoken_ = true;
    Guarded("Awake", c, [c] { c->Awake(); });
}

void WorldAccess::Enable(Component* c) {
    c->onEnableCalled_ = true;
    Guarded("OnEnable", c, [c] { c->OnEnable(); });
}

void WorldAccess::Disable(Component* c) {
    c->onEnableCalled_ = false;
    Guarded("OnDisable", c, [c] { c->OnDisable(); });
}

void WorldAccess::Destroyed(Component* c) {
    c->destroyCalled_ = true;
    Guarded("OnDestroy", c, [c] { c->OnDestroy(); });
}

void WorldAccess::MarkDead(Object* o) {
    o->control()->alive = false;
    ++State().deaths;
}

GameObject* WorldAccess::NewObject(std::string name) {
    auto& s = State();
    auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = go.get();
    auto t = std::unique_ptr<Transform>(new Transform());
    t->gameObject_ = raw;
    t->isTransform_ = true;
    t->awoken_ = t->started_ = true;
    raw->transform_ = t.get();
    raw->components_.push_back(std::move(t));
    raw->scene_ = s.activeScene;
    if (s.holes > 64 && s.holes * 2 > s.objects.size()) CompactObjects();
    raw->slot_ = s.objects.size();
    s.owned.push_back(std::move(go));
    s.objects.push_back(raw);
    AddRoot(raw);
    return raw;
}

void WorldAccess::CompactObjects() {
    auto& s = State();
    if (s.holes == 0) return;
    std::size_t out = 0;
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        if (!s.objects[i]) continue;
        s.objects[out] = s.objects[i];
        s.owned[out] = std::move(s.owned[i]);
        s.objects[out]->slot_ = out;
        ++out;
    }
    s.objects.resize(out);
    s.owned.resize(out);
    s.holes = 0;
}

void WorldAccess::SetScene(GameObject* go, SceneHandle scene) {
    bool root = go->transform()->parent() == nullptr;
    if (root) RemoveRoot(go);
    go->scene_ = scene;
    if (root) AddRoot(go);
}

void WorldAccess::AddRoot(GameObject* go) {
    auto& roots = State().roots[go->scene_];
    go->rootSlot_ = roots.list.size();
    roots.list.push_back(go);
}

void WorldAccess::RemoveRoot(GameObject* go) {
    auto& all = State().roots;
    auto it = all.find(go->scene_);
    if (it == all.end()) return;
    // Each root knows its place: leaving is O(1) and leaves a hole; the holes are squeezed out
    // once they make up half the list, so a scene unload stays linear in the scene's size.
    auto& roots = it->second;
    std::size_t slot = go->rootSlot_;
    if (slot >= roots.list.size() || roots.list[slot] != go) return;
    roots.list[slot] = nullptr;
    if (++roots.holes * 2 > roots.list.size()) {
        std::erase(roots.list, nullptr);
        roots.holes = 0;
        for (std::size_t i = 0; i < roots.list.size(); ++i) roots.list[i]->rootSlot_ = i;
    }
    if (roots.list.empty()) all.erase(it);
}

void WorldAccess::RemoveObject(GameObject* go) {
    auto& s = State();
    if (go->transform()->parent() == nullptr) RemoveRoot(go);
    // O(1): the slot becomes a hole, squeezed out by the next compaction.
    std::size_t slot = go->slot_;
    auto doomed = std::move(s.owned[slot]);
    s.objects[slot] = nullptr;
    ++s.holes;
    doomed.reset();  // frees it
}

// ---- Component ----

namespace detail {
CastTable* CastTableOf(const std::type_info& dynamicType) {
    static std::unordered_map<std::type_index, std::unique_ptr<CastTable>> tables;
    auto& t = tables[std::type_index(dynamicType)];
    if (!t) t = std::make_unique<CastTable>();
    return t.get();
}
int NextCastSlot() {
    static int next = 0;
    return next++;
}
}  // namespace detail

Component::Component() : Object("") {}
Component::~Component() = default;

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}

void Component::RequestLateUpdate() {
    if (lateCell_ == 0) return;
    if (lateCell_ >= kLateCellUnregisteredRequested) {
        lateCell_ = kLateCellUnregisteredRequested;  // taken over when it is registered
        return;
    }
    WorldAccess::SetLateRequest(lateCell_);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && alive() && !destroying_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (isTransform_ || enabled == enabled_) return;
    enabled_ = enabled;
    if (destroying_ || !gameObject_ || !gameObject_->activeInHierarchy() || !awoken_) return;
    if (enabled && !onEnableCalled_)
        WorldAccess::Enable(this);
    else if (!enabled && onEnableCalled_)
        WorldAccess::Disable(this);
}

void Component::DestroyNow() {
    if (isTransform_) {
        Log::Error("[Engine] a transform cannot be destroyed on its own; destroy its game object");
        return;
    }
    if (destroying_) return;
    destroying_ = true;
    // OnDisable or OnDestroy may destroy this component's object at once; that destruction then
    // finishes this one (it calls OnDestroy if it has not run yet) and frees this component.
    Ref<Component> self(this);
    if (onEnableCalled_) WorldAccess::Disable(this);
    if (!self) return;
    StopRoutines(this);
    if (awoken_) WorldAccess::Destroyed(this);
    if (!self) return;
    WorldAccess::MarkDead(this);
    if (gameObject_ && !gameObject_->destroying()) gameObject_->DetachComponent(this);  // frees this
}

// ---- GameObject ----

GameObject::GameObject(std::string name) : Object(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
    return WorldAccess::NewObject(std::move(name));
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> found;
    WorldAccess::CompactObjects();
    for (GameObject* go : State().objects) {
        if (go->alive() && go->CompareTag(tag) && go->activeInHierarchy()) found.push_back(go);
    }
    return found;
}

GameObject* GameObject::Find(std::string_view name) {
    std::vector<std::string_view> parts;
    bool rooted = !name.empty() && name.front() == '/';
    if (rooted) name.remove_prefix(1);
    for (std::size_t start = 0;;) {
        std::size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.empty() || parts.back().empty()) return nullptr;
    WorldAccess::CompactObjects();
    for (GameObject* go : State().objects) {
        if (!go->alive() || go->name() != parts.back() || !go->activeInHierarchy()) continue;
        const Transform* t = go->transform();
        bool match = true;
        for (std::size_t i = parts.size() - 1; i-- > 0;) {
            t = t->parent();
            if (!t || t->gameObject()->name() != parts[i]) {
                match = false;
                break;
            }
        }
        if (match && (!rooted || t->parent() == nullptr)) return go;
    }
    return nullptr;
}

void GameObject::RefreshActiveInHierarchy() {
    const Transform* parent = transform_->parent();
    const bool now = activeSelf_ && (parent == nullptr || parent->gameObject()->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // the flags below depend only on this one and their own
    activeInHierarchy_ = now;
    for (Transform* t : transform_->children_) t->gameObject()->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    if (active == activeSelf_ || destroying_) return;
    bool before = activeInHierarchy();
    activeSelf_ = active;
    RefreshActiveInHierarchy();
    bool after = activeInHierarchy();
    if (before != after) PropagateActive(after);
}

SceneHandle GameObject::scene() const {
    return WorldAccess::RawScene(transform_->root()->gameObject());
}

void GameObject::PropagateActive(bool nowActive) {
    // Callbacks may destroy (at once) or add components and children while we walk: walk handles
    // taken before the first callback, and stop once this object itself is gone or flipped back.
    Ref<GameObject> self(this);
    SmallRefs<Component, 8> comps;
    for (auto& c : components_)
        if (!c->isTransform_) comps.Push(c.get());
    for (std::size_t i = 0; i < comps.size(); ++i) {
        auto& ref = comps[i];
        if (!self || destroying_ || nowActive != activeInHierarchy()) return;
        Component* c = ref.get();
        if (!c || c->destroying_ || c->gameObject_ != this) continue;
        if (nowActive) {
            if (!c->awoken_) WorldAccess::Awake(c);
            if (!self) return;
            if (ref && c->enabled_ && !c->onEnableCalled_ && activeInHierarchy()) WorldAccess::Enable(c);
        } else {
            if (c->onEnableCalled_) WorldAccess::Disable(c);
            if (ref) StopRoutines(c);
        }
    }
    if (!self || destroying_) return;
    SmallRefs<GameObject, 8> children;
    for (Transform* t : transform_->children_) children.Push(t->gameObject());
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto& ref = children[i];
        if (!self || destroying_ || nowActive != activeInHierarchy()) return;
        GameObject* child = ref.get();
        // A child moved away by a callback got its own activation change from SetParent.
        if (!child || child->destroying_ || child->transform_->parent_ != transform_) continue;
        if (child->activeSelf_) child->PropagateActive(nowActive);
    }
}

bool GameObject::Attach(std::unique_ptr<Component> component) {
    if (!component) return false;
    if (destroying_ || !alive()) {
        Log::Warningf("[Engine] cannot add a component to \"{}\": it is being destroyed", name());
        return false;
    }
    Component* c = component.get();
    auto control = c->control();
    Ref<GameObject> self(this);  // Awake may destroy this object at once
    c->gameObject_ = this;
    components_.push_back(std::move(component));
    WorldAccess::Register(c);
    if (activeInHierarchy()) {
        WorldAccess::Awake(c);
        if (self && control->alive && c->enabled_ && !c->onEnableCalled_ && activeInHierarchy())
            WorldAccess::Enable(c);
    }
    return control->alive;
}

void GameObject::DetachComponent(Component* c) {
    std::erase_if(components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
}

namespace {
void CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) CollectSubtree(t->GetChild(i)->gameObject(), out);
}
}  // namespace

void GameObject::DestroyNow() {
    if (destroying_) return;
    Ref<GameObject> self(this);
    std::vector<GameObject*> subtree;
    CollectSubtree(this, subtree);
    std::vector<Ref<GameObject>> refs(subtree.begin(), subtree.end());
    for (GameObject* go : subtree) go->destroying_ = true;
    // Every OnDisable before any OnDestroy, as when a whole hierarchy goes away.
    for (auto& ref : refs) {
        GameObject* go = ref.get();
        if (!go) continue;
        // A component list of an object being destroyed neither grows nor shrinks; but a callback
        // that destroys an ancestor at once frees this object too, so check the handle after each.
        for (std::size_t i = 0; ref && i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (c->onEnableCalled_) WorldAccess::Disable(c);
            if (ref) StopRoutines(c);
        }
        if (!self) return;
    }
    for (auto& ref : refs) {
        GameObject* go = ref.get();
        if (!go) continue;
        for (std::size_t i = 0; ref && i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (c->destroyCalled_) continue;
            c->destroying_ = true;
            if (c->awoken_ && !c->isTransform_) WorldAccess::Destroyed(c);
            else c->destroyCalled_ = true;
        }
        if (!self) return;
    }
    // A callback that destroyed an ancestor at once took this subtree with it.
    if (!self) return;
    if (Transform* p = transform_->parent_) std::erase(p->children_, transform_);
    for (GameObject* go : subtree) {
        for (auto& c : go->components_) WorldAccess::MarkDead(c.get());
        go->MarkDead();
    }
    for (GameObject* go : subtree) WorldAccess::RemoveObject(go);  // frees them
}

// ---- World ----

const std::vector<GameObject*>& World::AllObjects() {
    WorldAccess::CompactObjects();
    return State().objects;
}

std::vector<GameObject*> World::RootObjects(SceneHandle scene) {
    std::vector<GameObject*> out;
    auto& roots = State().roots;
    auto it = roots.find(scene);
    if (it == roots.end()) return out;
    out.reserve(it->second.list.size());
    for (GameObject* go : it->second.list)
        if (go && go->alive()) out.push_back(go);
    return out;
}

int World::RootCount(SceneHandle scene) {
    auto& roots = State().roots;
    auto it = roots.find(scene);
    if (it == roots.end()) return 0;
    int n = 0;
    for (GameObject* go : it->second.list) n += go && go->alive() ? 1 : 0;
    return n;
}

SceneHandle World::activeScene() {
    return State().activeScene;
}
void World::SetActiveScene(SceneHandle scene) {
    State().activeScene = scene;
}
SceneHandle World::NewSceneHandle() {
    return State().nextScene++;
}

bool World::MoveToScene(GameObject* root, SceneHandle scene) {
    if (!IsAlive(root) || root->transform()->parent() != nullptr) return false;
    WorldAccess::SetScene(root, scene);
    return true;
}

void World::DestroyScene(SceneHandle scene) {
    // OnDestroy of one root may destroy another root at once: walk handles.
    auto roots = RootObjects(scene);
    std::vector<Ref<GameObject>> refs(roots.begin(), roots.end());
    for (auto& r : refs) Object::DestroyImmediate(r.get());
}

World::SubscriptionId World::SubscribeLowMemory(std::function<void()> handler) {
    auto& s = State();
    s.lowMemory.emplace_back(s.nextSubscription, std::move(handler));
    return s.nextSubscription++;
}

void World::UnsubscribeLowMemory(SubscriptionId id) {
    std::erase_if(State().lowMemory, [id](const auto& p) { return p.first == id; });
}

void World::SendLowMemory() {
    auto handlers = State().lowMemory;  // a handler may unsubscribe while we call
    for (auto& [id, fn] : handlers) {
        bool still = std::any_of(State().lowMemory.begin(), State().lowMemory.end(),
                                 [id = id](const auto& p) { return p.first == id; });
        if (still && fn) fn();
    }
}

namespace {
bool FrameOrderBefore(const PhaseEntry& a, const PhaseEntry& b) {
    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
}

// Appends the batch's entries that pass keep (already in frame order) and merges them into the
// list's frame order: linear, so a frame that adds thousands of components stays linear too.
template <class Keep>
void MergeInto(std::vector<PhaseEntry>& list, const std::vector<PhaseEntry>& batch, Keep keep) {
    const std::size_t mid = list.size();
    for (const PhaseEntry& e : batch)
        if (keep(e)) list.push_back(e);
    if (mid != 0 && mid != list.size())
        std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(mid), list.end(),
                           FrameOrderBefore);
}

void MergePending() {
    auto& s = State();
    if (s.pending.empty()) return;
    std::vector<ComponentEntry> pending;
    pending.swap(s.pending);
    std::erase_if(pending, [](const ComponentEntry& e) {
        if (e.control->alive) return false;
        WorldAccess::FreeLateCell(e.lateCell);
        return true;
    });
    // Registration order is seq order; frame order sorts by execution order first.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const ComponentEntry& a, const ComponentEntry& b) { return a.order < b.order; });
    std::vector<PhaseEntry> batch;
    batch.reserve(pending.size());
    for (const ComponentEntry& e : pending)
        batch.push_back({e.component, e.control.get(), e.component->gameObject(), e.seq, e.order, e.lateCell});
    auto has = [](std::uint8_t callback) {
        return [callback](const PhaseEntry& e) { return (WorldAccess::FrameCallbacks(e.component) & callback) != 0; };
    };
    MergeInto(s.fixedUpdates, batch, has(detail::kFixedUpdateCallback));
    MergeInto(s.updates, batch, has(detail::kUpdateCallback));
    MergeInto(s.lateUpdates, batch, [](const PhaseEntry& e) {
        return (WorldAccess::FrameCallbacks(e.component) & detail::kLateUpdateCallback) != 0 && e.lateCell == 0;
    });
    MergeInto(s.lateOnRequest, batch, [](const PhaseEntry& e) {
        return (WorldAccess::FrameCallbacks(e.component) & detail::kLateUpdateCallback) != 0 && e.lateCell != 0;
    });
    MergeInto(s.waitingStart, batch, [](const PhaseEntry& e) { return !e.component->started(); });
    const std::size_t mid = s.components.size();
    for (auto& e : pending) s.components.push_back(std::move(e));
    if (mid != 0)
        std::inplace_merge(s.components.begin(), s.components.begin() + static_cast<std::ptrdiff_t>(mid),
                           s.components.end(), [](const ComponentEntry& a, const ComponentEntry& b) {
                               return a.order != b.order ? a.order < b.order : a.seq < b.seq;
                           });
}

// Index loop re-reading the size: a callback may reset the world (the list empties); lists grow
// only in MergePending, never during a phase.
//
// Each entry's control block, component and game object are separate allocations, so over many
// components the walk waits on memory, not on the calls: it asks for an entry's memory a few
// entries before it gets there.
template <class F>
void ForEachRunnable(const std::vector<PhaseEntry>& list, const char* what, F&& call) {
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i + kAhead < list.size()) WorldAccess::Prefetch(list[i + kAhead]);  // the last few go without
        const PhaseEntry& e = list[i];
        if (!e.control->alive) continue;
        Component* c = e.component;
        if (!WorldAccess::RunnableWhileAlive(c)) continue;
        Guarded(what, c, [&] { call(c); });
    }
}

// The late phase: the components called every frame, merged in frame order with the
// late-on-request ones whose flag is set. While no flag is set, the on-request list is not
// walked at all; once a call sets one, the walk takes that list up from where it stands, so a
// request for a component further on is served in this phase. A flag is cleared right before
// its call (a request made during the call is for the next frame) and kept while the component
// may not run. Index walks re-reading the sizes, as above.
void RunLatePhase() {
    auto& s = State();
    const auto& every = s.lateUpdates;
    const auto& onRequest = s.lateOnRequest;
    std::size_t i = 0;
    std::size_t j = 0;
    bool merging = s.lateWanted != 0;
    const PhaseEntry* last = nullptr;  // the entry the walk passed last, in frame order
    PhaseEntry passed{};
    for (;;) {
        if (!merging && s.lateWanted != 0) {
            merging = true;
            if (last)
                j = static_cast<std::size_t>(
                    std::upper_bound(onRequest.begin(), onRequest.end(), *last, FrameOrderBefore) - onRequest.begin());
        }
        const bool haveEvery = i < every.size();
        const bool haveRequest = merging && j < onRequest.size();
        if (!haveEvery && !haveRequest) break;
        const bool fromEvery = haveEvery && (!haveRequest || FrameOrderBefore(every[i], onRequest[j]));
        passed = fromEvery ? every[i++] : onRequest[j++];
        last = &passed;
        if (!fromEvery && !s.lateCells[passed.lateCell]) continue;
        if (!passed.control->alive) continue;
        Component* c = passed.component;
        if (!WorldAccess::RunnableWhileAlive(c)) continue;
        if (!fromEvery) WorldAccess::ClearLateRequest(passed.lateCell);
        Guarded("LateUpdate", c, [c] { c->LateUpdate(); });
    }
}

template <class F>
void SendToAll(const char* what, F&& call) {
    // No merge here: an event sent from inside a frame phase must not reorder the list that
    // phase is walking.
    auto& s = State();
    // Index loops: handlers may add components (they land in pending and get the event too).
    for (std::size_t i = 0; i < s.components.size(); ++i) {
        Component* c = s.components[i].component;
        if (s.components[i].control->alive && c->awoken() && c->isActiveAndEnabled())
            Guarded(what, c, [&] { call(c); });
    }
    for (std::size_t i = 0; i < s.pending.size(); ++i) {
        Component* c = s.pending[i].component;
        if (s.pending[i].control->alive && c->awoken() && c->isActiveAndEnabled())
            Guarded(what, c, [&] { call(c); });
    }
}
}  // namespace

void World::SendApplicationPause(bool paused) {
    SendToAll("OnApplicationPause", [paused](Component* c) { c->OnApplicationPause(paused); });
}
void World::SendApplicationFocus(bool focused) {
    SendToAll("OnApplicationFocus", [focused](Component* c) { c->OnApplicationFocus(focused); });
}
void World::SendApplicationQuit() {
    SendToAll("OnApplicationQuit", [](Component* c) { c->OnApplicationQuit(); });
}

void World::RunPendingStarts() {
    auto& s = State();
    // Starts may add components; those start in the same pass, before any Update.
    for (int pass = 0; pass < 64; ++pass) {
        MergePending();
        auto& waiting = s.waitingStart;
        bool left = false;  // some entry is started or dead now
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            const PhaseEntry e = waiting[i];
            Component* c = e.component;
            if (!e.control->alive || c->started()) {
                left = true;
                continue;
            }
            if (!c->isActiveAndEnabled()) continue;
            WorldAccess::SetStarted(c);
            left = true;
            Guarded("Start", c, [c] { c->Start(); });
        }
        if (left)
            std::erase_if(waiting, [](const PhaseEntry& e) { return !e.control->alive || e.component->started(); });
        if (s.pending.empty()) break;
    }
}

void World::RunFixedUpdate() {
    ForEachRunnable(State().fixedUpdates, "FixedUpdate", [](Component* c) { c->FixedUpdate(); });
}
void World::RunUpdate() {
    ForEachRunnable(State().updates, "Update", [](Component* c) { c->Update(); });
}
void World::RunLateUpdate() {
    RunLatePhase();
}

void World::ProcessDeferredDestroys() {
    auto& s = State();
    // OnDestroy may queue more destroys; they happen in this same frame.
    for (int pass = 0; pass < 64 && !s.destroyQueue.empty(); ++pass) {
        std::vector<std::shared_ptr<detail::ObjectControl>> queue;
        queue.swap(s.destroyQueue);
        for (auto& ctl : queue)
            if (ctl->alive && ctl->object) Object::DestroyImmediate(ctl->object);
    }
    if (s.deaths != s.sweptDeaths) {
        // The phase lists borrow the control blocks the main list owns: drop them first.
        auto dead = [](const PhaseEntry& e) { return !e.control->alive; };
        std::erase_if(s.fixedUpdates, dead);
        std::erase_if(s.updates, dead);
        std::erase_if(s.lateUpdates, dead);
        std::erase_if(s.lateOnRequest, dead);
        std::erase_if(s.waitingStart, dead);
        std::erase_if(s.components, [](const ComponentEntry& e) {
            if (e.control->alive) return false;
            WorldAccess::FreeLateCell(e.lateCell);
            return true;
        });
        s.sweptDeaths = s.deaths;
    }
    WorldAccess::CompactObjects();
}

void World::Reset() {
    auto& s = State();
    s.resetting = true;
    for (int pass = 0; pass < 16 && (WorldAccess::CompactObjects(), !s.objects.empty()); ++pass) {
        std::vector<Ref<GameObject>> roots;
        for (GameObject* go : s.objects)
            if (go->transform()->parent() == nullptr) roots.emplace_back(go);
        for (auto& r : roots) Object::DestroyImmediate(r.get());
    }
    if (!s.objects.empty()) {
        Log::Error("[Engine] objects kept being created while the world was reset; dropping them");
        s.objects.clear();
        s.owned.clear();
        s.holes = 0;
    }
    s.roots.clear();
    s.fixedUpdates.clear();
    s.updates.clear();
    s.lateUpdates.clear();
    s.lateOnRequest.clear();
    s.waitingStart.clear();
    s.components.clear();
    s.pending.clear();
    s.destroyQueue.clear();
    s.lateCells.assign(1, 0);
    s.freeLateCells.clear();
    s.lateWanted = 0;
    s.lowMemory.clear();
    s.activeScene = 0;
    s.nextScene = 1;
    s.resetting = false;
}

}  // namespace engine
