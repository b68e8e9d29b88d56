// The video package's media player stand-in: what it reports when opening, playing to the end,
// looping and failing, and a listener that destroys the player inside the event.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/device/video_player.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using engine::MediaPlayer;
using Kind = MediaPlayer::EventType;
using Code = MediaPlayer::ErrorCode;

class VideoPlayerTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Application::SetTemporaryCachePath(dir.str());  // the clips are the game's files
        player = engine::GameObject::Create("video")->AddComponent<MediaPlayer>();
        player->events().AddListener([this](MediaPlayer*, Kind k, Code c) {
            kinds.push_back(k);
            codes.push_back(c);
        });
    }
    // The cache path is global and still names this fixture's folder, so it goes back to the
    // default before the next test.
    void TearDown() override {
        EngineTest::TearDown();
        engine::Application::ResetToDefaults();
    }
    // The same file name is used each time, so a test has one clip at a time and opens it right
    // after writing it.
    std::string Clip(const char* json) { return dir.Write("clip.mp4", json).string(); }
    qmtest::TempDir dir;
    MediaPlayer* player = nullptr;
    std::vector<Kind> kinds;
    std::vector<Code> codes;
};

TEST_F(VideoPlayerTest, PlaysToItsEndOnTheFrameClockAndFinishesOnce) {
    ASSERT_TRUE(player->OpenMedia(Clip(R"({"duration": 0.1, "width": 8, "height": 4})"), true));
    // Opening with true as the second argument starts playback within the call, so all three
    // events are present before any frame runs.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::MetaDataReady, Kind::ReadyToPlay, Kind::Started}));
    StepFrames(2);  // 1/30 s each: first frame, then 0.067 s
    EXPECT_TRUE(player->isPlaying());
    // Seven frames come to about 0.23 s, well past the 0.1 s clip. The time stops exactly at the
    // duration, and the extra frames must not report the end again.
    StepFrames(5);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->isFinished());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::FinishedPlaying), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::FirstFrameReady), 1);
}

TEST_F(VideoPlayerTest, LoopingStartsAgainWithoutFinishing) {
    player->loop = true;
    ASSERT_TRUE(player->OpenMedia(Clip(R"({"duration": 0.1, "width": 8, "height": 4})"), true));
    // Ten frames are about 0.33 s, so the clip wraps around several times; the time stays below
    // the duration and no end is reported.
    StepFrames(10);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_LT(player->currentTime(), 0.1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Kind::FinishedPlaying), 0);
}

TEST_F(VideoPlayerTest, MissingAndBrokenFilesAreErrorsWithTheirCodes) {
    // The path lies inside the permitted folder, so this fails because the file is absent and not
    // because of where it is.
    EXPECT_FALSE(player->OpenMedia((dir.path() / "none.mp4").string(), true));
    EXPECT_FALSE(player->OpenMedia(Clip("not json"), true));
    // Valid JSON with a width of 0 counts as undecodable, the same as text that cannot be parsed.
    EXPECT_FALSE(player->OpenMedia(Clip(R"({"duration": 1, "width": 0, "height": 4})"), true));
    EXPECT_EQ(codes, (std::vector<Code>{Code::LoadFailed, Code::DecodeFailed, Code::DecodeFailed}));
    EXPECT_FALSE(player->isOpen());
}

// A script names the clip: one outside the game's folders is not read, so its content (or
// whether it exists) never shows.
TEST_F(VideoPlayerTest, AClipOutsideTheGameFoldersIsNotOpened) {
    qmtest::TempDir outside;
    const auto clip = outside.Write("clip.mp4", R"({"duration": 1, "width": 8, "height": 4})");
    // The link itself sits inside the permitted folder but leads out of it, so the check has to
    // look at where a path really ends.
    std::filesystem::create_symlink(outside.path(), dir.path() / "link");
    qmtest::LogCapture log;
    EXPECT_FALSE(player->OpenMedia(clip.string(), true));
    EXPECT_FALSE(player->OpenMedia((dir.path() / "link/clip.mp4").string(), true));
    // Climbs out of the permitted folder with ".." after starting inside it, so comparing the
    // beginning of the path text would not be enough.
    EXPECT_FALSE(player->OpenMedia((dir.path() / "../" / outside.path().filename() / "clip.mp4").string(), true));
    EXPECT_EQ(codes, (std::vector<Code>{Code::LoadFailed, Code::LoadFailed, Code::LoadFailed}));
    EXPECT_FALSE(player->isOpen());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[MediaPlayer] cannot open \"" + clip.string() + "\": '" +
                                                            clip.string() + "' is outside the game's folders"));
}

TEST_F(VideoPlayerTest, FramesAreExtractedOnTheNextFrameAtTheVideoSize) {
    ASSERT_TRUE(player->OpenMedia(Clip(R"({"duration": 1, "width": 8, "height": 4})"), false));
    int width = 0;
    // The callback writes to a local variable and runs during the next frame step, so width has to
    // stay in scope until then. It is still 0 right after the request.
    ASSERT_TRUE(player->ExtractFrameAsync(0.5, [&](std::shared_ptr<engine::Texture> t) { width = t->width(); }));
    EXPECT_EQ(width, 0);
    StepFrames(1);
    EXPECT_EQ(width, 8);
}

// The event outlives the player while it is being raised: the next listener of the same raise is
// skipped cleanly, nothing reads freed memory.
TEST_F(VideoPlayerTest, AListenerMayDestroyThePlayerInsideTheEvent) {
    auto* go = engine::GameObject::Create("doomed");
    auto* doomed = go->AddComponent<MediaPlayer>();
    int after = 0;
    doomed->events().AddListener([go](MediaPlayer*, Kind, Code) { engine::Object::DestroyImmediate(go); });
    doomed->events().AddListener([&after](MediaPlayer*, Kind, Code) { ++after; });
    // The clip is valid and still the result is false, because the first event destroys the player
    // before the call can finish.
    EXPECT_FALSE(doomed->OpenMedia(Clip(R"({"duration": 1, "width": 8, "height": 4})"), true));
    EXPECT_EQ(engine::GameObject::Find("doomed"), nullptr);
    // The first raise may or may not reach the second listener, so up to one call is accepted;
    // further events must not follow once the player is gone.
    EXPECT_LE(after, 1);
}

}  // namespace
