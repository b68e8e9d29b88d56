#pragma once
// The image-picker plug-in: a component that opens the device's gallery through the Java bridge
// and raises its completion event with the picked file's path when the Java side answers (as
// message "OnImagePicked" to the plug-in's object). Main thread only.

#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/device/java_bridge.h"
#include "engine/ui/ui_event.h"

namespace engine {

class ImagePickerPlugin : public Component, public JavaMessageReceiver {
  public:
    // Raised with the path of the picked file.
    UIEvent<const std::string&> onImagePicked;

    // Opens the picker; throws JavaException when the Java side refuses the call.
    void Show(const std::string& title, const std::string& outputFileName, int maxSize) {
        JavaClass(SimulatedActivity::kImagePickerClass)
            .CallStaticWith("show", gameObject()->name(), title, outputFileName, static_cast<std::int32_t>(maxSize));
    }

    bool OnJavaMessage(std::string_view method, const std::string& text) override {
        if (method != "OnImagePicked") return false;
        onImagePicked.Invoke(text);
        return true;
    }
};

}  // namespace engine
