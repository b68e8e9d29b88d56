#pragma once
// The application's two base folders and the path normaliser shared by the host and resource code.
// Stateless; safe from any thread.

#include <string>
#include <string_view>

namespace QM {

class Platform {
  public:
    // The writable data folder: log files, downloaded bundles, the writable copy of "config".
    static std::string PERSISTENT_DATA_PATH();
    // The read-only folder of files packed with the application.
    static std::string STREAMING_ASSETS_PATH();
};

class PathUtil {
  public:
    // The absolute form of path (relative paths resolve against the current folder), with every
    // backslash turned into a forward slash and "." / ".." segments resolved.
    static std::string NP(std::string_view path);
};

}  // namespace QM
