/*
 * Keeps idle scene objects for reuse in two separate ways. In the first, static calls look a pool
 * up by name and forward to it; the pool fills itself from its template when built, and an
 * instance finds its way back through the name stored on its component. In the second, a component
 * keeps stacks by key, callers name the key on every get and release, and a coroutine drops unused
 * keys; a key must be configured before either call has an effect. Both take objects off their
 * lists before destroying them, because destruction can call back into the same lists.
 */
#include "host/object_pools.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "host/host_assets.h"

namespace QM {
// ---- Pool ---------------------------------------------------------------------------------------

Pool::Pool(engine::GameObject* root, std::string poolName, PoolTemplate poolObjectPrefab, int initialCount,
           PoolIncType type)
    : mPoolName(std::move(poolName)),
      mPoolPrefabObj(std::move(poolObjectPrefab)),
      mPoolIncType(type),
      mRootGameObject(root) {
    // The floor of 1 also keeps DOUBLE working, since doubling 0 would stay 0: a request for 0
    // gives 1, then 2, 4, 8.
    mPoolSize = std::max(initialCount, 1);
    Populate(mPoolSize);
}

void Pool::Populate(int count) {
    for (int i = 0; i < count; ++i) CreateOne();
}

void Pool::CreateOne() {
    engine::GameObject* go = engine::Instantiate(mPoolPrefabObj->tree());
    if (go == nullptr) {
        engine::Log::Errorf("[EasyObjectPoolMgr]:Could not instantiate the template of {}", mPoolName);
        return;
    }
    auto* po = go->AddComponent<PoolObject>();
    // Must be set before the instance is handed out: the name is how the manager finds the pool
    // again and how the pool recognises its own instances.
    po->mPoolName = mPoolName;
    AddObjectToPool(po);
}

// Shared by new and returned instances, so both reach the stack in the same state. Renaming undoes
// any name given while the instance was taken; without a live root the instance is detached from
// its parent.
void Pool::AddObjectToPool(PoolObject* po) {
    engine::GameObject* go = po->gameObject();
    go->SetActive(false);
    go->SetName(mPoolName);
    mAvailableObjStack.emplace_back(po);
    po->isPooled = true;
    go->transform()->SetParent(mRootGameObject.get() ? mRootGameObject->transform() : nullptr, false);
}

engine::GameObject* Pool::NextAvailableObject(bool autoActive) {
    // Idle instances destroyed elsewhere are dropped, never handed out.
    auto popLive = [this]() -> PoolObject* {
        while (!mAvailableObjStack.empty()) {
            PoolObject* po = mAvailableObjStack.back().get();
            mAvailableObjStack.pop_back();
            if (po != nullptr && engine::IsAlive(po->gameObject())) return po;
        }
        return nullptr;
    };
    PoolObject* po = popLive();
    if (po == nullptr) {
        if (mPoolIncType == PoolIncType::DOUBLE) {
            // Populate needs the old size, so the doubling comes after it: a pool of 4 makes 4
            // more and then counts 8.
            Populate(mPoolSize);
            mPoolSize *= 2;
            po = popLive();
        } else if (mPoolIncType == PoolIncType::INCREMENT) {
            Populate(1);
            mPoolSize += 1;
            po = popLive();
        }
    }
    // Still null for a FIXED pool, or when growing could not instantiate anything.
    if (po == nullptr) return nullptr;
    // Cleared before activation, so that an instance returned by code running during its own
    // activation is not refused as already pooled.
    po->isPooled = false;
    if (autoActive) po->gameObject()->SetActive(true);
    return po->gameObject();
}

void Pool::ReturnObjectToPool(PoolObject* po) {
    if (po->mPoolName != mPoolName) {
        engine::Log::Errorf("Trying to add object to incorrect pool {0} {1}", po->mPoolName, mPoolName);
        return;
    }
    // Without this check a second return would stack the instance twice, and two takers would
    // share it.
    if (po->isPooled) {
        engine::Log::Warning(po->gameObject()->name() +
                             " is already in pool. Why are you trying to return it again? Check usage.");
        return;
    }
    AddObjectToPool(po);
}

void Pool::Destory() {
    // OnDestroy of an instance may hand objects back to this pool (or take some): destroy from a
    // detached list, then again whatever arrived meanwhile, until nothing idle is left.
    while (!mAvailableObjStack.empty()) {
        auto idle = std::move(mAvailableObjStack);
        mAvailableObjStack.clear();
        for (auto& ref : idle)
            if (PoolObject* po = ref.get()) engine::Object::DestroyImmediate(po->gameObject());
    }
}

// ---- EasyObjectPoolMgr --------------------------------------------------------------------------

std::map<std::string, std::unique_ptr<Pool>>& EasyObjectPoolMgr::mPoolDict() {
    // Created on first use, so pools can be set up from other static initialisers without
    // depending on their order.
    static std::map<std::string, std::unique_ptr<Pool>> dict;
    return dict;
}

engine::Ref<engine::GameObject>& EasyObjectPoolMgr::mRootGameObject() {
    static engine::Ref<engine::GameObject> root;
    return root;
}

void EasyObjectPoolMgr::InitPool(const std::string& poolName, int size, PoolIncType type) {
    // Initialising an existing name is a no-op: the first size and growth policy stay, and the
    // asset is not loaded again.
    if (CheckHasPool(poolName)) return;
    PoolTemplate prefab = std::dynamic_pointer_cast<engine::TemplateAsset>(HostAssets::Load(poolName));
    if (prefab && prefab->kind() != engine::AssetKind::Template) prefab = nullptr;  // a scene is no template
    InitPoolFromPrefab(poolName, std::move(prefab), size, type);
}

void EasyObjectPoolMgr::InitPoolFromPrefab(const std::string& poolName, PoolTemplate prefabObj, int size,
                                           PoolIncType type) {
    if (CheckHasPool(poolName)) return;
    // Also catches a failed load, a wrong asset type and the scene case from InitPool, which all
    // arrive here as null.
    if (!engine::IsAlive(prefabObj)) {
        engine::Log::Error("[ResourceManager] Invalide prefab name for pooling :" + poolName);
        return;
    }
    // The right side is evaluated first, so the pool is fully populated before its name appears in
    // the map, and an exception from the constructor leaves no null entry. The pool keeps its own
    // handle to the current root; a later SetRootGameObject does not move it.
    mPoolDict()[poolName] =
        std::make_unique<Pool>(mRootGameObject().get(), poolName, std::move(prefabObj), size, type);
}

bool EasyObjectPoolMgr::CheckHasPool(const std::string& poolName) {
    return mPoolDict().count(poolName) != 0;
}

void EasyObjectPoolMgr::SetRootGameObject(engine::GameObject* root) {
    mRootGameObject() = root;
}

engine::GameObject* EasyObjectPoolMgr::GetObjectFromPool(const std::string& poolName, bool autoActive,
                                                         int autoCreateSize) {
    // An existing pool ignores autoCreateSize. With a size of 3 and nothing returned, the fourth
    // call gets null and a warning, because the pool made here is FIXED.
    if (!CheckHasPool(poolName) && autoCreateSize > 0) InitPool(poolName, autoCreateSize, PoolIncType::FIXED);
    Pool* pool = FindPool(poolName);
    if (pool == nullptr) {
        engine::Log::Error("[EasyObjectPoolMgr]:Invalid pool name specified: " + poolName);
        return nullptr;
    }
    engine::GameObject* result = pool->NextAvailableObject(autoActive);
    if (result == nullptr) engine::Log::Warning("[EasyObjectPoolMgr]:No object available in " + poolName);
    return result;
}

void EasyObjectPoolMgr::ReturnObjectToPool(engine::GameObject* gameObj) {
    if (!engine::IsAlive(gameObj)) return;
    auto* po = gameObj->GetComponent<PoolObject>();
    if (po == nullptr) {
        engine::Log::Warning("Specified object is not a pooled instance: " + gameObj->name());
        return;
    }
    Pool* pool = FindPool(po->mPoolName);
    // Reached by instances still taken when ClearPool ran; they are left as they are.
    if (pool == nullptr) {
        engine::Log::Warning("No pool available with name: " + po->mPoolName);
        return;
    }
    pool->ReturnObjectToPool(po);
}

void EasyObjectPoolMgr::ClearPool() {
    static bool clearing = false;
    if (clearing) return;  // asked again from an OnDestroy: the running clear accounts for it all
    clearing = true;
    // Instances destroyed here may return objects to pools already emptied (or make new pools):
    // repeat until every pool is empty, and only then forget them.
    auto& dict = mPoolDict();
    for (bool again = true; again;) {
        again = false;
        // A pool added by a callback does not invalidate this walk, as std::map insertion keeps
        // iterators valid. If it sorts before the current name, the next pass finds it.
        for (auto& [name, pool] : dict) {
            if (pool->IdleCount() == 0) continue;
            pool->Destory();
            again = true;
        }
    }
    auto pools = std::move(dict);
    dict.clear();
    mRootGameObject() = nullptr;
    clearing = false;
}

Pool* EasyObjectPoolMgr::FindPool(const std::string& poolName) {
    auto it = mPoolDict().find(poolName);
    return it == mPoolDict().end() ? nullptr : it->second.get();
}

// ---- ObjectsPooler ------------------------------------------------------------------------------

void ObjectsPooler::Start() {
    StartRoutine(Sweep());
}

void ObjectsPooler::AddConfig(const std::string& key, int maxCount, bool allowExpand) {
    // Checked by hand because emplace would silently keep the old stack and ignore the new limits.
    if (pool_.count(key) != 0)
        throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
    pool_.emplace(key, ObjectsStack(maxCount, allowExpand));
}

bool ObjectsPooler::HasConfig(const std::string& key) const {
    return pool_.count(key) != 0;
}

bool ObjectsPooler::HasObject(const std::string& key) const {
    auto it = pool_.find(key);
    return it != pool_.end() && it->second.Count() > 0;
}

const ObjectsStack* ObjectsPooler::FindStack(const std::string& key) const {
    auto it = pool_.find(key);
    return it == pool_.end() ? nullptr : &it->second;
}

engine::GameObject* ObjectsPooler::GetObject(const std::string& key, const engine::Vector3& position,
                                             const engine::Quaternion& rotation, engine::Transform* parent) {
    auto it = pool_.find(key);
    if (it == pool_.end()) return nullptr;
    auto& stack = it->second.stack_;
    engine::GameObject* go = nullptr;
    while (go == nullptr && !stack.empty()) {  // objects destroyed elsewhere are skipped
        go = stack.back().get();
        stack.pop_back();
    }
    // Returns before the stack is marked used, so a key whose gets all come back empty still
    // counts as unused for the sweep.
    if (go == nullptr) return nullptr;
    go->transform()->SetParent(parent, true);
    // Placed before activation, so the object is never active at its old position.
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
    go->SetActive(true);
    it->second.isUsed_ = true;
    return go;
}

// Searches the stacks of all keys, since an object may be released under a different key from the
// one it was taken from. The cost grows with the number of idle objects.
bool ObjectsPooler::IsIdle(const engine::GameObject* obj) const {
    for (const auto& [key, s] : pool_)
        for (const auto& ref : s.stack_)
            if (ref.get() == obj) return true;
    return false;
}

void ObjectsPooler::ReleaseObject(const std::string& key, engine::GameObject* obj) {
    if (!engine::IsAlive(obj)) return;
    auto it = pool_.find(key);
    if (it == pool_.end()) return;
    // Held twice, one object would be handed out by two later gets.
    if (IsIdle(obj)) return;
    ObjectsStack& s = it->second;
    // With a limit of 2 and no expansion, a third release destroys the object; with expansion it
    // is kept until ClearToDefault trims the stack.
    if (s.Count() < s.maxAmount_ || s.allowExpand_) {
        obj->SetActive(false);
        obj->transform()->SetParent(transform(), true);
        s.stack_.emplace_back(obj);
    } else {
        engine::Object::DestroyImmediate(obj);
    }
}

// OnDestroy of a destroyed object may release objects to any stack, even the one being emptied:
// every destruction works on objects already taken off their stack, and the stack is looked up
// again by key after each one (the key may be gone by then).
bool ObjectsPooler::DestroyAll(const std::string& key) {
    const auto life = control();  // the pooler itself may be destroyed by one of them
    bool destroyed = false;
    for (;;) {
        // Must come before any use of pool_, which is a member and goes away with the pooler. The
        // detached list below is local, so its loop can finish even then.
        if (!life->alive) return destroyed;
        auto it = pool_.find(key);
        if (it == pool_.end() || it->second.stack_.empty()) return destroyed;
        auto idle = std::move(it->second.stack_);
        it->second.stack_.clear();
        for (auto& ref : idle) {
            if (!ref) continue;
            engine::Object::DestroyImmediate(ref.get());
            destroyed = true;
        }
    }
}

// Gives callers a copy to walk, because callbacks may add or remove keys while objects are being
// destroyed.
std::vector<std::string> ObjectsPooler::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(pool_.size());
    for (const auto& [key, s] : pool_) keys.push_back(key);
    return keys;
}

void ObjectsPooler::ClearAllObjects() {
    const auto life = control();
    // Repeat until no stack holds anything: objects released into a stack already emptied in
    // this pass are destroyed in the next one.
    for (bool again = true; again && life->alive;) {
        again = false;
        for (const auto& key : Keys()) {
            if (!life->alive) return;
            // DestroyAll stands on the left so that it runs for every key; the other way round,
            // the first success would short-circuit the rest.
            again = DestroyAll(key) || again;
        }
    }
}

void ObjectsPooler::ClearObjects(const std::string& key) {
    DestroyAll(key);
}

// Trims each stack to its limit from the top: 5 objects with a limit of 2 lose the 3 released
// last. The stack is looked up again after each destruction, as a callback may have changed it or
// removed the key.
void ObjectsPooler::ClearToDefault() {
    const auto life = control();
    for (const auto& key : Keys()) {
        for (;;) {
            if (!life->alive) return;
            auto it = pool_.find(key);
            if (it == pool_.end()) break;
            auto& stack = it->second.stack_;
            // The empty test matters for a negative limit, which the size can never get down to.
            if (static_cast<int>(stack.size()) <= it->second.maxAmount_ || stack.empty()) break;
            engine::Ref<engine::GameObject> top = std::move(stack.back());
            stack.pop_back();
            engine::Object::DestroyImmediate(top.get());
        }
    }
}

void ObjectsPooler::SetClearUnusedObjectSpan(float seconds) {
    clearUnusedObjectSpan_ = seconds;
    wait_ = engine::WaitForSeconds{seconds};
}

void ObjectsPooler::SweepOnce() {
    unusedKeys_.clear();
    for (auto& [key, s] : pool_) {
        // A mark lasts one sweep. With a span of 600, a key last taken from at 100 s loses its
        // mark at 600 s and is removed at 1200 s. Releasing an object does not set the mark.
        if (s.isUsed_) {
            s.isUsed_ = false;
        } else {
            unusedKeys_.push_back(key);
        }
    }
    const auto life = control();
    // Moved to a local so the loop does not depend on a member that could vanish with the pooler.
    auto unused = std::move(unusedKeys_);
    unusedKeys_.clear();
    for (const auto& key : unused) {
        // Emptied right before its key goes, so nothing released meanwhile is dropped alive.
        DestroyAll(key);
        if (!life->alive) return;
        // The limits go with the stack: until AddConfig is called again, gets return null and
        // releases leave the object untouched.
        pool_.erase(key);
    }
}

engine::Routine ObjectsPooler::Sweep() {
    for (;;) {
        SweepOnce();
        // A copy, so changing the span does not alter a wait already under way.
        engine::WaitForSeconds wait = wait_;
        co_await wait;
    }
}

}  // namespace QM
