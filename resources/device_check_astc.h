#pragma once
// Whether the device may use the high-definition resource variant, whose textures are ASTC.
// Main thread only; the tables are set once and replaced only by SetForceUsingSDDeviceList.

#include <memory>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

namespace QM {

// Texture format ids as the platform's support query takes them.
enum class TextureFormat : int {
    ASTC_RGB_4x4 = 48,
    ASTC_RGB_5x5,
    ASTC_RGB_6x6,
    ASTC_RGB_8x8,
    ASTC_RGB_10x10,
    ASTC_RGB_12x12,
    ASTC_RGBA_4x4,
    ASTC_RGBA_5x5,
    ASTC_RGBA_6x6,
    ASTC_RGBA_8x8,
    ASTC_RGBA_10x10,
    ASTC_RGBA_12x12,
};

class DeviceCheckASTC {
  public:
    static const std::regex androidReg;
    static constexpr int lowAndoirdVersion = 4;
    static constexpr int defaultMainVersion = 5;
    static const std::vector<TextureFormat> astcFmtList;
    static std::shared_ptr<std::vector<std::string>> device_pat_forceUsingSD;
    static const std::unordered_set<std::string> iosDevice_memory_lowThan2G;  // lower case

    static bool CheckCanUseASTC();
    // Takes the list over (shared, not copied).
    static void SetForceUsingSDDeviceList(std::shared_ptr<std::vector<std::string>> lst);

    static bool CheckAndroid();
    static bool CheckAndroidVersion();
    static bool CheckIOS();
    static bool CheckDeviceBlacklist();
    static bool CheckASTCSupport();
};

}  // namespace QM
