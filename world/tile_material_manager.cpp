/*
 * Swaps the materials of tile objects between near, mid and far variants according to their
 * distance from the centre tile. Init hooks the tile manager's events, which only raise a flag;
 * Tick then either builds a list of objects at the wrong level or works through that list within a
 * time budget. Each renderer gets a shared switch record whose slots are filled from a cache or by
 * asynchronous loads, and its materials are set together once every slot is resolved. A batch id
 * ties loads to the list that asked for them, so late answers from an older list are dropped.
 */
#include "world/tile_material_manager.h"

#include <chrono>
#include <regex>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "resources/resources_manager.h"

namespace QM {

// ---- material table ------------------------------------------------------------------------

const std::string* TileMaterialInfo::GetMaterialPath(const std::string& name) const {
    // Reads only the map, which BuildMap fills. A material added with AddMaterial is therefore
    // reachable by index at once but by name only after the next BuildMap.
    auto it = MaterialMap.find(name);
    return it == MaterialMap.end() ? nullptr : &it->second;
}

const std::string* TileMaterialInfo::GetMaterialPath(int idx) const {
    // Points into the table's own storage, so SwitchRenderer copies the string before handing it
    // to a load that may finish later. An index of -1 from FindFastMatIndex gives null here.
    return idx >= 0 && idx < static_cast<int>(_mats.size()) ? &_mats[static_cast<std::size_t>(idx)] : nullptr;
}

const std::string* TileMaterialInfo::GetMaterialKey(int idx) const {
    return idx >= 0 && idx < static_cast<int>(_keys.size()) ? &_keys[static_cast<std::size_t>(idx)] : nullptr;
}

void TileMaterialInfo::AddMaterial(const std::string& name, const std::string& path) {
    if (MaterialMap.count(name)) return;
    _keys.push_back(name);
    _mats.push_back(path);
}

void TileMaterialInfo::BuildMap() {
    // Entries without a partner are ignored when the two lists differ in length. try_emplace keeps
    // an existing entry, so the first path given for a name wins.
    const std::size_t n = std::min(_keys.size(), _mats.size());
    for (std::size_t i = 0; i < n; ++i) MaterialMap.try_emplace(_keys[i], _mats[i]);
}

// Translates a renderer's slot number into an index of the material table for one level. A class
// other than MID or NEAR reads the far list, and a slot without an entry gives -1.
int MaterialIndexTbl::FindFastMatIndex(ClassId clsId, int matArrayidx) const {
    if (matArrayidx < 0) return -1;
    const std::vector<int>& list = clsId == ClassId::MID ? Mid : (clsId == ClassId::NEAR ? Near : Far);
    return matArrayidx < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(matArrayidx)] : -1;
}

const char* ClassIdName(MaterialIndexTbl::ClassId id) {
    switch (id) {
        case MaterialIndexTbl::ClassId::NEAR:
            return "NEAR";
        case MaterialIndexTbl::ClassId::MID:
            return "MID";
        case MaterialIndexTbl::ClassId::FAR:
            return "FAR";
    }
    return "FAR";
}

std::string PureMaterialName(const std::string& name) {
    // Removes one level or instance ending at the end of the name: "rock_mid", "rock (Instance)"
    // and "rock_far (Instance)" all become "rock", while "rock_middle" stays as it is. The
    // expression is static so that it is compiled only once.
    static const std::regex kLevelPart(R"((_mid|_far|\s*\(Instance\)|_mid\s*\(Instance\)|_far\s*\(Instance\))$)");
    return std::regex_replace(name, kLevelPart, "");
}

// ---- manager -------------------------------------------------------------------------------

struct TileMaterialManager::Level {
    MaterialIndexTbl::ClassId cls;
    const char* suffix;
    // A pointer to member, so one lookup path serves the caches of all three levels.
    std::map<std::string, std::shared_ptr<engine::Material>> TileMaterialManager::*cache;
};

// One renderer's switch, shared by its pending completions.
struct TileMaterialManager::Switch {
    int left = 0;  // slots not yet resolved; -1 once applied
    // Begins as a copy of the renderer's current materials, so a slot whose material cannot be
    // found keeps the one it had.
    std::vector<std::shared_ptr<engine::Material>> newMatArray;
    engine::Ref<engine::MeshRenderer> renderer;
    // Compared with the current batch when a load completes; a mismatch means a newer list has
    // replaced this switch.
    int batchId = 0;
    int level = 0;
    // The object's renderers not yet applied in this batch; the last one writes MaterialLv.
    std::shared_ptr<int> objectLeft;
    engine::Ref<engine::GameObject> go;
    engine::Ref<TileInfo> tileInfo;
};

const TileMaterialManager::Level& TileMaterialManager::LevelInfo(int level) const {
    static const Level kNear{MaterialIndexTbl::ClassId::NEAR, "", &TileMaterialManager::_SLOW_nearDic};
    static const Level kMid{MaterialIndexTbl::ClassId::MID, "_mid", &TileMaterialManager::_SLOW_midDic};
    static const Level kFar{MaterialIndexTbl::ClassId::FAR, "_far", &TileMaterialManager::_SLOW_farDic};
    // Every level from 2 up uses the far entry, so a range list with more than two bands still
    // resolves to a valid variant.
    return level == 0 ? kNear : (level == 1 ? kMid : kFar);
}

void TileMaterialManager::Init() {
    // Calling Init again must not leave the earlier handlers registered as well, or each event
    // would run twice.
    Unhook();
    _tileManager = GetComponent<TileManager>();
    if (!_tileManager) return;
    _hookedManager = _tileManager.get();
    // The handlers only raise the flag: the events arrive in the middle of tile loading, and
    // several of them before the next Tick lead to a single rebuild.
    _showingHook = _tileManager->onShowingTileChange.Add([this] {
        if (_enableTileLayer) _needSwitchJobs = true;
    });
    _centerHook = _tileManager->onCenterPointChange.Add([this](int x, int z) {
        if (_enableDebugLog) engine::Log::Warningf("!! OnCenterPointChange: {} {}", x, z);
        if (_enableTileLayer) _needSwitchJobs = true;
    });
    _tileMatInfo = GetComponent<TileMaterialInfo>();
    // Replaces any range set earlier. Distances 0-1 become level 0, 2-3 level 1, and 4 and beyond
    // level 2.
    _range = {2, 2};
    BuildDistMap();
    if (!_tileMatInfo) {
        engine::Log::Error("Fatal Error: No TileMaterialInfo Found in tile manager");
        return;
    }
    // One cache slot for each table key, addressed by the same index as the paths. Materials
    // cached by an earlier Init are let go.
    _matCachePool.assign(_tileMatInfo->_keys.size(), nullptr);
    engine::Shader::DisableKeyword(_withShadow);
    engine::Shader::DisableKeyword(_withGISpecular);
}

void TileMaterialManager::Unhook() {
    // The handlers capture this manager: take them off a tile manager that is still there.
    if (_hookedManager != nullptr && _tileManager.get() == _hookedManager) {
        // The raw pointer is used only when the live handle still names the same object; if the
        // tile manager was destroyed, its handler lists went with it.
        _hookedManager->onShowingTileChange.Remove(_showingHook);
        _hookedManager->onCenterPointChange.Remove(_centerHook);
    }
    _hookedManager = nullptr;
    _showingHook = _centerHook = 0;
}

void TileMaterialManager::OnDisable() {
    // The handlers come back only through Init.
    Unhook();
}

void TileMaterialManager::SetEnableTileLayer(bool v) {
    _enableTileLayer = v;
    if (v) _needSwitchJobs = true;
}

void TileMaterialManager::SetEnableDebugMaterial(bool v) {
    _enableDebugMaterial = v;
    if (_enableTileLayer) _needSwitchJobs = true;
}

void TileMaterialManager::SetRange(const std::vector<int>& range) {
    if (range.empty()) return;
    _range = range;
    BuildDistMap();
    if (_enableTileLayer) _needSwitchJobs = true;
}

// Adds up the band widths until the distance falls below the sum. With {2, 2}, distance 1 is below
// 2 and gives 0, distance 3 is below 4 and gives 1, and distance 7 passes both and gives 2.
int TileMaterialManager::CalcLvByDistance(int d) const {
    int sum = 0;
    for (std::size_t i = 0; i < _range.size(); ++i) {
        sum += _range[i];
        if (d < sum) return static_cast<int>(i);
    }
    return static_cast<int>(_range.size());
}

void TileMaterialManager::BuildDistMap() {
    // Has to be rebuilt whenever _range changes, or the lookup would go on answering for the old
    // bands.
    for (int d = 0; d < DIST_MAP_SIZE; ++d) _distMap[d] = CalcLvByDistance(d);
}

// A tick either builds or works, never both. The flag is cleared before building, so a request
// raised meanwhile survives until the next tick.
void TileMaterialManager::Tick() {
    if (_needSwitchJobs) {
        _needSwitchJobs = false;
        BuildJobs();
        return;
    }
    WorkJobs();
}

void TileMaterialManager::BuildJobs() {
    _jobContext.items.clear();
    if (!_tileManager) return;
    const TileManager::ForeachGameObjectFunc collect = [this](int key, int d, engine::GameObject* go,
                                                              TileInfo* info) {
        const int level = LevelOf(d);
        // MaterialLv changes only after a whole object is done, so an object whose switch was cut
        // off by a newer batch still shows its old level and is collected again.
        if (level != info->MaterialLv()) _jobContext.items.push_back(Item{level, go, info, key});
    };
    _tileManager->ForeachTiledGameObjects(collect);
    _tileManager->ForeachPermanentGameObject(collect);
    if (!_jobContext.items.empty()) {
        // The new id invalidates the loads of the previous batch, whose completions compare their
        // own id with this one.
        ++_jobContext.curBatchId;
        _jobContext.nextItemIdx = 0;
    }
}

void TileMaterialManager::WorkJobs() {
    const auto now = [this] {
        if (clockMs_) return clockMs_();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const double start = now();
    // The list is tested afresh on each round because UpdateObject may lead to scripts that change
    // it.
    while (!_jobContext.items.empty()) {
        if (_jobContext.nextItemIdx >= static_cast<int>(_jobContext.items.size())) {
            _jobContext.items.clear();
            break;
        }
        // Copied: a switch finishing inline may run scripts that start a new list.
        const Item item = _jobContext.items[static_cast<std::size_t>(_jobContext.nextItemIdx++)];
        UpdateObject(item);
        // Checked after each object, so every tick with work left handles at least one, however
        // small the budget. The elapsed time is cut to whole milliseconds: 2.9 counts as 2 and
        // does not yet reach a limit of 3.
        if (static_cast<std::int64_t>(now() - start) >= _maxTicksOnSwitchMaterials) break;
    }
}

void TileMaterialManager::UpdateObject(const Item& item) {
    engine::GameObject* go = item.go.get();
    // The object may have been unloaded since the list was built.
    if (go == nullptr) return;
    std::vector<engine::MeshRenderer*> renderers = go->GetComponentsInChildren<engine::MeshRenderer>();
    // Disabled renderers are dropped before counting, since the shared counter has to match the
    // number of switches that will reach Finish.
    std::erase_if(renderers, [](engine::MeshRenderer* r) { return !r->enabled(); });
    if (renderers.empty()) {
        // With nothing to switch, the level is written directly; otherwise the object would be
        // collected again at every rebuild.
        if (item.tileInfo) item.tileInfo->SetMaterialLv(item.level);
        return;
    }
    // Shared by the object's switches: with three renderers it starts at 3, and the Finish that
    // brings it to 0 writes the level.
    auto objectLeft = std::make_shared<int>(static_cast<int>(renderers.size()));
    for (engine::MeshRenderer* r : renderers) {
        auto sw = std::make_shared<Switch>();
        sw->renderer = r;
        sw->batchId = _jobContext.curBatchId;
        sw->level = item.level;
        sw->objectLeft = objectLeft;
        sw->go = go;
        sw->tileInfo = item.tileInfo;
        SwitchRenderer(sw, go->name());
    }
}

// Chooses a source for each slot: the index table when the renderer has one and the old code is
// not forced, otherwise a name built from the current material. Either way a slot comes from a
// cache, from a load, or keeps what it has, and each outcome lowers the count exactly once unless
// the batch goes stale.
void TileMaterialManager::SwitchRenderer(const std::shared_ptr<Switch>& sw, const std::string& tileKey) {
    engine::MeshRenderer* r = sw->renderer.get();
    const Level& lv = LevelInfo(sw->level);
    MaterialIndexTbl* tbl = _forceUsingOldSwitchCode ? nullptr : r->GetComponent<MaterialIndexTbl>();
    const int n = r->materialCount();
    sw->newMatArray.assign(static_cast<std::size_t>(n), nullptr);
    // Set to the full count before the loop, so a slot resolved at once cannot finish the switch
    // while others are outstanding. With three slots, two of them cached, the count stops at 1
    // until the load arrives.
    sw->left = n;
    if (_enableDebugLog)
        engine::Log::Warningf(
            "SwitchMeshRenderMaterials, lv={}, tileKey={}, batchId={}, matSuffix={}, matClassId={}, matCount={}",
            sw->level, tileKey, sw->batchId, lv.suffix, ClassIdName(lv.cls), n);
    if (n == 0) {
        // There is no slot to trigger it later, and the object's counter still waits for this
        // renderer.
        Finish(*sw);
        return;
    }
    const std::vector<std::shared_ptr<engine::Material>> current = r->materials();
    for (int i = 0; i < n; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        sw->newMatArray[slot] = current[slot];
        if (tbl != nullptr) {
            const int idx = tbl->FindFastMatIndex(lv.cls, i);
            const std::string* path = _tileMatInfo ? _tileMatInfo->GetMaterialPath(idx) : nullptr;
            // Index 0 and -1 both fail the test and end in the last branch, which keeps the slot's
            // present material.
            if (idx >= 1 && idx < static_cast<int>(_matCachePool.size()) && _matCachePool[static_cast<std::size_t>(idx)]) {
                const auto& mat = _matCachePool[static_cast<std::size_t>(idx)];
                // Passed as not new because the material's keywords were set when it was first
                // loaded.
                Prepare(sw->level, mat.get(), false, r);
                sw->newMatArray[slot] = mat;
                --sw->left;
                Finish(*sw);
            } else if (idx >= 1 && path != nullptr) {
                engine::Ref<TileMaterialManager> self(this);
                const std::string p = *path;
                ABTools::ResourcesManager::LoadAssetAsync(p, [self, sw, i, idx, p](engine::AssetPtr asset) {
                    if (self) self->OnIndexLoaded(sw, i, idx, p, asset);
                });
            } else {
                --sw->left;
                Finish(*sw);
            }
        } else {
            // The old ending is removed before the new one is added: "rock_mid (Instance)" becomes
            // "rock_far" for level 2 and plain "rock" for level 0, whose suffix is empty.
            const std::string name = PureMaterialName(current[slot] ? current[slot]->name() : std::string()) + lv.suffix;
            auto& cache = this->*lv.cache;
            auto hit = cache.find(name);
            if (hit != cache.end()) {
                --sw->left;
                // A null entry records an asset of the wrong type; the slot counts as resolved and
                // keeps its current material.
                if (hit->second) {
                    Prepare(sw->level, hit->second.get(), false, r);
                    sw->newMatArray[slot] = hit->second;
                }
                Finish(*sw);
            } else if (const std::string* path = _tileMatInfo ? _tileMatInfo->GetMaterialPath(name) : nullptr) {
                engine::Ref<TileMaterialManager> self(this);
                ABTools::ResourcesManager::LoadAssetAsync(*path, [self, sw, i, name](engine::AssetPtr asset) {
                    if (self) self->OnNameLoaded(sw, i, name, asset);
                });
            } else {
                --sw->left;
                engine::Log::Error("TileMaterialManager: name: 找不到材质球: " + name);
                Finish(*sw);
            }
        }
        // A finish inline may have run a new job list's scripts; a destroyed renderer ends here.
        if (!sw->renderer) return;
    }
}

void TileMaterialManager::OnIndexLoaded(const std::shared_ptr<Switch>& sw, int slot, int idx,
                                        const std::string& path, const engine::AssetPtr& asset) {
    // A stale answer leaves before touching the count, so the old switch never finishes and cannot
    // overwrite materials set by the newer batch.
    if (sw->batchId != _jobContext.curBatchId) return;
    // Lowered before the outcome is known: a failed load also resolves its slot, and the
    // renderer's other slots can still be applied.
    --sw->left;
    if (!asset) {
        engine::Log::Error("TileMaterialManager: async, load error: 找不到材质球: " + path);
    } else if (auto mat = std::dynamic_pointer_cast<engine::Material>(asset); !mat) {
        engine::Log::Error("TileMaterialManager: async, type error: 找不到材质球: " + path);
    } else {
        if (idx >= 0 && idx < static_cast<int>(_matCachePool.size())) _matCachePool[static_cast<std::size_t>(idx)] = mat;
        // The renderer may be gone by now; Prepare accepts a null one, and the loaded material
        // stays in the cache either way.
        Prepare(sw->level, mat.get(), true, sw->renderer.get());
        sw->newMatArray[static_cast<std::size_t>(slot)] = mat;
    }
    Finish(*sw);
}

void TileMaterialManager::OnNameLoaded(const std::shared_ptr<Switch>& sw, int slot, const std::string& name,
                                       const engine::AssetPtr& asset) {
    if (sw->batchId != _jobContext.curBatchId) return;
    --sw->left;
    if (!asset) {
        // A missing asset is not put in the cache, so a later switch asks for it again.
        engine::Log::Error("TileMaterialManager: async, load error: 找不到材质球: " + name);
    } else {
        auto mat = std::dynamic_pointer_cast<engine::Material>(asset);
        // A wrong type is remembered as no material and not asked for again.
        (this->*LevelInfo(sw->level).cache)[name] = mat;
        if (!mat) {
            engine::Log::Error("TileMaterialManager: async, type error: 找不到材质球: " + name);
        } else {
            Prepare(sw->level, mat.get(), true, sw->renderer.get());
            sw->newMatArray[static_cast<std::size_t>(slot)] = mat;
        }
    }
    Finish(*sw);
}

bool TileMaterialManager::Finish(Switch& sw) {
    // Called after every resolved slot but acts only on the last one. Setting left to -1
    // afterwards keeps any further call from applying the switch twice.
    if (sw.left != 0) return false;
    // A destroyed renderer is passed over, yet the object's counter still goes down below, so its
    // remaining renderers can complete the level.
    if (engine::MeshRenderer* r = sw.renderer.get()) r->SetMaterials(sw.newMatArray);
    sw.left = -1;
    // The level is the object's once every renderer of it has its materials (contract 3).
    if (sw.objectLeft && --*sw.objectLeft == 0 && sw.tileInfo) sw.tileInfo->SetMaterialLv(sw.level);
    return true;
}

void TileMaterialManager::Prepare(int level, engine::Material* mat, bool isnew, engine::MeshRenderer* r) {
    if (mat == nullptr) return;
    // Keywords are set once, on first load, because the cached material object is shared by later
    // switches to the same level. Level 0 has shadows and GI specular, level 1 only GI specular,
    // and higher levels neither.
    if (isnew) {
        if (level == 0) {
            mat->EnableKeyword(_withShadow);
            mat->DisableKeyword(_noShadow);
            mat->EnableKeyword(_withGISpecular);
            mat->DisableKeyword(_noGISpecular);
        } else if (level == 1) {
            mat->DisableKeyword(_withShadow);
            mat->EnableKeyword(_noShadow);
            mat->EnableKeyword(_withGISpecular);
            mat->DisableKeyword(_noGISpecular);
            mat->SetPass(0);
        } else {
            mat->DisableKeyword(_withShadow);
            mat->EnableKeyword(_noShadow);
            mat->EnableKeyword(_noGISpecular);
            mat->DisableKeyword(_withGISpecular);
            mat->SetPass(0);
        }
    } else if (_enableRecalculateTangents && r != nullptr && !r->isPartOfStaticBatch()) {
        auto* filter = r->GetComponent<engine::MeshFilter>();
        // Tangents are recalculated only for cached materials, and only on meshes that are
        // readable and whose renderer is not part of a static batch.
        if (filter && filter->mesh && filter->mesh->isReadable) filter->mesh->RecalculateTangents();
    }
    // Applies to new and cached materials alike, tinting the shared material by level: white for
    // 0, red for 1 and blue for the rest.
    if (_enableDebugMaterial) {
        if (level == 0) {
            mat->SetColor("_Color", engine::Color(1, 1, 1, 1));
            mat->SetPass(0);
        } else if (level == 1) {
            mat->SetColor("_Color", engine::Color(1, 0, 0, 1));
        } else {
            mat->SetColor("_Color", engine::Color(0, 0, 1, 1));
        }
    }
}

}  // namespace QM
