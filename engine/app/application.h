#pragma once
// What the platform tells the application about itself: its folders, the platform it runs on,
// its version, network reachability, the screen and the device.
//
// Thread safety: every getter and setter may be called from any thread (one internal lock);
// values are returned by copy. The setters exist so that the host's start-up (from its command
// line) and tests can describe the device; nothing changes them behind the caller's back.
// Defaults describe a stand-in Android phone, the platform the game's code paths expect.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class RuntimePlatform {
    WindowsEditor,
    WindowsPlayer,
    OSXEditor,
    OSXPlayer,
    LinuxEditor,
    LinuxPlayer,
    IPhonePlayer,
    Android,
};

enum class NetworkReachability {
    NotReachable,
    ViaCarrier,    // mobile data network (may cost the user money)
    ViaLocalArea,  // Wi-Fi or cable
};

class Application {
  public:
    // The writable data folder (downloads, logs, preferences, the writable "config").
    static std::string writableDataPath();
    static void SetWritableDataPath(std::string path);
    // The read-only folder of files packed with the application.
    static std::string packagePath();
    static void SetPackagePath(std::string path);
    // A folder for temporary files the application may lose at any time.
    static std::string temporaryCachePath();
    static void SetTemporaryCachePath(std::string path);
    // The application's own data folder (the package folder unless set otherwise).
    static std::string dataPath();
    static void SetDataPath(std::string path);

    // Takes the folder options out of a command line and applies them:
    //   --package DIR  read-only package folder (must exist; also the data folder)
    //   --data DIR     writable data folder (created when missing)
    //   --cache DIR    temporary cache folder (created when missing; default: <data>/../cache)
    // Arguments it does not know are appended to rest, in order, for the caller. On a bad or
    // incomplete option, a missing package folder or a folder that cannot be created it sets
    // error to one line naming the problem, changes nothing and returns false.
    static bool ApplyCommandLine(std::span<const std::string> args, std::vector<std::string>& rest,
                                 std::string& error);

    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform p);
    static bool isMobilePlatform();
    static bool isEditor();

    // The application's version text.
    static std::string version();
    static void SetVersion(std::string v);

    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability r);

    // Frames per second the frame loop paces itself to; -1 means the platform default.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);

    // Back to the stand-in's start values (for tests).
    static void ResetToDefaults();
};

class Screen {
  public:
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;

    static int width();
    static int height();
    static float dpi();
    static void SetResolution(int width, int height);
    static void SetDpi(float dpi);
    // Seconds before the screen dims, or kNeverSleep / kSystemSetting.
    static int sleepTimeout();
    static void SetSleepTimeout(int value);
};

class SystemInfo {
  public:
    static std::string deviceModel();
    static void SetDeviceModel(std::string model);
    // E.g. "Android OS 12 / API-31 (stand-in)".
    static std::string operatingSystem();
    static void SetOperatingSystem(std::string text);
    // Main memory in MB.
    static int systemMemorySize();
    static void SetSystemMemorySize(int mb);
    // Whether the graphics device can sample textures of the given format id.
    static bool SupportsTextureFormat(int format);
    static void SetTextureFormatSupported(int format, bool supported);
};

}  // namespace engine
