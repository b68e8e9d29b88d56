/*
 * Compares the main manifest with the files on disk and downloads absent bundles on request. Awake
 * fills the missing table once; DownloadDlc turns a type and tag into names on the queue;
 * StartDownload hands the queued names to a new DownloadManager, which Update then drives each
 * frame until it is done. When a run ends, names now on disk leave both the table and the queue,
 * and the others stay queued for the next StartDownload. The disk is asked again before listing
 * and before starting, so a stale table entry is not fetched twice.
 */
#include "resources/dlc_manager.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/call_out.h"
#include "engine/log/log.h"
#include "host/game_main_values.h"
#include "resources/asset_bundle_manager.h"
#include "resources/common.h"
#include "resources/log_time.h"

namespace QM::ABTools {

void DlcManager::Log(const std::string& text) const {
    engine::Log::Info("[Dlc][" + LocalLongTime() + " ] " + text);
}

void DlcManager::Awake() {
    DownloadUrl = GameMainValues::downloadUrl;
    ResConfig = GameMainValues::resVariant;
    SavePath = Common::AB_SAVE_PATH();
    auto* abm = AssetBundleManager::GetInstance();
    m_manifest = abm ? abm->MainResCfgIns : nullptr;
    IsInit = true;
    // Without a manifest the table stays empty, and an empty table turns IsInit back to false; it
    // ends true only when some bundle is missing.
    if (m_manifest) {
        for (const auto& [name, record] : m_manifest->Data.AssetBundles)
            if (!Common::IsFileMatchInSaveOrReadOnly(name, record.Size))
                m_missingABDict.emplace(name, record);
    }
    if (m_missingABDict.empty()) IsInit = false;
}

bool DlcManager::IsPresent(const std::string& name) const {
    const auto* record = m_manifest ? m_manifest->Find(name) : nullptr;
    return record && Common::IsFileMatchInSaveOrReadOnly(name, record->Size);
}

// An empty tag takes every bundle of the type. Missing dependencies are added whatever their own
// type or tag. None is returned both when nothing is missing and when there is no manifest.
std::optional<std::vector<std::string>> DlcManager::GetDownloadList(std::uint32_t dlcType,
                                                                    const std::string& dlcTag) const {
    if (!m_manifest) return std::nullopt;
    std::vector<std::string> candidates;
    auto add = [&](const std::string& n) {
        if (std::find(candidates.begin(), candidates.end(), n) == candidates.end()) candidates.push_back(n);
    };
    for (const auto& [name, record] : m_manifest->Data.AssetBundles) {
        if (record.dlcType != dlcType) continue;
        if (!dlcTag.empty() && record.dlcTag.value_or("") != dlcTag) continue;
        add(name);
        if (const auto* deps = m_manifest->GetAllDependencies(name))
            for (const auto& d : *deps)
                if (m_missingABDict.count(d)) add(d);
    }
    std::vector<std::string> out;
    for (const auto& n : candidates)
        if (m_missingABDict.count(n) && !IsPresent(n)) out.push_back(n);
    if (out.empty()) return std::nullopt;
    return out;
}

bool DlcManager::DownloadDlc(std::uint32_t dlcType, const std::string& dlcTag) {
    auto list = GetDownloadList(dlcType, dlcTag);
    if (!list) return false;
    for (const auto& name : *list) {
        if (std::find(m_downloadFiles.begin(), m_downloadFiles.end(), name) != m_downloadFiles.end())
            continue;
        m_downloadFiles.push_back(name);
        // A new name joins the current run while that run is neither done nor failed; otherwise it
        // waits in the queue for the next StartDownload. The at() lookup succeeds because
        // GetDownloadList returns only keys of the missing table.
        if (m_downloadManager && !m_downloadManager->IsDone() && !m_downloadManager->IsFailed())
            m_downloadManager->AddDownload(name, m_missingABDict.at(name));
    }
    return true;
}

int DlcManager::RemovePresentFromQueue() {
    int removed = 0;
    for (auto it = m_downloadFiles.begin(); it != m_downloadFiles.end();) {
        if (IsPresent(*it)) {
            m_missingABDict.erase(*it);
            it = m_downloadFiles.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed > 0) Log("remove finish files count:" + std::to_string(removed));
    return removed;
}

bool DlcManager::StartDownload() {
    int code;
    if (m_downloadFiles.empty()) {
        code = DOWNLOAD_START_CODE_NO_FILE;
    } else if (m_downloadManager) {
        code = DOWNLOAD_START_CODE_DOWNLOADING;
    } else {
        // Files may have arrived since they were queued, so the queue is checked again; if that
        // leaves nothing, the code is NO_FILE_ON_CHECK rather than NO_FILE.
        RemovePresentFromQueue();
        DownloadData data;
        for (const auto& name : m_downloadFiles) {
            auto it = m_missingABDict.find(name);
            if (it != m_missingABDict.end()) data.Add(name, it->second);
        }
        if (data.IsDirty()) {
            Log("add download files count:" + std::to_string(data.Count()));
            m_downloadManager =
                std::make_unique<DownloadManager>(DownloadUrl, GameMainValues::resVariant,
                                                  Common::AB_SAVE_PATH(), std::move(data), m_isShuffle);
            // The limit has to be set before OnStartDownload, which starts the first files at
            // once.
            m_downloadManager->CONNECT_LIMIT = m_maxConnectLimit;
            m_downloadManager->OnStartDownload();
            code = DOWNLOAD_START_CODE_SUCCESS;
        } else {
            code = DOWNLOAD_START_CODE_NO_FILE_ON_CHECK;
        }
    }
    engine::CallField(OnDownloadStart, code);
    return code == DOWNLOAD_START_CODE_SUCCESS;
}

// The queue and the missing table are kept, so StartDownload can begin again with the same names.
// OnDownloadFinish is not raised for a stopped run, because Update no longer sees it.
void DlcManager::StopDownload() {
    if (!m_downloadManager) return;
    auto run = std::move(m_downloadManager);
    m_downloadManager.reset();
    // The run is forgotten first, so a failing abort still leaves the component idle.
    try {
        run->Abort();
    } catch (const std::exception& e) {
        engine::Log::Error("[Dlc][" + LocalLongTime() + " ] stop download failed: " + e.what());
    }
}

void DlcManager::Update() {
    if (!m_downloadManager) return;
    m_downloadManager->Update();
    if (!m_downloadManager->IsDone()) return;
    const bool success = m_downloadManager->ErrorCode() == emErrorCode::None;
    if (!success) {
        ErrorCode = m_downloadManager->ErrorCodeNum();
        Log("on download failed:" + std::to_string(ErrorCode));
        ++FailTimes;
    } else {
        ErrorCode = 0;
    }
    // The run is released and the queue settled before the callback, so a handler can read the new
    // state or call StartDownload at once without getting the DOWNLOADING code.
    m_downloadManager.reset();
    RemovePresentFromQueue();
    engine::CallField(OnDownloadFinish, success);
}

const std::vector<std::string>* DlcManager::GetDlcTagList(std::uint32_t dlcType) const {
    return m_manifest ? m_manifest->GetDlcTagList(dlcType) : nullptr;
}

bool DlcManager::IsFileExist(const std::string& name) const {
    if (!m_manifest || !m_manifest->Find(name)) return false;
    return IsPresent(name);
}

bool DlcManager::ClearAssetBundleFile(const std::string& fileName) {
    // Scripts call this: the store's own files (the manifests, their replacements, the staging
    // folder) are the host's, never a bundle a script may clear.
    if (!Common::IsSafeBundleName(fileName)) {
        engine::Log::Error("remove failed:" + fileName + " e:not a bundle file name");
        return false;
    }
    const std::string path = Common::GetSaveFileFullName(fileName);
    std::error_code ec;
    // Only the writable copy is removed; a packed copy remains, so IsFileExist may still be true
    // afterwards. An absent file returns false without a log line.
    if (!std::filesystem::exists(path, ec)) return false;
    if (!std::filesystem::remove(path, ec) || ec) {
        engine::Log::Error("remove failed:" + fileName + " e:" + ec.message());
        return false;
    }
    return true;
}

}  // namespace QM::ABTools
