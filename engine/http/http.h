#pragma once
// HTTP client of the stand-in platform: GET requests on one libcurl multi handle.
//
// Thread safety: main thread only. Nothing runs behind the caller's back: transfers advance and
// callbacks run only inside HttpClient::Pump, which the frame loop calls once per frame in its
// early phase (hooked when the first request is sent; tests may also call it in a loop). So every
// callback arrives on the main thread. Loop::Reset aborts every transfer.
//
// Invariants:
//  1. A request is sent at most once; Send on a request that is not Initial is refused.
//  2. While a transfer runs, the client keeps the request alive (callers may drop their handle).
//  3. The completion callback runs exactly once per transfer that ends by itself (Finished, Error,
//     ConnectionTimedOut, TimedOut). Abort() ends a transfer at once and runs no callback.
//  4. With streaming on, the callback also runs (state Processing) whenever at least one whole
//     fragment of StreamFragmentSize bytes is ready; GetStreamedFragments hands out and forgets the
//     fragments received since the previous call. The last, shorter fragment comes with the end.
//     Only successful answers (2xx, 304) are streamed; a failure's body goes to Data (its first
//     64 KiB; the rest is read and dropped).
//  5. A successful body longer than MaxResponseSize (when set) ends the transfer at once with an
//     Error: libcurl does not stop a running transfer at a size limit, the write callback does.
//  6. Time-outs are libcurl's own, measured on a steady clock. Certificate verification is never
//     switched off.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace engine {

enum class HttpState {
    Initial,
    Queued,
    Processing,
    Finished,  // a response arrived (any status)
    Error,
    Aborted,
    ConnectionTimedOut,
    TimedOut,
};

const char* HttpStateName(HttpState state);

struct HttpException {
    std::string Message;
    std::string StackTrace;
};

class HttpResponse {
  public:
    // 2xx and 304 count as success.
    bool IsSuccess() const { return (StatusCode >= 200 && StatusCode < 300) || StatusCode == 304; }
    int StatusCode = 0;
    std::string Message;  // reason phrase of the status line
    std::vector<std::pair<std::string, std::string>> Headers;
    std::vector<std::uint8_t> Data;  // whole body; empty for streamed requests
    bool IsStreamingFinished = false;

    std::string DataAsText() const { return std::string(Data.begin(), Data.end()); }
    // First value of a header, names compared without regard to case; empty when absent.
    std::string GetFirstHeaderValue(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

class HttpRequest;
using HttpRequestPtr = std::shared_ptr<HttpRequest>;
// Called with the request and its response (null when no response arrived).
using HttpCallback = std::function<void(HttpRequest& request, HttpResponse* response)>;

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
  public:
    static HttpRequestPtr Get(std::string url, HttpCallback callback);
    // The same with the callback tied to owner: once owner is destroyed, the callback is skipped
    // (the transfer itself still ends as usual).
    static HttpRequestPtr Get(std::string url, const Object* owner, HttpCallback callback);
    ~HttpRequest();

    const std::string& Url() const { return url_; }
    std::string Tag;
    bool DisableKeepAlive = false;
    std::chrono::milliseconds ConnectTimeout{20000};
    std::chrono::milliseconds Timeout{60000};
    bool UseStreaming = false;
    std::size_t StreamFragmentSize = 4096;
    std::int64_t MaxResponseSize = 0;  // 0: no limit
    void SetHeader(std::string name, std::string value);

    // Starts the transfer; false when the request was sent before.
    bool Send();
    // Ends a queued or running transfer at once (state Aborted, no callback). No effect otherwise.
    void Abort();

    HttpState State() const { return state_; }
    // The response so far (headers, status) or at the end; null before the status line arrived.
    HttpResponse* Response() { return response_.get(); }
    const HttpException* Exception() const { return exception_.get(); }
    std::vector<std::vector<std::uint8_t>> GetStreamedFragments();

  private:
    friend class HttpClient;
    friend struct HttpTransfer;
    HttpRequest(std::string url, HttpCallback callback)
        : url_(std::move(url)), callback_(std::move(callback)) {}

    // True when the callback may run: no owner, or the owner still alive.
    bool OwnerAlive() const { return !owned_ || (owner_ && owner_->alive); }

    std::string url_;
    HttpCallback callback_;
    std::shared_ptr<detail::ObjectControl> owner_;
    bool owned_ = false;
    std::vector<std::pair<std::string, std::string>> headers_;
    HttpState state_ = HttpState::Initial;
    std::unique_ptr<HttpResponse> response_;
    std::unique_ptr<HttpException> exception_;
    std::vector<std::vector<std::uint8_t>> fragments_;  // whole fragments not yet handed out
    std::vector<std::uint8_t> partial_;                 // bytes of the fragment being filled
    bool fragmentsNotified_ = true;
    std::int64_t received_ = 0;
    bool overLimit_ = false;
    void* easy_ = nullptr;
    void* headerList_ = nullptr;
};

class HttpClient {
  public:
    static HttpClient& Instance();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Advances every transfer and runs the callbacks that are due. With a wait, first blocks up to
    // that long for socket activity (tests use it to avoid spinning; the frame loop passes 0).
    void Pump(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    std::size_t ActiveCount() const { return active_.size(); }
    // Extra CA bundle (tests with a self-signed server); verification itself stays on.
    void SetCaFile(std::string path) { caFile_ = std::move(path); }
    // Total handles ever opened; lets tests see that keep-alive settings take effect.
    std::int64_t ConnectionsOpened() const { return connections_; }

  private:
    friend class HttpRequest;
    HttpClient();
    ~HttpClient();
    bool Start(const HttpRequestPtr& request);
    void Stop(HttpRequest& request);
    void Finish(HttpRequest& request, int curlCode);
    void EnsureHooked();

    void* multi_ = nullptr;
    std::vector<HttpRequestPtr> active_;
    std::string caFile_;
    std::int64_t connections_ = 0;
    bool hooked_ = false;
    bool resetHooked_ = false;
};

}  // namespace engine
