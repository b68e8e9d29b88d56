#pragma once
// The application's built-in resources: files shipped inside the application, loaded by their
// path without extension ("Common/prefab/ui_background"). The stand-in keeps them in a folder.
//
// Main thread only. A path is looked up once per type and the object kept for the run (as the
// engine does); a path that could leave the folder reads as absent.

#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/asset_bundle.h"

namespace engine {

class Resources {
  public:
    static void SetRoot(std::string root);
    static const std::string& Root();

    // The resource at `path` (no extension) of the requested type, or null.
    static AssetPtr Load(std::string_view path, AssetQuery query = AssetQuery::Any);
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(Load(path, QueryOf<T>()));
    }
    // The raw text of a resource (used by the script module loader), or none.
    static std::optional<std::string> LoadText(std::string_view path);
    // Forgets the loaded objects (the engine's unload of unused assets).
    static void UnloadUnused();
};

}  // namespace engine
