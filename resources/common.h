#pragma once
// Where asset bundles and the two resource manifests live: the writable store (downloads) and
// the read-only store packed in the application package; the writable copy always wins.
//
// Main thread only. Every bundle or manifest name passes one check (IsSafeName) before it
// becomes a path: names come from downloaded manifests, and a name with "..", a leading '/', a
// '\' or a NUL could leave the store. Such a name is logged and treated as absent everywhere.
// A bundle name must also not be one of the store's own files or folders (the manifests, their
// replacement files, the staging folder): IsSafeBundleName refuses those the same way.
//
// The two manifests are replaced as a pair (ReplaceManifestPair): both copies are written and
// flushed beside their final names, a commit mark is written, then both are renamed. A start
// (FinishManifestReplace, run by the bundle manager's launch before it reads the manifests)
// finishes a committed replace or drops an uncommitted one, so the store never holds a new
// second manifest beside an old main one.

#include <cstdint>
#include <functional>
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

    static constexpr const char* CACHE_FOLDER_NAME = "Cache";
    // Beside the live manifests while a pair replace is committed and not yet finished.
    static constexpr const char* RES_CFG_COMMIT_NAME = "ResCfg.commit";
    static constexpr const char* RES_CFG_NEW_SUFFIX = ".new";

    // False (with a warning naming it) for a name that could leave its folder.
    static bool IsSafeName(std::string_view name);
    // True for the store's own files and folders: the manifests, their replacement files, the
    // commit mark, and the staging folder with everything under it.
    static bool IsStoreOwnName(std::string_view name);
    // IsSafeName, and not one of the store's own names (refused with a warning the same way).
    static bool IsSafeBundleName(std::string_view name);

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

    enum class ReplaceResult { Done, Failed, Stopped };
    // Replaces the live manifests by the staged ones (those of RES_CFG_ARRAY that are staged) as
    // one step; on Failed the live pair is untouched and `error` says why.
    static ReplaceResult ReplaceManifestPair(std::string& error);
    // Finishes a committed pair replace left by a stop, or drops the files of an uncommitted one.
    static void FinishManifestReplace();
    // Test hook: called at each point of the replace ("written", "committed", "renamed:<name>");
    // returning true stops the replace there, as a crash would.
    static std::function<bool(std::string_view point)>& ReplaceStopHook();

    // Routines (resumed once per frame): the work happens in the first step, the value is handed
    // back at the next one.
    // The packed manifest of localName, or null when the package lacks it or it is empty.
    static engine::ValueRoutine<std::shared_ptr<ResourcesManifest>> ReadReadOnlyResCfg(std::string localName);
    // Copies the packed file localName to the writable saveName; the copy's result.
    static engine::ValueRoutine<bool> CopyReadOnlyFileToSave(std::string localName, std::string saveName);
};

}  // namespace QM::ABTools
