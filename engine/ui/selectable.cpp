/*
 * Pointer and selection callbacks record three flags, from which UpdateSelectionState picks a
 * state. OnSetProperty replaces that state with Disabled when an active control may not be used,
 * and DoStateTransition turns the result into a tint, a sprite or an animation trigger. Setters
 * enter at OnSetProperty, so they re-show the stored state without looking at the flags again.
 * state_ itself is never set to Disabled, which lets a control return to the right look as soon as
 * it becomes interactable. Button adds a click event that pointer clicks and submits both reach
 * through Press.
 */
#include "engine/ui/selectable.h"

#include "engine/anim/animator.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"

namespace engine {

void ApplyColorTint(Graphic* target, Color color, float duration) {
    if (target) target->CrossFadeColor(color, duration, true, true);
}

// A target that is null or not an Image is left alone. A null sprite is still passed on, and the
// Normal state relies on this to replace the sprite of the state before it.
void ApplySpriteSwap(Graphic* target, std::shared_ptr<Sprite> sprite) {
    if (auto* img = dynamic_cast<Image*>(target)) img->SetOverrideSprite(std::move(sprite));
}

void ApplyAnimationTrigger(Animator* animator, const AnimationTriggers& t, const std::string& trigger) {
    if (!animator || !animator->isActiveAndEnabled() || !animator->runtimeAnimatorController ||
        trigger.empty())
        return;
    // All four triggers are reset before one is set, so a trigger still pending from an earlier
    // state cannot fire along with the new one.
    animator->ResetTrigger(t.normalTrigger);
    animator->ResetTrigger(t.pressedTrigger);
    animator->ResetTrigger(t.highlightedTrigger);
    animator->ResetTrigger(t.disabledTrigger);
    animator->SetTrigger(trigger);
}

bool GroupsAllowInteraction(GameObject* obj) {
    bool allow = true;
    for (Transform* t = obj ? obj->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            // A disabled group neither blocks interaction nor ends the climb.
            if (!g->enabled()) continue;
            if (!g->interactable()) {
                allow = false;
                stop = true;
            }
            // The climb ends only after the inner loop, so the other groups on this same object
            // still have their say.
            if (g->ignoreParentGroups()) stop = true;
        }
        if (stop) break;
    }
    return allow;
}

// Returns true only when the stored value really changed, so assigning an equal value does not
// restart a transition. T needs operator==, which the settings records provide.
template <class T>
static bool SetIfChanged(T& field, const T& v) {
    if (field == v) return false;
    field = v;
    return true;
}

void Selectable::SetInteractable(bool v) {
    if (SetIfChanged(interactable_, v)) OnSetProperty();
}
void Selectable::SetTargetGraphic(Graphic* g) {
    if (targetGraphic_.get() == g) return;
    targetGraphic_ = g;
    OnSetProperty();
}
void Selectable::SetTransition(Transition t) {
    if (SetIfChanged(transition_, t)) OnSetProperty();
}
void Selectable::SetColors(const ColorBlock& c) {
    if (SetIfChanged(colors_, c)) OnSetProperty();
}
void Selectable::SetSpriteState(const SpriteState& s) {
    if (SetIfChanged(spriteState_, s)) OnSetProperty();
}
void Selectable::SetAnimationTriggers(const AnimationTriggers& t) {
    if (SetIfChanged(triggers_, t)) OnSetProperty();
}
void Selectable::SetNavigation(const Navigation& n) {
    if (SetIfChanged(navigation_, n)) OnSetProperty();
}

Image* Selectable::image() const {
    return dynamic_cast<Image*>(targetGraphic_.get());
}
Animator* Selectable::animator() const {
    return GetComponent<Animator>();
}

void Selectable::Awake() {
    // A graphic assigned before Awake is kept; otherwise the one on the same object becomes the
    // target.
    if (!targetGraphic_) targetGraphic_ = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    // Pointer flags play no part here: a control that comes back starts as Highlighted if
    // selected, else Normal, until the next pointer event.
    state_ = hasSelection_ ? SelectionState::Highlighted : SelectionState::Normal;
    // The cached group verdict must be refreshed before IsInteractable reads it on the next line.
    groupsAllowInteraction_ = GroupsAllowInteraction(gameObject());
    DoStateTransition(IsInteractable() ? state_ : SelectionState::Disabled, true);
}

void Selectable::OnDisable() {
    InstantClearState();
}

// Re-shows the state only when the verdict flips, so group changes that make no difference to this
// control cause no new fade or trigger.
void Selectable::OnCanvasGroupChanged() {
    bool allow = GroupsAllowInteraction(gameObject());
    if (allow != groupsAllowInteraction_) {
        groupsAllowInteraction_ = allow;
        OnSetProperty();
    }
}

void Selectable::OnSetProperty() {
    SelectionState shown = IsActive() && !IsInteractable() ? SelectionState::Disabled : state_;
    DoStateTransition(shown, false);
}

// Pressed needs the pointer both down and inside. Dragging out with the button held therefore
// shows Highlighted if the control is selected, else Normal, and dragging back in shows Pressed
// again.
void Selectable::UpdateSelectionState() {
    if (IsPressed()) {
        state_ = SelectionState::Pressed;
    } else if (IsHighlighted()) {
        state_ = SelectionState::Highlighted;
    } else {
        state_ = SelectionState::Normal;
    }
}

void Selectable::EvaluateAndTransitionToSelectionState() {
    if (!IsActive()) return;
    UpdateSelectionState();
    OnSetProperty();
}

// Drops the interaction flags and puts the neutral look back at once. It does not go through
// DoStateTransition, which shows nothing once the object is inactive in the hierarchy. state_
// keeps its old value until OnEnable works it out again.
void Selectable::InstantClearState() {
    isPointerInside_ = isPointerDown_ = hasSelection_ = false;
    switch (transition_) {
        case Transition::ColorTint:
            ApplyColorTint(targetGraphic_.get(), Color::white(), 0.0f);
            break;
        case Transition::SpriteSwap:
            ApplySpriteSwap(targetGraphic_.get(), nullptr);
            break;
        case Transition::Animation:
            ApplyAnimationTrigger(animator(), triggers_, triggers_.normalTrigger);
            break;
        default:
            break;
    }
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    Color color;
    std::shared_ptr<Sprite> sprite;
    std::string trigger;
    switch (state) {
        // Normal has no sprite of its own: sprite stays null, which takes the override of the
        // previous state away.
        case SelectionState::Normal:
            color = colors_.normalColor;
            trigger = triggers_.normalTrigger;
            break;
        case SelectionState::Highlighted:
            color = colors_.highlightedColor;
            sprite = spriteState_.highlightedSprite;
            trigger = triggers_.highlightedTrigger;
            break;
        case SelectionState::Pressed:
            color = colors_.pressedColor;
            sprite = spriteState_.pressedSprite;
            trigger = triggers_.pressedTrigger;
            break;
        case SelectionState::Disabled:
            color = colors_.disabledColor;
            sprite = spriteState_.disabledSprite;
            trigger = triggers_.disabledTrigger;
            break;
    }
    if (!gameObject()->activeInHierarchy()) return;
    switch (transition_) {
        case Transition::ColorTint:
            ApplyColorTint(targetGraphic_.get(), color * colors_.colorMultiplier,
                           instant ? 0.0f : colors_.fadeDuration);
            break;
        case Transition::SpriteSwap:
            ApplySpriteSwap(targetGraphic_.get(), sprite);
            break;
        case Transition::Animation:
            ApplyAnimationTrigger(animator(), triggers_, trigger);
            break;
        default:
            break;
    }
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    if (IsInteractable() && navigation_.mode != Navigation::Mode::None) {
        if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(gameObject(), &e);
    }
    // Recorded even while the control is not interactable. If it becomes interactable with the
    // button still held, the stored Pressed state is what gets shown.
    isPointerDown_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    isPointerDown_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    isPointerInside_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(BaseEventData&) {
    hasSelection_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
    hasSelection_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    // Does nothing while the event system is in the middle of a selection change, which keeps a
    // selection callback from starting another one.
    if (!es || es->alreadySelecting()) return;
    es->SetSelectedGameObject(gameObject());
}

// The check is made here, so a disabled or inactive button ignores clicks and submits alike.
void Button::Press() {
    if (!IsActive() || !IsInteractable()) return;
    // A listener may replace the event object: keep this one alive while it runs.
    auto event = onClick_;
    if (event) event->Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) {
    Press();
}

}  // namespace engine
