/*
 * Captures part of the screen, writes textures as PNG files for the gallery and passes on camera
 * zoom distances. A capture runs as a routine that fills Photo after the frame ends, so a script
 * must wait for it before saving. Saving checks the name, encodes, writes and calls the activity
 * in that order; a failure on the way ends in one false event and a log line. The zoom listener
 * lives from OnEnable to OnDisable.
 */
#include "platform/take_photo.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/device/java_bridge.h"
#include "engine/log/log.h"
#include "engine/loop/routine.h"
#include "platform/camera_zoom_source.h"

namespace QM {

namespace {

// A plain file name: no folder part, nothing that walks out of the data folder.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

engine::Routine Capture(TakePhoto* self, engine::Rect r) {
    // Pixels are read once the frame is over; r is a copy because the routine outlives the
    // CreateFile call.
    co_await engine::EndOfFrame{};
    // 24-bit RGB without mip maps, as every Texture2D of the stand-in.
    auto tex = std::make_shared<engine::Texture2D>(static_cast<int>(r.width), static_cast<int>(r.height), "Photo");
    self->Photo = tex;
    tex->ReadPixels(r, 0, 0);
    tex->Apply();
}

void WriteReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot open " + part + " for writing");
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings a late write error into the stream state, and the block closes the
        // file before the rename, so a file that failed to write never takes the target's place.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + part);
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::filesystem::remove(part);
        throw std::runtime_error("cannot replace " + path + ": " + ec.message());
    }
}

}  // namespace

namespace {
void RaiseSaved(bool ok) {
    // The local copy keeps the event alive if a listener replaces the static one meanwhile.
    if (const auto event = TakePhoto::onSavePhotoEvent) event->Invoke(ok);
}
}  // namespace

void TakePhoto::OnEnable() {
    CameraZoomSource* camera = gameObject()->GetComponent<CameraZoomSource>();
    if (!camera) return;
    // Kept as a Component reference; OnDisable casts back to reach the event and remove the
    // listener, which captures this component.
    _cameraController = dynamic_cast<engine::Component*>(camera);
    _zoomedId = camera->CameraZoomedEvent().AddListener([this](float d) {
        NowDistance = d;
        if (const auto event = onCameraDistanceChange) event->Invoke(d);
    });
}

void TakePhoto::OnDisable() {
    if (engine::Component* c = _cameraController.get()) {
        if (auto* camera = dynamic_cast<CameraZoomSource*>(c)) camera->CameraZoomedEvent().RemoveListener(_zoomedId);
    }
    _cameraController = nullptr;
    _zoomedId = 0;
}

void TakePhoto::CreateFile(engine::Rect r) { StartRoutine(Capture(this, r)); }

std::string TakePhoto::PhotoName(const std::tm& local) {
    return fmt::format("image{}{}{}{}.png", local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void TakePhoto::SavePhoto(const std::shared_ptr<engine::Texture2D>& photo) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    SavePhoto(photo, PhotoName(local));
}

void TakePhoto::SavePhoto(const std::shared_ptr<engine::Texture2D>& photo, const std::string& filename) {
    try {
        if (!IsPlainFileName(filename)) throw std::invalid_argument("not a plain file name: \"" + filename + "\"");
        if (!photo) throw std::invalid_argument("no photo to save");
        // Checks and encoding come before the shared paths are touched: a refused name leaves
        // filepath, path_save and the disk as they were.
        const std::vector<std::uint8_t> png = photo->EncodeToPNG();
        if (png.empty()) throw std::runtime_error("the photo could not be encoded as PNG");
        filepath = engine::Application::writableDataPath();
        path_save = filepath + "/" + filename;
        WriteReplacing(path_save, png);
        engine::JavaClass(engine::SimulatedActivity::kActivityClass).CallStaticWith("SaveImageToGallery", path_save);
    } catch (const std::exception& e) {
        RaiseSaved(false);
        engine::Log::Error(e.what());
        return;
    }
    // Outside the try, so an exception from a listener cannot raise a second, false event.
    RaiseSaved(true);
}

std::string TakePhoto::CheckPath(const std::string& fileName) {
    if (!IsPlainFileName(fileName)) return "";
    const std::string path = engine::Application::writableDataPath() + "/" + fileName;
    std::error_code ec;
    // A folder of that name, or a failing lookup, also answers empty.
    return std::filesystem::is_regular_file(path, ec) ? path : "";
}

}  // namespace QM
