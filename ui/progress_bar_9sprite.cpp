/*
 * Keeps one fraction and shows it two ways: as the length of a bar along the growing axis and as
 * the place of an optional drag handle on its track. A value set by code flows from the fraction
 * to the event, the bar and then the handle; a drag runs the other way, placing the handle first
 * and deriving the fraction from it. Both routes share one step that stores, notifies and resizes.
 * Start adds the drag, press and release listeners if the handle carries an ExtDragButton.
 */
#include "ui/progress_bar_9sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "ui/ext_button.h"
#include "ui/extension.h"

namespace QM {

using engine::GetRect;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

ProgressBar9Sprite::ProgressDirection ProgressBar9Sprite::DefaultDirection = ProgressDirection::ProgressRight;

namespace {
bool ValidDirection(ProgressBar9Sprite::ProgressDirection d) {
    int v = static_cast<int>(d);
    return v >= 0 && v <= 3;
}
bool AlongX(ProgressBar9Sprite::ProgressDirection d) {
    return d == ProgressBar9Sprite::ProgressDirection::ProgressLeft ||
           d == ProgressBar9Sprite::ProgressDirection::ProgressRight;
}
// Up and Right grow towards larger coordinates, so the handle's share of the track from its low
// end is the fraction itself; for Down and Left it is one minus the fraction.
bool Forward(ProgressBar9Sprite::ProgressDirection d) {
    return d == ProgressBar9Sprite::ProgressDirection::ProgressUp ||
           d == ProgressBar9Sprite::ProgressDirection::ProgressRight;
}
}  // namespace

void ProgressBar9Sprite::SetProgressDirection(ProgressDirection d) {
    mProgressDirection = d;
    UpdateProgressDirection();
}

void ProgressBar9Sprite::SetPercent(float value) {
    SetPercentWithoutHandle(value);
    UpdateHandlePosition();
}

// Stores before notifying, so a listener that reads percent sees the new value while the bar still
// has its old size. The resize reads the field again, so a value set by a listener is the one
// shown.
void ProgressBar9Sprite::SetPercentWithoutHandle(float value) {
    percent = value;
    if (auto e = onUpdatePercent) e->Invoke(value);
    UpdateProgressPercent();
}

void ProgressBar9Sprite::UpdateProgressPercent() {
    engine::GameObject* bar = progressBar.get();
    if (!bar) return;
    // Hidden outright, because minSize would otherwise leave a stub of bar at zero.
    if (std::fabs(percent) < s_Precision) {
        bar->SetActive(false);
        return;
    }
    bar->SetActive(true);
    RectTransform* rect = GetRect(bar);
    if (!rect) return;
    Vector2 size = fullSize;
    if (ValidDirection(mProgressDirection)) {
        if (AlongX(mProgressDirection)) {
            // With fullSize.x 100 and minSize.x 10, a fraction of 0.5 gives 50, but 0.05 gives 10
            // rather than 5.
            size.x = std::max(fullSize.x * percent, minSize.x);
        } else {
            size.y = std::max(fullSize.y * percent, minSize.y);
        }
    }
    rect->SetSizeDelta(size);
}

void ProgressBar9Sprite::UpdateProgressDirection() {
    RectTransform* rect = GetRect(progressBar.get());
    if (!rect || !ValidDirection(mProgressDirection)) return;
    // Indexed by the enum's value, so the rows must stay in the order Up, Down, Left, Right. Each
    // is the edge the bar grows from: Right starts at the left edge, {0, 0.5}.
    static constexpr Vector2 kPoints[] = {{0.5f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {0.0f, 0.5f}};
    Vector2 p = kPoints[static_cast<int>(mProgressDirection)];
    rect->SetAnchors(p);
    rect->SetPivot(p);
    rect->SetAnchoredPosition(Vector2());
}

bool ProgressBar9Sprite::Track(int& axis, float& low, float& high) const {
    if (!ValidDirection(mProgressDirection)) return false;
    axis = AlongX(mProgressDirection) ? 0 : 1;
    const RectTransform* sizeRect = GetRect(progressBarSize ? progressBarSize.get() : dragBar.get());
    float handle = sizeRect ? sizeRect->rect().size()[axis] : 0.0f;
    // The track is the bar's length less the handle's, centred on 0: 100 with a handle of 20 runs
    // from -40 to 40.
    float span = fullSize[axis] - handle;
    low = -span / 2;
    high = span / 2;
    return true;
}

void ProgressBar9Sprite::UpdateHandlePosition() {
    engine::GameObject* handle = dragBar.get();
    int axis = 0;
    float low = 0, high = 0;
    if (!handle || !Track(axis, low, high)) return;
    // On a track from -40 to 40, a fraction of 0.25 puts the handle at -20 for Right and at 20 for
    // Left.
    float t = Forward(mProgressDirection) ? percent : 1.0f - percent;
    Vector3 p = handle->transform()->localPosition();
    p[axis] = low + t * (high - low);
    handle->transform()->SetLocalPosition(p);
}

void ProgressBar9Sprite::OnDragButtonDrag(engine::PointerEventData& e) {
    int axis = 0;
    float low = 0, high = 0;
    if (!Track(axis, low, high)) {
        SetPercentWithoutHandle(percent);
        return;
    }
    Vector3 local =
        Extension::ConvertScreenPositionToLocalPosition(gameObject(), Vector3(e.position.x, e.position.y, 0));
    float coord = std::clamp(local[axis], low, high);
    if (engine::GameObject* handle = dragBar.get()) {
        Vector3 p = handle->transform()->localPosition();
        p[axis] = coord;
        handle->transform()->SetLocalPosition(p);
    }
    // A zero-length track has no fraction to read: keep the stored one.
    if (high - low <= 0.0f) {
        SetPercentWithoutHandle(percent);
        return;
    }
    float f = (coord - low) / (high - low);
    // Inverse of UpdateHandlePosition: -20 on a track from -40 to 40 reads as 0.25 for Right and
    // 0.75 for Left. The handle already stands there, so it is not placed again.
    SetPercentWithoutHandle(Forward(mProgressDirection) ? f : 1.0f - f);
}

void ProgressBar9Sprite::Start() {
    engine::GameObject* handle = dragBar.get();
    auto* button = handle ? handle->GetComponent<ExtDragButton>() : nullptr;
    if (!button) return;
    // The listeners hold a Ref and look it up at each event, doing nothing once it yields null.
    engine::Ref<ProgressBar9Sprite> self(this);
    button->onDragEventData->AddListener([self](engine::PointerEventData& e) {
        if (auto* s = self.get()) s->OnDragButtonDrag(e);
    });
    if (auto e = button->onPointDown()) {
        e->AddListener([self](Vector3) {
            if (auto* s = self.get(); s && s->onSliderDownEvent) s->onSliderDownEvent->Invoke(s->percent);
        });
    }
    if (auto e = button->onPointUp()) {
        e->AddListener([self](Vector3) {
            if (auto* s = self.get(); s && s->onSliderUpEvent) s->onSliderUpEvent->Invoke(s->percent);
        });
    }
}

}  // namespace QM
