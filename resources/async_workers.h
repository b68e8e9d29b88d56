#pragma once
// Verification workers of the download engine: unpacking and MD5 checking off the main thread.
//
// Thread safety: each object owns one thread, started by its constructor. The main thread polls
// IsDone() (an acquire load); the result fields are written before IsDone is published with a
// release store, so they are complete once IsDone() reads true. Nothing else is shared.
// Abort() (main thread, any time) stops the worker cooperatively and joins it: the worker checks a
// cancel flag between read blocks, closes its files and removes its own partial output, so an
// aborted worker never touches the download files after Abort returns. The destructor aborts.
// A checksum worker may instead be abandoned (Abandon): cancelled and detached without a wait, for
// a read stuck on I/O that must not freeze the frame; it only reads, and its state lives until it
// ends on its own.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace QM::ABTools {

class AsyncDecompress {
  public:
    AsyncDecompress(std::string inFileName, std::string outFileName);
    ~AsyncDecompress();
    AsyncDecompress(const AsyncDecompress&) = delete;
    AsyncDecompress& operator=(const AsyncDecompress&) = delete;

    const std::string& InFileName() const { return inFileName_; }
    const std::string& OutFileName() const { return outFileName_; }
    bool IsDone() const { return isDone_.load(std::memory_order_acquire); }
    // REQUIRES: IsDone().
    bool IsSuccess() const { return isSuccess_; }
    void Abort();

  private:
    void Run();
    std::string inFileName_, outFileName_;
    bool isSuccess_ = false;
    std::atomic<bool> isDone_{false};
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

class AsyncHash {
  public:
    static constexpr double MAX_HASH_TIMEOUT_TIME = 30;

    AsyncHash(std::string fileName, std::string hash);
    ~AsyncHash();
    AsyncHash(const AsyncHash&) = delete;
    AsyncHash& operator=(const AsyncHash&) = delete;

    const std::string& FileName() const { return state_->fileName; }
    const std::string& Hash() const { return state_->hash; }
    bool IsDone() const { return state_->isDone.load(std::memory_order_acquire); }
    // REQUIRES: IsDone(). 32 lower-case hex digits; empty when the file could not be read.
    const std::string& CaclHash() const { return state_->caclHash; }
    // REQUIRES: IsDone(). The computed hash equals the expected one without regard to case.
    bool IsSame() const { return state_->isSame; }
    double InitTime() const { return initTime_; }
    // 30 seconds or more since construction (steady clock); does not stop the worker.
    bool IsTimeout() const;
    // Whether the worker holds its file open now (for tests of Abort).
    bool IsFileOpen() const { return state_->fileOpen.load(); }
    // Cancels the worker and waits for it to end.
    void Abort();
    // Cancels the worker and returns at once; the thread ends on its own, whenever its read does,
    // and is joined by a later ReapAbandoned once it has.
    void Abandon();
    // Joins the abandoned workers that have ended (never waits for a running one); returns how
    // many are still running. Called by every new worker, and by tests.
    static std::size_t ReapAbandoned();

  private:
    // Shared with the thread, so that an abandoned worker outlives this object safely.
    struct State {
        std::string fileName, hash;
        std::string caclHash;
        bool isSame = false;
        std::atomic<bool> isDone{false};
        std::atomic<bool> cancel{false};
        std::atomic<bool> fileOpen{false};
    };
    std::shared_ptr<State> state_;
    double initTime_;
    std::thread thread_;
};

// MD5 of a file as 32 lower-case hex digits; empty when it cannot be read or cancel turns true.
std::string FileMd5Hex(const std::string& fileName, const std::atomic<bool>* cancel = nullptr,
                       std::atomic<bool>* fileOpen = nullptr);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

}  // namespace QM::ABTools
