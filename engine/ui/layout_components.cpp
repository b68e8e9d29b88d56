// Template registrations of the layout groups, the content size fitter, the clipping mask and
// the scrollbar ("UI.<Type>").

#include "engine/core/template.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/ui_components.h"

namespace engine {

namespace {
// Setters shared by both stacking groups; a setter answers false to refuse a value and leaves the
// group as it was. The registration is returned so that StackFields can chain its own field onto
// it.
template <class T>
ComponentRegistration<T>& GroupFields(ComponentRegistration<T>& r) {
    r.Setter("padding",
             [](T& g, const nlohmann::json& v) {
                 // [left, right, top, bottom]
                 if (!v.is_array() || v.size() != 4) return false;
                 g.SetPadding(RectOffset{v[0].get<int>(), v[1].get<int>(), v[2].get<int>(), v[3].get<int>()});
                 return true;
             })
        .Setter("childAlignment", [](T& g, const nlohmann::json& v) {
            // The nine anchors run row by row from the upper left, three to a row, and
            // GetAlignmentOnAxis relies on that: 5 is column 2 of row 1, the right edge at mid
            // height. The range test comes before the cast, so no other number reaches the group.
            const int a = v.get<int>();
            if (a < 0 || a > 8) return false;
            g.SetChildAlignment(static_cast<TextAnchor>(a));
            return true;
        });
    return r;
}
template <class T>
void StackFields(ComponentRegistration<T> r) {
    GroupFields(r).Setter("spacing", [](T& g, const nlohmann::json& v) {
        g.SetSpacing(v.get<float>());
        return true;
    });
}
// Reads 0, 1 or 2 as Unconstrained, MinSize or PreferredSize. On false, out is left unwritten, so
// the callers must return before they use their uninitialised m.
bool FitMode(const nlohmann::json& v, ContentSizeFitter::FitMode& out) {
    const int m = v.get<int>();
    if (m < 0 || m > 2) return false;
    out = static_cast<ContentSizeFitter::FitMode>(m);
    return true;
}
}  // namespace

void RegisterLayoutComponents() {
    StackFields(RegisterComponent<HorizontalLayoutGroup>("UI.HorizontalLayoutGroup"));
    StackFields(RegisterComponent<VerticalLayoutGroup>("UI.VerticalLayoutGroup"));
    RegisterComponent<ContentSizeFitter>("UI.ContentSizeFitter")
        .Setter("horizontalFit",
                [](ContentSizeFitter& f, const nlohmann::json& v) {
                    ContentSizeFitter::FitMode m;
                    if (!FitMode(v, m)) return false;
                    f.SetHorizontalFit(m);
                    return true;
                })
        .Setter("verticalFit", [](ContentSizeFitter& f, const nlohmann::json& v) {
            ContentSizeFitter::FitMode m;
            if (!FitMode(v, m)) return false;
            f.SetVerticalFit(m);
            return true;
        });
    // No setters: the mask has no fields of its own and works from its object's rectangle.
    RegisterComponent<RectMask2D>("UI.RectMask2D");
    RegisterComponent<Scrollbar>("UI.Scrollbar")
        .Setter("value",
                [](Scrollbar& s, const nlohmann::json& v) {
                    s.SetValueWithoutNotify(v.get<float>());
                    return true;
                })
        .Setter("size", [](Scrollbar& s, const nlohmann::json& v) {
            s.SetSize(v.get<float>());
            return true;
        });
}

}  // namespace engine
