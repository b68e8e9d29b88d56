/*
 * Turns taps into a check state shown by two marker objects. Awake picks the button to listen to
 * and looks up unset markers; a tap then runs OnClickHandler, which raises the click event, asks
 * the validation callback, and only then changes the state and raises the check event. The handler
 * stops as soon as CallOut returns false, since the object may be gone by then.
 */
#include "ui/radio_button.h"

#include "engine/core/call_out.h"
#include "engine/core/transform.h"
#include "ui/ext_button.h"

namespace QM {

void RadioButton::Awake() {
    mButton = GetComponent<engine::Button>();
    mExtButton = GetComponent<ExtButton>();
    // Listening to both would handle one tap twice (a checked button would toggle back).
    engine::Ref<RadioButton> self(this);
    // The listener holds a Ref, not a raw pointer, so a click arriving after this object is
    // destroyed does nothing.
    auto handler = [self] {
        if (RadioButton* r = self.get()) r->OnClickHandler();
    };
    if (mExtButton) {
        if (auto e = mExtButton->onClick()) e->AddListener(handler);
    } else if (mButton) {
        if (auto e = mButton->onClick()) e->AddListener(handler);
    }
    engine::Transform* parent = transform()->parent();
    // A marker that is already assigned is kept; the lookup searches under the parent, so it finds
    // siblings of this object.
    if (!ndSelect && parent) {
        if (engine::Transform* t = parent->Find("nd_sel")) ndSelect = t->gameObject();
    }
    if (!ndUnselect && parent) {
        if (engine::Transform* t = parent->Find("nd_unsel")) ndUnselect = t->gameObject();
    }
}

void RadioButton::SetIsCheck(bool v) {
    if (auto* s = ndSelect.get()) s->SetActive(v);
    if (auto* u = ndUnselect.get()) u->SetActive(!v);
    bIsCheck = v;
}

void RadioButton::SetCheck(bool bCheck, bool invokEvent) {
    SetIsCheck(bCheck);
    if (invokEvent) {
        if (auto e = m_OnCheck) e->Invoke();
    }
}

void RadioButton::SetTouchEnable(bool v) {
    mTouchEnable = v;
    if (auto* b = mButton.get()) b->SetInteractable(v);
    if (auto* b = mExtButton.get()) b->SetInteractable(v);
}

void RadioButton::OnClickHandler() {
    if (!mTouchEnable) return;
    // The click listeners and the check may destroy the button or set another check.
    if (auto e = m_OnClick)
        if (!engine::CallOut(this, [&] { e->Invoke(); })) return;
    if (const ValidateCheckable check = OnValidateCheck) {
        const bool wasChecked = bIsCheck;
        bool allowed = true;
        if (!engine::CallOut(this, [&] { allowed = check(wasChecked); }) || !allowed) return;
    }
    if (bEnableUncheck) {
        SetCheck(!bIsCheck, true);
    } else {
        // Without unchecking, a tap on a checked button leaves it checked but still raises the
        // check event.
        SetIsCheck(true);
        SetCheck(true, true);
    }
}

}  // namespace QM
