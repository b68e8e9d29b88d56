/*
 * Connects the game to device features: picking a picture, reading a memory figure and changing
 * the screen brightness. A picked path arrives through the plug-in's event, is read from disk in a
 * routine and ends as a texture in OnLoadComplete on a later frame. The other two call Java
 * classes by name and check the type of the results they use, so a mismatch surfaces as a
 * JavaException.
 */
#include "platform/device_services.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/call_out.h"
#include "engine/core/game_object.h"
#include "engine/device/image_picker.h"
#include "engine/device/java_bridge.h"
#include "engine/log/log.h"
#include "engine/loop/routine.h"

namespace QM {

using engine::JavaClass;
using engine::JavaException;
using engine::JavaValue;

namespace {

// No conversion takes place: an int32 where an int64 is expected throws.
template <class T>
T Expect(const JavaValue& v, const char* what) {
    if (const T* t = std::get_if<T>(&v)) return *t;
    throw JavaException(std::string("java.lang.ClassCastException: ") + what + " gave " +
                        engine::TypeName(engine::TypeOf(v)));
}

// The bytes of a local file, or empty when it cannot be read. The HTTP client takes only web
// addresses, so the local request of a picked file is answered from the file itself.
std::vector<std::uint8_t> ReadLocal(const std::string& path) {
    constexpr std::uintmax_t kMaxPicture = 64u << 20;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // ec is tested first because the size means nothing after an error. Missing, empty and over 64
    // MiB files all give an empty result.
    if (ec || size == 0 || size > kMaxPicture) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return {};
    return bytes;
}

// Takes path by value: the coroutine outlives the call that started it, so a reference could
// dangle after the first suspension.
engine::Routine LoadRoutine(ImagePicker* self, std::string path) {
    const std::string url = "file://" + path;
    const std::vector<std::uint8_t> bytes = ReadLocal(path);
    co_await engine::NextFrame{};  // the request finishes on a later frame, as a web request does
    std::shared_ptr<engine::Texture2D> texture = engine::Texture2D::LoadPNG(bytes);
    if (!texture) engine::Log::Error("Failed to load texture url:" + url);
    // Runs after a failed load too, with a null texture, so whoever waits for the result still
    // gets an answer.
    engine::CallField(self->OnLoadComplete, texture);
}

}  // namespace

void ImagePicker::Awake() {
    imagePicker = gameObject()->GetComponent<engine::ImagePickerPlugin>();
    if (engine::ImagePickerPlugin* plugin = imagePicker.get()) {
        _pickedId = plugin->onImagePicked.AddListener([this](const std::string& path) { Load(path); });
    }
}

void ImagePicker::OnDestroy() {
    // The listener captures this, so it must go before the component does; the plug-in may be gone
    // already or may never have been found.
    if (engine::ImagePickerPlugin* plugin = imagePicker.get()) plugin->onImagePicked.RemoveListener(_pickedId);
}

void ImagePicker::Show(const std::string& title, const std::string& outputFileName, int maxSize) {
    engine::ImagePickerPlugin* plugin = imagePicker.get();
    if (!plugin) {
        engine::Log::Error("[ImagePicker] no image-picker plug-in on " + gameObject()->name());
        return;
    }
    plugin->Show(title, outputFileName, maxSize);
}

void ImagePicker::Load(const std::string& path) { StartRoutine(LoadRoutine(this, path)); }

int MemoryInfo::GetAvalibleMemorySize() {
    const JavaValue v = JavaClass(engine::SimulatedActivity::kActivityClass).CallStatic("GetAvailbleMemory");
    // Divides in 64 bits before narrowing, so 4294967296 becomes 4194304 and fits an int.
    return static_cast<int>(Expect<std::int64_t>(v, "GetAvailbleMemory") / 1024);
}

float SetApplication::SetSystemBrightness(float value) {
    // Rounds up, so 0.5 gives 127.5 and then 128, and a tiny positive value still gives 1 rather
    // than 0.
    const int level = static_cast<int>(std::ceil(value * 255.0f));
    engine::Log::Infof("set brightness: {}", level);
    engine::JavaObjectRef activity = JavaClass(engine::SimulatedActivity::kPlayerClass).GetStaticObject("currentActivity");
    if (!activity) throw JavaException("java.lang.NullPointerException: no current activity");
    const JavaClass settings("android.provider.Settings$System");
    auto canWrite = [&] { return Expect<bool>(settings.CallStaticWith("canWrite", JavaValue(activity)), "canWrite"); };
    if (!canWrite()) {
        const auto sdk = Expect<std::int32_t>(JavaClass("android.os.Build$VERSION").GetStatic("SDK_INT"), "SDK_INT");
        // The settings screen that grants this right exists from API level 23; older systems go
        // straight to the second check.
        if (sdk > 22) {
            engine::JavaObjectRef intent =
                JavaClass("android.content.Intent").New({JavaValue(std::string("android.settings.action.MANAGE_WRITE_SETTINGS"))});
            const auto package = Expect<std::string>(activity->Call("getPackageName"), "getPackageName");
            const JavaValue uri = JavaClass("android.net.Uri").CallStaticWith("parse", "package:" + package);
            intent->CallWith("setData", uri);
            intent->CallWith("addFlags", std::int32_t{0x10000000});
            activity->CallWith("startActivity", JavaValue(intent));
        }
        // The user answers the settings screen later: this call changes nothing.
        if (!canWrite()) return -1;
    }
    const JavaValue resolver = activity->Call("getContentResolver");
    settings.CallStaticWith("putInt", resolver, std::string("screen_brightness_mode"), std::int32_t{0});
    // Read before the new level is written, so the caller gets the old brightness as a fraction of
    // 255, or the -1 above when writing is not permitted.
    const auto previous = Expect<std::int32_t>(
        settings.CallStaticWith("getInt", resolver, std::string("screen_brightness"), std::int32_t{0}), "getInt");
    settings.CallStaticWith("putInt", resolver, std::string("screen_brightness"), std::int32_t{level});
    return static_cast<float>(previous) / 255.0f;
}

}  // namespace QM
