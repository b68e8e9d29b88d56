/*
 * Turns relative names into paths under a root folder and reads the files there. FullPath is the
 * single gate: it answers an empty string when no root is known or the name is refused. Exists
 * treats that as absent, and Size, ReadAllBytes and Open ask Exists first, so a refused name never
 * reaches the file system.
 */
#include "engine/assets/package_files.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/app/application.h"

namespace engine {
namespace {

std::string& ExplicitRoot() {
    static std::string root;
    return root;
}

// The explicitly set folder, else the application's read-only data folder.
const std::string& RootRef() {
    static std::string current;
    current = ExplicitRoot().empty() ? Application::packagePath() : ExplicitRoot();
    return current;
}

}  // namespace

bool IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('/', start);
        auto part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Whole parts are compared: "a/../b" splits into a, .. and b and is refused, while "a..b"
        // is one part and passes.
        if (part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

void PackageFiles::SetRoot(std::string root) {
    ExplicitRoot() = std::move(root);
}
const std::string& PackageFiles::Root() {
    return RootRef();
}
bool PackageFiles::Init() {
    return !RootRef().empty();
}

std::string PackageFiles::FullPath(std::string_view name) {
    if (RootRef().empty() || !IsSafeRelativeName(name)) return {};
    return RootRef() + "/" + std::string(name);
}

bool PackageFiles::Exists(std::string_view name) {
    auto p = FullPath(name);
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing; a folder is not a
    // regular file, so it reads as absent.
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

std::optional<std::uint64_t> PackageFiles::Size(std::string_view name) {
    if (!Exists(name)) return std::nullopt;
    std::error_code ec;
    // The file may vanish after the check above; ec turns that into nullopt.
    auto n = std::filesystem::file_size(FullPath(name), ec);
    if (ec) return std::nullopt;
    return n;
}

std::optional<std::vector<std::uint8_t>> PackageFiles::ReadAllBytes(std::string_view name) {
    if (!Exists(name)) return std::nullopt;
    std::ifstream in(FullPath(name), std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from parsing as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::unique_ptr<std::istream> PackageFiles::Open(std::string_view name) {
    if (!Exists(name)) return nullptr;
    auto in = std::make_unique<std::ifstream>(FullPath(name), std::ios::binary);
    if (!*in) return nullptr;
    return in;
}

}  // namespace engine
