#pragma once
// Tile streaming: the ground of a scene cut into a grid of square tiles around the main player.
// Each tile is a child node of the tile root, named by its decimal key (column + row x MaxNumX);
// the node holds the tile's permanent objects, and a tile template (one asset per tile) adds the
// rest while the tile lies in the shown square around the centre tile.
//
// Contract (main thread only):
//  1. The shown square follows the centre: ResetCenterPosition rebuilds it, ChangeCenterPosition
//     moves it by difference (tiles leaving are unloaded, tiles entering are loaded). The centre
//     is checked against the main player at most once per second of game time.
//  2. A tile's template is requested at most once while its load is pending, and merged at most
//     once per show: a completion merges only when its tile is shown, still pending and not yet
//     merged (no duplicated tile objects, whatever the order of hides, shows and completions).
//  3. A completion always ends its tile's pending state, also when the load failed (logged), so
//     onShowingTileChange and the deferred static batch follow the last completion.
//  4. Unloaded tile objects are destroyed at once, so no walk or merge later in the same frame
//     sees them.
//  5. A same-tile check allocates nothing: the square and scratch lists are reused.
//  6. Completions hold the manager by handle: one arriving after it is destroyed does nothing.
//  7. Every handler and walk callback may destroy the manager, tile objects or nodes, or reset or
//     change the centre: nothing of the manager is touched after it is gone, a reset or change
//     that a handler begins replaces the one that raised it (which then stops, raising nothing
//     more), and walks go over copies and handles, skipping what is gone by its turn.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/call_out.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "world/multicast.h"

namespace QM {

// On every tile node: which other tiles own objects reaching over this one, and whether a tile
// template exists for it.
class TileNodeInfo : public engine::Component {
  public:
    std::vector<int> CoveredByTiles;
    bool HasChild = false;
};

// On every direct child of a tile node or tile template.
class TileInfo : public engine::Component {
  public:
    // How many tiles around its own tile the object reaches.
    int RadiusCoverNumber = 0;
    // A scene object that is never unloaded.
    bool IsPermanent = false;
    // The material level last applied (tile material levels); 3 until the first switch.
    int MaterialLv() const { return _materialLv; }
    void SetMaterialLv(int lv) { _materialLv = lv; }

  private:
    int _materialLv = 3;
};

// On renderers inside a tile template: the baked lightmap of that renderer.
class LightmapInfo : public engine::Component {
  public:
    int LightmapIndex = 0;
    engine::Vector4 LightmapOffset{1, 1, 0, 0};
};

class TileManager : public engine::Component {
  public:
    using OnShowingTileChange = std::function<void()>;
    using OnCenterPointChange = std::function<void(int x, int z)>;
    using OnTileLoaded = std::function<void(engine::GameObject* tileNode)>;
    // lv is a tile distance or a band level, as each walk says.
    using ForeachGameObjectFunc =
        std::function<void(int tileIdx, int lv, engine::GameObject* go, TileInfo* tileInfo)>;

    static constexpr int _defaultExtendHalfVisibleSize = 5;
    static constexpr const char* kBasePath = "Assets/Res/Scenes/Prefabs/{0}/{1}.prefab";

    // The grid, set in the scene.
    float MinX = 0, MinZ = 0;
    float Span = 1;
    int MaxNumX = 1, MaxNumZ = 1;

    Multicast<> onShowingTileChange;
    Multicast<int, int> onCenterPointChange;
    Multicast<engine::GameObject*> onTileLoaded;

    bool EnableAutoUpdate() const { return _enableAutoUpdate; }
    void SetEnableAutoUpdate(bool v) { _enableAutoUpdate = v; }
    bool EnableTest() const { return _enableTest; }
    void SetEnableTest(bool v) { _enableTest = v; }
    bool EnableProfiler() const { return _enableProfiler; }
    void SetEnableProfiler(bool v) { _enableProfiler = v; }
    int LightmapIndexOffest() const { return _lightmapIndexOffest; }
    void SetLightmapIndexOffest(int v) { _lightmapIndexOffest = v; }
    int LoadNumberPerFrame() const { return _loadNumberPerFrame; }
    // Below 1 logs and stores 1.
    void SetLoadNumberPerFrame(int v);
    bool EnableStaticBatch() const { return _enableStaticBatch; }
    void SetEnableStaticBatch(bool v) { _enableStaticBatch = v; }
    int UnloadMaxCount() const { return _unloadMaxCount; }
    void SetUnloadMaxCount(int v) { _unloadMaxCount = v; }
    int VisibleSize() const { return _visibleSize; }
    // Always odd: an even value is stored minus one.
    void SetVisibleSize(int v) {
        // The least int has no odd value below it: it keeps the odd value above instead.
        _visibleSize = v % 2 != 0 ? v : (v == std::numeric_limits<int>::min() ? v + 1 : v - 1);
    }

    // Stores the player (ignored when none) and rebuilds the square around it.
    void OnEnterDungeon(engine::GameObject* mainPlayer, bool async, float updateDuring);
    // Rebuilds the shown square from scratch; positions outside the grid change nothing.
    void ResetCenterPosition(const engine::Vector3& position, bool async);
    // Moves the square by difference; needs a preceding reset in this scene.
    void ChangeCenterPosition(const engine::Vector3& position);
    // The tile under the position; an axis outside the grid reads -1 and the answer is false.
    bool PositionToIndex(const engine::Vector3& position, int& x, int& z) const;
    // The keys of the square around (x, z), row by row; the list is reused by the next call.
    const std::vector<int>& GetShowTileNode(int x, int z);
    // -1 for none or an object without TileInfo; else the tile distance to the centre less the
    // object's reach, at least 0.
    int GetCenterDistance(engine::GameObject* go, int x, int z) const;

    // Shown non-permanent tile objects with their distance to the centre less their reach.
    void ForeachTiledGameObjects(const ForeachGameObjectFunc& fn);
    // Every permanent object, shown or not, with its distance less reach.
    void ForeachPermanentGameObject(const ForeachGameObjectFunc& fn);
    void ForeachVisibledGameObjects(const ForeachGameObjectFunc& fn);
    // Objects of the rings around the centre in bands of the given widths, each band with its
    // index as level; no ranges: every child of every shown node at level 0.
    void __ForeachTiledGameObjects(const std::vector<int>* ranges, const ForeachGameObjectFunc& fn);

    void ResetLightmapIndex();
    void RefreshStaticBatch();
    void SetNeedStaticBatch() { _needStaticBatch = true; }
    // Only with incremental batching, which is always off: no effect.
    void AddStaticBatch(const std::vector<engine::GameObject*>& gos);

    // Read-outs for tests and tools.
    int centerX() const { return _centerX; }
    int centerZ() const { return _centerZ; }
    bool IsShowing(int key) const { return _showingTiles.count(key) != 0; }
    std::size_t showingCount() const { return _showingTiles.size(); }
    bool IsLoading(int key) const { return _loadingTiles.count(key) != 0; }
    bool needStaticBatch() const { return _needStaticBatch; }
    engine::GameObject* TileNode(int key) const;
    int unloadCount() const { return _unloadCount; }

  protected:
    void Start() override;
    void Update() override;

  private:
    static int TileDistance(int x1, int z1, int x2, int z2);
    int DistanceToCenter(int key) const;
    void BuildTileTable();
    void ClearShowingTiles();
    // The loads and TilesLoaded call out: false when the manager is gone or a nested reset or
    // change began a newer square, and the caller must stop.
    bool LoadTilesAsync(const std::vector<int>& keys, engine::RunSerial::Ticket run);
    bool LoadTilesBlocking(const std::vector<int>& keys, engine::RunSerial::Ticket run);
    void OnTileAsyncLoaded(int key, const std::string& path, engine::GameObject* instance, bool failed);
    void CreateTileNode(int key, engine::GameObject* instance);
    void MoveAllChild(engine::GameObject* instance, engine::GameObject* node);
    bool TilesLoaded(bool isAsyncLoad, engine::RunSerial::Ticket run);
    void UnloadTiles(const std::vector<int>& keys);
    void CollectTileObjects(int key, bool includePermanent);
    // False when the manager went during the walk.
    bool ForeachCoverObjects(int minR, int maxR, int lv, const ForeachGameObjectFunc& fn);
    std::vector<int> ShownKeys() const;
    static void ChildHandles(engine::GameObject* node, std::vector<engine::Ref<engine::GameObject>>& out);
    std::string TilePath(engine::GameObject* node) const;

    std::unordered_map<int, engine::Ref<engine::GameObject>> _allTiles;
    // In the order the tile nodes and their children were found at start.
    std::vector<std::pair<engine::Ref<engine::GameObject>, int>> _allPermanentGameObjects;
    int _centerX = 0, _centerZ = 0;
    std::unordered_map<int, bool> _showingTiles;
    std::vector<int> _newShowingTiles, _showTiles, _hideTiles, _showingKeys;
    std::string _basePath = kBasePath;
    std::vector<engine::GameObject*> _gos;
    std::vector<TileInfo*> _infos;
    bool _enableAutoUpdate = true;
    engine::Ref<engine::GameObject> _mainPlayer;
    int _visibleSize = 2 * _defaultExtendHalfVisibleSize + 1;
    int _unloadCount = 0, _unloadMaxCount = 999999999;
    std::unordered_set<int> _loadingTiles;
    // Tiles whose template was merged during their current show.
    std::unordered_set<int> _mergedTiles;
    int _loadNumberPerFrame = 2;
    bool _enableProfiler = false, _enableTest = false;
    int _lightmapIndexOffest = 0;
    bool _enableStaticBatch = true;
    bool _enableIncrementStaticBatching = false;
    bool _needStaticBatch = false;
    float _lastAutoUpdateTs = -1;
    bool _built = false;
    // Each reset or change of the centre is a run; one begun from a handler supersedes the one
    // that raised it.
    engine::RunSerial _squareRun;
};

}  // namespace QM
