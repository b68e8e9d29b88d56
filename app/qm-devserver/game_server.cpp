/*
 * Accepts loopback TCP connections on one thread and gives each its own worker, which greets the
 * peer and then echoes length-prefixed frames until "bye", a failed read or send, or a stop. The
 * acceptor keeps the sockets it hands out in clients_ and their threads in workers_; Stop uses
 * both lists to wake, join and close.
 */
#include "app/qm-devserver/game_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// recv may return fewer bytes than asked, so this loops until n have arrived. False means an error
// or a closed peer, even partway through a frame.
bool ReadExact(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool SendFrame(int fd, const std::string& payload) {
    if (payload.size() > 0xFFFF) return false;
    std::string frame;
    // High byte first: a 300-byte payload gets the prefix 0x01 0x2C.
    frame.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
    frame += payload;
    const char* p = frame.data();
    std::size_t left = frame.size();
    while (left > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error; otherwise SIGPIPE could end
        // the process.
        ssize_t w = ::send(fd, p, left, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

GameServer::~GameServer() {
    Stop();
}

int GameServer::Start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) return -1;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below writes the chosen port back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return -1;
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return ntohs(addr.sin_port);
}

void GameServer::AcceptLoop() {
    while (!stopping_) {
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        clients_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void GameServer::Serve(int fd) {
    std::printf("[game-server] connection opened\n");
    std::fflush(stdout);
    bool ok = SendFrame(fd, "welcome");
    while (ok && !stopping_) {
        std::uint8_t head[2];
        if (!ReadExact(fd, head, 2)) break;
        std::size_t n = (static_cast<std::size_t>(head[0]) << 8) | head[1];
        std::string payload(n, '\0');
        if (n > 0 && !ReadExact(fd, reinterpret_cast<std::uint8_t*>(payload.data()), n)) break;
        std::printf("[game-server] frame received: %s\n", payload.c_str());
        std::fflush(stdout);
        // "echo:" adds five bytes, so a payload above 65530 bytes exceeds the frame limit and ends
        // the connection.
        ok = SendFrame(fd, "echo:" + payload);
        if (payload == "bye") break;
    }
    ::shutdown(fd, SHUT_RDWR);
    std::printf("[game-server] connection closed\n");
    std::fflush(stdout);
}

void GameServer::Stop() {
    if (listenFd_ < 0) return;
    // Set before the shutdown, so the acceptor sees the flag when accept fails and returns instead
    // of retrying.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes accept()
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);  // wakes recv(); closed after the join
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    // Closing only after the joins keeps a descriptor number from being reused while a worker
    // still holds it.
    for (int fd : clients_) ::close(fd);
    clients_.clear();
    ::close(listenFd_);
    listenFd_ = -1;
}
