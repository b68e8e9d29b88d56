// The voice SDK stand-in: recorded calls, answers only from handlers, and results delivered in
// order by the per-frame pump, also when posted from another thread.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/device/voice_sdk.h"
#include "testing/engine_test.h"

namespace {

using engine::VoiceSdk;

// Writes down the callbacks in the order they arrive. With removeOnLogin set, it unregisters
// itself from inside the login callback, while the delivery is still going on.
struct Recorder : engine::VoiceSdkListener {
    std::vector<std::string> seen;
    VoiceSdk* removeOnLogin = nullptr;
    void OnLogin(int code, const std::string& id) override {
        seen.push_back("login " + std::to_string(code) + " " + id);
        if (removeOnLogin) removeOnLogin->RemoveListener(this);
    }
    void OnRecordVolume(float v) override { seen.push_back("volume " + std::to_string(v)); }
};

class VoiceSdkTest : public qmtest::EngineTest {};

TEST_F(VoiceSdkTest, AnswersOnlyFromHandlersAndPumpsInOrder) {
    VoiceSdk& sdk = VoiceSdk::Instance();
    // With no result set, the call reports that it was not simulated, yet it is still recorded.
    EXPECT_EQ(sdk.Logout(), VoiceSdk::kNotSimulated);
    sdk.SetResult("Logout", 0);
    EXPECT_EQ(sdk.Logout(), 0);
    std::uint64_t id = 42;
    sdk.ReplaceRequestId(7);
    sdk.StartAudioSpeech(id, true);
    // The id goes both ways: 42 is what the call records, 7 is what comes back. The two Logout
    // calls come first, so this one is at index 2.
    EXPECT_EQ(id, 7u);
    ASSERT_EQ(sdk.calls().size(), 3u);
    EXPECT_EQ(sdk.calls()[2].args, (std::vector<std::string>{"42", "true"}));

    Recorder a, b;
    sdk.AddListener(&a);
    sdk.AddListener(&b);
    a.removeOnLogin = &sdk;
    std::thread poster([&sdk] {
        sdk.PostRecordVolume(0.5f);
        sdk.PostLogin(0, "u");
    });
    // Joining before the next post fixes the queue order: 0.5, login, 0.25.
    poster.join();
    sdk.PostRecordVolume(0.25f);
    EXPECT_TRUE(a.seen.empty());
    StepFrames(1);
    // The first listener left during the login, so it misses the later volume, and the second one
    // must not be skipped because of that.
    EXPECT_EQ(a.seen, (std::vector<std::string>{"volume 0.500000", "login 0 u"}));
    EXPECT_EQ(b.seen, (std::vector<std::string>{"volume 0.500000", "login 0 u", "volume 0.250000"}));
}

}  // namespace
