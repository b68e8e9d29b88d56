// Wrappers of the engine's in-memory texture and rectangle. A texture is a shared host object
// (the scripts keep a capture or a picked picture as long as they hold it); a rectangle is a
// value the scripts make and pass whole.

#include "engine/math/rect.h"
#include "engine/render/texture_2d.h"
#include "script/bindings/engine/texture_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {
namespace {
int Width(const engine::Texture2D* t) { return t->width(); }
int Height(const engine::Texture2D* t) { return t->height(); }
}  // namespace

void Lua_engine_Texture2D::reg(lua_State* L) {
    using T = engine::Texture2D;
    // The texture base is declared so a texture handed over as a plain texture (a picked picture,
    // a video frame) still reaches the scripts as what it is.
    Class<T>(L, "engine.Texture2D")
        .Base<engine::Texture>()
        .Ctor<int, int>()
        .Method<&T::GetPixel>("GetPixel")
        .Method<&T::SetPixel>("SetPixel")
        .Method<OVL(void(), T::Apply)>("Apply")
        .FreeProperty<&Width, nullptr>("width")
        .FreeProperty<&Height, nullptr>("height")
        .Finish();
}

void Lua_engine_Rect::reg(lua_State* L) {
    using R = engine::Rect;
    ValueClass<R>(L, "engine.Rect")
        .Ctors<Ctor<>, Ctor<float, float, float, float>>()
        .Method<&R::Contains>("Contains")
        .Property<&R::x>("x")
        .Property<&R::y>("y")
        .Property<&R::width>("width")
        .Property<&R::height>("height")
        .Property<&R::xMin, nullptr>("xMin")
        .Property<&R::yMin, nullptr>("yMin")
        .Property<&R::xMax, nullptr>("xMax")
        .Property<&R::yMax, nullptr>("yMax")
        .Property<&R::center, nullptr>("center")
        .Finish();
}

}  // namespace QM::Lua
