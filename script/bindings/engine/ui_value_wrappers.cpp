// Wrappers of the interface toolkit's value records that the own controls take and give: the
// selectable's navigation, colour block, sprite states and animation triggers, and the vertices
// the polygon graphic generates. Each is a value: a script reads a copy, changes it and sets it
// back whole.

#include "engine/assets/asset.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text_generator.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {

// Registered under the dotted name of the nested enum, the type of the mode field that
// engine.Navigation exposes below.
void Lua_engine_NavigationMode::reg(lua_State* L) {
    using M = engine::Navigation::Mode;
    Enum<M>(L, "engine.Navigation.Mode")
        .Value(M::None, "None")
        .Value(M::Horizontal, "Horizontal")
        .Value(M::Vertical, "Vertical")
        .Value(M::Automatic, "Automatic")
        .Value(M::Explicit, "Explicit");
}

void Lua_engine_Navigation::reg(lua_State* L) {
    using N = engine::Navigation;
    // The four selectOn fields sit beside mode as independent fields: setting one does not change
    // mode here, so a script that wants its own targets sets mode as well. defaultNavigation gives
    // a ready-made value to start from instead of the empty constructor.
    ValueClass<N>(L, "engine.Navigation")
        .Ctor<>()
        .Method<&N::defaultNavigation>("defaultNavigation")
        .Property<&N::mode>("mode")
        .Property<&N::selectOnUp>("selectOnUp")
        .Property<&N::selectOnDown>("selectOnDown")
        .Property<&N::selectOnLeft>("selectOnLeft")
        .Property<&N::selectOnRight>("selectOnRight")
        .Finish();
}

void Lua_engine_ColorBlock::reg(lua_State* L) {
    using C = engine::ColorBlock;
    // The one-argument Property form names the field itself, with no setter function between. The
    // toolkit therefore learns of a change only when the whole block is assigned.
    ValueClass<C>(L, "engine.ColorBlock")
        .Ctor<>()
        .Method<&C::defaultColorBlock>("defaultColorBlock")
        .Property<&C::normalColor>("normalColor")
        .Property<&C::highlightedColor>("highlightedColor")
        .Property<&C::pressedColor>("pressedColor")
        .Property<&C::disabledColor>("disabledColor")
        .Property<&C::colorMultiplier>("colorMultiplier")
        .Property<&C::fadeDuration>("fadeDuration")
        .Finish();
}

void Lua_engine_SpriteState::reg(lua_State* L) {
    using S = engine::SpriteState;
    // Has fields for highlighted, pressed and disabled but none for the normal state, unlike the
    // colour block and the triggers.
    ValueClass<S>(L, "engine.SpriteState")
        .Ctor<>()
        .Property<&S::highlightedSprite>("highlightedSprite")
        .Property<&S::pressedSprite>("pressedSprite")
        .Property<&S::disabledSprite>("disabledSprite")
        .Finish();
}

void Lua_engine_AnimationTriggers::reg(lua_State* L) {
    using A = engine::AnimationTriggers;
    // The four fields follow the same states as the colour block: normal, highlighted, pressed and
    // disabled.
    ValueClass<A>(L, "engine.AnimationTriggers")
        .Ctor<>()
        .Property<&A::normalTrigger>("normalTrigger")
        .Property<&A::highlightedTrigger>("highlightedTrigger")
        .Property<&A::pressedTrigger>("pressedTrigger")
        .Property<&A::disabledTrigger>("disabledTrigger")
        .Finish();
}

void Lua_engine_UIVertex::reg(lua_State* L) {
    using V = engine::UIVertex;
    // Only position, color and uv0 are offered to scripts. What the engine's empty constructor
    // puts in a vertex stays there for whatever the script does not set.
    ValueClass<V>(L, "engine.UIVertex")
        .Ctor<>()
        .Property<&V::position>("position")
        .Property<&V::color>("color")
        .Property<&V::uv0>("uv0")
        .Finish();
}

}  // namespace QM::Lua
