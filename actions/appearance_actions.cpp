/*
 * Runs the appearance changes in two ways. Fades and tints capture the current alpha or colour in
 * Start, then StepRatio writes start plus change times ratio through the actor, so Start has to
 * come before any step. The renderer actions do their whole work in Start and raise ActionError
 * when the object has no renderer, whereas tints without an image run on with no effect. Clone and
 * Reverse build new actions from the constructor settings and leave captured start values behind.
 */
#include "actions/appearance_actions.h"

#include "actions/actor.h"
#include "engine/render/renderer.h"

namespace olvex {
namespace {

// The class name is passed in so that the error tells which action was used on an object without a
// renderer.
engine::Renderer& RequireRenderer(const engine::Ref<engine::Renderer>& r, const char* cls) {
    if (!r) throw ActionError(std::string(cls) + ": the actor's object has no renderer");
    return *r;
}

}  // namespace

// ---- fades ----

ActionFadeTo::ActionFadeTo(float v, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), value(v) {}

ActionPtr ActionFadeTo::Clone() {
    return MakeAction<ActionFadeTo>(value, duration(), moveMethod, delayTime, repeatTimes);
}

// The base start comes first, then the current alpha is read, so a restart fades from what is on
// the object now. From 0.8 to a target of 0.2 the delta is -0.6, and ratio 0.5 gives 0.5.
void ActionFadeTo::Start() {
    ActionInterval::Start();
    from = actor()->GetAlpha();
    delta = value - from;
}

void ActionFadeTo::StepRatio(float r) {
    target->SetAlpha(from + delta * r);  // live: the step checked it
}

ActionFadeIn::ActionFadeIn(float d, MoveMethod m, float delay, float rep)
    : ActionFadeTo(1.0f, d, m, delay, rep) {}

ActionPtr ActionFadeIn::Clone() {
    return MakeAction<ActionFadeIn>(duration(), moveMethod, delayTime, repeatTimes);
}

// The fade-out begins at whatever alpha the actor has when it starts, so it also works after an
// interrupted fade-in.
ActionPtr ActionFadeIn::Reverse() {
    return MakeAction<ActionFadeOut>(duration(), moveMethod, delayTime, repeatTimes);
}

// The target is checked here because the actor is used before the base start runs. Alpha must be
// zeroed before ActionFadeTo::Start, which reads it as the starting point; in the other order the
// fade would begin from the old alpha.
void ActionFadeIn::Start() {
    RequireTarget(errors::kStartDetached);
    actor()->SetAlpha(0);
    ActionFadeTo::Start();
}

ActionFadeOut::ActionFadeOut(float d, MoveMethod m, float delay, float rep)
    : ActionFadeTo(0.0f, d, m, delay, rep) {}

ActionPtr ActionFadeOut::Clone() {
    return MakeAction<ActionFadeOut>(duration(), moveMethod, delayTime, repeatTimes);
}

// The reverse drops alpha to 0 at its start, so it continues without a jump only if this fade has
// already reached 0.
ActionPtr ActionFadeOut::Reverse() {
    return MakeAction<ActionFadeIn>(duration(), moveMethod, delayTime, repeatTimes);
}

ActionFadeBy::ActionFadeBy(float dl, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), delta(dl) {}

ActionPtr ActionFadeBy::Clone() {
    return MakeAction<ActionFadeBy>(delta, duration(), moveMethod, delayTime, repeatTimes);
}

ActionPtr ActionFadeBy::Reverse() {
    return MakeAction<ActionFadeBy>(-delta, duration(), moveMethod, delayTime, repeatTimes);
}

void ActionFadeBy::Start() {
    ActionInterval::Start();
    from = actor()->GetAlpha();
}

// Nothing is clamped here: a start of 0.8 with a delta of 0.5 passes 1.3 to the actor at ratio 1.
void ActionFadeBy::StepRatio(float r) {
    target->SetAlpha(from + delta * r);  // live: the step checked it
}

// ---- tints ----

ActionTintTo::ActionTintTo(Vector4 c, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), color(c) {}
ActionTintTo::ActionTintTo(Vector3 c, float d, MoveMethod m, float delay, float rep)
    : ActionTintTo(Vector4(c.x, c.y, c.z, 0), d, m, delay, rep) {}

ActionPtr ActionTintTo::Clone() {
    return MakeAction<ActionTintTo>(color, duration(), moveMethod, delayTime, repeatTimes);
}

// Whether there is an image is decided once per start. Without one, from and path keep their old
// values, and StepRatio must not use them.
void ActionTintTo::Start() {
    ActionInterval::Start();
    hasImage = actor()->HasImageColor();
    if (!hasImage) return;
    from = actor()->GetImageColor();
    path = color - from;
}

// SetImageColor checks the image again, so one destroyed during the run only makes the write a
// no-op.
void ActionTintTo::StepRatio(float r) {
    if (hasImage) actor()->SetImageColor(from + path * r);
}

ActionTintBy::ActionTintBy(Vector4 c, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), color(c) {}
ActionTintBy::ActionTintBy(Vector3 c, float d, MoveMethod m, float delay, float rep)
    : ActionTintBy(Vector4(c.x, c.y, c.z, 0), d, m, delay, rep) {}

ActionPtr ActionTintBy::Clone() {
    return MakeAction<ActionTintBy>(color, duration(), moveMethod, delayTime, repeatTimes);
}

ActionPtr ActionTintBy::Reverse() {
    return MakeAction<ActionTintBy>(color * -1.0f, duration(), moveMethod, delayTime, repeatTimes);
}

void ActionTintBy::Start() {
    ActionInterval::Start();
    hasImage = actor()->HasImageColor();
    if (hasImage) from = actor()->GetImageColor();
}

void ActionTintBy::StepRatio(float r) {
    if (hasImage) actor()->SetImageColor(from + color * r);
}

// ---- renderer ----

ActionSetTint::ActionSetTint(Vector4 c) : color(c * coeff) {}

// The constructor multiplies by coeff, so the stored colour is scaled back up first. Passing it
// directly would scale it twice, turning a full channel of about 1 into about 0.004.
ActionPtr ActionSetTint::Clone() {
    return MakeAction<ActionSetTint>(color * (1.0f / coeff));
}

void ActionSetTint::Start() {
    ActionInstant::Start();
    RequireRenderer(renderer, ClassName()).material()->SetColor(engine::Color(color));
}

ActionPtr ActionHide::Clone() {
    return MakeAction<ActionHide>();
}
// The reverse shows the renderer whatever its state was before the hide, so an object that was
// already hidden ends up visible.
ActionPtr ActionHide::Reverse() {
    return MakeAction<ActionShow>();
}
void ActionHide::Start() {
    ActionInstant::Start();
    RequireRenderer(renderer, ClassName()).SetEnabled(false);
}

ActionPtr ActionShow::Clone() {
    return MakeAction<ActionShow>();
}
ActionPtr ActionShow::Reverse() {
    return MakeAction<ActionHide>();
}
void ActionShow::Start() {
    ActionInstant::Start();
    RequireRenderer(renderer, ClassName()).SetEnabled(true);
}

ActionPtr ActionToggleVisibility::Clone() {
    return MakeAction<ActionToggleVisibility>();
}
// Flipping twice restores the first state, so the action is its own inverse. ActionBlink relies on
// this: 3 blinks make 6 toggles and end in the visibility they began with.
ActionPtr ActionToggleVisibility::Reverse() {
    return MakeAction<ActionToggleVisibility>();
}
void ActionToggleVisibility::Start() {
    ActionInstant::Start();
    engine::Renderer& r = RequireRenderer(renderer, ClassName());
    r.SetEnabled(!r.enabled());
}

}  // namespace olvex
