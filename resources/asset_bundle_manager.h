#pragma once
// AssetBundleManager: the one component through which the system reads asset bundles.
//
// Contract (main thread only):
//  1. One instance per run (GetInstance creates it on its own persistent object and launches it).
//     Launch is a routine resumed once per frame; until it ends, loads gated by readiness give
//     none (LoadAssetBundle and FindAllAssetNames work at any time).
//  2. Bundles stay cached (also a failed, empty entry) until an unload of everything or of their
//     tag; there is no reference counting. Loaded objects are shared, so an unloaded bundle's
//     objects never dangle for holders that keep them.
//  3. Asynchronous loads of one asset (names compared lower-cased) share one engine request;
//     callbacks run from Update under the per-frame budget MaxTicksOnUpdate (ms), tested after
//     each callback, so at least one runs per frame that has a finished request.
//  4. Callbacks may start new loads, also of the asset being delivered: delivery never holds an
//     iterator or reference into the callback tables across a callback; callbacks added for a
//     finished request while delivering wait in the tmp table and run in a later frame, before
//     that asset's older leftovers. A finished request is kept while such callbacks wait.
//  5. A callback may destroy the manager's object, also at once: delivery notices and stops.
//  6. Delivery takes each callback off its queue before running it, so a frame's cost is bounded
//     by the budget plus one callback, however many callbacks are waiting.
//
// Note: an unload by tag does not touch pending asynchronous loads. A caller asking for an asset
// after its bundle was unloaded by tag, while a load of that asset is still pending, joins the old
// request and gets none like the callers before it (the request reads from the unloaded bundle).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/core/core.h"
#include "engine/loop/routine.h"
#include "engine/scenes/scene_manager.h"
#include "host/singleton_component.h"
#include "resources/common.h"
#include "resources/error_code.h"
#include "resources/resources_manifest.h"

namespace QM::ABTools {

class AssetBundleManager : public SingletonComponent<AssetBundleManager> {
  public:
    using Callback = std::function<void(engine::AssetPtr)>;
    using IsTimeoutFunc = std::function<bool()>;
    using BundlePtr = std::shared_ptr<engine::AssetBundle>;

    static constexpr std::string_view TypeName() { return "QM.ABTools.AssetBundleManager"; }
    // The instance, created (on the object "SingletonOf" + type name, kept across scene loads)
    // and launched on first use. The launch reads the packed main manifest of the resource variant
    // GameMain.resVariant, which the update screen sets before it first touches the manager.
    static AssetBundleManager* GetInstance() { return Instance(); }
    // The instance if it exists, without creating it.
    static AssetBundleManager* Existing();

    std::uint32_t Version = 0;
    std::uint32_t SubVersion = 0;
    std::shared_ptr<ResourcesManifest> MainResCfgIns;
    std::shared_ptr<ResourcesManifest> SubResCfgIns;
    std::map<std::string, bool> ResWhitelistMap;

    bool IsReady() const { return isReady_; }
    bool IsFailed() const { return errorCode_ != emErrorCode::None; }
    emErrorCode ErrorCode() const { return errorCode_; }
    float Progress() const { return totalProgress_ == 0 ? 0 : curProgress_ / totalProgress_; }
    std::string VersionStr() const;
    std::int64_t MaxTicksOnUpdate() const { return maxTicksOnUpdate_; }
    void SetMaxTicksOnUpdate(std::int64_t ms) { maxTicksOnUpdate_ = ms; }
    bool EnableProfiler() const { return enableProfiler_; }
    void SetEnableProfiler(bool on) { enableProfiler_ = on; }

    void Launch();
    bool Relaunch();
    bool WaitForLaunch() const { return isReady_ || IsFailed(); }
    void Error(emErrorCode ec, const std::string& message = {});

    void ShutDown() { UnloadAssetBundleCache(true); }
    void UnloadAllAssetBundle(bool unloadAllLoadedObjects) { UnloadAssetBundleCache(unloadAllLoadedObjects); }
    void UnloadAssetBundleCache(bool unloadAllLoadedObjects);
    // tag none matches bundles without a tag.
    void UnloadAssetBundleCacheByTag(const std::optional<std::string>& tag, bool unloadAllLoadedObjects);

    BundlePtr LoadAssetBundle(const std::string& assetbundlename);
    BundlePtr LoadAssetBundleAndDependencies(const std::string& assetbundlename);
    engine::AssetPtr LoadAsset(const std::string& asset, engine::AssetQuery query = engine::AssetQuery::Any);
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& asset) {
        return std::static_pointer_cast<T>(LoadAsset(asset, engine::QueryOf<T>()));
    }
    std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsyncRequest(
        const std::string& asset, engine::AssetQuery query = engine::AssetQuery::Any);
    void LoadAssetAsync(const std::string& asset, Callback callback);
    std::shared_ptr<engine::SceneLoadOperation> LoadSceneAsync(const std::string& scene_name,
                                                               engine::LoadSceneMode mode);

    bool IsExist(const std::string& assetbundlename) const;
    bool IsAssetExist(const std::string& asset) const;
    bool IsSceneExist(const std::string& scene_name) const;
    std::optional<std::string> FindAssetBundleNameByAsset(const std::string& asset) const;
    std::optional<std::string> FindAssetBundleNameByScene(const std::string& sceneName) const;
    std::optional<std::vector<std::string>> FindAllAssetNames(const std::string& assetbundlename);
    std::optional<std::string> GetVideoAssetPath(const std::string& asset) const {
        return GetOriginAssetPath(asset);
    }
    std::optional<std::string> GetOriginAssetPath(const std::string& asset) const;

    // Test seam: the clock the callback budget is measured with (milliseconds).
    void SetStopwatchClock(std::function<double()> nowMs) { clockMs_ = std::move(nowMs); }
    std::size_t PendingRequestCount() const { return asyncRequestMap_.size(); }
    std::size_t CachedBundleCount() const { return assetbundleCache_.size(); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Routine LaunchRoutine();
    engine::Routine CheckResCfg(std::string resCfgName);
    // Delivers one asset's callbacks; true when all of them ran.
    bool DispatchFinishedCallbacks(const std::string& name, const engine::AssetPtr& obj,
                                   const IsTimeoutFunc& isTimeout);
    static void Invoke(const Callback& cb, const engine::AssetPtr& obj, const std::string& name);

    bool isReady_ = false;
    bool launching_ = false;
    emErrorCode errorCode_ = emErrorCode::None;
    float curProgress_ = 0;
    float totalProgress_ = 1;
    std::int64_t maxTicksOnUpdate_ = 5;
    bool enableProfiler_ = false;
    bool isProtecting_ = false;
    std::function<double()> clockMs_;

    std::map<std::string, BundlePtr> assetbundleCache_;
    std::map<std::string, std::shared_ptr<engine::AssetBundleRequest>> asyncRequestMap_;
    std::map<std::string, Callback> asyncCallbackMap_;
    // A queue per asset: delivery takes callbacks off its front, so a frame costs what it runs.
    std::map<std::string, std::deque<Callback>> asyncCallbackListMap_;
    std::vector<std::string> finishedAsyncRequestList_;
    std::vector<std::string> deletingAsyncRequestList_;
    std::map<std::string, std::vector<Callback>> tmpCacheCallbackListMap_;
};

}  // namespace QM::ABTools
