/*
 * Covers the small host helpers: rounding and triangle maths, the RC4 stream cipher, time and
 * garbage collection hooks, HTTP download, and the helpers that load assets. The maths and cipher
 * tests are tables of inputs with known results. Downloads run against a local test server, and
 * Fetch turns the callback into a plain return value. The asset tests install a loader backed by a
 * map, so each test decides which paths exist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/core.h"
#include "host/host_assets.h"
#include "host/math_util.h"
#include "host/rc4.h"
#include "host/utils.h"
#include "host/wget.h"
#include "testing/engine_test.h"
#include "testing/http_server.h"
#include "testing/log_capture.h"

namespace {

using QM::MathUtil;
using QM::RC4;

struct Pow2Case {
    std::uint32_t in;
    std::int32_t out;
};
void PrintTo(const Pow2Case& c, std::ostream* os) {
    *os << c.in;
}
class RoundUpPower2Test : public ::testing::TestWithParam<Pow2Case> {};
TEST_P(RoundUpPower2Test, Smears) {
    EXPECT_EQ(MathUtil::RoundUpPower2(GetParam().in), GetParam().out);
}
// Powers of two stay as they are and other values go up to the next one: 5 gives 8, 65 gives 128.
// The result is signed, so 2^30 + 1 rounds to 2^31, which appears as the lowest negative number.
// Above 2^31 no power fits in 32 bits and the result is 0.
INSTANTIATE_TEST_SUITE_P(Cases, RoundUpPower2Test,
                         ::testing::Values(Pow2Case{0, 0}, Pow2Case{1, 1}, Pow2Case{2, 2}, Pow2Case{5, 8},
                                           Pow2Case{64, 64}, Pow2Case{65, 128},
                                           Pow2Case{(1u << 30) + 1, 1 << 30 << 1},
                                           Pow2Case{(1u << 31) + 1, 0}, Pow2Case{0xFFFFFFFFu, 0}));

// c is the cosine of the angle and a is a side next to it. The meaning of o depends on type: for
// OppositeSide it is the other side next to the angle and the result is the side facing it; for
// AdjacentSide it is the facing side and the result is the missing neighbour.
struct CosineCase {
    float c, a, o;
    MathUtil::SideType type;
    float expected;
};
void PrintTo(const CosineCase& c, std::ostream* os) {
    *os << "sides " << c.c << ", " << c.a << ", " << c.o;
}
class CosineLawTest : public ::testing::TestWithParam<CosineCase> {};
TEST_P(CosineLawTest, SideLength) {
    const auto& p = GetParam();
    EXPECT_NEAR(MathUtil::GetSideLengthAccordingToCosineLaw(p.c, p.a, p.o, p.type), p.expected, 1e-5f);
}
using ST = MathUtil::SideType;
// The results follow from facing² = a² + b² - 2abc. With c = 0, sides 3 and 4 give 5, and side 3
// with facing side 5 gives 4. A side of length 0 gives 0, even where the formula alone would give
// 3. In the last case the roots are about -0.11 and -5.29, so no side length is possible.
INSTANTIATE_TEST_SUITE_P(Cases, CosineLawTest,
                         ::testing::Values(CosineCase{0, 3, 4, ST::OppositeSide, 5},
                                           CosineCase{0, 3, 5, ST::AdjacentSide, 4},
                                           CosineCase{0, 3, 0, ST::OppositeSide, 0},
                                           CosineCase{0, 3, 0, ST::AdjacentSide, 0},
                                           CosineCase{0.5f, 0, 2, ST::OppositeSide, 0},
                                           CosineCase{0.5f, 1, 1, ST::OppositeSide, 1},
                                           // o too short to reach the ray: no triangle
                                           CosineCase{0, 3, 2, ST::AdjacentSide, 0},
                                           // both roots negative (obtuse angle, o < a)
                                           CosineCase{-0.9f, 3, 2.9f, ST::AdjacentSide, 0}));

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
// Writes the high four bits first, then the low four, in capitals to match the table: the byte
// 0xF3 becomes "F3".
std::string Hex(const std::vector<std::uint8_t>& b) {
    static const char* k = "0123456789ABCDEF";
    std::string s;
    for (auto x : b) {
        s += k[x >> 4];
        s += k[x & 15];
    }
    return s;
}

struct Rc4Case {
    const char* key;
    const char* plain;
    const char* cipher;
};
void PrintTo(const Rc4Case& c, std::ostream* os) {
    *os << "key \"" << c.key << '"';
}
class RC4Test : public ::testing::TestWithParam<Rc4Case> {};
// RC4 uses the same operation in both directions, so running the output through it again gives the
// input. That needs a second object with the same key, because the first one's key stream has
// already moved on.
TEST_P(RC4Test, PublishedVectorsAndRoundTrip) {
    auto plain = Bytes(GetParam().plain);
    std::vector<std::uint8_t> out(plain.size());
    RC4 enc(Bytes(GetParam().key));
    enc.ProcessBytes(plain, 0, static_cast<int>(plain.size()), out, 0);
    EXPECT_EQ(Hex(out), GetParam().cipher);
    RC4 dec(Bytes(GetParam().key));
    std::vector<std::uint8_t> back(plain.size());
    dec.ProcessBytes(out, 0, static_cast<int>(out.size()), back, 0);
    EXPECT_EQ(back, plain);
}
INSTANTIATE_TEST_SUITE_P(Vectors, RC4Test,
                         ::testing::Values(Rc4Case{"Key", "Plaintext", "BBF316E8D940AF0AD3"},
                                           Rc4Case{"Wiki", "pedia", "1021BF0420"},
                                           Rc4Case{"Secret", "Attack at dawn",
                                                   "45A01F645FC35B383552544B9BF5"}));

TEST(RC4, OffsetsResetAndBounds) {
    RC4 c(Bytes("Key"));
    auto plain = Bytes("xxPlaintext");
    std::vector<std::uint8_t> out(12, 0);
    // Skips the two x characters and writes "Plai" to positions 1 to 4; the next call writes
    // "ntext" to positions 5 to 9. Together they must equal the result of one call over the whole
    // word.
    c.ProcessBytes(plain, 2, 4, out, 1);
    c.ProcessBytes(plain, 6, 5, out, 5);  // the key stream goes on where it stopped
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(out.begin() + 1, out.begin() + 10)), "BBF316E8D940AF0AD3");
    // Goes back to the start of the same key's stream. Without it the bytes below would be
    // encrypted with a later part of the stream.
    c.Reset();
    std::vector<std::uint8_t> again(9);
    c.ProcessBytes(plain, 2, 9, again, 0);
    EXPECT_EQ(Hex(again), "BBF316E8D940AF0AD3");
    // A new key also restarts the stream: the result is the same as from a fresh object.
    c.SetKey(Bytes("Wiki"));
    auto p2 = Bytes("pedia");
    std::vector<std::uint8_t> o2(5);
    c.ProcessBytes(p2, 0, 5, o2, 0);
    EXPECT_EQ(Hex(o2), "1021BF0420");
    // Offset 1 plus 5 bytes runs one past the 5-byte input; the next line does the same to the
    // output.
    EXPECT_THROW(c.ProcessBytes(p2, 1, 5, o2, 0), std::out_of_range);
    EXPECT_THROW(c.ProcessBytes(p2, 0, 5, o2, 1), std::out_of_range);
    EXPECT_THROW(RC4(std::vector<std::uint8_t>{}), std::invalid_argument);
}

TEST(Utils, TicksCountLocalTimeFromYearOne) {
    double ticks = QM::Utils::Ticks();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 62135596800 is the number of seconds from the start of year 1 to the start of 1970. Adding
    // the zone offset turns UTC into local time, so the result counts whole seconds of local time.
    double expected = 62135596800.0 + static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
    // The two clock reads happen one after the other, so a few seconds of difference are allowed.
    EXPECT_NEAR(ticks, expected, 5.0);
}

TEST(Utils, StartGCRunsInstalledCollector) {
    int runs = 0;
    QM::Utils::StartGC();  // none installed: nothing happens
    QM::Utils::SetGarbageCollector([&] { ++runs; });
    QM::Utils::StartGC();
    // The collector is stored outside this test and refers to the local counter, so it must be
    // removed before the function returns.
    QM::Utils::SetGarbageCollector({});
    EXPECT_EQ(runs, 1);
}

TEST(Game, InEditorIsAlwaysFalse) {
    EXPECT_FALSE(QM::Game::InEditor());
    EXPECT_EQ(QM::Game::editorMode, 0);
    EXPECT_FALSE(QM::Game::InEditor());
}

// The result holds the body bytes on success and a message string on failure. Tests check called
// first, since without a callback the other fields are only defaults.
struct WgetOutcome {
    bool called = false;
    bool ok = false;
    QM::Wget::Result result;
};

WgetOutcome Fetch(const std::string& url) {
    WgetOutcome out;
    QM::Wget::GetAsync(url, [&out](bool ok, const QM::Wget::Result& r) {
        out.called = true;
        out.ok = ok;
        out.result = r;
    });
    // The request completes through a callback, so HTTP work is pumped here until it has run. The
    // lambda writes into out by reference, so out has to live until then.
    qmtest::PumpHttpUntil([&] { return out.called; });
    return out;
}

TEST(Wget, SuccessGivesBody) {
    qmtest::HttpServer server;
    server.SetBody("file.txt", "hello body");
    auto r = Fetch(server.BaseUrl() + "file.txt");
    ASSERT_TRUE(r.called);
    EXPECT_TRUE(r.ok);
    // std::get throws if the result holds the other alternative, so this also checks that a
    // success carries bytes.
    auto bytes = std::get<std::vector<std::uint8_t>>(r.result);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello body");
}

// A response with an error status is still a failure, and the message is the status text.
TEST(Wget, OtherStatusGivesStatusMessage) {
    qmtest::HttpServer server;
    auto r = Fetch(server.BaseUrl() + "missing");
    ASSERT_TRUE(r.called);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(std::get<std::string>(r.result), "Not Found");
}

TEST(Wget, NoResponseGivesStateName) {
    qmtest::HttpServer server;
    // The port is read while the server is still running, so that the request goes to an address
    // that was just closed.
    int port = server.Port();
    server.Stop();  // nothing listens there any more
    auto r = Fetch("http://127.0.0.1:" + std::to_string(port) + "/x");
    ASSERT_TRUE(r.called);
    EXPECT_FALSE(r.ok);
    // With no response there is no status text, so the message is the name of the request's end
    // state instead.
    EXPECT_EQ(std::get<std::string>(r.result), "Error");
}

}  // namespace

namespace {

// Assets come from a map the test fills, standing in for the resource facade.
class UtilsAssetTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The loader captures the fixture and looks in the map on every call, so a test can add
        // assets between calls. Unknown paths give null.
        QM::HostAssets::SetLoader([this](const std::string& path) -> engine::AssetPtr {
            auto it = assets_.find(path);
            return it == assets_.end() ? nullptr : it->second;
        });
    }
    void TearDown() override {
        // Must happen before the fixture is gone, because the installed loader still points to it.
        QM::HostAssets::SetLoader({});
        EngineTest::TearDown();
    }
    std::map<std::string, engine::AssetPtr> assets_;
};

TEST_F(UtilsAssetTest, CreatGameObjectInstantiatesTemplatesOnly) {
    assets_["Assets/Res/ui/box.prefab"] =
        std::make_shared<engine::TemplateAsset>("box", nlohmann::json{{"name", "box"}});
    assets_["Assets/Res/ui/note.txt"] =
        std::make_shared<engine::TextAsset>("note", std::vector<std::uint8_t>{'h', 'i'});
    engine::GameObject* go = QM::Utils::CreatGameObject("Assets/Res/ui/box.prefab");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->name(), "box");
    // The asset exists but is not a template, so the result is null, the same as for the unknown
    // path below.
    EXPECT_EQ(QM::Utils::CreatGameObject("Assets/Res/ui/note.txt"), nullptr);
    EXPECT_EQ(QM::Utils::CreatGameObject("Assets/none.prefab"), nullptr);
}

// Adds the font and its text map one at a time to show that both are needed before anything is
// done or logged.
TEST_F(UtilsAssetTest, PreProcessForFontFillsGlyphTexture) {
    qmtest::LogCapture log;
    QM::Utils::PreProcessForFont();  // neither asset: nothing happens
    EXPECT_TRUE(log.Records().empty());
    auto font = std::make_shared<engine::FontAsset>("tengxiangjializhongyuan", engine::Font{});
    assets_["Assets/Res/Fonts/tengxiangjializhongyuan.ttf"] = font;
    QM::Utils::PreProcessForFont();  // font without its text map: nothing happens
    EXPECT_TRUE(log.Records().empty());
    assets_["Assets/Res/Fonts/text_map.bytes"] =
        std::make_shared<engine::TextAsset>("text_map", std::vector<std::uint8_t>{'a', 'b', 'c'});
    QM::Utils::PreProcessForFont();
    // The letter b comes from the text map's bytes, so finding it in the font shows that the map's
    // characters were requested.
    EXPECT_TRUE(font->HasCharacterInTexture(U'b'));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info,
                             "PreProcessForFont texture:" + std::to_string(font->textureWidth()) + ", " +
                                 std::to_string(font->textureHeight())));
}

}  // namespace
