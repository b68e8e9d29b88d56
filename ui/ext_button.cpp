#include "ui/ext_button.h"

#include <cmath>

#include "engine/loop/time.h"
#include "ui/extension.h"

namespace QM {

namespace {
ExtButton::Clock& ClockSlot() {
    static ExtButton::Clock clock;
    return clock;
}

// Raises an event that a listener may replace meanwhile: the running object stays alive.
template <class E, class... A>
void Raise(const std::shared_ptr<E>& event, A&&... args) {
    if (auto keep = event) keep->Invoke(std::forward<A>(args)...);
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
    Raise(m_onPointDown, PointerPosition(e));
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
            Raise(m_onDoubleClick);
        } else {
            m_firstTime = Now();
            m_secondTime.reset();
        }
    }
    m_longTouchTime.reset();
    m_lastLongTouchTriggerTime.reset();
    Raise(m_onPointUp, PointerPosition(e));
}

void ExtButton::OnPointerExit(engine::PointerEventData& e) {
    QMSelectable::OnPointerExit(e);
    m_firstTime.reset();
    m_secondTime.reset();
    m_longTouchTime.reset();
    m_lastLongTouchTriggerTime.reset();
    Raise(m_onPointExit);
}

void ExtButton::OnPointerClick(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left || !IsActive() || !IsInteractable()) return;
    Raise(m_OnClick);
    Raise(onClickEventData, PointerPosition(e));
}

void ExtButton::LateUpdate() {
    if (!enableLongTouch || !m_longTouchTime) return;
    const double now = Now();
    if (Millis(*m_longTouchTime, now) >= s_LongTouchStartIntervalTime && !m_lastLongTouchTriggerTime) {
        Raise(m_onLongTouchStart);
        m_lastLongTouchTriggerTime = now;
        return;  // the first tick comes in a later frame
    }
    if (m_lastLongTouchTriggerTime &&
        Millis(*m_lastLongTouchTriggerTime, now) >= s_LongTouchTriggerIntervalTime) {
        Raise(m_onLongTouchTrigger);
        m_lastLongTouchTriggerTime = now;
    }
}

void ExtDragButton::OnBeginDrag(engine::PointerEventData& e) {
    Raise(onBeginDrag, e);
}
void ExtDragButton::OnDrag(engine::PointerEventData& e) {
    Raise(onDragEventData, e);
}
void ExtDragButton::OnEndDrag(engine::PointerEventData& e) {
    Raise(onEndDrag, e);
}

}  // namespace QM
