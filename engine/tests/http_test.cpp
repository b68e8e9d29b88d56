/*
 * Runs HttpClient requests against a local test server and checks the final state, the number of
 * callbacks and the bytes received. A test sets a body or a fault on the server, sends a request
 * whose callback comes from Record, and pumps the client until Outcome::done is set. HttpClient is
 * one shared instance, so tests read its active count after a request ends and compare its
 * connection counter before and after. The frame-loop test at the end leaves the pumping to
 * Loop::Step.
 */
#include "engine/http/http.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/loop/loop.h"
#include "testing/http_server.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using engine::HttpState;
using namespace std::chrono_literals;

// Letters with a step of 7 (a, h, o, v, c, ...) that would repeat after 26 bytes; the i / 251 term
// shifts the sequence by one letter at each multiple of 251. Byte 251 is 'q', not 'p', so
// fragments lost or put together in the wrong order show up when bodies are compared.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Collects what the callbacks saw. Since calls counts both kinds of callback, calls ==
// processingCalls + 1 means exactly one final call, however many fragments came first.
struct Outcome {
    int calls = 0;
    int processingCalls = 0;
    HttpState state = HttpState::Initial;
    int status = 0;
    std::string message;
    std::string body;
    std::string header;
    bool streamFinished = false;
    std::string exception;
    std::vector<std::size_t> fragmentSizes;
    bool done = false;
};

// The callback holds a reference to o, so the Outcome must outlive any callback of the request.
engine::HttpCallback Record(Outcome& o) {
    return [&o](HttpRequest& req, HttpResponse* resp) {
        ++o.calls;
        o.state = req.State();
        // Fragments are taken before the state is looked at, because the final call can carry the
        // last, shorter one.
        for (auto& f : req.GetStreamedFragments()) {
            o.fragmentSizes.push_back(f.size());
            o.body.append(f.begin(), f.end());
        }
        if (req.State() == HttpState::Processing) {
            ++o.processingCalls;
            return;
        }
        o.done = true;
        if (resp) {
            o.status = resp->StatusCode;
            o.message = resp->Message;
            // A streamed success has its body in the fragments already appended. In the other
            // cases the response holds the whole body, and the assignment replaces what was
            // gathered.
            if (!req.UseStreaming || !resp->IsSuccess()) o.body = resp->DataAsText();
            o.header = resp->GetFirstHeaderValue("CONTENT-LENGTH");
            o.streamFinished = resp->IsStreamingFinished;
        }
        if (req.Exception()) o.exception = req.Exception()->Message;
    };
}

class Http : public ::testing::Test {
  protected:
    qmtest::HttpServer server;
};

TEST_F(Http, GetDeliversStatusMessageHeadersAndBodyOnce) {
    server.SetBody("v.json", "{\"a\":1}");
    Outcome o;
    auto req = HttpRequest::Get(server.BaseUrl() + "v.json", Record(o));
    req->SetHeader("If-None-Match", "\"e1\"");
    ASSERT_TRUE(req->Send());
    // A second Send on a running request is refused, and the count of one call below shows that it
    // adds no callback.
    EXPECT_FALSE(req->Send());
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return o.done; }));
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.state, HttpState::Finished);
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.message, "OK");
    EXPECT_EQ(o.body, "{\"a\":1}");
    // The body {"a":1} is 7 bytes long; Record asks for the header name in capitals.
    EXPECT_EQ(o.header, "7");
    EXPECT_EQ(server.LastHeader("v.json", "If-None-Match"), "\"e1\"");
    EXPECT_EQ(HttpClient::Instance().ActiveCount(), 0u);
}

TEST_F(Http, FailureStatusIsAFinishedResponseThatIsNotSuccess) {
    Outcome o;
    // Starts as true so that the final check proves the callback ran and cleared it.
    bool success = true;
    auto req = HttpRequest::Get(server.BaseUrl() + "missing", [&](HttpRequest& r, HttpResponse* resp) {
        success = resp && resp->IsSuccess();
        Record(o)(r, resp);
    });
    req->UseStreaming = true;  // a failure is not streamed: its body stays whole
    req->Send();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return o.done; }));
    EXPECT_EQ(o.state, HttpState::Finished);
    EXPECT_EQ(o.status, 404);
    EXPECT_EQ(o.message, "Not Found");
    EXPECT_EQ(o.body, "not found");
    EXPECT_TRUE(o.fragmentSizes.empty());
    EXPECT_FALSE(success);
}

TEST_F(Http, StreamingHandsOutWholeFragmentsThenTheRest) {
    const std::string body = Pattern(100000);
    server.SetBody("big", body);
    Outcome o;
    auto req = HttpRequest::Get(server.BaseUrl() + "big", Record(o));
    req->UseStreaming = true;
    req->StreamFragmentSize = 16384;
    req->Send();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return o.done; }));
    EXPECT_EQ(o.state, HttpState::Finished);
    EXPECT_TRUE(o.streamFinished);
    EXPECT_EQ(o.body, body);
    // 100000 bytes hold six full fragments of 16384 (98304 bytes), and the seventh carries the
    // remaining 1696. One callback may bring several fragments, so the number of calls is checked
    // only against processingCalls.
    ASSERT_EQ(o.fragmentSizes.size(), 7u);
    for (std::size_t i = 0; i + 1 < o.fragmentSizes.size(); ++i) EXPECT_EQ(o.fragmentSizes[i], 16384u);
    EXPECT_EQ(o.fragmentSizes.back(), 100000u - 6 * 16384u);
    EXPECT_EQ(o.calls, o.processingCalls + 1);
}

TEST_F(Http, BodyOverTheSizeLimitEndsTheTransferAtOnce) {
    server.SetBody("big", Pattern(300000));
    // The server would stall after the first 200000 bytes; the limit must end it before that.
    qmtest::HttpFault stall;
    stall.stallAfter = 200000;
    server.SetFault("big", stall);
    Outcome o;
    auto req = HttpRequest::Get(server.BaseUrl() + "big", Record(o));
    req->MaxResponseSize = 65536;
    req->UseStreaming = true;
    req->StreamFragmentSize = 8192;
    req->Send();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return o.done; }));
    // Error, not TimedOut, shows that the size limit ended the transfer and not the stalled
    // server.
    EXPECT_EQ(o.state, HttpState::Error);
    EXPECT_EQ(o.exception, "Response body is longer than the limit of 65536 bytes");
    EXPECT_LE(o.body.size(), 65536u);
}

// One way for a transfer to break, with the state it must end in. The timeout is part of the case
// because only the stall is meant to reach it.
struct BrokenCase {
    const char* name;
    qmtest::HttpFault fault;
    HttpState expected;
    std::chrono::milliseconds timeout;
};

class HttpBroken : public Http, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(HttpBroken, EndsInTheMatchingState) {
    server.SetBody("f", Pattern(50000));
    server.SetFault("f", GetParam().fault);
    Outcome o;
    auto req = HttpRequest::Get(server.BaseUrl() + "f", Record(o));
    req->Timeout = GetParam().timeout;
    req->UseStreaming = true;
    req->StreamFragmentSize = 8192;
    req->Send();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return o.done; }));
    EXPECT_EQ(o.state, GetParam().expected);
    // Fragments may or may not arrive before the break, but the final callback must come exactly
    // once.
    EXPECT_EQ(o.calls, o.processingCalls + 1);
}

// In the cases below, -1 switches off a stall or a close, and a delta of 0 leaves the length
// alone.
qmtest::HttpFault Fault(std::int64_t stall, std::int64_t close, std::int64_t delta) {
    qmtest::HttpFault f;
    f.stallAfter = stall;
    f.closeAfter = close;
    f.lengthDelta = delta;
    return f;
}

// The stall gets a short timeout of 400 ms to keep the test quick. The other two get 20 s, so that
// their Error comes from the broken transfer and the timeout cannot get there first.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpBroken,
    ::testing::Values(BrokenCase{"StallMidBody", Fault(20000, -1, 0), HttpState::TimedOut, 400ms},
                      BrokenCase{"CloseEarly", Fault(-1, 20000, 0), HttpState::Error, 20s},
                      BrokenCase{"LongerLength", Fault(-1, -1, 10), HttpState::Error, 20s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Http, RefusedConnectionIsAnError) {
    // The port is read while the server still runs, then used to address a port where nothing
    // listens any more.
    int port = server.Port();
    server.Stop();
    Outcome o;
    auto req = HttpRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/x", Record(o));
    req->Send();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return o.done; }));
    EXPECT_EQ(o.state, HttpState::Error);
    EXPECT_FALSE(o.exception.empty());
}

TEST_F(Http, AbortEndsAtOnceWithoutCallback) {
    server.SetBody("f", Pattern(50000));
    qmtest::HttpFault stall;
    // 100 bytes are less than one fragment of 8192, so no Processing call can come before the
    // abort and the expected count stays 0.
    stall.stallAfter = 100;
    server.SetFault("f", stall);
    Outcome o;
    auto req = HttpRequest::Get(server.BaseUrl() + "f", Record(o));
    req->UseStreaming = true;
    req->StreamFragmentSize = 8192;
    req->Send();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return server.Requests("f") == 1; }));
    // Gives the first bytes time to arrive, so the abort hits a transfer in progress.
    for (int i = 0; i < 5; ++i) HttpClient::Instance().Pump(5ms);
    req->Abort();
    EXPECT_EQ(req->State(), HttpState::Aborted);
    EXPECT_EQ(HttpClient::Instance().ActiveCount(), 0u);
    // Pumps on after the abort to catch a callback that comes late.
    for (int i = 0; i < 5; ++i) HttpClient::Instance().Pump(5ms);
    EXPECT_EQ(o.calls, 0);
}

TEST_F(Http, CallbackMayDropItsOwnRequestAndSendANewOne) {
    server.SetBody("a", "first");
    server.SetBody("b", "second");
    Outcome second;
    // Declared outside the callback so that the second request's handle outlives the call that
    // creates it.
    engine::HttpRequestPtr next;
    auto first = HttpRequest::Get(server.BaseUrl() + "a", [&](HttpRequest&, HttpResponse*) {
        next = HttpRequest::Get(server.BaseUrl() + "b", Record(second));
        next->Send();
    });
    first->Send();
    first.reset();  // the client keeps it alive while it runs
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return second.done; }));
    EXPECT_EQ(second.body, "second");
}

// Counts the connections opened by three requests in a row. Without keep-alive each opens its own,
// giving 3. With it the first opens one and the other two reuse it, giving 1; this run comes
// second, when the earlier requests have left no connection to reuse.
TEST(HttpKeepAlive, SwitchDecidesConnectionReuse) {
    qmtest::HttpServer server(2);
    server.SetBody("k", "x");
    auto run = [&](bool disable) {
        const auto before = HttpClient::Instance().ConnectionsOpened();
        for (int i = 0; i < 3; ++i) {
            Outcome o;
            auto req = HttpRequest::Get(server.BaseUrl() + "k", Record(o));
            req->DisableKeepAlive = disable;
            req->Send();
            // EXPECT and not ASSERT, because an ASSERT returns without a value and this lambda
            // returns a count.
            EXPECT_TRUE(qmtest::PumpHttpUntil([&] { return o.done; }));
        }
        return HttpClient::Instance().ConnectionsOpened() - before;
    };
    EXPECT_EQ(run(true), 3);
    EXPECT_EQ(run(false), 1);
}

}  // namespace

namespace {

TEST(HttpLoop, FrameLoopPumpsTransfersAndResetAbortsThem) {
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    qmtest::HttpServer server;
    server.SetBody("f", "frame");
    Outcome o;
    auto req = HttpRequest::Get(server.BaseUrl() + "f", Record(o));
    req->Send();
    for (int i = 0; i < 20000 && !o.done; ++i) {
        engine::Loop::Step(0.01);
        // The manual clock moves only by Step, but the network needs real time. 20000 rounds of at
        // least 200 microseconds wait 4 s or more before giving up.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(o.body, "frame");

    qmtest::HttpFault stall;
    // With no body byte sent, the request cannot finish before the reset that has to abort it.
    stall.stallAfter = 0;
    server.SetFault("f", stall);
    Outcome second;
    auto stalled = HttpRequest::Get(server.BaseUrl() + "f", Record(second));
    stalled->Send();
    engine::Loop::Step(0.01);
    engine::Loop::Reset(std::make_unique<engine::ManualClock>());
    EXPECT_EQ(stalled->State(), HttpState::Aborted);
    EXPECT_EQ(HttpClient::Instance().ActiveCount(), 0u);
}

}  // namespace
