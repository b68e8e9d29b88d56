/*
 * Turns host exceptions into failures a script can see, either as false with a text or as a Lua
 * error that carries a mark. The protecting functions build the text inside the handler and use it
 * only after the handler has ended, so no Lua throw starts while the host exception is still being
 * handled. The mark is one flag for the whole process, so a caller clears it before a call and
 * reads it right after.
 */
#include "engine/lua/errors.h"

#include <cstdlib>
#include <typeinfo>

#include <fmt/format.h>

#include "engine/lua/class_info.h"

namespace engine::lua {

HostError InvalidCast() {
    return HostError("Specified cast is not valid.", "InvalidCastException");
}

void CheckScriptAllocation(std::size_t count, std::size_t elementBytes, std::string_view what,
                           std::string_view units) {
    // Dividing the limit avoids the overflow that count * elementBytes could hit, and a zero size
    // leaves before the division. With 16-byte elements the limit is 67108864 / 16 = 4194304: that
    // count passes, 4194305 throws.
    if (elementBytes == 0 || count <= kMaxScriptAllocation / elementBytes) return;
    throw HostError(fmt::format("{} of {} {} is more than the host can hold at once ({} MiB at most).", what,
                                count, units, kMaxScriptAllocation >> 20),
                    "OutOfMemoryException");
}

std::string FullText(const std::exception& e) {
    // A host error gives its own kind as the class name; other exceptions are named by their
    // dynamic type.
    if (auto* h = dynamic_cast<const HostError*>(&e)) return h->kind() + ": " + h->what();
    return Demangle(typeid(e).name()) + ": " + e.what();
}

int ReportFailure(lua_State* L, std::string_view message) {
    lua_pushboolean(L, 0);
    lua_pushlstring(L, message.data(), message.size());
    return 2;
}

int ReportFailure(lua_State* L, const std::exception& e) {
    return ReportFailure(L, FullText(e));
}

int Protect(lua_State* L, lua_CFunction body) {
    std::string message;
    try {
        return body(L);
    } catch (const std::exception& e) {
        message = FullText(e);
    }
    return ReportFailure(L, message);
}

namespace {
bool gFailureMark = false;  // main thread only, like every Lua call
}  // namespace

void RaiseFailure(lua_State* L, std::string_view message) {
    gFailureMark = true;
    lua_pushlstring(L, message.data(), message.size());
    lua_error(L);
    std::abort();  // lua_error does not return
}

void RaiseHostFailure(lua_State* L, const std::exception_ptr& error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = FullText(e);
    } catch (...) {
        message = "unknown host error";
    }
    RaiseFailure(L, message);
}

namespace {
std::exception_ptr& NotedFailure() {
    static std::exception_ptr noted;  // main thread only, between a catch block and its raise
    return noted;
}
}  // namespace

void NoteHostFailure() noexcept {
    NotedFailure() = std::current_exception();
}

void RaiseNotedFailure(lua_State* L) {
    // Emptying the slot before the raise, which does not return, keeps the static from holding on
    // to the exception.
    std::exception_ptr e = std::move(NotedFailure());
    NotedFailure() = nullptr;
    RaiseHostFailure(L, e);
}

int ProtectPlain(lua_State* L, lua_CFunction body) {
    std::string message;
    try {
        return body(L);
    } catch (const std::exception& e) {
        message = FullText(e);
    }
    RaiseFailure(L, message);
}

bool FailureMarked() {
    return gFailureMark;
}

void ClearFailureMark() {
    gFailureMark = false;
}

// With true, a, b on the stack and n = 3, index -3 is the true and 2 is returned; with false and a
// message, n is 2 and the message is raised.
int StatusToPlain(lua_State* L, int n) {
    // Lua takes a C function's results from the top: returning n - 1 leaves the true behind.
    if (n > 0 && lua_toboolean(L, -n)) return n - 1;
    if (n <= 0) return luaL_error(L, "binding returned no status");
    return lua_error(L);  // the message is on top
}

}  // namespace engine::lua
