/*
 * Clicks and submits both go through Flip, which ignores them while the control is inactive or not
 * interactable; SetIsOn called from code skips that check.
 */
#include "engine/ui/toggle.h"

namespace engine {

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    // Stored before the event, so a listener reading isOn() sees the new value.
    isOn_ = on;
    auto event = onValueChanged_;  // a listener may replace the event object
    if (event) event->Invoke(on);
}

void Toggle::Flip() {
    if (!IsActive() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Flip();
}

void Toggle::OnSubmit(BaseEventData&) {
    Flip();
}

}  // namespace engine
