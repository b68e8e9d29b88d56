#pragma once
// A loopback TCP server for tests: it listens on 127.0.0.1 (an ephemeral port), hands each
// accepted connection to the test as a TcpTestPeer that writes scripted byte sequences (each
// Send is one write), reads and records what arrives, echoes, closes (FIN) or resets (RST).
//
// Thread safety: a server and each peer are driven by one thread at a time (the test's), except
// that Serve runs its handler on the server's own thread, one connection after another. A peer in
// echo mode is driven by its echo thread until Close/Reset/destruction.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qmtest {

using namespace std::chrono_literals;

class TcpTestPeer {
  public:
    explicit TcpTestPeer(int fd);
    ~TcpTestPeer();
    TcpTestPeer(const TcpTestPeer&) = delete;
    TcpTestPeer& operator=(const TcpTestPeer&) = delete;

    // One write of all the bytes (false when the connection failed).
    bool Send(std::span<const std::uint8_t> bytes);
    bool Send(std::string_view bytes);
    // Reads until `n` bytes have arrived, the peer closed, or the deadline passed; returns them.
    std::vector<std::uint8_t> Read(std::size_t n, std::chrono::milliseconds deadline = 5s);
    // Reads until the client closes (or the deadline); returns everything read; true in `closed`
    // when the end of stream was seen.
    std::vector<std::uint8_t> ReadToEnd(bool& closed, std::chrono::milliseconds deadline = 5s);
    // Writes back everything it reads, on a thread of its own, until the client closes.
    void StartEcho();
    // Orderly close (FIN).
    void Close();
    // Abortive close: linger 0, so the client sees a reset.
    void Reset();
    int fd() const { return fd_; }

  private:
    void StopEcho();
    int fd_;
    std::thread echo_;
};

class TcpTestServer {
  public:
    // receiveBuffer > 0 sets a small receive buffer on accepted connections, so a client's
    // writes block soon when the test does not read.
    explicit TcpTestServer(int receiveBuffer = 0);
    ~TcpTestServer();
    TcpTestServer(const TcpTestServer&) = delete;
    TcpTestServer& operator=(const TcpTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The next accepted connection, or null when none arrived before the deadline.
    std::unique_ptr<TcpTestPeer> Accept(std::chrono::milliseconds deadline = 5s);
    // Runs handler for every connection on the server's own thread until destruction.
    void Serve(std::function<void(TcpTestPeer&)> handler);

    // A loopback port on which nothing listens, so connecting is refused.
    static std::uint16_t RefusingPort();
    // A frame of the game protocol: 2-byte big-endian length, then the payload.
    static std::vector<std::uint8_t> Frame(std::span<const std::uint8_t> payload);
    static std::vector<std::uint8_t> Frame(std::string_view payload);

  private:
    int listener_ = -1;
    int receiveBuffer_;
    std::uint16_t port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread serveThread_;
};

// A loopback listener whose accept queue is full, so a new connect to it stays pending (the
// kernel drops its handshake and the client keeps retrying) until Drain makes room.
class FullBacklogListener {
  public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Accepts what is queued and closes the fillers, so retried handshakes can complete. Returns
    // how many connections it accepted.
    int Drain();
    // The next connection accepted within the deadline (after Drain), or -1.
    int AcceptOne(std::chrono::milliseconds deadline);

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> fillers_;
    std::vector<int> accepted_;
};

}  // namespace qmtest
