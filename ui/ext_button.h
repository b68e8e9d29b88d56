#pragma once
// ExtButton: the system's button - click, double click, long-touch start and repeating ticks,
// press / release / exit events with the pointer position - and ExtDragButton, which adds drag
// begin, drag and drag end events.
//
// Contract (main thread only):
//  1. Times come from a monotonic clock in seconds (the engine's real time since start unless a
//     test injects another with SetClock); "unset" is an empty optional, never a magic date.
//  2. Intervals are whole milliseconds: a double click needs the second press < 400 ms after the
//     first; the long-touch start comes at >= 800 ms held, then a tick every >= 200 ms, checked
//     once per frame in the late update, never start and tick in the same frame.
//  3. A release always ends the long touch, also one that arrives while the button is not
//     interactable (otherwise ticks would go on after the finger is lifted).
//  4. Event objects may be replaced; onLongTouchTrigger is absent until a template or script
//     supplies one.

#include <functional>
#include <memory>
#include <optional>

#include "engine/math/math.h"
#include "engine/ui/ui_event.h"
#include "ui/qm_selectable.h"

namespace QM {

class ExtButton : public QMSelectable, public engine::IPointerClickHandler {
  public:
    static constexpr float s_DoubleClickIntervalTime = 400;
    static constexpr float s_LongTouchStartIntervalTime = 800;
    static constexpr float s_LongTouchTriggerIntervalTime = 200;

    class ButtonClickedEvent : public engine::UIEvent<> {};
    class ButtonClickedTouchEventData : public engine::UIEvent<engine::Vector3> {};
    class DoubleClickedEvent : public engine::UIEvent<> {};
    class LongClickStartEvent : public engine::UIEvent<> {};
    class LongClickEvent : public engine::UIEvent<> {};
    class PointUpEvent : public engine::UIEvent<engine::Vector3> {};
    class PointerExitEvent : public engine::UIEvent<> {};
    class ButtonPointDownEvent : public engine::UIEvent<engine::Vector3> {};

    using Clock = std::function<double()>;
    // Replaces the clock of every button (null restores the engine's real time).
    static void SetClock(Clock clock);
    static double Now();

#define QM_EVENT_PROPERTY(Type, name, member)   \
    const std::shared_ptr<Type>& name() const { \
        return member;                          \
    }                                           \
    void Set_##name(std::shared_ptr<Type> e) {  \
        member = std::move(e);                  \
    }
    QM_EVENT_PROPERTY(ButtonClickedEvent, onClick, m_OnClick)
    QM_EVENT_PROPERTY(DoubleClickedEvent, onDoubleClick, m_onDoubleClick)
    QM_EVENT_PROPERTY(LongClickStartEvent, onLongTouchStart, m_onLongTouchStart)
    QM_EVENT_PROPERTY(LongClickEvent, onLongTouchTrigger, m_onLongTouchTrigger)
    QM_EVENT_PROPERTY(PointUpEvent, onPointUp, m_onPointUp)
    QM_EVENT_PROPERTY(PointerExitEvent, onPointExit, m_onPointExit)
    QM_EVENT_PROPERTY(ButtonPointDownEvent, onPointDown, m_onPointDown)
#undef QM_EVENT_PROPERTY

    std::shared_ptr<ButtonClickedTouchEventData> onClickEventData =
        std::make_shared<ButtonClickedTouchEventData>();
    bool enableLongTouch = false;
    float longClickIntervalTime = 100;  // read by scripts only
    float longClickNeedTime = 600;      // read by scripts only

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;

  protected:
    void LateUpdate() override;

  private:
    static engine::Vector3 PointerPosition(const engine::PointerEventData& e) {
        return {e.position.x, e.position.y, 0.0f};
    }
    static double Millis(double from, double to);

    std::shared_ptr<DoubleClickedEvent> m_onDoubleClick = std::make_shared<DoubleClickedEvent>();
    std::shared_ptr<LongClickEvent> m_onLongTouchTrigger;
    std::shared_ptr<LongClickStartEvent> m_onLongTouchStart = std::make_shared<LongClickStartEvent>();
    std::shared_ptr<PointUpEvent> m_onPointUp = std::make_shared<PointUpEvent>();
    std::shared_ptr<PointerExitEvent> m_onPointExit = std::make_shared<PointerExitEvent>();
    std::shared_ptr<ButtonPointDownEvent> m_onPointDown = std::make_shared<ButtonPointDownEvent>();
    std::optional<double> m_firstTime, m_secondTime, m_longTouchTime, m_lastLongTouchTriggerTime;
    std::shared_ptr<ButtonClickedEvent> m_OnClick = std::make_shared<ButtonClickedEvent>();
};

class ExtDragButton : public ExtButton,
                      public engine::IBeginDragHandler,
                      public engine::IDragHandler,
                      public engine::IEndDragHandler {
  public:
    class ButtonOnDragEventData : public engine::UIEvent<engine::PointerEventData&> {};

    std::shared_ptr<ButtonOnDragEventData> onDragEventData = std::make_shared<ButtonOnDragEventData>();
    std::shared_ptr<ButtonOnDragEventData> onBeginDrag = std::make_shared<ButtonOnDragEventData>();
    std::shared_ptr<ButtonOnDragEventData> onEndDrag = std::make_shared<ButtonOnDragEventData>();

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
};

}  // namespace QM
