#pragma once
// The resource facade: what every other subsystem and the scripts use instead of talking to the
// bundle manager. Each call fetches the manager's instance (creating and launching it on first
// use) and forwards, adding only the name conversions below.
//
// Main thread only. Nothing here raises: failures give none or false, with the manager's
// warnings, or for plain files the read error logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/builtin_resources.h"
#include "engine/scenes/scene_manager.h"
#include "resources/asset_bundle_manager.h"

namespace QM::ABTools {

class ResourcesManager {
  public:
    static constexpr const char* RESOURCES_LOCAL_DIRECTORY = "Assets/Resources/";
    using OnAsyncFinish = std::function<void(engine::AssetPtr)>;
    using OnLoadSpriteAsyncFinish = std::function<void(std::shared_ptr<engine::Sprite>)>;

    // Blocking load through the bundle manager (name lower-cased there).
    static engine::AssetPtr Load(const std::string& asset,
                                 engine::AssetQuery query = engine::AssetQuery::Any);
    template <class T>
    static std::shared_ptr<T> Load(const std::string& asset) {
        return std::static_pointer_cast<T>(Load(asset, engine::QueryOf<T>()));
    }
    static std::shared_ptr<engine::Sprite> LoadSprite(const std::string& asset) {
        return Load<engine::Sprite>(asset);
    }
    // One request per asset; the callback runs in a later frame, or at once with none when the
    // asset cannot be loaded.
    static void LoadAssetAsync(const std::string& asset, OnAsyncFinish onAsyncFinish);
    // As LoadAssetAsync; an image whose main object is its texture arrives as its sprite, through a
    // blocking typed load at that moment.
    static void LoadSpriteAsync(const std::string& asset, OnLoadSpriteAsyncFinish onAsyncFinish);
    static bool IsAssetExist(const std::string& asset);
    static std::optional<std::string> GetVideoAssetPath(const std::string& asset);
    static std::optional<std::string> GetOriginAssetPath(const std::string& asset);

    // The built-in resource path of a project path: cut at the last '.', '\' to '/', the part
    // after the last "Assets/Resources/".
    static std::string ResourcesPath(const std::string& asset);
    static engine::AssetPtr LoadResources(const std::string& asset,
                                          engine::AssetQuery query = engine::AssetQuery::Any);
    template <class T>
    static std::shared_ptr<T> LoadResources(const std::string& asset) {
        return std::static_pointer_cast<T>(LoadResources(asset, engine::QueryOf<T>()));
    }

    // Whole ordinary files (not bundle assets); none for an empty name or a missing file. Only
    // files the scripts may read (below the game's folders, engine/lua/script_env.h); any other
    // path is refused with an error line and gives none.
    static std::optional<std::string> LoadTextFile(const std::string& file_name);
    static std::optional<std::vector<std::uint8_t>> LoadByteFile(const std::string& file_name);

    static void UnloadAssetBundleCacheByTag(const std::optional<std::string>& tag,
                                            bool unloadAllLoadedObjects);
    static void SetMaxTicksOnUpdate(std::int32_t value);
    static std::string VersionStr();
};

class SceneResourcesManager {
  public:
    using Callback = std::function<void(const std::string&)>;  // accepted, never called

    // The level name of a scene path: folder and extension removed.
    static std::string LevelName(const std::string& scene_name);
    static bool LoadSceneAsync(std::shared_ptr<engine::SceneLoadOperation>& ao, const std::string& scene_name,
                               const Callback& callback, engine::LoadSceneMode mode);
    static bool LoadSceneAsync(const std::string& scene_name, const Callback& callback,
                               engine::LoadSceneMode mode);
    static std::shared_ptr<engine::SceneLoadOperation> LoadSceneAsync(const std::string& scene_name,
                                                                      engine::LoadSceneMode mode);
};

}  // namespace QM::ABTools
