// Scroll list: normalised position, scrollbars and their layout.
#include "ui/loop_scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "host/host_assets.h"
#include "ui/extension.h"
#include "ui/grid_layout_group.h"

#include "ui/loop_scroll_rect_internal.h"

namespace QM {

using engine::Bounds;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using namespace loop_scroll_internal;

// ---- normalised position ------------------------------------------------------------------------------

Vector2 LoopScrollRect::normalizedPosition() {
    return Vector2(horizontalNormalizedPosition(), verticalNormalizedPosition());
}

void LoopScrollRect::SetNormalizedPosition(Vector2 v) {
    // The axes are set one after the other, and each call measures the bounds again, so the second
    // works with what the first changed.
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
}

// Estimates the place in the whole list from the live window, since the other entries have no size
// to measure. The average length per live entry stands for all of them. With 10 live entries over
// 1000 units, 50 in total, a window starting at 20, a content edge at -250 and a view from -200 to
// 200, the list is taken as 5000 long, starting at -2250, and the result is 2050 / 4600, about
// 0.45. Without a known total or a window the answer is 0.5.
float LoopScrollRect::horizontalNormalizedPosition() {
    UpdateBounds(false);
    const int window = itemTypeEnd - itemTypeStart;
    if (totalCount < 1 || window <= 0) return 0.5f;
    const float e = m_ContentBounds.size().x / static_cast<float>(window);
    const float full = e * static_cast<float>(totalCount);
    const float start = m_ContentBounds.min().x - e * static_cast<float>(itemTypeStart);
    const float viewWidth = m_ViewBounds.size().x;
    // A list no longer than the view has no range to divide by, so it can only report one end or
    // the other.
    if (full <= viewWidth) return m_ViewBounds.min().x > start ? 1.0f : 0.0f;
    return (m_ViewBounds.min().x - start) / (full - viewWidth);
}

// Works like the horizontal version but measures from the top edge, because y grows upwards: 0
// means the estimated top of the list meets the top of the view, and 1 means its bottom meets the
// view's bottom.
float LoopScrollRect::verticalNormalizedPosition() {
    UpdateBounds(false);
    const int window = itemTypeEnd - itemTypeStart;
    if (totalCount < 1 || window <= 0) return 0.5f;
    const float e = m_ContentBounds.size().y / static_cast<float>(window);
    const float full = e * static_cast<float>(totalCount);
    const float start = m_ContentBounds.max().y + e * static_cast<float>(itemTypeStart);
    const float viewHeight = m_ViewBounds.size().y;
    if (full <= viewHeight) return start > m_ViewBounds.max().y ? 1.0f : 0.0f;
    return (start - m_ViewBounds.max().y) / (full - viewHeight);
}

// The inverse of the two getters, built on the same estimate. It finds where the list's start edge
// would have to lie for value and moves the content by the difference. With the horizontal numbers
// above and a value of 0.5, the start belongs at -200 - 2300 = -2500 instead of -2250, so the
// content moves by -250.
void LoopScrollRect::SetNormalizedPosition(float value, int axis) {
    const int window = itemTypeEnd - itemTypeStart;
    RectTransform* c = m_Content.get();
    if (!c || window <= 0 || totalCount <= 0) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds(false);
    Vector3 local = c->transform()->localPosition();
    float target = local[axis];
    const float e = m_ContentBounds.size()[axis] / static_cast<float>(window);
    const float full = e * static_cast<float>(totalCount);
    const float viewLength = m_ViewBounds.size()[axis];
    if (axis == 0) {
        const float start = m_ContentBounds.min().x - e * static_cast<float>(itemTypeStart);
        target += m_ViewBounds.min().x - value * (full - viewLength) - start;
    } else {
        const float start = m_ContentBounds.max().y + e * static_cast<float>(itemTypeStart);
        target -= start - value * (full - viewLength) - m_ViewBounds.max().y;
    }
    // Differences up to 0.01 are left alone. On a real move the velocity of that axis is cleared,
    // as a running fling would carry the content off the chosen place, and the window is then
    // updated for the new position.
    if (std::abs(local[axis] - target) > 0.01f) {
        local[axis] = target;
        c->transform()->SetLocalPosition(local);
        m_Velocity[axis] = 0.0f;
        UpdateBounds(true);
    }
}

// ---- scrollbars and layout -----------------------------------------------------------------------------

bool LoopScrollRect::hScrollingNeeded() const {
    // Compares the live content with the view, so entries outside the window play no part. The
    // slack of 0.01 keeps rounding from making a bar flicker.
    return m_ContentBounds.size().x > m_ViewBounds.size().x + 0.01f;
}
bool LoopScrollRect::vScrollingNeeded() const {
    return m_ContentBounds.size().y > m_ViewBounds.size().y + 0.01f;
}

void LoopScrollRect::UpdateScrollbars(Vector2 offset) {
    const int window = itemTypeEnd - itemTypeStart;
    // The handle shows the visible share of the whole list: the part of the live content in view,
    // times the live share of all entries. A view of 400 over content of 1000, with 10 of 50
    // entries live, gives 0.4 * 0.2 = 0.08. Overshoot in offset shortens the handle, and an empty
    // or unbounded list gets a full one.
    auto handleSize = [&](int axis) {
        const float contentLength = m_ContentBounds.size()[axis];
        if (contentLength <= 0.0f || totalCount < 1) return 1.0f;
        return engine::Mathf::Clamp01((m_ViewBounds.size()[axis] - std::abs(offset[axis])) / contentLength *
                                      static_cast<float>(window) / static_cast<float>(totalCount));
    };
    if (engine::Scrollbar* h = m_HorizontalScrollbar.get()) {
        h->SetSize(handleSize(0));
        // Set without notifying, so that the bar's listeners do not take the list's own movement
        // for a user moving the handle.
        h->SetValueWithoutNotify(horizontalNormalizedPosition());
    }
    if (engine::Scrollbar* v = m_VerticalScrollbar.get()) {
        v->SetSize(handleSize(1));
        v->SetValueWithoutNotify(verticalNormalizedPosition());
    }
}

// Uses the bounds as they were last measured, since LateUpdate calls this before UpdateBounds.
// Bars marked Permanent are left as they are, and the others are switched only when their state
// differs.
void LoopScrollRect::UpdateScrollbarVisibility() {
    if (engine::Scrollbar* v = m_VerticalScrollbar.get();
        v && m_VerticalScrollbarVisibility != ScrollbarVisibility::Permanent) {
        if (v->gameObject()->activeSelf() != vScrollingNeeded()) v->gameObject()->SetActive(vScrollingNeeded());
    }
    if (engine::Scrollbar* h = m_HorizontalScrollbar.get();
        h && m_HorizontalScrollbarVisibility != ScrollbarVisibility::Permanent) {
        if (h->gameObject()->activeSelf() != hScrollingNeeded()) h->gameObject()->SetActive(hScrollingNeeded());
    }
}

void LoopScrollRect::UpdateCachedData() {
    engine::Transform* self = transform();
    m_HorizontalScrollbarRect = m_HorizontalScrollbar ? engine::GetRect(m_HorizontalScrollbar->gameObject()) : nullptr;
    m_VerticalScrollbarRect = m_VerticalScrollbar ? engine::GetRect(m_VerticalScrollbar->gameObject()) : nullptr;
    RectTransform* view = viewRect();
    // Making room for the bars works with anchors and size differences relative to a common
    // parent, so it is allowed only if the view and the bars all sit directly under the list. An
    // absent bar counts as fitting and does not stop the other one from expanding the view.
    const bool viewIsChild = view && view->transform()->parent() == self;
    const bool hIsChild = !m_HorizontalScrollbarRect || m_HorizontalScrollbarRect->transform()->parent() == self;
    const bool vIsChild = !m_VerticalScrollbarRect || m_VerticalScrollbarRect->transform()->parent() == self;
    const bool allAreChildren = viewIsChild && hIsChild && vIsChild;
    m_HSliderExpand = allAreChildren && m_HorizontalScrollbarRect &&
                      m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    m_VSliderExpand = allAreChildren && m_VerticalScrollbarRect &&
                      m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    m_HSliderHeight = m_HorizontalScrollbarRect ? m_HorizontalScrollbarRect->rect().height : 0.0f;
    m_VSliderWidth = m_VerticalScrollbarRect ? m_VerticalScrollbarRect->rect().width : 0.0f;
}

void LoopScrollRect::Rebuild(engine::CanvasUpdate executing) {
    // The flags and bar sizes cached here are what SetLayoutHorizontal and UpdateScrollbarLayout
    // read later in the same pass.
    if (executing == engine::CanvasUpdate::Prelayout) UpdateCachedData();
    if (executing == engine::CanvasUpdate::PostLayout) {
        UpdateBounds(false);
        UpdateScrollbars(Vector2());
        // Makes the freshly laid out state the baseline, so the layout itself is not reported as a
        // scroll by the next LateUpdate.
        UpdatePrevData();
        m_HasRebuiltLayout = true;
    }
}

// Finds the view's size when the bars appear on demand. The view first takes the full area, then
// gives up room for each bar the content proves to need. The order matters, because each bar
// reduces the space that the other decision was based on.
void LoopScrollRect::SetLayoutHorizontal() {
    m_Tracker.Clear();
    RectTransform* view = viewRect();
    if (!view || !m_Content) return;
    auto takeBounds = [&] {
        const engine::Rect vr = view->rect();
        m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
        m_ContentBounds = GetBounds();
    };
    if (m_HSliderExpand || m_VSliderExpand) {
        m_Tracker.Add(this, view);
        // With the anchors stretched over the parent, the size difference is exactly the room
        // taken away: 0 fills the parent, and a bar 20 wide with a spacing of 5 sets -25.
        view->SetAnchorMin(Vector2(0, 0));
        view->SetAnchorMax(Vector2(1, 1));
        view->SetSizeDelta(Vector2());
        view->SetAnchoredPosition(Vector2());
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content.get());
        takeBounds();
    }
    if (m_VSliderExpand && vScrollingNeeded()) {
        view->SetSizeDelta(Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->sizeDelta().y));
        // A narrower view can change how the content is laid out, so its size is worked out again
        // before the horizontal bar is judged.
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content.get());
        takeBounds();
    }
    if (m_HSliderExpand && hScrollingNeeded()) {
        view->SetSizeDelta(Vector2(view->sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)));
        takeBounds();
    }
    // The horizontal bar may have taken the height that made a vertical bar unnecessary in the
    // first test. The zero width difference shows that no room was given then, and the negative
    // height difference that the other bar has since appeared.
    if (m_VSliderExpand && vScrollingNeeded() && view->sizeDelta().x == 0.0f && view->sizeDelta().y < 0.0f)
        view->SetSizeDelta(Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->sizeDelta().y));
}

void LoopScrollRect::SetLayoutVertical() {
    // The bars are placed with the bounds from the horizontal step; the view and content are
    // measured again afterwards.
    UpdateScrollbarLayout();
    RectTransform* view = viewRect();
    if (!view) return;
    const engine::Rect vr = view->rect();
    m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
    m_ContentBounds = GetBounds();
}

void LoopScrollRect::UpdateScrollbarLayout() {
    // Each bar is stretched along its side of the list and shortened by the other bar's size and
    // spacing while that one is needed, so the two do not overlap in the corner. That is why the
    // horizontal bar depends on the vertical bar's flag, and the other way round.
    if (RectTransform* h = m_HorizontalScrollbarRect.get(); m_VSliderExpand && h) {
        m_Tracker.Add(this, h);
        h->SetAnchorMin(Vector2(0, h->anchorMin().y));
        h->SetAnchorMax(Vector2(1, h->anchorMax().y));
        h->SetAnchoredPosition(Vector2(0, h->anchoredPosition().y));
        h->SetSizeDelta(vScrollingNeeded() ? Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), h->sizeDelta().y)
                                           : Vector2(0, h->sizeDelta().y));
    }
    if (RectTransform* v = m_VerticalScrollbarRect.get(); m_HSliderExpand && v) {
        m_Tracker.Add(this, v);
        v->SetAnchorMin(Vector2(v->anchorMin().x, 0));
        v->SetAnchorMax(Vector2(v->anchorMax().x, 1));
        v->SetAnchoredPosition(Vector2(v->anchoredPosition().x, 0));
        v->SetSizeDelta(hScrollingNeeded()
                            ? Vector2(v->sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing))
                            : Vector2(v->sizeDelta().x, 0));
    }
}

}  // namespace QM
