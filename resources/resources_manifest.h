#pragma once
// Resource manifests ("MainRes.cfg", "SubRes.cfg"): the stored record, its JSON form inside the
// LZMA container, and the lookup tables derived from it.
//
// Main thread only (a manifest is a plain value owned by whoever loaded it).
// Invariants:
//  1. Dictionaries keep file order; the first bundle in file order that lists an asset, scene or
//     origin asset owns it (later duplicates are warnings only).
//  2. A failed load leaves Data as it was and IsBuild false; lookups of a manifest that never
//     loaded find nothing.
//  3. Everything read from a file is checked: wrong JSON types, negative sizes and out-of-range
//     versions make the load fail instead of producing a half-read record.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace QM::ABTools {

// A dictionary that keeps insertion (file) order. Keys are unique; Set replaces in place.
template <class K, class V>
class OrderedDict {
  public:
    using value_type = std::pair<K, V>;
    const V* Find(const K& key) const {
        for (const auto& kv : items_)
            if (kv.first == key) return &kv.second;
        return nullptr;
    }
    V* Find(const K& key) {
        for (auto& kv : items_)
            if (kv.first == key) return &kv.second;
        return nullptr;
    }
    V& Set(const K& key, V value) {
        if (V* v = Find(key)) return *v = std::move(value);
        items_.emplace_back(key, std::move(value));
        return items_.back().second;
    }
    bool Contains(const K& key) const { return Find(key) != nullptr; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    friend bool operator==(const OrderedDict&, const OrderedDict&) = default;

  private:
    std::vector<value_type> items_;
};

struct ResourcesManifestData {
    struct AssetBundle {
        std::vector<std::string> Assets;  // lower-case asset paths
        std::vector<std::string> Scenes;  // scene project paths
        std::optional<std::string> OriginAsset;
        std::int64_t Size = 0;
        std::int64_t CompressSize = 0;
        bool IsCompress = false;
        std::optional<std::string> Hash;
        std::optional<std::string> tag;
        std::uint32_t dlcType = 0;
        std::optional<std::string> dlcTag;
        friend bool operator==(const AssetBundle&, const AssetBundle&) = default;
    };
    struct Scene {
        std::string SceneLevelName;
        std::string ScenePath;
        friend bool operator==(const Scene&, const Scene&) = default;
    };

    OrderedDict<std::string, std::vector<std::string>> DependenceDict;
    std::uint32_t Version = 0;
    OrderedDict<std::string, AssetBundle> AssetBundles;
    OrderedDict<std::string, Scene> Scenes;
    OrderedDict<std::uint32_t, std::string> DefaultDlc;
    friend bool operator==(const ResourcesManifestData&, const ResourcesManifestData&) = default;

    // JSON text in the stored form (dictionaries as "Key"/"Value" arrays, keys in record order).
    std::string ToJson() const;
    // Parses the stored form (plain objects accepted for text-keyed dictionaries). On failure
    // returns false with `error` set and leaves `out` untouched.
    static bool FromJson(std::string_view text, ResourcesManifestData& out, std::string* error);
};

struct DLCMask {
    static constexpr std::uint32_t DEFAULT = 0;
    static constexpr std::uint32_t GAME_INSIDE_DOWNLOAD = 0x1000000;
    static constexpr std::uint32_t UPDATE_PARTIAL = 0x2000000;
};

class ResourcesManifest {
  public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::uint32_t kDictionarySize = 262144;

    ResourcesManifestData Data;
    std::unordered_map<std::string, std::string> AssetTable;
    std::unordered_map<std::string, std::string> SceneTable;
    std::unordered_map<std::string, std::string> OriginAssetTable;
    std::vector<std::pair<std::uint32_t, std::vector<std::string>>> DlcTagTable;
    bool IsBuild = false;

    bool Load(const std::string& fileName);
    bool LoadByBytes(std::span<const std::uint8_t> byteData);
    void Build();
    bool Save(const std::string& fileName) const;
    // The whole manifest file as bytes (what Save writes).
    Bytes SaveToBytes() const;

    const ResourcesManifestData::AssetBundle* Find(const std::string& assetbundlename) const;
    const ResourcesManifestData::Scene* FindScene(const std::string& sceneName) const;
    const std::vector<std::string>* GetAllDependencies(const std::string& assetbundlename) const;
    std::optional<std::string> GetAssetBundleName(const std::string& asset) const;
    std::optional<std::string> GetAssetBundleNameByScene(const std::string& scenePath) const;
    std::optional<std::string> GetAssetBundleNameBySceneLevelName(const std::string& sceneName) const;
    std::optional<std::string> GetAssetNameByOriginAsset(const std::string& asset) const;
    std::int64_t GetAssetBundleSize(const std::string& name) const;
    std::int64_t GetAssetBundleCompressSize(const std::string& name) const;
    const std::vector<std::string>* GetDlcTagList(std::uint32_t dlcType) const;
    bool CheckDlcTagValid(std::uint32_t dlcType, const std::string& dlcTag) const;
    template <class Map>
    void MarkResWhitelist(Map& resWhitelistMap) const {
        for (const auto& [name, record] : Data.AssetBundles) resWhitelistMap[name] = true;
    }

  private:
    bool LoadText(std::string_view text);
};

}  // namespace QM::ABTools
