#pragma once
// Callback types of the stand-in engine's and toolkit's members (the checkDelegateEngine family)
// and of the tweening library's (the checkDelegateDll family). Each is a distinct type: a Lua
// function held as one of them is refused by the others (delegation.h). A type two families
// take is one type (the tweening library's ease function and parameterless callback are also
// own-family rows; the engine video player's handler too), so both adapters of it are the same.
// The families list only the callback types the stand-in's members take.

#include "engine/lua/callback.h"
#include "script/adapters/custom_callbacks.h"

namespace QM::Lua::Engine {

template <class Tag, class Sig>
using Cb = engine::lua::Callback<Tag, Sig>;

// The engine's parameterless action: listeners of the parameterless interface event.
using Action = Cb<struct EngineActionTag, void()>;
// The engine video player's event handler.
using VideoPlayer_EventHandler = Custom::VideoPlayer_EventHandler;

}  // namespace QM::Lua::Engine

namespace QM::Lua::Dll {
// The ease function (tween settings) and the parameterless callback (completion, sequence
// callbacks, parameter sets).
using EaseFunction = Custom::Tween_EaseFunction;
using Callback = Custom::Tween_Callback;
}  // namespace QM::Lua::Dll

#define QM_ENGINE_CALLBACKS(X) X(Engine::Action) X(Engine::VideoPlayer_EventHandler)
#define QM_DLL_CALLBACKS(X) X(Dll::EaseFunction) X(Dll::Callback)
