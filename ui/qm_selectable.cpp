/*
 * Turns pointer, check and interactable changes into one visual state and applies it. Pointer
 * events and the check flag go through an evaluation that recomputes the stored state, while
 * property setters just show the stored state again with the new settings. Both end in
 * DoStateTransition, which drives the colour, sprite or animation, the highlight object and the
 * press zoom. Disabled is laid over the stored state at display time and not saved, and disabling
 * the component clears the pointer flags and undoes the visuals.
 */
#include "ui/qm_selectable.h"

#include "engine/anim/animator.h"
#include "engine/core/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"

namespace QM {

using engine::Color;
using engine::InputButton;

namespace {
// Returns true only when the value differed and was stored, so setting an equal value does not
// restart a fade or fire an animation trigger again.
template <class T>
bool SetIfChanged(T& field, const T& v) {
    if (field == v) return false;
    field = v;
    return true;
}
}  // namespace

void QMSelectable::SetNavigation(const engine::Navigation& v) {
    if (SetIfChanged(m_Navigation, v)) OnSetProperty();
}
void QMSelectable::SetTransition(Transition v) {
    if (SetIfChanged(m_Transition, v)) OnSetProperty();
}
void QMSelectable::SetColors(const engine::ColorBlock& v) {
    if (SetIfChanged(m_Colors, v)) OnSetProperty();
}
void QMSelectable::SetSpriteState(const engine::SpriteState& v) {
    if (SetIfChanged(m_SpriteState, v)) OnSetProperty();
}
void QMSelectable::SetAnimationTriggers(const engine::AnimationTriggers& v) {
    if (SetIfChanged(m_AnimationTriggers, v)) OnSetProperty();
}
// Compares raw pointers because the field is a Ref, which is why SetIfChanged is not used here.
void QMSelectable::SetTargetGraphic(engine::Graphic* g) {
    if (m_TargetGraphic.get() == g) return;
    m_TargetGraphic = g;
    OnSetProperty();
}
void QMSelectable::SetInteractable(bool v) {
    if (SetIfChanged(m_Interactable, v)) OnSetProperty();
}
void QMSelectable::SetIsCheck(bool v) {
    m_isCheck = v;
    EvaluateAndTransitionToSelectionState();
}

// Null when there is no target or the target is another kind of graphic.
engine::Image* QMSelectable::image() const {
    return dynamic_cast<engine::Image*>(m_TargetGraphic.get());
}
void QMSelectable::SetImage(engine::Image* img) {
    m_TargetGraphic = img;
}
engine::Animator* QMSelectable::animator() const {
    return GetComponent<engine::Animator>();
}

void QMSelectable::Awake() {
    // A target assigned beforehand wins; the component's own Graphic is only the fallback.
    if (!m_TargetGraphic) m_TargetGraphic = GetComponent<engine::Graphic>();
}

void QMSelectable::OnEnable() {
    m_CurrentSelectionState = hasSelection_ ? SelectionState::Highlighted : SelectionState::Normal;
    OnSetProperty(true);
}

void QMSelectable::OnDisable() {
    InstantClearState();
}

void QMSelectable::OnCanvasGroupChanged() {
    bool allow = engine::GroupsAllowInteraction(gameObject());
    // Group changes that leave the combined answer the same cause no new transition.
    if (allow != m_GroupsAllowInteraction) {
        m_GroupsAllowInteraction = allow;
        OnSetProperty();
    }
}

// Needs the button held and the pointer inside. Dragging out with the button down leaves Pressed,
// and coming back in before release returns to it.
bool QMSelectable::IsPressed() const {
    return IsActive() && isPointerInside_ && isPointerDown_;
}
// Depends on the check flag, not on hovering: a pointer that merely enters an unchecked control
// leaves it Normal. Pressed takes precedence over a checked control.
bool QMSelectable::IsHighlighted() const {
    return IsActive() && !IsPressed() && m_isCheck;
}

void QMSelectable::UpdateSelectionState() {
    if (IsPressed()) {
        m_CurrentSelectionState = SelectionState::Pressed;
    } else if (IsHighlighted()) {
        m_CurrentSelectionState = SelectionState::Highlighted;
    } else {
        m_CurrentSelectionState = SelectionState::Normal;
    }
}

void QMSelectable::EvaluateAndTransitionToSelectionState() {
    // While inactive the callers have already stored their flag; the state itself stays as it was.
    if (!IsActive()) return;
    UpdateSelectionState();
    OnSetProperty(false);
}

void QMSelectable::OnSetProperty(bool instant) {
    // The override works on a local copy. A control pressed while not interactable shows Disabled
    // yet stores Pressed, so making it interactable during the hold shows Pressed at once.
    SelectionState state = m_CurrentSelectionState;
    if (IsActive() && !IsInteractable()) state = SelectionState::Disabled;
    DoStateTransition(state, instant);
}

// Looks are first gathered per state and then applied per transition type. Normal sets no sprite,
// so a sprite swap passes null for it.
void QMSelectable::DoStateTransition(SelectionState state, bool instant) {
    Color color;
    std::shared_ptr<engine::Sprite> sprite;
    std::string trigger;
    bool highlight = false, zoom = false;
    switch (state) {
        case SelectionState::Normal:
            color = m_Colors.normalColor;
            trigger = m_AnimationTriggers.normalTrigger;
            break;
        case SelectionState::Highlighted:
            color = m_Colors.highlightedColor;
            sprite = m_SpriteState.highlightedSprite;
            trigger = m_AnimationTriggers.highlightedTrigger;
            highlight = true;
            break;
        case SelectionState::Pressed:
            color = m_Colors.pressedColor;
            sprite = m_SpriteState.pressedSprite;
            trigger = m_AnimationTriggers.pressedTrigger;
            zoom = true;
            break;
        case SelectionState::Disabled:
            color = m_Colors.disabledColor;
            sprite = m_SpriteState.disabledSprite;
            trigger = m_AnimationTriggers.disabledTrigger;
            break;
        default:
            color = Color::black();
            break;
    }
    // Nothing is applied in an inactive hierarchy, and the highlight object and zoom are left
    // alone too.
    if (!gameObject()->activeInHierarchy()) return;
    switch (m_Transition) {
        case Transition::ColorTint:
            engine::ApplyColorTint(m_TargetGraphic.get(), color * m_Colors.colorMultiplier,
                                   instant ? 0.0f : m_Colors.fadeDuration);
            break;
        case Transition::SpriteSwap:
            engine::ApplySpriteSwap(m_TargetGraphic.get(), sprite);
            break;
        case Transition::Animation:
            engine::ApplyAnimationTrigger(animator(), m_AnimationTriggers, trigger);
            break;
        default:
            break;
    }
    if (auto* h = m_highlightObj.get()) h->SetActive(highlight);
    // Runs for each transition type, None included. States other than Pressed pass false, so a
    // control that becomes Disabled in mid-press also gets its scale back.
    ZoomStep(zoom);
}

void QMSelectable::ZoomStep(bool needZoom) {
    // Makes repeated calls harmless: without it, each evaluation during a press would multiply the
    // scale by zoomScale again.
    if (needZoom == isZoomStatus_) return;
    isZoomStatus_ = needZoom;
    engine::Transform* target = transform();
    if (scaleWithParent && target->parent()) target = target->parent();
    if (needZoom) {
        // Target and factor are remembered because scaleWithParent, the parent or zoomScale may
        // change before the release.
        zoomTarget_ = target;
        scaleBeforeZoom_ = target->localScale();
        appliedZoom_ = zoomScale;
        target->SetLocalScale(target->localScale() * zoomScale);
        return;
    }
    // Undo on the object that was shrunk, by the factor that was applied (not today's zoomScale,
    // which a script may have changed meanwhile); a zero factor cannot be divided out.
    if (zoomTarget_) target = zoomTarget_.get();
    if (appliedZoom_ != 0.0f) {
        // Dividing the factor out keeps scale changes made during the press: 1 shrinks to 0.9, a
        // script doubles it to 1.8, and the release gives 2. Restoring the saved scale would lose
        // the doubling.
        target->SetLocalScale(target->localScale() * (1.0f / appliedZoom_));
    } else {
        target->SetLocalScale(scaleBeforeZoom_);
    }
    zoomTarget_.reset();
}

// Resets the looks directly instead of through DoStateTransition, whose hierarchy check would skip
// the work when the object has been deactivated. ZoomStep then gives back the scale if the control
// was disabled in mid-press.
void QMSelectable::InstantClearState() {
    isPointerInside_ = isPointerDown_ = hasSelection_ = false;
    switch (m_Transition) {
        case Transition::ColorTint:
            engine::ApplyColorTint(m_TargetGraphic.get(), Color::white(), 0.0f);
            break;
        case Transition::SpriteSwap:
            engine::ApplySpriteSwap(m_TargetGraphic.get(), nullptr);
            break;
        case Transition::Animation:
            engine::ApplyAnimationTrigger(animator(), m_AnimationTriggers, m_AnimationTriggers.normalTrigger);
            break;
        default:
            break;
    }
    if (auto* h = m_highlightObj.get()) h->SetActive(false);
    ZoomStep(false);
}

void QMSelectable::OnPointerDown(engine::PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    // Only the event system selection depends on being interactable; the pointer flag below is
    // recorded either way, so it stays true to the button.
    if (IsInteractable() && m_Navigation.mode != engine::Navigation::Mode::None) {
        if (auto* es = engine::EventSystem::current()) es->SetSelectedGameObject(gameObject(), &e);
    }
    isPointerDown_ = true;
    EvaluateAndTransitionToSelectionState();
}

void QMSelectable::OnPointerUp(engine::PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    // Cleared wherever the pointer is, so a release outside the control also ends the press, and
    // entering again later does not show Pressed.
    isPointerDown_ = false;
    EvaluateAndTransitionToSelectionState();
}

void QMSelectable::OnPointerEnter(engine::PointerEventData&) {
    isPointerInside_ = true;
    EvaluateAndTransitionToSelectionState();
}

void QMSelectable::OnPointerExit(engine::PointerEventData&) {
    isPointerInside_ = false;
    EvaluateAndTransitionToSelectionState();
}

}  // namespace QM
