#pragma once
// Host errors of the binding runtime and the status-first calling convention.
//
// Every script-callable function of the bindings answers with a status first: `true` and its
// results, or `false` and a message. HostError is the runtime's own error class; any
// std::exception a host member throws is reported the same way, by its full text
// ("<class name>: <message>"). Lua errors are C++ throws of another type in this Lua build and
// must pass through untouched: nothing here catches anything but std::exception.

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include <lua.hpp>

namespace engine::lua {

class HostError : public std::runtime_error {
  public:
    // `kind` names the error class in its full text ("LuaException", "InvalidCastException").
    explicit HostError(std::string message, std::string kind = "LuaException")
        : std::runtime_error(std::move(message)), kind_(std::move(kind)) {}
    const std::string& kind() const { return kind_; }

  private:
    std::string kind_;
};

// The error raised when an object is not of the class a member needs.
HostError InvalidCast();

// The most bytes the host makes for one array or text that a script asks for by size (a
// length, a width, a count). A phone cannot serve more in one piece, and building that much
// would stall the frame or end the process on out-of-memory, so larger requests are refused.
inline constexpr std::size_t kMaxScriptAllocation = std::size_t{64} << 20;
// Throws an OutOfMemoryException host error naming the request ("A text of 2147483647
// characters ...") when `count` elements of `elementBytes` each come to more than
// kMaxScriptAllocation.
void CheckScriptAllocation(std::size_t count, std::size_t elementBytes, std::string_view what,
                           std::string_view units = "elements");

// "<class>: <message>", the text a script receives for a caught host error.
std::string FullText(const std::exception& e);

// Pushes false and the text; returns 2 (the count a failed member returns).
int ReportFailure(lua_State* L, std::string_view message);
int ReportFailure(lua_State* L, const std::exception& e);

// Runs a status-first body; a host error (std::exception) it throws becomes false and the
// error's full text. Lua errors pass through untouched.
int Protect(lua_State* L, lua_CFunction body);

// Raises a member's failure (a host error's full text, "No matched override function to call",
// ...) as a Lua error, marked as a failure, so the status level answers false + the message
// for it while a Lua error of the value checks stays a Lua error there. Call outside any catch
// block.
[[noreturn]] void RaiseFailure(lua_State* L, std::string_view message);
// RaiseFailure with the full text of a caught host error (call it outside the catch block).
[[noreturn]] void RaiseHostFailure(lua_State* L, const std::exception_ptr& error);
// The two halves of RaiseHostFailure for bodies that keep no handler state of their own: note
// the host error being handled (inside the catch block), then raise it (outside; main thread).
void NoteHostFailure() noexcept;
[[noreturn]] void RaiseNotedFailure(lua_State* L);
// Runs a member body as scripts call it: a host error it throws is raised as its failure once
// the handler has been left. One copy serves every member, so members carry no handler.
int ProtectPlain(lua_State* L, lua_CFunction body);
// Whether the last Lua error was raised by RaiseFailure (the status level's question); reset
// by ClearFailureMark before a call.
bool FailureMarked();
void ClearFailureMark();

// Turns a status-first result of `n` values on top of the stack into plain Lua results: drops
// the leading true, or raises a Lua error with the message after a false. Call it outside any
// catch block (a Lua error is a C++ throw here).
int StatusToPlain(lua_State* L, int n);

// Sets the stack top back to `top` when the scope ends normally or through a host error. While
// a Lua error unwinds the scope (a C++ throw in this Lua build) the error object sits on top of
// the stack and the protected call that catches it reads it from there: the guard leaves the
// stack alone then, so the caller gets the very error that was raised.
class StackGuard {
  public:
    StackGuard(lua_State* L, int top) : L_(L), top_(top), unwinding_(std::uncaught_exceptions()) {}
    ~StackGuard() {
        if (std::uncaught_exceptions() > unwinding_) return;
        lua_settop(L_, top_);
    }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;
    int top() const { return top_; }

  private:
    lua_State* L_;
    int top_;
    int unwinding_;
};


}  // namespace engine::lua
