#pragma once
// ProgressBar9Sprite: shows a fraction as a bar that grows in one of four directions from a fixed
// edge; with a drag handle (an ExtDragButton) it doubles as a slider.
//
// Contract (main thread only): the fraction is not clamped by SetPercent (a bar above 1 outgrows
// fullSize); a drag clamps the handle to its track and gives a fraction in [0, 1]. A track of
// length 0 (handle as long as the bar) keeps the stored fraction.

#include <memory>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace QM {

class ProgressBar9Sprite : public engine::UIBehaviour {
  public:
    enum class ProgressDirection { ProgressUp = 0, ProgressDown = 1, ProgressLeft = 2, ProgressRight = 3 };
    class ProgessUpdatePercentEventData : public engine::UIEvent<float> {};

    static constexpr engine::Vector2 S_PointUp{0.5f, 1.0f};
    static constexpr engine::Vector2 S_PointDown{0.5f, 0.0f};
    static constexpr engine::Vector2 S_PointLeft{0.0f, 0.5f};
    static constexpr engine::Vector2 S_PointRight{1.0f, 0.5f};
    static constexpr float s_Precision = 0.000001f;
    static ProgressDirection DefaultDirection;

    engine::Ref<engine::GameObject> progressBar;
    engine::Ref<engine::GameObject> progressBg;
    engine::Ref<engine::GameObject> progressBarSize;
    std::shared_ptr<ProgessUpdatePercentEventData> onUpdatePercent =
        std::make_shared<ProgessUpdatePercentEventData>();
    std::shared_ptr<ProgessUpdatePercentEventData> onSliderUpEvent =
        std::make_shared<ProgessUpdatePercentEventData>();
    std::shared_ptr<ProgessUpdatePercentEventData> onSliderDownEvent =
        std::make_shared<ProgessUpdatePercentEventData>();
    float percent = 1.0f;
    engine::Vector2 fullSize{100.0f, 20.0f};
    engine::Vector2 minSize{10.0f, 10.0f};
    engine::Ref<engine::GameObject> dragBar;

    ProgressDirection progressDirection() const { return mProgressDirection; }
    void SetProgressDirection(ProgressDirection d);

    // Stores the fraction, raises onUpdatePercent, resizes the bar, moves the handle.
    void SetPercent(float value);
    void UpdateProgressPercent();
    void UpdateProgressDirection();
    // Wires the handle's drag, press and release events (also callable by scripts).
    void Start() override;
    void OnDragButtonDrag(engine::PointerEventData& e);

  private:
    void SetPercentWithoutHandle(float value);
    void UpdateHandlePosition();
    // The handle's track on the growing axis; false for a direction outside 0..3.
    bool Track(int& axis, float& low, float& high) const;
    bool Growing(float& t) const;

    ProgressDirection mProgressDirection = ProgressDirection::ProgressRight;
};

}  // namespace QM
