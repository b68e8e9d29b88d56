#pragma once
// A loopback HTTP server for tests, with knobs for the bad answers a real server can give.
//
// Thread safety: every method may be called from any thread while the server runs; requests are
// answered on the server's own worker threads. Stalled answers hold a worker until ReleaseStalls,
// the fault is cleared, or the server stops; the destructor stops the server and joins it.
//
// A request's path (percent-decoded, without the leading "/") is answered, in this order, from a
// fixed body set with SetBody, then from the served folder, else 404. A fault set for the path (or
// for "*", every path) then shapes the answer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace qmtest {

struct HttpFault {
    int status = 0;                      // answer with this status (and the body, if any)
    std::chrono::milliseconds delay{0};  // wait before answering
    std::int64_t stallAfter = -1;        // send this many body bytes, then nothing
    std::int64_t closeAfter = -1;        // send this many body bytes, then close the connection
    std::int64_t lengthDelta = 0;        // announce Content-Length = real length + delta
    bool corrupt = false;                // flip the bits of every 7th byte (length unchanged)
    std::optional<std::string> body;     // answer with this body instead
};

class HttpServer {
  public:
    // Listening on 127.0.0.1 at a free port when the constructor returns. A connection is dropped
    // when no request arrives on it for keepAliveSeconds (the first request included, so keep it
    // at 1 or more); an idle keep-alive connection holds a worker and delays Stop by as long.
    explicit HttpServer(int keepAliveSeconds = 1);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string BaseUrl() const;

    void ServeFolder(std::filesystem::path root);
    void SetBody(std::string path, std::string body, int status = 200);
    void SetFault(std::string path, HttpFault fault);
    void ClearFaults();
    // Releases the stalls of every request counted so far (later requests stall again).
    void ReleaseStalls();

    int Requests(std::string_view path) const;
    int TotalRequests() const { return total_.load(); }
    // A header of the last request for the path; empty when absent.
    std::string LastHeader(std::string_view path, const std::string& name) const;
    // Most answers in flight at one time since the start.
    int MaxConcurrent() const { return maxConcurrent_.load(); }

    void Stop();

  private:
    struct Fixed {
        std::string body;
        int status;
    };
    void Handle(const std::string& path, const void* request, void* response);
    bool Wait(std::chrono::milliseconds ms);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> stallGeneration_{0};
    std::atomic<int> total_{0};
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxConcurrent_{0};
    mutable std::mutex mutex_;
    std::filesystem::path root_;
    std::map<std::string, Fixed, std::less<>> fixed_;
    std::map<std::string, HttpFault, std::less<>> faults_;
    std::map<std::string, int, std::less<>> counts_;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> lastHeaders_;
};

// Pumps the engine's HTTP client until done() holds or the deadline passes; returns done().
bool PumpHttpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace qmtest
