/*
 * Tells the component registry which types a template may name and how JSON values reach their
 * properties. A property is bound in one of two ways: Field takes a pointer to a data member,
 * while Setter takes a function that converts the JSON value, hands it to the component and
 * returns whether it was accepted. Some setters carry a second function that copies the property
 * from an original to its clone. The graphic types share their colour and raycast properties
 * through one helper, and Text adds its own properties before it is passed there.
 */
#include "engine/ui/ui_components.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/template.h"
#include "engine/input/touch.h"
#include "engine/render/camera.h"
#include "engine/timeline/camera_rig.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/utf16.h"

namespace engine {

namespace {
// Adds the properties shared by Image, RawImage and Text to a registration already begun. The
// parameter is a plain rvalue reference, not a forwarding one, because T is deduced from inside
// ComponentRegistration<T>: a fresh result of RegisterComponent binds directly, a named
// registration needs std::move.
template <class T>
void GraphicFields(ComponentRegistration<T>&& r) {
    r.Setter(
         "color",
         [](T& g, const nlohmann::json& v) {
             g.SetColor(v.get<Color>());
             return true;
         },
         [](T& clone, const T& original) { clone.SetColor(original.color()); })
        .Setter(
            "raycastTarget",
            [](T& g, const nlohmann::json& v) {
                // get<bool> takes a JSON true or false; a number such as 1 makes nlohmann::json
                // throw a type error, so it doesn't show up as a false result.
                g.SetRaycastTarget(v.get<bool>());
                return true;
            },
            [](T& clone, const T& original) { clone.SetRaycastTarget(original.raycastTarget()); });
}
}  // namespace

// The strings are what templates refer to, type names and property names alike, so changing one
// breaks existing templates while the code still compiles. A type registered with no chained call,
// such as CanvasRenderer or Animator, can be named in a template but has no property bound here.
void RegisterUiComponents() {
    RegisterLayoutComponents();
    // These properties go through the setters instead of the members, so whatever a setter does on
    // a change also happens when a template value is applied.
    RegisterComponent<RectTransform>("UI.RectTransform")
        .Setter("anchorMin",
                [](RectTransform& r, const nlohmann::json& v) {
                    r.SetAnchorMin(v.get<Vector2>());
                    return true;
                })
        .Setter("anchorMax",
                [](RectTransform& r, const nlohmann::json& v) {
                    r.SetAnchorMax(v.get<Vector2>());
                    return true;
                })
        .Setter("pivot",
                [](RectTransform& r, const nlohmann::json& v) {
                    r.SetPivot(v.get<Vector2>());
                    return true;
                })
        .Setter("sizeDelta",
                [](RectTransform& r, const nlohmann::json& v) {
                    r.SetSizeDelta(v.get<Vector2>());
                    return true;
                })
        .Setter("anchoredPosition", [](RectTransform& r, const nlohmann::json& v) {
            r.SetAnchoredPosition(v.get<Vector2>());
            return true;
        });
    RegisterComponent<Canvas>("UI.Canvas")
        .Setter("renderMode",
                [](Canvas& c, const nlohmann::json& v) {
                    // The range is tested before the cast, since static_cast would turn an outside
                    // number into a RenderMode without complaint. 3 or -1 returns false and leaves
                    // renderMode as it was. get<int> truncates a fraction, so 2.9 is accepted as
                    // 2.
                    int m = v.get<int>();
                    if (m < 0 || m > 2) return false;
                    c.renderMode = static_cast<RenderMode>(m);
                    return true;
                })
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("scaleFactor", &Canvas::scaleFactor);
    RegisterComponent<CanvasRenderer>("UI.CanvasRenderer");
    RegisterComponent<CanvasGroup>("UI.CanvasGroup")
        .Setter("alpha",
                [](CanvasGroup& g, const nlohmann::json& v) {
                    g.SetAlpha(v.get<float>());
                    return true;
                })
        .Setter("interactable",
                [](CanvasGroup& g, const nlohmann::json& v) {
                    g.SetInteractable(v.get<bool>());
                    return true;
                })
        .Setter("blocksRaycasts",
                [](CanvasGroup& g, const nlohmann::json& v) {
                    g.SetBlocksRaycasts(v.get<bool>());
                    return true;
                })
        .Setter("ignoreParentGroups", [](CanvasGroup& g, const nlohmann::json& v) {
            g.SetIgnoreParentGroups(v.get<bool>());
            return true;
        });
    GraphicFields(RegisterComponent<Image>("UI.Image"));
    GraphicFields(RegisterComponent<RawImage>("UI.RawImage"));
    // The registration is kept in a variable because it is used twice: for Text's own two
    // properties here, then for the graphic ones.
    auto text = RegisterComponent<Text>("UI.Text");
    text.Setter(
            "text",
            [](Text& t, const nlohmann::json& v) {
                // JSON strings are UTF-8 while Text takes UTF-16, so the value is converted on the
                // way in. The clone function passes on the original's text without a second
                // conversion.
                t.SetText(Utf8ToUtf16(v.get<std::string>()));
                return true;
            },
            [](Text& clone, const Text& original) { clone.SetText(original.text()); })
        .Setter(
            "fontSize",
            [](Text& t, const nlohmann::json& v) {
                t.SetFontSize(v.get<int>());
                return true;
            },
            [](Text& clone, const Text& original) { clone.SetFontSize(original.fontSize()); });
    // A named variable is an lvalue, so std::move is what lets it bind to the helper's parameter;
    // text isn't used again after this.
    GraphicFields(std::move(text));
    RegisterComponent<Button>("UI.Button").Setter("interactable", [](Button& b, const nlohmann::json& v) {
        b.SetInteractable(v.get<bool>());
        return true;
    });
    RegisterComponent<Selectable>("UI.Selectable");
    // isOn is bound to the data member itself and names no Toggle method, unlike Button's
    // interactable, which goes through SetInteractable.
    RegisterComponent<Toggle>("UI.Toggle").Field("isOn", &Toggle::isOn_);
    RegisterComponent<EventSystem>("UI.EventSystem")
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
    RegisterComponent<LayoutElement>("UI.LayoutElement")
        .Field("ignoreLayout", &LayoutElement::ignoreLayout_)
        .Field("minWidth", &LayoutElement::minWidth_)
        .Field("minHeight", &LayoutElement::minHeight_)
        .Field("preferredWidth", &LayoutElement::preferredWidth_)
        .Field("preferredHeight", &LayoutElement::preferredHeight_)
        .Field("flexibleWidth", &LayoutElement::flexibleWidth_)
        .Field("flexibleHeight", &LayoutElement::flexibleHeight_);
    RegisterComponent<Animator>("Engine.Animator");
    RegisterComponent<ParticleSystem>("Engine.ParticleSystem");
    RegisterComponent<VirtualCamera>("Engine.VirtualCamera");
    RegisterComponent<AudioSource>("Engine.AudioSource");
    RegisterComponent<CameraBrain>("Engine.CameraBrain");
    RegisterComponent<Camera>("Engine.Camera")
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("fieldOfView", &Camera::fieldOfView);
    // The on-screen movement stick of a touch-input canvas: its rectangle, radius and camera.
    RegisterComponent<VirtualJoystick>("Engine.VirtualJoystick")
        .Field("radius", &VirtualJoystick::radius)
        .Field("area", static_cast<Ref<RectTransform> VirtualJoystick::*>(&VirtualJoystick::area))
        .Field("camera", static_cast<Ref<Camera> VirtualJoystick::*>(&VirtualJoystick::camera));
}

}  // namespace engine
