/*
 * Answers GET requests on loopback from fixed bodies or a folder, and distorts the answers on
 * demand. The constructor binds a port and runs the library's listen loop on its own thread. Each
 * request reaches Handle on a worker, which copies the matching settings under the mutex, lets it
 * go, and leaves a content provider to send the body with its stalls and early closes. The stop
 * flag and stall generation are atomics, so waiting workers poll them without the lock.
 */
#include "testing/http_server.h"

#include <httplib.h>

#include "engine/http/http.h"

#include <strings.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qmtest {
namespace {

// Matches ".." against whole path components, so "a/../b" is refused while "a..b" passes.
bool SafeRelative(const std::string& rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string::npos ||
        rel.find('\0') != std::string::npos)
        return false;
    for (const auto& part : std::filesystem::path(rel))
        if (part == "..") return false;
    return true;
}

// The error_code overload turns a missing file into nullopt instead of an exception; a directory
// gives nullopt too, and Handle answers both with 404.
std::optional<std::string> ReadFile(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

HttpServer::HttpServer(int keepAliveSeconds) : server_(std::make_unique<httplib::Server>()) {
    // Stalled answers hold a worker each; keep plenty so they never starve the others.
    server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    server_->set_keep_alive_timeout(keepAliveSeconds);
    server_->set_tcp_nodelay(true);  // else small header writes wait for delayed acknowledgements
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::string path = req.path;
        if (!path.empty() && path.front() == '/') path.erase(0, 1);
        Handle(path, &req, &res);
    });
    // The library listens with a backlog of 5: a burst of new connections (keep-alive off) loses
    // SYNs, and each lost one costs the client a one-second retransmission. Take the listening
    // socket and listen again with a deeper backlog.
    socket_t listening = -1;
    // The bind below invokes this callback, so the captured local is set before it is read.
    server_->set_socket_options([&listening](socket_t sock) {
        listening = sock;
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback HTTP server cannot bind");
    if (listening >= 0) ::listen(listening, 512);
    // listen_after_bind blocks until the server stops, hence the separate thread. The constructor
    // then polls until the loop runs, so callers can connect at once.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
    Stop();
}

// The flag is set first because the join waits for the workers, and one in a long delay or stall
// would hold it up. A second call, such as the destructor's after an explicit Stop, finds no
// joinable thread.
void HttpServer::Stop() {
    stopping_ = true;
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string HttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void HttpServer::ServeFolder(std::filesystem::path root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
}

void HttpServer::SetBody(std::string path, std::string body, int status) {
    std::lock_guard lock(mutex_);
    fixed_[std::move(path)] = Fixed{std::move(body), status};
}

void HttpServer::SetFault(std::string path, HttpFault fault) {
    std::lock_guard lock(mutex_);
    faults_[std::move(path)] = std::move(fault);
}

// Requests already under way hold their own copy of the fault, so emptying the map does not free
// them; the stalls must be released as well.
void HttpServer::ClearFaults() {
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
    }
    ReleaseStalls();
}

void HttpServer::ReleaseStalls() {
    // Each stalled worker compares this with the value it loaded on entry, so one increment frees
    // them all.
    ++stallGeneration_;
}

// Uses find rather than [], so asking about an unseen path gives 0 without adding an entry.
int HttpServer::Requests(std::string_view path) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

std::string HttpServer::LastHeader(std::string_view path, const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = lastHeaders_.find(path);
    if (it == lastHeaders_.end()) return {};
    // HTTP header names ignore case, but the stored map does not, hence the linear search.
    for (const auto& [k, v] : it->second)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return {};
}

// Sleeps in 2 ms slices so that Stop can cut a long delay short; false means the server is
// stopping.
bool HttpServer::Wait(std::chrono::milliseconds ms) {
    auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !stopping_;
}

void HttpServer::Handle(const std::string& path, const void* in, void* out) {
    const auto& req = *static_cast<const httplib::Request*>(in);
    auto& res = *static_cast<httplib::Response*>(out);
    // Taken before the request is counted: a caller that saw the count can release this stall.
    const std::uint64_t generation = stallGeneration_.load();
    HttpFault fault;
    std::optional<std::string> body;
    int status = 200;
    std::filesystem::path root;
    {
        std::lock_guard lock(mutex_);
        ++counts_[path];
        auto& headers = lastHeaders_[path];
        headers.clear();
        for (const auto& [k, v] : req.headers) headers[k] = v;
        // A fault for the exact path replaces the "*" fault entirely; the two are not merged.
        if (auto it = faults_.find(path); it != faults_.end())
            fault = it->second;
        else if (auto all = faults_.find("*"); all != faults_.end())
            fault = all->second;
        if (auto it = fixed_.find(path); it != fixed_.end()) {
            body = it->second.body;
            status = it->second.status;
        }
        root = root_;
    }
    ++total_;
    int now = ++inFlight_;
    // A failed exchange reloads seen. With now 5 and seen 3, another thread storing 4 causes a
    // retry, while one storing 6 ends the loop.
    for (int seen = maxConcurrent_.load(); now > seen && !maxConcurrent_.compare_exchange_weak(seen, now);) {
    }
    if (!body && !root.empty() && SafeRelative(path)) body = ReadFile(root / path);
    if (!body) {
        status = 404;
        body = "not found";
    }
    // Overrides follow the lookup, so a fault body for an unknown path still goes out with 404
    // unless the fault sets a status too.
    if (fault.body) body = fault.body;
    if (fault.status) status = fault.status;
    // Returning here installs no provider, so its release callback cannot lower the in-flight
    // count; it is done by hand.
    if (fault.delay.count() > 0 && !Wait(fault.delay)) {
        --inFlight_;
        return;
    }
    if (fault.corrupt)
        for (std::size_t i = 0; i < body->size(); i += 7) (*body)[i] = static_cast<char>(~(*body)[i]);

    res.status = status;
    // The provider runs after Handle has returned, so it shares ownership of the body.
    auto data = std::make_shared<std::string>(std::move(*body));
    // Clamped at zero before the cast: 10 bytes with a delta of -20 would otherwise wrap to a huge
    // size.
    const auto announced = static_cast<std::size_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(data->size()) + fault.lengthDelta));
    res.set_content_provider(
        announced, "application/octet-stream",
        [this, data, fault, announced, generation](std::size_t offset, std::size_t length,
                                                   httplib::DataSink& sink) {
            // The library calls this repeatedly with a growing offset, and false makes it drop the
            // connection. With closeAfter 100, the first call sends at most bytes 0 to 99, and the
            // call at offset 100 fails.
            if (fault.closeAfter >= 0 && offset >= static_cast<std::size_t>(fault.closeAfter)) return false;
            if (fault.stallAfter >= 0 && offset >= static_cast<std::size_t>(fault.stallAfter)) {
                while (!stopping_ && stallGeneration_.load() == generation)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (stopping_) return false;
            }
            if (offset >= data->size()) return false;  // announced more than there is: close early
            // The smallest bound wins. For 40000 bytes and stallAfter 20000, the calls send up to
            // 16384, then up to 20000, and the third waits.
            std::size_t end =
                std::min({offset + length, data->size(), announced, offset + std::size_t{16384}});
            if (fault.closeAfter >= 0) end = std::min(end, static_cast<std::size_t>(fault.closeAfter));
            // Applies only before the stall point. After a release, this limit would put end at or
            // below offset and close the connection instead of sending the rest.
            if (fault.stallAfter >= 0 && offset < static_cast<std::size_t>(fault.stallAfter))
                end = std::min(end, static_cast<std::size_t>(fault.stallAfter));
            if (end <= offset) return false;
            return sink.write(data->data() + offset, end - offset);
        },
        [this](bool) { --inFlight_; });
}

// The condition is tested before the deadline, so one that already holds returns true even with a
// zero deadline. The short sleep keeps the loop from spinning when no request is active.
bool PumpHttpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        engine::HttpClient::Instance().Pump(std::chrono::milliseconds(5));
        if (engine::HttpClient::Instance().ActiveCount() == 0 && !done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qmtest

// libcpp-httplib is a prebuilt library without instrumentation: the thread sanitizer sees its
// memcpy and memcmp calls but not all of its synchronisation, and reports races between its own
// workers. Suppress only reports whose frames lie in that library (defined here so that every
// test binary with a loopback server links it).
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n";
}
#endif
