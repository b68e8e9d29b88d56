#include "host/platform_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/app/application.h"

namespace QM {

// Read from the engine at every use: the engine's folders are fixed for a run, and reading them
// late lets tests point a process at fresh folders.
std::string Platform::PERSISTENT_DATA_PATH() {
    return engine::Application::writableDataPath();
}
std::string Platform::STREAMING_ASSETS_PATH() {
    return engine::Application::packagePath();
}

std::string PathUtil::NP(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    if (ec) return p;
    return abs.lexically_normal().generic_string();
}

}  // namespace QM
