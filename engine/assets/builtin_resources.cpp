/*
 * Finds loose files under one root folder by path without extension, decodes them and caches the
 * results. A load tries the cache first, then searches the folder for a file whose kind suits the
 * query. Root and cache share one static state, so the root must be set before loads can succeed.
 */
#include "engine/assets/builtin_resources.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/assets/package_files.h"
#include "engine/log/log.h"

namespace engine {
namespace {

struct State {
    std::string root;
    // The query is part of the key because one path can give a texture for one query and a sprite
    // for another.
    std::map<std::pair<std::string, AssetQuery>, AssetPtr> cache;
};

State& S() {
    static State s;
    return s;
}

// The file under the root whose path without extension is `path`; when several, the first in name
// order of a matching type.
std::optional<std::filesystem::path> FindFile(std::string_view path, AssetQuery q) {
    namespace fs = std::filesystem;
    if (S().root.empty() || !IsSafeRelativeName(path)) return std::nullopt;
    fs::path full = fs::path(S().root) / std::string(path);
    std::error_code ec;
    fs::path dir = full.parent_path();
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    // Directory order is unspecified, so hits are sorted by file name: with panel.json and
    // panel.txt both matching, panel.json wins.
    std::map<std::string, fs::path> hits;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        auto p = entry.path();
        if (p.stem() == full.filename() && p.has_extension() &&
            AssetQueryMatches(q, AssetKindFromPath(p.string())))
            hits.emplace(p.filename().string(), p);
    }
    if (hits.empty()) return std::nullopt;
    return hits.begin()->second;
}

}  // namespace

void Resources::SetRoot(std::string root) {
    // Cached keys are relative to the root, so entries from the old folder would answer wrongly
    // for the new one.
    S().root = std::move(root);
    S().cache.clear();
}

const std::string& Resources::Root() {
    return S().root;
}

AssetPtr Resources::Load(std::string_view path, AssetQuery query) {
    auto key = std::make_pair(std::string(path), query);
    // An object that is no longer alive is decoded again and replaces its cache entry. Failed
    // loads are not cached, so they search the folder each time.
    if (auto it = S().cache.find(key); it != S().cache.end() && IsAlive(it->second)) return it->second;
    auto file = FindFile(path, query);
    if (!file) return nullptr;
    std::ifstream in(*file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return nullptr;
    auto kind = AssetKindFromPath(file->string());
    std::string error;
    auto main = DecodeAsset(kind, AssetObjectName(file->string()), bytes, &error);
    if (!main) {
        Log::Errorf("Failed to load resource {}: {}", path, error);
        return nullptr;
    }
    AssetPtr result = main;
    if (query == AssetQuery::Sprite) {
        auto tex = std::static_pointer_cast<Texture>(main);
        result = std::make_shared<Sprite>(
            tex->name(), tex,
            SpriteRect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())});
    }
    S().cache[key] = result;
    return result;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    auto text = std::static_pointer_cast<TextAsset>(Load(path, AssetQuery::Text));
    if (!text) return std::nullopt;
    return text->text();
}

void Resources::UnloadUnused() {
    // Objects still held elsewhere live on, but the next load of the same path decodes a separate
    // one.
    S().cache.clear();
}

}  // namespace engine
