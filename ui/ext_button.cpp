#include "ui/ext_button.h"

#include <cmath>

#include "engine/core/call_out.h"
#include "engine/loop/time.h"
#include "ui/extension.h"

namespace QM {

namespace {
ExtButton::Clock& ClockSlot() {
    static ExtButton::Clock clock;
    return clock;
}

// Raises an event that a listener may replace meanwhile (the running object stays alive); false
// when a listener destroyed the button, which must then touch nothing of its own.
template <class E, class... A>
bool Raise(const engine::Object* self, const std::shared_ptr<E>& event, A&&... args) {
    auto keep = event;
    if (!keep) return true;
    return engine::CallOut(self, [&] { keep->Invoke(std::forward<A>(args)...); });
}
}  // namespace

void ExtButton::SetClock(Clock clock) {
    ClockSlot() = std::move(clock);
}

double ExtButton::Now() {
    const Clock& c = ClockSlot();
    return c ? c() : engine::Time::realtimeSinceStartup();
}

double ExtButton::Millis(double from, double to) {
    // Whole milliseconds; the small bias keeps 0.3 s from reading as 299 ms.
    return std::floor((to - from) * 1000.0 + 1e-6);
}

void ExtButton::OnPointerDown(engine::PointerEventData& e) {
    if (!IsActive() || !IsInteractable()) return;
    QMSelectable::OnPointerDown(e);
    const double now = Now();
    m_longTouchTime = now;
    if (!m_firstTime) {
        m_firstTime = now;
    } else {
        m_secondTime = now;
    }
    Extension::PlayParticle(gameObject());
    (void)Raise(this, m_onPointDown, PointerPosition(e));
}

void ExtButton::OnPointerUp(engine::PointerEventData& e) {
    if (!IsActive() || !IsInteractable()) {
        m_longTouchTime.reset();
        m_lastLongTouchTriggerTime.reset();
        return;
    }
    QMSelectable::OnPointerUp(e);
    if (m_firstTime && m_secondTime) {
        if (Millis(*m_firstTime, *m_secondTime) < s_DoubleClickIntervalTime) {
            if (!Raise(this, m_onDoubleClick)) return;
        } else {
            m_firstTime = Now();
            m_secondTime.reset();
        }
    }
    m_longTouchTime.reset();
    m_lastLongTouchTriggerTime.reset();
    (void)Raise(this, m_onPointUp, PointerPosition(e));
}

void ExtButton::OnPointerExit(engine::PointerEventData& e) {
    QMSelectable::OnPointerExit(e);
    m_firstTime.reset();
    m_secondTime.reset();
    m_longTouchTime.reset();
    m_lastLongTouchTriggerTime.reset();
    (void)Raise(this, m_onPointExit);
}

void ExtButton::OnPointerClick(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left || !IsActive() || !IsInteractable()) return;
    if (!Raise(this, m_OnClick)) return;
    (void)Raise(this, onClickEventData, PointerPosition(e));
}

void ExtButton::LateUpdate() {
    if (!enableLongTouch || !m_longTouchTime) return;
    const double now = Now();
    if (Millis(*m_longTouchTime, now) >= s_LongTouchStartIntervalTime && !m_lastLongTouchTriggerTime) {
        // Marked first: a listener may destroy the button or release it (which clears the mark).
        m_lastLongTouchTriggerTime = now;
        (void)Raise(this, m_onLongTouchStart);
        return;  // the first tick comes in a later frame
    }
    if (m_lastLongTouchTriggerTime &&
        Millis(*m_lastLongTouchTriggerTime, now) >= s_LongTouchTriggerIntervalTime) {
        m_lastLongTouchTriggerTime = now;
        (void)Raise(this, m_onLongTouchTrigger);
    }
}

void ExtDragButton::OnBeginDrag(engine::PointerEventData& e) {
    (void)Raise(this, onBeginDrag, e);
}
void ExtDragButton::OnDrag(engine::PointerEventData& e) {
    (void)Raise(this, onDragEventData, e);
}
void ExtDragButton::OnEndDrag(engine::PointerEventData& e) {
    (void)Raise(this, onEndDrag, e);
}

}  // namespace QM
