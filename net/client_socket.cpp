#include "net/client_socket.h"

#include <chrono>
#include <thread>
#include <utility>

#include "engine/log/log.h"
#include "net/client_socket_manager.h"
#include "net/dispatch_clock.h"

namespace QM::Net {

using Type = Message::Type;
using Result = SendQueue::DispatchResult;

// One connection: the platform socket and the decoder its receive chain fills. Completion
// handlers hold this, not the ClientSocket, so they may safely outlive it.
struct ClientSocket::Connection {
    std::shared_ptr<engine::TcpSocket> sock;
    std::shared_ptr<WireProtocolDecoder> decoder;
    std::weak_ptr<ClientSocket> owner;
    std::atomic<bool> closeRequested{false};
    // From the start of a receive until its handler is done with the decoder.
    std::atomic<bool> receiving{false};
};

struct ClientSocket::SendThread {
    std::thread thread;
    std::future<void> ended;
};

namespace {

// The ClientSocket whose send thread is running on this thread, if any.
thread_local const void* tlsSendThreadOwner = nullptr;

std::string Describe(std::string_view kind, std::string_view message) {
    std::string s(kind);
    s += ": ";
    s += message;
    return s;
}

}  // namespace

std::shared_ptr<ClientSocket> ClientSocket::Create() {
    return CreateWithDecoderSize(PTO_DECODER_BUFF_SIZE);
}

std::shared_ptr<ClientSocket> ClientSocket::CreateWithDecoderSize(std::int32_t decoderBufferSize) {
    std::shared_ptr<ClientSocket> s(new ClientSocket(decoderBufferSize));
    ClientSocketManager::Register(s);
    return s;
}

ClientSocket::ClientSocket(std::int32_t decoderBufferSize)
    : ptoDecoder_(std::make_shared<WireProtocolDecoder>(decoderBufferSize)) {}

ClientSocket::~ClientSocket() {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(syncLock_);
        c = socket_;
        if (c) c->closeRequested.store(true);
    }
    {
        std::lock_guard lock(lifecycleLock_);
        EndSendThreadLocked(true);
    }
    if (c) c->sock->Close();
}

std::shared_ptr<ClientSocket::Connection> ClientSocket::Current() const {
    std::lock_guard lock(syncLock_);
    return socket_;
}

std::uint64_t ClientSocket::CurrentSerial() const {
    return currentSerial_.load(std::memory_order_acquire);
}

bool ClientSocket::Live(const std::shared_ptr<Connection>& c) const {
    return c == Current() && !c->closeRequested.load() && !c->sock->IsClosed();
}

bool ClientSocket::IsConnected() const {
    auto c = Current();
    return c && c->sock->IsConnected() && !c->closeRequested.load();
}

bool ClientSocket::HasLiveConnection() const {
    auto c = Current();
    if (!c || c->closeRequested.load() || c->sock->IsClosed()) return false;
    return c->sock->IsConnected() || state_.load() != SocketState::CONNECTED;
}

std::shared_ptr<engine::TcpSocket> ClientSocket::SocketHandle() const {
    auto c = Current();
    return c ? c->sock : nullptr;
}

void ClientSocket::SetSocketHandle(std::shared_ptr<engine::TcpSocket> socket) {
    std::shared_ptr<Connection> c;
    if (socket) {
        c = std::make_shared<Connection>();
        c->sock = std::move(socket);
        c->decoder = ptoDecoder_;
        c->owner = weak_from_this();
    }
    std::lock_guard lock(syncLock_);
    currentSerial_.store(c ? c->sock->Serial() : 0, std::memory_order_release);
    socket_ = std::move(c);
}

std::int32_t ClientSocket::handle() const {
    auto c = Current();
    return c ? c->sock->Handle() : 0;
}

ClientSocket::Stat ClientSocket::stat() const {
    return Stat{stat_.recvMessage.load(), stat_.recvHandle.load(),  stat_.sendMessage.load(),
                stat_.sendHandle.load(),  stat_.sendSuccess.load(), stat_.sendError.load()};
}

void ClientSocket::setStat(const Stat& s) {
    stat_.recvMessage = s.recvMessage;
    stat_.recvHandle = s.recvHandle;
    stat_.sendMessage = s.sendMessage;
    stat_.sendHandle = s.sendHandle;
    stat_.sendSuccess = s.sendSuccess;
    stat_.sendError = s.sendError;
}

bool ClientSocket::HasSendThread() const {
    // Not under lifecycleLock_: a completion thread's try-lock must only ever meet a holder that
    // is ending the send thread itself.
    return hasSendThread_.load();
}

// ---- connecting -------------------------------------------------------------------------------

std::optional<ClientSocket::Error> ClientSocket::Connect(std::string_view addr, int port) {
    const auto previous = Current();
    Close();
    asio::ip::address_v4 ip;
    std::string error;
    if (!engine::ParseIPv4(addr, ip, error)) return Error{error};
    if (port < 0 || port > 65535)
        return Error{"Specified argument was out of the range of valid values: port"};
    std::error_code ec;
    auto sock = engine::TcpSocket::Create(ec, kSendTimeout);
    if (!sock) return Error{Describe("SocketError", ec.message())};

    auto c = std::make_shared<Connection>();
    c->sock = std::move(sock);
    // Every connection starts with an empty decoder: bytes of a frame the previous connection left
    // incomplete must not be read as the start of this one's data. The ring is reused once the
    // previous connection's receive (ended by the Close above) has let go of it; only if it does
    // not within the wait is a new ring made, since that receive may still write into the old one.
    if (previous && previous->decoder == ptoDecoder_) {
        const auto until = std::chrono::steady_clock::now() + kDecoderQuietWait;
        while (previous->receiving.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (previous->receiving.load())
            ptoDecoder_ = std::make_shared<WireProtocolDecoder>(ptoDecoder_->bufferSize());
    }
    ptoDecoder_->Reset();
    c->decoder = ptoDecoder_;
    c->owner = weak_from_this();
    {
        std::lock_guard lock(syncLock_);
        currentSerial_.store(c->sock->Serial(), std::memory_order_release);
        socket_ = c;
    }
    StartSendThread();  // drops blocks queued before this point
    std::weak_ptr<ClientSocket> weak = weak_from_this();
    c->sock->AsyncConnect(asio::ip::tcp::endpoint(ip, static_cast<unsigned short>(port)),
                          [c, weak](std::error_code e) {
                              if (auto self = weak.lock()) self->ConnectCallback(c, e);
                          });
    return std::nullopt;
}

void ClientSocket::ConnectCallback(const std::shared_ptr<Connection>& c, std::error_code ec) {
    if (c != Current()) return;
    if (ec) {
        // A connect ended by Close reports nothing: the scripts asked for it.
        if (c->closeRequested.load() || ec == asio::error::operation_aborted) return;
        ExceptionInThread(c, Type::CONNECT_ERROR, Describe("SocketError", ec.message()));
        return;
    }
    {
        std::lock_guard lock(syncLock_);
        if (socket_ != c || c->closeRequested.load()) return;
        state_.store(SocketState::CONNECTED);
    }
    PostEvent(c, Type::CONNECT_ESTABLISH);
    Receive(c);
}

// ---- receiving --------------------------------------------------------------------------------

void ClientSocket::Receive(const std::shared_ptr<Connection>& c) {
    // Marked before the liveness check, which reads the close mark Connect sets before it looks
    // at this flag: one of the two always sees the other.
    c->receiving.store(true);
    auto self = c->owner.lock();
    if (!self || !self->Live(c) || !c->sock->IsConnected()) {
        c->receiving.store(false);
        return;
    }
    std::array<WireProtocolDecoder::Segment, 2> segs;
    int n = c->decoder->GetFreeSpace(segs);
    if (n == 0) {
        c->receiving.store(false);
        // Cannot happen: complete frames are taken out before asking, and one frame is far
        // smaller than the ring. Reported rather than spinning on an empty receive.
        self->ExceptionInThread(c, Type::RECV_ERROR, Describe("DecodeError", "decode"));
        return;
    }
    std::array<asio::mutable_buffer, 2> bufs{
        asio::buffer(segs[0].begin(), static_cast<std::size_t>(segs[0].count)),
        n > 1 ? asio::buffer(segs[1].begin(), static_cast<std::size_t>(segs[1].count))
              : asio::mutable_buffer()};
    c->sock->AsyncReceive(bufs, static_cast<std::size_t>(n), [c](std::error_code ec, std::size_t bytes) {
        auto owner = c->owner.lock();
        if (owner) {
            owner->ReceiveCallback(c, ec, bytes);
        } else {
            c->receiving.store(false);
        }
    });
}

void ClientSocket::ReceiveCallback(const std::shared_ptr<Connection>& c, std::error_code ec, std::size_t n) {
    // The decoder is free once this handler returns, unless it starts the next receive.
    struct Done {
        Connection& c;
        bool rearmed = false;
        ~Done() {
            if (!rearmed) c.receiving.store(false);
        }
    } done{*c};
    // A receive pending at a local Close (or of a replaced connection) ends here, silently.
    if (!Live(c)) return;
    if (ec) {
        ExceptionInThread(c, Type::RECV_ERROR, Describe("SocketError", ec.message()));
        return;
    }
    if (n == 0) {
        PostEvent(c, Type::CONNECT_CLOSE);
        return;
    }
    // The payloads of this receive travel as one queue item; the list comes back emptied.
    std::vector<Bytes> payloads;
    spareLists_.TryDequeue(payloads);
    try {
        for (Bytes p = c->decoder->Decode(static_cast<std::int32_t>(n)); p; p = c->decoder->Decode(0)) {
            payloads.push_back(std::move(p));
            // A long read goes out in slices, so the main thread starts on the first payloads
            // while the rest are still being cut.
            if (payloads.size() == kPayloadsPerPost) {
                PostPayloads(c, payloads);
                payloads = {};
                spareLists_.TryDequeue(payloads);
            }
        }
    } catch (const DecodeError& e) {
        PostPayloads(c, payloads);  // those complete before the fault still arrive, first
        ExceptionInThread(c, Type::RECV_ERROR, Describe("DecodeError", e.what()));
        return;
    }
    PostPayloads(c, payloads);
    done.rearmed = true;
    Receive(c);
}

// ---- events -----------------------------------------------------------------------------------

void ClientSocket::PostEvent(const std::shared_ptr<Connection>& c, Type type, Bytes data) {
    stat_.recvMessage.fetch_add(1);
    Message m = Message::New(c ? c->sock->Handle() : handle(), type, std::move(data));
    m.connection = c ? c->sock->Serial() : 0;
    recvQueue_.Enqueue(std::move(m));
}

void ClientSocket::PostPayloads(const std::shared_ptr<Connection>& c, std::vector<Bytes>& payloads) {
    if (payloads.empty()) {
        if (payloads.capacity() != 0) spareLists_.Enqueue(std::move(payloads));
        return;
    }
    if (payloads.size() == 1) {
        PostEvent(c, Type::RECV, std::move(payloads.front()));
        payloads.clear();
        spareLists_.Enqueue(std::move(payloads));
        return;
    }
    stat_.recvMessage.fetch_add(static_cast<std::int32_t>(payloads.size()));
    Message m = Message::New(c->sock->Handle(), Type::RECV);
    m.connection = c->sock->Serial();
    m.payloads = std::move(payloads);
    recvQueue_.Enqueue(std::move(m));
}

void ClientSocket::ExceptionInThread(const std::shared_ptr<Connection>& c, Type type,
                                     std::string_view failure) {
    // Failures of a connection that is no longer the current one are nobody's business.
    if (c != Current()) return;
    PostEvent(c, type, Bytes::Copy(failure));
    if (!c || !c->sock->IsConnected()) return;
    if (tlsSendThreadOwner == this) {
        // The send thread itself: it ends without waiting on itself, then lets the socket go.
        EndSendThread(true);
        c->sock->Close();
        return;
    }
    // A completion thread, shared by every socket: it must not wait up to a second for the send
    // thread. The connection stops counting as connected, a write blocked on it ends at once, and
    // the send thread releases the socket as it ends (at once when there is none).
    // Kill first: the write that the shutdown ends must not be reported as a failure of its own.
    killSendThread_.store(true);
    c->closeRequested.store(true);
    c->sock->Shutdown();
    if (!HandOverSendThread(c)) c->sock->Close();
}

bool ClientSocket::HandOverSendThread(const std::shared_ptr<Connection>& c) {
    std::unique_lock lock(lifecycleLock_, std::try_to_lock);
    // Held: the main thread is ending the send thread right now and closes the socket after it.
    if (!lock.owns_lock()) return true;
    if (!sendThread_) return false;
    killSendThread_.store(true);
    bool exited;
    {
        std::lock_guard guard(closeLock_);
        exited = sendThreadExited_;
        if (!exited) closeOnSendEnd_ = c;
    }
    if (!exited) sendQueue_.PostMessage(Message::New(c->sock->Handle(), Type::SEND_DONE));
    // Only a thread that ended itself can be waiting here, and it has been joined by whoever
    // started this one; the main thread joins this one on its next Close, Connect or destruction.
    endedSendThread_ = std::move(sendThread_);
    hasSendThread_.store(false);
    return !exited;  // an exited thread no longer writes: the caller releases the socket
}

bool ClientSocket::AcceptMessage(Message& m) {
    // Only the main thread counts here: a plain add, no atomic step.
    stat_.recvHandle.store(stat_.recvHandle.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (m.connection != CurrentSerial()) {
        // Left over from an earlier connection: taken and counted, so the counters still agree,
        // but never handed to the scripts as the current connection's.
        engine::Log::Infof("[Net] dropped {} of an earlier connection (socket {})",
                           Message::TypeToString(m.type), m.socketId);
        return false;
    }
    if (m.type == Type::CONNECT_ERROR || m.type == Type::CONNECT_CLOSE || m.type == Type::CONNECT_RESET) {
        try {
            Close();
        } catch (const std::exception& e) {
            engine::Log::Errorf("GetMessage Close error: {}", e.what());
        }
    }
    return true;
}

bool ClientSocket::NextQueued(Message& m) {
    for (;;) {
        Unpacking& u = unpacking_;
        if (u.next < u.payloads.size()) {
            // Field by field: m's payload list is already empty, and a whole new Message would
            // build and drop one per payload.
            m.socketId = u.socketId;
            m.type = Type::RECV;
            m.data = std::move(u.payloads[u.next++]);
            m.connection = u.connection;
            if (u.next == u.payloads.size()) {
                u.payloads.clear();  // keeps its room for the receive chain
                spareLists_.Enqueue(std::move(u.payloads));
                u.payloads = {};
                u.next = 0;
            }
            return true;
        }
        if (!recvQueue_.TryDequeue(m)) return false;
        if (m.payloads.empty()) return true;
        u.payloads = std::move(m.payloads);
        m.payloads.clear();
        u.next = 0;
        u.socketId = m.socketId;
        u.connection = m.connection;
    }
}

bool ClientSocket::TakeMessage(Message& out) {
    while (NextQueued(out)) {
        if (AcceptMessage(out)) return true;
    }
    return false;
}

std::int32_t ClientSocket::GetMessage(std::string_view& typ, Bytes& data) {
    typ = {};
    data = Bytes();
    Message m;
    if (!TakeMessage(m)) return 0;
    typ = Message::TypeToString(m.type);
    data = std::move(m.data);
    return m.socketId;
}

std::int64_t ClientSocket::DispatchMessage(std::int64_t maxTicks) {
    // An idle socket costs no clock read. The empty test is the dequeue itself, which reads only
    // the consumer's side of the queue, not the line the completion threads are writing.
    Message m;
    if (!NextQueued(m)) return 0;
    // Started before the first event is accepted: its implicit Close (up to a second for the send
    // thread) is part of what this socket spends.
    DispatchStopwatch watch;
    if (!AcceptMessage(m) && !TakeMessage(m)) return watch.ElapsedMilliseconds();
    std::int64_t used = 0;
    do {
        if (onMessage_) {
            // One failing handler must not hold up this socket's other events or other sockets.
            try {
                onMessage_(m.socketId, Message::TypeToString(m.type), m.data);
            } catch (const std::exception& e) {
                engine::Log::Errorf("[Net] onMessage failed: {}", e.what());
            }
        }
        returns_.Drop(m.data);  // the payload goes back to its pool now, not at the next event
        used = watch.ElapsedMilliseconds();
        if (used >= maxTicks) break;
    } while (TakeMessage(m));
    returns_.Flush();
    return used;
}

// ---- sending ----------------------------------------------------------------------------------

void ClientSocket::SendBytes(Bytes data) {
    stat_.sendMessage.fetch_add(1);
    sendQueue_.PostMessage(Message::New(handle(), Type::SEND, std::move(data)));
}

void ClientSocket::Close() {
    std::shared_ptr<Connection> c;
    bool wasConnected = false;
    {
        std::lock_guard lock(syncLock_);
        c = socket_;
        if (!c) return;
        state_.store(SocketState::DISCONNECTED);
        c->closeRequested.store(true);  // a pending connect can no longer turn CONNECTED
        wasConnected = c->sock->IsConnected();
    }
    // Connected: the queued blocks go first (kill = false). Otherwise nothing can be written, so
    // the send thread is simply ended.
    EndSendThread(!wasConnected);
    c->sock->Close();
}

void ClientSocket::StartSendThread() {
    std::lock_guard lock(lifecycleLock_);
    EndSendThreadLocked(false);
    sendQueue_.Reset();
    killSendThread_.store(false);
    {
        std::lock_guard guard(closeLock_);
        sendThreadExited_ = false;
        closeOnSendEnd_.reset();
    }
    auto t = std::make_unique<SendThread>();
    std::promise<void> ended;
    t->ended = ended.get_future();
    t->thread = std::thread([this, ended = std::move(ended)]() mutable {
        SendThreadProc();
        ended.set_value();
    });
    sendThread_ = std::move(t);
    hasSendThread_.store(true);
}

void ClientSocket::EndSendThread(bool kill) {
    if (tlsSendThreadOwner == this) {
        // On the send thread itself: it cannot wait for itself. When another thread holds the
        // lock it is ending this thread right now and cleans up; otherwise hand the thread over
        // to be joined by the next holder.
        std::unique_lock lock(lifecycleLock_, std::try_to_lock);
        if (!lock.owns_lock() || !sendThread_) return;
        if (kill) killSendThread_.store(true);
        endedSendThread_ = std::move(sendThread_);
        hasSendThread_.store(false);
        sendQueue_.Reset();
        return;
    }
    std::lock_guard lock(lifecycleLock_);
    EndSendThreadLocked(kill);
}

void ClientSocket::EndSendThreadLocked(bool kill) {
    if (endedSendThread_) {
        endedSendThread_->thread.join();
        endedSendThread_.reset();
    }
    if (!sendThread_) return;
    if (kill) killSendThread_.store(true);
    sendQueue_.PostMessage(Message::New(handle(), Type::SEND_DONE));
    if (sendThread_->ended.wait_for(kSendThreadEndWait) != std::future_status::ready) {
        // Blocked in a write (up to the 30 s time-out): shutting the socket down ends the write at
        // once, and killSendThread keeps the thread from reporting that as a failure.
        killSendThread_.store(true);
        if (auto c = Current()) c->sock->Shutdown();
    }
    sendThread_->thread.join();
    sendThread_.reset();
    hasSendThread_.store(false);
    sendQueue_.Reset();
}

void ClientSocket::SendThreadProc() {
    tlsSendThreadOwner = this;
    std::string error;
    Result r = sendQueue_.DispatchMessage([this](Message& m, std::string& e) { return SendDispatcher(m, e); },
                                          error);
    if (r == Result::ERROR) {
        auto c = sendConnection_ ? sendConnection_ : Current();
        ExceptionInThread(c, Type::CONNECT_ERROR, error);
    }
    sendConnection_.reset();
    std::shared_ptr<Connection> release;
    {
        std::lock_guard guard(closeLock_);
        sendThreadExited_ = true;
        release = std::move(closeOnSendEnd_);
    }
    if (release) release->sock->Close();  // this thread no longer writes to it
    tlsSendThreadOwner = nullptr;
}

SendQueue::DispatchResult ClientSocket::SendDispatcher(Message& m, std::string& error) {
    stat_.sendHandle.fetch_add(1);
    if (killSendThread_.load()) return Result::FINISH;
    if (m.type == Type::SEND_DONE) return Result::FINISH;
    auto c = Current();
    sendConnection_ = c;
    if (!c) {
        error = "send: invalid socket";
        return Result::ERROR;
    }
    // The connection's own state, not State: Close sets DISCONNECTED before it lets the queued
    // blocks go, and they must still be written.
    if (!c->sock->IsConnected()) {
        error = "send: unconnected";
        return Result::ERROR;
    }
    if (m.data.IsNull()) {
        stat_.sendError.fetch_add(1);
        return Result::CONTINUE;
    }
    std::error_code ec = c->sock->SendAll(m.data.span());
    if (!ec) {
        stat_.sendSuccess.fetch_add(1);
        return Result::CONTINUE;
    }
    stat_.sendError.fetch_add(1);
    if (killSendThread_.load()) return Result::FINISH;  // the write was ended on purpose
    error = "send: " + ec.message();
    return Result::ERROR;
}

}  // namespace QM::Net
