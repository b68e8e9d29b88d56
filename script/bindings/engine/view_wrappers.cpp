// Wrappers of the engine's cameras, screen and layout rectangles: what scripts place interface
// elements and convert points with.

#include "engine/app/application.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/wrap.h"

namespace QM::Lua {

void Lua_engine_Screen::reg(lua_State* L) {
    using S = engine::Screen;
    // width, height and dpi have null setters, so a script changes the size through SetResolution.
    // sleepTimeout can be assigned directly and goes through SetSleepTimeout.
    Class<S>(L, "engine.Screen")
        .Method<&S::SetResolution>("SetResolution")
        .Property<&S::width, nullptr>("width")
        .Property<&S::height, nullptr>("height")
        .Property<&S::dpi, nullptr>("dpi")
        .Property<&S::sleepTimeout, &S::SetSleepTimeout>("sleepTimeout")
        .Finish();
}

void Lua_engine_Camera::reg(lua_State* L) {
    using C = engine::Camera;
    // The conversions come in two opposite pairs, world to screen and back, and world to viewport
    // and back; a point must go back through the partner of the method that made it. main is
    // read-only, while the projection settings can be written straight to the camera.
    Class<C>(L, "engine.Camera")
        .Base<engine::Component>()
        .Method<&C::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&C::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&C::WorldToViewportPoint>("WorldToViewportPoint")
        .Method<&C::ViewportToWorldPoint>("ViewportToWorldPoint")
        .Property<&C::main, nullptr>("main")
        .Property<&C::orthographic>("orthographic")
        .Property<&C::orthographicSize>("orthographicSize")
        .Property<&C::fieldOfView>("fieldOfView")
        .Property<&C::nearClipPlane>("nearClipPlane")
        .Property<&C::farClipPlane>("farClipPlane")
        .Finish();
}

void Lua_engine_RectTransform::reg(lua_State* L) {
    using R = engine::RectTransform;
    // The five layout properties are written through their setters, so the engine sees each
    // assignment and can update the layout. Writing a field directly would bypass that.
    Class<R>(L, "engine.RectTransform")
        .Base<engine::Component>()
        .Method<&R::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors")
        .Property<&R::anchorMin, &R::SetAnchorMin>("anchorMin")
        .Property<&R::anchorMax, &R::SetAnchorMax>("anchorMax")
        .Property<&R::pivot, &R::SetPivot>("pivot")
        .Property<&R::sizeDelta, &R::SetSizeDelta>("sizeDelta")
        .Property<&R::anchoredPosition, &R::SetAnchoredPosition>("anchoredPosition")
        .Finish();
}

}  // namespace QM::Lua
