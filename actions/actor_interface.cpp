// The actor's ties to the interface toolkit: alpha through the interaction group, the image
// element's colour for tints, and the anchored position that the move actions change.

#include "actions/actor.h"

#include <algorithm>
#include "actions/transform_actions.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_kit.h"

namespace olvex {

// An object without an image or label leaves that reference empty, and the colour methods below
// allow for it. The interaction group is added when missing, because fades have nothing to write
// to without one.
void Actor::TakeInterfaceComponents() {
    imgCached = GetComponent<engine::Image>();
    textLabelCached = GetComponent<engine::InterfaceText>();
    engine::CanvasGroup* group = GetComponent<engine::CanvasGroup>();
    if (!group) group = gameObject()->AddComponent<engine::CanvasGroup>();
    mInteractionGroup = group;
}

// Before a group has been taken the actor reads as fully opaque, while SetAlpha drops its value
// without an error.
float Actor::GetAlpha() const {
    return mInteractionGroup ? mInteractionGroup->alpha() : 1.0f;
}

void Actor::SetAlpha(float alpha) {
    if (mInteractionGroup) mInteractionGroup->SetAlpha(alpha);
}

bool Actor::HasImageColor() const {
    return static_cast<bool>(imgCached);
}

// Falls back to opaque white when there is no image, so a caller that must tell the two cases
// apart asks HasImageColor first, as the tint actions do.
engine::Vector4 Actor::GetImageColor() const {
    engine::Color c = imgCached ? imgCached->color() : engine::Color(1, 1, 1, 1);
    return engine::Vector4(c.r, c.g, c.b, c.a);
}

void Actor::SetImageColor(const engine::Vector4& c) {
    if (imgCached) imgCached->SetColor(engine::Color(c));
}

// ---- anchored-position moves ----

namespace {

// The interface rectangle of the actor's object; a plain object is a missing-object error.
engine::RectTransform& RequireRect(const engine::Ref<engine::Transform>& t, const char* cls) {
    engine::RectTransform* r = t ? t->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
    if (!r) throw ActionError(std::string(cls) + ": the actor's object is not an interface element");
    return *r;
}

// The rectangle found at the start while it lives; otherwise looked up again (and reported
// missing, under the owner's class name, fetched only then) as at the start.
engine::RectTransform& StepRect(engine::Ref<engine::RectTransform>& cached, const engine::Ref<engine::Transform>& t,
                                const ActionInstant& owner) {
    if (engine::RectTransform* r = cached.get()) return *r;
    engine::RectTransform& r = RequireRect(t, owner.ClassName());
    cached = engine::Ref<engine::RectTransform>(&r);
    return r;
}

Vector3 AnchoredOf(engine::RectTransform& r) {
    engine::Vector2 p = r.anchoredPosition();
    return Vector3(p.x, p.y, 0);
}

}  // namespace

ActionMoveTo::ActionMoveTo(Vector3 v, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), value(v) {}
ActionMoveTo::ActionMoveTo(Vector2 v, float d, MoveMethod m, float delay, float rep)
    : ActionMoveTo(Vector3(v.x, v.y, 0), d, m, delay, rep) {
    // The z of 0 is only filler for a two-component target, so that axis is marked as locked and
    // Start passes the target through LockAxises before using it.
    locks = Axises::z;
}

// The copy is built through the Vector3 constructor, which does not set the z lock, so the locks
// are carried over by hand.
ActionPtr ActionMoveTo::Clone() {
    auto a = MakeAction<ActionMoveTo>(value, duration(), moveMethod, delayTime, repeatTimes);
    a->locks = locks;
    return a;
}

// Locks are applied before the delta is taken, so the path leads to the adjusted target. The start
// position is read anew at each start: from (10, 20) to (110, 20) the delta is (100, 0), and ratio
// 0.25 gives (35, 20).
void ActionMoveTo::Start() {
    ActionInterval::Start();
    if (locks != Axises::none) LockAxises(value);
    hasTarget = static_cast<bool>(transform);
    if (!hasTarget) return;
    // Forgets the rectangle of an earlier run. StepRect prefers a cached one that still lives, so
    // an action restarted on another actor would otherwise keep moving the previous element.
    rect = engine::Ref<engine::RectTransform>();
    fromPos = AnchoredOf(StepRect(rect, transform, *this));
    delta = value - fromPos;
}

// Each position is computed from the start point, not from the last step, so rounding does not
// build up and outside changes to the position are overwritten. The z component is dropped.
void ActionMoveTo::StepRatio(float r) {
    if (!hasTarget || !transform) return;
    Vector3 p = fromPos + delta * r;
    StepRect(rect, transform, *this).SetAnchoredPosition(engine::Vector2(p.x, p.y));
}

ActionMoveBy::ActionMoveBy(Vector3 v, float d, MoveMethod m, float delay, float rep)
    : ActionInterval(d, m, delay, rep), delta(v) {}
ActionMoveBy::ActionMoveBy(Vector2 v, float d, MoveMethod m, float delay, float rep)
    : ActionMoveBy(Vector3(v.x, v.y, 0), d, m, delay, rep) {}

ActionPtr ActionMoveBy::Clone() {
    auto a = MakeAction<ActionMoveBy>(delta, duration(), moveMethod, delayTime, repeatTimes);
    a->locks = locks;
    return a;
}

// Only the offset is negated: (30, 0) becomes (-30, 0). The result moves back from wherever the
// element stands when it starts, not from a remembered end point.
ActionPtr ActionMoveBy::Reverse() {
    auto a = MakeAction<ActionMoveBy>(delta * -1.0f, duration(), moveMethod, delayTime, repeatTimes);
    a->locks = locks;
    return a;
}

// The offset stays as constructed and only the origin is refreshed, so starting again after a
// finished run adds up: an offset of 30 from x = 0 ends at 30, then at 60.
void ActionMoveBy::Start() {
    ActionInterval::Start();
    hasTarget = static_cast<bool>(transform);
    if (!hasTarget) return;
    rect = engine::Ref<engine::RectTransform>();
    fromPos = AnchoredOf(StepRect(rect, transform, *this));
}

void ActionMoveBy::StepRatio(float r) {
    if (!hasTarget || !transform) return;
    Vector3 p = fromPos + delta * r;
    StepRect(rect, transform, *this).SetAnchoredPosition(engine::Vector2(p.x, p.y));
}

}  // namespace olvex
