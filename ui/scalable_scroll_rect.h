#pragma once
// ScalableScrollRect: a horizontal recycling list that keeps every item it creates and, every
// frame, scales each item by its screen distance from a point near the middle of the view (0.6
// at that point, down to 0.5 at that distance or more), and reports drag moves and drag ends.
//
// The point lies 150 screen pixels left of the view's middle, a constant in screen pixels, so the
// look depends on the resolution. A view whose middle lies at 150 pixels or less from the screen's
// left edge has no such point on the screen: every item then shows at 0.5.
// Main thread only.

#include <memory>

#include "ui/loop_scroll_rect.h"

namespace QM {

class ScalableScrollRect : public LoopHorizontalScrollRect {
  public:
    class ScrollDragEvent : public engine::UIEvent<engine::PointerEventData&> {};
    class ScrollDragEndEvent : public engine::UIEvent<engine::PointerEventData&> {};

    std::shared_ptr<ScrollDragEvent> onDragEvent = std::make_shared<ScrollDragEvent>();
    std::shared_ptr<ScrollDragEndEvent> onDragEndEvent = std::make_shared<ScrollDragEndEvent>();

    // lerp(0.5, 0.6, clamp01(1 - |targetX - itemX| / targetX)); 0.5 when targetX is not positive.
    static float GetItemScale(float targetX, float itemX);

    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

  protected:
    void Start() override;
    float GetSize(engine::RectTransform* item) override;
    void OnLateUpdate() override;
};

}  // namespace QM
