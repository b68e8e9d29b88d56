#pragma once
// Where asset bundles and the two resource manifests live: the writable store (downloads) and
// the read-only store packed in the application package; the writable copy always wins.
//
// Main thread only. Every bundle or manifest name passes one check (IsSafeName) before it
// becomes a path: names come from downloaded manifests, and a name with "..", a leading '/', a
// '\' or a NUL could leave the store. Such a name is logged and treated as absent everywhere.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/loop/routine.h"
#include "resources/resources_manifest.h"

namespace QM::ABTools {

class Common {
  public:
    static constexpr const char* AB_ROOT_FOLDER_NAME = "AssetBundle";
    static constexpr const char* MAIN_RES_CFG_NAME = "MainRes.cfg";
    static constexpr const char* SUB_RES_CFG_NAME = "SubRes.cfg";
    static constexpr const char* RES_CFG_ARRAY[2] = {"SubRes.cfg", "MainRes.cfg"};
    static constexpr const char* RES_VARIANT_ARRAY[1] = {"MainRes.cfg"};

    static std::string AB_SAVE_PATH();
    static std::string AB_READONLY_PATH();
    static std::string AB_CACHE_PATH();

    // False (with a warning naming it) for a name that could leave its folder.
    static bool IsSafeName(std::string_view name);

    // Paths of a stored file; empty for a name that fails IsSafeName.
    static std::string GetSaveFileFullName(std::string_view file);
    static std::string GetCacheFileFullName(std::string_view file);
    static std::string GetReadOnlyFileFullName(std::string_view file);
    static std::string GetReadOnlyFullNameInStreamingAsset(std::string_view file);
    // The writable path when that file exists, else the packed name when the package holds it.
    static std::optional<std::string> GetFullNameFromSaveOrReadOnly(std::string_view localName);

    static bool IsFileExistInSaveOrReadOnly(std::string_view localName);
    static bool ExistFileInSaveOrReadOnly(std::string_view localName) {
        return IsFileExistInSaveOrReadOnly(localName);
    }
    // A writable copy must have exactly fileSize bytes; a packed copy counts whatever its size.
    static bool IsFileMatchInSaveOrReadOnly(std::string_view localName, std::int64_t fileSize);
    static bool IsSaveFileExist(std::string_view localName);
    static bool IsPackedFileExist(std::string_view localName);

    static void DeleteFileInSave(std::string_view localName);
    // Null when no file is at full_name; else the manifest, empty when its load failed.
    static std::shared_ptr<ResourcesManifest> LoadResourcesManifestByPath(const std::string& full_name);
    static std::shared_ptr<ResourcesManifest> LoadResourcesManifestByData(
        std::span<const std::uint8_t> byteData);
    static std::shared_ptr<ResourcesManifest> LoadResCfgInSave(std::string_view localName);
    static std::shared_ptr<ResourcesManifest> LoadMainResCfgInSave() {
        return LoadResCfgInSave(MAIN_RES_CFG_NAME);
    }
    static std::shared_ptr<ResourcesManifest> LoadSubResCfgInSave() {
        return LoadResCfgInSave(SUB_RES_CFG_NAME);
    }
    static std::shared_ptr<ResourcesManifest> LoadResCfgInCache(std::string_view localName);
    static std::shared_ptr<ResourcesManifest> LoadMainResCfgInCache() {
        return LoadResCfgInCache(MAIN_RES_CFG_NAME);
    }
    static std::shared_ptr<ResourcesManifest> LoadSubResCfgInCache() {
        return LoadResCfgInCache(SUB_RES_CFG_NAME);
    }

    // Routines (resumed once per frame): the work happens in the first step, the value is handed
    // back at the next one.
    // The packed manifest of localName, or null when the package lacks it or it is empty.
    static engine::ValueRoutine<std::shared_ptr<ResourcesManifest>> ReadReadOnlyResCfg(std::string localName);
    // Copies the packed file localName to the writable saveName; the copy's result.
    static engine::ValueRoutine<bool> CopyReadOnlyFileToSave(std::string localName, std::string saveName);
};

}  // namespace QM::ABTools
