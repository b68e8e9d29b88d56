#pragma once
// QMSelectable: the base of the system's own pressable controls. Shows Normal, Highlighted
// (= checked), Pressed or Disabled by colour tint, sprite swap or animation trigger; shrinks its
// object (or parent) by zoomScale while Pressed; shows an optional highlight object while
// Highlighted. No navigation, no select/deselect notices, no registry of controls.
//
// Contract (main thread only):
//  1. Pointer flags and isCheck are stored even while the component is inactive; only an active
//     component evaluates and shows its state.
//  2. The zoom factor is applied once per press (isZoomStatus) and undone by the same factor on
//     leaving Pressed, even if zoomScale changed meanwhile; a zero factor restores the saved scale.

#include <memory>

#include "engine/core/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {
class Animator;
class Graphic;
class Image;
}  // namespace engine

namespace QM {

class QMSelectable : public engine::UIBehaviour,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerEnterHandler,
                     public engine::IPointerExitHandler {
  public:
    using Transition = engine::Transition;
    using SelectionState = engine::SelectionState;

    float zoomScale = 0.9f;
    bool scaleWithParent = false;

    const engine::Navigation& navigation() const { return m_Navigation; }
    void SetNavigation(const engine::Navigation& v);
    Transition transition() const { return m_Transition; }
    void SetTransition(Transition v);
    const engine::ColorBlock& colors() const { return m_Colors; }
    void SetColors(const engine::ColorBlock& v);
    const engine::SpriteState& spriteState() const { return m_SpriteState; }
    void SetSpriteState(const engine::SpriteState& v);
    const engine::AnimationTriggers& animationTriggers() const { return m_AnimationTriggers; }
    void SetAnimationTriggers(const engine::AnimationTriggers& v);
    engine::Graphic* targetGraphic() const { return m_TargetGraphic.get(); }
    void SetTargetGraphic(engine::Graphic* g);
    bool interactable() const { return m_Interactable; }
    void SetInteractable(bool v);
    bool isCheck() const { return m_isCheck; }
    // Stores the flag and evaluates, changed or not.
    void SetIsCheck(bool v);
    // The target graphic when it is an image; writing sets the target without re-showing.
    engine::Image* image() const;
    void SetImage(engine::Image* img);
    engine::Animator* animator() const;
    engine::GameObject* highlightObject() const { return m_highlightObj.get(); }
    void SetHighlightObject(engine::GameObject* obj) { m_highlightObj = obj; }
    bool isZoomStatus() const { return isZoomStatus_; }

    virtual bool IsInteractable() const { return m_GroupsAllowInteraction && m_Interactable; }
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerEnter(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;

    SelectionState currentSelectionState() const { return m_CurrentSelectionState; }
    bool isPointerInside() const { return isPointerInside_; }
    bool isPointerDown() const { return isPointerDown_; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    void OnDidApplyAnimationProperties() override { OnSetProperty(); }

    bool IsHighlighted() const;
    bool IsPressed() const;
    void UpdateSelectionState();
    virtual void InstantClearState();
    virtual void DoStateTransition(SelectionState state, bool instant);
    // Evaluation after a pointer flag or isCheck changed (only while active).
    void EvaluateAndTransitionToSelectionState();
    // Internal evaluation: the stored state, or Disabled while active and not interactable.
    void OnSetProperty(bool instant = false);

    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;

  private:
    void ZoomStep(bool needZoom);

    engine::Navigation m_Navigation;
    Transition m_Transition = Transition::ColorTint;
    engine::ColorBlock m_Colors;
    engine::SpriteState m_SpriteState;
    engine::AnimationTriggers m_AnimationTriggers;
    bool m_Interactable = true;
    engine::Ref<engine::Graphic> m_TargetGraphic;
    bool isZoomStatus_ = false;
    float appliedZoom_ = 1.0f;
    engine::Vector3 scaleBeforeZoom_;
    engine::Ref<engine::Transform> zoomTarget_;
    engine::Ref<engine::GameObject> m_highlightObj;
    bool m_isCheck = false;
    bool m_GroupsAllowInteraction = true;
    SelectionState m_CurrentSelectionState = SelectionState::Normal;
};

}  // namespace QM
