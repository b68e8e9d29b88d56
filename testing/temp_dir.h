#pragma once
// A fresh folder under the system temporary folder, removed with everything in it on destruction.

#include <filesystem>
#include <string>
#include <string_view>

namespace qmtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes a file (parents created) below the folder and returns its full path.
    std::filesystem::path Write(std::string_view relative, std::string_view content) const;
    std::string Read(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

}  // namespace qmtest
