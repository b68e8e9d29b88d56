/*
 * Drives CodeManager through its static calls, the in-place byte scramble, the Lua change notices
 * and the HTTP results, and watches what the running component hands to its handlers. Producers on
 * other threads only queue; the handlers run inside StepFrames, on the test's own thread, after a
 * wait of about one second. A relay test therefore starts a manager, sets handlers, feeds items,
 * steps more than 30 frames and then compares. The state behind the static calls outlives a test,
 * so the fixture resets it before and after.
 */
#include "host/code_manager.h"

#include <httplib.h>

#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "engine/assets/package_files.h"
#include "engine/http/http.h"
#include "host/utils.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "testing/sweep_list.h"

namespace {

using QM::CodeManager;

// The step of 7 is odd, so no two of the 126 bytes are equal even after wrapping at 256: byte 0 is
// 1, byte 1 is 8 and byte 125 is 876 - 768 = 108. A wrong key offset therefore shows in the
// comparisons.
std::vector<std::uint8_t> TestKey() {
    std::vector<std::uint8_t> key(CodeManager::kCryptKeyLength);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return key;
}

class CodeManagerTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        CodeManager::ResetStatics();
    }
    void TearDown() override {
        CodeManager::ResetStatics();
        EngineTest::TearDown();
    }
    // Adds the component to a fresh object and steps one frame, because responses sent before
    // Start are dropped. The object owns the component; callers set their handlers on the plain
    // pointer afterwards, before a relay is due.
    CodeManager* StartManager() {
        auto* go = engine::GameObject::Create("code");
        auto* cm = go->AddComponent<CodeManager>();
        StepFrames(1);  // Start
        return cm;
    }
};

TEST_F(CodeManagerTest, ScrambleTwiceRestoresAndWrapsAtTheKeyLength) {
    auto key = TestKey();
    ASSERT_TRUE(CodeManager::SetCryptKey(key));
    // Zero bytes come out of the scramble as the key bytes themselves, so the key position can be
    // read off directly. 300 bytes use the 126-byte key twice in full and 48 bytes of a third
    // pass.
    std::vector<std::uint8_t> data(300, 0);
    CodeManager::EncryptInplace(data);
    EXPECT_EQ(data[0], key[0]);
    EXPECT_EQ(data[126], key[0]) << "byte 126 uses key byte 0";
    EXPECT_EQ(data[127], key[1]);
    CodeManager::DecryptInplace(data);
    EXPECT_EQ(data, std::vector<std::uint8_t>(300, 0));
    EXPECT_FALSE(CodeManager::SetCryptKey(std::vector<std::uint8_t>(10, 1))) << "only a 126-byte key";
}

TEST_F(CodeManagerTest, KeyComesFromThePackageFile) {
    qmtest::TempDir package;
    engine::PackageFiles::SetRoot(package.str());
    auto key = TestKey();
    package.Write(CodeManager::kCryptKeyFile, std::string(key.begin(), key.end()));
    // SetCryptKey was not called, so this first use has to fetch the key from the package root set
    // above.
    std::vector<std::uint8_t> data(3, 0);
    CodeManager::EncryptInplace(data);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{key[0], key[1], key[2]}));

    // Forgets the loaded key so that the next use reads the file again and meets the 5-byte one.
    CodeManager::ResetStatics();
    package.Write(CodeManager::kCryptKeyFile, "short");
    qmtest::LogCapture log;
    std::vector<std::uint8_t> same(3, 7);
    CodeManager::EncryptInplace(same);
    EXPECT_EQ(same, std::vector<std::uint8_t>(3, 7)) << "no usable key: data stays as stored";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "scramble.key must hold 126 bytes, not 5"));
    engine::PackageFiles::SetRoot("");
}

TEST_F(CodeManagerTest, FileChangesAreDedupedAndStrippedOncePerSecond) {
    auto* cm = StartManager();
    CodeManager::setting = std::make_shared<QM::Setting>();
    CodeManager::setting->autoUpdateLua = true;
    std::vector<std::string> changed;
    cm->onLuaFileChanged = [&](const std::string& p) { changed.push_back(p); };
    const auto& roots = CodeManager::luaScriptRootPathList();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].back(), '/');
    EXPECT_NE(roots[0].find("/AuxLuaScripts/"), std::string::npos);
    // The script root is cut off and the backslash turned, giving game/main.lua; the second, equal
    // call adds nothing. A path outside the roots, such as other.lua, passes as it is.
    CodeManager::UpdateLuaFile(roots[1] + "game\\main.lua");
    CodeManager::UpdateLuaFile(roots[1] + "game\\main.lua");
    CodeManager::UpdateLuaFile("other.lua");
    StepFrames(10);  // a third of a second
    EXPECT_TRUE(changed.empty()) << "the relay waits a whole second";
    // Ten frames last a third of a second, so these bring the total to 35, past the 30 of the full
    // second.
    StepFrames(25);
    EXPECT_EQ(changed, (std::vector<std::string>{"game/main.lua", "other.lua"}));

    CodeManager::setting->autoUpdateLua = false;
    CodeManager::UpdateLuaFile("ignored.lua");
    StepFrames(31);
    EXPECT_EQ(changed.size(), 2u);
}

// The relay's handlers may destroy the manager or replace themselves: the relay reads nothing of
// the manager after a handler that destroyed it, and a replaced handler gets the next item.
TEST_F(CodeManagerTest, RelayHandlersThatDestroyOrReplaceThemselves) {
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroys the manager" : "replaces itself");
        auto* cm = StartManager();
        CodeManager::setting = std::make_shared<QM::Setting>();
        CodeManager::setting->autoUpdateLua = true;
        std::vector<std::string> files, urls;
        engine::Ref<CodeManager> alive(cm);
        cm->onLuaFileChanged = [&, cm](const std::string& p) {
            // Recorded before anything else: destroying the manager or assigning the field may end
            // this closure, so its captures are not touched after either step.
            files.push_back("first " + p);
            if (destroy) {
                engine::Object::DestroyImmediate(cm->gameObject());
            } else {
                cm->onLuaFileChanged = [&](const std::string& q) { files.push_back("second " + q); };
            }
        };
        // This handler swaps itself in both runs, but in the destroying run it is never reached:
        // Lua changes are relayed first, and the manager is gone by then.
        cm->onHttpResponse = [&, cm](const std::string& url, const std::string&, const std::optional<std::string>&) {
            urls.push_back("first " + url);
            cm->onHttpResponse = [&](const std::string& u, const std::string&, const std::optional<std::string>&) {
                urls.push_back("second " + u);
            };
        };
        CodeManager::UpdateLuaFile("a.lua");
        CodeManager::UpdateLuaFile("b.lua");
        CodeManager::AddHttpResponse("u1", "", std::nullopt);
        CodeManager::AddHttpResponse("u2", "", std::nullopt);
        StepFrames(35);
        if (destroy) {
            EXPECT_FALSE(alive);
            EXPECT_EQ(files, (std::vector<std::string>{"first a.lua"}));
            EXPECT_TRUE(urls.empty());
        } else {
            EXPECT_EQ(files, (std::vector<std::string>{"first a.lua", "second b.lua"}));
            EXPECT_EQ(urls, (std::vector<std::string>{"first u1", "second u2"}));
            // The handlers refer to vectors local to this loop pass, so the surviving manager must
            // go before they do.
            engine::Object::DestroyImmediate(cm->gameObject());
        }
    }
}

TEST_F(CodeManagerTest, ResponsesBeforeStartAreDroppedAndUnsetCallbacksDropThem) {
    CodeManager::AddHttpResponse("early", "x", std::nullopt);  // no queue yet
    auto* cm = StartManager();
    std::vector<std::string> got;
    CodeManager::AddHttpResponse("dropped", "", std::nullopt);
    StepFrames(31);  // relayed with no callback set: dropped, relay keeps running
    cm->onHttpResponse = [&](const std::string& url, const std::string&, const std::optional<std::string>&) {
        got.push_back(url);
    };
    CodeManager::AddHttpResponse("a", "", std::nullopt);
    StepFrames(31);
    // The item relayed while no handler was set is not kept for one set later, and the one sent
    // before Start left no trace.
    EXPECT_EQ(got, std::vector<std::string>{"a"});
}

TEST_F(CodeManagerTest, ProducersOnManyThreadsLoseNothing) {
    auto* cm = StartManager();
    CodeManager::setting = std::make_shared<QM::Setting>();
    CodeManager::setting->autoUpdateLua = true;
    std::vector<std::string> urls;
    std::vector<std::string> files;
    cm->onHttpResponse = [&](const std::string& url, const std::string&, const std::optional<std::string>&) {
        urls.push_back(url);
    };
    cm->onLuaFileChanged = [&](const std::string& p) { files.push_back(p); };
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([t] {
            for (int i = 0; i < 250; ++i) {
                // Thread and counter make every id distinct, for example 3-249, so dropping
                // repeated paths cannot hide a lost one and 4 x 250 = 1000 must arrive.
                auto id = std::to_string(t) + "-" + std::to_string(i);
                CodeManager::AddHttpResponse("u" + id, "", std::nullopt);
                CodeManager::UpdateLuaFile("f" + id + ".lua");
            }
        });
    }
    // The relay drains while the producers run.
    for (int frame = 0; frame < 60; ++frame) StepFrames(1);
    for (auto& p : producers) p.join();
    StepFrames(31);
    EXPECT_EQ(urls.size(), 1000u);
    EXPECT_EQ(files.size(), 1000u);
}

// The conditional fetch against a loopback server: 200 with an ETag, 304 for a matching tag, 500.
TEST_F(CodeManagerTest, HttpResultsAreRelayedInArrivalOrder) {
    httplib::Server server;
    server.set_keep_alive_max_count(1);  // no idle connection holds the stop
    server.Get("/a", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"v1\"");
        res.set_content("alpha", "text/plain");
    });
    server.Get("/b", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("ETag", "\"v1\"");
        res.status = req.get_header_value("If-None-Match") == "\"v1\"" ? 304 : 200;
    });
    server.Get("/c", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("broken", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    auto base = "http://127.0.0.1:" + std::to_string(port);

    auto* cm = StartManager();
    struct Got {
        std::string url, content;
        std::optional<std::string> etag;
    };
    std::vector<Got> got;
    cm->onHttpResponse = [&](const std::string& url, const std::string& content,
                             const std::optional<std::string>& etag) {
        got.push_back({url, content, etag});
    };
    // One at a time, so the arrival order is known.
    for (const char* path : {"/a", "/b", "/c"}) {
        QM::Utils::HttpFileRequest(base + path, std::string(path) == "/b" ? "\"v1\"" : "");
        // Pumping the client instead of stepping frames finishes the request without running the
        // relay. The bound of 500 rounds of 10 ms keeps a stuck request from hanging the test for
        // good.
        for (int i = 0; i < 500 && engine::HttpClient::Instance().ActiveCount() > 0; ++i)
            engine::HttpClient::Instance().Pump(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(got.empty()) << "results wait for the relay";
    StepFrames(31);
    // Stopped and joined before the first ASSERT: a failing one returns at once, and destroying a
    // thread that is still joinable ends the process.
    server.stop();
    thread.join();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].url, base + "/a");
    EXPECT_EQ(got[0].content, "alpha");
    EXPECT_EQ(got[0].etag, "\"v1\"");
    EXPECT_EQ(got[1].url, base + "/b");
    EXPECT_EQ(got[1].content, "") << "304 is a success with an empty body";
    EXPECT_EQ(got[1].etag, "\"v1\"");
    EXPECT_EQ(got[2].url, base + "/c");
    EXPECT_EQ(got[2].content, "");
    // The body of the 500 is not passed on, and the missing tag is what tells this failure from
    // the 304, whose content is empty too.
    EXPECT_EQ(got[2].etag, std::nullopt);
}

// The script lookup reads the settings record on the main thread while producers on other threads
// make theirs: both under the settings lock (the thread sanitizer reports the race otherwise).
TEST_F(CodeManagerTest, SettingsLookupBesideProducersIsRaceFree) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t)
        producers.emplace_back([&stop, t] {
            // Runs at least 50 times even when stop is set before this thread gets going, so each
            // producer does some work however the threads are scheduled.
            for (int i = 0; !stop.load() || i < 50; ++i) CodeManager::UpdateLuaFile("f" + std::to_string(t) + ".lua");
        });
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(CodeManager::LoadLuaScriptFileData("lua/none.lua"));
    stop = true;
    for (auto& p : producers) p.join();
}

// The script event list's lines for this folder are the handlers the tests above drive with
// listeners that destroy or re-enter their raiser.
TEST(SweepCoverage, HostEventsAreDriven) {
    const std::set<std::pair<std::string, std::string>> driven = {{"QM.CodeManager", "onLuaFileChanged"}, {"QM.CodeManager", "onHttpResponse"}};
    // The check runs one way: an event listed for host but missing from the set fails, while a
    // pair in the set that is not listed goes unnoticed.
    for (const auto& e : qmtest::SweptEventsOf("host"))
        EXPECT_TRUE(driven.count(e)) << "no test drives " << e.first << " " << e.second;
}

}  // namespace
