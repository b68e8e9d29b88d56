/*
 * Opens bundle files and turns their entries into shared, decoded objects. Loading checks the
 * index, keeps a file descriptor open for later payload reads, and lists the bundle in a
 * process-wide registry that blocks a second load of the same path. A lookup goes from lower-cased
 * name to index position to entry, whose bytes are read and decoded on first use. An open
 * descriptor is what counts as loaded, so closing it in Unload ends further loads and frees the
 * path.
 */
#include "engine/assets/asset_bundle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/assets/package_files.h"
#include "engine/log/log.h"

namespace engine {
namespace {

// Holds weak pointers, so the registry keeps no bundle alive. Readers must lock each one and also
// test loaded(), since an unloaded bundle can still be held elsewhere.
std::vector<std::weak_ptr<AssetBundle>>& Registry() {
    static std::vector<std::weak_ptr<AssetBundle>> r;
    return r;
}

// Gives different spellings of one existing file the same key, so "./b" and "b" count as one
// bundle. On a filesystem error the path is used as given.
std::string CanonicalPath(const std::string& path) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : c.string();
}

}  // namespace

bool AssetQueryMatches(AssetQuery query, AssetKind kind) {
    // A sprite entry answers a texture query, but a plain texture entry does not answer a sprite
    // query.
    switch (query) {
        case AssetQuery::Any:
            return kind != AssetKind::Scene;
        case AssetQuery::Text:
            return kind == AssetKind::Text || kind == AssetKind::Bytes;
        case AssetQuery::Template:
            return kind == AssetKind::Template;
        case AssetQuery::Texture:
            return kind == AssetKind::Texture || kind == AssetKind::Sprite;
        case AssetQuery::Sprite:
            return kind == AssetKind::Sprite;
        case AssetQuery::Material:
            return kind == AssetKind::Material;
        case AssetQuery::Font:
            return kind == AssetKind::Font;
    }
    return false;
}

void AssetBundleRequest::Advance() {
    // With framesLeft_ at 3, two calls report half progress and the third loads. The result is
    // stored before Complete() so that completion handlers can read it.
    if (--framesLeft_ > 0) {
        SetProgress(0.5f);
        return;
    }
    asset_ = bundle_ && bundle_->loaded() ? bundle_->LoadAsset(name_, query_) : nullptr;
    bundle_.reset();
    Complete();
}

AssetBundle::~AssetBundle() {
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
    auto canonical = CanonicalPath(path);
    for (const auto& w : Registry()) {
        if (auto b = w.lock(); b && b->loaded() && b->path_ == canonical) {
            Log::Errorf(
                "The AssetBundle '{}' can't be loaded because another AssetBundle with the same files is "
                "already loaded.",
                path);
            return nullptr;
        }
    }
    std::shared_ptr<AssetBundle> bundle(new AssetBundle());
    std::string error;
    auto status = BundleFile::ReadIndex(path, bundle->entries_, &error);
    if (status != BundleFile::Status::Ok) {
        Log::Errorf("Unable to open archive file: {} ({})", path, error);
        return nullptr;
    }
    // ReadIndex closes its own descriptor; this one stays open for ReadEntry until Unload or
    // destruction.
    bundle->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (bundle->fd_ < 0) {
        Log::Errorf("Unable to open archive file: {}", path);
        return nullptr;
    }
    bundle->path_ = canonical;
    // emplace keeps the first entry when the index repeats a name.
    for (std::size_t i = 0; i < bundle->entries_.size(); ++i)
        bundle->byName_.emplace(bundle->entries_[i].name, i);
    auto& reg = Registry();
    reg.erase(std::remove_if(reg.begin(), reg.end(), [](const auto& w) { return w.expired(); }), reg.end());
    reg.push_back(bundle);
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromPackage(std::string_view packageName) {
    if (!PackageFiles::Exists(packageName)) {
        Log::Errorf("Unable to open archive file: {}", packageName);
        return nullptr;
    }
    return LoadFromFile(PackageFiles::FullPath(packageName));
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::AllLoaded() {
    std::vector<std::shared_ptr<AssetBundle>> out;
    for (const auto& w : Registry())
        if (auto b = w.lock(); b && b->loaded()) out.push_back(std::move(b));
    return out;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.kind != AssetKind::Scene) out.push_back(e.name);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.kind == AssetKind::Scene) out.push_back(e.name);
    return out;
}

// The result points into entries_, which is filled once at load, so it stays valid as long as the
// bundle object, even after Unload.
const BundleEntry* AssetBundle::FindEntry(std::string_view name) const {
    auto it = byName_.find(ToLowerAscii(name));
    return it == byName_.end() ? nullptr : &entries_[it->second];
}

bool AssetBundle::Contains(std::string_view name) const {
    return FindEntry(name) != nullptr;
}

const BundleEntry* AssetBundle::FindSceneByLevelName(std::string_view levelName) const {
    auto wanted = ToLowerAscii(levelName);
    for (const auto& e : entries_)
        if (e.kind == AssetKind::Scene && ToLowerAscii(AssetObjectName(e.name)) == wanted) return &e;
    return nullptr;
}

bool AssetBundle::ReadEntry(const BundleEntry& entry, std::vector<std::uint8_t>& out) const {
    if (fd_ < 0) return false;
    out.resize(static_cast<std::size_t>(entry.size));
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked. For 10 bytes at offset 100, a first read of 6
        // leaves 4 to fetch from offset 106.
        auto n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(entry.offset + done));
        if (n <= 0) return false;  // the file shrank under us or an IO error
        done += static_cast<std::size_t>(n);
    }
    return true;
}

AssetPtr AssetBundle::LoadAsset(std::string_view name, AssetQuery query) {
    if (fd_ < 0) return nullptr;
    const BundleEntry* e = FindEntry(name);
    if (!e || !AssetQueryMatches(query, e->kind)) return nullptr;
    auto& slot = loaded_[e->name];
    // A failed read or decode leaves the slot empty, so the next load of this name tries again.
    if (!slot.main) {
        std::vector<std::uint8_t> bytes;
        if (!ReadEntry(*e, bytes)) {
            Log::Errorf("Failed to read asset {} from bundle {}", e->name, path_);
            return nullptr;
        }
        std::string error;
        slot.main = DecodeAsset(e->kind, AssetObjectName(e->name), bytes, &error);
        if (!slot.main) {
            Log::Errorf("Failed to load asset {} from bundle {}: {}", e->name, path_, error);
            return nullptr;
        }
    }
    // The decoded object is a texture here; the sprite covering its full area is built once and
    // kept beside it, so texture and sprite loads share the same pixels.
    if (query == AssetQuery::Sprite) {
        if (!slot.sprite) {
            auto tex = std::static_pointer_cast<Texture>(slot.main);
            SpriteRect rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
            slot.sprite = std::make_shared<Sprite>(tex->name(), tex, rect);
        }
        return slot.sprite;
    }
    return slot.main;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, AssetQuery query) {
    auto request = std::make_shared<AssetBundleRequest>(shared_from_this(), ToLowerAscii(name), query);
    LoadOperations::Start(request);
    return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects) {
        for (auto& [n, l] : loaded_) {
            if (l.main) l.main->Destroy();
            if (l.sprite) l.sprite->Destroy();
        }
    }
    // Drops just the bundle's own references. Destroying has to come first, because the objects
    // can't be reached from here afterwards.
    loaded_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace engine
