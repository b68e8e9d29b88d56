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
    auto [p, ec] = std::from_chars(name.data(), end, key);
    return ec == std::errc() && p == end;
}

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

int TileManager::TileDistance(int x1, int z1, int x2, int z2) {
    return std::max(std::abs(x1 - x2), std::abs(z1 - z2));
}

int TileManager::DistanceToCenter(int key) const {
    const int n = std::max(MaxNumX, 1);
    return TileDistance(key % n, key / n, _centerX, _centerZ);
}

engine::GameObject* TileManager::TileNode(int key) const {
    auto it = _allTiles.find(key);
    return it == _allTiles.end() ? nullptr : it->second.get();
}

void TileManager::Start() {
    BuildTileTable();
}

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
        _allTiles[key] = node;
        for (int c = 0; c < node->transform()->childCount(); ++c)
            _allPermanentGameObjects.emplace_back(node->transform()->GetChild(c)->gameObject(), key);
    }
}

void TileManager::Update() {
    if (!_enableAutoUpdate || !_mainPlayer) return;
    const float now = engine::Time::time();
    if (_lastAutoUpdateTs > 0 && now - _lastAutoUpdateTs < 1.0f) return;
    _lastAutoUpdateTs = now;
    ChangeCenterPosition(_mainPlayer->transform()->position());
}

void TileManager::OnEnterDungeon(engine::GameObject* mainPlayer, bool async, float /*updateDuring*/) {
    if (mainPlayer == nullptr) return;
    _mainPlayer = mainPlayer;
    ResetCenterPosition(mainPlayer->transform()->position(), async);
}

bool TileManager::PositionToIndex(const engine::Vector3& position, int& x, int& z) const {
    // The range is checked on the float: converting a NaN or a quotient beyond int's range is
    // undefined, so only a value known to lie inside the grid becomes an int.
    const auto toCell = [](float q, int count) {
        return q >= 0 && q < static_cast<float>(count) ? static_cast<int>(q) : -1;
    };
    z = toCell(std::floor((position.z - MinZ) / Span), MaxNumZ);
    x = toCell(std::floor((position.x - MinX) / Span), MaxNumX);
    return x != -1 && z != -1;
}

const std::vector<int>& TileManager::GetShowTileNode(int x, int z) {
    _newShowingTiles.clear();
    // In 64 bits: the centre and the size come from scripts, and x + h or z - h overflow an int
    // at the ends of its range. Rows beyond the grid hold no keys, so the walk stops at its
    // last row instead of walking up to two thousand million empty ones.
    const std::int64_t h = (static_cast<std::int64_t>(_visibleSize) - 1) / 2;
    const std::int64_t colEnd = std::min<std::int64_t>(std::int64_t{x} + h + 1, MaxNumX);
    const std::int64_t rowEnd = std::min<std::int64_t>(std::int64_t{z} + h, std::int64_t{MaxNumZ} - 1);
    for (std::int64_t row = std::max<std::int64_t>(z - h, 0); row <= rowEnd; ++row) {
        for (std::int64_t col = std::max<std::int64_t>(x - h, 0); col < colEnd; ++col) {
            const std::int64_t key = col + row * MaxNumX;
            if (key > std::numeric_limits<int>::max()) return _newShowingTiles;  // no such tile name
            if (_allTiles.count(static_cast<int>(key))) _newShowingTiles.push_back(static_cast<int>(key));
        }
    }
    return _newShowingTiles;
}

int TileManager::GetCenterDistance(engine::GameObject* go, int x, int z) const {
    if (go == nullptr) return -1;
    auto* info = go->GetComponent<TileInfo>();
    if (info == nullptr) return -1;
    return std::max(TileDistance(x, z, _centerX, _centerZ) - info->RadiusCoverNumber, 0);
}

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

void TileManager::ClearShowingTiles() {
    _gos.clear();
    for (const auto& [key, mark] : _showingTiles) CollectTileObjects(key, false);
    for (engine::GameObject* go : _gos) engine::Object::DestroyImmediate(go);
    _gos.clear();
    _showingTiles.clear();
    _mergedTiles.clear();
}

void TileManager::ResetCenterPosition(const engine::Vector3& position, bool async) {
    BuildTileTable();
    int x = 0, z = 0;
    if (!PositionToIndex(position, x, z)) return;
    ClearShowingTiles();
    _centerX = x;
    _centerZ = z;
    const std::vector<int>& square = GetShowTileNode(x, z);
    if (async) {
        LoadTilesAsync(square);
    } else {
        LoadTilesBlocking(square);
        TilesLoaded(false);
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
    UnloadTiles(_hideTiles);
    LoadTilesAsync(_showTiles);
    onCenterPointChange(x, z);
    _showTiles.clear();
    _hideTiles.clear();
}

std::string TileManager::TilePath(engine::GameObject* node) const {
    return FormatPath(_basePath, engine::SceneManager::GetActiveScene().name, node->name());
}

void TileManager::LoadTilesAsync(const std::vector<int>& keys) {
    for (int key : keys) {
        engine::GameObject* node = TileNode(key);
        auto* nodeInfo = node ? node->GetComponent<TileNodeInfo>() : nullptr;
        // Shown first: a completion may arrive inside the load call and must find its tile shown.
        _showingTiles[key] = false;
        // A load still pending for this tile merges when it arrives; asking again would merge twice.
        if (nodeInfo != nullptr && nodeInfo->HasChild && !_loadingTiles.count(key) && !_mergedTiles.count(key)) {
            std::string path = TilePath(node);
            _loadingTiles.insert(key);
            engine::Ref<TileManager> self(this);
            ABTools::ResourcesManager::LoadAssetAsync(path, [self, key, path](engine::AssetPtr asset) {
                if (!self) return;
                auto tree = std::dynamic_pointer_cast<engine::TemplateAsset>(asset);
                engine::GameObject* instance = nullptr;
                if (tree && self->enabled() && self->IsShowing(key) && !self->_mergedTiles.count(key))
                    instance = engine::Instantiate(tree->tree());
                self->OnTileAsyncLoaded(key, path, instance, tree == nullptr);
            });
        }
    }
}

void TileManager::LoadTilesBlocking(const std::vector<int>& keys) {
    for (int key : keys) {
        engine::GameObject* node = TileNode(key);
        auto* nodeInfo = node ? node->GetComponent<TileNodeInfo>() : nullptr;
        if (nodeInfo != nullptr && nodeInfo->HasChild && !_mergedTiles.count(key)) {
            const std::string path = TilePath(node);
            auto tree = ABTools::ResourcesManager::Load<engine::TemplateAsset>(path);
            if (tree) {
                CreateTileNode(key, engine::Instantiate(tree->tree()));
            } else {
                engine::Log::Errorf("TileManager: tile load failed: {}", path);
            }
        }
        _showingTiles[key] = false;
    }
}

void TileManager::OnTileAsyncLoaded(int key, const std::string& path, engine::GameObject* instance, bool failed) {
    if (failed) engine::Log::Errorf("TileManager: tile load failed: {}", path);
    if (instance != nullptr) CreateTileNode(key, instance);
    if (_loadingTiles.erase(key) == 0) {
        engine::Log::Errorf("TileManager: _loadingTiles not include {}.", key);
        return;
    }
    if (!enabled()) return;
    if (_loadingTiles.empty()) {
        onShowingTileChange();
        if (_enableStaticBatch) _needStaticBatch = true;
    }
}

void TileManager::CreateTileNode(int key, engine::GameObject* instance) {
    if (instance == nullptr) return;
    for (LightmapInfo* info : instance->GetComponentsInChildren<LightmapInfo>()) {
        if (!info->enabled()) continue;
        if (auto* r = info->GetComponent<engine::MeshRenderer>()) {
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
    _mergedTiles.insert(key);
    engine::Object::DestroyImmediate(instance);
    onTileLoaded(node);
}

void TileManager::MoveAllChild(engine::GameObject* instance, engine::GameObject* node) {
    auto cover = [](engine::Transform* t) {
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
    for (; i < a->childCount(); ++i) merged.push_back(a->GetChild(i));
    for (; j < b->childCount(); ++j) merged.push_back(b->GetChild(j));
    while (b->childCount() > 0) b->GetChild(0)->SetParent(nullptr, true);
    for (engine::Transform* t : merged) t->SetParent(b, true);
}

void TileManager::TilesLoaded(bool isAsyncLoad) {
    onShowingTileChange();
    if (!_enableStaticBatch) return;
    if (isAsyncLoad) {
        _needStaticBatch = true;
    } else {
        engine::StaticBatchingUtility::Combine(gameObject());
        _needStaticBatch = false;
    }
}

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
    if (_unloadCount < _unloadMaxCount) {
        ++_unloadCount;
    } else {
        _unloadCount = 0;
        engine::Resources::UnloadUnused();
    }
}

void TileManager::ForeachTiledGameObjects(const ForeachGameObjectFunc& fn) {
    for (const auto& [key, mark] : _showingTiles) {
        engine::GameObject* node = TileNode(key);
        if (node == nullptr) continue;
        const int d = DistanceToCenter(key);
        engine::Transform* t = node->transform();
        for (int i = 0; i < t->childCount(); ++i) {
            engine::GameObject* child = t->GetChild(i)->gameObject();
            auto* info = child->GetComponent<TileInfo>();
            if (info == nullptr || info->IsPermanent) continue;
            fn(key, std::max(d - info->RadiusCoverNumber, 0), child, info);
        }
    }
}

void TileManager::ForeachPermanentGameObject(const ForeachGameObjectFunc& fn) {
    for (const auto& [ref, key] : _allPermanentGameObjects) {
        engine::GameObject* go = ref.get();
        if (go == nullptr) continue;
        auto* info = go->GetComponent<TileInfo>();
        if (info == nullptr) continue;
        fn(key, std::max(DistanceToCenter(key) - info->RadiusCoverNumber, 0), go, info);
    }
}

void TileManager::ForeachVisibledGameObjects(const ForeachGameObjectFunc& fn) {
    ForeachTiledGameObjects(fn);
    ForeachPermanentGameObject(fn);
}

void TileManager::__ForeachTiledGameObjects(const std::vector<int>* ranges, const ForeachGameObjectFunc& fn) {
    if (ranges == nullptr || ranges->empty()) {
        for (const auto& [key, mark] : _showingTiles) {
            engine::GameObject* node = TileNode(key);
            if (node == nullptr) continue;
            engine::Transform* t = node->transform();
            for (int i = 0; i < t->childCount(); ++i) {
                engine::GameObject* child = t->GetChild(i)->gameObject();
                if (auto* info = child->GetComponent<TileInfo>()) fn(key, 0, child, info);
            }
        }
        return;
    }
    const int maxR = _visibleSize / 2 + 1;
    int minR = 0;
    const int n = static_cast<int>(ranges->size());
    for (int i = 0; i < n; ++i) {
        const int r = std::min(minR + (*ranges)[static_cast<std::size_t>(i)], maxR);
        ForeachCoverObjects(minR, r, i, fn);
        minR = r;
    }
    if (maxR - minR > 0) ForeachCoverObjects(minR, maxR, n, fn);
}

void TileManager::ForeachCoverObjects(int minR, int maxR, int lv, const ForeachGameObjectFunc& fn) {
    if (minR == maxR) return;
    const int n = std::max(MaxNumX, 1);
    for (int dz = 1 - maxR; dz <= maxR - 1; ++dz) {
        for (int dx = 1 - maxR; dx <= maxR - 1; ++dx) {
            if (std::abs(dx) < minR && std::abs(dz) < minR) continue;
            const int cx = _centerX + dx, cz = _centerZ + dz;
            if (cx < 0 || cx >= MaxNumX || cz < 0 || cz >= MaxNumZ) continue;
            const int k = cx + cz * MaxNumX;
            engine::GameObject* node = TileNode(k);
            if (node == nullptr) continue;
            engine::Transform* t = node->transform();
            for (int i = 0; i < t->childCount(); ++i) {
                engine::GameObject* child = t->GetChild(i)->gameObject();
                if (auto* info = child->GetComponent<TileInfo>()) fn(k, lv, child, info);
            }
            auto* nodeInfo = node->GetComponent<TileNodeInfo>();
            if (nodeInfo == nullptr) continue;
            for (int c : nodeInfo->CoveredByTiles) {
                engine::GameObject* coverNode = TileNode(c);
                if (coverNode == nullptr) {
                    engine::Log::Errorf("tile node missing (id: {}", c);
                    continue;
                }
                if (DistanceToCenter(c) < maxR) continue;
                const int d = TileDistance(c % n, c / n, cx, cz);
                engine::Transform* ct = coverNode->transform();
                for (int i = ct->childCount() - 1; i >= 0; --i) {
                    engine::GameObject* child = ct->GetChild(i)->gameObject();
                    auto* info = child->GetComponent<TileInfo>();
                    if (info == nullptr || info->RadiusCoverNumber < d) break;
                    fn(k, lv, child, info);
                }
            }
        }
    }
}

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
    _needStaticBatch = false;
    engine::StaticBatchingUtility::Combine(gameObject());
}

void TileManager::AddStaticBatch(const std::vector<engine::GameObject*>& /*gos*/) {
    if (!_enableIncrementStaticBatching) return;
}

}  // namespace QM
