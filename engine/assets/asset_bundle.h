#pragma once
// Loaded asset bundles: blocking and asynchronous asset loads, names, unload.
//
// Contract (main thread only):
//  1. A bundle file is opened once; loading a file that is already loaded fails (null and an
//     error), as on the engine. Unload closes it and lets the file be loaded again.
//  2. An asset is decoded once per bundle; later loads return the same object.
//  3. Unload(false) keeps the loaded objects alive for their holders; Unload(true) destroys them
//     (they read as none). Loads from an unloaded bundle give null.
//  4. LoadAssetAsync completes in a later frame step (LoadOperations); a request whose bundle
//     was unloaded before completion completes with null.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/assets/bundle_file.h"
#include "engine/assets/load_operation.h"

namespace engine {

// What a typed load asks for.
enum class AssetQuery : std::uint8_t { Any, Text, Template, Texture, Sprite, Material, Font };

template <class T>
constexpr AssetQuery QueryOf() {
    if constexpr (std::is_same_v<T, TextAsset>)
        return AssetQuery::Text;
    else if constexpr (std::is_same_v<T, TemplateAsset>)
        return AssetQuery::Template;
    else if constexpr (std::is_same_v<T, Texture>)
        return AssetQuery::Texture;
    else if constexpr (std::is_same_v<T, Sprite>)
        return AssetQuery::Sprite;
    else if constexpr (std::is_same_v<T, Material>)
        return AssetQuery::Material;
    else if constexpr (std::is_same_v<T, FontAsset>)
        return AssetQuery::Font;
    else {
        static_assert(std::is_same_v<T, Asset>, "not a loadable asset type");
        return AssetQuery::Any;
    }
}

// Whether an entry of `kind` answers a load of `query`.
bool AssetQueryMatches(AssetQuery query, AssetKind kind);

class AssetBundle;

class AssetBundleRequest : public FrameLoad {
  public:
    AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name, AssetQuery query)
        : bundle_(std::move(bundle)), name_(std::move(name)), query_(query) {}
    // The loaded object once done (null when the bundle lacked it or was unloaded).
    const AssetPtr& asset() const { return asset_; }
    const std::string& assetName() const { return name_; }

    void Advance() override;

  private:
    std::shared_ptr<AssetBundle> bundle_;
    std::string name_;
    AssetQuery query_;
    AssetPtr asset_;
};

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
  public:
    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // Null on failure (missing or damaged file, or already loaded), with an error logged.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
    // Loads a bundle packed in the application package (name relative to its data folder).
    static std::shared_ptr<AssetBundle> LoadFromPackage(std::string_view packageName);
    // Every bundle loaded now, in load order.
    static std::vector<std::shared_ptr<AssetBundle>> AllLoaded();

    const std::string& path() const { return path_; }
    bool loaded() const { return fd_ >= 0; }
    // The asset names (lower-case paths) in index order; scenes are not assets.
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;
    bool Contains(std::string_view name) const;
    const BundleEntry* FindEntry(std::string_view name) const;
    // The entry of a scene by its level name (file name without extension), or null.
    const BundleEntry* FindSceneByLevelName(std::string_view levelName) const;

    // Blocking load by name (matched lower-cased). Null when absent, of another type, or unloaded.
    AssetPtr LoadAsset(std::string_view name, AssetQuery query = AssetQuery::Any);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::static_pointer_cast<T>(LoadAsset(name, QueryOf<T>()));
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                       AssetQuery query = AssetQuery::Any);
    template <class T>
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
        return LoadAssetAsync(name, QueryOf<T>());
    }
    // Reads an entry's stored bytes (scenes included); false when unloaded or on an IO error.
    bool ReadEntry(const BundleEntry& entry, std::vector<std::uint8_t>& out) const;

    void Unload(bool unloadAllLoadedObjects);

  private:
    AssetBundle() = default;
    struct Loaded {
        AssetPtr main;
        std::shared_ptr<Sprite> sprite;
    };
    std::string path_;
    int fd_ = -1;
    std::vector<BundleEntry> entries_;
    std::map<std::string, std::size_t, std::less<>> byName_;
    std::map<std::string, Loaded, std::less<>> loaded_;
};

}  // namespace engine
