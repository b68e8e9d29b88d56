#pragma once
// TakePhoto: captures part of the screen into a texture, saves a texture as a PNG file in the
// writable data folder and hands it to the device's gallery; and relays the follow camera's
// distance both ways (camera -> scripts through onCameraDistanceChange, scripts -> camera
// through SetDistance and OnDistanceSetting).
//
// Contract (main thread only):
//  1. File names are plain names inside the writable data folder: a name with a path separator,
//     "..", or nothing in it is refused (the save reports false, CheckPath answers empty).
//  2. A save replaces a file of the same name whole (written beside it, then renamed).
//  3. A failed save raises onSavePhotoEvent(false) and logs; it throws nothing to the caller.

#include <ctime>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/ui_event.h"

namespace QM {

class TakePhoto : public engine::Component {
  public:
    using CameraDistanceSetting = engine::UIEvent<float>;
    class SavePhotoEvent : public engine::UIEvent<bool> {};
    class CameraDistanceChange : public engine::UIEvent<float> {};

    std::shared_ptr<engine::Texture2D> Photo;
    float NowDistance = 0;
    CameraDistanceSetting OnDistanceSetting;

    // Made with the class; the scripts add their listeners (or replace the events; none raises
    // nothing).
    static inline std::shared_ptr<SavePhotoEvent> onSavePhotoEvent = std::make_shared<SavePhotoEvent>();
    static inline std::shared_ptr<CameraDistanceChange> onCameraDistanceChange =
        std::make_shared<CameraDistanceChange>();
    static inline std::string filepath;
    static inline std::string path_save;
    static inline std::string destination;

    // Captures the rectangle (screen pixels from the lower left) at the end of this frame into Photo.
    void CreateFile(engine::Rect r);
    // Saves under "image{day}{hour}{minute}{second}.png" of the local time now.
    static void SavePhoto(const std::shared_ptr<engine::Texture2D>& photo);
    static void SavePhoto(const std::shared_ptr<engine::Texture2D>& photo, const std::string& filename);
    // The full path of that file in the writable data folder when it exists, else empty.
    static std::string CheckPath(const std::string& fileName);
    // The default file name for a local time (no leading zeros).
    static std::string PhotoName(const std::tm& local);
    void SetDistance(float d) { OnDistanceSetting.Invoke(d); }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<engine::Component> _cameraController;
    std::uint64_t _zoomedId = 0;
};

}  // namespace QM
