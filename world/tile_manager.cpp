/*
 * Streams the tiles of a grid in and out around a centre cell. A position becomes a cell, the cell
 * becomes a square of keys, and the load routines merge each tile's template into its scene node,
 * at once or when an asynchronous load completes. The tile table must be built before anything is
 * merged, and a reset must fill the shown set before the centre can move by difference. Shown,
 * pending and merged keys are kept in separate sets, so a tile can be hidden and shown again while
 * its load is still under way. Calls that may run handlers report whether the caller may go on.
 */
#include "world/tile_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/assets/builtin_resources.h"
#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/render/renderer.h"
#include "engine/scenes/scene_manager.h"
#include "resources/resources_manager.h"

namespace QM {

namespace {

// A decimal tile key, or false for anything else (signs, spaces, trailing text).
bool ParseKey(const std::string& name, int& key) {
    if (name.empty()) return false;
    const char* end = name.data() + name.size();
    // from_chars skips neither blanks nor a leading plus, and it reports a number too large for an
    // int through ec. For "12a" it succeeds but leaves p on the 'a', so the comparison with end
    // turns the name down.
    auto [p, ec] = std::from_chars(name.data(), end, key);
    return ec == std::errc() && p == end;
}

// Each placeholder is replaced once, at its first occurrence. With the default pattern, scene
// "Town" and node "12" give "Assets/Res/Scenes/Prefabs/Town/12.prefab". A pattern without a
// placeholder passes through unchanged.
std::string FormatPath(const std::string& pattern, const std::string& scene, const std::string& node) {
    std::string out = pattern;
    if (auto i = out.find("{0}"); i != std::string::npos) out.replace(i, 3, scene);
    if (auto i = out.find("{1}"); i != std::string::npos) out.replace(i, 3, node);
    return out;
}

}  // namespace

void TileManager::SetLoadNumberPerFrame(int v) {
    if (v < 1) {
        engine::Log::Errorf("TileManager: LoadNumberPerFrame is less then 1. LoadNumberPerFrame = {}", v);
        v = 1;
    }
    _loadNumberPerFrame = v;
}

// The larger of the two axis differences, so equal distances form square rings: from (2,3) to
// (5,4) it is max(3,1) = 3. The shown square, the bands and the objects' reach are all measured
// this way.
int TileManager::TileDistance(int x1, int z1, int x2, int z2) {
    return std::max(std::abs(x1 - x2), std::abs(z1 - z2));
}

int TileManager::DistanceToCenter(int key) const {
    // Keeps the division below defined when the grid width is zero or negative. With a width of
    // 10, key 23 splits into column 3 and row 2.
    const int n = std::max(MaxNumX, 1);
    return TileDistance(key % n, key / n, _centerX, _centerZ);
}

// Null means either that the table has no such key or that the node has since been destroyed, so
// callers look the node up again after anything that ran a handler.
engine::GameObject* TileManager::TileNode(int key) const {
    auto it = _allTiles.find(key);
    return it == _allTiles.end() ? nullptr : it->second.get();
}

void TileManager::Start() {
    BuildTileTable();
}

// Runs once, from Start or from the first reset, whichever comes first. It has to precede every
// merge: the children found here go into the permanent list, and template objects already moved
// under a node would be taken for scene objects.
void TileManager::BuildTileTable() {
    if (_built) return;
    _built = true;
    engine::Transform* root = transform();
    for (int i = 0; i < root->childCount(); ++i) {
        engine::GameObject* node = root->GetChild(i)->gameObject();
        int key = 0;
        if (!ParseKey(node->name(), key)) {
            // A stray object under the tile root is no tile: skip it rather than guess a key.
            engine::Log::Errorf("TileManager: tile node name is not a tile key: {}", node->name());
            continue;
        }
        // If two names parse to the same number, such as "7" and "07", the later node takes the
        // table entry, while the children of both are still listed under that key.
        _allTiles[key] = node;
        for (int c = 0; c < node->transform()->childCount(); ++c)
            _allPermanentGameObjects.emplace_back(node->transform()->GetChild(c)->gameObject(), key);
    }
}

void TileManager::Update() {
    if (!_enableAutoUpdate || !_mainPlayer) return;
    const float now = engine::Time::time();
    // The stamp starts at -1, so the first check goes straight through. With a last check at 12.0,
    // a frame at 12.6 returns here and one at 13.0 goes on.
    if (_lastAutoUpdateTs > 0 && now - _lastAutoUpdateTs < 1.0f) return;
    _lastAutoUpdateTs = now;
    ChangeCenterPosition(_mainPlayer->transform()->position());
}

void TileManager::OnEnterDungeon(engine::GameObject* mainPlayer, bool async, float /*updateDuring*/) {
    if (mainPlayer == nullptr) return;
    // Stored before the reset, which may change nothing if the player stands outside the grid; the
    // periodic check in Update follows this player either way.
    _mainPlayer = mainPlayer;
    ResetCenterPosition(mainPlayer->transform()->position(), async);
}

bool TileManager::PositionToIndex(const engine::Vector3& position, int& x, int& z) const {
    // The range is checked on the float: converting a NaN or a quotient beyond int's range is
    // undefined, so only a value known to lie inside the grid becomes an int.
    const auto toCell = [](float q, int count) {
        // Comparisons with NaN are false, so NaN ends as -1 as well. With a minimum of 0 and a
        // span of 10, coordinate 37 floors to cell 3 and coordinate -5 floors to -1, which is
        // outside.
        return q >= 0 && q < static_cast<float>(count) ? static_cast<int>(q) : -1;
    };
    z = toCell(std::floor((position.z - MinZ) / Span), MaxNumZ);
    x = toCell(std::floor((position.x - MinX) / Span), MaxNumX);
    return x != -1 && z != -1;
}

const std::vector<int>& TileManager::GetShowTileNode(int x, int z) {
    // A size of 11 gives h = 5, five tiles on each side of the centre; a size of 1 leaves the
    // centre alone. Near an edge the square is cut off, not shifted.
    _newShowingTiles.clear();
    // In 64 bits: the centre and the size come from scripts, and x + h or z - h overflow an int
    // at the ends of its range. Rows beyond the grid hold no keys, so the walk stops at its
    // last row instead of walking up to two thousand million empty ones.
    const std::int64_t h = (static_cast<std::int64_t>(_visibleSize) - 1) / 2;
    // The column end is exclusive and the row end inclusive. For x = 2 and h = 5 the columns run
    // from 0 to 7, because the start is clamped to 0 and colEnd is 8.
    const std::int64_t colEnd = std::min<std::int64_t>(std::int64_t{x} + h + 1, MaxNumX);
    const std::int64_t rowEnd = std::min<std::int64_t>(std::int64_t{z} + h, std::int64_t{MaxNumZ} - 1);
    for (std::int64_t row = std::max<std::int64_t>(z - h, 0); row <= rowEnd; ++row) {
        for (std::int64_t col = std::max<std::int64_t>(x - h, 0); col < colEnd; ++col) {
            const std::int64_t key = col + row * MaxNumX;
            if (key > std::numeric_limits<int>::max()) return _newShowingTiles;  // no such tile name
            // Only keys with an entry in the tile table are listed, so holes in the grid are fine.
            // Keys come out in ascending order, which ChangeCenterPosition relies on for a
            // repeatable load order.
            if (_allTiles.count(static_cast<int>(key))) _newShowingTiles.push_back(static_cast<int>(key));
        }
    }
    return _newShowingTiles;
}

int TileManager::GetCenterDistance(engine::GameObject* go, int x, int z) const {
    if (go == nullptr) return -1;
    auto* info = go->GetComponent<TileInfo>();
    if (info == nullptr) return -1;
    // The reach shortens the distance: for an object on tile (8,4) with the centre at (5,5) the
    // distance is 3, so reach 2 gives 1 and reach 4 gives 0 instead of a negative value.
    return std::max(TileDistance(x, z, _centerX, _centerZ) - info->RadiusCoverNumber, 0);
}

// Appends to _gos without clearing it, so callers clear first and can gather several tiles.
// Destruction is left to them because it would shift the child indices during this walk. Children
// without TileInfo are not gathered and therefore outlive an unload.
void TileManager::CollectTileObjects(int key, bool includePermanent) {
    engine::GameObject* node = TileNode(key);
    if (node == nullptr) return;
    engine::Transform* t = node->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        engine::GameObject* child = t->GetChild(i)->gameObject();
        auto* info = child->GetComponent<TileInfo>();
        if (info != nullptr && (includePermanent || !info->IsPermanent)) _gos.push_back(child);
    }
}

// Pending loads are deliberately left in _loadingTiles: if the new square shows such a tile again,
// the load already under way supplies its template.
void TileManager::ClearShowingTiles() {
    _gos.clear();
    for (const auto& [key, mark] : _showingTiles) CollectTileObjects(key, false);
    for (engine::GameObject* go : _gos) engine::Object::DestroyImmediate(go);
    // The pointers just destroyed must not stay in the shared list, where a later user could reach
    // them.
    _gos.clear();
    _showingTiles.clear();
    _mergedTiles.clear();
}

void TileManager::ResetCenterPosition(const engine::Vector3& position, bool async) {
    BuildTileTable();
    int x = 0, z = 0;
    // Leaves before anything is cleared, so a position outside the grid keeps the old square and
    // its run intact.
    if (!PositionToIndex(position, x, z)) return;
    ClearShowingTiles();
    const engine::RunSerial::Ticket run = _squareRun.Begin();
    // The centre is set before the loads because their handlers may measure distances, and those
    // are taken from these two fields.
    _centerX = x;
    _centerZ = z;
    // A copy: the loads call out, and a nested reset or change reuses the square list.
    const std::vector<int> square = GetShowTileNode(x, z);
    // The asynchronous branch only starts the loads; onShowingTileChange then comes from
    // OnTileAsyncLoaded. The blocking branch has everything merged by now and raises it through
    // TilesLoaded, ahead of onCenterPointChange.
    if (async) {
        if (!LoadTilesAsync(square, run)) return;
    } else {
        if (!LoadTilesBlocking(square, run) || !TilesLoaded(false, run)) return;
    }
    onCenterPointChange(x, z);
}

void TileManager::ChangeCenterPosition(const engine::Vector3& position) {
    if (_showingTiles.empty()) {
        engine::Log::Error("Please call ResetCenterPosition first for this scene.");
        return;
    }
    int x = 0, z = 0;
    if (!PositionToIndex(position, x, z) || (x == _centerX && z == _centerZ)) return;
    // The marks mean something only within this method: all drop to false, those in the new square
    // rise to true, and what is still false has left. With size 3, width 10 and a move from (5,5)
    // to (6,5), keys 44, 54 and 64 leave, 47, 57 and 67 enter, and six tiles stay untouched.
    for (auto& [key, mark] : _showingTiles) mark = false;
    _centerX = x;
    _centerZ = z;
    for (int key : GetShowTileNode(x, z)) {
        auto it = _showingTiles.find(key);
        if (it != _showingTiles.end())
            it->second = true;
        else
            _showTiles.push_back(key);
    }
    for (const auto& [key, mark] : _showingTiles)
        if (!mark) _hideTiles.push_back(key);
    // Hash order is no order: unload and load in key order so runs are repeatable.
    std::sort(_hideTiles.begin(), _hideTiles.end());
    // Begun before any tile is unloaded or loaded, so a load walk of an older square that is still
    // on the stack sees itself replaced and stops.
    const engine::RunSerial::Ticket run = _squareRun.Begin();
    UnloadTiles(_hideTiles);
    _hideTiles.clear();
    // The scratch lists are empty before anything calls out: a change made from a handler builds
    // its own lists, not ours plus its own.
    const std::vector<int> show = _showTiles;
    _showTiles.clear();
    if (!LoadTilesAsync(show, run)) return;
    onCenterPointChange(x, z);
}

std::string TileManager::TilePath(engine::GameObject* node) const {
    return FormatPath(_basePath, engine::SceneManager::GetActiveScene().name, node->name());
}

// The callers pass lists of their own, not the scratch members, because this walk goes on reading
// keys after handlers have run.
bool TileManager::LoadTilesAsync(const std::vector<int>& keys, engine::RunSerial::Ticket run) {
    for (int key : keys) {
        engine::GameObject* node = TileNode(key);
        auto* nodeInfo = node ? node->GetComponent<TileNodeInfo>() : nullptr;
        // Shown first: a completion may arrive inside the load call and must find its tile shown.
        _showingTiles[key] = false;
        // A load still pending for this tile merges when it arrives; asking again would merge twice.
        if (nodeInfo != nullptr && nodeInfo->HasChild && !_loadingTiles.count(key) && !_mergedTiles.count(key)) {
            std::string path = TilePath(node);
            // Marked as pending before the request, since a completion inside the call looks for
            // this entry and removes it.
            _loadingTiles.insert(key);
            engine::Ref<TileManager> self(this);
            // A completion may arrive inside this call and raise events whose handlers destroy
            // the manager or move the square (this walk then belongs to an older square).
            const bool current = engine::CallOut(this, _squareRun, run, [&] {
                ABTools::ResourcesManager::LoadAssetAsync(path, [self, key, path](engine::AssetPtr asset) {
                    if (!self) return;
                    auto tree = std::dynamic_pointer_cast<engine::TemplateAsset>(asset);
                    // Stays null when the asset is missing or the tile is no longer wanted.
                    // OnTileAsyncLoaded is called all the same, because the pending entry has to
                    // go in every case.
                    engine::GameObject* instance = nullptr;
                    if (tree && self->enabled() && self->IsShowing(key) && !self->_mergedTiles.count(key))
                        instance = engine::Instantiate(tree->tree());
                    self->OnTileAsyncLoaded(key, path, instance, tree == nullptr);
                });
            });
            // No member may be touched past this point when the call reports false; the manager
            // itself may be gone.
            if (!current) return false;
        }
    }
    return true;
}

bool TileManager::LoadTilesBlocking(const std::vector<int>& keys, engine::RunSerial::Ticket run) {
    for (int key : keys) {
        engine::GameObject* node = TileNode(key);
        auto* nodeInfo = node ? node->GetComponent<TileNodeInfo>() : nullptr;
        // Shown before the merge raises onTileLoaded: a reset made from that handler must find
        // the merged objects to clear, or the tile would be merged a second time.
        _showingTiles[key] = false;
        // Pending loads are not consulted here. A tile whose asynchronous load is still under way
        // is merged now, and the late completion finds it in _mergedTiles and creates no second
        // instance.
        if (nodeInfo != nullptr && nodeInfo->HasChild && !_mergedTiles.count(key)) {
            const std::string path = TilePath(node);
            auto tree = ABTools::ResourcesManager::Load<engine::TemplateAsset>(path);
            if (tree) {
                engine::GameObject* instance = engine::Instantiate(tree->tree());
                if (!engine::CallOut(this, _squareRun, run, [&] { CreateTileNode(key, instance); })) return false;
            } else {
                // A failed load does not end the walk: the tile counts as shown, with only the
                // objects its node already had.
                engine::Log::Errorf("TileManager: tile load failed: {}", path);
            }
        }
    }
    return true;
}

void TileManager::OnTileAsyncLoaded(int key, const std::string& path, engine::GameObject* instance, bool failed) {
    if (failed) engine::Log::Errorf("TileManager: tile load failed: {}", path);
    // The merge comes before the pending entry is erased, so handlers of onTileLoaded still see
    // this tile as loading.
    if (instance != nullptr && !engine::CallOut(this, [&] { CreateTileNode(key, instance); })) return;
    if (_loadingTiles.erase(key) == 0) {
        engine::Log::Errorf("TileManager: _loadingTiles not include {}.", key);
        return;
    }
    // A disabled manager still ends the pending state above but raises no event and asks for no
    // batching.
    if (!enabled()) return;
    // Only the completion that empties the set reports the change. With three loads pending, the
    // first two just erase their keys and the third raises the event, even if it failed or its
    // tile has been hidden.
    if (_loadingTiles.empty()) {
        if (!engine::CallOut(this, [&] { onShowingTileChange(); })) return;
        if (_enableStaticBatch) _needStaticBatch = true;
    }
}

// Takes over the instance: it is destroyed on both paths, after its children have moved to the
// node or together with them when the node is gone.
void TileManager::CreateTileNode(int key, engine::GameObject* instance) {
    if (instance == nullptr) return;
    for (LightmapInfo* info : instance->GetComponentsInChildren<LightmapInfo>()) {
        if (!info->enabled()) continue;
        if (auto* r = info->GetComponent<engine::MeshRenderer>()) {
            // Done while the new objects are still apart from the node, so only their renderers
            // are touched. A stored index of 2 with an offset of 5 becomes 7.
            r->lightmapIndex = info->LightmapIndex + _lightmapIndexOffest;
            r->lightmapScaleOffset = info->LightmapOffset;
        }
    }
    engine::GameObject* node = TileNode(key);
    if (node == nullptr) {
        engine::Object::DestroyImmediate(instance);
        return;
    }
    MoveAllChild(instance, node);
    // Recorded before onTileLoaded is raised, so a handler that resets the square finds this
    // tile's true state. The event comes last because the manager may not survive it.
    _mergedTiles.insert(key);
    engine::Object::DestroyImmediate(instance);
    onTileLoaded(node);
}

// Merges two child lists, each expected in ascending order of reach, into one ascending list; on a
// tie the node's own child goes first. Instance reaches 0, 2 and node reaches 0, 1 give node 0,
// instance 0, node 1, instance 2. ForeachCoverObjects depends on this order to stop early.
void TileManager::MoveAllChild(engine::GameObject* instance, engine::GameObject* node) {
    auto cover = [](engine::Transform* t) {
        // An object without TileInfo sorts as reach 0.
        auto* info = t->gameObject()->GetComponent<TileInfo>();
        return info ? info->RadiusCoverNumber : 0;
    };
    engine::Transform* a = instance->transform();
    engine::Transform* b = node->transform();
    std::vector<engine::Transform*> merged;
    merged.reserve(static_cast<std::size_t>(a->childCount() + b->childCount()));
    int i = 0, j = 0;
    while (i < a->childCount() && j < b->childCount()) {
        engine::Transform* ai = a->GetChild(i);
        engine::Transform* bj = b->GetChild(j);
        if (cover(ai) < cover(bj)) {
            merged.push_back(ai);
            ++i;
        } else {
            merged.push_back(bj);
            ++j;
        }
    }
    // At most one of these two loops has anything left. The complete order is gathered before any
    // child is moved, since moving one would shift the indices being read.
    for (; i < a->childCount(); ++i) merged.push_back(a->GetChild(i));
    for (; j < b->childCount(); ++j) merged.push_back(b->GetChild(j));
    while (b->childCount() > 0) b->GetChild(0)->SetParent(nullptr, true);
    for (engine::Transform* t : merged) t->SetParent(b, true);
}

bool TileManager::TilesLoaded(bool isAsyncLoad, engine::RunSerial::Ticket run) {
    if (!engine::CallOut(this, _squareRun, run, [&] { onShowingTileChange(); })) return false;
    if (!_enableStaticBatch) return true;
    if (isAsyncLoad) {
        _needStaticBatch = true;
    } else {
        engine::StaticBatchingUtility::Combine(gameObject());
        // The batch has just been combined, so a request still waiting would only make
        // RefreshStaticBatch repeat the work.
        _needStaticBatch = false;
    }
    return true;
}

// Gathers the objects of all keys first and destroys them afterwards. Loads still pending for
// these keys are not cancelled; their completions find the tile hidden and merge nothing.
void TileManager::UnloadTiles(const std::vector<int>& keys) {
    _gos.clear();
    for (int key : keys) {
        CollectTileObjects(key, false);
        _showingTiles.erase(key);
        _mergedTiles.erase(key);
    }
    for (engine::GameObject* go : _gos) {
        go->SetActive(false);
        engine::Object::DestroyImmediate(go);
    }
    _gos.clear();
    // Counts calls, including those with no keys. With a maximum of 3, three calls raise the
    // counter to 3 and the fourth sets it back to 0 and frees unused resources.
    if (_unloadCount < _unloadMaxCount) {
        ++_unloadCount;
    } else {
        _unloadCount = 0;
        engine::Resources::UnloadUnused();
    }
}

std::vector<int> TileManager::ShownKeys() const {
    std::vector<int> keys;
    keys.reserve(_showingTiles.size());
    for (const auto& [key, mark] : _showingTiles) keys.push_back(key);
    return keys;
}

// The node must not be null. The caller's vector is reused from node to node, and a handle reads
// as null once its object is destroyed.
void TileManager::ChildHandles(engine::GameObject* node, std::vector<engine::Ref<engine::GameObject>>& out) {
    out.clear();
    engine::Transform* t = node->transform();
    for (int i = 0; i < t->childCount(); ++i) out.emplace_back(t->GetChild(i)->gameObject());
}

// The walks call scripts, which may destroy the manager, tile objects or nodes, or move the
// square: they go over a copy of the shown keys and handles to each node's children taken before
// the first call, skip what is gone or no longer shown by its turn, and end when the manager goes.
void TileManager::ForeachTiledGameObjects(const ForeachGameObjectFunc& fn) {
    std::vector<engine::Ref<engine::GameObject>> children;
    for (int key : ShownKeys()) {
        if (!_showingTiles.count(key)) continue;
        engine::GameObject* node = TileNode(key);
        if (node == nullptr) continue;
        // Measured from the centre as it stands when this tile's turn comes, so a callback that
        // moves the centre affects the tiles after it.
        const int d = DistanceToCenter(key);
        ChildHandles(node, children);
        for (const auto& ref : children) {
            engine::GameObject* child = ref.get();
            auto* info = child ? child->GetComponent<TileInfo>() : nullptr;
            // Objects flagged permanent are left to ForeachPermanentGameObject, which visits them
            // whether their tile is shown or not.
            if (info == nullptr || info->IsPermanent) continue;
            if (!engine::CallOut(this, [&] { fn(key, std::max(d - info->RadiusCoverNumber, 0), child, info); }))
                return;
        }
    }
}

void TileManager::ForeachPermanentGameObject(const ForeachGameObjectFunc& fn) {
    // The list is fixed once built; only the manager's own end can cut the walk short.
    for (std::size_t i = 0; i < _allPermanentGameObjects.size(); ++i) {
        const auto& [ref, key] = _allPermanentGameObjects[i];
        engine::GameObject* go = ref.get();
        if (go == nullptr) continue;
        auto* info = go->GetComponent<TileInfo>();
        // Being on the list built at start decides what is visited here; IsPermanent is not
        // tested.
        if (info == nullptr) continue;
        const int tile = key;
        if (!engine::CallOut(this, [&] { fn(tile, std::max(DistanceToCenter(tile) - info->RadiusCoverNumber, 0), go, info); }))
            return;
    }
}

void TileManager::ForeachVisibledGameObjects(const ForeachGameObjectFunc& fn) {
    // The outer CallOut only finds out whether the manager survived the first walk, which has no
    // result of its own.
    if (!engine::CallOut(this, [&] { ForeachTiledGameObjects(fn); })) return;
    ForeachPermanentGameObject(fn);
}

void TileManager::__ForeachTiledGameObjects(const std::vector<int>* ranges, const ForeachGameObjectFunc& fn) {
    if (ranges == nullptr || ranges->empty()) {
        std::vector<engine::Ref<engine::GameObject>> children;
        for (int key : ShownKeys()) {
            if (!_showingTiles.count(key)) continue;
            engine::GameObject* node = TileNode(key);
            if (node == nullptr) continue;
            ChildHandles(node, children);
            for (const auto& ref : children) {
                engine::GameObject* child = ref.get();
                auto* info = child ? child->GetComponent<TileInfo>() : nullptr;
                if (info == nullptr) continue;
                if (!engine::CallOut(this, [&] { fn(key, 0, child, info); })) return;
            }
        }
        return;
    }
    const std::vector<int> bands = *ranges;
    // One more than the half size, because bands exclude their upper end. Size 11 gives 6, and
    // widths {2, 2} then yield distances 0-1 at level 0, 2-3 at level 1 and the remaining 4-5 at
    // level 2.
    const int maxR = _visibleSize / 2 + 1;
    int minR = 0;
    const int n = static_cast<int>(bands.size());
    for (int i = 0; i < n; ++i) {
        // Clipped to the shown square: widths {4, 4} with maxR 6 end at 4 and 6, which leaves no
        // remainder for the call after the loop.
        const int r = std::min(minR + bands[static_cast<std::size_t>(i)], maxR);
        if (!ForeachCoverObjects(minR, r, i, fn)) return;
        minR = r;
    }
    if (maxR - minR > 0) ForeachCoverObjects(minR, maxR, n, fn);
}

// Visits the cells with minR <= distance < maxR, first with each cell's own objects and then with
// objects of farther tiles that reach into it. Such an object is reported once for each cell it
// covers, under that cell's key.
bool TileManager::ForeachCoverObjects(int minR, int maxR, int lv, const ForeachGameObjectFunc& fn) {
    if (minR == maxR) return true;
    const int n = std::max(MaxNumX, 1);
    // The ring is taken around the centre the walk started from.
    const int centerX = _centerX, centerZ = _centerZ;
    std::vector<engine::Ref<engine::GameObject>> children;
    for (int dz = 1 - maxR; dz <= maxR - 1; ++dz) {
        for (int dx = 1 - maxR; dx <= maxR - 1; ++dx) {
            // Skips the inner square. For minR 2 and maxR 4, the 7 by 7 block loses its inner 3 by
            // 3, leaving 40 cells.
            if (std::abs(dx) < minR && std::abs(dz) < minR) continue;
            const int cx = centerX + dx, cz = centerZ + dz;
            // Without this check a key would wrap into another row: with a width of 10, column -1
            // of row 2 gives 19, which is column 9 of row 1.
            if (cx < 0 || cx >= MaxNumX || cz < 0 || cz >= MaxNumZ) continue;
            const int k = cx + cz * MaxNumX;
            engine::GameObject* node = TileNode(k);
            if (node == nullptr) continue;
            ChildHandles(node, children);
            for (const auto& ref : children) {
                engine::GameObject* child = ref.get();
                auto* info = child ? child->GetComponent<TileInfo>() : nullptr;
                if (info == nullptr) continue;
                if (!engine::CallOut(this, [&] { fn(k, lv, child, info); })) return false;
            }
            // Looked up again because the callbacks above may have destroyed the node; the cover
            // list is copied below for the same reason.
            node = TileNode(k);
            auto* nodeInfo = node ? node->GetComponent<TileNodeInfo>() : nullptr;
            if (nodeInfo == nullptr) continue;
            const std::vector<int> covers = nodeInfo->CoveredByTiles;
            for (int c : covers) {
                engine::GameObject* coverNode = TileNode(c);
                if (coverNode == nullptr) {
                    engine::Log::Errorf("tile node missing (id: {}", c);
                    continue;
                }
                // Tiles closer than maxR are visited as cells in their own right, so only tiles
                // beyond the ring add their objects here.
                if (DistanceToCenter(c) < maxR) continue;
                const int d = TileDistance(c % n, c / n, cx, cz);
                ChildHandles(coverNode, children);
                // Walks from the largest reach down and ends at the first object that falls short.
                // With reaches 0, 1, 3 and d = 2, only the last object is reported.
                for (auto it = children.rbegin(); it != children.rend(); ++it) {
                    engine::GameObject* child = it->get();
                    if (child == nullptr) continue;
                    auto* info = child->GetComponent<TileInfo>();
                    if (info == nullptr || info->RadiusCoverNumber < d) break;
                    if (!engine::CallOut(this, [&] { fn(k, lv, child, info); })) return false;
                }
            }
        }
    }
    return true;
}

// Needed after the offset changes, as the setter only stores it. Each index is computed afresh
// from the LightmapInfo value, so repeated calls do not add the offset twice.
void TileManager::ResetLightmapIndex() {
    engine::Transform* root = transform();
    for (int i = 0; i < root->childCount(); ++i) {
        for (LightmapInfo* info : root->GetChild(i)->gameObject()->GetComponentsInChildren<LightmapInfo>()) {
            if (!info->enabled()) continue;
            if (auto* r = info->GetComponent<engine::MeshRenderer>())
                r->lightmapIndex = info->LightmapIndex + _lightmapIndexOffest;
        }
    }
}

void TileManager::RefreshStaticBatch() {
    if (!_enableStaticBatch || !_needStaticBatch) return;
    // Several finished loads share one flag, so they cost a single combine here.
    _needStaticBatch = false;
    engine::StaticBatchingUtility::Combine(gameObject());
}

void TileManager::AddStaticBatch(const std::vector<engine::GameObject*>& /*gos*/) {
    if (!_enableIncrementStaticBatching) return;
}

}  // namespace QM
