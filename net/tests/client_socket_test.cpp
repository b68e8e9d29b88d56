#include "net/client_socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/client_socket_manager.h"
#include "testing/log_capture.h"
#include "testing/tcp_test_server.h"

namespace QM::Net {
namespace {

using namespace std::chrono_literals;
using qmtest::TcpTestServer;
using State = ClientSocket::SocketState;

struct Event {
    std::int32_t id;
    std::string type;
    bool hasData;
    std::string data;
};

std::vector<std::string> Types(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.type);
    return out;
}

class ClientSocketTest : public ::testing::Test {
  protected:
    void TearDown() override { ClientSocketManager::Reset(); }

    // Takes events from the "main thread" until `count` have arrived or the deadline passed.
    static std::vector<Event> Pump(ClientSocket& s, std::size_t count,
                                   std::chrono::milliseconds deadline = 5s) {
        std::vector<Event> out;
        auto end = std::chrono::steady_clock::now() + deadline;
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            std::string_view typ;
            Bytes data;
            Message m;
            if (!s.TakeMessage(m)) {
                std::this_thread::sleep_for(1ms);  // waiting on a real peer, not timing anything
                continue;
            }
            out.push_back({m.socketId, std::string(Message::TypeToString(m.type)), !m.data.IsNull(),
                           std::string(m.data.str())});
        }
        return out;
    }

    // Waits until cond holds (real threads at work) or the deadline passes.
    template <class F>
    static bool WaitFor(F cond, std::chrono::milliseconds deadline = 5s) {
        auto end = std::chrono::steady_clock::now() + deadline;
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    static std::string Str(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

    // Queues `blocks` blocks of 1 MiB to a peer that never reads (a server made with a small
    // receive buffer): the first goes out in part and the send thread blocks in its write.
    static bool BlockTheSendThread(ClientSocket& s, int blocks) {
        std::vector<std::uint8_t> block(1 << 20, 0x55);
        for (int i = 0; i < blocks; ++i) s.SendBytes(Bytes::Copy(block));
        return WaitFor([&] { return s.stat().sendHandle >= 1; });
    }

    // A connected socket and the server's end of it, with "ConnectEstablish" taken.
    std::shared_ptr<ClientSocket> ConnectTo(TcpTestServer& server,
                                            std::unique_ptr<qmtest::TcpTestPeer>& peer) {
        auto s = ClientSocket::Create();
        EXPECT_FALSE(s->Connect("127.0.0.1", server.port()).has_value());
        peer = server.Accept();
        EXPECT_NE(peer, nullptr);
        auto ev = Pump(*s, 1);
        EXPECT_EQ(Types(ev), std::vector<std::string>{"ConnectEstablish"});
        return s;
    }
};

TEST_F(ClientSocketTest, HostNameIsRefusedSynchronously) {
    auto s = ClientSocket::Create();
    auto err = s->Connect("localhost", 80);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->msg.find("invalid IP address"), std::string::npos) << err->msg;
    EXPECT_EQ(s->stat().recvMessage, 0);
    Message m;
    EXPECT_FALSE(s->TakeMessage(m));
    EXPECT_EQ(s->State(), State::DISCONNECTED);
}

TEST_F(ClientSocketTest, RefusedPortGivesOnlyConnectError) {
    auto s = ClientSocket::Create();
    ASSERT_FALSE(s->Connect("127.0.0.1", TcpTestServer::RefusingPort()).has_value());
    auto ev = Pump(*s, 1);
    ASSERT_EQ(Types(ev), std::vector<std::string>{"ConnectError"});
    EXPECT_EQ(ev[0].data, "SocketError: Connection refused");
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_FALSE(s->IsConnected());
    EXPECT_FALSE(s->HasSendThread());  // Close (run by taking the event) ended it
    EXPECT_TRUE(Pump(*s, 1, 50ms).empty());
}

TEST_F(ClientSocketTest, EstablishSetsOptionsAndState) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    EXPECT_EQ(s->State(), State::CONNECTED);
    EXPECT_TRUE(s->IsConnected());
    ASSERT_NE(s->SocketHandle(), nullptr);
    EXPECT_TRUE(s->SocketHandle()->NoDelay());
    EXPECT_EQ(s->SocketHandle()->SendTimeout(), 30000ms);
    EXPECT_GT(s->handle(), 0);
}

struct WireCase {
    std::string name;
    std::vector<std::string> writes;  // each one write of the server
    std::vector<std::string> payloads;
};
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

std::string F(const std::string& payload) {
    auto f = TcpTestServer::Frame(payload);
    return std::string(f.begin(), f.end());
}

class ClientSocketFrames : public ClientSocketTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(ClientSocketFrames, OneRecvPerPayloadInOrder) {
    const auto& c = GetParam();
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    for (const auto& w : c.writes) ASSERT_TRUE(peer->Send(w));
    auto ev = Pump(*s, c.payloads.size());
    ASSERT_EQ(ev.size(), c.payloads.size());
    for (std::size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].type, "Recv");
        EXPECT_TRUE(ev[i].hasData) << "an empty payload is an empty array, not none";
        EXPECT_EQ(ev[i].data, c.payloads[i]) << i;
        EXPECT_EQ(ev[i].id, s->handle());
    }
    EXPECT_TRUE(Pump(*s, 1, 20ms).empty());
}

const std::string kLargest(65535, 'q');

INSTANTIATE_TEST_SUITE_P(
    Wire, ClientSocketFrames,
    ::testing::Values(
        WireCase{"Single", {F("hello")}, {"hello"}}, WireCase{"EmptyPayload", {F(""), F("x")}, {"", "x"}},
        WireCase{"SeveralInOneWrite", {F("a") + F("") + F("bc") + F("def")}, {"a", "", "bc", "def"}},
        WireCase{"SplitAcrossWrites", {std::string("\0", 1), std::string("\x03", 1) + "ab", "c"}, {"abc"}},
        WireCase{
            "SplitMidFrameThenMore", {F("one").substr(0, 4), F("one").substr(4) + F("two")}, {"one", "two"}},
        WireCase{"LargestPayload", {F(kLargest), F("after")}, {kLargest, "after"}},
        WireCase{
            "LargestPayloadSplit", {F(kLargest).substr(0, 30000), F(kLargest).substr(30000)}, {kLargest}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ClientSocketTest, ManyFramesWrapTheRing) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    // 40 frames of 60,000 bytes: well over the 1 MiB ring, so frames cross its end.
    std::string all;
    for (int i = 0; i < 40; ++i) all += F(std::string(60000, static_cast<char>('A' + i % 26)));
    std::thread writer([&] { peer->Send(all); });
    auto ev = Pump(*s, 40, 20s);
    writer.join();
    ASSERT_EQ(ev.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(ev[i].data, std::string(60000, static_cast<char>('A' + i % 26))) << i;
}

TEST_F(ClientSocketTest, PeerCloseClosesBeforeTheHandlerRuns) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    peer->Send(F("last"));
    peer->Close();
    std::vector<std::string> seen;
    State stateInHandler = State::CONNECTED;
    bool connectedInHandler = true;
    s->setOnMessage([&](std::int32_t, std::string_view typ, const Bytes& data) {
        seen.emplace_back(typ);
        if (typ == "ConnectClose") {
            stateInHandler = s->State();
            connectedInHandler = s->IsConnected();
            EXPECT_TRUE(data.IsNull());
        }
    });
    ASSERT_TRUE(WaitFor([&] {
        s->DispatchMessage(15);
        return seen.size() >= 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"Recv", "ConnectClose"}));
    EXPECT_EQ(stateInHandler, State::DISCONNECTED);
    EXPECT_FALSE(connectedInHandler);
    EXPECT_FALSE(s->HasSendThread());
}

TEST_F(ClientSocketTest, ResetGivesRecvErrorAndKeepsState) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    peer->Reset();
    auto ev = Pump(*s, 1);
    ASSERT_EQ(Types(ev), std::vector<std::string>{"RecvError"});
    EXPECT_EQ(ev[0].data, "SocketError: Connection reset by peer");
    EXPECT_EQ(s->State(), State::CONNECTED);  // until the scripts call Close
    EXPECT_FALSE(s->IsConnected());
    s->Close();
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_FALSE(s->HasSendThread());
    EXPECT_TRUE(Pump(*s, 1, 20ms).empty());
}

TEST_F(ClientSocketTest, SendsBytesUnchangedAndCounts) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    s->SendBytes(
        Bytes::Copy(std::string_view("\x00\x03"
                                     "abc",
                                     5)));
    s->SendBytes(Bytes::Copy(std::string_view()));  // empty: writes nothing, counts as written
    s->SendBytes(Bytes());                          // none: counts as a failure, goes on
    s->SendBytes(Bytes::Copy(std::string_view("tail")));
    EXPECT_EQ(Str(peer->Read(9)), std::string("\x00\x03"
                                              "abctail",
                                              9));
    ASSERT_TRUE(WaitFor([&] { return s->stat().sendSuccess + s->stat().sendError == 4; }));
    auto st = s->stat();
    EXPECT_EQ(st.sendMessage, 4);
    EXPECT_EQ(st.sendSuccess, 3);
    EXPECT_EQ(st.sendError, 1);
    EXPECT_TRUE(Pump(*s, 1, 20ms).empty());
}

TEST_F(ClientSocketTest, SendBeforeConnectIsDropped) {
    TcpTestServer server;
    auto s = ClientSocket::Create();
    s->SendBytes(Bytes::Copy(std::string_view("early")));
    ASSERT_FALSE(s->Connect("127.0.0.1", server.port()).has_value());
    auto peer = server.Accept();
    ASSERT_EQ(Types(Pump(*s, 1)), std::vector<std::string>{"ConnectEstablish"});
    s->SendBytes(Bytes::Copy(std::string_view("late")));
    EXPECT_EQ(Str(peer->Read(4)), "late");
    s->Close();
    bool closed = false;
    EXPECT_EQ(Str(peer->ReadToEnd(closed)), "");
    EXPECT_TRUE(closed);
}

TEST_F(ClientSocketTest, CloseWritesQueuedBlocksFirst) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        std::string block(1000, static_cast<char>('a' + i % 26));
        expected += block;
        s->SendBytes(Bytes::Copy(block));
    }
    s->Close();
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_FALSE(s->IsConnected());
    EXPECT_FALSE(s->HasSendThread());
    bool closed = false;
    EXPECT_EQ(Str(peer->ReadToEnd(closed)), expected);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Pump(*s, 1, 20ms).empty());  // a local close reports nothing
}

// The peer never reads, so the send thread blocks in a write; Close must still end it (by
// shutting the socket down after its wait) and report nothing.
TEST_F(ClientSocketTest, CloseEndsASendThreadBlockedInAWrite) {
    TcpTestServer server(4096);
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    ASSERT_TRUE(BlockTheSendThread(*s, 64));
    const auto start = std::chrono::steady_clock::now();
    s->Close();
    // The wait is one second; without the shutdown the write would hold on for its 30 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(s->HasSendThread());
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_TRUE(s->SocketHandle()->IsClosed());
    EXPECT_LT(s->stat().sendSuccess, 64);
    EXPECT_TRUE(Pump(*s, 1, 50ms).empty());
}

// A receive failure (here: a frame longer than a 16-byte ring) runs on a completion thread, which
// serves every socket: it hands the send thread, blocked in a write, over instead of waiting for it.
TEST_F(ClientSocketTest, ReceiveFailureDoesNotWaitForTheSendThread) {
    TcpTestServer server(4096);
    auto s = ClientSocket::CreateWithDecoderSize(16);
    ASSERT_FALSE(s->Connect("127.0.0.1", server.port()).has_value());
    auto peer = server.Accept();
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(Types(Pump(*s, 1)), std::vector<std::string>{"ConnectEstablish"});
    ASSERT_TRUE(BlockTheSendThread(*s, 16));
    peer->Send(std::string("\x00\x64", 2) + std::string(98, 'x'));
    ASSERT_TRUE(WaitFor([&] { return s->stat().recvMessage >= 2; }));
    const auto failed = std::chrono::steady_clock::now();
    // Waiting for it would take its full second: the thread is blocked in a write.
    ASSERT_TRUE(WaitFor([&] { return !s->HasSendThread(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - failed, 500ms);
    auto ev = Pump(*s, 1);
    ASSERT_EQ(Types(ev), std::vector<std::string>{"RecvError"});
    EXPECT_EQ(ev[0].data, "DecodeError: decode");
    EXPECT_EQ(s->State(), State::CONNECTED);
    EXPECT_FALSE(s->IsConnected());
    EXPECT_TRUE(WaitFor([&] { return s->SocketHandle()->IsClosed(); })) << "released as the thread ended";
    s->Close();
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_TRUE(Pump(*s, 1, 20ms).empty());
}

// The stopwatch of a dispatch runs from before the first event is taken, so the implicit Close of
// a "ConnectClose" (here waiting its full second for a send thread blocked in a write) is counted.
TEST_F(ClientSocketTest, DispatchCountsTheCloseOfItsFirstEvent) {
    TcpTestServer server(4096);
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    ASSERT_TRUE(BlockTheSendThread(*s, 16));
    ::shutdown(peer->fd(), SHUT_WR);  // the peer ends its side and still reads nothing
    ASSERT_TRUE(WaitFor([&] { return s->stat().recvMessage >= 2; }));
    std::vector<std::string> seen;
    s->setOnMessage([&](std::int32_t, std::string_view typ, const Bytes&) { seen.emplace_back(typ); });
    EXPECT_GE(s->DispatchMessage(15), ClientSocket::kSendThreadEndWait.count());
    EXPECT_EQ(seen, std::vector<std::string>{"ConnectClose"});
    EXPECT_EQ(s->DispatchMessage(15), 0) << "nothing queued: nothing spent";
}

// A socket that leaves the set, held by nobody else, keeps its connection until the connection ends.
TEST_F(ClientSocketTest, LeavingTheSetKeepsTheConnection) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "Reset" : "Unregister");
        TcpTestServer server;
        std::unique_ptr<qmtest::TcpTestPeer> peer;
        auto s = ConnectTo(server, peer);
        std::weak_ptr<ClientSocket> weak = s;
        if (reset) {
            ClientSocketManager::Reset();
        } else {
            ClientSocketManager::Unregister(s);
        }
        s.reset();
        EXPECT_EQ(ClientSocketManager::KeepLeftSockets(), 1u);
        ASSERT_FALSE(weak.expired());
        bool closed = false;
        peer->ReadToEnd(closed, 50ms);
        EXPECT_FALSE(closed) << "the connection is still open";
        EXPECT_TRUE(weak.lock()->HasSendThread());
        peer->Close();
        EXPECT_TRUE(WaitFor([&] { return ClientSocketManager::KeepLeftSockets() == 0; }));
        EXPECT_TRUE(weak.expired()) << "let go once the peer ended the connection";
    }
}

TEST_F(ClientSocketTest, SendBeforeEstablishEndsWithOneConnectError) {
    qmtest::FullBacklogListener pending;
    auto s = ClientSocket::Create();
    ASSERT_FALSE(s->Connect("127.0.0.1", pending.port()).has_value());
    s->SendBytes(Bytes::Copy(std::string_view("too soon")));
    auto ev = Pump(*s, 1);
    ASSERT_EQ(Types(ev), std::vector<std::string>{"ConnectError"});
    EXPECT_EQ(ev[0].data, "send: unconnected");
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_FALSE(s->HasSendThread());
    EXPECT_TRUE(Pump(*s, 1, 50ms).empty());
}

TEST_F(ClientSocketTest, CloseDuringPendingConnectEndsTheAttempt) {
    qmtest::FullBacklogListener pending;
    auto s = ClientSocket::Create();
    ASSERT_FALSE(s->Connect("127.0.0.1", pending.port()).has_value());
    auto sock = s->SocketHandle();
    s->Close();
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_TRUE(sock->IsClosed());
    EXPECT_FALSE(s->HasSendThread());
    // Room in the queue again: an attempt that went on would complete at its next retry (1 s).
    // (The kernel may still finish a handshake it had begun; what matters is this side.)
    pending.Drain();
    pending.AcceptOne(2500ms);
    EXPECT_TRUE(Pump(*s, 1, 100ms).empty());
    EXPECT_EQ(s->State(), State::DISCONNECTED);
}

// A write failure while connected: the send thread reports it, ends itself without waiting on
// itself, and closes the socket; exactly one "ConnectError".
TEST_F(ClientSocketTest, WriteFailureGivesOneConnectError) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    peer->Close();  // the peer is gone: data to it is answered with a reset
    ASSERT_TRUE(WaitFor([&] { return s->stat().recvMessage == 2; }));  // "ConnectClose" queued, not taken
    int sent = 0;
    ASSERT_TRUE(WaitFor([&] {
        if (s->stat().sendError > 0) return true;
        if (s->stat().sendHandle == sent) {
            s->SendBytes(Bytes::Copy(std::string_view("ping")));
            ++sent;
        }
        return false;
    }));
    ASSERT_TRUE(WaitFor([&] { return s->SocketHandle()->IsClosed(); }));
    auto ev = Pump(*s, 3, 200ms);
    ASSERT_EQ(Types(ev), (std::vector<std::string>{"ConnectClose", "ConnectError"}));
    EXPECT_EQ(ev[1].data.rfind("send: ", 0), 0u) << ev[1].data;
    EXPECT_FALSE(s->HasSendThread());
    EXPECT_EQ(s->State(), State::DISCONNECTED);
}

TEST_F(ClientSocketTest, SecondConnectStartsClean) {
    TcpTestServer first, second;
    std::unique_ptr<qmtest::TcpTestPeer> a;
    auto s = ConnectTo(first, a);
    const auto* decoder = s->Decoder();
    s->SendBytes(Bytes::Copy(std::string_view("to first")));
    // An unread event and half a frame of the first connection...
    a->Send(F("stale") + std::string("\x00\x09"
                                     "par",
                                     5));
    ASSERT_TRUE(WaitFor([&] { return s->stat().recvMessage == 2; }));
    ASSERT_FALSE(s->Connect("127.0.0.1", second.port()).has_value());
    bool closed = false;
    EXPECT_EQ(Str(a->ReadToEnd(closed)), "to first");  // queued block written before closing
    EXPECT_TRUE(closed);
    auto b = second.Accept();
    ASSERT_NE(b, nullptr);
    b->Send(F("fresh"));
    // ...never reach the second one: no stale "Recv", and the new bytes decode from scratch.
    qmtest::LogCapture log;
    auto ev = Pump(*s, 2);
    ASSERT_EQ(Types(ev), (std::vector<std::string>{"ConnectEstablish", "Recv"}));
    EXPECT_EQ(ev[1].data, "fresh");
    EXPECT_EQ(ev[1].id, s->handle());
    // The stale event was taken and counted (the counters agree again) and logged.
    EXPECT_EQ(s->stat().recvHandle, s->stat().recvMessage);
    EXPECT_TRUE(log.Contains("[Net] dropped Recv of an earlier connection"));
    EXPECT_EQ(s->Decoder(), decoder) << "one decoder for the object, emptied for each connection";
}

// Several payloads of one read, none taken before the next Connect: every one of them is taken,
// counted and dropped, none is handed out as the new connection's.
TEST_F(ClientSocketTest, SeveralStalePayloadsOfOneReadAreAllDropped) {
    TcpTestServer first, second;
    std::unique_ptr<qmtest::TcpTestPeer> a;
    auto s = ConnectTo(first, a);
    a->Send(F("s0") + F("s1") + F("s2"));
    ASSERT_TRUE(WaitFor([&] { return s->stat().recvMessage == 4; }));
    ASSERT_FALSE(s->Connect("127.0.0.1", second.port()).has_value());
    auto b = second.Accept();
    ASSERT_NE(b, nullptr);
    b->Send(F("fresh") + F("again"));
    auto ev = Pump(*s, 3);
    ASSERT_EQ(Types(ev), (std::vector<std::string>{"ConnectEstablish", "Recv", "Recv"}));
    EXPECT_EQ(ev[1].data, "fresh");
    EXPECT_EQ(ev[2].data, "again");
    EXPECT_TRUE(Pump(*s, 1, 20ms).empty());
    EXPECT_EQ(s->stat().recvHandle, s->stat().recvMessage);
    EXPECT_EQ(s->stat().recvHandle, 7);
}

TEST_F(ClientSocketTest, GetMessageGivesIdTypeAndData) {
    TcpTestServer server;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    auto s = ConnectTo(server, peer);
    peer->Send(F("xyz"));
    ASSERT_TRUE(WaitFor([&] { return s->stat().recvMessage == 2; }));
    std::string_view typ = "junk";
    Bytes data;
    EXPECT_EQ(s->GetMessage(typ, data), s->handle());
    EXPECT_EQ(typ, "Recv");
    EXPECT_EQ(data.str(), "xyz");
    EXPECT_EQ(s->GetMessage(typ, data), 0);
    EXPECT_TRUE(typ.empty());
    EXPECT_TRUE(data.IsNull());
    EXPECT_EQ(s->stat().recvHandle, 2);
}

// Connects, sends and closes while the peer resets: the send thread is ended from the main thread
// and from failing completions at once. Run under the thread sanitizer, races show up here.
TEST_F(ClientSocketTest, LifecycleSurvivesConcurrentFailures) {
    TcpTestServer server;
    auto s = ClientSocket::Create();
    for (int round = 0; round < 20; ++round) {
        ASSERT_FALSE(s->Connect("127.0.0.1", server.port()).has_value());
        auto peer = server.Accept();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(WaitFor([&] { return s->State() == State::CONNECTED; }));
        for (int i = 0; i < 20; ++i) s->SendBytes(Bytes::Copy(std::string(512, 'z')));
        if (round % 2 == 0) peer->Reset();
        Pump(*s, 2, 5ms);
        if (round % 3 == 0) s->Close();
    }
    s->Close();
    EXPECT_EQ(s->State(), State::DISCONNECTED);
    EXPECT_FALSE(s->HasSendThread());
}

TEST(MessageTypes, Texts) {
    using T = Message::Type;
    EXPECT_EQ(Message::TypeToString(T::RECV), "Recv");
    EXPECT_EQ(Message::TypeToString(T::SEND), "Send");
    EXPECT_EQ(Message::TypeToString(T::SEND_DONE), "SendDone");
    EXPECT_EQ(Message::TypeToString(T::RECV_ERROR), "RecvError");
    EXPECT_EQ(Message::TypeToString(T::SEND_ERROR), "SendError");
    EXPECT_EQ(Message::TypeToString(T::CONNECT_ESTABLISH), "ConnectEstablish");
    EXPECT_EQ(Message::TypeToString(T::CONNECT_ERROR), "ConnectError");
    EXPECT_EQ(Message::TypeToString(T::CONNECT_CLOSE), "ConnectClose");
    EXPECT_EQ(Message::TypeToString(T::CONNECT_RESET), "ConnectReset");
    EXPECT_EQ(Message::TypeToString(T{42}), "unkown");
    auto m = Message::New(7, T::RECV, Bytes::Copy(std::string_view("abcd")), 9);
    EXPECT_EQ(m.Length(), 4);
    EXPECT_EQ(Message::New(7, T::SEND_DONE).Length(), 0);
}

}  // namespace
}  // namespace QM::Net
