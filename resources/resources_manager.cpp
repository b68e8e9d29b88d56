/*
 * Forwards asset, scene and version calls to the one AssetBundleManager, and reads plain files and
 * built-in resources without it. Blocking and asynchronous loads take the same route; the
 * asynchronous ones wrap the caller's callback first, so an empty callback is allowed. Plain files
 * go through a path check before the disk is touched. The scene overloads all end in the one that
 * returns the operation.
 */
#include "resources/resources_manager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/log/log.h"
#include "engine/lua/script_env.h"

namespace QM::ABTools {
namespace {

AssetBundleManager& Manager() {
    return *AssetBundleManager::GetInstance();
}

// Reads a whole file: none when missing; a read failure is logged with its reason.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // The scripts name these files: they read what their own io.open may, nothing else.
    std::string refusal;
    // Everything below uses the confined path, not the name passed in; going back to the raw name
    // would bypass the check.
    auto confined = engine::lua::ConfineScriptPath(name, engine::lua::ScriptAccess::Read, refusal);
    if (!confined) {
        engine::Log::Error("Could not read " + name + ": " + refusal);
        return std::nullopt;
    }
    const std::string& file_name = *confined;
    std::error_code ec;
    // The error_code overload does not throw. A failed check also counts as missing and gives none
    // without a log line.
    if (!std::filesystem::exists(file_name, ec)) return std::nullopt;
    // On some platforms a folder can be opened as a stream and fails only on reading, so it is
    // ruled out first.
    if (std::filesystem::is_directory(file_name, ec)) {
        engine::Log::Error("Could not read " + file_name + ": it is a folder");
        return std::nullopt;
    }
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        engine::Log::Error("Could not open " + file_name);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(), only a real read error does. A partly read
    // file is dropped, while an empty file gives an empty vector and not none.
    if (in.bad()) {
        engine::Log::Error("Could not read " + file_name);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

engine::AssetPtr ResourcesManager::Load(const std::string& asset, engine::AssetQuery query) {
    return Manager().LoadAsset(asset, query);
}

void ResourcesManager::LoadAssetAsync(const std::string& asset, OnAsyncFinish onAsyncFinish) {
    // The wrapper is never empty, so the manager can call it even when the caller passed no
    // callback.
    Manager().LoadAssetAsync(asset, [cb = std::move(onAsyncFinish)](engine::AssetPtr obj) {
        if (cb) cb(std::move(obj));
    });
}

void ResourcesManager::LoadSpriteAsync(const std::string& asset, OnLoadSpriteAsyncFinish onAsyncFinish) {
    // The name is captured by value because the callback may run in a later frame, after the
    // caller's string is gone.
    LoadAssetAsync(asset, [asset, cb = std::move(onAsyncFinish)](engine::AssetPtr obj) {
        if (!cb) return;
        if (!obj) return cb(nullptr);
        if (auto sprite = std::dynamic_pointer_cast<engine::Sprite>(obj)) return cb(sprite);
        // The object loaded but is not a sprite, so the same name is asked for again with the
        // sprite query.
        cb(LoadSprite(asset));
    });
}

bool ResourcesManager::IsAssetExist(const std::string& asset) {
    return Manager().IsAssetExist(asset);
}

std::optional<std::string> ResourcesManager::GetVideoAssetPath(const std::string& asset) {
    return Manager().GetVideoAssetPath(asset);
}

std::optional<std::string> ResourcesManager::GetOriginAssetPath(const std::string& asset) {
    return Manager().GetOriginAssetPath(asset);
}

std::string ResourcesManager::ResourcesPath(const std::string& asset) {
    std::string path = asset;
    if (auto dot = path.rfind('.'); dot != std::string::npos) path.resize(dot);
    // This must come before the search below, which looks for forward slashes.
    // "Assets\Resources\UI\icon.png" becomes "Assets/Resources/UI/icon" and then "UI/icon".
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string dir = RESOURCES_LOCAL_DIRECTORY;
    // A path without the folder marker is kept whole, apart from the cut extension.
    if (auto at = path.rfind(dir); at != std::string::npos) path = path.substr(at + dir.size());
    return path;
}

engine::AssetPtr ResourcesManager::LoadResources(const std::string& asset, engine::AssetQuery query) {
    return engine::Resources::Load(ResourcesPath(asset), query);
}

std::optional<std::string> ResourcesManager::LoadTextFile(const std::string& file_name) {
    auto bytes = ReadWhole(file_name);
    if (!bytes) return std::nullopt;
    // The bytes are taken as they are: no line-end conversion and no removal of a byte order mark.
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> ResourcesManager::LoadByteFile(const std::string& file_name) {
    return ReadWhole(file_name);
}

void ResourcesManager::UnloadAssetBundleCacheByTag(const std::optional<std::string>& tag,
                                                   bool unloadAllLoadedObjects) {
    Manager().UnloadAssetBundleCacheByTag(tag, unloadAllLoadedObjects);
}

void ResourcesManager::SetMaxTicksOnUpdate(std::int32_t value) {
    Manager().SetMaxTicksOnUpdate(static_cast<std::int64_t>(value));
}

std::string ResourcesManager::VersionStr() {
    return Manager().VersionStr();
}

std::string SceneResourcesManager::LevelName(const std::string& scene_name) {
    return engine::AssetObjectName(scene_name);
}

bool SceneResourcesManager::LoadSceneAsync(std::shared_ptr<engine::SceneLoadOperation>& ao,
                                           const std::string& scene_name, const Callback& /*callback*/,
                                           engine::LoadSceneMode mode) {
    // ao is overwritten in either case, with null on failure. True means that an operation was
    // handed out, not that the scene has finished loading.
    ao = LoadSceneAsync(scene_name, mode);
    return ao != nullptr;
}

bool SceneResourcesManager::LoadSceneAsync(const std::string& scene_name, const Callback& callback,
                                           engine::LoadSceneMode mode) {
    std::shared_ptr<engine::SceneLoadOperation> ao;
    return LoadSceneAsync(ao, scene_name, callback, mode);
}

std::shared_ptr<engine::SceneLoadOperation> SceneResourcesManager::LoadSceneAsync(
    const std::string& scene_name, engine::LoadSceneMode mode) {
    return AssetBundleManager::GetInstance()->LoadSceneAsync(LevelName(scene_name), mode);
}

}  // namespace QM::ABTools
