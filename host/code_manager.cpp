/*
 * Finds script bytes by path and carries file changes and HTTP results from producer threads to
 * handlers on the main thread. A lookup builds its folder list on demand, may try the unpacked
 * folders, then asks the script bundles, each copied to a cache file and opened as a constant
 * database. Producers append to two process-wide queues that exist from the first Start on, and a
 * relay coroutine drains them once per interval. Settings shared between threads sit behind one
 * mutex; the rest of the shared state lives in one struct without a lock and belongs to the main
 * thread.
 */
#include "host/code_manager.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include "engine/app/application.h"
#include "engine/core/call_out.h"
#include "engine/assets/package_files.h"
#include "engine/http/http.h"
#include "engine/log/log.h"
#include "host/platform_path.h"
#include "host/utils.h"

namespace QM {
namespace {

namespace fs = std::filesystem;
using FileQueue = ConcurrentQueue<std::string>;
using ResponseQueue = ConcurrentQueue<std::pair<std::string, HttpResponseValue>>;

// Main-thread state, read and written without a lock. An unset bundles means "not built yet",
// while a set but empty one means the build ran and opened nothing. source is borrowed, never
// deleted here.
struct Statics {
    std::vector<std::string> roots;
    std::optional<std::vector<LuaScriptBundle>> bundles;
    CodeManager::Bytes key;
    bool keyLoaded = false;
    bool keyMissingLogged = false;
    ScriptBundleSource* source = nullptr;
};

// Constructed on first use and destroyed at normal process exit, when the bundle destructors
// delete the cache files still in use.
Statics& S() {
    static Statics s;
    return s;
}

// Created by the first Start and kept for the run: producers on other threads read the pointers
// without a lock, so a queue is never freed while the process may still append to it.
std::atomic<FileQueue*> gFileQueue{nullptr};
std::atomic<ResponseQueue*> gResponseQueue{nullptr};
// Guards CodeManager::setting and Setting::instance: producers on any thread take it on first use,
// the script lookup at every read of the settings record.
std::mutex gSettingMutex;

// A missing settings record counts as switched off.
bool AutoUpdateLua() {
    std::lock_guard lock(gSettingMutex);
    return CodeManager::setting && CodeManager::setting->autoUpdateLua;
}

// Fills the list once; later calls return at the first check. The order is the search order, so a
// script in AuxLuaScripts hides one of the same path in LuaScripts.
void MakeRoots() {
    auto& s = S();
    if (!s.roots.empty()) return;
    auto data = engine::Application::dataPath();
    for (const char* sub : {"/../AuxLuaScripts/", "/../LuaScripts/"}) {
        auto root = PathUtil::NP(data + sub);
        // Every root ends in a slash, so root + path is a full file name and cutting the root off
        // a path leaves no leading slash.
        if (root.empty() || root.back() != '/') root += '/';
        s.roots.push_back(root);
    }
}

// Two 64-bit draws give 16 hex digits each, lowest four bits first: a value ending in 0x1a starts
// with "a1". The name is 32 digits plus "._", the shape IsCacheFileName tests for; change both
// together or the sweep stops recognising these files.
std::string NewCacheFileName() {
    static std::mt19937_64 rng{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 2; ++i) {
        auto v = rng();
        for (int j = 0; j < 16; ++j) id += hex[(v >> (4 * j)) & 0xF];
    }
    return engine::Application::temporaryCachePath() + "/" + id + "._";
}

// Accepts exactly 34 characters: 32 lowercase hex digits and "._". The strict test keeps the sweep
// from deleting other files in the same folder.
bool IsCacheFileName(const fs::path& p) {
    auto name = p.filename().string();
    if (name.size() != 34 || name.substr(32) != "._") return false;
    return std::all_of(name.begin(), name.begin() + 32, [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c));
    });
}

// Builds the list when the second manifest is there. A lookup before that leaves the list
// unbuilt, so a later lookup still finds the bundles.
void MakeBundles() {
    auto& s = S();
    if (s.bundles || !s.source || !s.source->HasSubManifest()) return;
    // Built aside and put in place whole: a step that fails skips its bundle and never leaves a
    // half-built list (nor an exception) to the script that made the lookup.
    std::vector<LuaScriptBundle> bundles;
    // Highest number first, because the lookup stops at the first bundle holding the path: script9
    // overrides script0. Numbers without an asset are skipped, so the list may be shorter than
    // ten.
    for (int n = 9; n >= 0; --n) {
        auto asset = "assets/tovel/script/script" + std::to_string(n) + ".bytes";
        auto bytes = s.source->LoadScriptAsset(asset);
        if (!bytes) continue;
        auto path = NewCacheFileName();
        std::error_code ec;
        // The error is not tested here: without the folder the stream below fails to open, and
        // written stays false.
        fs::create_directories(fs::path(path).parent_path(), ec);
        bool written = false;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<std::streamsize>(bytes->size()));
            // Closing flushes the buffered bytes, so the state is read only afterwards; a full
            // disk may show up no earlier than this. The reader below also needs the complete
            // file.
            out.close();
            written = static_cast<bool>(out);
        }
        LuaScriptBundle b;
        if (written) {
            try {
                b.cdbReader = std::make_unique<CdbReader>(path);
            } catch (const std::exception& e) {
                engine::Log::Errorf("[CodeManager] cannot open script bundle cache {}: {}", path, e.what());
                written = false;
            }
        } else {
            engine::Log::Errorf("[CodeManager] cannot write script bundle cache {} of {}", path, asset);
        }
        // b has no cacheFilePath yet, so its destructor would leave the file behind; it is removed
        // by hand.
        if (!written) {
            fs::remove(path, ec);
            continue;
        }
        b.assetPath = asset;
        // From here the bundle owns the file, and its destructor deletes it.
        b.cacheFilePath = path;
        bundles.push_back(std::move(b));
    }
    // Set even when no bundle could be opened, so failed assets are not tried again at each
    // lookup. CloseScriptBundles or ResetStatics allows another build.
    s.bundles.emplace(std::move(bundles));
}

}  // namespace

LuaScriptBundle::~LuaScriptBundle() {
    // The reader lets go of the file before it is deleted, since some platforms refuse to delete
    // an open file.
    if (cdbReader) cdbReader->Close();
    cdbReader.reset();
    if (!cacheFilePath.empty()) {
        std::error_code ec;
        fs::remove(cacheFilePath, ec);
    }
}

std::shared_ptr<Setting> Setting::instance;
// The record that UpdateLuaFile and the relay consult. It is separate from Setting::instance,
// which each call of Instance replaces.
std::shared_ptr<Setting> CodeManager::setting;

// Takes gSettingMutex, which is not recursive: a caller already holding it would deadlock.
std::shared_ptr<Setting> Setting::Instance() {
    auto record = std::make_shared<Setting>();
    // The script lookup on the main thread and producers on other threads both come here.
    std::lock_guard lock(gSettingMutex);
    instance = record;
    return record;
}

void CodeManager::ScrambleInplace(std::span<std::uint8_t> data, std::span<const std::uint8_t> key) {
    // An empty key would make the modulo below divide by zero. With 126 key bytes, data byte 126
    // uses key[0] again and byte 127 uses key[1].
    if (key.empty()) return;
    for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= key[i % key.size()];
}

bool CodeManager::SetCryptKey(std::span<const std::uint8_t> key) {
    if (key.size() != kCryptKeyLength) {
        engine::Log::Errorf("[CodeManager] scramble key must be {} bytes, not {}", kCryptKeyLength,
                            key.size());
        return false;
    }
    S().key.assign(key.begin(), key.end());
    // Marks the key as loaded so that CRYPT_KEY does not read the package file over it. A rejected
    // key leaves both the key and this flag as they were.
    S().keyLoaded = true;
    return true;
}

const CodeManager::Bytes& CodeManager::CRYPT_KEY() {
    auto& s = S();
    if (!s.keyLoaded) {
        // Set before the read, so a missing or wrongly sized file is tried only once. A wrong size
        // is logged here; a missing file is left for EncryptInplace to report. Either way the
        // returned key is empty.
        s.keyLoaded = true;
        auto bytes = engine::PackageFiles::ReadAllBytes(kCryptKeyFile);
        if (bytes && bytes->size() == kCryptKeyLength) {
            s.key = std::move(*bytes);
        } else if (bytes) {
            engine::Log::Errorf("[CodeManager] {} must hold {} bytes, not {}", kCryptKeyFile, kCryptKeyLength,
                                bytes->size());
        }
    }
    return s.key;
}

void CodeManager::EncryptInplace(std::span<std::uint8_t> data) {
    const auto& key = CRYPT_KEY();
    if (key.empty()) {
        if (!S().keyMissingLogged) {
            S().keyMissingLogged = true;
            engine::Log::Errorf(
                "[CodeManager] no scramble key (package file \"{}\"); script bytes stay as stored",
                kCryptKeyFile);
        }
        return;
    }
    ScrambleInplace(data, key);
}

std::optional<CodeManager::Bytes> CodeManager::LoadLuaScriptInBundle(const std::string& path) {
    MakeBundles();
    auto& s = S();
    // Still unset when there is no source or the second manifest is not loaded; the next lookup
    // tries the build again.
    if (!s.bundles) return std::nullopt;
    for (auto& b : *s.bundles) {
        if (!b.cdbReader) continue;
        // The first hit ends the search. A bundle that finds nothing, even because its file is
        // corrupt, passes the question on to the next lower one.
        if (auto data = b.cdbReader->Find(std::string_view(path))) return data;
    }
    return std::nullopt;
}

std::optional<CodeManager::Bytes> CodeManager::LoadLuaScriptFileData(const std::string& path) {
    MakeRoots();
    if (Setting::Instance()->usingUnpackedLuaCode) {
        for (const auto& root : S().roots) {
            std::error_code ec;
            auto full = root + path;
            // A missing file or a failed check moves on to the next root; ec keeps either from
            // throwing.
            if (!fs::is_regular_file(full, ec)) continue;
            std::ifstream in(full, std::ios::binary);
            Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.bad()) return bytes;
            break;  // a read failure ends the folder search; the bundles are asked next
        }
    }
    return LoadLuaScriptInBundle(path);
}

void CodeManager::UpdateLuaFile(const std::string& path) {
    {
        std::unique_lock lock(gSettingMutex);
        if (!setting) {
            lock.unlock();  // Instance takes the same lock
            auto record = Setting::Instance();
            lock.lock();
            // Tested again because another thread may have installed a record while the lock was
            // released; the first one stays and this one is dropped.
            if (!setting) setting = std::move(record);
        }
        if (!setting->autoUpdateLua) return;
    }
    // Before the first Start there is no queue and the path is dropped.
    if (auto* q = gFileQueue.load()) q->Enqueue(path);
}

void CodeManager::AddHttpResponse(const std::string& url, const std::string& content,
                                  const std::optional<std::string>& etag) {
    if (auto* q = gResponseQueue.load()) q->Enqueue({url, HttpResponseValue{content, etag}});
}

void CodeManager::LogError(const std::string& msg) {
    engine::Log::Error(msg);
}

std::string CodeManager::np(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// True when dstfile is missing or strictly older than srcfile. Equal times count as unchanged, and
// a time that cannot be read gives false.
bool CodeManager::CheckFileModify(const std::string& srcfile, const std::string& dstfile) {
    std::error_code ec;
    if (!fs::exists(dstfile, ec)) return true;
    auto s = fs::last_write_time(srcfile, ec);
    if (ec) return false;
    auto d = fs::last_write_time(dstfile, ec);
    return !ec && s > d;
}

// The pointer must stay valid until it is replaced or reset. A list already built is kept; the new
// source serves the next build.
void CodeManager::SetScriptBundleSource(ScriptBundleSource* source) {
    S().source = source;
}

const std::vector<std::string>& CodeManager::luaScriptRootPathList() {
    MakeRoots();
    return S().roots;
}

// Never triggers a build. The pointer is good until CloseScriptBundles or ResetStatics destroys
// the list.
const std::vector<LuaScriptBundle>* CodeManager::luaScriptBundleStack() {
    return S().bundles ? &*S().bundles : nullptr;
}

void CodeManager::CloseScriptBundles() {
    S().bundles.reset();
}

void CodeManager::SweepStaleCacheFiles() {
    std::error_code ec;
    auto dir = engine::Application::temporaryCachePath();
    if (dir.empty() || !fs::is_directory(dir, ec)) return;
    std::vector<std::string> open;
    if (S().bundles)
        for (const auto& b : *S().bundles) open.push_back(b.cacheFilePath);
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file(ec) || !IsCacheFileName(e.path())) continue;
        auto p = e.path().generic_string();
        // Files of bundles open in this process are spared, as a second CodeManager may start
        // while they are in use.
        if (std::find(open.begin(), open.end(), p) != open.end()) continue;
        fs::remove(e.path(), ec);
    }
}

void CodeManager::ResetStatics() {
    auto& s = S();
    // Destroying the list closes the readers and deletes their cache files.
    s.bundles.reset();
    s.roots.clear();
    s.key.clear();
    s.keyLoaded = false;
    s.keyMissingLogged = false;
    s.source = nullptr;
    {
        std::lock_guard lock(gSettingMutex);
        setting.reset();
        Setting::instance.reset();
    }
    if (auto* q = gFileQueue.load()) q->Clear();
    if (auto* q = gResponseQueue.load()) q->Clear();
}

void CodeManager::Start() {
    MakeRoots();
    SweepStaleCacheFiles();
    // Emptying is safe here: Start runs on the main thread, the only consumer.
    if (auto* q = gFileQueue.load())
        q->Clear();
    else
        gFileQueue.store(new FileQueue());
    if (auto* q = gResponseQueue.load())
        q->Clear();
    else
        gResponseQueue.store(new ResponseQueue());
    // Last, so the roots and both queues are in place before the relay runs.
    StartRoutine(Relay());
}

engine::Routine CodeManager::Relay() {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, HttpResponseValue>> responses;
    co_await engine::WaitForSecondsRealtime{CHECK_EVENT_CO_INTERVAL};
    for (;;) {
        paths.clear();
        std::string path;
        auto* fq = gFileQueue.load();
        // Drains the queue before any handler runs, so a path queued by a handler waits for the
        // next pass. Repeats within a pass collapse: a, b, a is reported as a, b. With the switch
        // off, paths are still taken out and discarded.
        while (fq && fq->TryDequeue(path)) {
            if (AutoUpdateLua() && std::find(paths.begin(), paths.end(), path) == paths.end())
                paths.push_back(path);
        }
        for (auto p : paths) {
            // Handlers get the path relative to its script root: root + "ui/main.lua" becomes
            // "ui/main.lua". A path under no root keeps its full form.
            for (const auto& root : S().roots)
                if (p.rfind(root, 0) == 0) p = p.substr(root.size());
            p = np(std::move(p));
            // A handler may destroy this manager (and so end the relay) or replace itself.
            if (auto changed = onLuaFileChanged; changed && !engine::CallOut(this, [&] { changed(p); })) co_return;
        }
        auto* rq = gResponseQueue.load();
        if (rq && !rq->IsEmpty()) {
            std::pair<std::string, HttpResponseValue> item;
            while (rq->TryDequeue(item)) responses.push_back(std::move(item));
            for (const auto& [url, value] : responses) {
                // Without a handler the response is discarded, not kept for later.
                auto answer = onHttpResponse;
                if (answer && !engine::CallOut(this, [&] { answer(url, value.Content, value.ETag); })) co_return;
            }
            responses.clear();
        }
        co_await engine::WaitForSecondsRealtime{CHECK_EVENT_CO_INTERVAL};
    }
}

void Utils::HttpFileRequest(const std::string& url, const std::string& etag) {
    auto request = engine::HttpRequest::Get(url, [](engine::HttpRequest& req, engine::HttpResponse* resp) {
        auto address = req.Url();
        if (req.State() != engine::HttpState::Finished || !resp || !resp->IsSuccess()) {
            // A failure reaches the handler as empty content without an ETag, so each finished
            // request still gets an answer.
            CodeManager::AddHttpResponse(address, "", std::nullopt);
            return;
        }
        std::optional<std::string> tag;
        // Stays unset when the header is absent, which differs from a header with an empty value.
        if (resp->HasHeader("ETag")) tag = resp->GetFirstHeaderValue("ETag");
        CodeManager::AddHttpResponse(address, resp->DataAsText(), tag);
    });
    // Lets the server answer that the copy with this ETag is still current instead of sending the
    // body again.
    if (!etag.empty()) request->SetHeader("If-None-Match", etag);
    request->Send();
}

}  // namespace QM
