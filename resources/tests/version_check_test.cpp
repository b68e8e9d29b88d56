/*
 * Runs URLVerifier against a test HTTP server to check which answer it accepts, then checks the
 * request name built for each listed platform and the limits of VersionData::FromJson. The fixture
 * replaces the steady time source with a plain number, so a test decides when a silent address
 * times out. Bodies and faults are set before Start, then the HTTP client and the verifier are
 * pumped until the walk over the addresses ends. Platform and time source are global state and are
 * put back after use.
 */
#include "resources/version_check.h"

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "resources/steady_time.h"
#include "testing/http_server.h"
#include "testing/log_capture.h"

namespace {

using QM::URLVerifier;
using QM::ABTools::VersionData;

class VersionCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda reads the field at each call, so a test moves the clock by changing now.
        QM::ABTools::SetSteadyTimeSource([this] { return now; });
    }
    void TearDown() override {
        // The installed lambda holds a pointer to this fixture, so it must go before the fixture
        // does.
        QM::ABTools::SetSteadyTimeSource(nullptr);
        engine::Application::ResetToDefaults();
    }
    // Frames of the owner: pump the client, then the watchdog.
    bool RunUntilDone(URLVerifier& v) {
        // The clock stands still in this loop, so a test that relies on a timeout has to advance
        // now beforehand.
        return qmtest::PumpHttpUntil([&] {
            v.OnUpdate();
            return v.IsDone();
        });
    }
    double now = 100;
    qmtest::HttpServer server;
};

TEST_F(VersionCheck, SkipsSilentAndInvalidAddressesAndTakesTheFirstValidAnswer) {
    qmtest::HttpFault never;
    never.delay = std::chrono::hours(1);
    server.SetFault("a/version", never);
    server.SetBody("b/version", "{}");
    server.SetBody("c/version", R"({"MainCfgVersion":12,"SubCfgVersion":7,"Url":"http://res/"})");
    server.SetBody("d/version", R"({"MainCfgVersion":1,"SubCfgVersion":1,"Url":"http://other/"})");
    URLVerifier v({server.BaseUrl() + "a/version", server.BaseUrl() + "b/version",
                   server.BaseUrl() + "c/version", server.BaseUrl() + "d/version"});
    v.Start();
    // Waits until the request has reached the server, so the checks below see an address that is
    // silent, not one that was not asked yet.
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return server.Requests("a/version") == 1; }));
    for (int i = 0; i < 10; ++i) engine::HttpClient::Instance().Pump(std::chrono::milliseconds(2));
    v.OnUpdate();
    // The index counts addresses already started: 1 means the first one is still being tried.
    EXPECT_EQ(v.verifyIndex(), 1);  // 19.9 s: still waiting
    now += 19.9;
    v.OnUpdate();
    EXPECT_EQ(v.verifyIndex(), 1);
    // The clock goes from 100 to 119.9 and then 120: at 19.9 s the first address is still awaited,
    // at 20 s it is given up.
    now += 0.1;
    ASSERT_TRUE(RunUntilDone(v));
    ASSERT_TRUE(v.versionData().has_value());
    EXPECT_EQ(v.versionData()->MainCfgVersion, 12u);
    EXPECT_EQ(v.versionData()->SubCfgVersion, 7u);
    EXPECT_EQ(v.versionData()->Url, "http://res/");
    EXPECT_EQ(v.versionDataString(), R"({"MainCfgVersion":12,"SubCfgVersion":7,"Url":"http://res/"})");
    EXPECT_EQ(server.Requests("b/version"), 1);
    // The walk stops at the first valid answer, so the fourth address is not asked and its
    // versions 1 and 1 cannot replace 12 and 7.
    EXPECT_EQ(server.Requests("d/version"), 0);
    server.ClearFaults();
}

TEST_F(VersionCheck, RunningOutOfAddressesKeepsTheLastAnswerText) {
    server.SetBody("x", "{}");
    qmtest::HttpFault failing;
    failing.status = 500;
    server.SetFault("y", failing);
    qmtest::LogCapture log;
    server.SetBody("z", "not json");
    URLVerifier v({server.BaseUrl() + "x", server.BaseUrl() + "y", server.BaseUrl() + "z"});
    v.Start();
    ASSERT_TRUE(RunUntilDone(v));
    EXPECT_FALSE(v.versionData().has_value());
    EXPECT_EQ(v.versionDataString(), "not json");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "parse error"));
}

TEST_F(VersionCheck, AnswerWithoutVersionsIsAcceptedAsZero) {
    server.SetBody("v", R"({"Url":"http://res/"})");
    URLVerifier v({server.BaseUrl() + "v"});
    v.Start();
    ASSERT_TRUE(RunUntilDone(v));
    ASSERT_TRUE(v.versionData().has_value());
    EXPECT_EQ(v.versionData()->MainCfgVersion, 0u);
    EXPECT_EQ(v.versionData()->SubCfgVersion, 0u);
}

TEST_F(VersionCheck, OversizedAnswerIsAFailedAttempt) {
    // The JSON is well formed and has a Url, so its size of about 100 kB is what gets it refused.
    server.SetBody("v", R"({"Url":"http://res/","pad":")" + std::string(100000, 'x') + "\"}");
    URLVerifier v({server.BaseUrl() + "v"});
    v.Start();
    ASSERT_TRUE(RunUntilDone(v));
    EXPECT_FALSE(v.versionData().has_value());
}

TEST_F(VersionCheck, EmptyListIsDoneAtOnce) {
    URLVerifier v({});
    v.Start();
    // Checked without pumping or OnUpdate: Start itself has to finish the walk.
    EXPECT_TRUE(v.IsDone());
    EXPECT_FALSE(v.versionData().has_value());
}

TEST_F(VersionCheck, AbortEndsTheWalk) {
    qmtest::HttpFault never;
    never.delay = std::chrono::hours(1);
    server.SetFault("*", never);
    URLVerifier v({server.BaseUrl() + "a", server.BaseUrl() + "b"});
    v.Start();
    v.Abort();
    EXPECT_TRUE(v.IsDone());
    // Abort must also take the running request out of the shared client.
    EXPECT_EQ(engine::HttpClient::Instance().ActiveCount(), 0u);
    server.ClearFaults();
}

TEST_F(VersionCheck, PlainHttpAddressIsWarned) {
    qmtest::LogCapture log;
    server.SetBody("v", R"({"Url":"http://res/"})");
    URLVerifier v({server.BaseUrl() + "v"});
    v.Start();
    ASSERT_TRUE(RunUntilDone(v));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "plain http"));
}

struct WordCase {
    engine::RuntimePlatform platform;
    const char* name;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WordCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const WordCase& c, std::ostream* os) {
    *os << c.name;
}
class VersionRequestNames : public ::testing::TestWithParam<WordCase> {};

TEST_P(VersionRequestNames, FollowThePlatformWord) {
    engine::Application::SetPlatform(GetParam().platform);
    // A non-fatal check, so the platform is reset below even when the names differ.
    EXPECT_EQ(QM::ABTools::VersionRequestName("t1", "HD"), GetParam().name);
    engine::Application::ResetToDefaults();
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, VersionRequestNames,
    ::testing::Values(WordCase{engine::RuntimePlatform::WindowsPlayer, "version-Windows-t1-HD"},
                      WordCase{engine::RuntimePlatform::IPhonePlayer, "version-iOS-t1-HD"},
                      WordCase{engine::RuntimePlatform::Android, "version-Android-t1-HD"},
                      WordCase{engine::RuntimePlatform::WindowsEditor, "version--t1-HD"}));

TEST(VersionDataJson, RejectsWrongShapes) {
    VersionData v;
    // Refused in turn: empty text, JSON that is not an object, a negative version, and 4294967296,
    // which is one more than 32 unsigned bits can hold.
    EXPECT_FALSE(VersionData::FromJson("", v));
    EXPECT_FALSE(VersionData::FromJson("[1]", v));
    EXPECT_FALSE(VersionData::FromJson(R"({"MainCfgVersion":-1,"Url":"u"})", v));
    EXPECT_FALSE(VersionData::FromJson(R"({"MainCfgVersion":4294967296,"Url":"u"})", v));
    ASSERT_TRUE(VersionData::FromJson(R"({"MainCfgVersion":4294967295,"Url":"u"})", v));
    EXPECT_EQ(v.MainCfgVersion, 4294967295u);
}

}  // namespace
