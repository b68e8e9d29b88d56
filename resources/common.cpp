/*
 * Turns local resource names into paths in the save folder, its cache and the application package,
 * finds and loads files there, and replaces the saved manifests with the cached ones. Names pass a
 * safety check before they become paths, and a rejected name gives an empty path that the lookups
 * treat as missing. Lookups prefer the save folder to the package. ReplaceManifestPair works
 * through flushed copies, a commit mark and renames, so that after an interruption
 * FinishManifestReplace can either complete the change or drop it.
 */
#include "resources/common.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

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
// Lies inside the save folder, so a save-relative name can reach into it; IsStoreOwnName guards
// against such names.
std::string Common::AB_CACHE_PATH() {
    return AB_SAVE_PATH() + "/Cache";
}

// Refuses ".." anywhere, so "a..b" fails as well as "../a", while "a/b" passes. An empty name is
// refused without a log line.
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

bool Common::IsStoreOwnName(std::string_view name) {
    for (const char* cfg : RES_CFG_ARRAY) {
        const std::string_view c(cfg);
        if (name == c) return true;
        // The length test makes the match exact: manifest name plus suffix, with nothing between
        // them.
        if (name.size() == c.size() + std::string_view(RES_CFG_NEW_SUFFIX).size() && name.starts_with(c) &&
            name.ends_with(RES_CFG_NEW_SUFFIX))
            return true;
    }
    if (name == RES_CFG_COMMIT_NAME) return true;
    const std::string_view cache(CACHE_FOLDER_NAME);
    // Matches the cache folder itself or a path below it, not a longer name that merely begins
    // alike. The size test comes first and keeps the index in range.
    return name.starts_with(cache) && (name.size() == cache.size() || name[cache.size()] == '/');
}

// Stricter than IsSafeName: it also refuses names that would land on the manifests, their new
// copies, the commit mark or the cache.
bool Common::IsSafeBundleName(std::string_view name) {
    if (!IsSafeName(name)) return false;
    if (IsStoreOwnName(name)) {
        engine::Log::Warningf("[AssetBundle] file name of the store itself rejected: \"{}\"", name);
        return false;
    }
    return true;
}

std::string Common::GetSaveFileFullName(std::string_view file) {
    return IsSafeName(file) ? AB_SAVE_PATH() + "/" + std::string(file) : std::string();
}
std::string Common::GetCacheFileFullName(std::string_view file) {
    return IsSafeName(file) ? AB_CACHE_PATH() + "/" + std::string(file) : std::string();
}
// Gives a path relative to the package, the form passed to PackageFiles;
// GetReadOnlyFullNameInStreamingAsset gives the one under the streaming assets folder.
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

// The two results differ in form: a saved file comes back under the persistent data path, a packed
// one as a package-relative path.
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

// Only a saved file is measured; a packed one matches by existing. A saved file of the wrong size
// gives false even if a packed one exists, because lookups would pick the saved one.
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

// Null means an empty path or no regular file there, which is also how an unsafe name ends in
// LoadResCfgInSave and LoadResCfgInCache.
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

namespace {

// Flushes a file or folder to disk; a replace is only as durable as its last fsync.
void SyncPath(const std::string& path) {
    // A read-only descriptor is enough for fsync and is the way to open a folder. If the open
    // fails, the sync is skipped silently.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteSynced(const std::string& path, std::istream& in, std::string& error) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot open " + path;
            return false;
        }
        char buf[64 * 1024];
        // The last read usually sets end of file with bytes still delivered, so gcount decides
        // what to write: a 100 KiB source gives 64 KiB, then 36 KiB.
        while (in) {
            in.read(buf, sizeof buf);
            if (in.gcount() > 0) out.write(buf, in.gcount());
        }
        // The loop ends on any stream failure; only a clean end of file means the whole source was
        // copied.
        if (in.bad() || !in.eof()) {
            error = "cannot read the source of " + path;
            return false;
        }
        // Flushed before the test, so that a full disk shows up here and not unnoticed when the
        // stream closes.
        out.flush();
        if (!out) {
            error = "cannot write " + path;
            return false;
        }
    }
    SyncPath(path);
    return true;
}

bool Stopped(std::string_view point) {
    auto& hook = Common::ReplaceStopHook();
    return hook && hook(point);
}

}  // namespace

// Empty unless set. It is asked at "written", "committed" and "renamed:" plus the name; returning
// true makes the replace return there with its files left as they are.
std::function<bool(std::string_view)>& Common::ReplaceStopHook() {
    static std::function<bool(std::string_view)> hook;
    return hook;
}

// Takes only the manifests present in the cache, so a single one can be replaced alone, and none
// counts as Done. The cached files are copied, not moved. Failed after the commit mark exists does
// not mean the old pair is still in force.
Common::ReplaceResult Common::ReplaceManifestPair(std::string& error) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const char* name : RES_CFG_ARRAY)
        if (fs::exists(GetCacheFileFullName(name), ec)) names.emplace_back(name);
    if (names.empty()) return ReplaceResult::Done;
    fs::create_directories(AB_SAVE_PATH(), ec);
    auto dropNew = [&] {
        std::error_code ignored;
        for (const auto& n : names) fs::remove(GetSaveFileFullName(n) + RES_CFG_NEW_SUFFIX, ignored);
    };
    // 1. Both written and flushed beside their final names: until the commit mark exists, a stop
    //    leaves the old pair in force.
    for (const auto& n : names) {
        std::ifstream in(GetCacheFileFullName(n), std::ios::binary);
        if (!in || !WriteSynced(GetSaveFileFullName(n) + RES_CFG_NEW_SUFFIX, in, error)) {
            if (!in) error = "cannot open " + GetCacheFileFullName(n);
            dropNew();
            return ReplaceResult::Failed;
        }
    }
    if (Stopped("written")) return ReplaceResult::Stopped;
    // 2. The commit mark: from here on a start finishes the replace instead of dropping it.
    const std::string commit = AB_SAVE_PATH() + "/" + RES_CFG_COMMIT_NAME;
    {
        // One name per line, the format FinishManifestReplace reads back.
        std::string list;
        for (const auto& n : names) list += n + "\n";
        std::istringstream in(list);
        if (!WriteSynced(commit, in, error)) {
            // The mark goes before the copies. In the other order, a stop after the first copy was
            // dropped would let the next start rename the remaining one and mix old with new.
            fs::remove(commit, ec);
            dropNew();
            return ReplaceResult::Failed;
        }
        // Syncing the folder makes the entries of the copies and the mark durable before the first
        // rename changes a live manifest.
        SyncPath(AB_SAVE_PATH());
    }
    if (Stopped("committed")) return ReplaceResult::Stopped;
    // 3. The renames, in the order of RES_CFG_ARRAY.
    for (const auto& n : names) {
        // A rename within one folder swaps the file in one step, so a reader finds either the old
        // manifest or the new one, never a partial file.
        fs::rename(GetSaveFileFullName(n) + RES_CFG_NEW_SUFFIX, GetSaveFileFullName(n), ec);
        if (ec) {
            // The mark stays: the next start retries the renames that are left.
            error = "cannot rename " + n + ": " + ec.message();
            return ReplaceResult::Failed;
        }
        if (Stopped("renamed:" + n)) return ReplaceResult::Stopped;
    }
    // The renames must be on disk before the mark goes; otherwise a power loss could keep the
    // removal but lose a rename, and the next start would drop that new copy as uncommitted.
    SyncPath(AB_SAVE_PATH());
    fs::remove(commit, ec);
    return ReplaceResult::Done;
}

// Belongs before the saved manifests are read, since until then they may be a mix of old and new.
// Example: after a stop between two renames the mark lists both names; the first has no new copy
// left and is skipped, the second is renamed, and the pair is complete. Running it again changes
// nothing.
void Common::FinishManifestReplace() {
    std::error_code ec;
    const std::string commit = AB_SAVE_PATH() + "/" + RES_CFG_COMMIT_NAME;
    if (fs::exists(commit, ec)) {
        std::ifstream in(commit);
        std::string name;
        std::string done;
        while (std::getline(in, name)) {
            bool known = false;
            // Only names from RES_CFG_ARRAY are acted on, so a damaged line in the mark cannot
            // rename another file.
            for (const char* n : RES_CFG_ARRAY) known = known || name == n;
            if (!known) continue;
            const std::string fresh = GetSaveFileFullName(name) + RES_CFG_NEW_SUFFIX;
            if (!fs::exists(fresh, ec)) continue;  // renamed before the stop
            fs::rename(fresh, GetSaveFileFullName(name), ec);
            if (ec) {
                engine::Log::Errorf("[Updater] cannot finish the manifest replace of {}: {}", name,
                                    ec.message());
                // The mark stays, so the next call retries what is left.
                return;
            }
            done += (done.empty() ? "" : ",") + name;
        }
        SyncPath(AB_SAVE_PATH());
        fs::remove(commit, ec);
        engine::Log::Info("[Updater] finished an interrupted manifest replace: " + done);
        return;
    }
    // Without a mark the new copies were never committed and may be incomplete, so the old
    // manifests stay in force. remove returns false for an absent file, which limits the log to
    // real drops.
    for (const char* n : RES_CFG_ARRAY) {
        const std::string fresh = GetSaveFileFullName(n) + RES_CFG_NEW_SUFFIX;
        if (fs::remove(fresh, ec))
            engine::Log::Info(std::string("[Updater] dropped an uncommitted manifest replace: ") + n);
    }
}

// Gives null for an unsafe name and for a missing or empty packed file. The name is taken by value
// because the routine's frame may outlive the caller's string.
engine::ValueRoutine<std::shared_ptr<ResourcesManifest>> Common::ReadReadOnlyResCfg(std::string localName) {
    std::shared_ptr<ResourcesManifest> manifest;
    auto packed = GetReadOnlyFileFullName(localName);
    if (!packed.empty()) {
        auto bytes = engine::PackageFiles::ReadAllBytes(packed);
        if (bytes && !bytes->empty()) manifest = LoadResourcesManifestByData(*bytes);
    }
    // The read and parse happen in one go before this point; the result is handed over a frame
    // later, also when there is none.
    co_await engine::NextFrame{};
    co_return manifest;
}

engine::ValueRoutine<bool> Common::CopyReadOnlyFileToSave(std::string localName, std::string saveName) {
    bool ok = false;
    auto packed = GetReadOnlyFileFullName(localName);
    auto dest = GetSaveFileFullName(saveName);
    if (!packed.empty() && !dest.empty()) {
        // An exception from the copy is logged and becomes false, so the waiting routine gets an
        // answer in that case too.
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
