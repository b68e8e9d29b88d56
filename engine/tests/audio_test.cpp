/*
 * Drives one AudioSource through play, pause, delay and loop by stepping frames of a given length
 * and checking the position it reports. The fixture gives each test a new source that has already
 * run one frame, so the stepped seconds alone decide the expected time.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/loop/time.h"
#include "testing/engine_test.h"

namespace {

using engine::AudioClip;
using engine::AudioSource;

class AudioTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        src = engine::GameObject::Create("speaker")->AddComponent<AudioSource>();
        StepFrames(1);  // the source has started
    }
    AudioSource* src = nullptr;
};

TEST_F(AudioTest, PlaysForItsLengthInUnscaledTime) {
    engine::Time::SetTimeScale(0.0f);
    src->SetClip(AudioClip::Create("bell", 1.0f));
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    // With the time scale at 0, ten frames of 0.05 still move the position to 0.5, half of the
    // one-second clip.
    StepFrames(10, 0.05);
    EXPECT_NEAR(src->time(), 0.5f, 1e-4);
    StepFrames(10, 0.05);
    EXPECT_FALSE(src->isPlaying()) << "stopped by itself at the end";
    EXPECT_EQ(src->time(), 0.0f);
}

TEST_F(AudioTest, PauseKeepsThePositionAndStopRewinds) {
    src->SetClip(AudioClip::Create("bell", 2.0f));
    src->Play();
    StepFrames(5, 0.1);
    src->Pause();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_TRUE(src->isPaused());
    // These frames add up to 2 s, the whole clip, so a pause that let time through would show.
    StepFrames(20, 0.1);
    EXPECT_NEAR(src->time(), 0.5f, 1e-4);
    src->UnPause();
    StepFrames(5, 0.1);
    EXPECT_NEAR(src->time(), 1.0f, 1e-4);
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->time(), 0.0f);
}

TEST_F(AudioTest, DelayedPlayCountsDownWhileReportingPlaying) {
    src->SetClip(AudioClip::Create("bell", 1.0f));
    src->PlayDelayed(0.3f);
    StepFrames(2, 0.1);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(src->time(), 0.0f);
    // Four frames make 0.4 s; the delay takes 0.3 of it and leaves 0.1 played.
    StepFrames(2, 0.1);
    EXPECT_NEAR(src->time(), 0.1f, 1e-4);
}

TEST_F(AudioTest, LoopWrapsAndNoClipNeverPlays) {
    src->Play();
    EXPECT_FALSE(src->isPlaying());
    src->SetClip(AudioClip::Create("wind", 1.0f));
    src->SetLoop(true);
    src->Play();
    // 1.3 s into a 1 s loop wraps to 0.3.
    StepFrames(13, 0.1);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 0.3f, 1e-4);
    src->SetMute(true);
    EXPECT_TRUE(src->mute());
    src->SetVolume(3);
    EXPECT_EQ(src->volume(), 1.0f);
}

}  // namespace
