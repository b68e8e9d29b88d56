/*
 * Declares timed actions that blend alpha or image colour between a captured start and an end, and
 * instant actions that change the renderer once. The To forms hold an absolute end value and
 * derive the change at Start, while the By forms hold the change itself and can therefore be
 * reversed by negating it. Timed classes divide the work between Start, which captures, and
 * StepRatio, which applies.
 */
#pragma once
// Actions that change how an object looks: fades of the actor's alpha, tints of its image
// element's colour, and instant changes of its renderer (material colour, visibility).
// Main thread only.

#include "actions/action.h"

namespace olvex {

using engine::Vector3;
using engine::Vector4;

// Also the base of the fade-in and fade-out, which fix the target at 1 and 0 and reuse its
// stepping.
class ActionFadeTo : public ActionInterval {
  public:
    ActionFadeTo(float targetValue, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    ActionPtr Clone() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionFadeTo"; }

  protected:
    // The target is set at construction; delta and from are valid only after Start and are
    // replaced by the next one.
    float value = 0, delta = 0, from = 0;
};

// Forces alpha to 0 at its start, so it covers the full range even on an object that is already
// visible.
class ActionFadeIn : public ActionFadeTo {
  public:
    explicit ActionFadeIn(float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                          float repeatCnt = 0);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionFadeIn"; }
};

// Has no Start of its own and therefore fades from the current alpha; on an object already at 0 it
// runs its duration without a visible change.
class ActionFadeOut : public ActionFadeTo {
  public:
    explicit ActionFadeOut(float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                           float repeatCnt = 0);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    const char* ClassName() const override { return "ActionFadeOut"; }
};

class ActionFadeBy : public ActionInterval {
  public:
    ActionFadeBy(float targetDelta, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionFadeBy"; }

  protected:
    // The delta is kept unchanged between runs, so repeated runs add up, each from the alpha it
    // finds.
    float delta = 0, from = 0;
};

class ActionTintTo : public ActionInterval {
  public:
    ActionTintTo(Vector4 targetColor, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    // Target alpha 0: the element fades out while it takes the colour.
    ActionTintTo(Vector3 targetColor, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    ActionPtr Clone() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionTintTo"; }

  protected:
    // The end colour, the change towards it and the start colour, all in the 0-to-1 scale of the
    // actor's image colour and with alpha as the fourth component.
    Vector4 color, path, from;
    bool hasImage = false;
};

class ActionTintBy : public ActionInterval {
  public:
    ActionTintBy(Vector4 targetColor, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    // Here the missing alpha means a change of 0, so the element keeps its alpha, unlike the
    // three-component form of ActionTintTo.
    ActionTintBy(Vector3 targetColor, float duration, MoveMethod method = MoveMethod::Linear, float delay = 0,
                 float repeatCnt = 0);
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepRatio(float r) override;
    const char* ClassName() const override { return "ActionTintBy"; }

  protected:
    // The colour is an offset, not a target, and its components may be negative: -0.2 on a red of
    // 0.9 ends at 0.7.
    Vector4 color, from;
    bool hasImage = false;
};

// Writes to the renderer's material, not to the image element that the timed tints change, and
// takes a different input scale from theirs.
class ActionSetTint : public ActionInstant {
  public:
    // Converts a 0-to-255 channel to 0-to-1: 255 gives about 1, and 51 gives about 0.2.
    static constexpr float coeff = 0.003921569f;
    // The colour in the 0-to-255 scale.
    explicit ActionSetTint(Vector4 targetColor);
    ActionPtr Clone() override;
    void Start() override;
    const char* ClassName() const override { return "ActionSetTint"; }

    // Already converted, so a value assigned here directly must not be in the constructor's scale.
    Vector4 color;  // in the 0-to-1 scale
};

class ActionHide : public ActionInstant {
  public:
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionHide"; }
};

class ActionShow : public ActionInstant {
  public:
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionShow"; }
};

// The result depends on the renderer's state at the start, so, unlike hide and show, starting it
// twice is not the same as starting it once.
class ActionToggleVisibility : public ActionInstant {
  public:
    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionToggleVisibility"; }
};

}  // namespace olvex
