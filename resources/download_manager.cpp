/*
 * Fetches files over HTTP into a store folder, several at once, and moves each to its final name
 * only after the unpacking, hash and size steps its entry asks for. DownloadManager holds the
 * unfinished names and a pool of reusable DownloadRequest objects. A request appends the bytes
 * from HTTP callbacks to a temporary file, then Update polls its background workers; its own
 * callbacks report progress, success or failure to the manager, which starts further files from
 * there. The first failure drops the names not yet started, and the run is done when the remaining
 * files end. Nothing starts before OnStartDownload.
 */
#include "resources/download_manager.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "engine/log/log.h"
#include "resources/common.h"
#include "resources/log_time.h"
#include "resources/steady_time.h"

namespace QM::ABTools {

// The hook is a local static, so it exists on first use whatever the start-up order of globals
// elsewhere. The host assigns through the reference; an empty hook is skipped.
DownloadReports::Loading& DownloadReports::OnGameResLoading() {
    static Loading hook;
    return hook;
}

DownloadReports::LoadError& DownloadReports::OnGameResLoadError() {
    static LoadError hook;
    return hook;
}

// Shared by all runs, so a new run starts with the speed the last one measured; -1 means not
// measured yet, and SetFileSize then goes by file size alone.
double DownloadManager::averageDownloadSpeed = -1;

namespace {

namespace fs = std::filesystem;

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// An absolute name would replace the root instead of extending it, which is one reason StartFiles
// checks names before a request sees them.
std::string JoinPath(const std::string& root, const std::string& name) {
    return (fs::path(root) / name).string();
}

}  // namespace

std::string TextForLog(std::string_view text, std::size_t maxBytes) {
    std::size_t cut = std::min(text.size(), maxBytes);
    // Never split a UTF-8 sequence at the cut.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(cut + 16);
    for (std::size_t i = 0; i < cut; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // Two hex digits follow, so byte 0x1B becomes the four characters \x1b.
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (cut < text.size()) out += fmt::format("...({} bytes)", text.size());
    return out;
}

bool IsSafeFileName(const std::string& name) {
    return Common::IsSafeName(name);
}

// Keeps '/' as it is, so a name with folders stays a path in the address. Other bytes outside the
// unreserved set are encoded one by one: a space becomes %20, and the UTF-8 bytes C3 A9 become
// %C3%A9.
std::string EncodeUrlSegment(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// ---- DownloadData ----

void DownloadData::Set(const std::string& name, Content c) {
    for (auto& [k, v] : entries_) {
        if (k == name) {
            v = std::move(c);
            return;
        }
    }
    entries_.emplace_back(name, std::move(c));
}

// Overwrites an existing entry in place, keeping its position; the other two Add forms refuse a
// name that is already there.
void DownloadData::Add(const std::string& downloadName, const std::string& saveName) {
    Content c;
    c.SaveName = saveName;
    Set(downloadName, std::move(c));
}

bool DownloadData::Add(const std::string& name) {
    if (Contains(name)) {
        engine::Log::Errorf("[Download] duplicate download entry: {}", name);
        return false;
    }
    // An entry without content is accepted here, but StartFiles fails it when its turn comes.
    entries_.emplace_back(name, std::nullopt);
    return true;
}

bool DownloadData::Add(const std::string& name, const Content& content) {
    if (Contains(name)) {
        engine::Log::Errorf("[Download] duplicate download entry: {}", name);
        return false;
    }
    entries_.emplace_back(name, content);
    return true;
}

bool DownloadData::Contains(const std::string& name) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == name; });
}

// Null means either no such entry or an entry without content; Contains tells the two apart.
const DownloadData::Content* DownloadData::Find(const std::string& name) const {
    for (const auto& [k, v] : entries_)
        if (k == name) return v ? &*v : nullptr;
    return nullptr;
}

// ---- DownloadRequest ----

std::size_t DownloadRequest::FragmentBytes(FRAGMENT_SIZE size) {
    switch (size) {
        case FRAGMENT_SIZE::SIZE_8KB:
            return FRAGMENT_SIZE_8KB;
        case FRAGMENT_SIZE::SIZE_16KB:
            return FRAGMENT_SIZE_16KB;
        case FRAGMENT_SIZE::SIZE_64KB:
            return FRAGMENT_SIZE_64KB;
        case FRAGMENT_SIZE::SIZE_128KB:
            return FRAGMENT_SIZE_128KB;
        case FRAGMENT_SIZE::SIZE_512KB:
            return FRAGMENT_SIZE_512KB;
        case FRAGMENT_SIZE::SIZE_1MB:
            return FRAGMENT_SIZE_1MB;
        case FRAGMENT_SIZE::SIZE_2MB:
            return FRAGMENT_SIZE_2MB;
    }
    return FRAGMENT_SIZE_128KB;
}

DownloadRequest::~DownloadRequest() {
    // The HTTP callback holds a raw pointer to this request, so the transfer is ended before the
    // members go.
    DropTransfer();
    asyncDecompress_.reset();
    asyncHash_.reset();
}

void DownloadRequest::Warn(const std::string& text) {
    engine::Log::Warning("[DownloadRequest][" + LocalLongTime() + " ] " + text);
}

std::string DownloadRequest::TempFileName() const {
    return JoinPath(root_, localName_) + ".download";
}
std::string DownloadRequest::FinalFileName() const {
    return JoinPath(root_, saveName_);
}

// Picks smaller fragments for a slow link, so progress and the stall timer in WriteFragments can
// move more often. The smaller of file size and bytes per second decides: a 5 MB file at 50 KB/s
// gets 8 KB, at 300 KB/s 64 KB. At 512 KB or more, or with no speed measured, only the file size
// counts, which gives that file 1 MB. Must be called before Start, which reads the result.
void DownloadRequest::SetFileSize(std::int64_t fileSize, double downloadSpeedByte) {
    if (downloadSpeedByte > 0) {
        double m = std::min(static_cast<double>(fileSize), downloadSpeedByte);
        if (m < FRAGMENT_SIZE_128KB) {
            fragmentSize = FRAGMENT_SIZE::SIZE_8KB;
            return;
        }
        if (m < FRAGMENT_SIZE_512KB) {
            fragmentSize = FRAGMENT_SIZE::SIZE_64KB;
            return;
        }
    }
    if (fileSize < FRAGMENT_SIZE_128KB)
        fragmentSize = FRAGMENT_SIZE::SIZE_16KB;
    else if (fileSize < FRAGMENT_SIZE_512KB)
        fragmentSize = FRAGMENT_SIZE::SIZE_64KB;
    else if (fileSize < FRAGMENT_SIZE_1MB)
        fragmentSize = FRAGMENT_SIZE::SIZE_128KB;
    else if (fileSize < FRAGMENT_SIZE_2MB)
        fragmentSize = FRAGMENT_SIZE::SIZE_512KB;
    else
        fragmentSize = FRAGMENT_SIZE::SIZE_1MB;
}

// Zero means unknown and negative values become zero: an unknown download size falls back to a
// fixed cap in Start, and an unknown final size skips the size check in NextStep.
void DownloadRequest::SetExpectedSizes(std::int64_t downloadSize, std::int64_t finalSize) {
    expectedDownload_ = std::max<std::int64_t>(0, downloadSize);
    expectedFinal_ = std::max<std::int64_t>(0, finalSize);
}

void DownloadRequest::DropTransfer() {
    if (!request_) return;
    // The member is cleared before Abort, so a callback raised from inside Abort no longer matches
    // request_ and OnHttp ignores it.
    auto r = std::move(request_);
    request_.reset();
    r->Abort();  // no effect once it ended
}

// Resets the state of the last file, so a finished request can be used again. The fragment and
// expected sizes are not parameters and must be set beforehand. A failing send reports through
// errorCallback before Start returns, so the caller must cope with its own state changing during
// the call.
void DownloadRequest::Start(const std::string& url, const std::string& resConfig, const std::string& root,
                            const std::string& localFileName, const std::string& saveFileName,
                            const std::string& hash, bool isCompress, NotifyCallback notifyCallback,
                            ErrorCallback errorCallback) {
    if (request_) {
        Warn("Abort old request on start:" + request_->Tag);
        DropTransfer();
    }
    asyncDecompress_.reset();
    asyncHash_.reset();
    downloadStep_ = DownloadStep::Download;
    url_ = url;
    root_ = root;
    resConfig_ = resConfig;
    hash_ = hash;
    isCompress_ = isCompress;
    localName_ = localFileName;
    saveName_ = saveFileName.empty() ? localFileName : saveFileName;
    notifyCallback_ = std::move(notifyCallback);
    errorCallback_ = std::move(errorCallback);
    isDone_ = false;
    finished_ = false;
    errorCode_ = emErrorCode::None;
    errorMessage_.clear();
    length_ = 0;
    completedLength_ = 0;
    isFileCreate_ = false;
    lastUpdateTime_ = SteadyNow();

    // WriteFragments appends, so leftovers of an earlier attempt would end up in front of the new
    // bytes.
    RemoveQuietly(TempFileName());
    std::string address = url_ + EncodeUrlSegment(localName_);
    // Only the address gets the suffix; the archive is stored under the same temporary name as a
    // plain file.
    if (isCompress_) address += ".7z";
    request_ = engine::HttpRequest::Get(
        address, [this](engine::HttpRequest& req, engine::HttpResponse* resp) { OnHttp(req, resp); });
    request_->Tag = localName_;
    request_->DisableKeepAlive = true;
    request_->UseStreaming = true;
    request_->StreamFragmentSize = FragmentBytes(fragmentSize);
    request_->MaxResponseSize = expectedDownload_ > 0 ? expectedDownload_ : kMaxUnsizedDownload;
    if (!request_->Send()) {
        errorMessage_ =
            "Request Finished with Error! " + localName_ +
            (request_->Exception() ? request_->Exception()->Message : std::string("No Exception"));
        Warn(errorMessage_);
        Finish(emErrorCode::DownloadError);
    }
}

// Returns false only after Finish has run, so the caller must not go on to the next step. An empty
// batch succeeds without touching the stall timer.
bool DownloadRequest::WriteFragments(engine::HttpRequest& request) {
    auto fragments = request.GetStreamedFragments();
    if (fragments.empty()) return true;
    lastUpdateTime_ = SteadyNow();
    if (!isFileCreate_) {
        std::error_code ec;
        fs::create_directories(fs::path(TempFileName()).parent_path(), ec);
    }
    std::ofstream out(TempFileName(), std::ios::binary | std::ios::app);
    std::int64_t written = 0;
    for (const auto& f : fragments) {
        out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        written += static_cast<std::int64_t>(f.size());
    }
    // Buffered data may reach the disk only at close, so the stream is tested after it; a failed
    // open or write also shows here.
    out.close();
    if (!out) {
        errorMessage_ = "cannot write " + TempFileName();
        Warn(errorMessage_);
        Finish(emErrorCode::DownloadError);
        return false;
    }
    completedLength_ += written;
    isFileCreate_ = true;
    if (notifyCallback_) notifyCallback_(*this, written);
    return true;
}

void DownloadRequest::OnHttp(engine::HttpRequest& request, engine::HttpResponse* response) {
    // Late callbacks from a replaced or dropped transfer end here, before they can write into the
    // file of the current one.
    if (&request != request_.get() || finished_) return;
    switch (request.State()) {
        case engine::HttpState::Processing: {
            if (length_ == 0 && response) {
                std::string v = response->GetFirstHeaderValue("content-length");
                std::int64_t n = 0;
                auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                if (ec == std::errc() && p == v.data() + v.size()) length_ = n;
            }
            WriteFragments(request);
            return;
        }
        case engine::HttpState::Finished: {
            if (response && response->IsSuccess()) {
                // The last fragments can arrive together with the Finished state, so they are
                // written before the file moves on.
                if (!WriteFragments(request)) return;
                if (response->IsStreamingFinished) {
                    if (isFileCreate_) {
                        // The ended transfer is released first, so later cleanup has nothing left
                        // to abort.
                        request_.reset();
                        NextStep();
                    } else {
                        Warn("File not stream success:" + localName_);
                        errorMessage_ = "File not stream success";
                        Finish(emErrorCode::FileNotStream);
                    }
                } else {
                    Warn("Request finish but streaming not finished:" + localName_);
                    errorMessage_ = "Request finish but streaming not finished";
                    Finish(emErrorCode::StreamNotFinished);
                }
                return;
            }
            const int status = response ? response->StatusCode : 0;
            const std::string message = response ? response->Message : std::string();
            // The body is the server's text: capped and escaped, so it can neither fill the log nor
            // forge lines in it.
            Warn(fmt::format("Status Code: {}-{} Message: {}, File:{}", status, TextForLog(message),
                             TextForLog(response ? response->DataAsText() : std::string()), localName_));
            errorMessage_ = fmt::format("Download error with status({}) and message({})", status, message);
            Finish(emErrorCode::DownloadError);
            return;
        }
        case engine::HttpState::Error: {
            const auto* ex = request.Exception();
            errorMessage_ = "Request Finished with Error! " + localName_ +
                            (ex ? ex->Message + "\n" + ex->StackTrace : std::string("No Exception"));
            Warn(errorMessage_);
            Finish(emErrorCode::DownloadError);
            return;
        }
        case engine::HttpState::Aborted:
            Finish(emErrorCode::Abort);
            return;
        case engine::HttpState::ConnectionTimedOut:
            errorMessage_ = "Connecting to the server is timed out";
            Finish(emErrorCode::TimeOut);
            return;
        case engine::HttpState::TimedOut:
            errorMessage_ = "The request didn't finished in the given time";
            Finish(emErrorCode::TimeOut);
            return;
        default:
            return;
    }
}

// Advances by adding one to the step, so the order of the DownloadStep values is the order of
// work; a step that does not apply is skipped with continue. A plain file with a hash goes from
// Download past Decompress to Hash and waits there for Update. With neither step needed, the size
// check and Finish follow at once.
void DownloadRequest::NextStep() {
    const bool transferEnded = downloadStep_ == DownloadStep::Download;
    for (;;) {
        downloadStep_ = static_cast<DownloadStep>(static_cast<int>(downloadStep_) + 1);
        switch (downloadStep_) {
            case DownloadStep::Decompress:
                if (!isCompress_) continue;
                if (asyncDecompress_) {
                    Warn("Old decompress not remove " + asyncDecompress_->InFileName());
                    asyncDecompress_.reset();
                }
                asyncDecompress_ =
                    std::make_unique<AsyncDecompress>(TempFileName(), TempFileName() + ".decompress");
                // Tells the manager that this request now needs only local work, so another
                // transfer can start meanwhile. transferEnded was read before the loop, so the
                // Hash step after an unpacking does not report again.
                if (transferEnded && transferEndCallback_) transferEndCallback_(*this);
                return;
            case DownloadStep::Hash:
                if (hash_.empty()) continue;
                if (asyncHash_) {
                    Warn("Old asyc hash not remove " + asyncHash_->FileName());
                    asyncHash_.reset();
                }
                asyncHash_ = std::make_unique<AsyncHash>(TempFileName(), hash_);
                if (transferEnded && transferEndCallback_) transferEndCallback_(*this);
                return;
            default: {
                std::error_code ec;
                auto size = static_cast<std::int64_t>(fs::file_size(TempFileName(), ec));
                // Measured after unpacking, so the size to compare with is that of the unpacked
                // file. An unreadable size counts as a mismatch and is logged as -1.
                if (expectedFinal_ > 0 && (ec || size != expectedFinal_)) {
                    errorMessage_ = fmt::format("size not same f:{} size:{} expected:{}", TempFileName(),
                                                ec ? -1 : size, expectedFinal_);
                    Warn(errorMessage_);
                    Finish(emErrorCode::DownloadError);
                    return;
                }
                Finish(emErrorCode::None);
                return;
            }
        }
    }
}

void DownloadRequest::Update() {
    if (isDone_) return;
    if (asyncDecompress_ && asyncDecompress_->IsDone()) {
        auto worker = std::move(asyncDecompress_);
        asyncDecompress_.reset();
        RemoveQuietly(worker->InFileName());
        if (worker->IsSuccess()) {
            std::error_code ec;
            // The unpacked file takes over the temporary name, so the hash and size steps read
            // unpacked bytes and not the archive.
            fs::rename(worker->OutFileName(), TempFileName(), ec);
            if (!ec) {
                NextStep();
                return;
            }
        }
        Warn("Decompress file failed:" + worker->InFileName());
        RemoveQuietly(worker->OutFileName());
        errorMessage_ = "Decompress file failed";
        Finish(emErrorCode::DecompressFailed);
        return;
    }
    if (asyncHash_) {
        if (asyncHash_->IsDone()) {
            auto worker = std::move(asyncHash_);
            asyncHash_.reset();
            // The result counts only if the worker checked this file against this hash; its
            // verdict is read after that.
            if (worker->FileName() != TempFileName() || worker->Hash() != hash_) {
                errorMessage_ = fmt::format("hash not same f:{} h:{} af:{} ah:{}", TempFileName(), hash_,
                                            worker->FileName(), worker->Hash());
                Warn(errorMessage_);
                Finish(emErrorCode::HashFailed);
            } else if (worker->IsSame()) {
                NextStep();
            } else {
                errorMessage_ = fmt::format("hash file failed: {}, h1:{}, h2:{}", worker->FileName(),
                                            worker->CaclHash(), hash_);
                Warn(errorMessage_);
                RemoveQuietly(TempFileName());
                Finish(emErrorCode::HashFailed);
            }
            return;
        }
        if (asyncHash_->IsTimeout()) {
            auto worker = std::move(asyncHash_);
            asyncHash_.reset();
            // Its read may be stuck on I/O: waiting for it here would freeze the frame.
            worker->Abandon();
            errorMessage_ = fmt::format("hash timeout:{}", worker->FileName());
            Warn(errorMessage_);
            Finish(emErrorCode::HashTimeout);
            return;
        }
    }
    // Measures silence, not total time: WriteFragments moves lastUpdateTime_ with each batch, so a
    // slow transfer that keeps delivering is not cut off.
    if (downloadStep_ == DownloadStep::Download && request_ &&
        SteadyNow() - lastUpdateTime_ >= MAX_DONWLOAD_TIMEOUT_TIME) {
        Warn("download time out:" + localName_);
        errorMessage_ = "download time out";
        DropTransfer();
        Finish(emErrorCode::TimeOut);
    }
}

void DownloadRequest::SettleFiles(bool success) {
    const std::string tmp = TempFileName();
    if (success && Exists(tmp)) {
        std::error_code ec;
        fs::rename(tmp, FinalFileName(), ec);  // replaces the final file in one step
        if (ec) {
            RemoveQuietly(tmp);
            errorMessage_ = "cannot move " + tmp + ": " + ec.message();
            // Finish is already running and would ignore a second call, so the failed move is
            // recorded directly; Finish reads errorCode_ again afterwards and takes the error
            // path.
            errorCode_ = emErrorCode::DownloadError;
        }
        return;
    }
    // A failed file leaves neither its download nor its half-unpacked copy behind, so the next
    // attempt starts from the beginning.
    RemoveQuietly(tmp);
    RemoveQuietly(tmp + ".decompress");
}

// The single end of a file, whatever the cause; the guard lets only the first result count. The
// transfer and the workers are released before SettleFiles moves or deletes the files they use.
void DownloadRequest::Finish(emErrorCode code) {
    if (finished_) return;
    finished_ = true;
    errorCode_ = code;
    isDone_ = true;
    DropTransfer();
    asyncDecompress_.reset();
    asyncHash_.reset();
    SettleFiles(code == emErrorCode::None);
    // Tests errorCode_ and not the parameter, because SettleFiles may have turned a success into
    // an error.
    if (errorCode_ != emErrorCode::None) {
        auto cb = std::move(errorCallback_);
        errorCallback_ = nullptr;
        if (cb) cb(*this);
    } else if (notifyCallback_) {
        // The manager's callback may call Start on this same request and so replace
        // notifyCallback_ while it runs; the local copy keeps the running one alive. Zero bytes
        // with isDone_ set is how the manager learns of success.
        auto cb = notifyCallback_;
        cb(*this, 0);
    }
}

void DownloadRequest::Abort() {
    if (request_) {
        engine::Log::Warning("[DownloadRequest][" + LocalLongTime() +
                             " ] Abort request on abort:" + request_->Tag);
        DropTransfer();
    }
    if (asyncHash_) asyncHash_->Abort();
    asyncHash_.reset();
    if (asyncDecompress_) asyncDecompress_->Abort();
    asyncDecompress_.reset();
    if (isDone_) return;
    // The client ends an aborted transfer without a report of its own, so the request reports
    // the abort itself: the file never counts as fetched, and its owner hears of it once.
    errorMessage_ = "Download aborted";
    Finish(emErrorCode::Abort);
}

// ---- DownloadManager ----

DownloadManager::DownloadManager(std::string url, std::string resConfig, std::string root,
                                 DownloadData downloadData, bool isShuffle)
    : downloadUrl_(std::move(url)),
      resConfig_(std::move(resConfig)),
      downloadRoot_(std::move(root)),
      downloadData_(std::move(downloadData)),
      isShuffle_(isShuffle) {
    for (const auto& [name, content] : downloadData_.Entries()) imcomplete_.push_back(name);
    // Swaps each position from the last down with a random one at or before it, so every order is
    // equally likely; with three names, slot 2 picks among 0 to 2, then slot 1 among 0 and 1.
    if (isShuffle_ && imcomplete_.size() > 1) {
        std::mt19937 rng(std::random_device{}());
        for (std::size_t i = imcomplete_.size(); i >= 2; --i) {
            std::uniform_int_distribution<std::size_t> pick(0, i - 1);
            std::swap(imcomplete_[pick(rng)], imcomplete_[i - 1]);
        }
    }
    for (const auto& [name, content] : downloadData_.Entries())
        if (content) totalSize_ += content->DownloadSize();
    if (downloadUrl_.rfind("http://", 0) == 0 && !imcomplete_.empty())
        engine::Log::Warningf("[Download] resource address is plain http, files cannot be authenticated: {}",
                              downloadUrl_);
    UpdateState();
}

DownloadManager::~DownloadManager() {
    // Aborting here lets the requests report while the manager's members still exist, since their
    // callbacks point back to it.
    Abort();
}

void DownloadManager::UpdateState() {
    isDone_ = imcomplete_.empty();
    if (!failed_.empty()) errorCode_ = emErrorCode::DownloadFailed;
}

void DownloadManager::OnStartDownload() {
    startTime_ = lastUploadTime_ = lastRealTime_ = SteadyNow();
    started_ = true;
    StartFiles();
    UpdateState();
}

// The entry must already be in downloadData_, or StartFiles fails it as empty. Before
// OnStartDownload the name is only listed.
bool DownloadManager::Queue(const std::string& name) {
    if (const auto* c = downloadData_.Find(name)) totalSize_ += c->DownloadSize();
    if (std::find(imcomplete_.begin(), imcomplete_.end(), name) == imcomplete_.end())
        imcomplete_.push_back(name);
    UpdateState();
    StartFiles();
    return true;
}

// Ends the run early but lets started files finish. With a, b, c and d unfinished, a failing and b
// still travelling, the list becomes just b; isDone_ then turns true when b ends. A failed request
// has set its own isDone_ before reporting, so it is not counted as travelling.
void DownloadManager::FailEntry(const std::string& name, const std::string& message) {
    failed_.push_back(name);
    imcomplete_.erase(std::remove(imcomplete_.begin(), imcomplete_.end(), name), imcomplete_.end());
    std::vector<std::string> travelling;
    for (const auto& r : downloads_)
        if (!r->IsDone()) travelling.push_back(r->LocalName());
    imcomplete_ = std::move(travelling);
    UpdateState();
    if (DownloadReports::OnGameResLoadError())
        DownloadReports::OnGameResLoadError()(
            fmt::format("Download error: file = {}, message = {}", name, message));
}

void DownloadManager::StartFiles() {
    if (IsFailed() || !started_) return;
    const auto names = imcomplete_;  // starting may fail a file and rebuild the list
    for (const auto& name : names) {
        if (IsFailed()) return;
        const auto* content = downloadData_.Find(name);
        if (!content) {
            // An empty entry cannot be fetched; failing it keeps the run from waiting forever.
            engine::Log::Warning("[Download][" + LocalLongTime() + " ] download failed:" + name);
            FailEntry(name, "empty download entry");
            return;
        }
        const std::string saveName = content->SaveName.empty() ? name : content->SaveName;
        // Bundles pass the stricter check on both names, so an entry marked as a bundle cannot
        // overwrite a manifest or land in the staging folder.
        if (!IsSafeFileName(name) || !IsSafeFileName(saveName) ||
            (content->IsBundle && (!Common::IsSafeBundleName(name) || !Common::IsSafeBundleName(saveName)))) {
            engine::Log::Error("[Download][" + LocalLongTime() + " ] unsafe file name refused:" + name);
            FailEntry(name, "unsafe file name");
            return;
        }
        // A name stays in imcomplete_ until its file is done, so one already under way has to be
        // skipped here.
        bool travelling = std::any_of(downloads_.begin(), downloads_.end(),
                                      [&](const auto& r) { return !r->IsDone() && r->LocalName() == name; });
        if (travelling) continue;
        int transferring = 0;
        DownloadRequest* request = nullptr;
        // Finds a finished request to reuse and counts the transfers; requests that are unpacking
        // or hashing do not count against CONNECT_LIMIT. They do fill the pool: with a limit of 2
        // and 4 unpacking places it holds at most 6 requests, so slow unpacking in the end holds
        // back new transfers.
        for (auto& r : downloads_) {
            if (r->IsDone()) {
                if (!request) request = r.get();
            } else if (!r->IsPastTransfer()) {
                ++transferring;
            }
        }
        if (transferring >= CONNECT_LIMIT) return;
        if (!request) {
            if (static_cast<int>(downloads_.size()) >= CONNECT_LIMIT + UnpackingPlaces()) return;
            downloads_.push_back(std::make_unique<DownloadRequest>());
            request = downloads_.back().get();
            // Set once at creation; Start leaves it alone, so it stays valid through each reuse.
            request->SetTransferEndCallback([this](DownloadRequest&) { StartFiles(); });
        }
        request->SetFileSize(content->DownloadSize(), averageDownloadSpeed);
        request->SetExpectedSizes(content->DownloadSize(), content->Size);
        request->Start(
            downloadUrl_, resConfig_, downloadRoot_, name, content->SaveName, content->Hash,
            content->IsCompress, [this](DownloadRequest& r, std::int64_t n) { OnProgress(r, n); },
            [this](DownloadRequest& r) { OnFailed(r); });
    }
}

int DownloadManager::UnpackingPlaces() {
    // hardware_concurrency may return 0 when the count is unknown; one place is then still
    // allowed.
    static const int places = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return places;
}

void DownloadManager::OnProgress(DownloadRequest& request, std::int64_t n) {
    completedSize_ += n;
    realTimeDownloadBytes_ += static_cast<double>(n);
    const double now = SteadyNow();
    if (now - startTime_ > 0) averageDownloadSpeed = static_cast<double>(completedSize_) / (now - startTime_);
    if (now - lastRealTime_ > 5) {
        // Averaged over windows longer than 5 seconds: 1,200,000 bytes in 6 seconds give 200,000
        // bytes per second, and that value stands until the next window closes.
        realTimeSpeed_ = realTimeDownloadBytes_ / (now - lastRealTime_);
        lastRealTime_ = now;
        realTimeDownloadBytes_ = 0;
    }
    if (request.IsDone()) {
        // Copied because StartFiles below may hand this request to another file, which changes its
        // local name.
        const std::string name = request.LocalName();
        auto it = std::find(imcomplete_.begin(), imcomplete_.end(), name);
        // The name has to leave the list before StartFiles runs: its request is done, so it would
        // no longer count as travelling and would be fetched again.
        if (it != imcomplete_.end()) imcomplete_.erase(it);
        complete_.push_back(name);
        StartFiles();
        if (now - lastUploadTime_ > 1) {
            lastUploadTime_ = now;
            // Multiplying by 0.0009765625 divides by 1024, so 2048 bytes per second are reported
            // as 2.
            const float speed = static_cast<float>(averageDownloadSpeed * 0.0009765625);
            if (DownloadReports::OnGameResLoading())
                DownloadReports::OnGameResLoading()(name, "0", totalSize_, completedSize_, speed);
            engine::Log::Infof("download report : name = {}, totalsize = {}, completesize = {}, speed = {}",
                               name, totalSize_, completedSize_, speed);
        }
    }
    UpdateState();
}

void DownloadManager::OnFailed(DownloadRequest& request) {
    FailEntry(request.LocalName(), request.ErrorMessage());
}

void DownloadManager::Update() {
    if (isDone_) return;
    // An update can finish a file and start another, which may append to downloads_ and move its
    // storage; an index stays valid where an iterator would not. The requests themselves are held
    // by pointer and do not move.
    for (std::size_t i = 0; i < downloads_.size(); ++i) downloads_[i]->Update();
}

void DownloadManager::Abort() {
    // Each unfinished request reports the abort through OnFailed, so the load error hook is called
    // for it if set. FailEntry starts no files, so downloads_ does not change during this loop.
    for (auto& r : downloads_) r->Abort();
}

}  // namespace QM::ABTools
