/*
 * Opens and configures IPv4 sockets, runs their asynchronous work on one process-wide io context,
 * and sends synchronously on the caller's thread. SendAll works on the raw descriptor, alternating
 * non-blocking sends with a poll for room. Close flips an atomic flag at once but leaves the
 * descriptor's release to the strand, where the receive handlers also run. Shutdown and that
 * release share a lock, so a shutdown cannot hit a number that was just given back.
 */
#include "engine/net/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace engine {

IoService& IoService::Shared() {
    // Never destroyed: completion handlers and socket destructors may still run during exit.
    static IoService* service = new IoService();
    return *service;
}

// The work guard keeps run() from returning while no handler is queued; without it both threads
// could end before the first socket starts an operation.
IoService::IoService() : work_(asio::make_work_guard(context_)) {
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { context_.run(); });
}

IoService::~IoService() {
    work_.reset();
    context_.stop();
    for (auto& t : threads_) t.join();
}

bool ParseIPv4(std::string_view text, asio::ip::address_v4& out, std::string& error) {
    // inet_pton: dotted quads only, no name lookup, no shortened or octal forms.
    std::error_code ec;
    out = asio::ip::make_address_v4(std::string(text), ec);
    if (!ec) return true;
    error = "An invalid IP address was specified: '" + std::string(text.substr(0, 64)) + "'";
    return false;
}

TcpSocket::TcpSocket(asio::io_context& io, std::chrono::milliseconds sendTimeout)
    : socket_(io), strand_(asio::make_strand(io)), sendTimeout_(sendTimeout) {}

std::shared_ptr<TcpSocket> TcpSocket::Create(std::error_code& ec, std::chrono::milliseconds sendTimeout) {
    std::shared_ptr<TcpSocket> s(new TcpSocket(IoService::Shared().Context(), sendTimeout));
    s->socket_.open(asio::ip::tcp::v4(), ec);
    if (ec) return nullptr;
    s->socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) return nullptr;
    // The platform time-out as asked; SendAll bounds its own waits, since asio's writes ignore it.
    timeval tv{};
    // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 s and 500000 us.
    tv.tv_sec = static_cast<time_t>(sendTimeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((sendTimeout.count() % 1000) * 1000);
    if (::setsockopt(s->socket_.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        ec = std::error_code(errno, std::system_category());
        return nullptr;
    }
    // Set before any asynchronous operation so no later call changes the socket's mode.
    s->socket_.non_blocking(true, ec);
    if (ec) return nullptr;
    s->handle_ = static_cast<std::int32_t>(s->socket_.native_handle());
    static std::atomic<std::uint64_t> serials{0};
    s->serial_ = ++serials;
    return s;
}

TcpSocket::~TcpSocket() {
    std::error_code ec;
    socket_.close(ec);
}

bool TcpSocket::NoDelay() const {
    asio::ip::tcp::no_delay opt;
    std::error_code ec;
    socket_.get_option(opt, ec);
    return !ec && opt.value();
}

std::error_code TcpSocket::SendAll(std::span<const std::uint8_t> data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (closed_.load()) return asio::error::bad_descriptor;
        // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a process-wide SIGPIPE. A
        // partial write is normal: if 600 of 1000 bytes are taken, the next pass starts at byte
        // 600.
        ssize_t n = ::send(handle_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        int err = n < 0 ? errno : EPIPE;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) return std::error_code(err, std::system_category());
        // The time-out counts from the last progress, as the platform's send time-out does.
        pollfd p{handle_, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(sendTimeout_.count()));
        if (r == 0) return std::error_code(ETIMEDOUT, std::system_category());
        if (r < 0 && errno != EINTR) return std::error_code(errno, std::system_category());
    }
    return {};
}

void TcpSocket::Shutdown() {
    std::lock_guard lock(descriptorLock_);
    if (socket_.is_open()) ::shutdown(handle_, SHUT_RDWR);
}

void TcpSocket::Close() {
    // The exchange lets one caller through, so the release is posted once. The captured self keeps
    // the object alive until the strand has run it.
    if (closed_.exchange(true)) return;
    auto self = shared_from_this();
    asio::post(strand_, [self] {
        std::lock_guard lock(self->descriptorLock_);
        std::error_code ec;
        self->socket_.close(ec);
    });
}

}  // namespace engine
