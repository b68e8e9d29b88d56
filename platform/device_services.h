#pragma once
// Device bridges the scripts use: picking a picture from the device, free memory and the system
// screen brightness. Main thread only; failures of the Java calls themselves reach the caller as
// engine::JavaException.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/texture_2d.h"

namespace engine {
class ImagePickerPlugin;
}

namespace QM {

class ImagePicker : public engine::Component {
  public:
    using OnLoadCompleteCb = std::function<void(std::shared_ptr<engine::Texture2D>)>;

    engine::Ref<engine::ImagePickerPlugin> imagePicker;
    // Called with the loaded texture, or null when the file could not be read as a picture.
    OnLoadCompleteCb OnLoadComplete;

    void Show(const std::string& title, const std::string& outputFileName, int maxSize);
    void Load(const std::string& path);

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    std::uint64_t _pickedId = 0;
};

class MemoryInfo {
  public:
    // Free memory in KiB, as the activity reports it in bytes.
    static int GetAvalibleMemorySize();
    static int GetUsedMemorySize() { return 0; }
};

class SetApplication {
  public:
    // Sets the system brightness to value x 255 (rounded up) and answers the previous one as a
    // fraction; -1 when the application may not write system settings (the settings screen is
    // opened for the user on systems that have it).
    static float SetSystemBrightness(float value);
};

}  // namespace QM
