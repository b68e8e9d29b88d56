#pragma once
// The toolkit's standard pressable control (Selectable) and Button, with the shared settings
// records: colour block, sprite state, animation triggers, navigation and transition kinds.
//
// Contract (main thread only): the shown state is one of Normal, Highlighted, Pressed, Disabled;
// it is re-shown after every pointer, selection or setting change while the control is active.
// Colour fades go through the target graphic's renderer (recorded, applied at once).

#include <memory>
#include <string>

#include "engine/assets/asset.h"
#include "engine/core/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Animator;
class Graphic;
class Image;

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;
    static ColorBlock defaultColorBlock() { return {}; }
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

struct SpriteState {
    std::shared_ptr<Sprite> highlightedSprite;
    std::shared_ptr<Sprite> pressedSprite;
    std::shared_ptr<Sprite> disabledSprite;
    friend bool operator==(const SpriteState&, const SpriteState&) = default;
};

struct AnimationTriggers {
    std::string normalTrigger = "Normal";
    std::string highlightedTrigger = "Highlighted";
    std::string pressedTrigger = "Pressed";
    std::string disabledTrigger = "Disabled";
    friend bool operator==(const AnimationTriggers&, const AnimationTriggers&) = default;
};

struct Navigation {
    enum class Mode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
    Mode mode = Mode::Automatic;
    Ref<GameObject> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
    static Navigation defaultNavigation() { return {}; }
    friend bool operator==(const Navigation& a, const Navigation& b) {
        return a.mode == b.mode && a.selectOnUp == b.selectOnUp && a.selectOnDown == b.selectOnDown &&
               a.selectOnLeft == b.selectOnLeft && a.selectOnRight == b.selectOnRight;
    }
};

enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Disabled = 3 };

// Shows the picked colour, sprite or trigger on a control's target (the steps both selectable
// kinds share). trigger is fired only on an active, enabled animator that has a controller.
void ApplyColorTint(Graphic* target, Color color, float duration);
void ApplySpriteSwap(Graphic* target, std::shared_ptr<Sprite> sprite);
void ApplyAnimationTrigger(Animator* animator, const AnimationTriggers& triggers, const std::string& trigger);
// The interaction-group verdict for obj: the AND of the interactable flags of the groups met
// climbing from obj, stopping after an object with a group that is not interactable or
// ignores its parents.
bool GroupsAllowInteraction(GameObject* obj);

class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  public:
    bool interactable() const { return interactable_; }
    void SetInteractable(bool v);
    Graphic* targetGraphic() const { return targetGraphic_.get(); }
    void SetTargetGraphic(Graphic* g);
    Transition transition() const { return transition_; }
    void SetTransition(Transition t);
    const ColorBlock& colors() const { return colors_; }
    void SetColors(const ColorBlock& c);
    const SpriteState& spriteState() const { return spriteState_; }
    void SetSpriteState(const SpriteState& s);
    const AnimationTriggers& animationTriggers() const { return triggers_; }
    void SetAnimationTriggers(const AnimationTriggers& t);
    const Navigation& navigation() const { return navigation_; }
    void SetNavigation(const Navigation& n);
    Image* image() const;
    Animator* animator() const;

    virtual bool IsInteractable() const { return groupsAllowInteraction_ && interactable_; }
    SelectionState currentSelectionState() const { return state_; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    virtual void Select();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    void OnDidApplyAnimationProperties() override { OnSetProperty(); }

    bool IsPressed() const { return IsActive() && isPointerInside_ && isPointerDown_; }
    bool IsHighlighted() const { return IsActive() && !IsPressed() && (hasSelection_ || isPointerInside_); }
    void UpdateSelectionState();
    void EvaluateAndTransitionToSelectionState();
    virtual void InstantClearState();
    virtual void DoStateTransition(SelectionState state, bool instant);
    void OnSetProperty();

    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;

  private:
    Navigation navigation_;
    Transition transition_ = Transition::ColorTint;
    ColorBlock colors_;
    SpriteState spriteState_;
    AnimationTriggers triggers_;
    bool interactable_ = true;
    Ref<Graphic> targetGraphic_;
    bool groupsAllowInteraction_ = true;
    SelectionState state_ = SelectionState::Normal;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  public:
    class ButtonClickedEvent : public UIEvent<> {};

    const std::shared_ptr<ButtonClickedEvent>& onClick() const { return onClick_; }
    void SetOnClick(std::shared_ptr<ButtonClickedEvent> e) { onClick_ = std::move(e); }

    void OnPointerClick(PointerEventData& e) override;
    void OnSubmit(BaseEventData& e) override;

  private:
    void Press();
    std::shared_ptr<ButtonClickedEvent> onClick_ = std::make_shared<ButtonClickedEvent>();
};

}  // namespace engine
