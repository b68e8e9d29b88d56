#include "resources/common.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/assets/package_files.h"
#include "engine/log/log.h"
#include "host/file_helper.h"
#include "host/platform_path.h"

namespace QM::ABTools {
namespace fs = std::filesystem;

std::string Common::AB_SAVE_PATH() {
    return Platform::PERSISTENT_DATA_PATH() + "/" + AB_ROOT_FOLDER_NAME;
}
std::string Common::AB_READONLY_PATH() {
    return Platform::STREAMING_ASSETS_PATH() + "/" + AB_ROOT_FOLDER_NAME;
}
std::string Common::AB_CACHE_PATH() {
    return AB_SAVE_PATH() + "/Cache";
}

bool Common::IsSafeName(std::string_view name) {
    bool safe = !name.empty() && name.front() != '/' && name.find("..") == std::string_view::npos &&
                name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
    if (!safe && !name.empty()) {
        std::string shown;
        for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        engine::Log::Warningf("[AssetBundle] unsafe file name rejected: \"{}\"", shown);
    }
    return safe;
}

std::string Common::GetSaveFileFullName(std::string_view file) {
    return IsSafeName(file) ? AB_SAVE_PATH() + "/" + std::string(file) : std::string();
}
std::string Common::GetCacheFileFullName(std::string_view file) {
    return IsSafeName(file) ? AB_CACHE_PATH() + "/" + std::string(file) : std::string();
}
std::string Common::GetReadOnlyFileFullName(std::string_view file) {
    return IsSafeName(file) ? std::string(AB_ROOT_FOLDER_NAME) + "/" + std::string(file) : std::string();
}
std::string Common::GetReadOnlyFullNameInStreamingAsset(std::string_view file) {
    return IsSafeName(file) ? AB_READONLY_PATH() + "/" + std::string(file) : std::string();
}

bool Common::IsSaveFileExist(std::string_view localName) {
    auto p = GetSaveFileFullName(localName);
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

bool Common::IsPackedFileExist(std::string_view localName) {
    auto p = GetReadOnlyFileFullName(localName);
    return !p.empty() && engine::PackageFiles::Exists(p);
}

std::optional<std::string> Common::GetFullNameFromSaveOrReadOnly(std::string_view localName) {
    if (!IsSafeName(localName)) return std::nullopt;
    if (IsSaveFileExist(localName)) return GetSaveFileFullName(localName);
    if (IsPackedFileExist(localName)) return GetReadOnlyFileFullName(localName);
    return std::nullopt;
}

bool Common::IsFileExistInSaveOrReadOnly(std::string_view localName) {
    if (!IsSafeName(localName)) return false;
    return IsSaveFileExist(localName) || IsPackedFileExist(localName);
}

bool Common::IsFileMatchInSaveOrReadOnly(std::string_view localName, std::int64_t fileSize) {
    if (!IsSafeName(localName)) return false;
    if (IsSaveFileExist(localName)) {
        std::error_code ec;
        auto size = fs::file_size(GetSaveFileFullName(localName), ec);
        return !ec && static_cast<std::int64_t>(size) == fileSize;
    }
    return IsPackedFileExist(localName);
}

void Common::DeleteFileInSave(std::string_view localName) {
    if (!IsSaveFileExist(localName)) return;
    engine::Log::Info("Delete save file:" + std::string(localName));
    std::error_code ec;
    fs::remove(GetSaveFileFullName(localName), ec);
    if (ec) engine::Log::Errorf("Delete save file failed: {} ({})", localName, ec.message());
}

std::shared_ptr<ResourcesManifest> Common::LoadResourcesManifestByPath(const std::string& full_name) {
    std::error_code ec;
    if (full_name.empty() || !fs::is_regular_file(full_name, ec)) return nullptr;
    auto m = std::make_shared<ResourcesManifest>();
    m->Load(full_name);
    return m;
}

std::shared_ptr<ResourcesManifest> Common::LoadResourcesManifestByData(
    std::span<const std::uint8_t> byteData) {
    auto m = std::make_shared<ResourcesManifest>();
    m->LoadByBytes(byteData);
    return m;
}

std::shared_ptr<ResourcesManifest> Common::LoadResCfgInSave(std::string_view localName) {
    return LoadResourcesManifestByPath(GetSaveFileFullName(localName));
}

std::shared_ptr<ResourcesManifest> Common::LoadResCfgInCache(std::string_view localName) {
    return LoadResourcesManifestByPath(GetCacheFileFullName(localName));
}

engine::ValueRoutine<std::shared_ptr<ResourcesManifest>> Common::ReadReadOnlyResCfg(std::string localName) {
    std::shared_ptr<ResourcesManifest> manifest;
    auto packed = GetReadOnlyFileFullName(localName);
    if (!packed.empty()) {
        auto bytes = engine::PackageFiles::ReadAllBytes(packed);
        if (bytes && !bytes->empty()) manifest = LoadResourcesManifestByData(*bytes);
    }
    co_await engine::NextFrame{};
    co_return manifest;
}

engine::ValueRoutine<bool> Common::CopyReadOnlyFileToSave(std::string localName, std::string saveName) {
    bool ok = false;
    auto packed = GetReadOnlyFileFullName(localName);
    auto dest = GetSaveFileFullName(saveName);
    if (!packed.empty() && !dest.empty()) {
        try {
            ok = FileHelper::CopyPackedFile(packed, dest);
        } catch (const std::exception& e) {
            engine::Log::Errorf("Copy packed file {} failed: {}", localName, e.what());
        }
    }
    co_await engine::NextFrame{};
    co_return ok;
}

}  // namespace QM::ABTools
