/*
 * Loads real connections to a local test server with queued events, runs the dispatcher over them
 * and compares what the message handlers recorded. Load waits until the expected events are queued
 * but takes none, so a test decides when delivery starts, by calling Pass directly or by stepping
 * frames. Handlers use up the pass budget with Advance instead of sleeping. The socket set and the
 * budget are reached through static calls, so the sockets of one test share both.
 */
#include "net/network_dispatcher.h"

#include <gtest/gtest.h>

#include <set>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "net/client_socket.h"
#include "net/client_socket_manager.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/sweep_list.h"
#include "testing/tcp_test_server.h"

namespace QM {
namespace {

using namespace std::chrono_literals;
using Net::Bytes;
using Net::ClientSocket;
using Net::ClientSocketManager;
using qmtest::TcpTestServer;

// Polls about once a millisecond and returns false on timeout instead of failing, so callers wrap
// it in EXPECT_TRUE or ASSERT_TRUE. The condition is tested before the clock, so one that already
// holds succeeds even with a zero deadline.
template <class F>
bool WaitFor(F cond, std::chrono::milliseconds deadline = 5s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A real connection whose receive queue holds "ConnectEstablish" and `frames` "Recv" events,
// none of them taken yet.
struct Loaded {
    std::shared_ptr<ClientSocket> socket;
    std::unique_ptr<qmtest::TcpTestPeer> peer;
    std::vector<std::string> seen;
};

class NetworkDispatcherTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        dispatcher_ = engine::GameObject::Create("Network")->AddComponent<NetworkDispatcher>();
    }

    // Events gather in the socket's queue until a pass takes them, so the handler can be set after
    // they have arrived. With zero frames nothing is sent and the queue holds one event.
    std::unique_ptr<Loaded> Load(int frames, std::string prefix) {
        auto l = std::make_unique<Loaded>();
        l->socket = ClientSocket::Create();
        EXPECT_FALSE(l->socket->Connect("127.0.0.1", server_.port()).has_value());
        l->peer = server_.Accept();
        std::string bytes;
        for (int i = 0; i < frames; ++i) {
            auto f = TcpTestServer::Frame(prefix + std::to_string(i));
            bytes.append(f.begin(), f.end());
        }
        if (!bytes.empty()) l->peer->Send(bytes);
        // The connection itself counts as one message, so three frames wait for 4. Without this
        // wait a pass could run before the frames arrive, and the results would vary from run to
        // run.
        EXPECT_TRUE(WaitFor([&] { return l->socket->stat().recvMessage == frames + 1; }));
        // The handler keeps the address of the heap object, which stays the same when the
        // unique_ptr is returned; a reference to the local l would dangle.
        Loaded* raw = l.get();
        l->socket->setOnMessage([raw](std::int32_t, std::string_view typ, const Bytes& data) {
            raw->seen.push_back(std::string(typ) + (data ? ":" + std::string(data.str()) : ""));
        });
        return l;
    }

    TcpTestServer server_;
    // Not owned: it belongs to the game object made in SetUp. A test that destroys that object
    // must null this.
    NetworkDispatcher* dispatcher_ = nullptr;
};

TEST_F(NetworkDispatcherTest, NoSocketsNothingHappens) {
    ASSERT_TRUE(ClientSocketManager::GetAllClientSocketSet().empty());
    dispatcher_->Pass();
    StepFrames(2);
    EXPECT_TRUE(ClientSocketManager::GetAllClientSocketSet().empty());
}

TEST_F(NetworkDispatcherTest, EmptySocketCostsNothing) {
    auto idle = ClientSocket::Create();
    auto busy = Load(3, "m");
    dispatcher_->Pass();
    EXPECT_EQ(busy->seen, (std::vector<std::string>{"ConnectEstablish", "Recv:m0", "Recv:m1", "Recv:m2"}));
}

TEST_F(NetworkDispatcherTest, RunsOncePerPhysicsStep) {
    auto a = Load(5, "p");
    // A handler taking 15 ms spends the whole budget: one event per physics step.
    a->socket->setOnMessage([&](std::int32_t, std::string_view typ, const Bytes&) {
        a->seen.emplace_back(typ);
        Advance(0.015);
    });
    // With a 0.02 s step, a 0.02 s frame holds one physics step and serves one event; the 0.04 s
    // frame holds two and brings the total to 1 + 2 = 3 of the 6 queued.
    engine::Time::SetFixedDeltaTime(0.02f);
    StepFrames(1, 0.02);
    EXPECT_EQ(a->seen.size(), 1u);
    StepFrames(1, 0.04);  // two physics steps in this frame
    EXPECT_EQ(a->seen.size(), 3u);
}

class NetworkDispatcherBudget : public NetworkDispatcherTest,
                                public ::testing::WithParamInterface<std::int64_t> {};

// A budget that is spent from the start still lets one event through, so the queue keeps moving.
// The next pass begins at the first socket again: a reaches 2 of its 3 events while b waits.
TEST_P(NetworkDispatcherBudget, ZeroOrNegativeServesOneEventOfTheFirstSocket) {
    ClientSocketManager::SetMaxTicksOnUpdate(GetParam());
    auto a = Load(2, "a");
    auto b = Load(2, "b");
    dispatcher_->Pass();
    EXPECT_EQ(a->seen, std::vector<std::string>{"ConnectEstablish"});
    EXPECT_TRUE(b->seen.empty());
    dispatcher_->Pass();
    EXPECT_EQ(a->seen.size(), 2u);
    EXPECT_TRUE(b->seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Budgets, NetworkDispatcherBudget, ::testing::Values(0, -5));

TEST_F(NetworkDispatcherTest, SlowHandlerEndsThePass) {
    // One event for a, so its handler overruns once and the pass stops before b. In the second
    // pass a has nothing left and b's handler advances no time, so all three of its events fit.
    auto a = Load(0, "");
    auto b = Load(2, "b");
    a->socket->setOnMessage([&](std::int32_t, std::string_view typ, const Bytes&) {
        a->seen.emplace_back(typ);
        Advance(0.020);  // 20 ms of a 15 ms budget
    });
    dispatcher_->Pass();
    EXPECT_EQ(a->seen, std::vector<std::string>{"ConnectEstablish"});
    EXPECT_TRUE(b->seen.empty());
    dispatcher_->Pass();
    EXPECT_EQ(b->seen, (std::vector<std::string>{"ConnectEstablish", "Recv:b0", "Recv:b1"}));
}

// Payloads that arrived together are still delivered one event each under the budget: a pass that
// runs out in the middle of them leaves the rest, in order, to the next.
TEST_F(NetworkDispatcherTest, BudgetEndsAPassBetweenPayloadsOfOneRead) {
    auto a = Load(4, "a");
    a->socket->setOnMessage([&](std::int32_t, std::string_view typ, const Bytes& data) {
        a->seen.push_back(std::string(typ) + (data ? ":" + std::string(data.str()) : ""));
        // Time passes in this event alone, so the first pass ends right after a1, with a2 and a3
        // still queued.
        if (data.str() == "a1") Advance(0.020);
    });
    dispatcher_->Pass();
    EXPECT_EQ(a->seen, (std::vector<std::string>{"ConnectEstablish", "Recv:a0", "Recv:a1"}));
    dispatcher_->Pass();
    EXPECT_EQ(a->seen,
              (std::vector<std::string>{"ConnectEstablish", "Recv:a0", "Recv:a1", "Recv:a2", "Recv:a3"}));
    EXPECT_EQ(a->socket->stat().recvHandle, 5);
}

TEST_F(NetworkDispatcherTest, SocketRegisteredDuringAPassIsServedFromTheNext) {
    auto a = Load(0, "");
    auto late = Load(1, "l");
    // Load leaves the socket in the set, so it is taken out here; its two queued events stay with
    // it and arrive once it is registered again.
    ClientSocketManager::Unregister(late->socket);
    a->socket->setOnMessage([&](std::int32_t, std::string_view typ, const Bytes&) {
        a->seen.emplace_back(typ);
        ClientSocketManager::Register(late->socket);
    });
    dispatcher_->Pass();
    EXPECT_EQ(a->seen.size(), 1u);
    EXPECT_TRUE(late->seen.empty());
    dispatcher_->Pass();
    EXPECT_EQ(late->seen, (std::vector<std::string>{"ConnectEstablish", "Recv:l0"}));
}

TEST_F(NetworkDispatcherTest, DisposedSocketIsServedOnceThenDropped) {
    auto a = Load(1, "d");
    auto kept = Load(1, "k");
    // Dispose marks the socket for removal but leaves its queue and connection alone; the pass
    // delivers what is queued and then drops it from the set.
    a->socket->Dispose();
    kept->socket->Dispose();
    ClientSocketManager::Register(kept->socket);  // clears the mark
    dispatcher_->Pass();
    EXPECT_EQ(a->seen, (std::vector<std::string>{"ConnectEstablish", "Recv:d0"}));
    const auto& set = ClientSocketManager::GetAllClientSocketSet();
    EXPECT_EQ(std::count(set.begin(), set.end(), a->socket), 0);
    EXPECT_EQ(std::count(set.begin(), set.end(), kept->socket), 1);
    EXPECT_TRUE(a->socket->IsConnected());  // leaving the set does not close the connection
}

// A message handler may destroy the dispatcher, drop the last hold on its own socket, or run a
// pass from inside the pass: the running pass reads nothing freed, and what it has not served
// yet waits for the next one.
TEST_F(NetworkDispatcherTest, HandlerThatDestroysOrReentersTheDispatcher) {
    enum class Does { DestroysDispatcher, DropsItsSocketAndDestroys, PassesAgain };
    struct Case {
        const char* name;
        Does does;
    };
    for (const Case c : {Case{"destroys the dispatcher", Does::DestroysDispatcher},
                         Case{"drops its socket and destroys the dispatcher", Does::DropsItsSocketAndDestroys},
                         Case{"passes again", Does::PassesAgain}}) {
        SCOPED_TRACE(c.name);
        if (dispatcher_ == nullptr)
            dispatcher_ = engine::GameObject::Create("Network")->AddComponent<NetworkDispatcher>();
        auto a = Load(2, "a");
        ClientSocketManager::Register(a->socket);
        std::vector<std::string> seen;
        int calls = 0;
        Loaded* raw = a.get();
        a->socket->setOnMessage([&, raw](std::int32_t, std::string_view typ, const Bytes&) {
            seen.emplace_back(typ);
            // The first event alone triggers the action; later ones are just recorded, so the
            // nested pass is asked for once.
            if (++calls != 1) return;
            if (c.does == Does::PassesAgain) {
                dispatcher_->Pass();
                return;
            }
            if (c.does == Does::DropsItsSocketAndDestroys) {
                // Both holds the test knows of go here, the set's and the one in Loaded, while the
                // handler of this very socket is still running.
                ClientSocketManager::Unregister(raw->socket);
                raw->socket.reset();
            }
            engine::Object::DestroyImmediate(dispatcher_->gameObject());
            dispatcher_ = nullptr;
        });
        auto* d = dispatcher_;
        d->Pass();
        if (c.does == Does::PassesAgain) {
            // The inner pass served nothing; the outer one served every event once.
            EXPECT_EQ(seen, (std::vector<std::string>{"ConnectEstablish", "Recv", "Recv"}));
        } else {
            EXPECT_EQ(dispatcher_, nullptr);
        }
        // Events may still be queued, and the handler refers to locals of this round. Left in the
        // set, the socket could be served by the next case's pass through those dead references.
        if (a->socket) ClientSocketManager::Unregister(a->socket);
    }
}

TEST_F(NetworkDispatcherTest, ConnectCloseClosesEvenWithoutAHandler) {
    auto a = Load(0, "");
    a->socket->setOnMessage(nullptr);
    a->peer->Close();
    // The close arrives asynchronously as a second message after the connection event, and the
    // pass must not start before it.
    ASSERT_TRUE(WaitFor([&] { return a->socket->stat().recvMessage == 2; }));
    dispatcher_->Pass();
    EXPECT_EQ(a->socket->State(), ClientSocket::SocketState::DISCONNECTED);
    EXPECT_FALSE(a->socket->IsConnected());
    EXPECT_EQ(a->socket->stat().recvHandle, 2);
}

TEST_F(NetworkDispatcherTest, FailingHandlerDoesNotStallOthers) {
    qmtest::LogCapture log;
    auto bad = Load(2, "x");
    auto good = Load(2, "y");
    bad->socket->setOnMessage(
        [](std::int32_t, std::string_view, const Bytes&) { throw std::runtime_error("boom"); });
    dispatcher_->Pass();
    EXPECT_EQ(good->seen, (std::vector<std::string>{"ConnectEstablish", "Recv:y0", "Recv:y1"}));
    // All three events count as handled although the handler threw on each: a failed one is not
    // retried and does not hold back the rest of its queue.
    EXPECT_EQ(bad->socket->stat().recvHandle, 3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[Net] onMessage failed: boom"));
}

// An event whose socket id is 0 (made while the object had no socket) is still an event for the
// dispatcher, though GetMessage's 0 reads as "none".
TEST_F(NetworkDispatcherTest, EventWithSocketIdZeroIsDelivered) {
    auto a = Load(0, "");
    dispatcher_->Pass();
    a->seen.clear();
    a->socket->SetSocketHandle(nullptr);
    // Without a socket handle the send fails, and the failure comes back as a queued ConnectError
    // event rather than an exception.
    a->socket->SendBytes(Bytes::Copy(std::string_view("x")));
    ASSERT_TRUE(WaitFor([&] { return a->socket->stat().recvMessage == 2; }));
    // Starts at -1 so that a final 0 proves the handler ran and was given 0.
    std::int32_t id = -1;
    a->socket->setOnMessage([&](std::int32_t sid, std::string_view typ, const Bytes& data) {
        id = sid;
        a->seen.push_back(std::string(typ) + ":" + std::string(data.str()));
    });
    dispatcher_->Pass();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(a->seen, std::vector<std::string>{"ConnectError:send: invalid socket"});
}

TEST_F(NetworkDispatcherTest, RegisteredAsAComponentType) {
    RegisterNetComponents();
    auto* go =
        engine::InstantiateFromText(R"({"name":"net","components":[{"type":"QM.NetworkDispatcher"}]})");
    ASSERT_NE(go, nullptr);
    EXPECT_NE(go->GetComponent<NetworkDispatcher>(), nullptr);
}

}  // namespace
// The script event list's lines for this folder are the handlers the tests above drive with
// listeners that destroy or re-enter their raiser.
TEST(SweepCoverage, NetEventsAreDriven) {
    const std::set<std::pair<std::string, std::string>> driven = {{"QM.Net.ClientSocket", "onMessage"}};
    // A one-way check: an event in the sweep list without an entry in driven fails, so a new event
    // needs a test and an entry above. An entry that is missing from the list goes unnoticed.
    for (const auto& e : qmtest::SweptEventsOf("net"))
        EXPECT_TRUE(driven.count(e)) << "no test drives " << e.first << " " << e.second;
}

}  // namespace QM
