#pragma once
// CodeManager: the scripts' access to their own sources (unpacked folders, then the script
// bundles 9 down to 0), the scramble, and a main-thread relay of file changes and HTTP results.
//
// Thread safety: UpdateLuaFile and AddHttpResponse may be called from any thread (they only
// append to lock-free queues). Everything else runs on the main thread; the bundle readers lock
// themselves per lookup.
// Invariants:
//  1. The bundle list is built by the first lookup that finds the second manifest; lookups made
//     before it exists find nothing but do not fix an empty list for the run.
//  2. Each script bundle's bytes live in a temporary "<32 hex>._" file while its reader is open;
//     the file is deleted when the reader closes (CloseScriptBundles, exit), and stale ones from
//     an earlier run are swept when a CodeManager starts.
//  3. The scramble key is a setting: SetCryptKey, or the package file "scramble.key" (126 bytes),
//     read on first use. Without a key, scrambling leaves data unchanged and logs an error once.
//  4. The resource layer supplies the script bundles through ScriptBundleSource (it lives above
//     this folder); without a source every bundle lookup finds nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/core.h"
#include "engine/loop/routine.h"
#include "host/cdb.h"
#include "host/concurrent_queue.h"

namespace QM {

struct HttpResponseValue {
    std::string Content;
    std::optional<std::string> ETag;
};

struct LuaScriptBundle {
    std::string assetPath;
    std::string cacheFilePath;
    std::unique_ptr<CdbReader> cdbReader;
    LuaScriptBundle() = default;
    LuaScriptBundle(LuaScriptBundle&&) = default;
    LuaScriptBundle& operator=(LuaScriptBundle&&) = default;
    // Closes the reader and deletes the cache file.
    ~LuaScriptBundle();
};

// The build switches the script lookup and the relay read.
class Setting {
  public:
    bool autoConvertXls = false;
    bool autoSyncXls = false;
    bool autoUpdateLua = false;
    bool usingUnpackedLuaCode = false;
    bool usingUpdateInEditor = false;
    bool usingCacheServer = false;

    static std::shared_ptr<Setting> instance;
    // A new record with every switch off on every read (so a switch set on one record is not
    // seen by later reads).
    static std::shared_ptr<Setting> Instance();
};

// What the resource layer offers the script lookup.
class ScriptBundleSource {
  public:
    virtual ~ScriptBundleSource() = default;
    // Whether the second resource manifest is loaded.
    virtual bool HasSubManifest() = 0;
    // The bytes of a text asset of a bundle named by the second manifest, loaded without its
    // dependencies; none when the manifest, the bundle or the asset is missing.
    virtual std::optional<std::vector<std::uint8_t>> LoadScriptAsset(const std::string& assetName) = 0;
};

class CodeManager : public engine::Component {
  public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::size_t kCryptKeyLength = 126;
    static constexpr float CHECK_EVENT_CO_INTERVAL = 1.0f;
    static constexpr const char* kCryptKeyFile = "scramble.key";

    std::function<void(const std::string& path)> onLuaFileChanged;
    std::function<void(const std::string& url, const std::string& content,
                       const std::optional<std::string>& etag)>
        onHttpResponse;

    static std::shared_ptr<Setting> setting;

    // Byte i ^= key[i % key.size()]; applying it twice restores the data.
    static void ScrambleInplace(std::span<std::uint8_t> data, std::span<const std::uint8_t> key);
    static void EncryptInplace(std::span<std::uint8_t> data);
    static void DecryptInplace(std::span<std::uint8_t> data) { EncryptInplace(data); }
    // False (key unchanged) unless the key is exactly 126 bytes.
    static bool SetCryptKey(std::span<const std::uint8_t> key);
    static const Bytes& CRYPT_KEY();

    static std::optional<Bytes> LoadLuaScriptFileData(const std::string& path);
    static std::optional<Bytes> LoadLuaScriptInBundle(const std::string& path);
    static void UpdateLuaFile(const std::string& path);
    static void AddHttpResponse(const std::string& url, const std::string& content,
                                const std::optional<std::string>& etag);
    static void LogError(const std::string& msg);
    static std::string np(std::string path);
    static bool CheckFileModify(const std::string& srcfile, const std::string& dstfile);

    static void SetScriptBundleSource(ScriptBundleSource* source);
    static const std::vector<std::string>& luaScriptRootPathList();
    // The open script bundles (none before the first successful build).
    static const std::vector<LuaScriptBundle>* luaScriptBundleStack();
    // Closes every reader and deletes the cache files; the next lookup builds the list again.
    static void CloseScriptBundles();
    // Deletes "*._" cache files left in the temporary cache folder by an earlier run.
    static void SweepStaleCacheFiles();
    // Forgets every process-wide value (roots, list, queues, settings, key, source).
    static void ResetStatics();

    void EnableLuaFileWatch(bool /*enable*/) {}
    void Start() override;

  private:
    engine::Routine Relay();
};

}  // namespace QM
