#pragma once
// Message: one event on a socket's receive queue, or one block on its send queue.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/auto_reset_event.h"
#include "host/concurrent_queue.h"
#include "net/bytes.h"

namespace QM::Net {

struct Message {
    enum class Type : std::int32_t {
        RECV = 1,
        SEND = 2,
        SEND_DONE = 3,
        RECV_ERROR = 4,
        SEND_ERROR = 5,
        CONNECT_ESTABLISH = 6,
        CONNECT_ERROR = 7,
        CONNECT_CLOSE = 8,
        CONNECT_RESET = 9,
    };

    // The system handle of the connection's socket when the message was made; 0 without a socket.
    std::int32_t socketId = 0;
    Type type = Type{0};
    Bytes data;  // null: no data
    // Which connection made the event (never reused, unlike socketId), so that events of an
    // earlier connection are never taken for the current one's. 0: made without a connection.
    std::uint64_t connection = 0;
    // Receive queue only: the payloads of one receive, in stream order, when there were several.
    // The socket hands them out one "Recv" event each (data stays null); the queue carries one
    // item per receive instead of one per payload.
    std::vector<Bytes> payloads;

    // The byte `c` is accepted and ignored.
    static Message New(std::int32_t id, Type t, Bytes d = {}, std::uint8_t c = 0) {
        (void)c;
        Message m;
        m.socketId = id;
        m.type = t;
        m.data = std::move(d);
        return m;
    }
    std::int32_t Length() const { return static_cast<std::int32_t>(data.size()); }
    static void Release(Message&) {}
    static std::string_view TypeToString(Type t) {
        switch (t) {
            case Type::RECV:
                return "Recv";
            case Type::SEND:
                return "Send";
            case Type::SEND_DONE:
                return "SendDone";
            case Type::RECV_ERROR:
                return "RecvError";
            case Type::SEND_ERROR:
                return "SendError";
            case Type::CONNECT_ESTABLISH:
                return "ConnectEstablish";
            case Type::CONNECT_ERROR:
                return "ConnectError";
            case Type::CONNECT_CLOSE:
                return "ConnectClose";
            case Type::CONNECT_RESET:
                return "ConnectReset";
        }
        return "unkown";  // sic: the text the scripts compare against
    }
};

// Events of one socket: produced by completion threads and the send thread, consumed on the main
// thread.
class ReceiveQueue : public QM::ConcurrentQueue<Message> {};

// Blocks to write: produced by the main thread (and whoever ends the send thread), consumed by
// the socket's send thread, which sleeps on `ev` between bursts.
class SendQueue : public QM::ConcurrentQueue<Message> {
  public:
    enum class DispatchResult : std::int32_t { CONTINUE = 0, FINISH = 1, ERROR = 2 };
    // (message, out error text) -> what to do next. DispatchMessage takes any callable of this shape.
    using DispatchFunc = std::function<DispatchResult(Message&, std::string&)>;

    engine::AutoResetEvent ev;

    void PostMessage(Message m) {
        Enqueue(std::move(m));
        ev.Set();
    }

    // Drops every queued block and resets the event. Drains by dequeuing, which stays safe with
    // producers running at the same time (unlike Clear).
    void Reset() {
        ev.Reset();
        Message m;
        while (TryDequeue(m)) {
        }
    }

    // Sleeps on the event; each time it is set, hands every queued message to `f` until the queue
    // is empty. Ends at FINISH (returned) or ERROR (returned, text in `error`).
    template <class F>
    DispatchResult DispatchMessage(F&& f, std::string& error) {
        for (;;) {
            ev.Wait();
            Message m;
            while (TryDequeue(m)) {
                DispatchResult r = f(m, error);
                m = Message();
                if (r != DispatchResult::CONTINUE) return r;
            }
        }
    }
};

}  // namespace QM::Net
