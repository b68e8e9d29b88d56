/*
 * Makes a horizontal loop list whose items change size with their place on the screen. Start turns
 * the base list's loop mode off once; after that OnLateUpdate converts the view's left edge and
 * each child's position to screen x, and GetItemScale turns the child's distance from the target
 * point into a scale. The drag overrides let the base class act first and then pass the same event
 * on to the listeners.
 */
#include "ui/scalable_scroll_rect.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "ui/extension.h"
#include "ui/grid_layout_group.h"

namespace QM {

float ScalableScrollRect::GetItemScale(float targetX, float itemX) {
    if (!(targetX > 0.0f)) return 0.5f;  // no centre on the screen: the ratio would be undefined
    // With targetX 400 an item at 300 gets 1 - 100 / 400 = 0.75 and so a scale of 0.575. Past 800
    // the ratio turns negative, and the clamp in Lerp holds the scale at 0.5.
    return engine::Mathf::Lerp(0.5f, 0.6f, 1.0f - std::abs(targetX - itemX) / targetX);
}

void ScalableScrollRect::Start() {
    LoopScrollRect::Start();
    mEnableLoopMode = false;
    directionSign = ScrollDirection::HORIZONTAL;
    CheckGridConstraint(static_cast<int>(GridLayoutGroup::Constraint::FixedRowCount),
                        "[LoopHorizontalScrollRect] unsupported GridLayoutGroup constraint");
}

float ScalableScrollRect::GetSize(engine::RectTransform* item) {
    // A null item counts as the spacing alone.
    return contentSpacing() + (item ? item->sizeDelta().x : 0.0f);
}

void ScalableScrollRect::OnDrag(engine::PointerEventData& e) {
    LoopScrollRect::OnDrag(e);
    if (onDragEvent) onDragEvent->Invoke(e);
}

void ScalableScrollRect::OnEndDrag(engine::PointerEventData& e) {
    LoopScrollRect::OnEndDrag(e);
    if (onDragEndEvent) onDragEndEvent->Invoke(e);
}

void ScalableScrollRect::OnLateUpdate() {
    engine::RectTransform* view = viewRect();
    engine::RectTransform* c = content();
    if (!view || !c) return;
    const float a = Extension::ConvertLocalPositionToScreenPosition(view->gameObject(), m_ViewBounds.min()).x;
    const float w = m_ViewBounds.size().x;
    const float centre = a + w * 0.5f - 150.0f;
    engine::Transform* t = c->transform();
    for (int i = t->childCount() - 1; i >= 0; --i) {
        engine::Transform* child = t->GetChild(i);
        const float x =
            Extension::ConvertLocalPositionToScreenPosition(child->gameObject(), child->localPosition()).x;
        const float s = GetItemScale(centre, x);
        child->SetLocalScale(engine::Vector3(s, s, 1.0f));
    }
}

}  // namespace QM
