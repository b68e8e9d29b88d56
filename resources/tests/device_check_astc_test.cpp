/*
 * Exercises the decision whether a device can use ASTC textures, which depends on the platform,
 * the OS version string, the device model and the supported formats. The fixture starts each case
 * from a Linux player that supports the listed formats, so a test can change one input and see its
 * effect. These inputs are process-wide state, which is why the fixture saves the pattern list and
 * resets the rest around each case.
 */
#include "resources/device_check_astc.h"

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "testing/log_capture.h"

namespace {

using QM::DeviceCheckASTC;

class DeviceCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = DeviceCheckASTC::device_pat_forceUsingSD;
        engine::Application::ResetToDefaults();
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        for (auto f : DeviceCheckASTC::astcFmtList)
            engine::SystemInfo::SetTextureFormatSupported(static_cast<int>(f), true);
    }
    void TearDown() override {
        DeviceCheckASTC::SetForceUsingSDDeviceList(saved);
        engine::Application::ResetToDefaults();
    }
    std::shared_ptr<std::vector<std::string>> saved;
};

TEST_F(DeviceCheck, TablesAreAsGiven) {
    EXPECT_EQ(DeviceCheckASTC::device_pat_forceUsingSD->size(), 40u);
    EXPECT_EQ(DeviceCheckASTC::iosDevice_memory_lowThan2G.size(), 46u);
    EXPECT_EQ(DeviceCheckASTC::astcFmtList.size(), 12u);
    EXPECT_EQ(DeviceCheckASTC::astcFmtList.front(), QM::TextureFormat::ASTC_RGB_4x4);
    EXPECT_EQ(DeviceCheckASTC::astcFmtList.back(), QM::TextureFormat::ASTC_RGBA_12x12);
}

struct AndroidCase {
    const char* os;
    bool ok;
    const char* line;
};
// GoogleTest finds this through argument-dependent lookup and uses it to show the case in its
// messages instead of raw bytes.
void PrintTo(const AndroidCase& c, std::ostream* os) {
    *os << "Android " << c.os;
}
class AndroidVersions : public DeviceCheck, public ::testing::WithParamInterface<AndroidCase> {};

// The major version is read from the OS string: 4.4.4 gives 4 and is refused, while 8.1.0 passes.
// For "Android 9" the expected log line shows the default 5 in use, which passes because it is
// above 4.
TEST_P(AndroidVersions, MajorVersionAboveFour) {
    qmtest::LogCapture log;
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    engine::SystemInfo::SetOperatingSystem(GetParam().os);
    EXPECT_EQ(DeviceCheckASTC::CheckCanUseASTC(), GetParam().ok);
    EXPECT_TRUE(log.Contains(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AndroidVersions,
    ::testing::Values(AndroidCase{"Android OS 4.4.4 / API-19", false,
                                  "DeviceCheckASTC:CheckAndroidVersion: mainVer = 4 useDefault = False"},
                      AndroidCase{"Android OS 8.1.0 / API-27", true,
                                  "DeviceCheckASTC:CheckAndroidVersion: versionStr = Android OS 8.1.0"},
                      AndroidCase{"Android 9", true,
                                  "DeviceCheckASTC:CheckAndroidVersion: mainVer = 5 useDefault = True"}));

TEST_F(DeviceCheck, ModelPatternsIgnoreCase) {
    // Lower case and the trailing " x" do not prevent the match, so the model need not equal a
    // pattern exactly.
    engine::SystemInfo::SetDeviceModel("samsung sm-g9208 x");
    EXPECT_FALSE(DeviceCheckASTC::CheckCanUseASTC());
    engine::SystemInfo::SetDeviceModel("Samsung SM-G9208");
    EXPECT_FALSE(DeviceCheckASTC::CheckCanUseASTC());
    // With an empty list the same model is accepted, which shows that the refusals above came from
    // the patterns and not from the formats.
    DeviceCheckASTC::SetForceUsingSDDeviceList(std::make_shared<std::vector<std::string>>());
    EXPECT_TRUE(DeviceCheckASTC::CheckCanUseASTC());
}

TEST_F(DeviceCheck, SmallIosDevicesAreKeptOnStandardDefinition) {
    engine::Application::SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    for (const char* m : {"iPhone5,2", "iphone5,2"}) {
        engine::SystemInfo::SetDeviceModel(m);
        EXPECT_FALSE(DeviceCheckASTC::CheckCanUseASTC()) << m;
    }
    engine::SystemInfo::SetDeviceModel("iPhone8,1");
    EXPECT_TRUE(DeviceCheckASTC::CheckCanUseASTC());
    engine::Application::SetPlatform(engine::RuntimePlatform::WindowsPlayer);
    engine::SystemInfo::SetDeviceModel("iPhone5,2");  // only the pattern and format tests apply
    EXPECT_TRUE(DeviceCheckASTC::CheckCanUseASTC());
}

TEST_F(DeviceCheck, EveryFormatMustBeSupported) {
    // One unsupported format is enough for a refusal. This one is the last entry of the list, so a
    // loop that ended early would miss it.
    engine::SystemInfo::SetTextureFormatSupported(static_cast<int>(QM::TextureFormat::ASTC_RGBA_12x12),
                                                  false);
    EXPECT_FALSE(DeviceCheckASTC::CheckCanUseASTC());
    engine::SystemInfo::SetTextureFormatSupported(static_cast<int>(QM::TextureFormat::ASTC_RGBA_12x12), true);
    EXPECT_TRUE(DeviceCheckASTC::CheckCanUseASTC());
}

}  // namespace
