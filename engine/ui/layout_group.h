#pragma once
// Layout groups of the toolkit: the base that places the children of its rectangle (padding,
// child alignment, the list of layout children, the start-offset rule, child placement along an
// axis), the stacking groups (horizontal, vertical) and the content size fitter.
//
// Contract (main thread only):
//  1. The layout children are the active child rectangles not ignoring layout, in sibling order;
//     they are collected by CalculateLayoutInputHorizontal, the first pass of every rebuild.
//  2. A group answers its own sizes as a layout element from the totals its input passes set.
//  3. A change of a property, enabling, disabling and a resize mark the layout for rebuild; the
//     rebuild itself runs in the canvas update (or at ForceRebuildLayoutImmediate).
//  4. The stacking groups keep each child's own size (they control positions only).

#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/layout.h"
#include "engine/ui/text_generator.h"  // TextAnchor
#include "engine/ui/ui_behaviour.h"

namespace engine {

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
};


// Records which rectangles a layout component drives (the editor locks those fields); the
// stand-in keeps the count so tests can see a clear.
class DrivenRectTransformTracker {
  public:
    void Add(const Object* /*driver*/, RectTransform* /*rect*/) { ++count_; }
    void Clear() { count_ = 0; }
    int count() const { return count_; }

  private:
    int count_ = 0;
};

class LayoutGroup : public UIBehaviour, public ILayoutElement, public ILayoutGroup {
  public:
    const RectOffset& padding() const { return m_Padding; }
    void SetPadding(RectOffset p);
    TextAnchor childAlignment() const { return m_ChildAlignment; }
    void SetChildAlignment(TextAnchor a);

    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return m_TotalMinSize.x; }
    float preferredWidth() const override { return m_TotalPreferredSize.x; }
    float flexibleWidth() const override { return m_TotalFlexibleSize.x; }
    float minHeight() const override { return m_TotalMinSize.y; }
    float preferredHeight() const override { return m_TotalPreferredSize.y; }
    float flexibleHeight() const override { return m_TotalFlexibleSize.y; }

    RectTransform* rectTransform() const;
    const std::vector<RectTransform*>& rectChildren() const { return m_RectChildren; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

    float GetTotalMinSize(int axis) const { return m_TotalMinSize[axis]; }
    float GetTotalPreferredSize(int axis) const { return m_TotalPreferredSize[axis]; }
    float GetTotalFlexibleSize(int axis) const { return m_TotalFlexibleSize[axis]; }
    // Padding before the children plus the free space times the alignment on the axis.
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    // 0 left or top, 0.5 centre, 1 right or bottom.
    float GetAlignmentOnAxis(int axis) const;
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    // Places rect's leading edge pos from the group's left (axis 0) or top (axis 1) edge; the
    // first form keeps its size on that axis.
    void SetChildAlongAxis(RectTransform* rect, int axis, float pos);
    void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size);
    void SetDirty();

    RectOffset m_Padding;
    TextAnchor m_ChildAlignment = TextAnchor::UpperLeft;
    DrivenRectTransformTracker m_Tracker;

  private:
    Vector2 m_TotalMinSize, m_TotalPreferredSize, m_TotalFlexibleSize;
    std::vector<RectTransform*> m_RectChildren;
};

// Stacks its children along one axis with spacing between them.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  public:
    float spacing() const { return m_Spacing; }
    void SetSpacing(float v);

  protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

    float m_Spacing = 0.0f;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

// Sizes its own rectangle to its content's minimum or preferred size, per axis.
class ContentSizeFitter final : public UIBehaviour, public ILayoutSelfController {
  public:
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    FitMode horizontalFit() const { return m_HorizontalFit; }
    void SetHorizontalFit(FitMode m);
    FitMode verticalFit() const { return m_VerticalFit; }
    void SetVerticalFit(FitMode m);

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

  private:
    void HandleSelfFittingAlongAxis(int axis);
    void SetDirty();

    FitMode m_HorizontalFit = FitMode::Unconstrained;
    FitMode m_VerticalFit = FitMode::Unconstrained;
    DrivenRectTransformTracker m_Tracker;
};

}  // namespace engine
