/*
 * Helpers shared by the developer tools: number conversion, scene lookups and report output. A
 * report usually starts with ReportFolder for the directory, then ReportWriter opens a file, takes
 * tokens and closes it, at the latest in its destructor.
 */
#include "tools/tool_support.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "actors/camera_controller.h"
#include "engine/app/application.h"
#include "engine/log/log.h"

namespace QM {

std::int32_t SaturatingTruncate(double v) {
    // NaN compares false with both limits, so it has to be caught before the cast.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

int FrameRateSample() {
    // A frame of 1/64 s gives 64, and 0.0167 s gives 59. A zero duration divides to infinity,
    // which saturates to the largest int.
    return SaturatingTruncate(1.0f / engine::Time::unscaledDeltaTime());
}

CameraController* FollowCameraOf(engine::GameObject* go) {
    return engine::IsAlive(go) ? go->GetComponent<CameraController>() : nullptr;
}

engine::GameObject* FindActiveByName(std::string_view name) {
    for (engine::GameObject* go : engine::World::AllObjects())
        if (go->alive() && go->activeInHierarchy() && go->name() == name) return go;
    return nullptr;
}

void FacePoint(engine::Transform* t, const engine::Vector3& point) {
    const engine::Vector3 dir = point - t->position();
    // At zero distance there is no direction to look in, so the rotation is kept.
    if (dir.sqrMagnitude() > 0) t->SetRotation(engine::Quaternion::LookRotation(dir, engine::Vector3::up()));
}

ReportWriter::~ReportWriter() {
    Close();
}

bool ReportWriter::Open(const std::string& path) {
    // Closes an earlier report first; otherwise its handle would be lost when file_ is
    // overwritten.
    Close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) engine::Log::Errorf("report file {} could not be created", path);
    return file_ != nullptr;
}

void ReportWriter::Token(std::string_view token) {
    // Without an open file tokens are dropped silently, so callers need not check.
    if (!file_) return;
    std::fwrite(token.data(), 1, token.size(), file_);
    std::fputc(' ', file_);
    std::fflush(file_);
}

void ReportWriter::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

std::string ReportFolder(const std::string& relative, bool* created) {
    std::string folder = engine::Application::writableDataPath() + "/" + relative;
    std::error_code ec;
    const bool exists = std::filesystem::is_directory(folder, ec);
    // Creates missing parent folders too, and resets ec, so an error from checking an absent
    // folder is not logged as a failed creation.
    if (!exists) std::filesystem::create_directories(folder, ec);
    if (ec) engine::Log::Errorf("report folder {} could not be created: {}", folder, ec.message());
    if (created) *created = !exists;
    return folder;
}

std::string SafeFileName(std::string_view name) {
    std::string out;
    for (char c : name)
        if (c != '/' && c != '\\') out.push_back(c);
    // Runs after the separators are gone, since removing one can join two dots: "./." becomes
    // "..". It searches again after each cut for the same reason. "a/../b" ends as "ab", and ".."
    // as an empty string.
    for (std::size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 2);
    return out;
}

}  // namespace QM
