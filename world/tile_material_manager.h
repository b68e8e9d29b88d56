#pragma once
// Tile material levels: every tiled object gets near, middle or far materials from its tile
// distance to the centre tile. A change of the shown tiles or of the centre rebuilds a job list
// of the objects whose level changed; the list is worked off over later frames under a
// millisecond budget. Alternative materials load asynchronously into caches.
//
// Contract (main thread only):
//  1. A frame that builds a job list switches nothing; a frame with jobs switches at least one
//     object and stops once the budget's whole milliseconds are used up.
//  2. Each job list is a batch; a completion of an older batch does nothing at all.
//  3. An object's MaterialLv is written when its new materials are applied (all slots resolved,
//     same batch), not when its job runs, so a dropped completion never leaves an object marked
//     with a level whose materials it does not have; the next job list queues it again.
//  4. A renderer gets its new materials all at once, after its last slot resolved; a slot whose
//     material cannot be found keeps its current material (logged).
//  5. Index path: material index 0 of the material table means "no index" (the slot keeps its
//     material), like -1; indexes start at 1.
//  6. Completions hold their renderer and this manager by handle: objects or renderers destroyed
//     while a switch is pending are skipped without a message.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/renderer.h"
#include "world/tile_manager.h"

namespace QM {

// The material table on the tile root: names and asset paths by material index.
class TileMaterialInfo : public engine::Component {
  public:
    std::vector<std::string> _keys;
    std::vector<std::string> _mats;
    std::map<std::string, std::string> MaterialMap;

    const std::string* GetMaterialPath(const std::string& name) const;
    const std::string* GetMaterialPath(int idx) const;
    const std::string* GetMaterialKey(int idx) const;
    void ClearMap() { MaterialMap.clear(); }
    // Appends to the lists when the map has no entry for the name (the map is left as it is).
    void AddMaterial(const std::string& name, const std::string& path);
    void AddMat(const std::shared_ptr<engine::Material>& /*mat*/) {}
    // Builds the map from the lists; the first entry of a name wins.
    void BuildMap();

  protected:
    void Start() override { BuildMap(); }
};

// Per renderer object: the material index of each slot at each level.
class MaterialIndexTbl : public engine::Component {
  public:
    enum class ClassId { NEAR = 0, MID = 1, FAR = 2 };
    std::vector<int> Near, Mid, Far;
    // -1 for a negative slot or one beyond the list.
    int FindFastMatIndex(ClassId clsId, int matArrayidx) const;
};

const char* ClassIdName(MaterialIndexTbl::ClassId id);

class TileMaterialManager : public engine::Component {
  public:
    static constexpr int DIST_MAP_SIZE = 30;
    static constexpr const char* _withShadow = "WITH_SHADOW";
    static constexpr const char* _noShadow = "NO_SHADOW";
    static constexpr const char* _withGISpecular = "WITH_GI_SPECULAR";
    static constexpr const char* _noGISpecular = "NO_GI_SPECULAR";

    using OnPrepareMaterial = std::function<void(engine::Material* mat, bool isnew)>;
    using CheckFinish = std::function<bool()>;

    struct Item {
        int level = 0;
        engine::Ref<engine::GameObject> go;
        engine::Ref<TileInfo> tileInfo;
        int tileIdx = 0;
    };
    struct JobContext {
        int curBatchId = 1;
        int nextItemIdx = 0;
        std::vector<Item> items;
    };

    TileMaterialManager() { BuildDistMap(); }

    // The start step (also callable by the scripts).
    void Init();
    // One frame's step: build a due job list, else work jobs under the budget (Update calls it;
    // tests and tools may run it between frames).
    void Tick();

    bool ForceUsingOldSwitchCode() const { return _forceUsingOldSwitchCode; }
    void SetForceUsingOldSwitchCode(bool v) { _forceUsingOldSwitchCode = v; }
    bool EnableTileLayer() const { return _enableTileLayer; }
    void SetEnableTileLayer(bool v);
    bool EnableDebugMaterial() const { return _enableDebugMaterial; }
    void SetEnableDebugMaterial(bool v);
    std::int64_t MaxTicksOnSwitchMaterials() const { return _maxTicksOnSwitchMaterials; }
    void SetMaxTicksOnSwitchMaterials(std::int64_t v) { _maxTicksOnSwitchMaterials = v; }
    bool EnableDebugLog() const { return _enableDebugLog; }
    void SetEnableDebugLog(bool v) { _enableDebugLog = v; }
    bool EnableProfiler() const { return _enableProfiler; }
    void SetEnableProfiler(bool v) { _enableProfiler = v; }
    bool EnableRecalculateTangents() const { return _enableRecalculateTangents; }
    void SetEnableRecalculateTangents(bool v) { _enableRecalculateTangents = v; }
    const std::vector<int>& Range() const { return _range; }
    // Empty is ignored; else stored, the level table rebuilt and a new job list asked for.
    void SetRange(const std::vector<int>& range);

    // The level of a tile distance under the current bands.
    int CalcLvByDistance(int d) const;
    int LevelOf(int d) const { return d >= 0 && d < DIST_MAP_SIZE ? _distMap[d] : static_cast<int>(_range.size()); }

    // The stopwatch of the budget in milliseconds (null: the process's steady clock); tests
    // set one that moves as work is done.
    void SetStopwatchClock(std::function<double()> nowMs) { clockMs_ = std::move(nowMs); }

    // Read-outs for tests and tools.
    const JobContext& jobContext() const { return _jobContext; }
    bool needSwitchJobs() const { return _needSwitchJobs; }
    const std::vector<std::shared_ptr<engine::Material>>& matCachePool() const { return _matCachePool; }

  protected:
    void Start() override { Init(); }
    void OnDisable() override;
    void Update() override { Tick(); }

  private:
    struct Switch;
    struct Level;
    const Level& LevelInfo(int level) const;
    void Unhook();
    void BuildDistMap();
    void BuildJobs();
    void WorkJobs();
    void UpdateObject(const Item& item);
    void SwitchRenderer(const std::shared_ptr<Switch>& sw, const std::string& tileKey);
    void OnIndexLoaded(const std::shared_ptr<Switch>& sw, int slot, int idx, const std::string& path,
                       const engine::AssetPtr& asset);
    void OnNameLoaded(const std::shared_ptr<Switch>& sw, int slot, const std::string& name,
                      const engine::AssetPtr& asset);
    void Prepare(int level, engine::Material* mat, bool isnew, engine::MeshRenderer* r);
    bool Finish(Switch& sw);

    engine::Ref<TileManager> _tileManager;
    engine::Ref<TileMaterialInfo> _tileMatInfo;
    TileManager* _hookedManager = nullptr;
    Multicast<>::Id _showingHook = 0;
    Multicast<int, int>::Id _centerHook = 0;
    bool _enableTileLayer = true;
    bool _enableDebugMaterial = false;
    bool _enableDebugLog = false;
    bool _enableProfiler = false;
    bool _enableRecalculateTangents = false;
    std::int64_t _maxTicksOnSwitchMaterials = 5;
    bool _needSwitchJobs = false;
    std::vector<int> _range{2, 2};
    int _distMap[DIST_MAP_SIZE] = {};
    JobContext _jobContext;
    std::map<std::string, std::shared_ptr<engine::Material>> _SLOW_nearDic, _SLOW_midDic, _SLOW_farDic;
    bool _forceUsingOldSwitchCode = false;
    std::vector<std::shared_ptr<engine::Material>> _matCachePool;
    std::function<double()> clockMs_;
};

// The material name without its level part: "rock_mid (Instance)", "rock_far" and
// "rock (Instance)" all give "rock".
std::string PureMaterialName(const std::string& name);

}  // namespace QM
