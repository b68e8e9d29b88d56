#pragma once
// LuaState: the owner of the one Lua state and of the binding runtime's per-state records.
//
// Thread safety and invariants:
//  1. A LuaState is made, used and destroyed on one thread, its main thread (recorded at
//     creation). Everything that touches the Lua state runs there; nothing here takes a lock
//     except the release queue below.
//  2. StateHandle outlives the state: host objects (callbacks, function references) keep it and
//     read `closed` and `mainThread`, both safe from any thread, before touching anything else.
//  3. One userdata per host object while Lua holds it (the object cache); value records are
//     boxed anew on every push. Engine objects read as nil once destroyed.
//  4. One FunctionRef per Lua function while a host object holds it. Its destructor may run on
//     any thread; off the main thread it only queues the registry release, which Step() does.
//  5. From any coroutine thread of the state, LuaState::From finds the owner (the pointer lives
//     in the extra space that every Lua thread copies from the main thread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "engine/lua/class_info.h"

namespace engine::lua {

class LuaState;
class CallbackBase;

struct StateHandle {
    lua_State* main = nullptr;
    std::thread::id mainThread;
    std::atomic<bool> closed{false};
    LuaState* owner = nullptr;  // valid while !closed, on the main thread

    std::mutex releaseMutex;  // guards `releases` only
    std::vector<int> releases;

    bool OnMainThread() const { return std::this_thread::get_id() == mainThread; }
};

// The runtime's object for one Lua function: a registry reference that keeps the function alive
// and one slot for the host callback made from it (weak: the callback owns the FunctionRef).
class FunctionRef {
  public:
    FunctionRef(std::shared_ptr<StateHandle> state, int ref) : state_(std::move(state)), ref_(ref) {}
    ~FunctionRef();
    FunctionRef(const FunctionRef&) = delete;
    FunctionRef& operator=(const FunctionRef&) = delete;

    const std::shared_ptr<StateHandle>& state() const { return state_; }
    int ref() const { return ref_; }
    std::shared_ptr<CallbackBase> cached() const { return cached_.lock(); }
    void SetCached(const std::shared_ptr<CallbackBase>& cb) { cached_ = cb; }

  private:
    std::shared_ptr<StateHandle> state_;
    int ref_;
    std::weak_ptr<CallbackBase> cached_;
};

// The userdata payload of every host object the scripts hold.
struct Box {
    static constexpr std::uint32_t kMagic = 0x51a7b0c5u;
    std::uint32_t magic = kMagic;
    void* ptr = nullptr;
    const ClassInfo* cls = nullptr;
    std::shared_ptr<void> keep;            // owner, value copy, or an engine object's control block
    bool (*alive)(const void*) = nullptr;  // liveness of `keep`, null = always alive
    bool cached = false;  // this box is (or was) the object cache's entry for ptr
    std::uint64_t serial = 0;
    // The last upcast made from this box, so inherited members cost one compare, not a walk.
    const ClassInfo* castCls = nullptr;
    void* castPtr = nullptr;

    bool Alive() const { return ptr != nullptr && (alive == nullptr || alive(keep.get())); }
};

namespace detail {
// The instance getters and methods (light C functions) read last in one state, by member table
// and key text (the instance __index of registry.cpp). Short strings are interned per state, so a member name has one
// address there, and a key of a member table stays alive with the table, which lives as long
// as the state: equal addresses are the same name of the same class. Longer keys are not
// interned and are never remembered. Registration clears it.
struct GetterCache {
    static constexpr std::size_t kSlots = 64;
    static constexpr std::size_t kMaxShort = 40;  // the longest interned string of this Lua
    struct Slot {
        const void* table = nullptr;
        const char* key = nullptr;
        lua_CFunction fn = nullptr;
        bool method = false;  // fn is the member itself, not its getter
    };
    Slot slots[kSlots];
    Slot& SlotFor(const void* table, const char* key) {
        auto t = reinterpret_cast<std::uintptr_t>(table);
        auto k = reinterpret_cast<std::uintptr_t>(key);
        return slots[((k >> 4) ^ (k >> 10) ^ (t >> 6)) & (kSlots - 1)];
    }
    void Clear() {
        for (Slot& s : slots) s = Slot{};
    }
};
}  // namespace detail

class LuaState {
  public:
    // A new state with the scripts' environment (engine/lua/script_env.h) and the runtime's records.
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L() const { return L_; }
    const std::shared_ptr<StateHandle>& handle() const { return handle_; }

    // The owner of L (any thread of the state), or null for a state no LuaState made.
    static LuaState* From(lua_State* L);
    // The main Lua thread of L's state.
    static lua_State* MainOf(lua_State* L);
    // Bytes held by the heaps of every live state (Lua's own count, no collection forced).
    static std::size_t TotalHeapBytes();

    // The per-frame step: releases function references let go on other threads, runs timers.
    void Step(double deltaSeconds);
    std::size_t PendingReleases() const;

    // --- object cache ---
    // Pushes the userdata of a host object (the same one while it lives in Lua). `keep` owns
    // or watches the object; `alive` (may be null) tells whether `keep` still stands for it.
    void PushObject(lua_State* L, void* ptr, const ClassInfo* cls, std::shared_ptr<void> keep,
                    bool (*alive)(const void*));
    // Pushes a new box holding a value record (never cached).
    void PushValueBox(lua_State* L, void* ptr, const ClassInfo* cls, std::shared_ptr<void> keep);
    // Drops the object's cache entry (Tovel.UnlinkObject); the userdata itself stays valid.
    void Unlink(const void* ptr);
    std::size_t CachedObjects() const;

    // --- native buffers (Tovel.BufToBytes) ---
    // Pushes a light userdata standing for `size` bytes at `data` that the host hands to the
    // scripts; Tovel.BufToBytes copies only from buffers issued here, never from any other
    // address a script holds. The host revokes a buffer before the memory goes.
    void PushBuffer(lua_State* L, const void* data, std::size_t size);
    void RevokeBuffer(const void* data);
    // The size of the issued buffer at data, or nullopt for any other address.
    std::optional<std::size_t> IssuedBuffer(const void* data) const;

    // --- function references ---
    // The FunctionRef of the Lua function at `idx` (made on first use). A value that is not a
    // function raises the standard Lua argument error.
    std::shared_ptr<FunctionRef> FunctionRefAt(lua_State* L, int idx);
    std::size_t LiveFunctionRefs() const;

    // --- calls ---
    // Pushes the runtime's error handler (made once per state) and returns its absolute index.
    int PushErrorHandler(lua_State* L) {
        if (errorHandler_ == LUA_NOREF) return MakeErrorHandler(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandler_);
        return lua_gettop(L);
    }
    // Runs the function below its n arguments on top of the stack with the error handler at
    // slot `h`; false after a script error (logged by the handler, value popped).
    static bool ProtectedCall(lua_State* L, int nargs, int h) {
        if (lua_pcall(L, nargs, LUA_MULTRET, h) == LUA_OK) return true;
        lua_pop(L, 1);
        return false;
    }

    // --- module loader ---
    // Source of modules for `require`: the module name with dots turned into slashes; nullopt
    // when there is none. Modules are loaded as text; a binary chunk fails to load.
    using ModuleSource = std::function<std::optional<std::string>(const std::string& path)>;
    void SetModuleSource(ModuleSource source);

    detail::GetterCache& getterCache() { return getterCache_; }

    // Classes in the order their registration finished in this state (first time only).
    std::vector<const ClassInfo*>& registrationOrder() { return registrationOrder_; }

    // --- timers (driven by Step) ---
    int AddTimer(double delaySeconds, double cycleSeconds, int fnIndexOnStack);
    bool DeleteTimer(int id);

  private:
    friend class FunctionRef;
    friend int BoxGc(lua_State* L);
    void ReleaseRef(int ref);
    int MakeErrorHandler(lua_State* L);
    void DrainReleases();
    static int Searcher(lua_State* L);

    struct Timer {
        int id;
        double due;
        double cycle;
        int fnRef;
    };

    lua_State* L_ = nullptr;
    std::shared_ptr<StateHandle> handle_;
    int cacheTable_ = LUA_NOREF;
    int fnTable_ = LUA_NOREF;
    int errorHandler_ = LUA_NOREF;
    std::uint64_t nextSerial_ = 1;
    std::unordered_map<int, std::weak_ptr<FunctionRef>> fnRefs_;
    std::unordered_map<const void*, std::size_t> buffers_;
    ModuleSource moduleSource_;
    double clock_ = 0;
    int nextTimer_ = 1;
    std::vector<Timer> timers_;
    std::vector<const ClassInfo*> registrationOrder_;
    detail::GetterCache getterCache_;
};

// The error handler every host->Lua call uses: logs the message and traceback as one error line.
int ErrorHandler(lua_State* L);
// The __gc of every box.
int BoxGc(lua_State* L);

}  // namespace engine::lua
