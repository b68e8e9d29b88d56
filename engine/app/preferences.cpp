/*
 * Holds typed values as one JSON object in memory and writes them to a file in the writable data
 * folder. Key access and Save go through Open, which locks the store, compares the current file
 * path with the loaded one and calls Load when they differ. Setters and deletes change memory
 * only. Open asks Application for the folder while holding the store's lock, so the lock order is
 * this mutex first, then Application's.
 */
#include "engine/app/preferences.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/app/application.h"
#include "engine/log/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Load and DeleteAll keep values a JSON object, which the key lookups and assignments rely on.
// loadedFrom means something only once loaded is true.
struct PrefsState {
    std::mutex mutex;
    fs::path loadedFrom;
    bool loaded = false;
    nlohmann::json values = nlohmann::json::object();
};

PrefsState& State() {
    static PrefsState* state = new PrefsState();  // never destroyed: may be saved during exit
    return *state;
}

fs::path CurrentFile() {
    return fs::path(Application::writableDataPath()) / "prefs.json";
}

// The caller holds the lock. The store is emptied and marked loaded before reading, so a missing
// or malformed file counts as loaded and is not tried again at the next access.
void Load(PrefsState& s, const fs::path& file) {
    s.values = nlohmann::json::object();
    s.loadedFrom = file;
    s.loaded = true;
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The false turns parse exceptions off: bad text gives a discarded value, which is_object
    // rejects just as it rejects valid JSON such as [1].
    nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_object()) {
        s.values = std::move(parsed);
        return;
    }
    // Keep the unreadable file for inspection instead of overwriting it at the next Save.
    fs::path aside = file;
    // Appends to the whole name, giving "prefs.json.broken".
    aside += ".broken";
    fs::rename(file, aside, ec);
    Log::Errorf("[Preferences] preferences file not valid, starting empty; kept as {}",
                aside.generic_string());
}

// Locks the store, (re)loading it when the writable data folder has changed.
std::unique_lock<std::mutex> Open(PrefsState*& out) {
    PrefsState& s = State();
    std::unique_lock lock(s.mutex);
    // Worked out at each access, so a changed folder takes effect without any notification.
    fs::path file = CurrentFile();
    if (!s.loaded || s.loadedFrom != file) Load(s, file);
    out = &s;
    // Returning the lock keeps the mutex held while the caller's variable lives; the pointer in
    // out must not be used after that.
    return lock;
}

}  // namespace

fs::path Preferences::FilePath() {
    return CurrentFile();
}

bool Preferences::HasKey(std::string_view key) {
    PrefsState* s;
    auto lock = Open(s);
    return s->values.contains(key);
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
    PrefsState* s;
    auto lock = Open(s);
    auto it = s->values.find(key);
    if (it == s->values.end() || !it->is_string()) return std::string(defaultValue);
    return it->get<std::string>();
}

int Preferences::GetInt(std::string_view key, int defaultValue) {
    PrefsState* s;
    auto lock = Open(s);
    auto it = s->values.find(key);
    if (it == s->values.end() || !it->is_number_integer()) return defaultValue;
    return it->get<int>();
}

float Preferences::GetFloat(std::string_view key, float defaultValue) {
    PrefsState* s;
    auto lock = Open(s);
    auto it = s->values.find(key);
    // No conversion is made: after SetInt with 3, this gives the default, because 3 is stored as
    // an integer.
    if (it == s->values.end() || !it->is_number_float()) return defaultValue;
    return it->get<float>();
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    PrefsState* s;
    auto lock = Open(s);
    s->values[std::string(key)] = std::string(value);
}

void Preferences::SetInt(std::string_view key, int value) {
    PrefsState* s;
    auto lock = Open(s);
    s->values[std::string(key)] = value;
}

void Preferences::SetFloat(std::string_view key, float value) {
    PrefsState* s;
    auto lock = Open(s);
    // Stored as a double so the text keeps the float exactly; a float always reads back as one.
    s->values[std::string(key)] = static_cast<double>(value);
}

void Preferences::DeleteKey(std::string_view key) {
    PrefsState* s;
    auto lock = Open(s);
    auto it = s->values.find(key);
    if (it != s->values.end()) s->values.erase(it);
}

void Preferences::DeleteAll() {
    PrefsState* s;
    auto lock = Open(s);
    s->values = nlohmann::json::object();
}

bool Preferences::Save() {
    PrefsState* s;
    auto lock = Open(s);
    const fs::path& file = s->loadedFrom;
    fs::path temp = file;
    // Kept beside the target so that the rename stays within one folder.
    temp += ".tmp";
    std::error_code ec;
    // The result is not tested here: without the folder, opening the stream below fails and is
    // reported there.
    fs::create_directories(file.parent_path(), ec);
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << s->values.dump(1, '\t');
        // Flushing first makes errors of buffered writes, such as a full disk, show in the stream
        // state.
        out.flush();
        if (!out) {
            Log::Errorf("[Preferences] cannot write {}", temp.generic_string());
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        Log::Errorf("[Preferences] cannot replace {}: {}", file.generic_string(), ec.message());
        // Reuses ec, so the message above has to be logged first.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine
