#pragma once
// Updater: one hot update of the writable resource store, run before the scripts start.
//
// Main thread only. A component: StartUpdate starts its driver routine, which walks the states
// Initialize .. Dispose in order (each announced through OnUpdate), then ends in Completed or
// Failed (OnDone once). Its per-frame Update drives the two download managers.
//
// Invariants (the store is always one whole version, old or new):
//  1. The live manifests are replaced only after every bundle of the new ones has arrived, each
//     by an atomic replace (written beside, flushed, renamed).
//  2. Bundles that the new manifests no longer list are deleted only after the new manifests are
//     in place; a failed run deletes nothing.
//  3. A staged manifest that exists but does not load is an error of the run (never an empty
//     manifest, which would remove every bundle); staged manifests of an earlier run are cleared
//     when a run starts.
//  4. Once ErrorCode is set it is never cleared; the remaining states pass quickly to Failed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/loop/routine.h"
#include "resources/download_manager.h"
#include "resources/error_code.h"
#include "resources/locale_data.h"
#include "resources/version_check.h"

namespace QM::ABTools {

class ResourcesManifest;
class AssetBundleManager;

class Updater : public engine::Component {
  public:
    enum class emState : std::int32_t {
        None = 0,
        Initialize = 1,
        VerifyURL = 2,
        DownloadMainConfig = 3,
        CaclUpdateAssetBundle = 4,
        WaitUpdateConfirm = 5,
        UpdateAssetBundle = 6,
        CopyCacheFile = 7,
        Dispose = 8,
        Completed = 9,
        Failed = 10,
        Cancel = 11,
        Abort = 12,
        Max = 13,
    };
    using Listener = std::function<void(Updater&)>;
    static constexpr const char* kTypeName = "QM.ABTools.Updater";

    std::vector<Listener> OnUpdate;
    std::vector<Listener> OnDone;

    // The update screen's text table (kept, not copied; it outlives the run).
    void SetLocaleData(const LocaleData* localeData) { localeData_ = localeData; }
    void SetDlcMode(bool isDlcMode) { isDlcMode_ = isDlcMode; }
    void SetResConfig(std::string resConfig) { resConfig_ = std::move(resConfig); }
    void SetDelayTime(int delayTime) { delayTime_ = delayTime; }

    // False, doing nothing, when the bundle manager is not ready or a run is under way.
    bool StartUpdate();
    void ConfirmUpdate() { isWaitUpdateConfirm_ = false; }
    void CancelUpdate();
    void AbortUpdate();

    bool IsDone() const { return isDone_; }
    emErrorCode ErrorCode() const { return errorCode_; }
    emState CurrentState() const { return currentState_; }
    float CurrentStateCompleteValue() const { return completeValue_; }
    float CurrentStateTotalValue() const { return totalValue_; }
    bool IsWaitDelayTime() const { return isWaitDelayTime_; }
    bool IsFailed() const { return errorCode_ != emErrorCode::None; }
    bool IsWaitingConfirm() const {
        return currentState_ == emState::WaitUpdateConfirm && isWaitUpdateConfirm_;
    }
    bool IsDownloadingAssetBundle() const { return currentState_ == emState::UpdateAssetBundle; }
    std::int64_t GetUpdateTotalSize() const {
        return abDownloadManager_ ? abDownloadManager_->TotalSize() : 0;
    }
    std::string GetStateString() const;

    const std::optional<VersionData>& versionData() const { return versionData_; }
    const std::string& versionDataString() const { return versionDataString_; }
    const std::vector<std::string>& urlGroup() const { return urlGroup_; }
    const DownloadManager* bundleDownloadManager() const { return abDownloadManager_.get(); }

    void Update() override;
    void OnDestroy() override;

    // The name of a state as the logs and tests show it.
    static const char* StateName(emState state);

  private:
    engine::Routine Updating();
    engine::Routine StepInitialize();
    engine::Routine StepVerifyURL();
    engine::Routine StepDownloadMainConfig();
    engine::Routine StepCaclUpdateAssetBundle();
    engine::Routine StepWaitUpdateConfirm();
    engine::Routine StepUpdateAssetBundle();
    engine::Routine StepCopyCacheFile();
    engine::Routine StepDispose();

    void CompareAssetBundleDifference(DownloadData& downloadData, const ResourcesManifest* oldResCfgIns,
                                      const ResourcesManifest& cacheResCfgIns);
    void SetState(emState state);
    void SetProgress(float complete, float total);
    void Raise(std::vector<Listener>& listeners);
    void Error(emErrorCode ec, const std::string& message = {});
    void Info(const std::string& text);
    void Warn(const std::string& text);
    void Stop(emState state, bool cancel);
    void RemoveDeletedBundles();

    const LocaleData* localeData_ = nullptr;
    bool isDone_ = false;
    emErrorCode errorCode_ = emErrorCode::None;
    emState currentState_ = emState::None;
    float completeValue_ = 0;
    float totalValue_ = 1;
    bool isWaitDelayTime_ = false;
    bool isWaitUpdateConfirm_ = false;
    std::vector<std::string> urlGroup_;
    std::optional<VersionData> versionData_;
    std::string versionDataString_;
    std::string downloadTag_;
    std::string resConfig_;
    bool isDlcMode_ = false;
    std::unique_ptr<URLVerifier> verifier_;
    int delayTime_ = 0;
    std::unique_ptr<DownloadManager> cfgDownloadManager_;
    std::unique_ptr<DownloadManager> abDownloadManager_;
    AssetBundleManager* bundleManager_ = nullptr;
    // Bundles the new manifests no longer list: deleted once the new manifests are in place.
    std::set<std::string> removedBundles_;
    std::set<std::string> keptBundles_;
};

}  // namespace QM::ABTools
