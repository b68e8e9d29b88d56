/*
 * Finds assets and scenes through manifests and loads them from bundle files, preferring a copy in
 * the writable store to the packed one. LaunchRoutine first brings the stored manifests up to date
 * and reads them; until it sets isReady_, asset and scene loads return null. Loaded bundles stay
 * in one cache shared by all load paths until they are unloaded. Asynchronous loads keep one
 * request per asset name with its waiting callbacks, and Update delivers them within a time
 * budget. Those callbacks may ask for more assets or destroy the component, which shapes much of
 * the delivery code.
 */
#include "resources/asset_bundle_manager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/assets/package_files.h"
#include "engine/log/log.h"
#include "host/code_manager.h"
#include "host/game_main_values.h"
#include "host/host_assets.h"
#include "resources/resources_manager.h"

namespace QM::ABTools {
namespace {

std::string Lower(const std::string& s) {
    return engine::ToLowerAscii(s);
}

// A steady clock never jumps when the system time is changed, so differences between two readings
// are reliable. A single reading means nothing by itself.
double SteadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

const char* Flag(bool b) {
    return b ? "True" : "False";
}

// The script lookup's view of the bundles named by the second manifest.
class ManagerScriptSource final : public ScriptBundleSource {
  public:
    // The manager is looked up on every call instead of being stored, so this object holds no
    // pointer that could outlive the component.
    bool HasSubManifest() override {
        auto* m = AssetBundleManager::Existing();
        return m && m->SubResCfgIns;
    }
    // Any missing link, from the manager to the text asset, gives an empty result. Only the bundle
    // itself is loaded here, without its dependencies.
    std::optional<std::vector<std::uint8_t>> LoadScriptAsset(const std::string& assetName) override {
        auto* m = AssetBundleManager::Existing();
        if (!m || !m->SubResCfgIns) return std::nullopt;
        auto abName = m->SubResCfgIns->GetAssetBundleName(assetName);
        if (!abName) return std::nullopt;
        auto bundle = m->LoadAssetBundle(*abName);
        if (!bundle) return std::nullopt;
        auto text = bundle->LoadAsset<engine::TextAsset>(assetName);
        if (!text) return std::nullopt;
        return text->bytes();
    }
};

// It has static lifetime because Awake hands its address to CodeManager, which holds it until
// OnDestroy passes null.
ManagerScriptSource gScriptSource;

}  // namespace

AssetBundleManager* AssetBundleManager::Existing() {
    return engine::World::FindObjectOfType<AssetBundleManager>(true);
}

// Both hooks are in place before the launch starts. Loads that arrive through them early find the
// manager not ready or without a manifest.
void AssetBundleManager::Awake() {
    CodeManager::SetScriptBundleSource(&gScriptSource);
    // The host layer (pools, object creation by path) loads through the facade from now on.
    HostAssets::SetLoader([](const std::string& path) { return ResourcesManager::Load(path); });
    Launch();
}

// The hooks are removed first, so no load can come in through them and refill the cache while it
// is being emptied.
void AssetBundleManager::OnDestroy() {
    CodeManager::SetScriptBundleSource(nullptr);
    HostAssets::SetLoader(nullptr);
    UnloadAssetBundleCache(true);
}

std::string AssetBundleManager::VersionStr() const {
    return std::to_string(Version) + "." + std::to_string(SubVersion);
}

// The stored code matters beyond the log: if it is set while a launch is running, LaunchRoutine
// ends with isReady_ false. Launch resets it.
void AssetBundleManager::Error(emErrorCode ec, const std::string& message) {
    errorCode_ = ec;
    std::string line = "[AssetBundleError] - " + ErrorCodeName(ec);
    if (!message.empty()) line += "\n" + message;
    engine::Log::Warning(line);
}

void AssetBundleManager::Launch() {
    isReady_ = false;
    errorCode_ = emErrorCode::None;
    // An earlier launch still in progress is stopped, so it cannot finish later and mark the
    // manager ready in the middle of the new one.
    StopAllRoutines();
    // Set before the routine starts, because the routine itself clears it at its end.
    launching_ = true;
    StartRoutine(LaunchRoutine());
}

// Nothing is touched unless the wait succeeds. The cache is emptied before the new launch, so
// bundles chosen under the old manifests, and empty entries for damaged files, are looked up
// afresh.
bool AssetBundleManager::Relaunch() {
    if (!WaitForLaunch()) return false;
    UnloadAssetBundleCache(true);
    Launch();
    return true;
}

// Brings one manifest in the writable store up to the packed version. The name is taken by value
// because the coroutine still needs it after each co_await, when a caller's string might be gone.
engine::Routine AssetBundleManager::CheckResCfg(std::string resCfgName) {
    // Only the packed name gets the variant suffix; the stored name stays plain. With the variant
    // "_x", a listed manifest "cfg" is read from "cfg_x" and saved as "cfg".
    std::string packedName = resCfgName;
    for (const char* v : Common::RES_VARIANT_ARRAY)
        if (resCfgName == v) packedName += GameMainValues::resVariant;
    curProgress_ = 0.2f;
    totalProgress_ = 1;
    auto packed = co_await Common::ReadReadOnlyResCfg(packedName);
    curProgress_ = 1;
    // Without a usable packed manifest, whatever is already in the writable store stays in use.
    if (!packed || !packed->IsBuild) {
        engine::Log::Info("read only cfg not eixst " + packedName);
        co_return;
    }
    // The whitelist is filled from the packed manifest even when no copy turns out to be needed.
    packed->MarkResWhitelist(ResWhitelistMap);
    bool copy = false;
    auto save = Common::LoadResCfgInSave(resCfgName);
    if (!save) {
        engine::Log::Info("save res cfg not exist, do copy " + packedName);
        // Only a strictly older stored manifest is replaced: stored 5 against packed 7 is copied
        // over, while 7 against 7 or 9 against 7 is kept, so a newer stored manifest survives.
        copy = true;
    } else if (save->Data.Version < packed->Data.Version) {
        engine::Log::Infof("version smaller, do copy {} s:{} r:{}", packedName, save->Data.Version,
                           packed->Data.Version);
        copy = true;
    }
    if (copy) {
        curProgress_ = 0;
        curProgress_ = 1;
        auto copied = co_await Common::CopyReadOnlyFileToSave(packedName, resCfgName);
        (void)copied;  // not examined: a failed copy leaves the writable store as it was
    }
}

// The order matters: folder, interrupted replace, copies, then reading. A folder that cannot be
// created is logged and the launch goes on.
engine::Routine AssetBundleManager::LaunchRoutine() {
    std::error_code ec;
    std::filesystem::create_directories(Common::AB_SAVE_PATH(), ec);
    if (ec) engine::Log::Errorf("[AssetBundle] cannot create {}: {}", Common::AB_SAVE_PATH(), ec.message());
    // A manifest pair replace cut off by a stop is settled before either manifest is read.
    Common::FinishManifestReplace();
    for (const char* name : Common::RES_CFG_ARRAY) co_await CheckResCfg(name);
    // Read only after every check has finished, so the manifests in memory are the ones just
    // copied. A missing manifest is null and counts as version 0.
    MainResCfgIns = Common::LoadMainResCfgInSave();
    SubResCfgIns = Common::LoadSubResCfgInSave();
    Version = MainResCfgIns ? MainResCfgIns->Data.Version : 0;
    SubVersion = SubResCfgIns ? SubResCfgIns->Data.Version : 0;
    // Readiness depends on the error code alone, so the manager can be ready with no main
    // manifest. That is why the lookups test both isReady_ and MainResCfgIns.
    isReady_ = errorCode_ == emErrorCode::None;
    launching_ = false;
}

// Returns the cached bundle or opens it from the first place that has it. The name is checked
// before it is turned into a file path. A name found in neither place is not cached, so a file
// that appears later is picked up.
AssetBundleManager::BundlePtr AssetBundleManager::LoadAssetBundle(const std::string& name) {
    if (auto it = assetbundleCache_.find(name); it != assetbundleCache_.end()) return it->second;
    if (!Common::IsSafeName(name)) return nullptr;
    BundlePtr bundle;
    if (Common::IsSaveFileExist(name)) {
        bundle = engine::AssetBundle::LoadFromFile(Common::GetSaveFileFullName(name));
    } else if (Common::IsPackedFileExist(name)) {
        bundle = engine::AssetBundle::LoadFromPackage(Common::GetReadOnlyFileFullName(name));
    } else {
        return nullptr;
    }
    // Cached even when empty, so a damaged file is not retried until the next unload.
    assetbundleCache_[name] = bundle;
    return bundle;
}

// Dependencies are loaded before the bundle itself, and one that fails only gives a warning; the
// result depends on the named bundle alone. LoadAssetBundle does not follow dependencies further,
// so the manifest's list has to be complete.
AssetBundleManager::BundlePtr AssetBundleManager::LoadAssetBundleAndDependencies(const std::string& name) {
    if (name.empty()) return nullptr;
    if (MainResCfgIns) {
        if (const auto* deps = MainResCfgIns->GetAllDependencies(name)) {
            auto list = *deps;  // a copy: nothing below may change the manifest, but stay safe
            for (const auto& dep : list)
                if (!LoadAssetBundle(dep))
                    engine::Log::Warning(name + " Dependencie AssetBundle can't find. Name is " + dep + "!");
        }
    }
    return LoadAssetBundle(name);
}

// Loads at once, on the caller's time, including dependencies that are not cached yet. The name is
// lowered first, and exceptions are logged and become null, so callers have one failure value to
// handle.
engine::AssetPtr AssetBundleManager::LoadAsset(const std::string& asset, engine::AssetQuery query) {
    if (!isReady_ || !MainResCfgIns) return nullptr;
    try {
        auto lower = Lower(asset);
        auto abName = MainResCfgIns->GetAssetBundleName(lower);
        if (!abName) return nullptr;
        auto bundle = LoadAssetBundleAndDependencies(*abName);
        if (!bundle) return nullptr;
        return bundle->LoadAsset(lower, query);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("AssetBundleManager.LoadAsset is falid!\n") + e.what());
        return nullptr;
    }
}

// The name is used as given; LoadAssetAsync lowers it before calling. Only the asset is read
// asynchronously, as the bundles are opened during this call.
std::shared_ptr<engine::AssetBundleRequest> AssetBundleManager::LoadAssetAsyncRequest(
    const std::string& asset, engine::AssetQuery query) {
    if (!isReady_ || !MainResCfgIns) return nullptr;
    try {
        auto abName = MainResCfgIns->GetAssetBundleName(asset);
        if (!abName) return nullptr;
        auto bundle = LoadAssetBundleAndDependencies(*abName);
        // A manifest entry does not prove that the bundle holds the asset, so this is checked now
        // and the caller learns of it at once, not from a request that ends empty.
        if (!bundle || !bundle->Contains(asset)) return nullptr;
        return bundle->LoadAssetAsync(asset, query);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("AssetBundleManager.LoadAsset is falid!\n") + e.what());
        return nullptr;
    }
}

// Nothing thrown by a callback gets past this point. Otherwise one failing callback would cut
// Update short, leaving isProtecting_ set and the finished requests not cleaned up.
void AssetBundleManager::Invoke(const Callback& cb, const engine::AssetPtr& obj, const std::string& name) {
    if (!cb) return;
    try {
        cb(obj);
    } catch (const std::exception& e) {
        engine::Log::Errorf("[AsyncRequest]callback of {} failed: {}", name, e.what());
    } catch (...) {
        engine::Log::Errorf("[AsyncRequest]callback of {} failed", name);
    }
}

// Joins a request already under way for the same name, or starts one. A name waits in at most one
// of two tables: the single table for one callback, the list table for several. If no request can
// be made, the callback runs with null before this call returns; otherwise it runs later from
// Update.
void AssetBundleManager::LoadAssetAsync(const std::string& asset, Callback callback) {
    auto name = Lower(asset);
    // Update is delivering and this asset's request has finished, so the callback is set aside.
    // Put into the normal tables, it could be erased with them in the cleanup that follows; Update
    // merges it back afterwards.
    if (isProtecting_) {
        auto it = asyncRequestMap_.find(name);
        if (it != asyncRequestMap_.end() && it->second && it->second->isDone()) {
            tmpCacheCallbackListMap_[name].push_back(std::move(callback));
            return;
        }
    }
    // The second caller turns the single entry into a list, with the first caller kept in front so
    // that callbacks run in the order they were asked for.
    if (auto it = asyncCallbackMap_.find(name); it != asyncCallbackMap_.end()) {
        std::deque<Callback> list;
        list.push_back(std::move(it->second));
        list.push_back(std::move(callback));
        asyncCallbackMap_.erase(it);
        asyncCallbackListMap_[name] = std::move(list);
        return;
    }
    if (auto it = asyncCallbackListMap_.find(name); it != asyncCallbackListMap_.end()) {
        it->second.push_back(std::move(callback));
        return;
    }
    auto request = LoadAssetAsyncRequest(name);
    if (!request) {
        engine::Log::Warning("[AssetBundle]asset not exist " + name);
        Invoke(callback, nullptr, name);
        return;
    }
    asyncCallbackMap_[name] = std::move(callback);
    asyncRequestMap_[name] = std::move(request);
}

// Returns true when no callback is left for this name, so its request can be dropped. False means
// that the budget ran out with callbacks still waiting, or that the component is gone.
bool AssetBundleManager::DispatchFinishedCallbacks(const std::string& name, const engine::AssetPtr& obj,
                                                   const IsTimeoutFunc& isTimeout) {
    // Each callback is taken off its table before it runs, so a frame's cost is the callbacks it
    // runs, never the number still waiting; the table is looked up again after every call because
    // a callback may change it.
    const auto life = control();
    if (auto it = asyncCallbackMap_.find(name); it != asyncCallbackMap_.end()) {
        Callback cb = std::move(it->second);
        asyncCallbackMap_.erase(it);
        Invoke(cb, obj, name);
        // Called only for its effect of marking the budget as spent in Update; the single callback
        // has run, so the answer is true either way.
        if (life->alive) isTimeout();
        return true;
    }
    if (asyncCallbackListMap_.count(name) != 0) {
        for (;;) {
            auto it = asyncCallbackListMap_.find(name);
            if (it == asyncCallbackListMap_.end() || it->second.empty()) return true;
            Callback cb = std::move(it->second.front());
            it->second.pop_front();
            Invoke(cb, obj, name);
            if (!life->alive) return false;
            // Checked after a callback, so each frame makes progress however small the budget.
            // With a budget of 0 and three callbacks waiting, each frame runs one: the first two
            // return false, and the third finds the list empty and returns true.
            if (isTimeout()) {
                auto left = asyncCallbackListMap_.find(name);
                return left == asyncCallbackListMap_.end() || left->second.empty();
            }
        }
    }
    // A finished request that nobody waits for is reported and then dropped like a delivered one.
    engine::Log::Warning("[AsyncRequest]asset request leak " + name);
    return true;
}

// Collects the finished requests, delivers their callbacks until the budget is spent, removes what
// is done and finally merges back callbacks that were set aside. Names are gathered before any
// callback runs, because a callback may add requests and disturb a walk over the map.
void AssetBundleManager::Update() {
    if (asyncRequestMap_.empty()) return;
    finishedAsyncRequestList_.clear();
    for (const auto& [name, request] : asyncRequestMap_)
        if (request && request->isDone()) finishedAsyncRequestList_.push_back(name);
    if (!finishedAsyncRequestList_.empty()) {
        // A callback may destroy this component at once: after every delivery, stop touching
        // members when it is gone.
        const auto life = control();
        isProtecting_ = true;
        auto clock = clockMs_ ? clockMs_ : std::function<double()>(SteadyMs);
        double start = clock();
        bool spent = false;
        const std::int64_t budget = maxTicksOnUpdate_;
        IsTimeoutFunc isTimeout = [&] {
            // The fraction is cut off, so with a budget of 5, an elapsed 4.9 counts as 4 and
            // delivery goes on.
            auto elapsed = static_cast<std::int64_t>(clock() - start);
            spent = elapsed >= budget;
            return spent;
        };
        auto names = std::move(finishedAsyncRequestList_);
        for (const auto& name : names) {
            auto it = asyncRequestMap_.find(name);
            engine::AssetPtr obj = it != asyncRequestMap_.end() && it->second ? it->second->asset() : nullptr;
            bool done = DispatchFinishedCallbacks(name, obj, isTimeout);
            if (!life->alive) return;
            if (done) deletingAsyncRequestList_.push_back(name);
            // Names not reached keep their requests, which are still finished, so the next Update
            // picks them up again.
            if (spent) break;
        }
        finishedAsyncRequestList_.clear();
    }
    // Removal waits until delivery is over. A name with callbacks set aside keeps its finished
    // request, so the next Update can serve them without loading again.
    for (const auto& name : deletingAsyncRequestList_) {
        asyncCallbackMap_.erase(name);
        asyncCallbackListMap_.erase(name);
        // Callbacks that asked for this asset again while it was delivered still need it.
        auto tmp = tmpCacheCallbackListMap_.find(name);
        if (tmp == tmpCacheCallbackListMap_.end() || tmp->second.empty()) asyncRequestMap_.erase(name);
    }
    deletingAsyncRequestList_.clear();
    isProtecting_ = false;
    auto tmp = std::move(tmpCacheCallbackListMap_);
    // A moved-from map has no guaranteed content, so it is cleared explicitly.
    tmpCacheCallbackListMap_.clear();
    // Callbacks set aside go ahead of those still waiting: if A asks again while B and C are left
    // over by the budget, the new list is A, B, C. A single entry is folded in as well, which
    // keeps each name in one table only.
    for (auto& [name, callbacks] : tmp) {
        if (callbacks.empty()) continue;
        std::deque<Callback> list(std::make_move_iterator(callbacks.begin()),
                                  std::make_move_iterator(callbacks.end()));
        if (auto single = asyncCallbackMap_.find(name); single != asyncCallbackMap_.end()) {
            list.push_back(std::move(single->second));
            asyncCallbackMap_.erase(single);
        }
        if (auto waiting = asyncCallbackListMap_.find(name); waiting != asyncCallbackListMap_.end()) {
            for (auto& cb : waiting->second) list.push_back(std::move(cb));
        }
        asyncCallbackListMap_[name] = std::move(list);
    }
}

// The scene's bundle and its dependencies are opened during this call, before the engine is asked
// for the scene by name; only the scene load itself is asynchronous.
std::shared_ptr<engine::SceneLoadOperation> AssetBundleManager::LoadSceneAsync(const std::string& scene_name,
                                                                               engine::LoadSceneMode mode) {
    if (!isReady_ || !MainResCfgIns) return nullptr;
    try {
        auto abName = MainResCfgIns->GetAssetBundleNameBySceneLevelName(scene_name);
        if (!abName) return nullptr;
        if (!LoadAssetBundleAndDependencies(*abName)) {
            engine::Log::Warning("AssetBundleManager.LoadScene() - Can't Load AssetBundle(" + *abName + ")");
            return nullptr;
        }
        return engine::SceneManager::LoadSceneAsync(scene_name, mode);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("AssetBundleManager.LoadAsset is falid!\n") + e.what());
        return nullptr;
    }
}

bool AssetBundleManager::IsExist(const std::string& name) const {
    if (!isReady_ || name.empty()) return false;
    return Common::IsFileExistInSaveOrReadOnly(name);
}

// Needs both a manifest entry and the bundle file, in either place. IsSceneExist below asks only
// the manifest.
bool AssetBundleManager::IsAssetExist(const std::string& asset) const {
    if (!isReady_ || !MainResCfgIns) return false;
    auto ab = MainResCfgIns->GetAssetBundleName(Lower(asset));
    return ab && IsExist(*ab);
}

bool AssetBundleManager::IsSceneExist(const std::string& scene_name) const {
    return isReady_ && MainResCfgIns &&
           MainResCfgIns->GetAssetBundleNameBySceneLevelName(scene_name).has_value();
}

std::optional<std::string> AssetBundleManager::FindAssetBundleNameByAsset(const std::string& asset) const {
    if (!isReady_ || !MainResCfgIns) return std::nullopt;
    return MainResCfgIns->GetAssetBundleName(asset);
}

std::optional<std::string> AssetBundleManager::FindAssetBundleNameByScene(
    const std::string& sceneName) const {
    if (!isReady_ || !MainResCfgIns) return std::nullopt;
    return MainResCfgIns->GetAssetBundleNameBySceneLevelName(sceneName);
}

// Works without a manifest or a finished launch, since the caller names the bundle directly. The
// bundle it opens stays in the cache.
std::optional<std::vector<std::string>> AssetBundleManager::FindAllAssetNames(const std::string& name) {
    auto bundle = LoadAssetBundle(name);
    if (!bundle) return std::nullopt;
    return bundle->GetAllAssetNames();
}

// Gives a file path, not a loaded asset, with the writable copy winning as in LoadAssetBundle. The
// file name comes from the manifest and is checked before a path is built from it.
std::optional<std::string> AssetBundleManager::GetOriginAssetPath(const std::string& asset) const {
    if (!isReady_ || !MainResCfgIns) return std::nullopt;
    auto file = MainResCfgIns->GetAssetNameByOriginAsset(Lower(asset));
    if (!file || !Common::IsSafeName(*file)) return std::nullopt;
    if (Common::IsSaveFileExist(*file)) return Common::GetSaveFileFullName(*file);
    if (Common::IsPackedFileExist(*file)) return Common::GetReadOnlyFullNameInStreamingAsset(*file);
    return std::nullopt;
}

// The cache is moved out first, so it is already empty while the bundles unload. Empty entries are
// dropped too, which lets damaged files be tried again.
void AssetBundleManager::UnloadAssetBundleCache(bool unloadAllLoadedObjects) {
    auto cache = std::move(assetbundleCache_);
    assetbundleCache_.clear();
    for (auto& [name, bundle] : cache) {
        if (bundle) {
            engine::Log::Infof("Unload asset bunlde {}, all:{}", name, Flag(unloadAllLoadedObjects));
            bundle->Unload(unloadAllLoadedObjects);
        } else {
            engine::Log::Infof("Ignore unload asset bundle {}, all:{}", name, Flag(unloadAllLoadedObjects));
        }
    }
}

// Unloads only cached bundles whose manifest record carries this tag; bundles the manifest does
// not list stay loaded.
void AssetBundleManager::UnloadAssetBundleCacheByTag(const std::optional<std::string>& tag,
                                                     bool unloadAllLoadedObjects) {
    if (!MainResCfgIns) return;
    std::vector<std::string> removed;
    for (auto& [name, bundle] : assetbundleCache_) {
        const auto* record = MainResCfgIns->Find(name);
        if (!record || record->tag != tag) continue;
        if (bundle) bundle->Unload(unloadAllLoadedObjects);
        removed.push_back(name);
    }
    // Erasing inside the loop above would invalidate its iterator, so the names are collected
    // there and removed here.
    for (const auto& name : removed) assetbundleCache_.erase(name);
    if (!removed.empty())
        engine::Log::Infof("unload asset bundle count:{} tag:{} all:{}", removed.size(), tag.value_or(""),
                           Flag(unloadAllLoadedObjects));
}

}  // namespace QM::ABTools
