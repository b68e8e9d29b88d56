/*
 * Brings the local asset bundles up to the version a server offers, as a coroutine that walks
 * through the update states one after another. It finds a valid version answer, fetches newer
 * manifests into a staging folder, compares them with the live ones, downloads the chosen bundles
 * into the save folder, and then installs the manifests and relaunches the bundle manager. Steps
 * share their results through members, and an error code set by one step makes the later ones
 * leave early. Update has to be called while the routine runs, because it moves the downloads the
 * steps poll.
 */
#include "resources/updater.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "engine/app/preferences.h"
#include "engine/log/log.h"
#include "host/game_main_values.h"
#include "resources/asset_bundle_manager.h"
#include "resources/common.h"
#include "resources/log_time.h"
#include "resources/resources_manifest.h"
#include "resources/steady_time.h"

namespace QM::ABTools {
namespace {
namespace fs = std::filesystem;
}  // namespace

// Has no default case, so a compiler can warn when a new state is left out; the final "?" covers
// values outside the enum.
const char* Updater::StateName(emState state) {
    switch (state) {
        case emState::None:
            return "None";
        case emState::Initialize:
            return "Initialize";
        case emState::VerifyURL:
            return "VerifyURL";
        case emState::DownloadMainConfig:
            return "DownloadMainConfig";
        case emState::CaclUpdateAssetBundle:
            return "CaclUpdateAssetBundle";
        case emState::WaitUpdateConfirm:
            return "WaitUpdateConfirm";
        case emState::UpdateAssetBundle:
            return "UpdateAssetBundle";
        case emState::CopyCacheFile:
            return "CopyCacheFile";
        case emState::Dispose:
            return "Dispose";
        case emState::Completed:
            return "Completed";
        case emState::Failed:
            return "Failed";
        case emState::Cancel:
            return "Cancel";
        case emState::Abort:
            return "Abort";
        case emState::Max:
            return "Max";
    }
    return "?";
}

// Gives the localized text for the current state. It is empty while no locale data is set, and
// also for None and Max, which fall to the default case.
std::string Updater::GetStateString() const {
    if (!localeData_) return {};
    switch (currentState_) {
        case emState::Initialize:
            return localeData_->STATUS_UPDATE_INIT;
        case emState::VerifyURL:
            return localeData_->STATUS_UPDATE_VERIFY_URL;
        case emState::DownloadMainConfig:
            return localeData_->STATUS_UPDATE_DOWNLAD_MAIN_CFG;
        case emState::CaclUpdateAssetBundle:
            return localeData_->STATUS_UPDATE_DOWNLOAD_AB;
        case emState::WaitUpdateConfirm:
            return localeData_->STATUS_UPDATE_WATI_CONFIRM;
        case emState::UpdateAssetBundle:
            return localeData_->STATUS_UPDATE_UPDATE_AB;
        case emState::CopyCacheFile:
            return localeData_->STATUS_UPDATE_COPY_CACHE_FILE;
        case emState::Dispose:
            return localeData_->STATUS_UPDATE_DISPOSE;
        case emState::Completed:
            return localeData_->STATUS_UPDATE_COMPLETE;
        case emState::Failed:
            return localeData_->STATUS_UPDATE_FAILED;
        case emState::Cancel:
            return localeData_->STATUS_UPDATE_CANCEL;
        case emState::Abort:
            return localeData_->STATUS_UPDATE_ABORT;
        default:
            return {};
    }
}

void Updater::Info(const std::string& text) {
    engine::Log::Info("[Updater][" + LocalLongTime() + " ] " + text);
}
void Updater::Warn(const std::string& text) {
    engine::Log::Warning("[Updater][" + LocalLongTime() + " ] " + text);
}

// Records the code and logs it, but does not end the routine: the calling step must return by
// itself, and later steps react to errorCode_. A second call overwrites the earlier code. With an
// empty message just the code name is logged.
void Updater::Error(emErrorCode ec, const std::string& message) {
    errorCode_ = ec;
    engine::Log::Error(ErrorCodeName(ec) + (message.empty() ? std::string() : " - " + message));
}

// Because the round runs over a copy, a listener removed during it is still called, and one added
// during it waits for the next round.
void Updater::Raise(std::vector<Listener>& listeners) {
    auto copy = listeners;  // a listener may add or remove listeners
    for (auto& l : copy)
        if (l) l(*this);
}

// The state is stored before listeners run, so they read the new one from the Updater passed to
// them.
void Updater::SetState(emState state) {
    currentState_ = state;
    Raise(OnUpdate);
}

// Shares the OnUpdate event with SetState. The unit depends on the step: percent, number of files
// or download size, so listeners should use the ratio of the two values.
void Updater::SetProgress(float complete, float total) {
    completeValue_ = complete;
    totalValue_ = total;
    Raise(OnUpdate);
}

// Returns false and changes nothing when the bundle manager does not exist or is not ready, since
// the comparison needs its loaded manifests and whitelist.
bool Updater::StartUpdate() {
    auto* abm = AssetBundleManager::Existing();
    if (!abm || !abm->IsReady()) return false;
    if (!isDone_ && currentState_ != emState::None) return false;
    bundleManager_ = abm;
    // A stop during the delay kills the routine before it can lower this flag, so it is lowered
    // here for the new run.
    isWaitDelayTime_ = false;
    // The steps append to these containers without clearing them; addresses or bundle names left
    // from an earlier run would otherwise be used again.
    urlGroup_.clear();
    versionData_.reset();
    versionDataString_.clear();
    removedBundles_.clear();
    keptBundles_.clear();
    StartRoutine(Updating());
    return true;
}

// Counts through the enum values, so the numeric order of emState is the order of the steps, and a
// new step needs both a place between Initialize and Dispose and a case here. An error does not
// break the loop: the remaining states are still entered and announced, up to Dispose.
engine::Routine Updater::Updating() {
    for (int s = static_cast<int>(emState::Initialize); s <= static_cast<int>(emState::Dispose); ++s) {
        SetState(static_cast<emState>(s));
        switch (static_cast<emState>(s)) {
            case emState::Initialize:
                co_await StepInitialize();
                break;
            case emState::VerifyURL:
                co_await StepVerifyURL();
                break;
            case emState::DownloadMainConfig:
                co_await StepDownloadMainConfig();
                break;
            case emState::CaclUpdateAssetBundle:
                co_await StepCaclUpdateAssetBundle();
                break;
            case emState::WaitUpdateConfirm:
                co_await StepWaitUpdateConfirm();
                break;
            case emState::UpdateAssetBundle:
                co_await StepUpdateAssetBundle();
                break;
            case emState::CopyCacheFile:
                co_await StepCopyCacheFile();
                break;
            case emState::Dispose:
                co_await StepDispose();
                break;
            default:
                break;
        }
    }
    // The error code alone decides between Failed and Completed.
    SetState(errorCode_ != emErrorCode::None ? emState::Failed : emState::Completed);
    abDownloadManager_.reset();
    bundleManager_ = nullptr;
    // Set before OnDone, so a listener that asks already sees the run as finished and the managers
    // released.
    isDone_ = true;
    Raise(OnDone);
}

engine::Routine Updater::StepInitialize() {
    if (errorCode_ != emErrorCode::None) co_return;
    SetProgress(0, 100);
    std::error_code ec;
    // A replace cut off by a stop is finished (or dropped) before the staging folder goes: its
    // files live beside the live manifests, not in the staging folder.
    Common::FinishManifestReplace();
    // Staged manifests of an earlier failed run would otherwise be compared and copied by this
    // run even though it did not fetch them.
    fs::remove_all(Common::AB_CACHE_PATH(), ec);
    // Created again after the removal because the manifest downloads are written here. The
    // error_code overloads keep a file system error from being thrown through the routine.
    fs::create_directories(Common::AB_CACHE_PATH(), ec);
    const auto& cfg = GameMainValues::projectConfigData;
    // A missing config, a missing list and an empty list all end in the same error, as each leaves
    // no address to ask.
    if (!cfg || !cfg->VersionUrls || cfg->VersionUrls->empty()) {
        Error(emErrorCode::LoadDownloadConfigFaled);
        co_return;
    }
    // A missing tag counts as an empty one. Base and request name are joined without a separator,
    // so the base has to bring its own slash: "cdn/" with tag t1 and configuration HD on Android
    // gives "cdn/version-Android-t1-HD".
    const std::string tag = cfg->Tag.value_or("");
    for (const auto& base : *cfg->VersionUrls)
        urlGroup_.push_back(base + VersionRequestName(tag, resConfig_));
    downloadTag_ = tag;
    SetProgress(100, 100);
    co_await engine::NextFrame{};
}

// Tries the addresses built by StepInitialize through URLVerifier, advancing it once per frame.
// IsDone is asked before OnUpdate, so a walk that ends in Start, as with an empty list, needs no
// update.
engine::Routine Updater::StepVerifyURL() {
    if (errorCode_ != emErrorCode::None) co_return;
    SetProgress(0, 100);
    verifier_ = std::make_unique<URLVerifier>(urlGroup_);
    verifier_->Start();
    for (;;) {
        if (verifier_->IsDone()) {
            // Both results are copied out before the verifier is destroyed. The text may hold the
            // last answer even when no valid data was found.
            versionDataString_ = verifier_->versionDataString();
            versionData_ = verifier_->versionData();
            // The later steps dereference versionData_ without a check of their own; the error
            // code set here is what keeps them from getting that far.
            if (!versionData_) {
                Warn("Can't find valid Resources URL");
                Error(emErrorCode::InvalidURL);
            }
            verifier_.reset();
            SetProgress(100, 100);
            co_await engine::NextFrame{};
            co_return;
        }
        verifier_->OnUpdate();
        co_await engine::NextFrame{};
    }
}

// Fetches into the staging folder just those manifests for which the server offers a higher
// version. A manifest that is not fetched leaves no staged file, which StepCaclUpdateAssetBundle
// takes as unchanged.
engine::Routine Updater::StepDownloadMainConfig() {
    if (errorCode_ != emErrorCode::None) co_return;
    if (cfgDownloadManager_) {
        Warn("remove old cfg download manager");
        cfgDownloadManager_->Abort();
        cfgDownloadManager_.reset();
    }
    const auto main = bundleManager_ ? bundleManager_->MainResCfgIns : nullptr;
    const auto sub = bundleManager_ ? bundleManager_->SubResCfgIns : nullptr;
    const std::string plat = PlatformWord();
    DownloadData data;
    // A missing local manifest counts as outdated. With local version 11 and 12 offered the file
    // is fetched; with 12 or 13 locally it is not, so a lower number on the server does not roll a
    // client back.
    if (!main || main->Data.Version < versionData_->MainCfgVersion)
        data.Add(fmt::format("{}-{}-{}-{}-{}", Common::MAIN_RES_CFG_NAME, plat, downloadTag_, resConfig_,
                             versionData_->MainCfgVersion),
                 std::string(Common::MAIN_RES_CFG_NAME));
    // The remote name carries platform, tag and version, while the staged file gets the fixed
    // local name. Unlike the main manifest, this one has no configuration in its name: it ends in
    // "-Android-t1-7" where the main one ends in "-Android-t1-HD-12".
    if (!sub || sub->Data.Version < versionData_->SubCfgVersion)
        data.Add(fmt::format("{}-{}-{}-{}", Common::SUB_RES_CFG_NAME, plat, downloadTag_,
                             versionData_->SubCfgVersion),
                 std::string(Common::SUB_RES_CFG_NAME));
    // Published before the download starts, so both values stay set even if fetching the manifests
    // fails.
    GameMainValues::versionDataString = versionDataString_;
    GameMainValues::downloadUrl = versionData_->Url;
    cfgDownloadManager_ = std::make_unique<DownloadManager>(versionData_->Url, resConfig_,
                                                            Common::AB_CACHE_PATH(), std::move(data));
    cfgDownloadManager_->OnStartDownload();
    for (;;) {
        if (cfgDownloadManager_->IsDone()) {
            if (cfgDownloadManager_->IsFailed()) {
                // The failed names are joined with commas for the log and must be read before the
                // manager is destroyed.
                std::string names;
                for (const auto& n : cfgDownloadManager_->FailedDownloads())
                    names += (names.empty() ? "" : ",") + n;
                Error(emErrorCode::DownloadMainConfigFileFailed, "download failed!" + names);
                cfgDownloadManager_.reset();
                co_return;
            }
            cfgDownloadManager_.reset();
            co_await engine::NextFrame{};
            co_return;
        }
        SetProgress(static_cast<float>(cfgDownloadManager_->CompleteDownloads().size()), 2);
        co_await engine::NextFrame{};
    }
}

// Compares one staged manifest with its live counterpart. It adds to three results shared by the
// main and the sub pass: names that may be deleted, names that must stay, and bundles to download.
// The old manifest may be null, in which case nothing is marked for deletion.
void Updater::CompareAssetBundleDifference(DownloadData& downloadData, const ResourcesManifest* oldResCfgIns,
                                           const ResourcesManifest& cacheResCfgIns) {
    if (oldResCfgIns) {
        for (const auto& [name, record] : oldResCfgIns->Data.AssetBundles)
            if (!cacheResCfgIns.Find(name) && Common::IsSafeBundleName(name) && Common::IsSaveFileExist(name))
                removedBundles_.insert(name);
    }
    // Kept names win over removed ones when files are deleted. A bundle that moves from the main
    // to the sub manifest is marked removed by the first pass and kept by the second, so its file
    // survives.
    for (const auto& [name, record] : cacheResCfgIns.Data.AssetBundles) keptBundles_.insert(name);
    const auto& whitelist = bundleManager_->ResWhitelistMap;
    std::vector<std::pair<std::uint32_t, std::string>> chosen;
    if (isDlcMode_) {
        // Picks one tag for each DLC type: the default of the new manifest, or the stored
        // preference if there is one. Type 3, for example, reads the key "dlc_3".
        for (const auto& [type, defaultTag] : cacheResCfgIns.Data.DefaultDlc) {
            const std::string key = "dlc_" + std::to_string(type);
            std::string tag = defaultTag;
            bool isPref = false;
            if (engine::Preferences::HasKey(key)) {
                std::string stored = engine::Preferences::GetString(key);
                // A stored tag that the new manifest no longer accepts is ignored, and the default
                // stays in force.
                if (cacheResCfgIns.CheckDlcTagValid(type, stored)) {
                    tag = stored;
                    isPref = true;
                }
            }
            engine::Log::Infof("[DLC]dlc type:{}, dlc tag:{}, isPref:{}", type, tag,
                               isPref ? "True" : "False");
            chosen.emplace_back(type, tag);
        }
    }
    for (const auto& [name, record] : cacheResCfgIns.Data.AssetBundles) {
        if (whitelist.count(name)) continue;
        // A file that matches by name and size, in the save folder or the read-only one, is not
        // downloaded again.
        if (Common::IsFileMatchInSaveOrReadOnly(name, record.Size)) continue;
        if (isDlcMode_) {
            // In DLC mode these bundles are left out of the update altogether, whatever their tag.
            if (record.dlcType & DLCMask::GAME_INSIDE_DOWNLOAD) continue;
            if (record.dlcType & DLCMask::UPDATE_PARTIAL) {
                // The whole dlcType value is compared, not just the partial bit. If "en" was
                // chosen for a type, its "fr" bundles are skipped and its "en" bundles are
                // fetched. A type without a chosen tag is not filtered, and a missing tag on the
                // record counts as empty.
                auto it = std::find_if(chosen.begin(), chosen.end(),
                                       [&](const auto& c) { return c.first == record.dlcType; });
                if (it != chosen.end() && it->second != record.dlcTag.value_or("")) continue;
            }
        }
        downloadData.Add(name, record);
    }
}

// Turns the staged manifests into a download list and the sets for the later clean-up. Both are
// loaded and checked before either is compared, so a bad sub manifest stops the step before the
// main one has marked anything.
engine::Routine Updater::StepCaclUpdateAssetBundle() {
    if (errorCode_ != emErrorCode::None) co_return;
    SetProgress(0, 1);
    auto stagedMain = Common::LoadMainResCfgInCache();
    auto stagedSub = Common::LoadSubResCfgInCache();
    // A staged manifest that does not load would compare as empty and remove every bundle.
    if (stagedMain && !stagedMain->IsBuild) {
        Error(emErrorCode::LoadNewMainManifestFailed, Common::MAIN_RES_CFG_NAME);
        co_return;
    }
    if (stagedSub && !stagedSub->IsBuild) {
        Error(emErrorCode::LoadNewSubManifestFailed, Common::SUB_RES_CFG_NAME);
        co_return;
    }
    DownloadData data;
    // Without a staged manifest the live one stays in use, so its names go into the kept set;
    // otherwise a bundle dropped by the other manifest but still listed here would be deleted.
    if (stagedMain)
        CompareAssetBundleDifference(data, bundleManager_->MainResCfgIns.get(), *stagedMain);
    else if (bundleManager_->MainResCfgIns)
        for (const auto& [name, record] : bundleManager_->MainResCfgIns->Data.AssetBundles)
            keptBundles_.insert(name);
    if (stagedSub)
        CompareAssetBundleDifference(data, bundleManager_->SubResCfgIns.get(), *stagedSub);
    else if (bundleManager_->SubResCfgIns)
        for (const auto& [name, record] : bundleManager_->SubResCfgIns->Data.AssetBundles)
            keptBundles_.insert(name);
    // With nothing to download no manager is created. The confirm and download steps then pass
    // through, but staged manifests are still installed.
    if (!data.IsDirty()) co_return;
    // Bundles go straight into the save folder, unlike the manifests. Until StepCopyCacheFile
    // runs, the live manifests still describe the old set, so a broken download does not switch
    // versions.
    abDownloadManager_ = std::make_unique<DownloadManager>(versionData_->Url, resConfig_,
                                                           Common::AB_SAVE_PATH(), std::move(data));
    isWaitUpdateConfirm_ = true;
}

engine::Routine Updater::StepWaitUpdateConfirm() {
    if (abDownloadManager_ && !abDownloadManager_->ImcompleteDownloads().empty()) {
        while (isWaitUpdateConfirm_) co_await engine::WaitForSeconds{0.2f};
        co_return;
    }
    isWaitUpdateConfirm_ = false;
    co_await engine::NextFrame{};
}

// Starts the confirmed download and reports its size progress each frame until the manager is
// done. Returns at once when there is no manager.
engine::Routine Updater::StepUpdateAssetBundle() {
    if (errorCode_ != emErrorCode::None || !abDownloadManager_) co_return;
    // The delay is in seconds, and the flag is up just while it lasts.
    if (delayTime_ > 0) {
        Info("Download asset bundle wait " + std::to_string(delayTime_));
        isWaitDelayTime_ = true;
        co_await engine::WaitForSeconds{static_cast<float>(delayTime_)};
        isWaitDelayTime_ = false;
    }
    // Taken after the delay, so the logged cost covers the download alone.
    const double start = SteadyNow();
    abDownloadManager_->OnStartDownload();
    for (;;) {
        if (!abDownloadManager_->IsDone()) {
            SetProgress(static_cast<float>(abDownloadManager_->CompletedSize()),
                        static_cast<float>(abDownloadManager_->TotalSize()));
            co_await engine::NextFrame{};
            continue;
        }
        Info(fmt::format("Download asset bundle done, cost {}", SteadyNow() - start));
        if (abDownloadManager_->IsFailed()) {
            // The error makes StepCopyCacheFile leave the live manifests as they are, so they do
            // not name bundles that failed to arrive.
            Error(emErrorCode::DownloadAssetBundleFailed);
            co_await engine::NextFrame{};
        }
        co_return;
    }
}

// Makes the staged manifests the live ones. It comes after the bundle download, so that the files
// a new manifest names are fetched before it takes effect.
engine::Routine Updater::StepCopyCacheFile() {
    if (errorCode_ != emErrorCode::None) {
        co_await engine::NextFrame{};
        co_return;
    }
    // Both manifests are replaced in this one frame as a pair; the progress still names each.
    for (int i = 0; i < 2; ++i) SetProgress(static_cast<float>(i), 2);
    std::string error;
    switch (Common::ReplaceManifestPair(error)) {
        case Common::ReplaceResult::Done:
            break;
        case Common::ReplaceResult::Failed:
            // With this error StepDispose neither deletes old bundles nor relaunches the bundle
            // manager.
            Error(emErrorCode::CopyCacheFileFailed, "copy failed: " + error);
            break;
        case Common::ReplaceResult::Stopped:
            // A stop injected by a test: nothing after it runs, as after a crash.
            for (;;) co_await engine::NextFrame{};
    }
    SetProgress(2, 2);
    co_await engine::NextFrame{};
}

// Deletes the names marked as removed unless a manifest in use still lists them: with a and b
// removed and b and c kept, just a goes. Must run after both comparisons are complete and the
// manifests are replaced, or a live manifest could name a deleted file.
void Updater::RemoveDeletedBundles() {
    for (const auto& name : removedBundles_)
        if (!keptBundles_.count(name)) Common::DeleteFileInSave(name);
    removedBundles_.clear();
}

engine::Routine Updater::StepDispose() {
    SetProgress(50, 100);
    // After an error the old bundles and the staging folder are left alone; the folder is cleared
    // by StepInitialize of the next run.
    if (errorCode_ != emErrorCode::None) {
        SetProgress(100, 100);
        co_await engine::NextFrame{};
        co_return;
    }
    RemoveDeletedBundles();
    std::error_code ec;
    fs::remove_all(Common::AB_CACHE_PATH(), ec);
    // Relaunched once the manifests are in place and the old files are gone. The wait below also
    // ends on IsFailed, as a manager that failed would otherwise be polled forever.
    bundleManager_->Relaunch();
    SetProgress(90, 100);
    while (!bundleManager_->IsReady() && !bundleManager_->IsFailed()) co_await engine::WaitForSeconds{0.2f};
    SetProgress(100, 100);
    co_await engine::NextFrame{};
}

// Advances whichever download is active. The steps start the managers and poll IsDone but do not
// call this, so it has to run every frame beside the routine.
void Updater::Update() {
    if (cfgDownloadManager_) cfgDownloadManager_->Update();
    if (abDownloadManager_) abDownloadManager_->Update();
}

// Common end for cancel and abort. The routine is stopped first, so no step can resume and use a
// manager destroyed below. The error code is not touched; the final state tells how the run ended.
// Listeners get OnUpdate with that state and then OnDone.
void Updater::Stop(emState state, bool cancel) {
    StopAllRoutines();
    if (verifier_) verifier_->Abort();
    verifier_.reset();
    for (auto* m : {&cfgDownloadManager_, &abDownloadManager_}) {
        if (*m) cancel ? (*m)->Cancel() : (*m)->Abort();
        m->reset();
    }
    bundleManager_ = nullptr;
    SetState(state);
    isDone_ = true;
    Raise(OnDone);
}

// Differs from AbortUpdate in the final state and in calling Cancel instead of Abort on the
// download managers.
void Updater::CancelUpdate() {
    Stop(emState::Cancel, true);
}
void Updater::AbortUpdate() {
    Stop(emState::Abort, false);
}

// Acts just in the two download states. The abort raises OnUpdate and OnDone, so listeners must
// still be valid at this point.
void Updater::OnDestroy() {
    if (currentState_ == emState::DownloadMainConfig || currentState_ == emState::UpdateAssetBundle)
        AbortUpdate();
}

}  // namespace QM::ABTools
