// Scroll list: scrolling to an entry, bounds, the per-frame motion and pointer handling.
#include "ui/loop_scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/call_out.h"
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

// ---- scrolling to an entry ---------------------------------------------------------------------------

Bounds LoopScrollRect::GetBounds4Item(int index) const {
    GameObject* item = GetItemByIdx(index);
    RectTransform* view = viewRect();
    if (!item || !view) return Bounds();
    return Extension::CalculateRelativeRectTransformBounds(view, engine::GetRect(item));
}

// Returns the signed move along the scroll axis that brings an overhanging item edge onto the
// view's edge. Positive means the item lies towards the end (below or to the right), negative
// towards the start, and 0 means it is fully in view. With a view from -100 to 100 and an item
// from 80 to 130 in y, the result is 100 - 130 = -30. The vertical branch subtracts the other way
// round because y grows upwards; callers turn the value into a content shift through GetVector.
float LoopScrollRect::ItemOffsetInView(const Bounds& item) const {
    const Vector3 vmin = m_ViewBounds.min(), vmax = m_ViewBounds.max();
    const Vector3 imin = item.min(), imax = item.max();
    if (directionSign == ScrollDirection::VERTICAL) {
        if (imax.y > vmax.y) return vmax.y - imax.y;
        if (imin.y < vmin.y) return vmin.y - imin.y;
        return 0.0f;
    }
    if (imax.x > vmax.x) return imax.x - vmax.x;
    if (imin.x < vmin.x) return imin.x - vmin.x;
    return 0.0f;
}

// The checks made here let both helpers rely on 0 <= index < totalCount and on m_Content being
// present.
void LoopScrollRect::ScrollToItemIdx(int index, bool animation) {
    if (index < 0 || index >= totalCount || !m_Content) return;
    if (animation) {
        ScrollToItemAnimated(index);
    } else {
        ScrollToItemAtOnce(index);
    }
}

void LoopScrollRect::ScrollToItemAtOnce(int index) {
    // The layout is brought up to date first, because the item and view rectangles measured below
    // are read from it.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content.get());
    const engine::Rect vr = viewRect()->rect();
    m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
    Bounds itemBounds;
    if (itemTypeStart <= index && index <= itemTypeEnd) {
        itemBounds = GetBounds4Item(index);
    } else {
        // The target has no live item, so the window is renumbered instead of scrolled through,
        // and the item at the nearer end lends its bounds. With a window of 10 to 20 and index 50,
        // len is 10, the bounds come from entry 19 and the window becomes 41 to 51, which makes
        // entry 50 the last one. A target before the middle becomes the first entry instead.
        const int len = itemTypeEnd - itemTypeStart;
        const int mid = (itemTypeStart + itemTypeEnd) / 2;
        if (index > mid) {
            itemBounds = GetBounds4Item(itemTypeEnd - 1);
            itemTypeStart = index + 1 - len;
            itemTypeEnd = index + 1;
        } else {
            itemBounds = GetBounds4Item(itemTypeStart);
            itemTypeStart = index;
            itemTypeEnd = index + len;
        }
    }
    const float offset = ItemOffsetInView(itemBounds);
    if (offset != 0.0f) {
        ShiftPositions(GetVector(offset));
        // Rebinds the children to the window chosen above. It also counts itemTypeEnd anew from
        // itemTypeStart, so an end that was set past totalCount is cut back here.
        RefreshCells();
        StopMovement();
        UpdatePrevData();
    }
}

void LoopScrollRect::ScrollToItemAnimated(int index) {
    StopScrollRoutine();
    // Long distances are shortened by moving the window numbers, so that at most maxScrollPageCnt
    // windows of entries are left to scroll through. With a window of 0 to 10, index 100 and
    // maxScrollPageCnt 3, d is 90, 30 entries stay to be scrolled and the window jumps by 60 to
    // 60..70.
    const int len = itemTypeEnd - itemTypeStart;
    if (index > itemTypeEnd) {
        const int d = index - itemTypeEnd;
        const int jump = d - std::min(d, maxScrollPageCnt * len);
        itemTypeStart += jump;
        itemTypeEnd += jump;
    } else if (index < itemTypeStart) {
        const int d = itemTypeStart - index;
        const int jump = d - std::min(d, maxScrollPageCnt * len);
        itemTypeStart -= jump;
        itemTypeEnd -= jump;
    }
    // The speed is in units per second and grows with the windows still to cross: from 60..70 to
    // entry 100 it is 30 / 10 = 3, hence 3000. A target closer than one window gets 1000, and the
    // check on len avoids a division by zero for an empty window.
    const float speed =
        len > 0 ? static_cast<float>(std::max(1, std::abs((index - itemTypeEnd) / len))) * 1000.0f : 1000.0f;
    // An inactive list starts no routine; the target and speed are kept in the two cache fields
    // instead.
    if (!IsActive()) {
        cacheScrollIndex = index;
        cacheScrollSpeed = speed;
        return;
    }
    StartScrollRoutine(index, speed);
}

void LoopScrollRect::ScrollToBottom(bool animation) {
    if (totalCount <= 0) return;
    ScrollToItemIdx(totalCount - 1, animation);
}

void LoopScrollRect::StartScrollRoutine(int index, float speed) {
    // Ending the earlier routine first keeps two scrolls from pulling the content towards
    // different targets.
    StopScrollRoutine();
    m_ScrollRoutine = StartRoutine(ScrollToCellRoutine(index, speed));
}

void LoopScrollRect::StopScrollRoutine() {
    if (m_ScrollRoutine.running()) StopRoutine(m_ScrollRoutine);
    // The handle is reset even if nothing was running, so m_ScrollRoutine never keeps pointing at
    // a finished routine.
    m_ScrollRoutine = engine::RoutineHandle();
}

// Moves the content one step per frame until the target entry lies fully in view. While the entry
// is outside the window there is nothing to measure, so the routine steps blindly towards it and
// relies on LateUpdate, through UpdateBounds(true), to move the window along. Once the entry is
// live, its real distance decides the last steps.
engine::Routine LoopScrollRect::ScrollToCellRoutine(int index, float speed) {
    co_await engine::NextFrame{};
    bool needMoving = true;
    while (needMoving) {
        if (!m_Content) co_return;
        // The count may shrink or the list be cleared mid-scroll: a target that left the list can
        // never come into the window, so the scroll ends where it is.
        if (index < 0 || index >= totalCount) break;
        // A finger on the list only pauses the steps here; the loop keeps waiting. OnBeginDrag is
        // what cancels the scroll.
        if (!m_Dragging) {
            const float step = engine::Time::deltaTime() * speed;
            float move = 0.0f;
            if (index < itemTypeStart) {
                move = -step;
            } else if (index >= itemTypeEnd) {
                move = step;
            } else {
                const engine::Rect vr = viewRect()->rect();
                m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
                const float offset = ItemOffsetInView(GetBounds4Item(index));
                // Full steps are taken while the distance is at least one step, then the remainder
                // is moved exactly and the loop ends. At speed 1000 and 0.016 s a step is 16, so
                // an offset of 40 is covered as 16, 16 and 8. A step of 0, from a frame without
                // elapsed time, takes the whole remainder at once.
                if (std::abs(offset) >= step && step > 0.0f) {
                    move = offset > 0.0f ? step : -step;
                } else {
                    move = offset;
                    needMoving = false;
                }
            }
            if (move != 0.0f) {
                ShiftPositions(GetVector(move));
                // A listener may destroy the list, also on the step that ends the scroll.
                if (!engine::CallOut(this, [&] { onMoving->Invoke(); })) co_return;
            }
        }
        if (needMoving) co_await engine::NextFrame{};
    }
    // Reached only on a normal end. The exits above return directly, because after a failed
    // CallOut the members must not be touched.
    StopMovement();
    UpdatePrevData();
}

// ---- bounds ----------------------------------------------------------------------------------------

Bounds LoopScrollRect::GetBounds() const {
    // Measures the content in the view's local space, so that the result can be compared with
    // m_ViewBounds directly. The minimum and maximum start at opposite extremes, which lets the
    // first corner replace both.
    RectTransform* c = m_Content.get();
    RectTransform* view = viewRect();
    if (!c || !view) return Bounds();
    const auto corners = c->GetWorldCorners();
    Vector3 vMin(kFloatMax, kFloatMax, kFloatMax), vMax(-kFloatMax, -kFloatMax, -kFloatMax);
    for (const Vector3& corner : corners) {
        const Vector3 v = view->transform()->InverseTransformPoint(corner);
        vMin = Vector3::Min(v, vMin);
        vMax = Vector3::Max(v, vMax);
    }
    Bounds b;
    b.SetMinMax(vMin, vMax);
    return b;
}

// Measures the view and content, lets the window change if updateItems is set, then widens the
// content bounds to at least the view's size. CalculateOffset and the scrollbar code read these
// adjusted bounds, so they must be refreshed here before either is used. Passing false only
// measures, which is what a caller needs while a layout pass is running.
void LoopScrollRect::UpdateBounds(bool updateItems) {
    RectTransform* view = viewRect();
    if (!view) return;
    const engine::Rect vr = view->rect();
    m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
    m_ContentBounds = GetBounds();
    RectTransform* c = m_Content.get();
    if (!c) return;
    if (prefabPool.prefabObj && !prefabPool.CheckHasInitPool()) return;
    // Changed items alter the content's size only after a layout pass, so the canvases are updated
    // before measuring again. That pass may call Rebuild, which uses UpdateBounds(false) and
    // therefore does not come back into UpdateItems.
    if (updateItems && UpdateItems(m_ViewBounds, m_ContentBounds)) {
        engine::ForceUpdateCanvases();
        m_ContentBounds = GetBounds();
    }
    Vector3 contentSize = m_ContentBounds.size();
    // The unpadded size is kept for the auto-fit step; after the padding below, the content could
    // no longer appear smaller than the view and the list could never shrink to fit.
    const Vector3 rawSize = contentSize;
    Vector3 contentPos = m_ContentBounds.center;
    const Vector2 pivot = c->pivot();
    const Vector3 excess = m_ViewBounds.size() - contentSize;
    const int scrollAxis = directionSign == ScrollDirection::VERTICAL ? 1 : 0;
    bool canDrag = std::abs(excess.x) >= 0.001f || std::abs(excess.y) >= 0.001f;
    for (int axis = 0; axis < 2; ++axis) {
        // Content shorter than the view is treated as if it filled it, growing away from its
        // pivot. With a view of 400, content of 300 and pivot y 1, the excess is 100 and the
        // centre moves down by 50, so the top edge stays in place. Without this, CalculateOffset
        // would see a gap and pull at content that has nowhere to scroll.
        if (excess[axis] > 0.0f && std::abs(excess[axis]) >= 0.001f) {
            contentPos[axis] -= excess[axis] * (pivot[axis] - 0.5f);
            contentSize[axis] = m_ViewBounds.size()[axis];
            if (axis == scrollAxis) canDrag = false;
        }
    }
    if (bEnableAutoUpdateDragSt) bEnableDrag = canDrag;
    if (bEnableAutoFitViewSize) {
        Vector2 target(rawSize.x, rawSize.y);
        // A cap of 0 means no limit. With a cap of 600, content of 900 makes the list 600 long and
        // content of 450 makes it 450.
        if (autoFitViewMaxSizeValue != 0.0f) {
            target[scrollAxis] = std::min(target[scrollAxis], autoFitViewMaxSizeValue);
            autoFitViewMaxSize = target;
        }
        const Vector2 own = engine::GetRect(gameObject())->rect().size();
        // The tolerance keeps tiny rounding differences from resizing the list and raising the
        // event on each call.
        if (std::abs(own.x - target.x) > 0.001f || std::abs(own.y - target.y) > 0.001f) {
            SetViewSize(target);
            onAutoFitSizeEvent->Invoke();
        }
    }
    m_ContentBounds = Bounds(contentPos, contentSize);
}

// Answers how far the content must be corrected if it were first moved by delta; a zero delta asks
// about its present place. With a view from -200 to 200 and content from -350 to 250, a delta of
// 200 puts the near edge at -150, so the offset is -50. Because UpdateBounds pads short content,
// both edges cannot lie noticeably inside the view together, and one correction per axis is
// enough.
Vector2 LoopScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (m_MovementType == MovementType::Unrestricted) return offset;
    const Vector3 vmin = m_ViewBounds.min(), vmax = m_ViewBounds.max();
    Vector3 cmin = m_ContentBounds.min(), cmax = m_ContentBounds.max();
    const bool moves[2] = {m_Horizontal, m_Vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!moves[axis]) continue;
        cmin[axis] += delta[axis];
        cmax[axis] += delta[axis];
        if (cmin[axis] > vmin[axis]) {
            offset[axis] = vmin[axis] - cmin[axis];
        } else if (cmax[axis] < vmax[axis]) {
            offset[axis] = vmax[axis] - cmax[axis];
        }
        if (std::abs(offset[axis]) < 0.001f) offset[axis] = 0.0f;
    }
    return offset;
}

void LoopScrollRect::UpdatePrevData() {
    m_PrevPosition = m_Content ? m_Content->anchoredPosition() : Vector2();
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
}

void LoopScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = m_Content.get();
    if (!c) return;
    const Vector2 current = c->anchoredPosition();
    // An axis the list may not scroll on keeps its value, whatever the caller worked out for it.
    if (!m_Horizontal) position.x = current.x;
    if (!m_Vertical) position.y = current.y;
    if (position != current) {
        c->SetAnchoredPosition(position);
        // The window follows each real move at once, so recycling does not wait for the next
        // LateUpdate.
        UpdateBounds(true);
    }
}

// ---- per frame -------------------------------------------------------------------------------------

void LoopScrollRect::EnsureLayoutHasRebuilt() {
    // Bounds mean little before the first layout pass, which sets m_HasRebuiltLayout in Rebuild.
    // The second test avoids forcing a pass from within one.
    if (!m_HasRebuiltLayout && !engine::CanvasUpdateRegistry::IsRebuildingLayout()) engine::ForceUpdateCanvases();
}

void LoopScrollRect::LateUpdate() {
    RectTransform* c = m_Content.get();
    if (!c) return;
    EnsureLayoutHasRebuilt();
    UpdateScrollbarVisibility();
    UpdateBounds(true);
    // This motion runs on unscaled time, whereas ScrollToCellRoutine steps by Time::deltaTime().
    const float deltaTime = engine::Time::unscaledDeltaTime();
    Vector2 offset = CalculateOffset(Vector2());
    // A listener of the motion events may destroy the list or its content.
    if (!m_Dragging && (!IsZero(offset) || !IsZero(m_Velocity)) && !MoveFreely(*c, offset, deltaTime)) return;
    if (!m_Content) return;
    // Must come before RaiseValueChangedIfMoved, whose UpdatePrevData overwrites the
    // m_PrevPosition that the velocity is worked out from.
    if (m_Dragging && m_Inertia && deltaTime > 0.0f) TrackDragVelocity(*c, deltaTime);
    if (!RaiseValueChangedIfMoved(*c, offset)) return;
    UpdateTips();
    OnLateUpdate();
}

// The content moves on its own while no finger holds it: back towards its bounds (elastic) or on
// with the fling (inertia), clamped last; the listeners hear that it moves, or once that it stopped.
// offset comes back as the clamp left it, for the scrollbars. False when a listener destroyed the list.
bool LoopScrollRect::MoveFreely(RectTransform& c, Vector2& offset, float deltaTime) {
    Vector2 position = c.anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
        if (m_MovementType == MovementType::Elastic && offset[axis] != 0.0f) {
            position[axis] = ElasticStep(c, axis, offset[axis], deltaTime);
        } else if (m_Inertia) {
            position[axis] = InertiaStep(axis, position[axis], deltaTime);
        } else {
            m_Velocity[axis] = 0.0f;
        }
        // Speeds this small are cut to zero so that the motion really ends and onMoveEnd can be
        // raised.
        if (std::abs(m_Velocity[axis]) < 0.001f) m_Velocity[axis] = 0.0f;
    }
    if (!IsZero(m_Velocity)) {
        isMoving = true;
        if (m_MovementType == MovementType::Clamped) ClampStep(c, position, offset);
        // Listeners are told before the new position is applied, so they still see the content
        // where it was.
        if (!engine::CallOut(this, [&] { onMoving->Invoke(); })) return false;
        SetContentAnchoredPosition(position);
    } else {
        if (isMoving && !engine::CallOut(this, [&] { onMoveEnd->Invoke(); })) return false;
        isMoving = false;
    }
    return true;
}

// Eases the content towards the place where offset would be gone, with m_Elasticity as the
// smoothing time. SmoothDamp updates the speed through its argument, and storing it back carries
// the motion smoothly into the next frame.
float LoopScrollRect::ElasticStep(const RectTransform& c, int axis, float offset, float deltaTime) {
    float speed = m_Velocity[axis];
    const float position = engine::Mathf::SmoothDamp(c.anchoredPosition()[axis], c.anchoredPosition()[axis] + offset,
                                                     speed, m_Elasticity, engine::Mathf::Infinity, deltaTime);
    m_Velocity[axis] = speed;
    return position;
}

float LoopScrollRect::InertiaStep(int axis, float position, float deltaTime) {
    // The rate is the share of speed left after one second, and the power makes that independent
    // of the frame rate. With a rate of 0.135, a speed of 1000 falls to about 367 after half a
    // second and to 135 after a full one.
    m_Velocity[axis] *= std::pow(m_DecelerationRate, deltaTime);
    if (std::abs(m_Velocity[axis]) < 1.0f) m_Velocity[axis] = 0.0f;
    position += m_Velocity[axis] * deltaTime;
    return position;
}

void LoopScrollRect::ClampStep(const RectTransform& c, Vector2& position, Vector2& offset) const {
    // The offset is worked out for the planned move, not the present place, and replaces the
    // caller's value so that the scrollbars use the same correction.
    offset = CalculateOffset(position - c.anchoredPosition());
    position += offset;
}

// While dragged, the velocity follows the finger so that letting go flings the content on.
void LoopScrollRect::TrackDragVelocity(const RectTransform& c, float deltaTime) {
    // The velocity is blended rather than replaced, so one jerky frame does not decide the fling.
    // At 0.02 s the factor is 0.2: from rest, a finger at 500 units per second gives 100 in the
    // first frame. The caller guarantees a deltaTime above zero for the division.
    const Vector2 newVelocity = (c.anchoredPosition() - m_PrevPosition) / deltaTime;
    m_Velocity = Vector2::Lerp(m_Velocity, newVelocity, deltaTime * 10.0f);
}

// False when a listener destroyed the list.
bool LoopScrollRect::RaiseValueChangedIfMoved(const RectTransform& c, Vector2 offset) {
    if (!SameBounds(m_ViewBounds, m_PrevViewBounds) || !SameBounds(m_ContentBounds, m_PrevContentBounds) ||
        c.anchoredPosition() != m_PrevPosition) {
        UpdateScrollbars(offset);
        const Vector2 position = normalizedPosition();
        if (!engine::CallOut(this, [&] { m_OnValueChanged.Invoke(position); })) return false;
        // Recorded after the listener has run, so a change it made itself becomes part of the new
        // baseline.
        UpdatePrevData();
    }
    return true;
}

// The tip objects show while more entries lie below or above the view.
void LoopScrollRect::UpdateTips() {
    if (GameObject* down = imgDown.get()) down->SetActive(!IsScrolledBottom());
    if (GameObject* up = imgUp.get()) up->SetActive(!IsScrolledTop());
}

// ---- pointer handling -------------------------------------------------------------------------------

void LoopScrollRect::OnInitializePotentialDrag(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left) return;
    // Pressing on a moving list catches it, and since the velocity is cleared here the end of that
    // motion is announced here too.
    if (!IsZero(m_Velocity)) onMoveEnd->Invoke();
    m_Velocity = Vector2();
}

void LoopScrollRect::OnBeginDrag(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left || !IsActive()) return;
    // A list that moves on one axis only hands a drag across that axis to the scroll view above
    // it (a horizontal list inside a vertical one).
    if (m_Horizontal != m_Vertical) {
        const Vector2 d = e.position - e.pressPosition;
        const bool across = m_Horizontal ? std::abs(d.y) > std::abs(d.x) : std::abs(d.x) > std::abs(d.y);
        if (across && engine::ExecuteEvents::HandDragToParent(gameObject(), e)) return;
    }
    // Tested after the hand-over, so a list whose own dragging is switched off still passes
    // cross-axis drags to its parent.
    if (!bEnableDrag) return;
    UpdateBounds(false);
    // A running scroll would only pause during the drag and then carry the content off again after
    // release.
    StopScrollRoutine();
    m_PointerStartLocalCursor = Vector2();
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera,
                                                                     m_PointerStartLocalCursor);
    // The cursor and content positions at the start form the baseline from which OnDrag works out
    // each later position.
    m_ContentStartPosition = m_Content ? m_Content->anchoredPosition() : Vector2();
    m_Dragging = true;
}

void LoopScrollRect::OnEndDrag(engine::PointerEventData& e) {
    // Unlike the other drag handlers this one ignores bEnableDrag: UpdateBounds may clear that
    // flag in mid-drag, and m_Dragging left set would keep LateUpdate from moving the content
    // freely.
    if (e.button != engine::InputButton::Left) return;
    m_Dragging = false;
}

void LoopScrollRect::OnDrag(engine::PointerEventData& e) {
    if (!bEnableDrag || e.button != engine::InputButton::Left || !IsActive() || !m_Content) return;
    Vector2 localCursor;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera,
                                                                          localCursor))
        return;
    UpdateBounds(false);
    // The position follows from the whole distance since the drag began, not from the last event,
    // so errors do not add up. ShiftPositions moves m_ContentStartPosition along when items are
    // recycled, which keeps this sum valid.
    const Vector2 pointerDelta = localCursor - m_PointerStartLocalCursor;
    Vector2 position = m_ContentStartPosition + pointerDelta;
    const Vector2 offset = CalculateOffset(position - m_Content->anchoredPosition());
    position += offset;
    // The line above put the content back on its bounds; here part of the overshoot is given back
    // as resistance. With a view of 400, an overshoot of 100 and a rubberScale of 1, the content
    // rests about 48 past the edge, and further pulling adds less and less.
    if (m_MovementType == MovementType::Elastic) {
        const Vector3 viewSize = m_ViewBounds.size();
        if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, viewSize.x) * rubberScale;
        if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, viewSize.y) * rubberScale;
    }
    if (!engine::CallOut(this, [&] { onMoving->Invoke(); })) return;
    SetContentAnchoredPosition(position);
}

void LoopScrollRect::OnScroll(engine::PointerEventData& e) {
    if (!IsActive() || !m_Content) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds(false);
    Vector2 delta = e.scrollDelta;
    // The wheel's y runs against the content's, so it is turned round before use.
    delta.y *= -1.0f;
    if (m_Vertical && !m_Horizontal) {
        // A list with one axis takes the stronger wheel direction: a delta of (3, 1) becomes (3,
        // -1) after the flip, and a vertical list then moves by 3.
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (m_Horizontal && !m_Vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0.0f;
    }
    Vector2 position = m_Content->anchoredPosition() + delta * m_ScrollSensitivity;
    // Only clamped lists are corrected here; an elastic one may overshoot and is drawn back by
    // LateUpdate.
    if (m_MovementType == MovementType::Clamped) position += CalculateOffset(position - m_Content->anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds(false);
}

void LoopScrollRect::OnPointerClick(engine::PointerEventData& /*e*/) {
    if (onClickEvent) onClickEvent->Invoke();
}

}  // namespace QM
