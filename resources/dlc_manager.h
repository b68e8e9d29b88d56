#pragma once
// DlcManager: downloadable content. Works out at creation which bundles of the main manifest are
// missing, lets the scripts queue content groups (type and tag) and runs one download at a time.
//
// Main thread only; a component whose per-frame Update drives the current run. Invariants: at
// most one run exists; the queue and the missing table live as long as the component; events
// are raised only when set; a name passed in by the scripts is deleted only inside the store.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "resources/download_manager.h"
#include "resources/resources_manifest.h"

namespace QM::ABTools {

class DlcManager : public engine::Component {
  public:
    static constexpr int DOWNLOAD_START_CODE_SUCCESS = 0;
    static constexpr int DOWNLOAD_START_CODE_NO_FILE = 1;
    static constexpr int DOWNLOAD_START_CODE_DOWNLOADING = 2;
    static constexpr int DOWNLOAD_START_CODE_NO_FILE_ON_CHECK = 3;
    static constexpr const char* kTypeName = "QM.ABTools.DlcManager";

    int FailTimes = 0;
    bool IsInit = false;
    std::string DownloadUrl;
    std::string ResConfig;
    std::string SavePath;
    int ErrorCode = 0;
    std::function<void(bool success)> OnDownloadFinish;
    std::function<void(int code)> OnDownloadStart;

    // Names of the group's bundles (and their missing dependencies) still missing; none if none.
    std::optional<std::vector<std::string>> GetDownloadList(std::uint32_t dlcType,
                                                            const std::string& dlcTag) const;
    bool IsDlcDownloadFinish(std::uint32_t dlcType, const std::string& dlcTag) const {
        return !GetDownloadList(dlcType, dlcTag);
    }
    bool DownloadDlc(std::uint32_t dlcType, const std::string& dlcTag);
    bool StartDownload();
    void StopDownload();
    bool IsDownloading() const { return m_downloadManager != nullptr; }
    bool IsAllDownloadFinish() const { return m_downloadFiles.empty(); }
    int GetMissingAssetBundleCount() const { return static_cast<int>(m_missingABDict.size()); }
    const std::vector<std::string>* GetDlcTagList(std::uint32_t dlcType) const;
    bool IsFileExist(const std::string& name) const;
    double GetRealTimeSpeed() const { return m_downloadManager ? m_downloadManager->RealTimeSpeed() : 0; }
    std::int64_t GetTotalSize() const { return m_downloadManager ? m_downloadManager->TotalSize() : 0; }
    std::int64_t GetCompletedSize() const {
        return m_downloadManager ? m_downloadManager->CompletedSize() : 0;
    }
    void SetMaxConnectLimit(int count) { m_maxConnectLimit = count; }
    void SetShuffle(bool value) { m_isShuffle = value; }
    bool ClearAssetBundleFile(const std::string& fileName);

    const std::vector<std::string>& QueuedFiles() const { return m_downloadFiles; }
    const DownloadManager* CurrentRun() const { return m_downloadManager.get(); }

    void Awake() override;
    void Update() override;

  private:
    bool IsPresent(const std::string& name) const;
    int RemovePresentFromQueue();
    void Log(const std::string& text) const;

    std::unique_ptr<DownloadManager> m_downloadManager;
    std::shared_ptr<ResourcesManifest> m_manifest;
    int m_maxConnectLimit = 2;
    bool m_isShuffle = true;
    std::map<std::string, ResourcesManifestData::AssetBundle> m_missingABDict;
    std::vector<std::string> m_downloadFiles;  // a set in insertion order
};

}  // namespace QM::ABTools
