/*
 * Raises the closed-state failure and logs the off-main-thread refusal for InvokeLua.
 */
#include "engine/lua/callback.h"

namespace engine::lua::detail {

void ThrowClosed() {
    throw HostError("the Lua state is closed");
}

void LogBackgroundCall() {
    engine::Log::Error("Can't call lua function in bg thread");
}

}  // namespace engine::lua::detail
