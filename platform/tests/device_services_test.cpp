/*
 * Runs the photo, picker, memory and brightness bridges against SimulatedActivity, whose handlers
 * play the Java side and whose call list shows what was sent. The fixture gives each test its own
 * data folder and gathers log messages and save events for comparison. Brightness is covered by a
 * table of cases over one shared body. Captures and picture loads finish in later frames, so those
 * tests step the engine before looking.
 */
#include "platform/device_services.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/device/image_picker.h"
#include "engine/device/java_bridge.h"
#include "engine/log/log.h"
#include "engine/render/screen_pixels.h"
#include "platform/take_photo.h"
#include "testing/engine_test.h"
#include "testing/temp_dir.h"

namespace {

using engine::JavaCall;
using engine::JavaValue;
using engine::SimulatedActivity;

class DeviceTest : public qmtest::EngineTest {
  protected:
    // The log sink and the save listener both capture this fixture, while the log and the static
    // save event outlive a test. TearDown has to remove them, or a later test would call into a
    // destroyed object.
    void SetUp() override {
        EngineTest::SetUp();
        engine::Application::SetWritableDataPath(data.str());
        logSink = engine::Log::AddSink([this](const engine::LogRecord& r) { logs.push_back(r.message); }, false);
        saveId = QM::TakePhoto::onSavePhotoEvent->AddListener([this](bool ok) { saves.push_back(ok); });
    }
    void TearDown() override {
        QM::TakePhoto::onSavePhotoEvent->RemoveListener(saveId);
        engine::Log::RemoveSink(logSink);
        EngineTest::TearDown();
    }
    std::vector<JavaCall> CallsTo(const std::string& method) const {
        std::vector<JavaCall> out;
        for (const auto& c : SimulatedActivity::Calls()) {
            if (c.method == method) out.push_back(c);
        }
        return out;
    }
    // Red at (0, 0) and blue at (2, 1), opposite corners of a 3 x 2 picture: one flipped or
    // mirrored on its way through a PNG has neither colour where the tests look.
    static std::shared_ptr<engine::Texture2D> Checker() {
        auto t = std::make_shared<engine::Texture2D>(3, 2);
        t->SetPixel(0, 0, engine::Color32(255, 0, 0, 255));
        t->SetPixel(2, 1, engine::Color32(0, 0, 255, 255));
        return t;
    }

    qmtest::TempDir data;
    std::vector<std::string> logs;
    std::vector<bool> saves;
    engine::Log::SinkId logSink = 0;
    std::uint64_t saveId = 0;
};

TEST_F(DeviceTest, FreeMemoryIsTheActivityAnswerInKibibytes) {
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "GetAvailbleMemory",
                                  [](const JavaCall&) { return JavaValue(std::int64_t{3000}); });
    // 3000 / 1024 is 2.93, cut to 2.
    EXPECT_EQ(QM::MemoryInfo::GetAvalibleMemorySize(), 2);
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "GetAvailbleMemory",
                                  [](const JavaCall&) { return JavaValue(std::int64_t{8LL << 30}); });
    // 8 GiB is 8589934592 bytes, too many for 32 bits, but 8388608 KiB fits an int: the division
    // has to come before the narrowing.
    EXPECT_EQ(QM::MemoryInfo::GetAvalibleMemorySize(), 8 << 20);
    EXPECT_EQ(QM::MemoryInfo::GetUsedMemorySize(), 0);
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "GetAvailbleMemory", {});
    EXPECT_THROW(QM::MemoryInfo::GetAvalibleMemorySize(), engine::JavaException);
}

// One row of the brightness table. A result of -1 stands for a refusal; in the other rows it is
// the brightness stored before the call, 51 / 255 or 0.2.
struct BrightnessCase {
    const char* name;
    float value;
    bool canWrite;
    bool grantedOnSettingsScreen;
    int sdk;
    float result;
    int written;  // -1: nothing written
    bool settingsScreen;
};

class BrightnessTest : public DeviceTest, public ::testing::WithParamInterface<BrightnessCase> {};

TEST_P(BrightnessTest, WritesOnlyWithPermission) {
    const BrightnessCase& c = GetParam();
    const std::string settings = "android.provider.Settings$System";
    // Both settings start from known values, so the checks can tell a write from none: brightness
    // 51, and mode 1, which a write must turn to 0.
    std::map<std::string, int> store{{"screen_brightness", 51}, {"screen_brightness_mode", 1}};
    bool allowed = c.canWrite;
    SimulatedActivity::SetStaticField("android.os.Build$VERSION", "SDK_INT", JavaValue(std::int32_t{c.sdk}));
    // Reads allowed when called, not when installed, so a grant made in the startActivity handler
    // below shows at the next canWrite.
    SimulatedActivity::SetHandler(settings, "canWrite", [&](const JavaCall&) { return JavaValue(allowed); });
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "startActivity", [&](const JavaCall&) {
        allowed = c.grantedOnSettingsScreen;
        return JavaValue();
    });
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "getPackageName",
                                  [](const JavaCall&) { return JavaValue(std::string("com.quillmoor.game")); });
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "getContentResolver", [](const JavaCall&) {
        return JavaValue(std::make_shared<engine::JavaObject>("android.content.ContentResolver"));
    });
    SimulatedActivity::SetHandler("android.net.Uri", "parse", [](const JavaCall&) {
        return JavaValue(std::make_shared<engine::JavaObject>("android.net.Uri"));
    });
    SimulatedActivity::SetHandler(settings, "getInt", [&](const JavaCall& call) {
        // Argument 0 is the content resolver, 1 the setting's name, and 2 the default for getInt
        // or the value for putInt.
        auto it = store.find(std::get<std::string>(call.args[1]));
        return JavaValue(it == store.end() ? std::get<std::int32_t>(call.args[2]) : it->second);
    });
    SimulatedActivity::SetHandler(settings, "putInt", [&](const JavaCall& call) {
        store[std::get<std::string>(call.args[1])] = std::get<std::int32_t>(call.args[2]);
        return JavaValue(true);
    });
    EXPECT_NEAR(QM::SetApplication::SetSystemBrightness(c.value), c.result, 1e-6f);
    if (c.written < 0) {
        EXPECT_EQ(store["screen_brightness"], 51);
        EXPECT_EQ(store["screen_brightness_mode"], 1);
        EXPECT_TRUE(CallsTo("putInt").empty());
    } else {
        EXPECT_EQ(store["screen_brightness"], c.written);
        EXPECT_EQ(store["screen_brightness_mode"], 0);
    }
    const auto intents = CallsTo("<init>");
    ASSERT_EQ(intents.size(), c.settingsScreen ? 1u : 0u);
    if (c.settingsScreen) {
        EXPECT_EQ(std::get<std::string>(intents[0].args[0]), "android.settings.action.MANAGE_WRITE_SETTINGS");
        EXPECT_EQ(std::get<std::string>(CallsTo("parse")[0].args[0]), "package:com.quillmoor.game");
        EXPECT_EQ(std::get<std::int32_t>(CallsTo("addFlags")[0].args[0]), 0x10000000);
        EXPECT_EQ(CallsTo("startActivity").size(), 1u);
    }
    // The first log line names the target even when nothing is written: 0.5 x 255 is 127.5,
    // rounded up to 128.
    EXPECT_EQ(logs.front(), "set brightness: " + std::to_string(c.written < 0 ? static_cast<int>(std::ceil(c.value * 255)) : c.written));
}

// The two refusals differ just in the system number: 23 opens the settings screen, 22 does not. In
// the last row the first canWrite says no, the screen grants it, and 51 is written; 0.2f x 255
// comes to exactly 51 in single precision, so rounding up adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrightnessTest,
    ::testing::Values(BrightnessCase{"HalfWrites128", 0.5f, true, false, 30, 51 / 255.0f, 128, false},
                      BrightnessCase{"FullWrites255", 1.0f, true, false, 30, 51 / 255.0f, 255, false},
                      BrightnessCase{"RefusedOpensTheSettingsScreen", 0.5f, false, false, 23, -1, -1, true},
                      BrightnessCase{"RefusedOnOldSystemsOpensNothing", 0.5f, false, false, 22, -1, -1, false},
                      BrightnessCase{"GrantedOnTheSettingsScreenWrites", 0.2f, false, true, 30, 51 / 255.0f, 51, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, SavedPhotoIsAPngInTheDataFolderHandedToTheGallery) {
    QM::TakePhoto::SavePhoto(Checker(), "shot.png");
    const std::string path = data.str() + "/shot.png";
    EXPECT_EQ(saves, (std::vector<bool>{true}));
    EXPECT_EQ(QM::TakePhoto::path_save, path);
    ASSERT_EQ(CallsTo("SaveImageToGallery").size(), 1u);
    EXPECT_EQ(std::get<std::string>(CallsTo("SaveImageToGallery")[0].args[0]), path);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 8u);
    // The eight-byte PNG signature shows the file's real format; decoding it again then checks
    // both corners, so the orientation is covered as well.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    auto back = engine::Texture2D::LoadPNG(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(engine::Color32(back->GetPixel(0, 0)), engine::Color32(255, 0, 0, 255));
    EXPECT_EQ(engine::Color32(back->GetPixel(2, 1)), engine::Color32(0, 0, 255, 255));
    EXPECT_EQ(QM::TakePhoto::CheckPath("shot.png"), path);
    EXPECT_EQ(QM::TakePhoto::CheckPath("missing.png"), "");
}

TEST_F(DeviceTest, PhotoNamesFromScriptsStayInTheDataFolder) {
    // The inner folder exists so that inner/../../ really leads out of the data folder; without it
    // the file system could refuse that path for another reason.
    std::filesystem::create_directories(data.path() / "inner");
    const std::string escape = data.path().filename().string() + "-escape.png";  // beside the data folder
    const std::filesystem::path outside = data.path().parent_path() / escape;
    for (const std::string& name : {"../" + escape, "inner/../../" + escape, outside.string(), std::string(".."),
                                    std::string()}) {
        // The first three names contain a separator, the last two fail as .. and as an empty name.
        // Each must raise one false event, five in all.
        QM::TakePhoto::SavePhoto(Checker(), name);
        EXPECT_EQ(QM::TakePhoto::CheckPath(name), "") << name;
    }
    EXPECT_EQ(saves, std::vector<bool>(5, false));
    EXPECT_FALSE(std::filesystem::exists(outside));
    // Cleans up beside the temporary folder; the checks above are not fatal, so this runs even
    // when one of them fails.
    std::filesystem::remove(outside);
    EXPECT_TRUE(CallsTo("SaveImageToGallery").empty());
    EXPECT_EQ(QM::TakePhoto::CheckPath("../" + data.path().filename().string()), "");
}

TEST_F(DeviceTest, FailedGalleryHandOffReportsFalseAndLogs) {
    // The file is already written when the gallery call throws, yet the save counts as failed as a
    // whole: one false event, and the exception's own text as the last log line.
    SimulatedActivity::SetHandler(SimulatedActivity::kActivityClass, "SaveImageToGallery",
                                  [](const JavaCall&) -> JavaValue { throw engine::JavaException("gallery is gone"); });
    QM::TakePhoto::SavePhoto(Checker(), "shot.png");
    EXPECT_EQ(saves, (std::vector<bool>{false}));
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back(), "gallery is gone");
}

TEST_F(DeviceTest, DefaultPhotoNameHasNoLeadingZeros) {
    std::tm t{};
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    // Day 3, hour 9, minute 5 and second 7 are joined without padding.
    EXPECT_EQ(QM::TakePhoto::PhotoName(t), "image3957.png");
    QM::TakePhoto::SavePhoto(Checker());
    EXPECT_EQ(saves, (std::vector<bool>{true}));
    // Searching backwards from position 0 tests for a prefix; the digits depend on the clock and
    // are left open.
    EXPECT_EQ(QM::TakePhoto::path_save.rfind(data.str() + "/image", 0), 0u);
}

TEST_F(DeviceTest, CaptureReadsTheScreenAtTheFrameEnd) {
    engine::Screen::SetResolution(64, 32);
    engine::ScreenPixels::Clear();
    engine::ScreenPixels::SetPixel(10, 5, engine::Color32(1, 2, 3, 255));
    engine::ScreenPixels::SetPixel(13, 7, engine::Color32(9, 8, 7, 255));
    auto* photo = engine::GameObject::Create("camera")->AddComponent<QM::TakePhoto>();
    // The rectangle covers x 10 to 13 and y 5 to 7, so the two marked pixels are its opposite
    // corners and must land at (0, 0) and (3, 2).
    photo->CreateFile(engine::Rect(10, 5, 4, 3));
    EXPECT_EQ(photo->Photo, nullptr);  // waits for the end of the frame
    StepFrames(1);
    ASSERT_NE(photo->Photo, nullptr);
    EXPECT_EQ(photo->Photo->width(), 4);
    EXPECT_EQ(photo->Photo->height(), 3);
    EXPECT_EQ(engine::Color32(photo->Photo->GetPixel(0, 0)), engine::Color32(1, 2, 3, 255));
    EXPECT_EQ(engine::Color32(photo->Photo->GetPixel(3, 2)), engine::Color32(9, 8, 7, 255));
    EXPECT_EQ(photo->Photo->uploadCount(), 1);
}

TEST_F(DeviceTest, PickedImageLoadsThroughTheFileAddress) {
    const std::string picked = data.str() + "/picked.png";
    {
        const auto png = Checker()->EncodeToPNG();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the picker is shown.
        std::ofstream(picked, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                      static_cast<std::streamsize>(png.size()));
    }
    auto* go = engine::GameObject::Create("picker");
    go->AddComponent<engine::ImagePickerPlugin>();
    auto* picker = go->AddComponent<QM::ImagePicker>();
    std::vector<std::shared_ptr<engine::Texture2D>> loaded;
    picker->OnLoadComplete = [&](std::shared_ptr<engine::Texture2D> t) { loaded.push_back(std::move(t)); };
    // Answers at once from within show, addressed to the object named in argument 0.
    SimulatedActivity::SetHandler(SimulatedActivity::kImagePickerClass, "show", [&](const JavaCall& call) {
        SimulatedActivity::SendMessage(std::get<std::string>(call.args[0]), "OnImagePicked", picked);
        return JavaValue();
    });
    picker->Show("Pick", "avatar.png", 512);
    const auto shows = CallsTo("show");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].args, (std::vector<JavaValue>{std::string("picker"), std::string("Pick"),
                                                     std::string("avatar.png"), std::int32_t{512}}));
    // Loading may take several frames, so frames are stepped until n results are in. After ten
    // seconds the loop gives up, and the size check that follows reports the miss.
    auto waitLoads = [&](std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (loaded.size() < n && std::chrono::steady_clock::now() < until) {
            StepFrames(1);
        }
    };
    waitLoads(1);
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_NE(loaded[0], nullptr);
    EXPECT_EQ(engine::Color32(loaded[0]->GetPixel(2, 1)), engine::Color32(0, 0, 255, 255));
    // A missing file still calls OnLoadComplete once, with null, so a waiting script is not left
    // hanging.
    picker->Load(data.str() + "/none.png");
    waitLoads(2);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1], nullptr);
    EXPECT_EQ(logs.back(), "Failed to load texture url:file://" + data.str() + "/none.png");
}

}  // namespace
