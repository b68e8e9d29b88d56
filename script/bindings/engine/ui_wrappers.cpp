// Wrappers of the interface toolkit's base classes (the toolkit list) and the engine's
// parameterless event class, the parents of the own interface classes and events.

#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/key_event.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/scrollbar.h"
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
    // A null callback adds no listener, so the lambda below can call through its pointer without a
    // check.
    if (!cb) return;
    // The address must be read before the move in the next statement: after it cb is empty and
    // get() would return null, leaving the listener under a key that RemoveAction never looks up.
    const void* key = cb.get();
    // The lambda owns a share of the callback. That keeps it callable, and it also keeps the key
    // unique: the address cannot be reused by another callback while this listener exists.
    e->AddListener([cb = std::move(cb)] { (*cb)(); }, key);
}
// Finds the listener by the address of the callback object, so it depends on the same Lua function
// arriving as the same Engine::Action both times. Null is ignored, matching AddAction, which never
// stores one.
void RemoveAction(E0* e, std::shared_ptr<Engine::Action> cb) {
    if (cb) e->RemoveListenerByKey(cb.get());
}
void InvokeE0(E0* e) {
    e->Invoke();
}
}  // namespace

void Lua_engine_UIEvent::reg(lua_State* L) {
    using E = engine::UIEvent<>;
    // AddListener, RemoveListener and Invoke are free functions that take the event as their first
    // parameter, hence Extension; the other two are members. Button's click event names this class
    // as its base and gets its listener methods from here.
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
    // The common parent of the selectable, graphic, scrollbar and canvas wrappers. The text given
    // to NotCreatable is written as the rest of a sentence that starts with the class name.
    Class<B>(L, "engine.UIBehaviour")
        .Base<engine::Component>()
        .NotCreatable("is the abstract base of the interface components (add one of its derived classes)")
        .Method<&B::IsActive>("IsActive")
        .Method<&B::IsDestroyed>("IsDestroyed")
        .Finish();
}

void Lua_engine_Selectable::reg(lua_State* L) {
    using S = engine::Selectable;
    // Writing interactable goes through SetInteractable and not to the field, so the control can
    // react to the change.
    Class<S>(L, "engine.Selectable")
        .Base<engine::UIBehaviour>()
        .Method<&S::IsInteractable>("IsInteractable")
        .Property<&S::interactable, &S::SetInteractable>("interactable")
        .Finish();
}

void Lua_engine_Graphic::reg(lua_State* L) {
    using G = engine::Graphic;
    // Writes to color and raycastTarget run the engine's setters. SetAllDirty and SetVerticesDirty
    // are for scripts that change something the graphic cannot notice by itself.
    Class<G>(L, "engine.Graphic")
        .Base<engine::UIBehaviour>()
        .NotCreatable("is the abstract base of the interface graphics (add engine.Image, engine.Text or another)")
        .Method<&G::SetAllDirty>("SetAllDirty")
        .Method<&G::SetVerticesDirty>("SetVerticesDirty")
        .Method<&G::CrossFadeAlpha>("CrossFadeAlpha")
        .Property<&G::color, &G::SetColor>("color")
        .Property<&G::raycastTarget, &G::SetRaycastTarget>("raycastTarget")
        .Finish();
}

void Lua_engine_Image::reg(lua_State* L) {
    // Adds no members of its own: what a script can do with an image through this wrapper comes
    // from Graphic and its bases.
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

namespace QM::Lua {

void Lua_engine_BaseEventData::reg(lua_State* L) {
    using D = engine::BaseEventData;
    // There is no constructor and both properties are read-only, so scripts work on event data the
    // toolkit hands them and affect it through Use and Reset.
    Class<D>(L, "engine.BaseEventData")
        .Method<&D::Use>("Use")
        .Method<&D::Reset>("Reset")
        .Property<&D::used, nullptr>("used")
        .Property<&D::selectedObject, nullptr>("selectedObject")
        .Finish();
}

void Lua_engine_PointerEventData::reg(lua_State* L) {
    using D = engine::PointerEventData;
    // Unlike the two inherited properties, the fields bound here can be written, so a script can
    // adjust pointer data before passing it on.
    Class<D>(L, "engine.PointerEventData")
        .Base<engine::BaseEventData>()
        .Property<&D::pointerId>("pointerId")
        .Property<&D::position>("position")
        .Property<&D::delta>("delta")
        .Property<&D::pressPosition>("pressPosition")
        .Property<&D::scrollDelta>("scrollDelta")
        .Property<&D::pointerEnter>("pointerEnter")
        .Property<&D::pointerPress>("pointerPress")
        .Property<&D::pointerDrag>("pointerDrag")
        .Property<&D::eligibleForClick>("eligibleForClick")
        .Property<&D::dragging>("dragging")
        .Property<&D::clickCount>("clickCount")
        .Property<&D::clickTime>("clickTime")
        .Finish();
}

namespace {
// The getter form used for FreeProperty takes a const object, while onValueChanged() can only be
// called on a non-const one, hence the cast. It is valid as long as the scrollbar itself was not
// created const. The result is the address of the scrollbar's event and not a copy, so listeners a
// script adds are the ones the scrollbar calls.
engine::Scrollbar::ScrollEvent* ScrollbarChanged(const engine::Scrollbar* s) {
    return &const_cast<engine::Scrollbar*>(s)->onValueChanged();
}
}  // namespace

void Lua_engine_Button::reg(lua_State* L) {
    using B = engine::Button;
    // onClick has a setter, so a script can replace the whole event object as well as add
    // listeners to the present one.
    Class<B>(L, "engine.Button").Base<engine::Selectable>().Property<&B::onClick, &B::SetOnClick>("onClick").Finish();
}

// The click event derives from the engine's parameterless event class, in the engine list.
void Lua_engine_Button_ButtonClickedEvent::reg(lua_State* L) {
    // Declares only its base and an empty constructor. A script can make one, fill it through the
    // inherited AddListener and assign it to a button's onClick.
    Class<engine::Button::ButtonClickedEvent>(L, "engine.Button.ButtonClickedEvent")
        .Base<engine::UIEvent<>>()
        .Ctor<>()
        .Finish();
}

void Lua_engine_Scrollbar::reg(lua_State* L) {
    using S = engine::Scrollbar;
    // The base is UIBehaviour and not Selectable, so interactable is not available here. Setting
    // value goes through SetValue, with SetValueWithoutNotify as the separate call for a change
    // that should not raise the event. onValueChanged is read-only: scripts add listeners to it
    // but cannot swap it as they can a button's onClick.
    Class<S>(L, "engine.Scrollbar")
        .Base<engine::UIBehaviour>()
        .Method<&S::SetValueWithoutNotify>("SetValueWithoutNotify")
        .Property<&S::value, &S::SetValue>("value")
        .Property<&S::size, &S::SetSize>("size")
        .Property<&S::direction>("direction")
        .FreeProperty<&ScrollbarChanged, nullptr>("onValueChanged")
        .Finish();
}

void Lua_engine_Scrollbar_Direction::reg(lua_State* L) {
    using D = engine::Scrollbar::Direction;
    Enum<D>(L, "engine.Scrollbar.Direction")
        .Value(D::LeftToRight, "LeftToRight")
        .Value(D::RightToLeft, "RightToLeft")
        .Value(D::BottomToTop, "BottomToTop")
        .Value(D::TopToBottom, "TopToBottom");
}

// A typed event of the toolkit: its adapter first, then itself linked to it.
void Lua_engine_Scrollbar_ScrollEvent::reg(lua_State* L) {
    // TypedEvent<float> gives listeners one float argument. This is the type ScrollbarChanged
    // returns, so the wrapper is what scripts use when they subscribe to onValueChanged.
    Class<engine::Scrollbar::ScrollEvent>(L, "engine.Scrollbar.ScrollEvent").TypedEvent<float>().Ctor<>().Finish();
}

namespace {
engine::Camera* CanvasWorldCamera(const engine::Canvas* c) {
    return c->worldCamera();
}
// The write half of the worldCamera property; CanvasWorldCamera is the read half.
void SetCanvasWorldCamera(engine::Canvas* c, engine::Camera* cam) {
    c->SetWorldCamera(cam);
}
bool CanvasIsRoot(const engine::Canvas* c) {
    return c->isRootCanvas();
}
engine::Canvas* CanvasRoot(const engine::Canvas* c) {
    return c->rootCanvas();
}
// This and the next three turn the event's modifier queries into read-only properties, so scripts
// write e.shift without call brackets.
bool EventShift(const engine::Event* e) {
    return e->shift();
}
bool EventControl(const engine::Event* e) {
    return e->control();
}
bool EventAlt(const engine::Event* e) {
    return e->alt();
}
bool EventCommand(const engine::Event* e) {
    return e->command();
}
// The three-argument constructor for scripts. It leaves type and commandName as the engine's empty
// constructor sets them, so a command event is built the other way: make an empty event, then set
// type and commandName.
engine::Event KeyEvent(engine::KeyCode key, char16_t character, std::uint32_t modifiers) {
    engine::Event e;
    e.keyCode = key;
    e.character = character;
    e.modifiers = modifiers;
    return e;
}
// The short form of InjectKeyDown, which leaves the character and the modifiers to the engine.
void InjectKey(engine::KeyCode key) {
    engine::Event::InjectKeyDown(key);
}
void InjectKeyWith(engine::KeyCode key, char16_t character, std::uint32_t modifiers) {
    engine::Event::InjectKeyDown(key, character, modifiers);
}
// A char16_t holds one UTF-16 unit. A character above U+FFFF does not fit in one call: U+1F600,
// for example, is the pair 0xD83D, 0xDE00.
void InjectCharacter(char16_t character) {
    engine::Event::InjectCharacter(character);
}
}  // namespace

void Lua_engine_RenderMode::reg(lua_State* L) {
    using M = engine::RenderMode;
    Enum<M>(L, "engine.RenderMode")
        .Value(M::ScreenSpaceOverlay, "ScreenSpaceOverlay")
        .Value(M::ScreenSpaceCamera, "ScreenSpaceCamera")
        .Value(M::WorldSpace, "WorldSpace");
}

// The canvas the canvas scalers drive: scripts read what a fit did (scale factor, reference
// pixels per unit) and how the canvas reaches the screen.
void Lua_engine_Canvas::reg(lua_State* L) {
    using C = engine::Canvas;
    // worldCamera is the one property written through a setter function. isRootCanvas and
    // rootCanvas are read-only because they are answers the engine works out, not settings.
    Class<C>(L, "engine.Canvas")
        .Base<engine::UIBehaviour>()
        .Property<&C::renderMode>("renderMode")
        .Property<&C::scaleFactor>("scaleFactor")
        .Property<&C::referencePixelsPerUnit>("referencePixelsPerUnit")
        .Property<&C::sortingOrder>("sortingOrder")
        .FreeProperty<&CanvasWorldCamera, &SetCanvasWorldCamera>("worldCamera")
        .FreeProperty<&CanvasIsRoot, nullptr>("isRootCanvas")
        .FreeProperty<&CanvasRoot, nullptr>("rootCanvas")
        .Finish();
}

void Lua_engine_EventType::reg(lua_State* L) {
    using T = engine::EventType;
    Enum<T>(L, "engine.EventType")
        .Value(T::KeyDown, "KeyDown")
        .Value(T::KeyUp, "KeyUp")
        .Value(T::ValidateCommand, "ValidateCommand")
        .Value(T::ExecuteCommand, "ExecuteCommand");
}

// The immediate-mode keyboard event: scripts build one (a key press with its character and
// modifier bits, or a command by name) for a text field's ProcessEvent, or take the frame's next.
void Lua_engine_Event::reg(lua_State* L) {
    using E = engine::Event;
    // InjectKeyDown exists with one argument or with three; there is no form with a key and a
    // character alone. The empty constructor and KeyEvent follow the same pattern with none and
    // three. The inject calls take no event object: they hand their input to the engine.
    ValueClass<E>(L, "engine.Event")
        .Ctors<Ctor<>, Fn<&KeyEvent>>()
        .Method<&E::PopEvent>("PopEvent")
        .Overloads<Fn<&InjectKey>, Fn<&InjectKeyWith>>("InjectKeyDown")
        .Method<&InjectCharacter>("InjectCharacter")
        .Method<&E::InjectCommand>("InjectCommand")
        .Property<&E::type>("type")
        .Property<&E::keyCode>("keyCode")
        .Property<&E::character>("character")
        .Property<&E::modifiers>("modifiers")
        .Property<&E::commandName>("commandName")
        .FreeProperty<&EventShift, nullptr>("shift")
        .FreeProperty<&EventControl, nullptr>("control")
        .FreeProperty<&EventAlt, nullptr>("alt")
        .FreeProperty<&EventCommand, nullptr>("command")
        .Finish();
}

}  // namespace QM::Lua
