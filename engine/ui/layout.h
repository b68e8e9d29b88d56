#pragma once
// Layout system: layout elements answer sizes, layout controllers place rectangles; a rebuild
// runs four passes over a layout root: horizontal sizes (children first), horizontal placement
// (parents first), vertical sizes, vertical placement. Main thread only.

#include <functional>

#include "engine/ui/canvas_update_registry.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class RectTransform;

class ILayoutElement {
  public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return 0.0f; }
    virtual float preferredWidth() const { return 0.0f; }
    virtual float flexibleWidth() const { return -1.0f; }
    virtual float minHeight() const { return 0.0f; }
    virtual float preferredHeight() const { return 0.0f; }
    virtual float flexibleHeight() const { return -1.0f; }
    virtual int layoutPriority() const { return 0; }
};

class ILayoutController {
  public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};
// A controller that sizes its own rectangle (runs before the other controllers of its object).
class ILayoutSelfController : public ILayoutController {};
// A controller that places its children (makes its object part of the parent's layout root).
class ILayoutGroup : public ILayoutController {};

class ILayoutIgnorer {
  public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

// Overrides the sizes of its object (values below 0 are "not set").
class LayoutElement final : public UIBehaviour, public ILayoutElement, public ILayoutIgnorer {
  public:
    bool ignoreLayout_ = false;
    float minWidth_ = -1, minHeight_ = -1, preferredWidth_ = -1, preferredHeight_ = -1;
    float flexibleWidth_ = -1, flexibleHeight_ = -1;
    int layoutPriority_ = 1;

    bool ignoreLayout() const override { return ignoreLayout_; }
    float minWidth() const override { return minWidth_; }
    float preferredWidth() const override { return preferredWidth_; }
    float flexibleWidth() const override { return flexibleWidth_; }
    float minHeight() const override { return minHeight_; }
    float preferredHeight() const override { return preferredHeight_; }
    float flexibleHeight() const override { return flexibleHeight_; }
    int layoutPriority() const override { return layoutPriority_; }
};

class LayoutRebuilder {
  public:
    // Queues a layout rebuild of rect's layout root (the topmost ancestor chain of layout groups).
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Runs the four passes on rect now.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
};

namespace LayoutUtility {
// The value of the enabled layout elements of rect with the highest priority (the largest
// among equals; values below 0 do not count); defaultValue when none answers.
float GetLayoutProperty(const RectTransform* rect,
                        const std::function<float(const ILayoutElement&)>& property, float defaultValue);
float GetMinWidth(const RectTransform* rect);
float GetPreferredWidth(const RectTransform* rect);  // at least the minimum
float GetFlexibleWidth(const RectTransform* rect);
float GetMinHeight(const RectTransform* rect);
float GetPreferredHeight(const RectTransform* rect);
float GetFlexibleHeight(const RectTransform* rect);
}  // namespace LayoutUtility

}  // namespace engine
