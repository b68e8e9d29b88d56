/*
 * Tests the drawing board through its two ways in: pointer events sent through a UI scene, and
 * direct calls such as AddPoint, Undo and SetImageData. The fixture builds a new board for each
 * test and collects the reported points and stroke ends; the tests then compare these and the
 * pixels of paintTexture with counts worked out by hand. Two parameterised suites cover picture
 * data that must be refused and strokes with extreme coordinates or radii. Their upload and
 * pixel-write counters show how much work was done, which the picture alone would not.
 */
#include "ui/drawing_board.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"

namespace {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

// The tests count this colour without setting paintColor first, so it has to equal the board's
// starting colour.
const Color kGreen(0, 1, 0, 1);

// A 200 x 100 board centred on a 1280 x 720 overlay canvas: pixel (x, y) lies under the screen
// point (540 + x, 310 + y).
class DrawingBoardTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = qmtest::UiScene::Create();
        auto* obj = scene.Element("board", Vector2(200, 100))->gameObject();
        image = obj->AddComponent<engine::RawImage>();
        board = obj->AddComponent<QM::DrawingBoard>();
        // Both listeners only record, so a test can check which points were reported, in which
        // order, and how many strokes ended.
        board->onDrawPoint->AddListener([this](Vector2 p) { points.push_back(p); });
        board->endDrawEvent->AddListener([this] { ++ends; });
    }
    // The offsets are the board's lower left corner: (1280 - 200) / 2 = 540 and (720 - 100) / 2 =
    // 310.
    static Vector2 Screen(float x, float y) { return Vector2(540 + x, 310 + y); }
    // Press and release at one place with no move between them make a complete stroke with a
    // single stamp.
    void Tap(float x, float y) {
        scene.events->PointerDown(Screen(x, y));
        scene.events->PointerUp(Screen(x, y));
    }
    // Counts exact matches over the whole texture, so a stray pixel anywhere changes the result.
    int Painted(Color c) const {
        int n = 0;
        const auto* t = board->paintTexture.get();
        for (int y = 0; y < t->height(); ++y)
            for (int x = 0; x < t->width(); ++x) n += t->GetPixel(x, y) == c ? 1 : 0;
        return n;
    }
    Color At(int x, int y) const { return board->paintTexture->GetPixel(x, y); }

    qmtest::UiScene scene;
    engine::RawImage* image = nullptr;
    QM::DrawingBoard* board = nullptr;
    std::vector<Vector2> points;
    int ends = 0;
};

TEST_F(DrawingBoardTest, ATapPaintsOneDiscAndReportsOnePointAndOneEnd) {
    EXPECT_EQ(board->paintTexture->width(), 200);
    EXPECT_EQ(board->paintTexture->height(), 100);
    EXPECT_EQ(Painted(Color::white()), 200 * 100);
    EXPECT_EQ(image->texture(), nullptr);  // not shown before the first paint

    Tap(100, 50);
    EXPECT_EQ(Painted(kGreen), 113);  // the offsets with i*i + j*j <= 36
    // The rim belongs to the disc: 6 * 6 + 0 * 0 = 36 is painted, while 5 * 5 + 4 * 4 = 41 is
    // outside.
    EXPECT_EQ(At(106, 50), kGreen);
    EXPECT_EQ(At(105, 54), Color::white());
    EXPECT_EQ(points, (std::vector<Vector2>{Vector2(100, 50)}));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(image->texture(), board->paintTexture);
    EXPECT_TRUE(board->CanUndo());
}

TEST_F(DrawingBoardTest, AStampOnTheLastColumnPaintsOnlyTheHalfInside) {
    board->AddPoint(Vector3(199.7f, 50, 0));
    // 199.7 is cut to column 199. The centre column of the disc has 13 pixels and each side (113 -
    // 13) / 2 = 50, so 50 + 13 = 63 lie on the board. Rounding to 200 would leave only 50.
    EXPECT_EQ(Painted(kGreen), 63);
    EXPECT_TRUE(points.empty());  // AddPoint reports nothing unless asked
    // Radius 0 still paints the centre pixel, which makes 64; the negative radius further down
    // paints nothing.
    board->SetPaintSize(0);
    board->AddPoint(Vector3(5, 5, 0), std::nullopt, false);
    EXPECT_EQ(Painted(kGreen), 64);
    EXPECT_EQ(points.size(), 1u);
    board->SetPaintSize(-1);
    board->AddPoint(Vector3(20, 20, 0));
    EXPECT_EQ(Painted(kGreen), 64);
}

TEST_F(DrawingBoardTest, ErasePaintsWhiteAndAnUnknownTypeCountsAsErase) {
    board->paintColor = Color(1, 0, 0, 0);
    board->AddPoint(Vector3(50, 50, 0));
    EXPECT_EQ(At(50, 50), Color(1, 0, 0, 1));  // three channels: no transparency
    board->paintType = static_cast<int>(QM::DrawingBoard::PaintType::Erase);
    board->AddPoint(Vector3(50, 50, 0));
    // The eraser has the same centre and radius as the stroke, so it covers the red disc exactly
    // and no coloured rim is left.
    EXPECT_EQ(Painted(Color::white()), 200 * 100);
    board->paintType = 0;
    board->AddPoint(Vector3(50, 50, 0));
    board->paintType = 7;
    board->AddPoint(Vector3(50, 50, 0));
    EXPECT_EQ(Painted(Color::white()), 200 * 100);
}

TEST_F(DrawingBoardTest, ElevenStrokesKeepTenUndoSteps) {
    // The centres lie 15 apart and a disc is 13 pixels wide, so no two strokes overlap and each
    // adds its own 113 pixels. With ten steps kept, the blank board saved before the first stroke
    // is the one dropped, and ten undos end at the picture with that stroke.
    for (int s = 0; s < 11; ++s) Tap(10.0f + 15.0f * static_cast<float>(s), 50);
    EXPECT_EQ(board->saveStepList.size(), 10u);
    for (int u = 0; u < 10; ++u) board->Undo();
    EXPECT_FALSE(board->CanUndo());
    EXPECT_EQ(At(10, 50), kGreen);  // the first stroke stays
    EXPECT_EQ(At(25, 50), Color::white());
    EXPECT_EQ(Painted(kGreen), 113);
    board->Undo();  // nothing left: no change
    EXPECT_EQ(Painted(kGreen), 113);
    // Clean also removes the first stroke, which Undo could no longer reach.
    board->Clean();
    EXPECT_EQ(Painted(Color::white()), 200 * 100);
}

TEST_F(DrawingBoardTest, ADragThatLeavesAndComesBackDrawsStraightFromTheLastPointInside) {
    // A thin line is needed to tell the two possible paths apart: with a large radius the right
    // segment could also colour the pixel that has to stay white.
    board->SetPaintSize(1);
    scene.events->PointerDown(Screen(20, 50));
    scene.events->PointerMove(Screen(60, 50));
    scene.events->PointerMove(Screen(20, 190));  // above the board: ignored
    scene.events->PointerMove(Screen(80, 20));
    scene.events->PointerUp(Screen(80, 20));
    EXPECT_EQ(At(40, 50), kGreen);
    // The midpoint of the segment from (60, 50) to (80, 20).
    EXPECT_EQ(At(70, 35), kGreen);
    // A segment from the point outside would cross y 50 near x 69.
    EXPECT_EQ(At(69, 50), Color::white());
    EXPECT_EQ(points, (std::vector<Vector2>{Vector2(20, 50), Vector2(60, 50), Vector2(80, 20)}));
    EXPECT_EQ(ends, 1);
    // Cleared on release, so that the next stroke does not join on to this one. The whole drag
    // counts as one undo step, however many segments it drew.
    EXPECT_FALSE(board->startPoint);
    EXPECT_EQ(board->saveStepList.size(), 1u);
}

TEST_F(DrawingBoardTest, WithDrawingOffThePointerDoesNothingButTheCallsStillWork) {
    board->drawEnable = false;
    Tap(100, 50);
    EXPECT_EQ(Painted(kGreen), 0);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(board->CanUndo());
    // drawEnable holds back only the pointer. Here the test itself saves the blank board as an
    // undo step before it paints, and Undo goes back to that.
    board->SaveImage();
    board->AddPoint(Vector3(100, 50, 0));
    EXPECT_EQ(Painted(kGreen), 113);
    board->Undo();
    EXPECT_EQ(Painted(kGreen), 0);
}

TEST_F(DrawingBoardTest, PictureDataRoundTripsAsBase64) {
    // Colours whose bytes are no valid text in any 8-bit or UTF-8 reading.
    board->paintColor = Color(128 / 255.0f, 0, 1, 1);
    board->AddPoint(Vector3(3, 3, 0));
    board->paintColor = Color(0xC3 / 255.0f, 0x28 / 255.0f, 0x9F / 255.0f, 1);
    board->AddPoint(Vector3(150, 70, 0));
    const auto before = board->paintTexture->GetRawTextureData();
    const std::string text = board->GetImageData();
    // Three bytes per pixel make 60000 bytes, and base64 turns each three bytes into four
    // characters: 80000, with no padding because 60000 divides by 3.
    EXPECT_EQ(text.size(), 200u * 100u * 3u / 3u * 4u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);

    // Wiping the board first makes sure that the equal bytes below come from the loaded text and
    // not from the old picture.
    board->Clean();
    ASSERT_TRUE(board->SetImageData(text));
    EXPECT_EQ(board->paintTexture->GetRawTextureData(), before);
    EXPECT_EQ(image->texture(), board->paintTexture);
}

struct BadData {
    const char* name;
    std::string text;
};
// GoogleTest finds this by argument type and prints the name instead of a dump of the struct with
// its long text.
void PrintTo(const BadData& d, std::ostream* os) {
    *os << d.name;
}

// Taking both bases gives each case its own new board and the parameter.
class DrawingBoardBadData : public DrawingBoardTest, public ::testing::WithParamInterface<BadData> {};

// Pictures come from other players: only the board's exact byte count is loaded.
TEST_P(DrawingBoardBadData, IsRefusedAndLeavesThePictureUnchanged) {
    // The disc makes the picture differ from a blank board, so a refusal that wiped it would show.
    board->AddPoint(Vector3(100, 50, 0));
    const auto before = board->paintTexture->GetRawTextureData();
    // The upload count also catches a load that wrote the texture and then put the old bytes back.
    const int uploads = board->paintTexture->uploadCount();
    EXPECT_FALSE(board->SetImageData(GetParam().text));
    EXPECT_EQ(board->paintTexture->GetRawTextureData(), before);
    EXPECT_EQ(board->paintTexture->uploadCount(), uploads);
}

// Four 'A' characters decode to three zero bytes, so bytes must be a multiple of 3; the division
// would drop a remainder.
std::string Zeros(std::size_t bytes) {
    return std::string(bytes / 3 * 4, 'A');
}

// The board needs exactly 60000 bytes. The cases decode to 59997, 60003 and, since "AAA=" holds
// two bytes, 60002; then come an empty text, a text of the right length outside the alphabet, and
// padding before the end.
INSTANTIATE_TEST_SUITE_P(Cases, DrawingBoardBadData,
                         ::testing::Values(BadData{"OnePixelShort", Zeros(200 * 100 * 3 - 3)},
                                           BadData{"OnePixelLong", Zeros(200 * 100 * 3 + 3)},
                                           BadData{"TwoBytesLongPadded", Zeros(200 * 100 * 3) + "AAA="},
                                           BadData{"Empty", ""},
                                           BadData{"NotBase64", std::string(200 * 100 * 4, '~')},
                                           BadData{"PaddingInside", "AA==" + Zeros(200 * 100 * 3)}),
                         [](const ::testing::TestParamInfo<BadData>& i) {
                             return std::string(i.param.name);
                         });

// Strokes of other players are replayed with AddPoint: any float may arrive, and any radius may
// have been set. A point that is not finite is refused; a finite one far away paints what of its
// disc lies on the board, and the work never exceeds the board's pixels.
struct StrokeCase {
    const char* name;
    Vector3 point;
    // Without a value AddPoint makes one stamp; with one it draws a segment between the two
    // points.
    std::optional<Vector3> end;
    int radius;
    int painted;   // green pixels afterwards
    bool refused;  // ignored with a warning: nothing painted, raised or uploaded
};
void PrintTo(const StrokeCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawingBoardStroke : public DrawingBoardTest, public ::testing::WithParamInterface<StrokeCase> {};

TEST_P(DrawingBoardStroke, PaintsOnlyTheBoardAndRefusesWhatIsNotANumber) {
    const StrokeCase& c = GetParam();
    board->SetPaintSize(c.radius);
    qmtest::LogCapture log;
    // The counters run on through the life of the texture, so the test compares differences from
    // here.
    const int uploads = board->paintTexture->uploadCount();
    const std::int64_t writes = board->paintTexture->setPixelCount();
    board->AddPoint(c.point, c.end, false);
    EXPECT_EQ(Painted(kGreen), c.painted);
    // At most the board once per stamp: a segment is 100 stamps.
    EXPECT_LE(board->paintTexture->setPixelCount() - writes, (c.end ? 100 : 1) * 200 * 100);
    EXPECT_EQ(points.size(), c.refused ? 0u : 1u);
    // An accepted call uploads once, even for a segment of 100 stamps and even when its disc
    // misses the board and paints nothing.
    EXPECT_EQ(board->paintTexture->uploadCount() - uploads, c.refused ? 0 : 1);
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning,
                           "[DrawingBoard] AddPoint: a point that is not a finite number is ignored"),
              c.refused);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The distance from kMax to -kMax overflows a float, so a segment between them cannot be stepped
// by a plain difference.
constexpr float kMax = std::numeric_limits<float>::max();
constexpr int kIntMax = std::numeric_limits<int>::max();

// The farthest corner is about 112 pixels from (100, 50), so a radius of 300 or more fills all
// 20000 pixels. 50000 squared is 2.5 billion, more than a 32-bit int holds. From x -50001 that
// radius ends one pixel short of column 0. A NaN in z changes nothing, as only x and y count.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingBoardStroke,
    ::testing::Values(
        StrokeCase{"NaNPoint", Vector3(kNaN, 50, 0), std::nullopt, 6, 0, true},
        StrokeCase{"InfinitePoint", Vector3(50, kInf, 0), std::nullopt, 6, 0, true},
        StrokeCase{"MinusInfinitePoint", Vector3(-kInf, 50, 0), std::nullopt, 6, 0, true},
        StrokeCase{"NaNEndPoint", Vector3(50, 50, 0), Vector3(10, kNaN, 0), 6, 0, true},
        StrokeCase{"InfiniteEndPoint", Vector3(50, 50, 0), Vector3(kInf, 10, 0), 6, 0, true},
        StrokeCase{"NaNDepthCountsNot", Vector3(100, 50, kNaN), std::nullopt, 6, 113, false},
        StrokeCase{"HugePoint", Vector3(1e30f, 50, 0), std::nullopt, 6, 0, false},
        StrokeCase{"LargestNegativePoint", Vector3(-kMax, -kMax, 0), std::nullopt, 6, 0, false},
        // From the far left to the far right: the stamp half way lies on x 0.
        StrokeCase{"SegmentAcrossTheFloatRange", Vector3(kMax, 50, 0), Vector3(-kMax, 50, 0), 6, 63, false},
        StrokeCase{"SegmentFarAway", Vector3(1e9f, 1e9f, 0), Vector3(2e9f, 2e9f, 0), 6, 0, false},
        StrokeCase{"RadiusPastTheBoard", Vector3(100, 50, 0), std::nullopt, 300, 200 * 100, false},
        StrokeCase{"RadiusPastTheSquareOfAnInt", Vector3(100, 50, 0), std::nullopt, 50000, 200 * 100, false},
        StrokeCase{"LargestRadius", Vector3(100, 50, 0), std::nullopt, kIntMax, 200 * 100, false},
        StrokeCase{"LargestRadiusFromFarAway", Vector3(-1e9f, 50, 0), std::nullopt, kIntMax, 200 * 100, false},
        StrokeCase{"LargeRadiusJustMissing", Vector3(-50001, 50, 0), std::nullopt, 50000, 0, false},
        // x 0 is 50,000 away from a centre at -50,000: one pixel of the rim reaches the board.
        StrokeCase{"LargeRadiusRimTouching", Vector3(-50000, 50, 0), std::nullopt, 50000, 1, false},
        StrokeCase{"LargeRadiusSegment", Vector3(150, 50, 0), Vector3(50, 50, 0), 1000, 200 * 100, false}),
    [](const ::testing::TestParamInfo<StrokeCase>& i) { return std::string(i.param.name); });

}  // namespace
