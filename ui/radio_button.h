#pragma once
// RadioButton: turns the button on its object into a check button - a check state shown by two
// marker objects, a check event, and an optional veto by a validation callback.
//
// Contract (main thread only): each tap is handled once. With both a standard Button and an
// ExtButton on the object only the ExtButton's click is listened to (both report the same tap).

#include <functional>
#include <memory>

#include "engine/core/object.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace QM {

class ExtButton;

class RadioButton : public engine::UIBehaviour {
  public:
    class RadioButtonClickEvent : public engine::UIEvent<> {};
    using CheckEvent = engine::Button::ButtonClickedEvent;
    // Given the current state, answers whether a click may change it.
    using ValidateCheckable = std::function<bool(bool bCheck)>;

    const std::shared_ptr<CheckEvent>& onCheck() const { return m_OnCheck; }
    void SetOnCheck(std::shared_ptr<CheckEvent> e) { m_OnCheck = std::move(e); }
    const std::shared_ptr<RadioButtonClickEvent>& onClick() const { return m_OnClick; }
    void SetOnClick(std::shared_ptr<RadioButtonClickEvent> e) { m_OnClick = std::move(e); }

    bool isCheck() const { return bIsCheck; }
    // Shows the matching marker; raises nothing.
    void SetIsCheck(bool v);
    // Writes isCheck, then raises onCheck when invokEvent is set (changed or not).
    void SetCheck(bool bCheck, bool invokEvent = true);
    bool touchEnable() const { return mTouchEnable; }
    void SetTouchEnable(bool v);

    engine::Ref<engine::GameObject> ndSelect;
    engine::Ref<engine::GameObject> ndUnselect;
    bool bEnableUncheck = true;
    ValidateCheckable OnValidateCheck;

    // The click handler (public so code and scripts can drive it like a tap).
    void OnClickHandler();

  protected:
    void Awake() override;

  private:
    std::shared_ptr<CheckEvent> m_OnCheck = std::make_shared<CheckEvent>();
    std::shared_ptr<RadioButtonClickEvent> m_OnClick = std::make_shared<RadioButtonClickEvent>();
    bool mTouchEnable = true;
    bool bIsCheck = false;
    engine::Ref<engine::Button> mButton;
    engine::Ref<ExtButton> mExtButton;
};

}  // namespace QM
