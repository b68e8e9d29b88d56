#pragma once
// Toggle: an on/off control. A primary-button click or a submit flips it; every change of the
// value raises onValueChanged with the new value. Main thread only.

#include <memory>

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  public:
    class ToggleEvent : public UIEvent<bool> {};

    bool isOn() const { return isOn_; }
    // Sets the value; listeners hear of a change only.
    void SetIsOn(bool on);
    const std::shared_ptr<ToggleEvent>& onValueChanged() const { return onValueChanged_; }

    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;

    bool isOn_ = true;  // serialized as "isOn"

  private:
    void Flip();
    std::shared_ptr<ToggleEvent> onValueChanged_ = std::make_shared<ToggleEvent>();
};

}  // namespace engine
