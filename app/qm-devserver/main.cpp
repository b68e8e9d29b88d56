// qm-devserver: serves a resource store folder and version answers over loopback HTTP.
//
//   qm-devserver --store DIR [--port N] [--main-version N] [--sub-version N] [--url BASE]
//                [--port-file FILE] [--game-server]
//   qm-devserver --help
//
// GET /version-<platform>-<tag>-<variant>  {"MainCfgVersion":N,"SubCfgVersion":M,"Url":BASE}
// GET /res/<name>                          the file DIR/<name> (no way out of DIR), else 404
// HEAD is answered like GET without the body; any other method gets 405.
// BASE defaults to this server's own "/res/" address. Runs until SIGINT or SIGTERM, and then
// stops within a second, cutting downloads still in flight.
//
// --port is 0 (any free port, the default) to 65535; the versions are unsigned 32-bit numbers
// (those of the manifests); --port-file must be writable. A bad value exits 2 with one line.
//
// Files are streamed in small pieces, never held whole. A connection holds a worker while it is
// open, idle keep-alive included, so the pool grows while every worker is busy (up to a cap)
// and keep-alive is short and bounded: idle sockets cannot starve requests.
//
// --game-server also runs a small game server on another loopback port, named in the version
// answer as "GameServer":"127.0.0.1:PORT". It speaks the game's frames (a 2-byte big-endian
// payload length, then the payload) both ways: it greets each connection with "welcome", answers
// every frame with "echo:" + its payload, and closes the connection after a frame "bye".

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/qm-devserver/game_server.h"

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kUsage =
    "usage: qm-devserver --store DIR [--port N] [--main-version N] [--sub-version N] [--url BASE]"
    " [--port-file FILE] [--game-server]";
constexpr std::size_t kPiece = 64 * 1024;     // streamed per provider call
constexpr std::size_t kBaseWorkers = 8;
constexpr std::size_t kMaxWorkers = 256;      // idle sockets beyond this wait at most a keep-alive
constexpr time_t kKeepAliveSeconds = 1;
constexpr std::size_t kKeepAliveRequests = 100;
constexpr auto kStopGrace = std::chrono::milliseconds(800);

bool SafeRelative(const std::string& rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string::npos ||
        rel.find('\0') != std::string::npos)
        return false;
    for (const auto& part : std::filesystem::path(rel))
        if (part == ".." || part == ".") return false;
    return true;
}

int Bad(const std::string& line) {
    std::cerr << "qm-devserver: " << line << " (" << kUsage << ")\n";
    return 2;
}

// A whole unsigned decimal number no larger than max: no sign, no spaces, nothing after it.
template <class T>
bool ParseNumber(const std::string& text, T max, T& out) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > static_cast<std::uint64_t>(max)) return false;
    out = static_cast<T>(v);
    return true;
}

// Grows by one worker whenever a connection would otherwise wait, up to a cap; the workers stay
// until shutdown, which lets each finish its connection (ended quickly once the server stops).
class GrowingPool final : public httplib::TaskQueue {
  public:
    GrowingPool(std::size_t base, std::size_t cap) : cap_(cap) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < base; ++i) threads_.emplace_back([this] { Work(); });
    }
    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (jobs_.size() > idle_ && threads_.size() < cap_) threads_.emplace_back([this] { Work(); });
        cond_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cond_.notify_all();
        for (auto& t : threads_) t.join();
    }

  private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            cond_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopping
            auto fn = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;  // guarded by mutex_ until shutdown
    std::size_t idle_ = 0;
    std::size_t cap_;
    bool stop_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path store;
    std::uint16_t port = 0;
    std::uint32_t mainVersion = 1, subVersion = 1;
    std::string url, portFile;
    bool gameServer = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage
                      << "\nServes a resource store and version answers on 127.0.0.1 for the client and its"
                         " tests.\n  --store DIR         the folder served under /res/\n"
                         "  --port N            0 (any free port, the default) to 65535\n"
                         "  --main-version N    MainCfgVersion of the version answer (0 to 4294967295)\n"
                         "  --sub-version N     SubCfgVersion of the version answer (0 to 4294967295)\n"
                         "  --url BASE          Url of the version answer (default: this server's /res/)\n"
                         "  --port-file FILE    write the port there once listening\n"
                         "  --game-server       also run the small loopback game server\n"
                         "Exit status: 0 stopped by SIGINT or SIGTERM, 1 cannot listen, 2 bad command line.\n";
            return 0;
        }
        if (a == "--game-server") {
            gameServer = true;
            continue;
        }
        if (a != "--store" && a != "--port" && a != "--main-version" && a != "--sub-version" && a != "--url" &&
            a != "--port-file")
            return Bad("unknown option " + a);
        if (i + 1 >= argc) return Bad("option " + a + " needs a value");
        std::string v = argv[++i];
        if (a == "--store") {
            store = v;
        } else if (a == "--port") {
            if (!ParseNumber<std::uint16_t>(v, 65535, port)) return Bad("--port needs a number from 0 to 65535, not \"" + v + "\"");
        } else if (a == "--main-version" || a == "--sub-version") {
            auto& target = a == "--main-version" ? mainVersion : subVersion;
            if (!ParseNumber<std::uint32_t>(v, 4294967295u, target))
                return Bad(a + " needs a number from 0 to 4294967295, not \"" + v + "\"");
        } else if (a == "--url") {
            url = v;
        } else {
            portFile = v;
        }
    }
    std::error_code ec;
    if (store.empty()) return Bad("missing --store");
    if (!std::filesystem::is_directory(store, ec)) return Bad("--store must name a folder, not " + store.string());
    // Opened before listening, so an unwritable port file is refused before anything starts.
    std::ofstream portOut;
    if (!portFile.empty()) {
        portOut.open(portFile, std::ios::trunc);
        if (!portOut) return Bad("cannot write the port file " + portFile);
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

    std::atomic<bool> stopping{false};
    httplib::Server server;
    server.new_task_queue = [] { return new GrowingPool(kBaseWorkers, kMaxWorkers); };
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(1, 0);  // a reader that stalls this long is dropped (bounds the stop)
    server.set_payload_max_length(64 * 1024);
    server.set_tcp_nodelay(true);
    // The library listens with a backlog of 5; bursts of new connections (the download engine
    // runs with keep-alive off) would lose SYNs and wait a second each. Listen again, deeper.
    socket_t listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        listening = sock;
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                         : server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        std::cerr << "qm-devserver: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    if (listening >= 0) ::listen(listening, 512);
    const std::string self = "http://127.0.0.1:" + std::to_string(bound) + "/";
    if (url.empty()) url = self + "res/";
    nlohmann::json answer = {{"MainCfgVersion", mainVersion}, {"SubCfgVersion", subVersion}, {"Url", url}};
    GameServer game;
    if (gameServer) {
        int gamePort = game.Start();
        if (gamePort <= 0) {
            std::cerr << "qm-devserver: cannot start the game server\n";
            return 1;
        }
        answer["GameServer"] = "127.0.0.1:" + std::to_string(gamePort);
        std::cout << "qm-devserver game server on 127.0.0.1:" << gamePort << std::endl;
    }
    const std::string answerText = answer.dump();

    server.Get(R"(/version-[^/]*)", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(answerText, "application/json");
    });
    server.Get(R"(/res/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string rel = req.matches[1];
        std::error_code fec;
        auto path = store / rel;
        auto file = std::make_shared<std::ifstream>();
        std::uintmax_t size = 0;
        if (SafeRelative(rel) && std::filesystem::is_regular_file(path, fec)) {
            size = std::filesystem::file_size(path, fec);
            if (!fec) file->open(path, std::ios::binary);
        }
        if (!*file || !file->is_open()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        auto piece = std::make_shared<std::vector<char>>(kPiece);  // one buffer per download
        res.set_content_provider(
            static_cast<std::size_t>(size), "application/octet-stream",
            [file, piece, &stopping](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (stopping.load()) return false;  // cut at once when the server stops
                const std::size_t n = std::min(length, piece->size());
                file->seekg(static_cast<std::streamoff>(offset));
                file->read(piece->data(), static_cast<std::streamsize>(n));
                if (file->gcount() != static_cast<std::streamsize>(n)) return false;
                return sink.write(piece->data(), n);
            });
    });
    auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        res.set_content("method not allowed", "text/plain");
    };
    server.Post(".*", notAllowed);
    server.Put(".*", notAllowed);
    server.Patch(".*", notAllowed);
    server.Delete(".*", notAllowed);
    server.Options(".*", notAllowed);

    std::thread listener([&] { server.listen_after_bind(); });
    if (portOut.is_open()) {
        portOut << bound << "\n";
        portOut.close();
        if (!portOut) {
            std::cerr << "qm-devserver: cannot write the port file " << portFile << "\n";
            server.stop();
            listener.join();
            return 2;
        }
    }
    std::cout << "qm-devserver listening on " << self << " store " << store.string() << std::endl;

    int sig = 0;
    sigwait(&signals, &sig);
    stopping = true;
    auto stopped = std::async(std::launch::async, [&] {
        server.stop();
        listener.join();
        game.Stop();
    });
    if (stopped.wait_for(kStopGrace) != std::future_status::ready) {
        // A transfer still blocked on a slow peer: the process ends anyway, closing its sockets.
        std::cerr << "qm-devserver: stopped with transfers in flight\n";
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
