// Wrappers of the interface toolkit's base classes (the toolkit list) and the engine's
// parameterless event class, the parents of the own interface classes and events.

#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_behaviour.h"
#include "script/adapters/engine_callbacks.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using E0 = engine::UIEvent<>;
// Listeners of the parameterless event stand for their callback object, so removing the same
// Lua function finds what adding it made.
void AddAction(E0* e, std::shared_ptr<Engine::Action> cb) {
    if (!cb) return;
    const void* key = cb.get();
    e->AddListener([cb = std::move(cb)] { (*cb)(); }, key);
}
void RemoveAction(E0* e, std::shared_ptr<Engine::Action> cb) {
    if (cb) e->RemoveListenerByKey(cb.get());
}
void InvokeE0(E0* e) {
    e->Invoke();
}
}  // namespace

void Lua_engine_UIEvent::reg(lua_State* L) {
    using E = engine::UIEvent<>;
    Class<E>(L, "engine.UIEvent")
        .Ctor<>()
        .Extension<&AddAction>("AddListener")
        .Extension<&RemoveAction>("RemoveListener")
        .Method<&E::RemoveAllListeners>("RemoveAllListeners")
        .Method<&E::GetListenerCount>("GetListenerCount")
        .Extension<&InvokeE0>("Invoke")
        .Finish();
}

void Lua_engine_UIBehaviour::reg(lua_State* L) {
    using B = engine::UIBehaviour;
    Class<B>(L, "engine.UIBehaviour")
        .Base<engine::Component>()
        .Method<&B::IsActive>("IsActive")
        .Method<&B::IsDestroyed>("IsDestroyed")
        .Finish();
}

void Lua_engine_Selectable::reg(lua_State* L) {
    using S = engine::Selectable;
    Class<S>(L, "engine.Selectable")
        .Base<engine::UIBehaviour>()
        .Method<&S::IsInteractable>("IsInteractable")
        .Property<&S::interactable, &S::SetInteractable>("interactable")
        .Finish();
}

void Lua_engine_Graphic::reg(lua_State* L) {
    using G = engine::Graphic;
    Class<G>(L, "engine.Graphic")
        .Base<engine::UIBehaviour>()
        .Method<&G::SetAllDirty>("SetAllDirty")
        .Method<&G::SetVerticesDirty>("SetVerticesDirty")
        .Method<&G::CrossFadeAlpha>("CrossFadeAlpha")
        .Property<&G::color, &G::SetColor>("color")
        .Property<&G::raycastTarget, &G::SetRaycastTarget>("raycastTarget")
        .Finish();
}

void Lua_engine_Image::reg(lua_State* L) {
    Class<engine::Image>(L, "engine.Image").Base<engine::Graphic>().Finish();
}

void Lua_engine_Text::reg(lua_State* L) {
    using T = engine::Text;
    Class<T>(L, "engine.Text")
        .Base<engine::Graphic>()
        .Property<&T::text, &T::SetText>("text")
        .Property<&T::fontSize, &T::SetFontSize>("fontSize")
        .Finish();
}

}  // namespace QM::Lua
