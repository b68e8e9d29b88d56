/*
 * These tests play clips on a real audio source and step the engine frame by frame, where 30
 * frames make one second. The fixture notes the time of each OnFinish call, so a test can check
 * both whether a sound was reported as finished and when. They cover natural ends, stops, pauses,
 * fades, following a transform, muting and fade times that make no sense.
 */
#include "world/audio_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/game_object.h"
#include "engine/loop/time.h"
#include "testing/engine_test.h"

namespace {

using engine::AudioClip;
using QM::AudioObject;

class AudioObjectTest : public qmtest::EngineTest {
  protected:
    // The source and the callback are in place before the first frame is stepped, so the component
    // never runs a frame without them.
    void SetUp() override {
        EngineTest::SetUp();
        auto* go = engine::GameObject::Create("sound");
        source = go->AddComponent<engine::AudioSource>();
        audio = go->AddComponent<AudioObject>();
        audio->audioSource = source;
        audio->OnFinish = [this] { finishes.push_back(engine::Time::timeAsDouble()); };
        StepFrames(1);
    }
    double Now() const { return engine::Time::timeAsDouble(); }

    engine::AudioSource* source = nullptr;
    AudioObject* audio = nullptr;
    // One entry for each OnFinish call, taken from the same clock as Now(), so the two can be
    // subtracted.
    std::vector<double> finishes;
};

// The end is found by a periodic check and not at the exact moment, hence a range: never before
// the clip's 1 s, and at most one long wait plus two frames after it.
TEST_F(AudioObjectTest, NaturalEndRaisesOnFinishWithinAWatchIntervalAndAFrame) {
    const double start = Now();
    audio->Play(AudioClip::Create("bell", 1.0f));
    StepFrames(90);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_GE(finishes[0] - start, 1.0);
    EXPECT_LE(finishes[0] - start, 1.0 + AudioObject::LongWaitSeconds + 2 * kFrame);
}

TEST_F(AudioObjectTest, StopsNeverRaiseOnFinish) {
    audio->Play(AudioClip::Create("bell", 1.0f));
    StepFrames(10);
    audio->Stop();
    StepFrames(60);
    // The 0.2 s delay is 6 frames, so after 10 frames the fading stop meets a sound that has
    // begun. The first stop above is the immediate one.
    audio->PlayWithDelay(AudioClip::Create("bell", 1.0f), 0.2f);
    StepFrames(10);
    audio->Stop(0.5f);
    StepFrames(90);
    EXPECT_TRUE(finishes.empty());
    EXPECT_FALSE(source->isPlaying());
}

// The pause comes at 0.5 s and lasts 3 s, far longer than the half second left, so a check that
// only asked whether the source is playing would report an end here.
TEST_F(AudioObjectTest, PausedSoundIsNotFinished) {
    audio->Play(AudioClip::Create("bell", 1.0f));
    StepFrames(15);
    audio->Pause();
    StepFrames(90);
    EXPECT_TRUE(finishes.empty()) << "a pause is not the end of the sound";
    audio->Resume();
    StepFrames(60);
    EXPECT_EQ(finishes.size(), 1u);
}

TEST_F(AudioObjectTest, FadeOutFollowsElapsedTime) {
    audio->Play(AudioClip::Create("theme", 30.0f));
    StepFrames(3);
    audio->Stop(2.0f);
    StepFrames(30);  // 1 s of the 2 s fade
    EXPECT_NEAR(source->volume(), 0.5f, 0.1f) << "half way, not a hard cut at the end";
    EXPECT_TRUE(source->isPlaying());
    // 63 frames in all, three more than the 2 s fade needs.
    StepFrames(33);
    EXPECT_EQ(source->volume(), 0.0f);
    EXPECT_FALSE(source->isPlaying()) << "stopped once the fade is over";
}

TEST_F(AudioObjectTest, CrossFadeIsBoundedByWhatIsLeftOfTheOldClip) {
    auto old = AudioClip::Create("old", 10.0f);
    auto next = AudioClip::Create("new", 20.0f);
    audio->Play(old);
    source->SetTime(9.0f);
    audio->PlayWithFade(next, 4.0f);  // fade-out min(1 s left, 2 s) = 1 s
    StepFrames(15);
    EXPECT_EQ(source->clip(), old);
    EXPECT_NEAR(source->volume(), 0.5f, 0.15f);
    // 33 frames after the call, just past the 1 s fade-out, the new clip has only begun to fade
    // in. Another 33 frames bring it to full volume. The replaced clip must not count as finished.
    StepFrames(18);
    EXPECT_EQ(source->clip(), next) << "the new clip starts after the 1 s fade-out";
    EXPECT_LT(source->volume(), 0.3f) << "and fades in";
    StepFrames(33);
    EXPECT_EQ(source->volume(), 1.0f);
    EXPECT_TRUE(finishes.empty());
}

TEST_F(AudioObjectTest, CrossFadeWithNothingPlayingStartsAtFullVolume) {
    audio->PlayWithFade(AudioClip::Create("new", 5.0f), 4.0f);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->volume(), 1.0f);
}

// The position is copied once on binding and then every 15 frames: after 5 frames the old value
// still stands, after 17 the new one has arrived.
TEST_F(AudioObjectTest, FollowCopiesPositionUntilPlayOrDestruction) {
    auto* target = engine::GameObject::Create("target");
    target->transform()->SetPosition({1, 0, 0});
    audio->BindTransform(target->transform());
    EXPECT_EQ(audio->transform()->position(), engine::Vector3(1, 0, 0)) << "copied at once";
    target->transform()->SetPosition({2, 0, 0});
    StepFrames(5);
    EXPECT_EQ(audio->transform()->position(), engine::Vector3(1, 0, 0)) << "only every 0.5 s";
    StepFrames(12);
    EXPECT_EQ(audio->transform()->position(), engine::Vector3(2, 0, 0));
    audio->Play(AudioClip::Create("bell", 1.0f));
    target->transform()->SetPosition({3, 0, 0});
    StepFrames(30);
    EXPECT_EQ(audio->transform()->position(), engine::Vector3(2, 0, 0)) << "a play ends the follow";
    // Binding copies (3, 0, 0) at once. The target is then destroyed, and the following second
    // spans two copy times that must cope with a target that is gone.
    audio->BindTransform(target->transform());
    engine::Object::DestroyImmediate(target);
    StepFrames(30);
    EXPECT_EQ(audio->transform()->position(), engine::Vector3(3, 0, 0));
}

TEST_F(AudioObjectTest, MuteReadsAndWritesTheSource) {
    audio->SetMute(true);
    EXPECT_TRUE(source->mute());
    source->SetMute(false);
    EXPECT_FALSE(audio->mute());
}

// Fade times a script or the server may send that no fade can reach: the sound still stops
// within a couple of frames, and the volume is never left at a value that is not a number.
struct BadFade {
    const char* name;
    float fadeTime;
};

class AudioObjectBadFadeTest : public AudioObjectTest, public ::testing::WithParamInterface<BadFade> {};

// Three frames are far too few for the 30 s clip to end by itself, so a silent source can only
// come from the stop.
TEST_P(AudioObjectBadFadeTest, StopEndsTheSound) {
    audio->Play(AudioClip::Create("theme", 30.0f));
    StepFrames(3);
    audio->Stop(GetParam().fadeTime);
    StepFrames(3);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(std::isnan(source->volume()));
    EXPECT_TRUE(finishes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioObjectBadFadeTest,
                         ::testing::Values(BadFade{"NotANumber", std::numeric_limits<float>::quiet_NaN()},
                                           BadFade{"NegativeNotANumber", -std::numeric_limits<float>::quiet_NaN()},
                                           BadFade{"Negative", -1.0f}, BadFade{"Zero", 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
