/*
 * Keeps one process-wide record of folders, version, screen and device values, which the static
 * members of Application, Screen and SystemInfo read and write. Most accessors hand a member
 * pointer to Get or Set, which lock the record's single mutex for one field; operations on several
 * fields or on the format set lock it themselves. The mutex is not recursive, so code that holds
 * it must not call these accessors. ApplyCommandLine does its parsing and folder checks on locals
 * and takes the lock only to store the result.
 */
#include "engine/app/application.h"

#include <mutex>
#include <set>
#include <system_error>

namespace engine {
namespace {

// The constructor runs Reset, so the values set there, not the member initialisers, are the start
// values: width is declared as 0 but starts as 1280.
struct AppState {
    std::mutex mutex;
    std::string writableDataPath;
    std::string packagePath;
    std::string temporaryCachePath;
    std::string dataPath;
    RuntimePlatform platform = RuntimePlatform::Android;
    std::string version;
    NetworkReachability reachability = NetworkReachability::ViaLocalArea;
    int targetFrameRate = -1;
    int width = 0;
    int height = 0;
    float dpi = 0.0f;
    int sleepTimeout = Screen::kSystemSetting;
    std::string deviceModel;
    std::string operatingSystem;
    int memoryMb = 0;
    std::set<int> textureFormats;

    AppState() { Reset(); }

    // Takes no lock itself: the constructor runs before the object is shared, and ResetToDefaults
    // locks first. A std::mutex cannot be assigned, so the struct cannot be replaced whole, and a
    // new field needs its own line here.
    void Reset() {
        std::error_code ec;
        // With an error_code a failed lookup gives an empty path instead of throwing; the folders
        // then become relative, such as "data".
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        writableDataPath = (cwd / "data").generic_string();
        packagePath = (cwd / "package").generic_string();
        // A copy, not a link: a later SetPackagePath leaves dataPath where it was.
        dataPath = packagePath;
        temporaryCachePath = (cwd / "cache").generic_string();
        platform = RuntimePlatform::Android;
        version = "1.0.0";
        reachability = NetworkReachability::ViaLocalArea;
        targetFrameRate = -1;
        width = 1280;
        height = 720;
        dpi = 320.0f;
        sleepTimeout = Screen::kSystemSetting;
        deviceModel = "Stand-in Phone";
        operatingSystem = "Android OS 12 / API-31 (stand-in)";
        memoryMb = 4096;
        textureFormats.clear();
    }
};

// The local static is built once on the first call, even when threads race, so it also works for
// callers that run during static initialisation.
AppState& State() {
    static AppState* state = new AppState();  // never destroyed: read during exit by other statics
    return *state;
}

// The member pointer picks both the field and the return type. The copy is made before the guard
// releases the lock, so callers never hold a reference to a string another thread may replace.
template <class T>
T Get(T AppState::*member) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    return s.*member;
}

// V is deduced apart from T, so std::move(path) ends in a move assignment while a plain variable
// such as fps is copied.
template <class T, class V>
void Set(T AppState::*member, V&& value) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.*member = std::forward<V>(value);
}

// Absolute, with forward slashes, so paths joined with "/" later look the same everywhere.
std::string Absolute(const std::string& p) {
    std::error_code ec;
    // Normalising works on the text alone, so the folder need not exist yet: from /home/app,
    // "../x/./y" becomes "/home/x/y". If absolute fails, the path is kept as given.
    std::filesystem::path a = std::filesystem::absolute(p, ec);
    return (ec ? std::filesystem::path(p) : a.lexically_normal()).generic_string();
}

// Normalising keeps a final slash, and ApplyCommandLine needs it gone: the parent of "/a/b/" is
// "/a/b", but that of "/a/b" is "/a". The size test keeps the root "/" from becoming empty.
std::string WithoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Text in what names the folder's role in the message; error is written only when the result is
// false.
bool EnsureFolder(const std::string& path, const char* what, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    // Something other than a folder has this name, such as a file; testing it before creating
    // gives a more exact message.
    if (std::filesystem::exists(path, ec)) {
        error = std::string(what) + " is not a folder: " + path;
        return false;
    }
    std::filesystem::create_directories(path, ec);
    if (ec) {
        error = std::string("cannot create the ") + what + " " + path + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

std::string Application::writableDataPath() {
    return Get(&AppState::writableDataPath);
}
// Stored as given, without the normalising that ApplyCommandLine does. The preferences store
// builds its file path from this value and reloads when that path changes.
void Application::SetWritableDataPath(std::string path) {
    Set(&AppState::writableDataPath, std::move(path));
}
std::string Application::packagePath() {
    return Get(&AppState::packagePath);
}
void Application::SetPackagePath(std::string path) {
    Set(&AppState::packagePath, std::move(path));
}
std::string Application::temporaryCachePath() {
    return Get(&AppState::temporaryCachePath);
}
void Application::SetTemporaryCachePath(std::string path) {
    Set(&AppState::temporaryCachePath, std::move(path));
}
std::string Application::dataPath() {
    return Get(&AppState::dataPath);
}
void Application::SetDataPath(std::string path) {
    Set(&AppState::dataPath, std::move(path));
}

// Parses into locals, then checks the folders, then stores. The shared state and rest are written
// only in the last step, so a false return leaves both as they were.
bool Application::ApplyCommandLine(std::span<const std::string> args, std::vector<std::string>& rest,
                                   std::string& error) {
    std::string package, data, cache;
    std::vector<std::string> unknown;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The match is exact, so "--data=x" goes to rest. A repeated option overwrites its earlier
        // value, and a string still empty after the loop means the option was not given.
        std::string* target = a == "--package" ? &package
                              : a == "--data"  ? &data
                              : a == "--cache" ? &cache
                                               : nullptr;
        if (!target) {
            unknown.push_back(a);
            continue;
        }
        // The rfind call is a prefix test: in "--data --cache c" the error names --data instead of
        // taking "--cache" as a folder. A folder whose name starts that way can be given as
        // "./--x".
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
            error = "option " + a + " needs a folder";
            return false;
        }
        *target = WithoutTrailingSlash(Absolute(args[++i]));
    }
    std::error_code ec;
    // Checked but never created, and done before the EnsureFolder calls, so a wrong package path
    // fails before a folder is made.
    if (!package.empty() && !std::filesystem::is_directory(package, ec)) {
        error = "package folder not found: " + package;
        return false;
    }
    if (!data.empty() && !EnsureFolder(data, "data folder", error)) return false;
    // The data path has no trailing slash here, so "/srv/game/data" gives "/srv/game/cache". With
    // neither option given, the stored cache path stays.
    if (cache.empty() && !data.empty()) {
        cache = WithoutTrailingSlash((std::filesystem::path(data).parent_path() / "cache").generic_string());
    }
    if (!cache.empty() && !EnsureFolder(cache, "cache folder", error)) return false;

    AppState& s = State();
    {
        std::lock_guard lock(s.mutex);
        if (!package.empty()) {
            s.packagePath = package;
            // Replaces an earlier SetDataPath; a caller who wants the two folders apart must set
            // dataPath after this call.
            s.dataPath = package;
        }
        if (!data.empty()) s.writableDataPath = data;
        if (!cache.empty()) s.temporaryCachePath = cache;
    }
    // Appended, so entries the caller already had in rest stay in front.
    rest.insert(rest.end(), unknown.begin(), unknown.end());
    return true;
}

RuntimePlatform Application::platform() {
    return Get(&AppState::platform);
}
void Application::SetPlatform(RuntimePlatform p) {
    Set(&AppState::platform, p);
}
bool Application::isMobilePlatform() {
    RuntimePlatform p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
bool Application::isEditor() {
    RuntimePlatform p = platform();
    return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor ||
           p == RuntimePlatform::LinuxEditor;
}

std::string Application::version() {
    return Get(&AppState::version);
}
void Application::SetVersion(std::string v) {
    Set(&AppState::version, std::move(v));
}
NetworkReachability Application::internetReachability() {
    return Get(&AppState::reachability);
}
void Application::SetInternetReachability(NetworkReachability r) {
    Set(&AppState::reachability, r);
}
int Application::targetFrameRate() {
    return Get(&AppState::targetFrameRate);
}
void Application::SetTargetFrameRate(int fps) {
    Set(&AppState::targetFrameRate, fps);
}

// Also empties the set of supported texture formats and takes the working folder afresh.
void Application::ResetToDefaults() {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.Reset();
}

int Screen::width() {
    return Get(&AppState::width);
}
int Screen::height() {
    return Get(&AppState::height);
}
float Screen::dpi() {
    return Get(&AppState::dpi);
}
// Both fields change under one lock instead of through two Set calls, so no other lock holder
// finds a new width beside an old height.
void Screen::SetResolution(int width, int height) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    s.width = width;
    s.height = height;
}
void Screen::SetDpi(float dpi) {
    Set(&AppState::dpi, dpi);
}
int Screen::sleepTimeout() {
    return Get(&AppState::sleepTimeout);
}
void Screen::SetSleepTimeout(int value) {
    Set(&AppState::sleepTimeout, value);
}

std::string SystemInfo::deviceModel() {
    return Get(&AppState::deviceModel);
}
void SystemInfo::SetDeviceModel(std::string model) {
    Set(&AppState::deviceModel, std::move(model));
}
std::string SystemInfo::operatingSystem() {
    return Get(&AppState::operatingSystem);
}
void SystemInfo::SetOperatingSystem(std::string text) {
    Set(&AppState::operatingSystem, std::move(text));
}
int SystemInfo::systemMemorySize() {
    return Get(&AppState::memoryMb);
}
void SystemInfo::SetSystemMemorySize(int mb) {
    Set(&AppState::memoryMb, mb);
}

// An id that was never added counts as unsupported, so after start or a reset each id gives false.
bool SystemInfo::SupportsTextureFormat(int format) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    return s.textureFormats.count(format) != 0;
}

// Adding a present id or erasing an absent one changes nothing, so calls may be repeated.
void SystemInfo::SetTextureFormatSupported(int format, bool supported) {
    AppState& s = State();
    std::lock_guard lock(s.mutex);
    if (supported)
        s.textureFormats.insert(format);
    else
        s.textureFormats.erase(format);
}

}  // namespace engine
