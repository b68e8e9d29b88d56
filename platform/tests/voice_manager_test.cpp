// Voice messages: the operations and their SDK calls and log lines, the login that carries one
// pending operation, every SDK result and its callback, audio paths kept inside the audio cache
// folder, and settings that never reach the log.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/device/voice_sdk.h"
#include "platform/voice_manager.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/sweep_list.h"
#include "testing/temp_dir.h"

namespace {

using engine::VoiceSdk;
using QM::VoiceManager;
using Pending = QM::VoiceManager::PendingAction;

// Shaped as the service's settings are (a five-letter prefix and 40 hex digits; 176 base64
// characters) so a leak would be plain in the log.
const std::string kKey = "QMVXK" + std::string(40, 'A');
// 172 characters plus the four of "Zz==" make up the 176.
const std::string kSecret = std::string(172, 'b') + "Zz==";

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, since an empty string is found at each position.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Arguments are joined as they are, without quotes, so an empty last argument shows as a trailing
// comma and space: "Login(10086, 10086, )".
std::string Text(const VoiceSdk::Call& c) {
    std::string s = c.method + "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) s += (i ? ", " : "") + c.args[i];
    return s + ")";
}

// Holds one manager that has been initialised but not logged in, with a temporary folder as its
// audio cache. LogIn takes it to the logged-in state, and AttachCallbacks turns its callbacks into
// lines in `events`.
class VoiceTest : public qmtest::EngineTest {
  protected:
    qmtest::TempDir dir;
    std::string cache;
    VoiceManager* voice = nullptr;
    std::vector<std::string> events;

    void SetUp() override {
        EngineTest::SetUp();
        cache = dir.str() + "/audio/";
        sdk().SetAudioCachePath(cache);
        sdk().SetResult("Init", 0);
        voice = engine::GameObject::Create("voice")->AddComponent<VoiceManager>();
        // The settings must be in place before the first frame, because that is when the manager
        // passes them to Init. The Init result is prepared earlier for the same reason.
        voice->appKey = kKey;
        voice->appSecret = kSecret;
        StepFrames(1);
    }
    // One SDK instance serves all managers and keeps both the recorded calls and the prepared
    // results, so a test that counts calls clears the list first.
    static VoiceSdk& sdk() { return VoiceSdk::Instance(); }
    void AttachCallbacks() {
        // Fields are joined with single spaces and the flag is written as 1 or 0, so empty fields
        // show up as doubled spaces. A failed recording with id 7 and no url, path or text reads
        // "stop 0 7  0  ", ending in two spaces.
        voice->onStopAudioSpeech = [this](bool ok, const std::string& id, const std::string& url, int d,
                                          const std::string& path, const std::string& text) {
            events.push_back("stop " + std::to_string(ok) + " " + id + " " + url + " " + std::to_string(d) + " " +
                             path + " " + text);
        };
        voice->onPlayAudioStart = [this](const std::string& url) { events.push_back("start " + url); };
        voice->onPlayAudioEnd = [this](bool ok, const std::string& path) {
            events.push_back("end " + std::to_string(ok) + " " + path);
        };
        voice->onRecordVolumeChange = [this](float v) { events.push_back("volume " + std::to_string(v)); };
    }
    // Follows the full route: the account is set, Login is accepted with 0, and the posted result
    // turns isLogin true once a frame delivers it. Pending::None keeps any operation from running
    // after the login, and the cleared list leaves only the calls that the test makes.
    void LogIn() {
        voice->SetLoginAccount("10086");
        sdk().SetResult("Login", 0);
        voice->Login(Pending::None, "", false);
        sdk().PostLogin(0, "10086");
        StepFrames(1);
        ASSERT_TRUE(voice->isLogin());
        sdk().ClearCalls();
    }
    std::vector<std::string> CallTexts() const {
        std::vector<std::string> out;
        for (const auto& c : sdk().calls()) out.push_back(Text(c));
        return out;
    }
};

// The first part reads the single Init call made in SetUp. The second sets a failing result before
// creating another manager, whose first frame then logs the code as an error.
TEST_F(VoiceTest, StartInitialisesWithSettingsAndZoneOne) {
    ASSERT_EQ(sdk().calls().size(), 1u);
    EXPECT_EQ(Text(sdk().calls()[0]), "Init(" + kKey + ", " + kSecret + ", 1)");
    qmtest::LogCapture log;
    sdk().SetResult("Init", 12);
    engine::GameObject::Create("voice2")->AddComponent<VoiceManager>();
    StepFrames(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Voice Manager: Init, errorcode = 12"));
}

// `method` names the SDK function whose return is set to `code`, and `result` is what the manager
// should return for it.
struct OpCase {
    std::string name;
    std::function<bool(VoiceManager&, const std::string& cache)> op;
    std::string method;
    int code;
    std::string call;  // "{cache}" stands for the audio cache folder
    std::string log;   // empty: no line
    bool result;
};

class VoiceOps : public VoiceTest, public ::testing::WithParamInterface<OpCase> {};

// Login comes first because operations without it do not reach their SDK function. After that,
// each operation must make exactly one SDK call.
TEST_P(VoiceOps, CallLogAndResult) {
    const auto& c = GetParam();
    LogIn();
    sdk().SetResult(c.method, c.code);
    qmtest::LogCapture log;
    EXPECT_EQ(c.op(*voice, cache), c.result);
    ASSERT_EQ(sdk().calls().size(), 1u);
    std::string call = Text(sdk().calls()[0]);
    if (c.method == "StartAudioSpeech") {
        // The request number is random: the product of two numbers below 2^31 - 1.
        const auto& id = sdk().calls()[0].args[0];
        // The bound is 2147483647 squared. Both factors are smaller than that, so the product
        // stays strictly below it and fits in 64 bits.
        EXPECT_LT(std::stoull(id), 4611686014132420609ULL);
        call = Replace(call, id, "<id>");
    }
    EXPECT_EQ(call, Replace(c.call, "{cache}", cache));
    if (c.log.empty()) {
        EXPECT_TRUE(log.Messages().empty());
    } else {
        EXPECT_EQ(log.Messages(), std::vector<std::string>{Replace(c.log, "{cache}", cache)});
    }
}

// Returns a fixed true so that setting the volume fits the bool signature of OpCase::op.
const auto kVolume = [](VoiceManager& v, const std::string&) {
    v.SetVolume(0.5f);
    return true;
};

// An SDK code of 0 becomes true; the failing rows use 5 and 3 and expect false, with the code in
// the log either way. Playing by url is only a download into talk.wav at this stage: playback
// starts when the download result arrives, as VoiceResults shows. PlayFile uses "r/1.amr" to show
// that subfolders of the cache are accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceOps,
    ::testing::Values(
        OpCase{"Logout", [](VoiceManager& v, const std::string&) { return v.Logout(); }, "Logout", 0, "Logout()",
               "Voice Manager: logout, errorcode = 0", true},
        OpCase{"Record", [](VoiceManager& v, const std::string&) { return v.StartAudioSpeech(true); },
               "StartAudioSpeech", 0, "StartAudioSpeech(<id>, true)", "Voice Manager: StarAudioSpeech, errorcode = 0",
               true},
        OpCase{"RecordFails", [](VoiceManager& v, const std::string&) { return v.StartAudioSpeech(false); },
               "StartAudioSpeech", 5, "StartAudioSpeech(<id>, false)",
               "Voice Manager: StarAudioSpeech, errorcode = 5", false},
        OpCase{"StopRecording", [](VoiceManager& v, const std::string&) { return v.StopAudioSpeech(); },
               "StopAudioSpeech", 0, "StopAudioSpeech()", "Voice Manager: StopAudioSpeech, errorcode = 0", true},
        OpCase{"Cancel", [](VoiceManager& v, const std::string&) { return v.CancleAudioMessage(); },
               "CancleAudioMessage", 0, "CancleAudioMessage()", "Voice Manager: CancleAudioMessage, errorcode = 0",
               true},
        OpCase{"PlayByUrl", [](VoiceManager& v, const std::string&) { return v.PlayAudioByUrl("http://v.example/1"); },
               "DownloadFile", 0, "DownloadFile(http://v.example/1, {cache}talk.wav)",
               "Voice Manager: PlayAudioByUrl, errorcode = 0, savePath = {cache}talk.wav", true},
        OpCase{"PlayByUrlFails",
               [](VoiceManager& v, const std::string&) { return v.PlayAudioByUrl("http://v.example/1"); },
               "DownloadFile", 3, "DownloadFile(http://v.example/1, {cache}talk.wav)",
               "Voice Manager: PlayAudioByUrl, errorcode = 3, savePath = {cache}talk.wav", false},
        OpCase{"PlayFile", [](VoiceManager& v, const std::string& c) { return v.StartPlayAudio(c + "r/1.amr"); },
               "StartPlayAudio", 0, "StartPlayAudio({cache}r/1.amr)",
               "Voice Manager: StartPlayAudio, errorcode = 0, path = {cache}r/1.amr", true},
        OpCase{"StopPlaying", [](VoiceManager& v, const std::string&) { return v.StopPlayAudio(); }, "StopPlayAudio",
               0, "StopPlayAudio()", "Voice Manager: StopPlayAudio, errorcode = 0", true},
        OpCase{"Volume", kVolume, "SetVolume", 0, "SetVolume(0.500000)", "", true}),
    [](const auto& info) { return info.param.name; });

// Posting the completion is not enough to end the playing state here; the test steps a frame
// before it reads the state again.
TEST_F(VoiceTest, IsPlayingReadsTheSdkState) {
    LogIn();
    EXPECT_FALSE(voice->IsPlaying());
    sdk().SetResult("StartPlayAudio", 0);
    ASSERT_TRUE(voice->StartPlayAudio(cache + "a.amr"));
    EXPECT_TRUE(voice->IsPlaying());
    sdk().PostPlayCompletion(0, cache + "a.amr");
    StepFrames(1);
    EXPECT_FALSE(voice->IsPlaying());
}

struct ResultCase {
    std::string name;
    std::function<void(VoiceSdk&, const std::string& cache)> post;
    std::vector<std::string> events;
    std::vector<std::string> calls;
    std::string log;  // a line that must be logged; empty: none at all
};

class VoiceResults : public VoiceTest, public ::testing::WithParamInterface<ResultCase> {};

// The StartPlayAudio result is prepared because a finished download makes the manager start
// playback on its own. `expected` is filled twice, first with callback events and then with SDK
// calls.
TEST_P(VoiceResults, CallbackCallsAndLog) {
    const auto& c = GetParam();
    LogIn();
    sdk().SetResult("StartPlayAudio", 0);
    AttachCallbacks();
    qmtest::LogCapture log;
    c.post(sdk(), cache);
    EXPECT_TRUE(events.empty());  // only the pump delivers
    StepFrames(1);
    std::vector<std::string> expected;
    for (const auto& e : c.events) expected.push_back(Replace(e, "{cache}", cache));
    EXPECT_EQ(events, expected);
    expected.clear();
    for (const auto& e : c.calls) expected.push_back(Replace(e, "{cache}", cache));
    EXPECT_EQ(CallTexts(), expected);
    if (c.log.empty()) {
        EXPECT_TRUE(log.Messages().empty());
    } else {
        // Looks for one line instead of comparing the list, because starting playback after a
        // download writes a line of its own.
        EXPECT_TRUE(log.Contains(Replace(c.log, "{cache}", cache))) << c.log;
    }
}

// The request id 123456789012 does not fit in 32 bits and reaches the callback as text. A failed
// recording still raises its callback, with the flag 0, but logs the code alone. A download that
// ends with code 4 raises the start callback and calls StartPlayAudio just as a successful one
// does.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceResults,
    ::testing::Values(
        ResultCase{"RecordingSent",
                   [](VoiceSdk& s, const std::string& c) {
                       s.PostStopAudioSpeech(0, 123456789012ULL, "http://v/x", 3, 2048, c + "rec.amr", "hello");
                   },
                   {"stop 1 123456789012 http://v/x 3 {cache}rec.amr hello"},
                   {},
                   "Voice Manager: OnStopAudioSpeechStatus, errorcode = 0, requestId = 123456789012, url = http://v/x, "
                   "duration = 3, localPath = {cache}rec.amr, text = hello, filesize = 2048"},
        ResultCase{"RecordingFailed",
                   [](VoiceSdk& s, const std::string&) { s.PostStopAudioSpeech(9, 7, "", 0, 0, "", ""); },
                   {"stop 0 7  0  "},
                   {},
                   "Voice Manager: OnStopAudioSpeechStatus, errorcode = 9"},
        ResultCase{"DownloadPlays",
                   [](VoiceSdk& s, const std::string& c) { s.PostDownloadFile(0, "http://v/x", c + "talk.wav"); },
                   {"start http://v/x"},
                   {"StartPlayAudio({cache}talk.wav)"},
                   "Voice Manager: download finished. errorcode=0, savepath = {cache}talk.wav"},
        ResultCase{"FailedDownloadStillPlays",
                   [](VoiceSdk& s, const std::string& c) { s.PostDownloadFile(4, "http://v/x", c + "talk.wav"); },
                   {"start http://v/x"},
                   {"StartPlayAudio({cache}talk.wav)"},
                   "Voice Manager: download finished. errorcode=4, savepath = {cache}talk.wav"},
        ResultCase{"PlaybackDone",
                   [](VoiceSdk& s, const std::string& c) { s.PostPlayCompletion(0, c + "talk.wav"); },
                   {"end 1 {cache}talk.wav"},
                   {},
                   "Voice Manager : OnPlayCompletion, errorcode = 0"},
        ResultCase{"PlaybackBroken", [](VoiceSdk& s, const std::string&) { s.PostPlayCompletion(2, "x"); },
                   {"end 0 x"}, {}, "Voice Manager : OnPlayCompletion, errorcode = 2"},
        ResultCase{"Volume", [](VoiceSdk& s, const std::string&) { s.PostRecordVolume(0.25f); }, {"volume 0.250000"},
                   {}, ""},
        ResultCase{"LoggedOutNotice", [](VoiceSdk& s, const std::string&) { s.PostLogout(); }, {}, {},
                   "Voice Manager: OnLogout"},
        ResultCase{"KickedOff", [](VoiceSdk& s, const std::string&) { s.PostKickOff(); }, {}, {},
                   "Voice Manager: OnKickOff"},
        ResultCase{"MessagesIgnored", [](VoiceSdk& s, const std::string&) { s.PostReceiveMessage("u1", "hi"); }, {},
                   {}, ""}),
    [](const auto& info) { return info.param.name; });

// Each result callback with a handler that destroys the manager at once, and with one that
// replaces itself (what a script does when it sets the callback again from inside it): the
// second result of the same pump reaches nothing freed, and the replacement gets it.
TEST_F(VoiceTest, ResultHandlersThatDestroyOrReplaceThemselves) {
    // `arm` brings four different callback signatures down to one, so the loop below can treat the
    // members alike. `post` sends the SDK result that raises the member.
    struct Row {
        const char* member;
        std::function<void(VoiceSdk&, const std::string& cache)> post;
        // Arms the member with `fn` (called with the event's own text).
        std::function<void(VoiceManager&, std::function<void(const std::string&)>)> arm;
    };
    const Row rows[] = {
        {"onStopAudioSpeech",
         [](VoiceSdk& s, const std::string& c) { s.PostStopAudioSpeech(0, 1, "u", 1, 1, c + "a.amr", "t"); },
         [](VoiceManager& v, std::function<void(const std::string&)> fn) {
             v.onStopAudioSpeech = [fn](bool, const std::string& id, const std::string&, int, const std::string&,
                                        const std::string&) { fn(id); };
         }},
        {"onPlayAudioStart", [](VoiceSdk& s, const std::string& c) { s.PostDownloadFile(0, "u", c + "t.wav"); },
         [](VoiceManager& v, std::function<void(const std::string&)> fn) {
             v.onPlayAudioStart = [fn](const std::string& url) { fn(url); };
         }},
        {"onPlayAudioEnd", [](VoiceSdk& s, const std::string& c) { s.PostPlayCompletion(0, c + "t.wav"); },
         [](VoiceManager& v, std::function<void(const std::string&)> fn) {
             v.onPlayAudioEnd = [fn](bool, const std::string& path) { fn(path); };
         }},
        {"onRecordVolumeChange", [](VoiceSdk& s, const std::string&) { s.PostRecordVolume(0.5f); },
         [](VoiceManager& v, std::function<void(const std::string&)> fn) {
             v.onRecordVolumeChange = [fn](float) { fn("volume"); };
         }},
    };
    for (const Row& r : rows) {
        for (const bool destroy : {true, false}) {
            SCOPED_TRACE(std::string(r.member) + (destroy ? " destroys" : " replaces itself"));
            // Repeats the order of SetUp after a round that destroyed the manager: settings first,
            // then the frame that runs Init.
            if (voice == nullptr) {
                voice = engine::GameObject::Create("voice")->AddComponent<VoiceManager>();
                voice->appKey = kKey;
                voice->appSecret = kSecret;
                StepFrames(1);
            }
            LogIn();
            sdk().SetResult("StartPlayAudio", 0);
            std::vector<std::string> heard;
            VoiceManager* v = voice;
            // The handler holds its own copy of `r` and runs r.arm from it while that same call
            // overwrites the member. This works only if the manager keeps the running handler
            // alive until it returns. `voice` is set to null so that the next round creates a new
            // manager.
            r.arm(*v, [&, v, destroy, r](const std::string&) {
                heard.push_back("first");
                if (destroy) {
                    engine::Object::DestroyImmediate(v->gameObject());
                    voice = nullptr;
                } else {
                    r.arm(*v, [&](const std::string&) { heard.push_back("second"); });
                }
            });
            // Both results wait for the same frame, so the second is delivered right after the
            // first handler has destroyed the manager or replaced itself.
            r.post(sdk(), cache);
            r.post(sdk(), cache);
            StepFrames(1);
            const std::vector<std::string> expected =
                destroy ? std::vector<std::string>{"first"} : std::vector<std::string>{"first", "second"};
            EXPECT_EQ(heard, expected);
        }
    }
}

// The script event list's platform lines are the result handlers driven above and in the SDK
// manager's tests with handlers that destroy or replace themselves.
TEST(SweepCoverage, PlatformEventsAreDriven) {
    // Kept by hand to match the rows of the two tests. A platform event added to the script list
    // fails here until a row drives it and its pair is entered.
    const std::set<std::pair<std::string, std::string>> driven = {
        {"QM.VoiceManager", "onStopAudioSpeech"}, {"QM.VoiceManager", "onPlayAudioStart"},
        {"QM.VoiceManager", "onPlayAudioEnd"},    {"QM.VoiceManager", "onRecordVolumeChange"},
        {"QM.SdkManager", "onInitCallback"},      {"QM.SdkManager", "onLoginCallback"},
        {"QM.SdkManager", "onPayCallback"},       {"QM.SdkManager", "onExitCallback"},
        {"QM.SdkManager", "onMaintenanceCallback"}};
    for (const auto& e : qmtest::SweptEventsOf("platform"))
        EXPECT_TRUE(driven.count(e)) << "no test drives " << e.first << " " << e.second;
}

// Calling an empty std::function throws, so each callback must be checked before use. The finished
// download still starts playback, with or without a start callback.
TEST_F(VoiceTest, UnsetCallbacksAreSkipped) {
    LogIn();
    sdk().PostRecordVolume(0.5f);
    sdk().PostPlayCompletion(0, cache + "a");
    sdk().PostStopAudioSpeech(0, 1, "u", 1, 1, cache + "a", "");
    sdk().PostDownloadFile(0, "u", cache + "talk.wav");
    StepFrames(1);
    EXPECT_EQ(CallTexts(), std::vector<std::string>{"StartPlayAudio(" + cache + "talk.wav)"});
}

// The call list is cleared first because SetUp has already recorded Init. With no account set, no
// login is attempted either, so the list stays empty.
TEST_F(VoiceTest, WithoutAccountNothingReachesTheSdk) {
    sdk().ClearCalls();
    EXPECT_FALSE(voice->StartAudioSpeech(true));
    EXPECT_FALSE(voice->StopAudioSpeech());
    EXPECT_FALSE(voice->CancleAudioMessage());
    EXPECT_FALSE(voice->PlayAudioByUrl("http://v/x"));
    EXPECT_FALSE(voice->StartPlayAudio(cache + "a.amr"));
    EXPECT_FALSE(voice->StopPlayAudio());
    EXPECT_FALSE(voice->IsPlaying());
    voice->SetVolume(0.3f);
    EXPECT_FALSE(voice->CheckLogin(Pending::PlayAudio, cache + "a.amr"));
    EXPECT_TRUE(sdk().calls().empty());
}

// The false from StartPlayAudio means that nothing was started yet, not that the request is lost:
// it asks for a login and keeps the path. The account is passed to Login twice, with an empty
// third argument. When the login result arrives, the kept path is played and the pending action
// returns to None.
TEST_F(VoiceTest, PlayWhileLoggedOutPlaysOnceTheLoginSucceeds) {
    voice->SetLoginAccount("10086");
    sdk().SetResult("Login", 0);
    sdk().SetResult("StartPlayAudio", 0);
    sdk().ClearCalls();
    EXPECT_FALSE(voice->StartPlayAudio(cache + "a.amr"));
    EXPECT_EQ(CallTexts(), std::vector<std::string>{"Login(10086, 10086, )"});
    EXPECT_EQ(voice->pendingAction(), Pending::PlayAudio);
    sdk().PostLogin(0, "10086");
    StepFrames(1);
    EXPECT_TRUE(voice->isLogin());
    EXPECT_EQ(voice->pendingAction(), Pending::None);
    EXPECT_EQ(CallTexts(), (std::vector<std::string>{"Login(10086, 10086, )", "StartPlayAudio(" + cache + "a.amr)"}));
}

// There is one pending slot, and an accepted login request overwrites it: it goes from
// PlayAudioByUrl to None, because a stop is not kept, and then to AudioSpeech. The refused request
// with code 4 leaves AudioSpeech in place, so that is what runs after the login.
TEST_F(VoiceTest, LaterOperationReplacesThePendingOne) {
    voice->SetLoginAccount("10086");
    sdk().SetResult("Login", 7);  // already logged in counts as accepted
    EXPECT_FALSE(voice->PlayAudioByUrl("http://v/x"));
    EXPECT_EQ(voice->pendingAction(), Pending::PlayAudioByUrl);
    EXPECT_FALSE(voice->StopPlayAudio());
    EXPECT_EQ(voice->pendingAction(), Pending::None);
    EXPECT_FALSE(voice->StartAudioSpeech(true));
    EXPECT_EQ(voice->pendingAction(), Pending::AudioSpeech);
    sdk().SetResult("Login", 4);  // refused: the pending operation stays
    EXPECT_FALSE(voice->CheckLogin(Pending::PlayAudio, cache + "a"));
    EXPECT_EQ(voice->pendingAction(), Pending::AudioSpeech);
    sdk().SetResult("StartAudioSpeech", 0);
    sdk().ClearCalls();
    sdk().PostLogin(0, "10086");
    StepFrames(1);
    ASSERT_EQ(sdk().calls().size(), 1u);
    EXPECT_EQ(sdk().calls()[0].method, "StartAudioSpeech");
    // The first argument is the random request number, so only the method and the flag kept from
    // the original request are compared.
    EXPECT_EQ(sdk().calls()[0].args[1], "true");
}

// The failed result empties the pending slot. The later successful login therefore sets the login
// state but must not play the old file.
TEST_F(VoiceTest, FailedLoginDropsThePendingOperation) {
    voice->SetLoginAccount("10086");
    sdk().SetResult("Login", 0);
    EXPECT_FALSE(voice->StartPlayAudio(cache + "a.amr"));
    sdk().PostLogin(6, "10086");
    StepFrames(1);
    EXPECT_FALSE(voice->isLogin());
    EXPECT_EQ(voice->pendingAction(), Pending::None);
    sdk().ClearCalls();
    sdk().PostLogin(0, "10086");
    StepFrames(1);
    EXPECT_TRUE(voice->isLogin());
    EXPECT_TRUE(sdk().calls().empty());
    // Logging out forgets the login before the SDK is asked.
    sdk().SetResult("Logout", 0);
    EXPECT_TRUE(voice->Logout());
    EXPECT_FALSE(voice->isLogin());
}

TEST_F(VoiceTest, AudioPathsStayInsideTheCacheFolder) {
    LogIn();
    AttachCallbacks();
    sdk().SetResult("StartPlayAudio", 0);
    qmtest::LogCapture log;
    // In turn: a path that climbs out of the folder, an absolute path elsewhere, a bare relative
    // name, the folder itself and an empty string. None of them may reach the SDK.
    for (const std::string& bad : {cache + "../secret.amr", std::string("/etc/passwd"), std::string("talk.wav"),
                                   cache, std::string()}) {
        EXPECT_FALSE(voice->StartPlayAudio(bad)) << bad;
    }
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Voice Manager: StartPlayAudio, path outside the audio cache"));
    // Paths reported by the SDK are held to the same rule. The download still raises its start
    // callback but nothing is played, and the recording is reported with an empty path, hence the
    // doubled space before "t".
    sdk().PostDownloadFile(0, "http://v/x", cache + "../../elsewhere/talk.wav");
    sdk().PostStopAudioSpeech(0, 5, "http://v/y", 2, 10, "/tmp/../etc/rec.amr", "t");
    StepFrames(1);
    EXPECT_TRUE(sdk().calls().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"start http://v/x", "stop 1 5 http://v/y 2  t"}));
}

TEST_F(VoiceTest, SettingsAndTokensNeverReachTheLog) {
    qmtest::LogCapture log;
    // A failing Init makes the manager log an error at the very step that handles the settings.
    sdk().SetResult("Init", 3);
    auto* other = engine::GameObject::Create("voice2")->AddComponent<VoiceManager>();
    other->appKey = kKey;
    other->appSecret = kSecret;
    StepFrames(1);
    other->SetLoginAccount("10086");
    sdk().SetResult("Login", 0);
    other->StartAudioSpeech(false);
    sdk().PostLogin(0, "10086");
    StepFrames(1);
    other->PlayAudioByUrl("http://v/x?sig=1");
    other->Logout();
    // Without any message the loop below would pass while checking nothing.
    ASSERT_FALSE(log.Messages().empty());
    for (const auto& m : log.Messages()) {
        EXPECT_EQ(m.find(kKey), std::string::npos) << m;
        // The secret starts with 172 equal letters, so a run of 40 of them is enough to fail; a
        // shortened copy in the log is caught as well as the whole.
        EXPECT_EQ(m.find(kSecret.substr(0, 40)), std::string::npos) << m;
    }
}

}  // namespace
