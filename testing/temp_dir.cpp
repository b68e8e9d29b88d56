/*
 * Gives a test its own folder on disk and turns a folder tree into a map that can be compared
 * before and after a run. File contents pass in binary mode both ways, so bytes are kept exactly.
 */
#include "testing/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qmtest {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // The process id separates parallel test programs and the counter separates folders within
        // one: qmtest-4321-0, then qmtest-4321-1. An existing folder makes create_directory return
        // false, and the next number is tried.
        auto p = base / ("qmtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form is used because a destructor must not throw; a failed removal is
    // ignored.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view relative, std::string_view content) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::string TempDir::Read(std::string_view relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened reads as "", the same as an empty one.
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& dir, const std::set<std::string>& skip) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = it->path().lexically_relative(dir).generic_string();
        if (it.depth() == 0 && skip.contains(rel)) {
            // Skipping the entry alone would still walk its contents. With skip = {"logs"}, both
            // "logs" and "logs/a.txt" are left out, while "data/logs" stays.
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        // symlink_status looks at the link itself, so a link to a folder is recorded as a link.
        const auto type = it->symlink_status().type();
        if (type == fs::file_type::symlink) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (type == fs::file_type::directory) {
            out[rel] = "<folder>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            out[rel] = ss.str();
        }
    }
    return out;
}

}  // namespace qmtest
