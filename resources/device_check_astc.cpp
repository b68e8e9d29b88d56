/*
 * Decides whether a device may use ASTC textures: CheckCanUseASTC asks four questions in turn, and
 * one no is enough to refuse. The Android question reads the system version text, the iOS one
 * looks the model up in a fixed table, the third searches the model for listed fragments on
 * whatever platform it runs, and the last asks the platform which formats it supports. Results are
 * not cached, so a list given to SetForceUsingSDDeviceList counts from the next call.
 */
#include "resources/device_check_astc.h"

#include <algorithm>
#include <cctype>

#include "engine/app/application.h"
#include "engine/log/log.h"

namespace QM {
namespace {
std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so the char goes through unsigned
    // char first; bytes above 0x7F are negative where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::unordered_set<std::string> LowerSet(std::initializer_list<const char*> items) {
    std::unordered_set<std::string> out;
    for (const char* i : items) out.insert(Lower(i));
    return out;
}
}  // namespace

const std::regex DeviceCheckASTC::androidReg("Android OS ([0123456789.]+)");

const std::vector<TextureFormat> DeviceCheckASTC::astcFmtList = {
    TextureFormat::ASTC_RGB_4x4,  TextureFormat::ASTC_RGB_5x5,    TextureFormat::ASTC_RGB_6x6,
    TextureFormat::ASTC_RGB_8x8,  TextureFormat::ASTC_RGB_10x10,  TextureFormat::ASTC_RGB_12x12,
    TextureFormat::ASTC_RGBA_4x4, TextureFormat::ASTC_RGBA_5x5,   TextureFormat::ASTC_RGBA_6x6,
    TextureFormat::ASTC_RGBA_8x8, TextureFormat::ASTC_RGBA_10x10, TextureFormat::ASTC_RGBA_12x12,
};

std::shared_ptr<std::vector<std::string>> DeviceCheckASTC::device_pat_forceUsingSD =
    std::make_shared<std::vector<std::string>>(std::vector<std::string>{
        "801e",         "8675-FHD", "8681-A01", "A2001",      "A31t",     "E6533",    "D820t",
        "E6883",        "G7-TL100", "G7-UL20",  "HM 2LTE CT", "HM 3X",    "KIW-AL10", "KIW-TL100",
        "NX508J",       "R8205",    "R8207",    "S616L",      "S90-e",    "S90-u",    "SC-CL00",
        "SC-UL10",      "SM-A7009", "SM-A7100", "SM-G5308W",  "SM-G7200", "SM-G9208", "SM-N9109W",
        "SM-N9150",     "X3c70",    "X900",     "X9plus",     "XT1570",   "XT1570",   "XT1581",
        "Xiaomi Mi-4c", "Y37",      "Y55A",     "Y937",       "YQ601",
    });

// Stored in lower case, so a lookup has to lower the model first, as CheckIOS does.
const std::unordered_set<std::string> DeviceCheckASTC::iosDevice_memory_lowThan2G = LowerSet({
    "iPhone1,1", "iPod1,1",   "iPhone1,2", "iPod2,1",   "iPhone2,1", "iPod3,1",   "iPad1,1",   "iPod4,1",
    "iPhone3,1", "iPhone3,2", "iPhone3,3", "iPad2,1",   "iPad2,2",   "iPad2,3",   "iPhone4,1", "iPod5,1",
    "iPad2,5",   "iPad2,6",   "iPad2,7",   "iPad3,1",   "iPad3,2",   "iPad3,3",   "iPhone5,1", "iPhone5,2",
    "iPad3,4",   "iPad3,5",   "iPad3,6",   "iPhone5,3", "iPhone5,4", "iPhone6,1", "iPhone6,2", "iPhone6,3",
    "iPad4,1",   "iPad4,2",   "iPad4,3",   "iPad4,4",   "iPad4,5",   "iPad4,6",   "iPhone7,2", "iPhone7,1",
    "iPad4,7",   "iPad4,8",   "iPad4,9",   "iPod7,1",   "iPad5,1",   "iPad5,2",
});

void DeviceCheckASTC::SetForceUsingSDDeviceList(std::shared_ptr<std::vector<std::string>> lst) {
    // A null list becomes an empty one, which refuses no model; CheckDeviceBlacklist dereferences
    // the pointer without a test and relies on this.
    device_pat_forceUsingSD = lst ? std::move(lst) : std::make_shared<std::vector<std::string>>();
}

bool DeviceCheckASTC::CheckCanUseASTC() {
    return CheckAndroid() && CheckIOS() && CheckDeviceBlacklist() && CheckASTCSupport();
}

bool DeviceCheckASTC::CheckAndroid() {
    return engine::Application::platform() != engine::RuntimePlatform::Android || CheckAndroidVersion();
}

// Only the major number counts, and it must be above 4: "Android OS 4.4.2" gives 4 and fails,
// "Android OS 10" gives 10 and passes. Text without a usable version falls back to 5, so an
// unknown Android passes this check.
bool DeviceCheckASTC::CheckAndroidVersion() {
    int mainVer = 0;
    bool haveVersion = false;
    std::smatch m;
    const std::string os = engine::SystemInfo::operatingSystem();
    if (std::regex_search(os, m, androidReg)) {
        engine::Log::Infof("DeviceCheckASTC:CheckAndroidVersion: versionStr = {}", m.str(0));
        std::string version = m.str(1);
        if (!version.empty()) {
            std::string major = version.substr(0, version.find('.'));
            // At most eight digits fit an int, so stoi cannot go out of range; a version like ".5"
            // has an empty major and takes the default.
            if (!major.empty() && major.size() < 9) {
                mainVer = std::stoi(major);
                haveVersion = true;
            }
        }
    }
    const bool useDefault = !haveVersion;
    if (useDefault) mainVer = defaultMainVersion;
    engine::Log::Infof("DeviceCheckASTC:CheckAndroidVersion: mainVer = {} useDefault = {}", mainVer,
                       useDefault ? "True" : "False");
    return mainVer > lowAndoirdVersion;
}

bool DeviceCheckASTC::CheckIOS() {
    if (engine::Application::platform() != engine::RuntimePlatform::IPhonePlayer) return true;
    return iosDevice_memory_lowThan2G.count(Lower(engine::SystemInfo::deviceModel())) == 0;
}

bool DeviceCheckASTC::CheckDeviceBlacklist() {
    const std::string model = Lower(engine::SystemInfo::deviceModel());
    auto list = device_pat_forceUsingSD;
    // A pattern matches anywhere in the model and in either case, so "X900" also refuses a longer
    // name that contains it.
    for (const auto& pat : *list)
        if (model.find(Lower(pat)) != std::string::npos) return false;
    return true;
}

bool DeviceCheckASTC::CheckASTCSupport() {
    for (auto f : astcFmtList)
        if (!engine::SystemInfo::SupportsTextureFormat(static_cast<int>(f))) return false;
    return true;
}

}  // namespace QM
