// qm-devserver: serves a resource store folder and version answers over loopback HTTP.
//
//   qm-devserver --store DIR [--port N] [--main-version N] [--sub-version N] [--url BASE]
//                [--port-file FILE] [--game-server]
//
// GET /version-<platform>-<tag>-<variant>  {"MainCfgVersion":N,"SubCfgVersion":M,"Url":BASE}
// GET /res/<name>                          the file DIR/<name> (no way out of DIR), else 404
// BASE defaults to this server's own "/res/" address. Runs until SIGINT or SIGTERM.
//
// --game-server also runs a small game server on another loopback port, named in the version
// answer as "GameServer":"127.0.0.1:PORT". It speaks the game's frames (a 2-byte big-endian
// payload length, then the payload) both ways: it greets each connection with "welcome", answers
// every frame with "echo:" + its payload, and closes the connection after a frame "bye".

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "app/qm-devserver/game_server.h"

#include <nlohmann/json.hpp>

namespace {

bool SafeRelative(const std::string& rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string::npos ||
        rel.find('\0') != std::string::npos)
        return false;
    for (const auto& part : std::filesystem::path(rel))
        if (part == ".." || part == ".") return false;
    return true;
}

int Usage() {
    std::cerr
        << "usage: qm-devserver --store DIR [--port N] [--main-version N] [--sub-version N] [--url BASE]"
           " [--port-file FILE] [--game-server]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path store;
    int port = 0;
    unsigned long mainVersion = 1, subVersion = 1;
    std::string url, portFile;
    bool gameServer = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::exit(Usage());
            }
            return argv[++i];
        };
        try {
            if (a == "--store")
                store = next();
            else if (a == "--port")
                port = std::stoi(next());
            else if (a == "--main-version")
                mainVersion = std::stoul(next());
            else if (a == "--sub-version")
                subVersion = std::stoul(next());
            else if (a == "--url")
                url = next();
            else if (a == "--port-file")
                portFile = next();
            else if (a == "--game-server")
                gameServer = true;
            else
                return Usage();
        } catch (const std::exception&) {
            return Usage();
        }
    }
    if (store.empty() || !std::filesystem::is_directory(store)) {
        std::cerr << "qm-devserver: --store must name a folder\n";
        return Usage();
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

    httplib::Server server;
    server.set_keep_alive_timeout(2);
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
        std::error_code ec;
        auto path = store / rel;
        if (!SafeRelative(rel) || !std::filesystem::is_regular_file(path, ec)) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        res.set_content(ss.str(), "application/octet-stream");
    });

    std::thread listener([&] { server.listen_after_bind(); });
    if (!portFile.empty()) std::ofstream(portFile) << bound << "\n";
    std::cout << "qm-devserver listening on " << self << " store " << store.string() << std::endl;

    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
    listener.join();
    game.Stop();
    return 0;
}
