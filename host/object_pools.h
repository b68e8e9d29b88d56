#pragma once
// Object pools: instances of scene objects kept for reuse instead of being made and destroyed.
//
// Named pools (EasyObjectPoolMgr, Pool, PoolObject): each pool holds idle instances of one
// template, grows by a fixed policy, and marks its instances with a PoolObject component so they
// can be handed back by object alone. Keyed stacks (ObjectsPooler, ObjectsStack): a component
// keeping, per key, a stack of idle objects handed back by the scripts, with a size limit per key,
// and a sweep that removes the keys not used for a whole period.
//
// Thread safety: main thread only.
//
// Invariants:
//   1. An idle instance is inactive, named after its pool, a child of the pool's root object, and
//      has isPooled set; a taken one has isPooled clear. Taken instances are not tracked.
//   2. A pool's size (instances made so far) only grows; FIXED pools never grow.
//   3. Idle objects are held by weak handles: one destroyed elsewhere reads as gone and is skipped
//      when taking, never handed out.
//   4. The sweep of an ObjectsPooler runs for the life of its component, first when it starts.
//   5. An object is idle at most once: a named pool refuses an instance already in it, a keyed
//      stack an object already held by any stack of its pooler.
//   6. Clearing accounts for every object: OnDestroy of a destroyed object may hand objects back
//      (to the pool or stack being cleared, too); they are destroyed by the same clear, never left
//      alive and untracked. Clearing never walks a list a callback can change.
//
// InitPool loads its template by asset path through HostAssets (the resource facade); a path that
// gives no template reports an invalid template.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/loop/routine.h"
#include "engine/math/math.h"

namespace QM {

enum class PoolIncType { FIXED = 0, INCREMENT = 1, DOUBLE = 2 };

using PoolTemplate = std::shared_ptr<engine::TemplateAsset>;

// Marks an instance made by a named pool.
class PoolObject : public engine::Component {
  public:
    std::string mPoolName;
    bool isPooled = false;
};

// A description record; no pool operation reads it.
struct PoolInfo {
    std::string mPoolName;
    PoolTemplate mPrefab;
    int mPoolSize = 0;
    bool mFixedSize = false;
};

class Pool {
  public:
    // Makes max(initialCount, 1) instances of the template at once.
    Pool(engine::GameObject* root, std::string poolName, PoolTemplate poolObjectPrefab, int initialCount,
         PoolIncType type);

    // The top idle instance (growing by the policy when none is idle), activated when autoActive;
    // null when a FIXED pool has none idle.
    engine::GameObject* NextAvailableObject(bool autoActive);
    // Puts an instance of this pool back; misuse is logged and changes nothing.
    void ReturnObjectToPool(PoolObject* po);
    // Destroys every idle instance.
    void Destory();

    int Size() const { return mPoolSize; }
    int IdleCount() const { return static_cast<int>(mAvailableObjStack.size()); }
    const std::string& Name() const { return mPoolName; }

  private:
    void Populate(int count);
    void CreateOne();
    void AddObjectToPool(PoolObject* po);

    int mPoolSize = 0;
    std::string mPoolName;
    PoolTemplate mPoolPrefabObj;
    PoolIncType mPoolIncType;
    engine::Ref<engine::GameObject> mRootGameObject;
    std::vector<engine::Ref<PoolObject>> mAvailableObjStack;
};

class EasyObjectPoolMgr {
  public:
    static void InitPool(const std::string& poolName, int size, PoolIncType type);
    static void InitPoolFromPrefab(const std::string& poolName, PoolTemplate prefabObj, int size,
                                   PoolIncType type);
    static bool CheckHasPool(const std::string& poolName);
    // Idle instances are held under root; set it before the first pool is made.
    static void SetRootGameObject(engine::GameObject* root);
    // Makes a FIXED pool of autoCreateSize first when none exists and the size is above 0.
    static engine::GameObject* GetObjectFromPool(const std::string& poolName, bool autoActive,
                                                 int autoCreateSize);
    static void ReturnObjectToPool(engine::GameObject* gameObj);
    // Destroys every idle instance of every pool; forgets the pools and the root object.
    static void ClearPool();

    // For tests and tools: the pool of that name, or null.
    static Pool* FindPool(const std::string& poolName);

  private:
    static std::map<std::string, std::unique_ptr<Pool>>& mPoolDict();
    static engine::Ref<engine::GameObject>& mRootGameObject();
};

class ObjectsStack {
  public:
    ObjectsStack(int maxAmount, bool allowExpand) : maxAmount_(maxAmount), allowExpand_(allowExpand) {}
    int Count() const { return static_cast<int>(stack_.size()); }
    int MaxAmount() const { return maxAmount_; }
    void SetMaxAmount(int v) { maxAmount_ = v; }
    bool AllowExpand() const { return allowExpand_; }
    void SetAllowExpand(bool v) { allowExpand_ = v; }
    bool IsUsed() const { return isUsed_; }
    void SetIsUsed(bool v) { isUsed_ = v; }

  private:
    friend class ObjectsPooler;
    int maxAmount_;
    bool allowExpand_;
    bool isUsed_ = false;
    std::vector<engine::Ref<engine::GameObject>> stack_;
};

class ObjectsPooler : public engine::Component {
  public:
    static constexpr float kDefaultSpan = 600.0f;

    void Start() override;

    // Adds an empty stack for the key; an existing key raises std::invalid_argument.
    void AddConfig(const std::string& key, int maxCount, bool allowExpand);
    bool HasConfig(const std::string& key) const;
    // A stack exists for the key and holds at least one object.
    bool HasObject(const std::string& key) const;
    // Pops the key's top object, moves it under parent (keeping its world placement), places it,
    // activates it and marks the stack used; null when there is none.
    engine::GameObject* GetObject(const std::string& key, const engine::Vector3& position,
                                  const engine::Quaternion& rotation, engine::Transform* parent);
    // Keeps obj (inactive, under this object) while the stack is below its limit or may expand;
    // otherwise destroys it at once. Nothing for a null object or a key without a stack.
    void ReleaseObject(const std::string& key, engine::GameObject* obj);
    void ClearAllObjects();
    void ClearToDefault();
    void ClearObjects(const std::string& key);

    float ClearUnusedObjectSpan() const { return clearUnusedObjectSpan_; }
    // The sweep uses the new span from its next wait on.
    void SetClearUnusedObjectSpan(float seconds);

    const ObjectsStack* FindStack(const std::string& key) const;

  private:
    engine::Routine Sweep();
    void SweepOnce();
    // Destroys every object of the key's stack, also those released into it meanwhile; true when
    // anything was destroyed.
    bool DestroyAll(const std::string& key);
    std::vector<std::string> Keys() const;
    bool IsIdle(const engine::GameObject* obj) const;

    float clearUnusedObjectSpan_ = kDefaultSpan;
    engine::WaitForSeconds wait_{kDefaultSpan};
    std::map<std::string, ObjectsStack> pool_;
    std::vector<std::string> unusedKeys_;
};

}  // namespace QM
