#pragma once
// TCP over IPv4 for the game client: asynchronous connect and receive completing on the shared
// completion threads, blocking send with a time-out on the caller's thread, no-delay.
//
// Thread safety:
//   - AsyncConnect and AsyncReceive may be called from any thread; their handlers run on one of
//     the IoService's completion threads, serialised per socket (a strand), so handlers of one
//     socket never overlap.
//   - SendAll is called by one thread at a time (the owner's send thread). It is bounded: it
//     gives up when no byte could be written for the send time-out.
//   - Shutdown and Close may be called from any thread. Shutdown wakes a blocked SendAll (it
//     fails with a broken pipe) and ends a pending receive. Close marks the socket closed at once
//     (IsConnected is false from then on) and releases the descriptor on the socket's strand,
//     because closing a descriptor another thread may still be polling is never safe.
// Invariants:
//   1. Handle() is the descriptor number captured at creation; it stays readable after Close.
//   2. IsConnected() is true only between a successful connect and the first of: Close or a
//      failed receive. The peer's orderly close and a failed send leave it true, as the platform
//      does, so the owner still closes the socket.
//   3. Serial() tells connections apart: unlike Handle(), it is never reused in the process.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace engine {

// The platform's completion threads: one io context shared by every socket, run by a few threads
// for the whole process.
class IoService {
  public:
    static IoService& Shared();
    asio::io_context& Context() { return context_; }
    ~IoService();

  private:
    IoService();
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

// Parses a numeric IPv4 address (dotted quad, no name lookup). False and a description on failure.
bool ParseIPv4(std::string_view text, asio::ip::address_v4& out, std::string& error);

class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
  public:
    static constexpr std::chrono::milliseconds kDefaultSendTimeout{30000};

    // A new IPv4 stream socket with no-delay on and the given send time-out. Null and `ec` set on
    // failure.
    static std::shared_ptr<TcpSocket> Create(std::error_code& ec,
                                             std::chrono::milliseconds sendTimeout = kDefaultSendTimeout);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    std::int32_t Handle() const { return handle_; }
    std::uint64_t Serial() const { return serial_; }
    bool IsConnected() const { return connected_.load() && !closed_.load(); }
    bool IsClosed() const { return closed_.load(); }
    bool NoDelay() const;
    std::chrono::milliseconds SendTimeout() const { return sendTimeout_; }

    // Starts connecting; handler(std::error_code) runs on a completion thread. A socket closed
    // before completion reports asio::error::operation_aborted and never turns connected.
    template <class Handler>
    void AsyncConnect(const asio::ip::tcp::endpoint& to, Handler&& handler) {
        auto self = shared_from_this();
        asio::dispatch(strand_, [self, to, h = std::forward<Handler>(handler)]() mutable {
            if (self->closed_.load()) {
                h(std::error_code(asio::error::operation_aborted));
                return;
            }
            self->socket_.async_connect(
                to, asio::bind_executor(self->strand_, [self, h = std::move(h)](std::error_code ec) mutable {
                    if (!ec && self->closed_.load()) ec = asio::error::operation_aborted;
                    if (!ec) self->connected_.store(true);
                    h(ec);
                }));
        });
    }

    // Starts one receive scattering into the first `count` buffers (one or two); handler(
    // std::error_code, std::size_t) runs on a completion thread, with n = 0 for the peer's orderly
    // close. Any other failure marks the socket not connected.
    // REQUIRES: called from one of this socket's handlers (its strand), as a receive chain does.
    template <class Handler>
    void AsyncReceive(const std::array<asio::mutable_buffer, 2>& buffers, std::size_t count,
                      Handler&& handler) {
        auto self = shared_from_this();
        auto done = asio::bind_executor(
            strand_, [self, h = std::forward<Handler>(handler)](std::error_code ec, std::size_t n) mutable {
                if (ec == asio::error::eof) {
                    ec = {};
                    n = 0;
                }
                if (ec) self->connected_.store(false);
                h(ec, n);
            });
        if (count >= 2) {
            socket_.async_receive(buffers, std::move(done));
        } else {
            socket_.async_receive(buffers[0], std::move(done));
        }
    }

    // Writes every byte, blocking. Fails when the socket is closed, on a platform error, or when
    // no byte could be written for the send time-out.
    // REQUIRES: Close is called only once the sending thread no longer uses the socket.
    std::error_code SendAll(std::span<const std::uint8_t> data);

    // Ends both directions without releasing the descriptor (wakes a blocked SendAll).
    void Shutdown();
    // Marks the socket closed and releases the descriptor on its strand. Idempotent.
    void Close();

  private:
    explicit TcpSocket(asio::io_context& io, std::chrono::milliseconds sendTimeout);

    asio::ip::tcp::socket socket_;
    asio::strand<asio::io_context::executor_type> strand_;
    std::chrono::milliseconds sendTimeout_;
    std::int32_t handle_ = 0;
    std::uint64_t serial_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<bool> closed_{false};
    std::mutex descriptorLock_;  // Shutdown against the release on the strand
};

}  // namespace engine
