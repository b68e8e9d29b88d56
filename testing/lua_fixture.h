#pragma once
// A real Lua state per test, with the binding runtime on it.
//
// Run() executes a snippet under lua_pcall with a traceback handler and fails the test (with
// the traceback) when it raises; Try() returns (ok, message) so error texts can be asserted
// exactly. Results travel through globals: Number("x"), String("x"), Bool("x").
// LuaHarness is the same without the gtest base, for fixtures that derive from another one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/lua/state.h"

namespace qmtest {

class LuaHarness {
  public:
    // Makes a fresh state (dropping the previous one).
    void StartLua();
    // Checks that the stack is empty and closes the state.
    void StopLua();

    lua_State* L() const { return state_->L(); }
    engine::lua::LuaState& state() const { return *state_; }

    // Runs code; a Lua error fails the test. Returns whether it ran cleanly.
    bool Run(std::string_view code);
    // Runs code; (true, "") or (false, the error message without traceback).
    std::pair<bool, std::string> Try(std::string_view code);
    // The traceback of the last failed Run/Try.
    const std::string& LastTraceback() const { return traceback_; }

    double Number(const char* global);
    long long Integer(const char* global);
    std::string String(const char* global);
    bool Bool(const char* global);
    // The Lua type name of a global ("nil", "number", ...).
    std::string Type(const char* global);
    // Runs a full garbage collection (twice, so finalizers and weak entries settle).
    void Collect();

  private:
    std::unique_ptr<engine::lua::LuaState> state_;
    std::string traceback_;
};

class LuaFixture : public ::testing::Test, public LuaHarness {
  protected:
    using LuaHarness::Run;  // not ::testing::Test::Run
    void SetUp() override { StartLua(); }
    void TearDown() override { StopLua(); }
};

}  // namespace qmtest
