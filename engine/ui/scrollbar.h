#pragma once
// Scrollbar: a value from 0 to 1 with a handle size from 0 to 1 and a value-changed listener list.
// The stand-in has no handle to drag: code (and tests) set the value, which raises the list when
// it changes. Main thread only.

#include "engine/math/math.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Scrollbar final : public UIBehaviour {
  public:
    class ScrollEvent : public UIEvent<float> {};
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    float value() const { return m_Value; }
    // Clamped to 0..1; raises onValueChanged when the stored value changes.
    void SetValue(float v) {
        v = Mathf::Clamp01(v);
        if (v == m_Value) return;
        m_Value = v;
        m_OnValueChanged.Invoke(v);
    }
    void SetValueWithoutNotify(float v) { m_Value = Mathf::Clamp01(v); }
    float size() const { return m_Size; }
    void SetSize(float v) { m_Size = Mathf::Clamp01(v); }
    Direction direction = Direction::LeftToRight;
    ScrollEvent& onValueChanged() { return m_OnValueChanged; }

  private:
    float m_Value = 0.0f;
    float m_Size = 0.2f;
    ScrollEvent m_OnValueChanged;
};

}  // namespace engine
