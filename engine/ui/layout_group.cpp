/*
 * Stacks the children of a rectangle in a row or column, and fits a rectangle to its content. The
 * horizontal input pass gathers the children and totals their widths, and the horizontal placement
 * pass turns the total into positions. The vertical passes do the same for heights with the same
 * child list, so the order of the passes matters. The fitter acts only in placement, reading sizes
 * through LayoutUtility. Property changes, enabling, disabling and outside resizes only queue a
 * rebuild.
 */
#include "engine/ui/layout_group.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {
bool IgnoresLayout(GameObject* go) {
    for (const auto& c : go->components()) {
        auto* i = dynamic_cast<ILayoutIgnorer*>(c.get());
        if (i && c->alive() && c->isActiveAndEnabled() && i->ignoreLayout()) return true;
    }
    return false;
}
}  // namespace

// ---- LayoutGroup ---------------------------------------------------------------------------------

RectTransform* LayoutGroup::rectTransform() const {
    return GetRect(gameObject());
}

void LayoutGroup::SetPadding(RectOffset p) {
    if (p.left == m_Padding.left && p.right == m_Padding.right && p.top == m_Padding.top &&
        p.bottom == m_Padding.bottom)
        return;
    m_Padding = p;
    SetDirty();
}

void LayoutGroup::SetChildAlignment(TextAnchor a) {
    if (a == m_ChildAlignment) return;
    m_ChildAlignment = a;
    SetDirty();
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // The list is rebuilt here and nowhere else, so a child added or deactivated later in the
    // rebuild is noticed only at the next one. The tracker is emptied here because both placement
    // passes add to it afterwards.
    m_RectChildren.clear();
    Transform* t = transform();
    for (int i = 0; i < t->childCount(); ++i) {
        GameObject* go = t->GetChild(i)->gameObject();
        RectTransform* r = GetRect(go);
        if (!r || !go->activeInHierarchy() || IgnoresLayout(go)) continue;
        m_RectChildren.push_back(r);
    }
    m_Tracker.Clear();
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    // Column and row of the 3 by 3 anchor grid, halved: 5 gives 2 * 0.5 = 1 on axis 0 and 1 * 0.5
    // = 0.5 on axis 1. The division by 3 must stay an integer one.
    const int a = static_cast<int>(m_ChildAlignment);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding +
                           static_cast<float>(axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
    const float available = rectTransform()->rect().size()[axis];
    // Width 200, padding 10 on both sides and content of 120 leave 60; centred, the content starts
    // at 10 + 30 = 40. Content that does not fit makes the surplus negative: at width 100 it is
    // -40, and the centred start of -10 spills equally over both padded edges.
    const float surplus = available - required;
    return static_cast<float>(axis == 0 ? m_Padding.left : m_Padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    m_TotalMinSize[axis] = totalMin;
    m_TotalPreferredSize[axis] = totalPreferred;
    m_TotalFlexibleSize[axis] = totalFlexible;
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos) {
    if (!rect) return;
    SetChildAlongAxis(rect, axis, pos, rect->sizeDelta()[axis]);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size) {
    if (!rect) return;
    m_Tracker.Add(this, rect);
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos,
                                        size);
}

void LayoutGroup::SetDirty() {
    if (!IsActive()) return;
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::OnEnable() {
    SetDirty();
}

void LayoutGroup::OnDisable() {
    m_Tracker.Clear();
    // Queued directly, since SetDirty would drop the request if IsActive is already false here.
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::OnRectTransformDimensionsChange() {
    // A resize made by a layout pass itself needs no further pass.
    if (!CanvasUpdateRegistry::IsRebuildingLayout()) SetDirty();
}

// ---- stacking groups -----------------------------------------------------------------------------

void HorizontalOrVerticalLayoutGroup::SetSpacing(float v) {
    if (v == m_Spacing) return;
    m_Spacing = v;
    SetDirty();
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float padding = static_cast<float>(axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
    // True for the axis across the stack: axis 0 of a vertical group, axis 1 of a horizontal one.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    float total = padding;
    const auto& children = rectChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const float size = children[i]->sizeDelta()[axis];
        if (alongOtherAxis) {
            total = std::max(size + padding, total);
        } else {
            // Spacing goes between children only: sizes 30, 40 and 50 with spacing 5 and padding
            // 20 give 20 + 30 + 45 + 55 = 150, while across the stack the largest decides, 50 + 20
            // = 70. Without children the total is the padding.
            total += size + (i > 0 ? m_Spacing : 0.0f);
        }
    }
    // Minimum and preferred are the same because the children keep their sizes; -1 means no
    // flexible size.
    SetLayoutInputForAxis(total, total, -1.0f, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    const auto& children = rectChildren();
    if (alongOtherAxis) {
        for (RectTransform* child : children) {
            const float size = child->sizeDelta()[axis];
            SetChildAlongAxis(child, axis, GetStartOffset(axis, size));
        }
        return;
    }
    const float padding = static_cast<float>(axis == 0 ? m_Padding.horizontal() : m_Padding.vertical());
    // Needs the total that CalcAlongAxis stored for this axis. The padding comes off because
    // GetStartOffset adds it again.
    float pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - padding);
    for (RectTransform* child : children) {
        SetChildAlongAxis(child, axis, pos);
        pos += child->sizeDelta()[axis] + m_Spacing;
    }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    // Must come first: CalcAlongAxis reads the child list that the base collects.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, false);
}
void HorizontalLayoutGroup::SetLayoutHorizontal() {
    SetChildrenAlongAxis(0, false);
}
void HorizontalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(1, false);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, true);
}
void VerticalLayoutGroup::SetLayoutHorizontal() {
    SetChildrenAlongAxis(0, true);
}
void VerticalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(1, true);
}

// ---- ContentSizeFitter -----------------------------------------------------------------------------

void ContentSizeFitter::SetHorizontalFit(FitMode m) {
    if (m == m_HorizontalFit) return;
    m_HorizontalFit = m;
    SetDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode m) {
    if (m == m_VerticalFit) return;
    m_VerticalFit = m;
    SetDirty();
}

void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
    FitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (fit == FitMode::Unconstrained) return;
    RectTransform* rect = GetRect(gameObject());
    m_Tracker.Add(this, rect);
    float size = 0.0f;
    if (fit == FitMode::MinSize) {
        size = axis == 0 ? LayoutUtility::GetMinWidth(rect) : LayoutUtility::GetMinHeight(rect);
    } else {
        size = axis == 0 ? LayoutUtility::GetPreferredWidth(rect) : LayoutUtility::GetPreferredHeight(rect);
    }
    // When a vertical group on the same object answers a preferred height of 150, the rectangle
    // becomes 150 high, so the group's start offset finds no surplus and its alignment has no
    // effect.
    rect->SetSizeWithCurrentAnchors(axis, size);
}

void ContentSizeFitter::SetLayoutHorizontal() {
    // Cleared on the first placement pass only; clearing on the vertical one would drop the
    // horizontal entry.
    m_Tracker.Clear();
    HandleSelfFittingAlongAxis(0);
}

void ContentSizeFitter::SetLayoutVertical() {
    HandleSelfFittingAlongAxis(1);
}

void ContentSizeFitter::SetDirty() {
    if (!IsActive()) return;
    LayoutRebuilder::MarkLayoutForRebuild(GetRect(gameObject()));
}

void ContentSizeFitter::OnEnable() {
    SetDirty();
}

void ContentSizeFitter::OnDisable() {
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(GetRect(gameObject()));
}

void ContentSizeFitter::OnRectTransformDimensionsChange() {
    if (!CanvasUpdateRegistry::IsRebuildingLayout()) SetDirty();
}

}  // namespace engine
