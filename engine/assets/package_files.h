#pragma once
// The reader of files packed in the application package (read-only data). The stand-in maps the
// package to a folder. Names are relative to the package's read-only data folder, with '/'.
//
// Main thread for SetRoot/Init; the readers may be called from any thread once the root is set.
// A name that could leave the package ("..", a leading '/', '\' or NUL) is never opened: it
// reads as absent.

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class PackageFiles {
  public:
    // The folder that stands for the package's read-only data folder; empty (the default) means
    // the application's packagePath.
    static void SetRoot(std::string root);
    static const std::string& Root();
    // Prepares the reader; a no-op once a root is set. Returns false when no root is known.
    static bool Init();

    static bool Exists(std::string_view name);
    static std::optional<std::vector<std::uint8_t>> ReadAllBytes(std::string_view name);
    // A stream on the packed file, or null when absent.
    static std::unique_ptr<std::istream> Open(std::string_view name);
    static std::optional<std::uint64_t> Size(std::string_view name);
    // The absolute path the stand-in keeps the file at (empty for an unsafe name).
    static std::string FullPath(std::string_view name);
};

// True for a relative name that stays inside its folder.
bool IsSafeRelativeName(std::string_view name);

}  // namespace engine
