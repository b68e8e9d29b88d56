/*
 * Checks the application settings, the command line folders and the preferences store against a
 * temporary folder. The settings and the store are static, so the fixture resets them around each
 * test and points the writable folder into its own directory. The preferences tests rely on one
 * behavior: changing the writable path drops the store in memory, and coming back reads the file
 * again. That is how they tell what reached the disk from what was just held in memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/application.h"
#include "engine/app/preferences.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

using engine::Application;
using engine::Preferences;

class AppTest : public ::testing::Test {
  protected:
    // Reset comes first, since it would otherwise undo the writable path set here.
    void SetUp() override {
        Application::ResetToDefaults();
        Application::SetWritableDataPath(dir.str() + "/data");
    }
    // Runs before the fixture's members are destroyed, so the static paths let go of the temporary
    // folder while it still exists.
    void TearDown() override { Application::ResetToDefaults(); }
    qmtest::TempDir dir;
};

TEST_F(AppTest, DefaultsDescribeAStandInPhone) {
    EXPECT_EQ(Application::platform(), engine::RuntimePlatform::Android);
    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_FALSE(Application::isEditor());
    EXPECT_EQ(Application::internetReachability(), engine::NetworkReachability::ViaLocalArea);
    EXPECT_EQ(Application::targetFrameRate(), -1);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::kSystemSetting);
    EXPECT_GT(engine::Screen::width(), 0);
    EXPECT_FALSE(engine::SystemInfo::deviceModel().empty());
    EXPECT_NE(engine::SystemInfo::operatingSystem().find("Android OS "), std::string::npos);
    // The setters replace what the getters report, which lets a test act as another platform or
    // network without the real device.
    Application::SetPlatform(engine::RuntimePlatform::WindowsEditor);
    Application::SetInternetReachability(engine::NetworkReachability::ViaCarrier);
    engine::Screen::SetSleepTimeout(engine::Screen::kNeverSleep);
    EXPECT_TRUE(Application::isEditor());
    EXPECT_EQ(Application::internetReachability(), engine::NetworkReachability::ViaCarrier);
    EXPECT_EQ(engine::Screen::sleepTimeout(), -1);
    // Support is looked up per format number: 48 is refused until it is switched on.
    EXPECT_FALSE(engine::SystemInfo::SupportsTextureFormat(48));
    engine::SystemInfo::SetTextureFormatSupported(48, true);
    EXPECT_TRUE(engine::SystemInfo::SupportsTextureFormat(48));
}

TEST_F(AppTest, CommandLineSetsTheFolders) {
    // The package folder has to exist beforehand, while the data folder is created by the call.
    std::filesystem::create_directories(dir.path() / "pkg");
    std::vector<std::string> args{"--frames",          "10",     "--package",
                                  dir.str() + "/pkg/", "--data", dir.str() + "/d/w"};
    std::vector<std::string> rest;
    std::string error;
    ASSERT_TRUE(Application::ApplyCommandLine(args, rest, error)) << error;
    // Options that ApplyCommandLine does not know are passed on in their order, together with
    // their values; --package and --data are consumed.
    EXPECT_EQ(rest, (std::vector<std::string>{"--frames", "10"}));
    // The trailing slash given on the command line is dropped from the stored path.
    EXPECT_EQ(Application::packagePath(), dir.path().generic_string() + "/pkg");
    EXPECT_EQ(Application::dataPath(), Application::packagePath());
    EXPECT_EQ(Application::writableDataPath(), dir.path().generic_string() + "/d/w");
    // The cache folder is a sibling of the data folder: data at d/w puts the cache at d/cache.
    EXPECT_EQ(Application::temporaryCachePath(), dir.path().generic_string() + "/d/cache");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "d/w"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "d/cache"));
}

TEST_F(AppTest, CommandLineErrorsChangeNothing) {
    std::string before = Application::writableDataPath();
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // In the second case the word after --data is itself an option, so it does not count as a
    // folder. The third has a usable data folder but a missing package folder, which shows that
    // the arguments are checked before the data path is applied.
    std::vector<Case> cases{
        {{"--data"}, "option --data needs a folder"},
        {{"--data", "--package", "x"}, "option --data needs a folder"},
        {{"--data", dir.str() + "/ok", "--package", dir.str() + "/none"},
         "package folder not found: " + dir.str() + "/none"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rest;
        std::string error;
        EXPECT_FALSE(Application::ApplyCommandLine(c.args, rest, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(Application::writableDataPath(), before);
    }
    // A regular file stands at the data path, so no folder can be made there.
    dir.Write("file", "x");
    std::vector<std::string> rest;
    std::string error;
    EXPECT_FALSE(
        Application::ApplyCommandLine(std::vector<std::string>{"--data", dir.str() + "/file"}, rest, error));
    EXPECT_EQ(error, "data folder is not a folder: " + dir.str() + "/file");
}

TEST_F(AppTest, PreferencesSurviveAReopen) {
    // Clears what an earlier use of the static store may have left in memory.
    Preferences::DeleteAll();
    Preferences::SetString("dlc_1", "done");
    Preferences::SetInt("count", 42);
    Preferences::SetFloat("volume", 0.75f);
    Preferences::SetString("gone", "x");
    Preferences::DeleteKey("gone");
    ASSERT_TRUE(Preferences::Save());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/prefs.json"));
    // The temporary file next to the store must be gone once Save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data/prefs.json.tmp"));

    // Another folder is another store; coming back reads the saved file afresh.
    Application::SetWritableDataPath(dir.str() + "/other");
    EXPECT_FALSE(Preferences::HasKey("dlc_1"));
    // Changes memory for the other folder without a Save, so the switch back happens with unsaved
    // values pending.
    Preferences::SetString("unsaved", "y");
    Application::SetWritableDataPath(dir.str() + "/data");

    EXPECT_TRUE(Preferences::HasKey("dlc_1"));
    EXPECT_EQ(Preferences::GetString("dlc_1"), "done");
    EXPECT_EQ(Preferences::GetInt("count"), 42);
    EXPECT_FLOAT_EQ(Preferences::GetFloat("volume"), 0.75f);
    EXPECT_FALSE(Preferences::HasKey("gone"));
    // A value read as another type, or a missing key, gives the default.
    EXPECT_EQ(Preferences::GetInt("dlc_1", 7), 7);
    // No conversion takes place between types: count holds the integer 42, yet reading it as a
    // string gives "d" and as a float gives 1.5.
    EXPECT_EQ(Preferences::GetString("count", "d"), "d");
    EXPECT_FLOAT_EQ(Preferences::GetFloat("count", 1.5f), 1.5f);
    EXPECT_EQ(Preferences::GetString("missing", "d"), "d");

    Preferences::DeleteAll();
    EXPECT_FALSE(Preferences::HasKey("count"));
    // DeleteAll empties the memory; this Save carries the deletion to the file, and the detour
    // through the other folder then proves it by a fresh read.
    ASSERT_TRUE(Preferences::Save());
    Application::SetWritableDataPath(dir.str() + "/other");
    Application::SetWritableDataPath(dir.str() + "/data");
    EXPECT_FALSE(Preferences::HasKey("dlc_1"));
}

TEST_F(AppTest, BrokenPreferencesFileIsKeptAside) {
    dir.Write("data/prefs.json", "{not json");
    Application::SetWritableDataPath(dir.str() + "/other");  // force a fresh read below
    // The capture starts before the path changes back, so the error is caught whether the file is
    // read at the switch or at the first lookup.
    qmtest::LogCapture cap;
    Application::SetWritableDataPath(dir.str() + "/data");
    EXPECT_FALSE(Preferences::HasKey("a"));
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "[Preferences] preferences file not valid"));
    // The unreadable text is preserved under a second name, byte for byte, while the store starts
    // out empty.
    EXPECT_EQ(dir.Read("data/prefs.json.broken"), "{not json");
    Preferences::SetInt("a", 1);
    EXPECT_TRUE(Preferences::Save());
    // Saving new values must leave the copy that was set aside untouched.
    EXPECT_EQ(dir.Read("data/prefs.json.broken"), "{not json");
}

TEST_F(AppTest, SaveFailureIsReported) {
    // This write needs the name data to be free, so nothing in the setup may create that folder
    // earlier.
    dir.Write("data", "a file where the folder should be");
    Preferences::SetInt("a", 1);
    qmtest::LogCapture cap;
    // The value stays in memory, but the failure shows both in the result and in the log.
    EXPECT_FALSE(Preferences::Save());
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "[Preferences] cannot write"));
}

}  // namespace
