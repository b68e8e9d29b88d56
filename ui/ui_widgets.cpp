/*
 * Tells the engine's component registry which widget types templates may create and which
 * properties they may set. Plain members are bound with Field, while values that must pass through
 * a widget's method use a Setter lambda that reads the JSON value and returns whether it was
 * accepted. Two function templates hold the properties shared by several widgets: ButtonFields
 * builds on SelectableFields, and RegisterUiWidgets calls them with the registration of each type
 * concerned. The remaining widgets are registered in one chain each, some of them by name alone.
 */
#include "ui/ui_widgets.h"

#include "engine/core/template.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/ui_components.h"
#include "engine/ui/utf16.h"
#include "actors/small_behaviours.h"
#include "ui/drawing_board.h"
#include "ui/head_object_sync_pos.h"
#include "ui/layer.h"
#include "ui/qm_selectable.h"
#include "ui/scalable_scroll_rect.h"
#include "ui/ext_button.h"
#include "ui/ext_input_field.h"
#include "ui/loop_scroll_rect.h"
#include "ui/progress_bar_9sprite.h"
#include "ui/radio_button.h"
#include "ui/rich_text.h"
#include "ui/ui_mask_gauss.h"
#include "ui/ui_material_producer.h"
#include "ui/ui_model_components.h"
#include "ui/ui_polygon.h"

namespace QM {

namespace {
// Adds the properties common to the buttons and QMSelectable. T must have the named members and
// setters, because the lambdas are built for the concrete widget type. The registration is taken
// by reference and handed back, so the caller's chain goes on with the same object.
template <class T>
engine::ComponentRegistration<T>& SelectableFields(engine::ComponentRegistration<T>& r) {
    r.template Field<float>("zoomScale", &T::zoomScale)
        .template Field<bool>("scaleWithParent", &T::scaleWithParent)
        .Setter("interactable",
                [](T& s, const nlohmann::json& v) {
                    // The JSON library's get<bool> throws unless the value is a real true or
                    // false; a number 1 is not converted.
                    s.SetInteractable(v.get<bool>());
                    return true;
                })
        .Setter("isCheck",
                [](T& s, const nlohmann::json& v) {
                    s.SetIsCheck(v.get<bool>());
                    return true;
                })
        .Setter("transition", [](T& s, const nlohmann::json& v) {
            int t = v.get<int>();
            // Checked before the cast so that only 0 to 3 reach SetTransition; 4 or -1 returns
            // false and leaves the transition as it was.
            if (t < 0 || t > 3) return false;
            s.SetTransition(static_cast<engine::Transition>(t));
            return true;
        });
    return r;
}
template <class T>
void ButtonFields(engine::ComponentRegistration<T> r) {
    SelectableFields(r)
        .template Field<bool>("enableLongTouch", &T::enableLongTouch)
        .template Field<float>("longClickIntervalTime", &T::longClickIntervalTime)
        .template Field<float>("longClickNeedTime", &T::longClickNeedTime)
        .Setter("hasLongTouchTrigger", [](T& b, const nlohmann::json& v) {
            // A template can only say whether a long-touch trigger is wanted. True hands over a
            // newly made event with no listener added here, false hands over null.
            b.Set_onLongTouchTrigger(v.get<bool>() ? std::make_shared<ExtButton::LongClickEvent>() : nullptr);
            return true;
        });
}
}  // namespace

void RegisterUiWidgets() {
    engine::RegisterUiComponents();
    RegisterLayoutWidgets();
    ButtonFields(engine::RegisterComponent<ExtButton>("QM.ExtButton"));
    ButtonFields(engine::RegisterComponent<ExtDragButton>("QM.ExtDragButton"));
    engine::RegisterComponent<RadioButton>("QM.RadioButton")
        .Field("ndSelect", &RadioButton::ndSelect)
        .Field("ndUnselect", &RadioButton::ndUnselect)
        .Field("bEnableUncheck", &RadioButton::bEnableUncheck);
    engine::RegisterComponent<ProgressBar9Sprite>("QM.ProgressBar9Sprite")
        .Field("progressBar", &ProgressBar9Sprite::progressBar)
        .Field("progressBg", &ProgressBar9Sprite::progressBg)
        .Field("progressBarSize", &ProgressBar9Sprite::progressBarSize)
        .Field("dragBar", &ProgressBar9Sprite::dragBar)
        .Field("percent", &ProgressBar9Sprite::percent)
        .Field("fullSize", &ProgressBar9Sprite::fullSize)
        .Field("minSize", &ProgressBar9Sprite::minSize)
        .Setter("progressDirection", [](ProgressBar9Sprite& p, const nlohmann::json& v) {
            p.SetProgressDirection(static_cast<ProgressBar9Sprite::ProgressDirection>(v.get<int>()));
            return true;
        });
    engine::RegisterComponent<ExtInputField>("QM.ExtInputField");
    engine::RegisterComponent<LoopVerticalScrollRect>("QM.LoopVerticalScrollRect");
    engine::RegisterComponent<LoopHorizontalScrollRect>("QM.LoopHorizontalScrollRect");
    engine::RegisterComponent<ExtText>("QM.ExtText")
        .Setter("textId",
                [](ExtText& t, const nlohmann::json& v) {
                    t.SetTextId(v.get<std::string>());
                    return true;
                })
        .Setter("text",
                [](ExtText& t, const nlohmann::json& v) {
                    // JSON text is UTF-8 while SetText is given UTF-16, so the string is converted
                    // first.
                    t.SetText(engine::Utf8ToUtf16(v.get<std::string>()));
                    return true;
                })
        .Setter("fontSize",
                [](ExtText& t, const nlohmann::json& v) {
                    t.SetFontSize(v.get<int>());
                    return true;
                })
        .Field("enbaleSpaceBreaking", &ExtText::enbaleSpaceBreaking);
    engine::RegisterComponent<RichText>("QM.RichText")
        .Setter("textId",
                [](RichText& t, const nlohmann::json& v) {
                    t.SetTextId(v.get<std::string>());
                    return true;
                })
        .Setter("text",
                [](RichText& t, const nlohmann::json& v) {
                    t.SetText(engine::Utf8ToUtf16(v.get<std::string>()));
                    return true;
                })
        .Setter("fontSize",
                [](RichText& t, const nlohmann::json& v) {
                    t.SetFontSize(v.get<int>());
                    return true;
                })
        .Field<bool>("enbaleSpaceBreaking", &RichText::enbaleSpaceBreaking)
        .Field("emoteScale", &RichText::emoteScale)
        .Field("emoteMinSize", &RichText::emoteMinSize)
        .Field("emoteResPath", &RichText::emoteResPath)
        .Field("emoteAnimatorPath", &RichText::emoteAnimatorPath);
    engine::RegisterComponent<UIPolygon>("QM.UIPolygon")
        .Setter("drawType", [](UIPolygon& p, const nlohmann::json& v) {
            int t = v.get<int>();
            // The range covers the four TriangleType values. The switch in OnPopulateMesh has no
            // default case, so another number would clear the mesh and draw nothing; here it is
            // refused and the mode stays.
            if (t < 0 || t > 3) return false;
            p.SetDrawType(static_cast<UIPolygon::TriangleType>(t));
            return true;
        });
    engine::RegisterComponent<DrawingBoard>("QM.DrawingBoard");
    engine::RegisterComponent<UIPlayerController>("QM.UIPlayerController");
    engine::RegisterComponent<UIPlayAudio>("QM.UIPlayAudio").Field("AudioName", &UIPlayAudio::AudioName);
    engine::RegisterComponent<UICamera>("QM.UICamera").Field("mCamera", &UICamera::mCamera);
    // Registered without the QM prefix, as the class is declared outside the namespace; templates
    // must use this bare name.
    engine::RegisterComponent<UIPos>("UIPos");
    // No property is registered here, so a producer made from a template starts with isNpc true
    // until code calls SetIsNpc.
    engine::RegisterComponent<UIMaterialProducer>("QM.UIMaterialProducer");
    engine::RegisterComponent<RapidBlurEffect>("QM.RapidBlurEffect");
    engine::RegisterComponent<UIMaskGauss>("QM.UIMaskGauss")
        .Field("rtSize", &UIMaskGauss::rtSize)
        .Field("CameraName", &UIMaskGauss::CameraName);
    engine::RegisterComponent<UISceneCanvas>("QM.UISceneCanvas");
    // Kept in a variable because SelectableFields takes a non-const reference, which a temporary
    // cannot bind to.
    auto selectable = engine::RegisterComponent<QMSelectable>("QM.QMSelectable");
    SelectableFields(selectable);
    engine::RegisterComponent<ScalableScrollRect>("QM.ScalableScrollRect");
    engine::RegisterComponent<Layer>("QM.Layer").Field<bool>("swallowEvent", &Layer::swallowEvent);
    engine::RegisterComponent<RawSizeImage>("QM.RawSizeImage");
    auto plate = engine::RegisterComponent<HeadObjectSyncPos>("QM.HeadObjectSyncPos");
    HeadObjectFields(plate);
}

}  // namespace QM
