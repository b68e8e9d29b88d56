#include "engine/lua/state.h"

#include <algorithm>
#include <new>

#include "engine/app/profiler.h"
#include "engine/log/log.h"
#include "engine/lua/registry.h"
#include "engine/lua/script_env.h"

namespace engine::lua {

namespace {
LuaState*& OwnerSlot(lua_State* L) {
    return *static_cast<LuaState**>(lua_getextraspace(L));
}
}  // namespace

FunctionRef::~FunctionRef() {
    if (state_->closed.load()) return;
    if (state_->OnMainThread()) {
        state_->owner->ReleaseRef(ref_);
    } else {
        std::lock_guard lock(state_->releaseMutex);
        state_->releases.push_back(ref_);
    }
}

namespace {
// The live states, for the heap figure of memory overlays (main thread only, as every state).
std::vector<LuaState*>& LiveStates() {
    static std::vector<LuaState*> states;
    return states;
}
}  // namespace

std::size_t LuaState::TotalHeapBytes() {
    std::size_t total = 0;
    for (LuaState* s : LiveStates())
        total += static_cast<std::size_t>(lua_gc(s->L_, LUA_GCCOUNT, 0)) * 1024u +
                 static_cast<std::size_t>(lua_gc(s->L_, LUA_GCCOUNTB, 0));
    return total;
}

LuaState::LuaState() : handle_(std::make_shared<StateHandle>()) {
    engine::GC::SetHeapSource([] { return static_cast<std::int64_t>(TotalHeapBytes()); });
    L_ = luaL_newstate();
    if (L_ == nullptr) throw std::bad_alloc();
    LiveStates().push_back(this);
    OwnerSlot(L_) = this;
    handle_->main = L_;
    handle_->mainThread = std::this_thread::get_id();
    handle_->owner = this;
    OpenScriptLibraries(L_);

    lua_newtable(L_);  // object cache: weak values, so Lua alone decides when a userdata goes
    lua_newtable(L_);
    lua_pushliteral(L_, "v");
    lua_setfield(L_, -2, "__mode");
    lua_setmetatable(L_, -2);
    cacheTable_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_newtable(L_);  // Lua function -> its registry reference
    fnTable_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    detail::InitRegistry(L_);
}

LuaState::~LuaState() {
    std::erase(LiveStates(), this);
    handle_->closed.store(true);
    handle_->owner = nullptr;
    lua_close(L_);
}

LuaState* LuaState::From(lua_State* L) {
    return OwnerSlot(L);
}

lua_State* LuaState::MainOf(lua_State* L) {
    if (LuaState* s = From(L)) return s->L_;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* m = lua_tothread(L, -1);
    lua_pop(L, 1);
    return m;
}

void LuaState::Step(double deltaSeconds) {
    DrainReleases();
    if (lua_getfield(L_, LUA_REGISTRYINDEX, "engine.lua.step") == LUA_TFUNCTION) {
        int h = PushErrorHandler(L_);
        lua_insert(L_, h - 1);  // handler below the step function
        lua_pushnumber(L_, deltaSeconds);
        ProtectedCall(L_, 1, h - 1);
        lua_settop(L_, h - 2);
    } else {
        lua_pop(L_, 1);
    }
    clock_ += deltaSeconds;
    // Timers may add or delete timers: work on due ids, re-finding each one.
    std::vector<int> due;
    for (const Timer& t : timers_)
        if (t.due <= clock_) due.push_back(t.id);
    for (int id : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (it == timers_.end()) continue;
        int fnRef = it->fnRef;
        bool repeat = it->cycle > 0;
        if (repeat) {
            it->due += it->cycle;
        } else {
            timers_.erase(it);
        }
        int h = PushErrorHandler(L_);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, fnRef);
        lua_pushinteger(L_, id);
        bool ok = ProtectedCall(L_, 1, h);
        // A repeating timer whose function returns false stops.
        bool stop = ok && lua_gettop(L_) > h && lua_isboolean(L_, h + 1) && !lua_toboolean(L_, h + 1);
        lua_settop(L_, h - 1);
        if (!repeat) {
            luaL_unref(L_, LUA_REGISTRYINDEX, fnRef);
        } else if (stop) {
            DeleteTimer(id);
        }
    }
}

std::size_t LuaState::PendingReleases() const {
    std::lock_guard lock(handle_->releaseMutex);
    return handle_->releases.size();
}

void LuaState::DrainReleases() {
    std::vector<int> refs;
    {
        std::lock_guard lock(handle_->releaseMutex);
        refs.swap(handle_->releases);
    }
    for (int ref : refs) ReleaseRef(ref);
}

void LuaState::ReleaseRef(int ref) {
    auto it = fnRefs_.find(ref);
    // A newer FunctionRef may have taken the reference over while the release waited.
    if (it != fnRefs_.end() && !it->second.expired()) return;
    if (it != fnRefs_.end()) fnRefs_.erase(it);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, fnTable_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
    lua_pushnil(L_);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
    luaL_unref(L_, LUA_REGISTRYINDEX, ref);
}

std::shared_ptr<FunctionRef> LuaState::FunctionRefAt(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    luaL_checktype(L, idx, LUA_TFUNCTION);
    lua_rawgeti(L, LUA_REGISTRYINDEX, fnTable_);
    lua_pushvalue(L, idx);
    int ref = LUA_NOREF;
    if (lua_rawget(L, -2) == LUA_TNUMBER) ref = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    if (ref != LUA_NOREF) {
        auto it = fnRefs_.find(ref);
        if (it != fnRefs_.end()) {
            if (auto live = it->second.lock()) {
                lua_pop(L, 1);
                return live;
            }
        }
        // Let go but not released yet (the release is queued): take the reference over.
    } else {
        lua_pushvalue(L, idx);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pushvalue(L, idx);
        lua_pushinteger(L, ref);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    auto fr = std::make_shared<FunctionRef>(handle_, ref);
    fnRefs_[ref] = fr;
    return fr;
}

std::size_t LuaState::LiveFunctionRefs() const {
    return static_cast<std::size_t>(
        std::count_if(fnRefs_.begin(), fnRefs_.end(), [](const auto& e) { return !e.second.expired(); }));
}

void LuaState::PushObject(lua_State* L, void* ptr, const ClassInfo* cls, std::shared_ptr<void> keep,
                          bool (*alive)(const void*)) {
    if (ptr == nullptr) {
        lua_pushnil(L);
        return;
    }
    // Keyed by the object itself: an entry only ever holds the box of that very object, so a
    // box whose finalizer runs late (weak values are cleared before finalizers run) can never
    // free or take over the entry of an object pushed in the meantime.
    lua_rawgeti(L, LUA_REGISTRYINDEX, cacheTable_);
    if (lua_rawgetp(L, -1, ptr) == LUA_TUSERDATA) {
        auto* box = static_cast<Box*>(lua_touserdata(L, -1));
        if (box->ptr == ptr && box->cls == cls && box->Alive()) {
            lua_remove(L, -2);
            return;
        }
        // A destroyed object's address reused, or the object seen as another class.
        box->cached = false;
    }
    lua_pop(L, 1);
    auto* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    new (box) Box();
    box->ptr = ptr;
    box->cls = cls;
    box->keep = std::move(keep);
    box->alive = alive;
    box->serial = nextSerial_++;
    box->cached = true;
    detail::PushInstanceMetatable(L, cls);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, ptr);
    lua_remove(L, -2);
}

void LuaState::PushValueBox(lua_State* L, void* ptr, const ClassInfo* cls, std::shared_ptr<void> keep) {
    auto* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    new (box) Box();
    box->ptr = ptr;
    box->cls = cls;
    box->keep = std::move(keep);
    box->serial = nextSerial_++;
    detail::PushInstanceMetatable(L, cls);
    lua_setmetatable(L, -2);
}

void LuaState::Unlink(const void* ptr) {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, cacheTable_);
    if (lua_rawgetp(L_, -1, ptr) == LUA_TUSERDATA) {
        static_cast<Box*>(lua_touserdata(L_, -1))->cached = false;
        lua_pushnil(L_);
        lua_rawsetp(L_, -3, ptr);
    }
    lua_pop(L_, 2);
}

std::size_t LuaState::CachedObjects() const {
    std::size_t n = 0;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, cacheTable_);
    lua_pushnil(L_);
    while (lua_next(L_, -2) != 0) {
        ++n;
        lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    return n;
}

int BoxGc(lua_State* L) {
    auto* box = static_cast<Box*>(lua_touserdata(L, 1));
    if (box == nullptr || lua_rawlen(L, 1) < sizeof(Box) || box->magic != Box::kMagic) return 0;
    LuaState* s = LuaState::From(L);
    if (s != nullptr && box->cached) {
        // Normally the weak entry is gone already; drop it only when it is this very box.
        lua_rawgeti(L, LUA_REGISTRYINDEX, s->cacheTable_);
        lua_rawgetp(L, -1, box->ptr);
        if (lua_rawequal(L, -1, 1)) {
            lua_pushnil(L);
            lua_rawsetp(L, -3, box->ptr);
        }
        lua_pop(L, 2);
    }
    box->~Box();
    box->magic = 0;
    return 0;
}

void LuaState::PushBuffer(lua_State* L, const void* data, std::size_t size) {
    buffers_[data] = size;
    lua_pushlightuserdata(L, const_cast<void*>(data));
}

void LuaState::RevokeBuffer(const void* data) {
    buffers_.erase(data);
}

std::optional<std::size_t> LuaState::IssuedBuffer(const void* data) const {
    auto it = buffers_.find(data);
    if (it == buffers_.end()) return std::nullopt;
    return it->second;
}

int LuaState::MakeErrorHandler(lua_State* L) {
    lua_pushcfunction(L, ErrorHandler);
    lua_pushvalue(L, -1);
    errorHandler_ = luaL_ref(L, LUA_REGISTRYINDEX);
    return lua_gettop(L);
}

int ErrorHandler(lua_State* L) {
    std::string text;
    // A string message is kept whole (traceback would cut it at a NUL) and the traceback from
    // the failing function (level 2) follows it, as debug.traceback(msg, 2) lays them out.
    bool isString = lua_type(L, 1) == LUA_TSTRING;
    if (isString) {
        std::size_t n = 0;
        const char* m = lua_tolstring(L, 1, &n);
        text.assign(m, n);
    }
    // The traceback runs protected: a replaced or failing debug.traceback must not lose the
    // error (an error inside a message handler would end the call with no line at all).
    bool traced = false;
    if (lua_getglobal(L, "debug") == LUA_TTABLE && lua_getfield(L, -1, "traceback") == LUA_TFUNCTION) {
        if (isString) {
            lua_pushliteral(L, "");
        } else {
            lua_pushvalue(L, 1);
        }
        lua_pushinteger(L, 2);
        traced = lua_pcall(L, 2, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING;
        lua_remove(L, -2);
    }
    if (!traced) {
        lua_settop(L, 1);
        if (isString) {
            lua_pushliteral(L, "");
        } else {
            luaL_tolstring(L, 1, nullptr);
        }
    }
    std::size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (s != nullptr) {
        text.append(s, len);
    } else if (!isString) {
        text.append(luaL_typename(L, 1));
    }
    lua_pop(L, 1);
    std::replace(text.begin(), text.end(), '\0', '@');
    bool trace = engine::Log::StackTraceEnabled(engine::LogLevel::Error);
    engine::Log::SetStackTraceEnabled(engine::LogLevel::Error, false);
    engine::Log::Error(text);
    engine::Log::SetStackTraceEnabled(engine::LogLevel::Error, trace);
    return 0;
}

void LuaState::SetModuleSource(ModuleSource source) {
    bool first = !moduleSource_;
    moduleSource_ = std::move(source);
    if (!first) return;
    // Our searcher goes right after the preload searcher, ahead of the file-system ones.
    lua_getglobal(L_, "package");
    if (!lua_istable(L_, -1)) {
        lua_pop(L_, 1);
        return;
    }
    lua_getfield(L_, -1, "searchers");
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L_, -1));
    for (lua_Integer i = n; i >= 2; --i) {
        lua_rawgeti(L_, -1, i);
        lua_rawseti(L_, -2, i + 1);
    }
    lua_pushcfunction(L_, Searcher);
    lua_rawseti(L_, -2, 2);
    lua_pop(L_, 2);
}

int LuaState::Searcher(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    LuaState* s = From(L);
    std::string path = name;
    std::replace(path.begin(), path.end(), '.', '/');
    std::optional<std::string> code;
    try {
        if (s != nullptr && s->moduleSource_) code = s->moduleSource_(path);
    } catch (const std::exception& e) {
        engine::Log::Errorf("[Lua] module source failed for {}: {}", path, e.what());
    }
    if (!code) {
        lua_pushfstring(L, "\n\tno built-in resource '%s'", path.c_str());
        return 1;
    }
    std::string chunk = "@" + path;
    if (luaL_loadbufferx(L, code->data(), code->size(), chunk.c_str(), "t") != LUA_OK) {
        return lua_error(L);
    }
    lua_pushstring(L, path.c_str());
    return 2;
}

int LuaState::AddTimer(double delaySeconds, double cycleSeconds, int fnIndexOnStack) {
    lua_pushvalue(L_, fnIndexOnStack);
    int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
    int id = nextTimer_++;
    timers_.push_back(Timer{id, clock_ + delaySeconds, cycleSeconds, ref});
    return id;
}

bool LuaState::DeleteTimer(int id) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) return false;
    luaL_unref(L_, LUA_REGISTRYINDEX, it->fnRef);
    timers_.erase(it);
    return true;
}

}  // namespace engine::lua
