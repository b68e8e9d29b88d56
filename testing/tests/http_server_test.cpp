/*
 * Tests the HTTP test server through the engine's own client. Fetch sends one request and pumps
 * until its callback has run, which lets each test read as a plain list of calls and expected
 * answers.
 */
#include "testing/http_server.h"

#include <gtest/gtest.h>

#include "engine/http/http.h"
#include "testing/temp_dir.h"

namespace {

using engine::HttpRequest;
using engine::HttpResponse;

struct Got {
    bool done = false;
    int status = 0;
    std::string body;
    engine::HttpState state = engine::HttpState::Initial;
};

Got Fetch(const std::string& url) {
    Got g;
    // The callback writes to the local g by reference, so it has to run before Fetch returns. With
    // no response, status stays 0 and body empty.
    auto req = HttpRequest::Get(url, [&](HttpRequest& r, HttpResponse* resp) {
        g.done = true;
        g.state = r.State();
        if (resp) {
            g.status = resp->StatusCode;
            g.body = resp->DataAsText();
        }
    });
    req->Send();
    EXPECT_TRUE(qmtest::PumpHttpUntil([&] { return g.done; }));
    return g;
}

TEST(HttpServer, ServesAFolderAndCountsRequests) {
    qmtest::TempDir dir;
    dir.Write("sub/a b.bin", "0123456789");
    // Lies beside the served folder, so the encoded ".." request below must get 404 and not this
    // file.
    dir.Write("secret", "no");
    qmtest::HttpServer server;
    server.ServeFolder(dir.path() / "sub");
    EXPECT_EQ(Fetch(server.BaseUrl() + "a%20b.bin").body, "0123456789");
    EXPECT_EQ(Fetch(server.BaseUrl() + "a%20b.bin").status, 200);
    // Requests are counted under the decoded name, not the "%20" form in the URL.
    EXPECT_EQ(server.Requests("a b.bin"), 2);
    EXPECT_EQ(Fetch(server.BaseUrl() + "%2e%2e/secret").status, 404);
    EXPECT_EQ(Fetch(server.BaseUrl() + "nope").status, 404);
    // Two successful fetches plus the two that got 404.
    EXPECT_EQ(server.TotalRequests(), 4);
}

TEST(HttpServer, FaultsShapeTheAnswer) {
    qmtest::HttpServer server;
    server.SetBody("f", "0123456789abcdef");
    qmtest::HttpFault corrupt;
    corrupt.corrupt = true;
    server.SetFault("f", corrupt);
    auto bad = Fetch(server.BaseUrl() + "f");
    // Corruption changes content but keeps the length.
    EXPECT_EQ(bad.body.size(), 16u);
    EXPECT_NE(bad.body, "0123456789abcdef");

    qmtest::HttpFault shorter;
    shorter.lengthDelta = -6;
    server.SetFault("f", shorter);
    // 16 bytes with a delta of -6 leave the first 10.
    EXPECT_EQ(Fetch(server.BaseUrl() + "f").body, "0123456789");

    qmtest::HttpFault status;
    status.status = 500;
    status.body = "down";
    server.SetFault("*", status);
    // Also drops the fault still set on "f", so the "*" fault set again next is the only one.
    server.ClearFaults();
    server.SetFault("*", status);
    auto down = Fetch(server.BaseUrl() + "f");
    EXPECT_EQ(down.status, 500);
    EXPECT_EQ(down.body, "down");
}

}  // namespace
