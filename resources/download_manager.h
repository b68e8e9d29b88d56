#pragma once
// The download engine: fetches a list of named files from the resource server into one folder.
//
// Thread safety: main thread only. The owner calls DownloadManager::Update once per frame until
// IsDone; HTTP callbacks arrive on the main thread through the client's pump. Only the
// verification workers (async_workers.h) run on threads of their own, and are only polled.
//
// Invariants:
//  1. At most CONNECT_LIMIT requests are in their transfer at once (a connection each). A
//     request whose transfer has ended, and whose file is being unpacked or checked, holds no
//     connection: the next file starts at once. At most UnpackingPlaces() more requests exist
//     for those; a done request is idle and is reused.
//  2. A file is written to "<root>/<name>.download" (unpacked through "<...>.decompress") and
//     moved to "<root>/<save name>" only after every check passed; a failed file leaves the
//     final file as it was and no temporary file behind.
//  3. A body longer than the entry's download size (or, for entries without sizes, than
//     kMaxUnsizedDownload) fails at once.
//  4. After the first failure no new file starts; files in flight run to their end.
//  5. Each request calls its failure entry at most once per file, and finishes a file once.
//  6. Time-outs and speeds use the steady clock (steady_time.h).
//  7. Names that could leave the target folder are refused (they fail like any bad entry); URL
//     path segments are percent-encoded outside the unreserved characters.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/http/http.h"
#include "resources/async_workers.h"
#include "resources/error_code.h"

namespace QM::ABTools {

// Progress reports for the publisher SDK bridge. The bridge lives above this library and
// installs its entries at start; unset entries are skipped.
struct DownloadReports {
    using Loading = std::function<void(const std::string& resName, const std::string& resVersion,
                                       std::int64_t totalSize, std::int64_t currentSize, float speed)>;
    using LoadError = std::function<void(const std::string& error)>;
    // Function-local, so that a hook installed during static initialisation stays installed.
    static Loading& OnGameResLoading();
    static LoadError& OnGameResLoadError();
};

// The store's central name check (Common::IsSafeName): a name that cannot leave its folder.
bool IsSafeFileName(const std::string& name);
// Percent-encodes every byte of a relative path outside the unreserved characters (letters,
// digits, "-._~") and the "/" between its segments.
std::string EncodeUrlSegment(const std::string& name);

// A server's text as one log line: control characters escaped ("\n", "\x1b"), cut after
// maxBytes (on a character boundary) with the whole length noted.
std::string TextForLog(std::string_view text, std::size_t maxBytes = 256);

// Entries without sizes (the manifests) are read up to this many bytes.
inline constexpr std::int64_t kMaxUnsizedDownload = 64ll << 20;

class DownloadData {
  public:
    struct Content {
        std::int64_t Size = 0;
        std::int64_t CompressSize = 0;
        std::string Hash;
        bool IsCompress = false;
        std::string SaveName;
        // From a bundle record: its names must also not be the store's own (the manifests, the
        // staging folder), which only the manifest entries may write.
        bool IsBundle = false;
        std::int64_t DownloadSize() const { return IsCompress ? CompressSize : Size; }
    };

    // From a manifest's bundle record; replaces an existing entry.
    template <class Record>
    requires requires(const Record& r) {
        r.Size;
        r.CompressSize;
        r.IsCompress;
        r.Hash;
    }
    void Add(const std::string& name, const Record& ab) {
        Content c;
        c.IsBundle = true;
        c.Size = ab.Size;
        c.CompressSize = ab.CompressSize;
        c.IsCompress = ab.IsCompress;
        if constexpr (std::is_same_v<std::decay_t<decltype(ab.Hash)>, std::string>)
            c.Hash = ab.Hash;
        else
            c.Hash = ab.Hash.value_or("");
        Set(name, std::move(c));
    }
    // An entry with only a save name (sizes 0, no checksum); replaces an existing entry.
    void Add(const std::string& downloadName, const std::string& saveName);
    void Add(const std::string& downloadName, const char* saveName) {
        Add(downloadName, std::string(saveName));
    }
    // An empty entry; false (with an error logged) when the name is present.
    bool Add(const std::string& name);
    // False (with an error logged) when the name is present.
    bool Add(const std::string& name, const Content& content);

    int Count() const { return static_cast<int>(entries_.size()); }
    bool IsDirty() const { return !entries_.empty(); }
    bool Contains(const std::string& name) const;
    // The entry, or null for an absent name or an empty entry.
    const Content* Find(const std::string& name) const;
    const std::vector<std::pair<std::string, std::optional<Content>>>& Entries() const { return entries_; }

  private:
    void Set(const std::string& name, Content c);
    std::vector<std::pair<std::string, std::optional<Content>>> entries_;
};

class DownloadRequest {
  public:
    static constexpr double MAX_DONWLOAD_TIMEOUT_TIME = 30;
    static constexpr std::int64_t FRAGMENT_SIZE_8KB = 8192;
    static constexpr std::int64_t FRAGMENT_SIZE_16KB = 16384;
    static constexpr std::int64_t FRAGMENT_SIZE_64KB = 65536;
    static constexpr std::int64_t FRAGMENT_SIZE_128KB = 131072;
    static constexpr std::int64_t FRAGMENT_SIZE_512KB = 524288;
    static constexpr std::int64_t FRAGMENT_SIZE_1MB = 1048576;
    static constexpr std::int64_t FRAGMENT_SIZE_2MB = 2097152;

    enum class FRAGMENT_SIZE : int {
        SIZE_8KB,
        SIZE_16KB,
        SIZE_64KB,
        SIZE_128KB,
        SIZE_512KB,
        SIZE_1MB,
        SIZE_2MB
    };
    enum class DownloadStep : int { Min, Download, Decompress, Hash, Max };
    enum class emErrorCode : int {
        None = 0,
        Cancel = 1,
        NoResponse = 2,
        DownloadError = 3,
        TimeOut = 4,
        Abort = 5,
        HashFailed = 6,
        DecompressFailed = 7,
        StreamNotFinished = 8,
        FileNotStream = 9,
        HashTimeout = 10,
    };
    using NotifyCallback = std::function<void(DownloadRequest&, std::int64_t)>;
    using ErrorCallback = std::function<void(DownloadRequest&)>;

    static std::size_t FragmentBytes(FRAGMENT_SIZE size);

    DownloadRequest() = default;
    ~DownloadRequest();
    DownloadRequest(const DownloadRequest&) = delete;
    DownloadRequest& operator=(const DownloadRequest&) = delete;

    // Chooses the fragment size from the download size and the speed in bytes per second.
    void SetFileSize(std::int64_t fileSize, double downloadSpeedByte);
    // Expected lengths of the download and of the final file (0: unknown).
    void SetExpectedSizes(std::int64_t downloadSize, std::int64_t finalSize);
    void Start(const std::string& url, const std::string& resConfig, const std::string& root,
               const std::string& localFileName, const std::string& saveFileName, const std::string& hash,
               bool isCompress, NotifyCallback notifyCallback, ErrorCallback errorCallback);
    void Abort();
    // The per-frame polls: unpacking worker, checksum worker, transfer time-out.
    void Update();

    FRAGMENT_SIZE fragmentSize = FRAGMENT_SIZE::SIZE_128KB;
    const std::string& LocalName() const { return localName_; }
    const std::string& SaveName() const { return saveName_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    bool IsDone() const { return isDone_; }
    emErrorCode ErrorCode() const { return errorCode_; }
    std::int64_t Length() const { return length_; }
    std::int64_t CompletedLength() const { return completedLength_; }
    DownloadStep Step() const { return downloadStep_; }
    // Past its transfer and not done: the file is being unpacked or checked, with no connection.
    bool IsPastTransfer() const { return !isDone_ && downloadStep_ >= DownloadStep::Decompress; }
    // Called when the transfer has ended and the file's unpacking or checking has started.
    void SetTransferEndCallback(std::function<void(DownloadRequest&)> callback) {
        transferEndCallback_ = std::move(callback);
    }
    std::string TempFileName() const;
    std::string FinalFileName() const;

  private:
    void OnHttp(engine::HttpRequest& request, engine::HttpResponse* response);
    bool WriteFragments(engine::HttpRequest& request);
    void NextStep();
    void Finish(emErrorCode code);
    void SettleFiles(bool success);
    void DropTransfer();
    void Warn(const std::string& text);

    double lastUpdateTime_ = 0;
    std::string url_, root_, resConfig_, hash_;
    bool isCompress_ = false;
    bool isFileCreate_ = false;
    DownloadStep downloadStep_ = DownloadStep::Min;
    std::unique_ptr<AsyncDecompress> asyncDecompress_;
    std::unique_ptr<AsyncHash> asyncHash_;
    NotifyCallback notifyCallback_;
    ErrorCallback errorCallback_;
    std::function<void(DownloadRequest&)> transferEndCallback_;
    engine::HttpRequestPtr request_;
    std::string localName_, saveName_, errorMessage_;
    bool isDone_ = true;
    bool finished_ = true;
    emErrorCode errorCode_ = emErrorCode::None;
    std::int64_t length_ = 0, completedLength_ = 0;
    std::int64_t expectedDownload_ = 0, expectedFinal_ = 0;
};

class DownloadManager {
  public:
    int CONNECT_LIMIT = 8;
    // Bytes per second of the run that last measured it; -1 until the first measurement.
    static double averageDownloadSpeed;

    DownloadManager(std::string url, std::string resConfig, std::string root, DownloadData downloadData,
                    bool isShuffle = true);
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    void OnStartDownload();
    void Update();
    // False when the run is done or has failed; otherwise queues the bundle's file.
    template <class Record>
    bool AddDownload(const std::string& name, const Record& ab) {
        if (isDone_ || IsFailed()) return false;
        downloadData_.Add(name, ab);
        return Queue(name);
    }
    void Abort();
    void Cancel() { Abort(); }

    bool IsDone() const { return isDone_; }
    bool IsFailed() const { return errorCode_ != emErrorCode::None; }
    emErrorCode ErrorCode() const { return errorCode_; }
    int ErrorCodeNum() const { return static_cast<int>(errorCode_); }
    bool IsShuffle() const { return isShuffle_; }
    double RealTimeSpeed() const { return realTimeSpeed_; }
    std::int64_t CompletedSize() const { return completedSize_; }
    std::int64_t TotalSize() const { return totalSize_; }
    const std::vector<std::string>& ImcompleteDownloads() const { return imcomplete_; }
    const std::vector<std::string>& CompleteDownloads() const { return complete_; }
    const std::vector<std::string>& FailedDownloads() const { return failed_; }
    const DownloadData& Data() const { return downloadData_; }
    std::size_t RequestCount() const { return downloads_.size(); }
    // Requests beyond CONNECT_LIMIT that may exist for files being unpacked or checked: one per
    // hardware thread, so that work overlaps the transfers without crowding out the machine.
    static int UnpackingPlaces();

  private:
    bool Queue(const std::string& name);
    void StartFiles();
    void OnProgress(DownloadRequest& request, std::int64_t n);
    void OnFailed(DownloadRequest& request);
    void FailEntry(const std::string& name, const std::string& message);
    void UpdateState();

    std::string downloadUrl_, resConfig_, downloadRoot_;
    double startTime_ = 0, lastUploadTime_ = 0, lastRealTime_ = 0;
    DownloadData downloadData_;
    double realTimeDownloadBytes_ = 0;
    bool isDone_ = false;
    bool started_ = false;
    emErrorCode errorCode_ = emErrorCode::None;
    double realTimeSpeed_ = 0;
    std::int64_t completedSize_ = 0, totalSize_ = 0;
    bool isShuffle_ = true;
    std::vector<std::string> imcomplete_, complete_, failed_;
    std::vector<std::unique_ptr<DownloadRequest>> downloads_;
};

}  // namespace QM::ABTools
