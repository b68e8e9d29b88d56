#pragma once
// A fresh folder under the system temporary folder, removed with everything in it on destruction.

#include <filesystem>
#include <map>
#include <set>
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

// Everything below dir, to tell whether a program changed anything there: relative path to the
// file's bytes, "<folder>" for a folder, "-> target" for a symbolic link (never followed). Names
// of the first level in `skip` are left out.
std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& dir,
                                                const std::set<std::string>& skip = {});

}  // namespace qmtest
