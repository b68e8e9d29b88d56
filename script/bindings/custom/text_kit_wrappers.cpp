// Wrappers of the text kit's package entries: the label base with the tweening library's colour
// shortcuts bound on it, the scene label, the interface label and the colour-gradient asset.

#include "engine/tween/tween.h"
#include "engine/ui/text_kit.h"
#include "script/bindings/custom/custom_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
using engine::TextBase;
using engine::TextColorGradient;

float FontSize(const TextBase* t) {
    return t->fontSize();
}
void SetFontSize(TextBase* t, float size) {
    if (!t->SetFontSize(size))
        throw engine::lua::HostError("fontSize must be at least 1", "ArgumentOutOfRangeException");
}
std::shared_ptr<engine::Tweener> TweenColor(TextBase* t, engine::Color to, float duration) {
    return engine::DOColor(t, to, duration);
}
std::shared_ptr<engine::Tweener> TweenFade(TextBase* t, float alpha, float duration) {
    return engine::DOFade(t, alpha, duration);
}
}  // namespace

void Lua_TextKit_TextBase::reg(lua_State* L) {
    using T = TextBase;
    Class<T>(L, "TextKit.TextBase")
        .Base<engine::Graphic>()
        .NotCreatable("is an abstract base (add SceneText or InterfaceText)")
        .Method<&T::ForceMeshUpdate>("ForceMeshUpdate")
        .Extension<&TweenColor>("DOColor")
        .Extension<&TweenFade>("DOFade")
        .Property<&T::text, &T::SetText>("text")
        .FreeProperty<&FontSize, &SetFontSize>("fontSize")
        .Property<&T::alignment, &T::SetAlignment>("alignment")
        .Property<&T::alpha, &T::SetAlpha>("alpha")
        .Property<&T::enableVertexGradient, &T::SetEnableVertexGradient>("enableVertexGradient")
        .Property<&T::colorGradientPreset, &T::SetColorGradientPreset>("colorGradientPreset")
        .Property<&T::characterCount, nullptr>("characterCount")
        .Property<&T::lineCount, nullptr>("lineCount")
        .Property<&T::preferredWidth, nullptr>("preferredWidth")
        .Property<&T::preferredHeight, nullptr>("preferredHeight")
        .Finish();
}

void Lua_SceneText::reg(lua_State* L) {
    using S = engine::SceneText;
    engine::RegisterTextKitComponents();  // scripts add labels by type
    Class<S>(L, "SceneText")
        .Base<TextBase>()
        .Property<&S::areaSize, &S::SetAreaSize>("areaSize")
        .Finish();
}

void Lua_InterfaceText::reg(lua_State* L) {
    Class<engine::InterfaceText>(L, "InterfaceText").Base<TextBase>().Finish();
}

void Lua_TextColorGradient::reg(lua_State* L) {
    using G = TextColorGradient;
    using C = engine::Color;
    // An asset of the package: its scriptable-asset base is not in the stand-in, so it links to
    // no parent.
    Class<G>(L, "TextColorGradient")
        .Ctors<Ctor<>, Ctor<C>, Ctor<C, C, C, C>>()
        .Property<&G::topLeft>("topLeft")
        .Property<&G::topRight>("topRight")
        .Property<&G::bottomLeft>("bottomLeft")
        .Property<&G::bottomRight>("bottomRight")
        .Finish();
}

}  // namespace QM::Lua
