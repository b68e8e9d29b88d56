#pragma once
// ClientSocket: one script-driven TCP connection to the game server. It connects to a numeric
// IPv4 address, writes the scripts' byte arrays unchanged on a send thread of its own, receives
// straight into its frame decoder and turns everything that happens into events on a receive
// queue, which the main thread takes with GetMessage / DispatchMessage.
//
// Thread safety:
//   - Script-facing members (Create, Connect, SendBytes, Close, Dispose, GetMessage,
//     DispatchMessage, the properties) run on the main thread.
//   - Completion threads run the connect and receive callbacks; the send thread writes. Both
//     only post events; neither calls the scripts.
//   - syncLock_ guards only the current connection (the platform socket); it is never held while
//     calling anything. The send thread's start and end are serialised by lifecycleLock_, which
//     the send thread itself only ever try-locks, so whoever holds it may join that thread.
// Invariants:
//   1. Each Connect makes a new connection that starts with an empty decoder: the object's one
//      decoder is Reset once the previous connection's receive chain has ended (a fresh one is
//      made only when that chain does not end within kDecoderQuietWait). Events carry their
//      connection; GetMessage drops (counts and logs) events of any connection but the current one.
//   2. After Close, the connection never turns CONNECTED, even when its connect was pending.
//   3. Only one receive is outstanding per connection; the receive chain is the only user of its
//      decoder.
//   4. A send thread is stopped by shutting its socket down (which ends a blocked write), never by
//      force; the platform socket is released only once the send thread has let go of it.
//   6. Completion threads (two serve every socket) never wait for a send thread: a receive failure
//      shuts the connection down and hands the send thread over; it releases the socket as it
//      ends and is joined later by the main thread.
//   5. Completions may outlive the object: they hold the connection, not the ClientSocket.
//   7. The payloads of one read cross the receive queue as one item (at most kPayloadsPerPost);
//      the main thread hands them out one "Recv" event each, in stream order, each checked
//      against the current connection and counted on its own, so callers see one event per
//      payload as if each had been queued alone.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/net/tcp_socket.h"
#include "net/message.h"
#include "net/wire_protocol_decoder.h"

namespace QM::Net {

class ClientSocket : public std::enable_shared_from_this<ClientSocket> {
  public:
    enum class SocketState : std::int32_t { DISCONNECTED = 0, CONNECTING = 1, CONNECTED = 2 };

    struct Stat {
        std::int32_t recvMessage = 0;  // events put on the receive queue
        std::int32_t recvHandle = 0;   // events taken by GetMessage
        std::int32_t sendMessage = 0;  // SendBytes calls
        std::int32_t sendHandle = 0;   // messages taken by the send thread, markers included
        std::int32_t sendSuccess = 0;  // blocks written
        std::int32_t sendError = 0;    // blocks that failed or had no data
    };

    struct Error {
        std::string msg;
    };

    // (socket id, type text, data or null)
    using OnMessage = std::function<void(std::int32_t, std::string_view, const Bytes&)>;

    static constexpr std::int32_t PTO_DECODER_BUFF_SIZE = 1048576;
    static constexpr std::chrono::milliseconds kSendTimeout{30000};
    static constexpr std::chrono::milliseconds kSendThreadEndWait{1000};
    // How long Connect waits for the previous connection's receive to end before it gives up
    // reusing the decoder (the close it has just made ends that receive at once).
    static constexpr std::chrono::milliseconds kDecoderQuietWait{200};
    // The most payloads of one read posted as one receive-queue item.
    static constexpr std::size_t kPayloadsPerPost = 256;

    // A new socket, registered with ClientSocketManager.
    static std::shared_ptr<ClientSocket> Create();
    // The same with a decoder ring of another size (tests: a small ring fills up).
    static std::shared_ptr<ClientSocket> CreateWithDecoderSize(std::int32_t decoderBufferSize);
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Starts connecting (after closing any earlier connection). None means the attempt is under
    // way; an Error means it could not start, and no event follows.
    std::optional<Error> Connect(std::string_view addr, int port);
    // Queues the array itself (no copy) for the send thread.
    void SendBytes(Bytes data);
    // Writes the queued blocks (waiting at most 1 s), then closes. Ends a pending connect.
    void Close();
    // Only marks the socket for removal from the registry.
    void Dispose() { markToUnregister_.store(true); }
    bool IsConnected() const;

    SocketState State() const { return state_.load(); }
    std::shared_ptr<engine::TcpSocket> SocketHandle() const;
    void SetSocketHandle(std::shared_ptr<engine::TcpSocket> socket);
    // The system handle of the socket, 0 when there is none.
    std::int32_t handle() const;
    bool markToUnregister() const { return markToUnregister_.load(); }
    void setMarkToUnregister(bool v) { markToUnregister_.store(v); }
    Stat stat() const;
    void setStat(const Stat& s);
    void setOnMessage(OnMessage f) { onMessage_ = std::move(f); }

    // Takes one event: its socket id (0 when the queue is empty), its type text and data.
    // Closes the socket first for "ConnectError", "ConnectClose" and "ConnectReset".
    std::int32_t GetMessage(std::string_view& typ, Bytes& data);
    // Hands queued events to onMessage until maxTicks ms have passed (at least one event when
    // any is queued); returns the whole ms used, 0 when no event was taken.
    std::int64_t DispatchMessage(std::int64_t maxTicks);

    // GetMessage with "no event" told apart from an event whose socket id is 0.
    bool TakeMessage(Message& out);

    // Diagnostics and tests: whether a send thread is running.
    bool HasSendThread() const;
    // Diagnostics and tests: the decoder the next connection starts with.
    const WireProtocolDecoder* Decoder() const { return ptoDecoder_.get(); }
    // Whether the object still has a connection that may deliver events: connected, or a connect
    // under way.
    bool HasLiveConnection() const;

  private:
    struct Connection;
    struct SendThread;

    explicit ClientSocket(std::int32_t decoderBufferSize);
    std::shared_ptr<Connection> Current() const;
    std::uint64_t CurrentSerial() const;
    bool Live(const std::shared_ptr<Connection>& c) const;

    void PostEvent(const std::shared_ptr<Connection>& c, Message::Type type, Bytes data = {});
    // Posts the payloads decoded from one receive: one queue item for all of them.
    void PostPayloads(const std::shared_ptr<Connection>& c, std::vector<Bytes>& payloads);
    // The next event in queue order, without its bookkeeping: from the receive being handed
    // out, else from the queue.
    bool NextQueued(Message& m);
    // The bookkeeping of one event taken off the receive queue; false: an earlier connection's
    // event, dropped.
    bool AcceptMessage(Message& m);
    void ExceptionInThread(const std::shared_ptr<Connection>& c, Message::Type type,
                           std::string_view failure);
    void ConnectCallback(const std::shared_ptr<Connection>& c, std::error_code ec);
    static void Receive(const std::shared_ptr<Connection>& c);
    void ReceiveCallback(const std::shared_ptr<Connection>& c, std::error_code ec, std::size_t n);

    void StartSendThread();
    void EndSendThread(bool kill);
    void EndSendThreadLocked(bool kill);
    bool HandOverSendThread(const std::shared_ptr<Connection>& c);
    void SendThreadProc();
    SendQueue::DispatchResult SendDispatcher(Message& m, std::string& error);

    std::atomic<bool> markToUnregister_{false};
    ReceiveQueue recvQueue_;
    SendQueue sendQueue_;
    std::atomic<SocketState> state_{SocketState::DISCONNECTED};
    std::atomic<bool> killSendThread_{false};

    mutable std::mutex syncLock_;
    std::shared_ptr<Connection> socket_;           // guarded by syncLock_
    std::atomic<std::uint64_t> currentSerial_{0};  // socket_'s connection serial, read without the lock

    mutable std::mutex lifecycleLock_;
    std::unique_ptr<SendThread> sendThread_;       // guarded by lifecycleLock_
    std::unique_ptr<SendThread> endedSendThread_;  // ended itself; joined by the next holder
    std::atomic<bool> hasSendThread_{false};       // sendThread_ is set
    std::shared_ptr<Connection> sendConnection_;   // send thread only: where the last block went

    // A connection handed over to the send thread to release as it ends (see invariant 6).
    std::mutex closeLock_;
    std::shared_ptr<Connection> closeOnSendEnd_;  // guarded by closeLock_
    bool sendThreadExited_ = true;                // guarded by closeLock_

    // Each counter group on the line of the thread that bumps it: the completion threads count
    // every event they post and the main thread every event it takes, so sharing one line would
    // move it between the two cores once per payload.
    struct Counters {
        alignas(64) std::atomic<std::int32_t> recvMessage{0};  // completion threads
        alignas(64) std::atomic<std::int32_t> recvHandle{0};   // main thread
        std::atomic<std::int32_t> sendMessage{0};
        alignas(64) std::atomic<std::int32_t> sendHandle{0};  // send thread
        std::atomic<std::int32_t> sendSuccess{0}, sendError{0};
    } stat_;

    std::shared_ptr<WireProtocolDecoder> ptoDecoder_;
    OnMessage onMessage_;

    // The receive whose payloads the main thread is handing out, one event each.
    struct Unpacking {
        std::vector<Bytes> payloads;
        std::size_t next = 0;
        std::int32_t socketId = 0;
        std::uint64_t connection = 0;
    } unpacking_;  // main thread only
    BytesReturns returns_;  // main thread only: payloads handed out, going back to their pool
    // Emptied payload lists going back from the main thread to the receive chain, so a receive's
    // list is reused rather than grown anew.
    QM::ConcurrentQueue<std::vector<Bytes>> spareLists_;
};

}  // namespace QM::Net
