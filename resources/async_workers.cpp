/*
 * Unpacks LZMA files and computes MD5 sums on worker threads that a polling thread can cancel.
 * Each object starts its thread in the constructor, and the worker fills plain result fields
 * before it publishes isDone. Cancelling sets a flag that the readers test between blocks, after
 * which Abort joins the thread. A hash worker can also be abandoned: its thread moves to a
 * process-wide list under a mutex, and each new AsyncHash joins the listed threads that have
 * ended.
 */
#include "resources/async_workers.h"

#include <openssl/evp.h>
#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "host/lzma_tools.h"
#include "resources/steady_time.h"

namespace QM::ABTools {
namespace {

// A file reader that reports end of file once cancel is set, so a running decoder stops at its
// next read instead of decoding to the end.
class CancellableInput : public std::filebuf {
  public:
    explicit CancellableInput(const std::atomic<bool>& cancel) : cancel_(cancel) {}

  protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        if (cancel_.load(std::memory_order_relaxed)) return 0;
        return std::filebuf::xsgetn(s, n);
    }
    // Tested only when the buffer is empty, so characters already buffered are still delivered
    // after a cancel.
    int_type underflow() override {
        if (cancel_.load(std::memory_order_relaxed)) return traits_type::eof();
        return std::filebuf::underflow();
    }

  private:
    // Held by reference: the flag must outlive this reader, which it does in Run because the
    // destructor joins the thread first.
    const std::atomic<bool>& cancel_;
};

// Unpacking is long and CPU-bound; below the main thread's priority it takes only what the frame
// (and the transfers the frame drives) leaves, instead of an equal share of each core. Raising
// one's own nice value needs no privilege; where it fails the worker simply runs as it is.
void LowerThisThreadsPriority() {
#if defined(__linux__)
    constexpr int kNiceIncrement = 10;
    // getpriority may validly return -1, so only errno, cleared beforehand, tells a failure from a
    // value.
    errno = 0;
    // Linux keeps a nice value per thread, so passing the thread id leaves the main thread's
    // priority alone.
    const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), now + kNiceIncrement);
#endif
}

}  // namespace

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An empty string is the sole failure signal; an empty file still yields the digest of zero bytes.
// Cancel is tested once per 256 KiB block, so a blocked read delays it.
std::string FileMd5Hex(const std::string& fileName, const std::atomic<bool>* cancel,
                       std::atomic<bool>* fileOpen) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!f) return {};
    if (fileOpen) fileOpen->store(true);
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string out;
    bool ok = md && ctx && EVP_DigestInit_ex2(ctx, md, nullptr) == 1;
    std::vector<unsigned char> buf(256 * 1024);
    while (ok) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
        if (n > 0 && EVP_DigestUpdate(ctx, buf.data(), n) != 1) ok = false;
        // A short read means end or error, and ferror separates them. A file of exactly 256 KiB
        // takes a second read that returns 0.
        if (n < buf.size()) {
            if (std::ferror(f.get())) ok = false;
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (ok && EVP_DigestFinal_ex(ctx, digest, &len) == 1) {
        static const char* hex = "0123456789abcdef";
        // Two digits per byte, high half first: 0xAF becomes "af", and the 16 bytes of MD5 give 32
        // digits.
        for (unsigned int i = 0; i < len; ++i) {
            out.push_back(hex[digest[i] >> 4]);
            out.push_back(hex[digest[i] & 15]);
        }
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    // Closed before the flag is cleared, so a reader that sees fileOpen turn false knows the
    // handle is gone.
    f.reset();
    if (fileOpen) fileOpen->store(false);
    return out;
}

AsyncDecompress::AsyncDecompress(std::string inFileName, std::string outFileName)
    : inFileName_(std::move(inFileName)), outFileName_(std::move(outFileName)) {
    thread_ = std::thread([this] { Run(); });
}

AsyncDecompress::~AsyncDecompress() {
    Abort();
}

void AsyncDecompress::Run() {
    LowerThisThreadsPriority();
    bool ok = false;
    {
        // This scope closes both files before the output may be removed and before isDone is
        // published.
        CancellableInput in(cancel_);
        if (in.open(inFileName_, std::ios::in | std::ios::binary)) {
            std::istream input(&in);
            std::ofstream out(outFileName_, std::ios::binary | std::ios::trunc);
            if (out) ok = LZMAtools::Decompress(input, out);
        }
    }
    // A cancel that arrives after a complete unpack still deletes the output and reports failure.
    if (cancel_.load()) {
        std::error_code ec;
        std::filesystem::remove(outFileName_, ec);
        ok = false;
    }
    isSuccess_ = ok;
    isDone_.store(true, std::memory_order_release);
}

// Repeated calls are harmless, since a joined thread is no longer joinable.
void AsyncDecompress::Abort() {
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
}

namespace {

struct Abandoned {
    std::shared_ptr<const std::atomic<bool>> done;
    std::thread thread;
};

// Never destroyed: a worker still stuck at exit must not be joined (or terminate the process).
std::vector<Abandoned>& AbandonedWorkers(std::unique_lock<std::mutex>& lock) {
    static auto* mu = new std::mutex;
    static auto* list = new std::vector<Abandoned>;
    // The lock goes to the caller, who may use the returned list only while holding it.
    lock = std::unique_lock<std::mutex>(*mu);
    return *list;
}

}  // namespace

std::size_t AsyncHash::ReapAbandoned() {
    std::unique_lock<std::mutex> lock;
    auto& list = AbandonedWorkers(lock);
    for (auto it = list.begin(); it != list.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();  // it has published its end: only its last instructions remain
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return list.size();
}

AsyncHash::AsyncHash(std::string fileName, std::string hash)
    : state_(std::make_shared<State>()), initTime_(SteadyNow()) {
    ReapAbandoned();
    state_->fileName = std::move(fileName);
    state_->hash = std::move(hash);
    // The thread captures its own share of the state and never this, so it can outlive the object
    // after Abandon.
    thread_ = std::thread([state = state_] {
        state->caclHash = FileMd5Hex(state->fileName, &state->cancel, &state->fileOpen);
        // The emptiness test keeps a failed or cancelled read from matching an empty expected
        // hash.
        state->isSame = !state->caclHash.empty() && EqualsIgnoreCase(state->caclHash, state->hash);
        state->isDone.store(true, std::memory_order_release);
    });
}

AsyncHash::~AsyncHash() {
    Abort();
}

bool AsyncHash::IsTimeout() const {
    return SteadyNow() - initTime_ >= MAX_HASH_TIMEOUT_TIME;
}

void AsyncHash::Abort() {
    state_->cancel.store(true);
    if (thread_.joinable()) thread_.join();
}

void AsyncHash::Abandon() {
    state_->cancel.store(true);
    // Nothing is left to hand over after an earlier Abort or Abandon.
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock;
    // The pointer addresses isDone but owns the whole State. Moving the thread out leaves thread_
    // empty, so the destructor's Abort does not wait.
    AbandonedWorkers(lock).push_back(
        Abandoned{std::shared_ptr<const std::atomic<bool>>(state_, &state_->isDone), std::move(thread_)});
}

}  // namespace QM::ABTools
