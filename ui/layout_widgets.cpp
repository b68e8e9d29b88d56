// Template registrations of the grid layout, the capped content fitter and the screen-fitting
// components ("QM.<Type>").

#include "engine/core/template.h"
#include "ui/grid_layout_group.h"
#include "ui/screen_fit.h"
#include "ui/ui_widgets.h"

namespace QM {

namespace {
// Reads a number as an enum value if it lies within lo and hi, both included. Otherwise it returns
// false and leaves out untouched, so callers must not use their variable after a failure. The
// range check stands in for the enum's own list: adding an enumerator means raising the bound at
// the call. A JSON string makes get throw instead of returning false.
template <class E>
bool EnumIn(const nlohmann::json& v, int lo, int hi, E& out) {
    const int x = v.get<int>();
    if (x < lo || x > hi) return false;
    out = static_cast<E>(x);
    return true;
}
}  // namespace

// Ties template keys to component setters. Grid values go through the same setters scripts use, so
// they get the same change checks and dirty marking.
void RegisterLayoutWidgets() {
    engine::RegisterComponent<GridLayoutGroup>("QM.GridLayoutGroup")
        .Setter("startCorner",
                [](GridLayoutGroup& g, const nlohmann::json& v) {
                    GridLayoutGroup::Corner c;
                    // Returning before the setter leaves the grid's previous corner in place when
                    // the number is out of range.
                    if (!EnumIn(v, 0, 3, c)) return false;
                    g.SetStartCorner(c);
                    return true;
                })
        .Setter("startAxis",
                [](GridLayoutGroup& g, const nlohmann::json& v) {
                    GridLayoutGroup::Axis a;
                    if (!EnumIn(v, 0, 1, a)) return false;
                    g.SetStartAxis(a);
                    return true;
                })
        .Setter("cellSize",
                [](GridLayoutGroup& g, const nlohmann::json& v) {
                    // A component of 0 or less is let through on purpose: it selects measured
                    // columns or rows on that axis.
                    g.SetCellSize(v.get<engine::Vector2>());
                    return true;
                })
        .Setter("spacing",
                [](GridLayoutGroup& g, const nlohmann::json& v) {
                    g.SetSpacing(v.get<engine::Vector2>());
                    return true;
                })
        .Setter("constraint",
                [](GridLayoutGroup& g, const nlohmann::json& v) {
                    GridLayoutGroup::Constraint c;
                    // This range starts at 1, unlike the other enums here, because Constraint has
                    // no value 0. A 0 in a template is refused.
                    if (!EnumIn(v, 1, 2, c)) return false;
                    g.SetConstraint(c);
                    return true;
                })
        .Setter("constraintCount",
                [](GridLayoutGroup& g, const nlohmann::json& v) {
                    // No range test is needed here, as the setter raises anything below 1 to 1.
                    g.SetConstraintCount(v.get<int>());
                    return true;
                })
        .Setter("padding",
                [](GridLayoutGroup& g, const nlohmann::json& v) {
                    // Exactly four entries are required, which also keeps the indexing below
                    // inside the array. They fill RectOffset in its own member order, so the
                    // template's order must match that struct.
                    if (!v.is_array() || v.size() != 4) return false;
                    g.SetPadding(engine::RectOffset{v[0].get<int>(), v[1].get<int>(), v[2].get<int>(), v[3].get<int>()});
                    return true;
                })
        .Setter("childAlignment", [](GridLayoutGroup& g, const nlohmann::json& v) {
            engine::TextAnchor a;
            // Nine alignments, 0 to 8, are accepted. The value feeds the grid's start offsets, so
            // it matters when the block is smaller than its rectangle.
            if (!EnumIn(v, 0, 8, a)) return false;
            g.SetChildAlignment(a);
            return true;
        });
    // maxWidth is not kept in templates: scripts set it.
    engine::RegisterComponent<ContentSizeFitterExt>("QM.ContentSizeFitterExt");
    engine::RegisterComponent<CanvasScaler>("QM.CanvasScaler")
        .Setter("uiScaleMode",
                [](CanvasScaler& s, const nlohmann::json& v) {
                    CanvasScaler::ScaleMode m;
                    // The three enum settings of the scaler follow the same pattern as the grid's:
                    // a number outside the range returns false before the setter runs.
                    if (!EnumIn(v, 0, 2, m)) return false;
                    s.SetUiScaleMode(m);
                    return true;
                })
        .Setter("referenceResolution",
                [](CanvasScaler& s, const nlohmann::json& v) {
                    s.SetReferenceResolution(v.get<engine::Vector2>());
                    return true;
                })
        .Setter("screenMatchMode",
                [](CanvasScaler& s, const nlohmann::json& v) {
                    CanvasScaler::ScreenMatchMode m;
                    if (!EnumIn(v, 0, 2, m)) return false;
                    s.SetScreenMatchMode(m);
                    return true;
                })
        .Setter("physicalUnit",
                [](CanvasScaler& s, const nlohmann::json& v) {
                    CanvasScaler::Unit u;
                    // Five units are accepted, 0 to 4.
                    if (!EnumIn(v, 0, 4, u)) return false;
                    s.SetPhysicalUnit(u);
                    return true;
                })
        .Setter("scaleFactor",
                [](CanvasScaler& s, const nlohmann::json& v) {
                    s.SetScaleFactor(v.get<float>());
                    return true;
                })
        .Setter("referencePixelsPerUnit", [](CanvasScaler& s, const nlohmann::json& v) {
            s.SetReferencePixelsPerUnit(v.get<float>());
            return true;
        });
    engine::RegisterComponent<ScreenAutoFitByType>("QM.ScreenAutoFitByType")
        .Setter("fitType", [](ScreenAutoFitByType& f, const nlohmann::json& v) {
            f.fitType = static_cast<ScreenAutoFitType>(v.get<int>());
            return true;
        });
    // This type and the next are registered by name alone, with no values to read from a template.
    engine::RegisterComponent<ScreenAutoFitBorder>("QM.ScreenAutoFitBorder");
    engine::RegisterComponent<ScreenAutoFitBase>("QM.ScreenAutoFitBase");
    // Uses Field with member pointers instead of setter functions, so these two values are bound
    // to the members directly and no code of UIRoot runs on assignment.
    engine::RegisterComponent<UIRoot>("QM.UIRoot")
        .Field("rootDialogue", &UIRoot::rootDialogue)
        .Field("rootOthers", &UIRoot::rootOthers);
}

}  // namespace QM
