/*
 * Drives the server side of loopback TCP connections with blocking sockets, using poll to put
 * deadlines on waits for input. A server binds a port chosen by the kernel, and Accept or the
 * Serve thread wraps each accepted descriptor in a peer that owns it. Echo and Serve run on their
 * own threads, so shutdown follows one order: wake the thread, join it, then close the descriptors
 * it uses. FullBacklogListener works apart from these, filling its own accept queue with
 * unfinished clients.
 */
#include "testing/tcp_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qmtest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait forever".
int RemainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for fd (or the stop pipe, when given) to become readable; false on time-out or stop.
bool WaitReadable(int fd, Clock::time_point end, int stopFd = -1) {
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int r = ::poll(p, stopFd >= 0 ? 2 : 1, RemainingMs(end));
        // A signal restarts the wait with the time left, so interruptions do not extend the
        // deadline.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // Stop wins even when a connection is ready too. Otherwise a hang-up or error on fd also
        // counts as readable, and the caller's next recv reports it.
        if (stopFd >= 0 && (p[1].revents & POLLIN)) return false;
        return true;
    }
}

}  // namespace

// Takes ownership of fd. TCP_NODELAY lets small sends go out without waiting for earlier ones to
// be acknowledged.
TcpTestPeer::TcpTestPeer(int fd) : fd_(fd) {
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TcpTestPeer::~TcpTestPeer() {
    // The echo thread must be joined before the close: it holds the descriptor number, which the
    // kernel may reuse, and destroying a joinable std::thread ends the process.
    StopEcho();
    if (fd_ >= 0) ::close(fd_);
}

bool TcpTestPeer::Send(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data: if 4 of 10 bytes go, the next turn sends 6 from
        // offset 4. MSG_NOSIGNAL makes a broken connection return an error instead of raising
        // SIGPIPE.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool TcpTestPeer::Send(std::string_view bytes) {
    return Send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> TcpTestPeer::Read(std::size_t n, std::chrono::milliseconds deadline) {
    auto end = Clock::now() + deadline;
    std::vector<std::uint8_t> out;
    std::uint8_t buf[65536];
    while (out.size() < n && WaitReadable(fd_, end)) {
        // Asks for no more than is still wanted, so later bytes stay in the socket for the next
        // Read. For n = 70000 the first recv is capped at 65536; if that fills, the next asks for
        // 4464.
        ssize_t r = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

std::vector<std::uint8_t> TcpTestPeer::ReadToEnd(bool& closed, std::chrono::milliseconds deadline) {
    auto end = Clock::now() + deadline;
    std::vector<std::uint8_t> out;
    std::uint8_t buf[65536];
    // Stays false when the deadline ends the loop, which tells a silent client from one that
    // closed.
    closed = false;
    while (WaitReadable(fd_, end)) {
        ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            closed = true;  // end of stream, or the client reset
            break;
        }
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

void TcpTestPeer::StartEcho() {
    // Assigning over a joinable std::thread would end the process, so an earlier echo is joined
    // first.
    StopEcho();
    // The descriptor is captured by value, so the thread does not read fd_ while Close or Reset
    // changes it.
    echo_ = std::thread([fd = fd_] {
        std::uint8_t buf[65536];
        for (;;) {
            ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return;
            std::size_t sent = 0;
            while (sent < static_cast<std::size_t>(r)) {
                ssize_t n = ::send(fd, buf + sent, static_cast<std::size_t>(r) - sent, MSG_NOSIGNAL);
                if (n <= 0) return;
                sent += static_cast<std::size_t>(n);
            }
        }
    });
}

void TcpTestPeer::StopEcho() {
    if (!echo_.joinable()) return;
    ::shutdown(fd_, SHUT_RD);  // wakes the echo thread's recv
    echo_.join();
}

void TcpTestPeer::Close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_WR);
    // Joined after the FIN is sent and before the descriptor is closed.
    StopEcho();
    ::close(fd_);
    // Marks the peer as closed, so a second Close or Reset, and the destructor, leave the
    // descriptor number alone.
    fd_ = -1;
}

void TcpTestPeer::Reset() {
    if (fd_ < 0) return;
    // Linger on with zero seconds makes close drop unsent data and send RST. It has to be set
    // before the close.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    // Only the reading side is shut down to wake the echo thread; shutting down writing would send
    // a FIN ahead of the reset.
    if (echo_.joinable()) {
        ::shutdown(fd_, SHUT_RD);
        echo_.join();
    }
    ::close(fd_);
    fd_ = -1;
}

TcpTestServer::TcpTestServer(int receiveBuffer) : receiveBuffer_(receiveBuffer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("TcpTestServer: socket");
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (receiveBuffer_ > 0) {
        // Set on the listener so the window is small from the handshake on.
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
    a.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0) {
        ::close(listener_);
        throw std::runtime_error("TcpTestServer: bind/listen");
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (::pipe(stopPipe_) != 0) throw std::runtime_error("TcpTestServer: pipe");
}

TcpTestServer::~TcpTestServer() {
    if (serveThread_.joinable()) {
        char c = 1;
        // The byte is not read by anyone, so the pipe stays readable and Serve sees it even if a
        // handler is running now. The join then waits for that handler, which must return by
        // itself.
        [[maybe_unused]] auto r = ::write(stopPipe_[1], &c, 1);
        serveThread_.join();
    }
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listener_);
}

std::unique_ptr<TcpTestPeer> TcpTestServer::Accept(std::chrono::milliseconds deadline) {
    auto end = Clock::now() + deadline;
    // Null covers a time-out, a stop and a failed accept alike.
    if (!WaitReadable(listener_, end, stopPipe_[0])) return nullptr;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<TcpTestPeer>(fd);
}

void TcpTestServer::Serve(std::function<void(TcpTestPeer&)> handler) {
    // Call this at most once per server, since the thread member cannot be replaced while
    // joinable. The handler must not depend on anything destroyed before the server.
    serveThread_ = std::thread([this, handler = std::move(handler)] {
        for (;;) {
            if (!WaitReadable(listener_, Clock::now() + std::chrono::hours(24), stopPipe_[0])) return;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // The peer lives for one turn, so the connection closes when the handler returns.
            // Later clients wait in the listen queue meanwhile.
            TcpTestPeer peer(fd);
            handler(peer);
        }
    });
}

// The port is set up on the first call, and each later call returns the same one.
std::uint16_t TcpTestServer::RefusingPort() {
    // Bound but not listening: the kernel refuses connections to it while we hold it. Holding the
    // descriptor for the process keeps another test from taking the port meanwhile.
    static const std::uint16_t port = [] {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }();
    return port;
}

std::vector<std::uint8_t> TcpTestServer::Frame(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + 2);
    // High byte first: 300 bytes (0x012C) give the prefix 1, 44 and a frame of 302 bytes. Two
    // bytes can express at most 65535, so the payload must not be longer.
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size() & 0xff));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> TcpTestServer::Frame(std::string_view payload) {
    return Frame(std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

FullBacklogListener::FullBacklogListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 0) != 0) {
        throw std::runtime_error("FullBacklogListener: bind/listen");
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Connect fillers until one stays pending: from then on the queue is full.
    for (int i = 0; i < 16; ++i) {
        // Non-blocking, so connect returns at once with EINPROGRESS instead of hanging on the full
        // queue.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fillers_.push_back(fd);
        int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (r != 0 && errno != EINPROGRESS) throw std::runtime_error("FullBacklogListener: connect");
        pollfd p{fd, POLLOUT, 0};
        // A filler that connects becomes writable and takes a place in the queue; one with no
        // event for 200 ms is the pending one that proves it full.
        if (r != 0 && ::poll(&p, 1, 200) == 0) return;  // this one waits: full
    }
    throw std::runtime_error("FullBacklogListener: the accept queue never filled");
}

FullBacklogListener::~FullBacklogListener() {
    for (int fd : fillers_) ::close(fd);
    for (int fd : accepted_) ::close(fd);
    ::close(listener_);
}

int FullBacklogListener::Drain() {
    // Closing the fillers first stops the pending one from retrying. Those already connected
    // remain in the queue and are still accepted and counted below.
    for (int fd : fillers_) ::close(fd);
    fillers_.clear();
    int n = 0;
    for (;;) {
        pollfd p{listener_, POLLIN, 0};
        // A zero time-out takes only what is queued now, without waiting for new clients.
        if (::poll(&p, 1, 0) <= 0) break;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        accepted_.push_back(fd);
        ++n;
    }
    return n;
}

int FullBacklogListener::AcceptOne(std::chrono::milliseconds deadline) {
    if (!WaitReadable(listener_, Clock::now() + deadline)) return -1;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // The listener keeps ownership and closes it in the destructor, so callers must not close the
    // returned descriptor.
    if (fd >= 0) accepted_.push_back(fd);
    return fd;
}

}  // namespace qmtest
