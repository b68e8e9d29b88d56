#pragma once
// The preferences store: small typed values by key that survive restarts.
//
// The values live in memory and are written by Save() (and by nothing else) to one JSON file,
// "prefs.json" in the writable data folder, replaced atomically (written beside it, then
// renamed over it), so a crash during Save leaves the previous file whole. The file is read on
// first use and again whenever the writable data folder has changed since (as after a restart
// with another folder); unsaved changes of the old folder are then dropped.
// A value has one type: reading it as another type gives the default, as does a missing key.
// Thread safety: every call may come from any thread (one internal lock).

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Preferences {
  public:
    static bool HasKey(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes every value to the file; false (with an error line in the log) when it cannot.
    static bool Save();

    // The file the store reads and writes for the current writable data folder.
    static std::filesystem::path FilePath();
};

}  // namespace engine
