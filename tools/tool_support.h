#pragma once
// What the developer tools share: the frame-rate sample, the follow camera they drive, the
// report files they write and the scene lookups they make. Main thread only.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"

namespace QM {

class CameraController;

// A float truncated toward zero into a 32-bit integer, saturating: infinities and values beyond
// the range give the nearest limit, NaN gives 0 (a plain conversion of those is undefined).
std::int32_t SaturatingTruncate(double v);

// The tools' frame-rate sample: the integer part of 1 over this frame's unscaled duration.
int FrameRateSample();

// The follow camera (the character camera controller) on the object, or null.
CameraController* FollowCameraOf(engine::GameObject* go);

// First active object of that exact name in the loaded scenes (no path lookup), or null.
engine::GameObject* FindActiveByName(std::string_view name);

// Turns the transform to face the point, world up kept up.
void FacePoint(engine::Transform* t, const engine::Vector3& point);

// A report file written token by token. Every token reaches the file as it is written, so a run
// stopped from outside (or a process that dies) leaves the report as far as it got.
class ReportWriter {
  public:
    ReportWriter() = default;
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Deletes the file when it exists and creates it empty; false (logged) when it cannot.
    bool Open(const std::string& path);
    // Writes the token followed by one space.
    void Token(std::string_view token);
    void Token(long long value) { Token(std::string_view(std::to_string(value))); }
    void Close();
    bool open() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
};

// The writable data folder followed by "/" and the relative folder, created when missing.
// `created` tells whether it had to be made.
std::string ReportFolder(const std::string& relative, bool* created = nullptr);

// A scene name made safe as one file name: path separators and ".." taken out.
std::string SafeFileName(std::string_view name);

}  // namespace QM
