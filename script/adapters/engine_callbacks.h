#pragma once
// Callback types of the stand-in engine's and toolkit's members (the checkDelegateEngine family)
// and of the tweening library's (the checkDelegateDll family). Each is a distinct type: a Lua
// function held as one of them is refused by the others (delegation.h).

#include "engine/lua/callback.h"

namespace QM::Lua::Engine {

template <class Tag, class Sig>
using Cb = engine::lua::Callback<Tag, Sig>;

// The engine's parameterless action: listeners of the parameterless interface event.
using Action = Cb<struct EngineActionTag, void()>;

}  // namespace QM::Lua::Engine
